#pragma once
// Hooks by which tests make memory allocations fail and check that no block leaks.
// They count and refuse GlobalAlloc and LocalAlloc calls and the layer's drawing memory
// (bitmap pixels and working copies) alike.

#include "platform/Types.h"

// The count-th allocation from now fails, once (1: the next one). 0 cancels it.
void FailNthAllocation(UINT count);

// Every allocation of at least `size` bytes fails until the failures are cleared.
void FailAllocationsOfAtLeast(SIZE_T size);

// Cancels both kinds of forced failure, and forgets what the last one refused.
void ClearAllocationFailures();

// What the last forced failure refused since the failures were cleared.
enum class ForcedFailure { None, ProgramBlock, DrawingMemory };
ForcedFailure GetLastForcedFailure();

// Blocks allocated and not yet freed.
UINT CountLiveGlobalBlocks();
UINT CountLiveLocalBlocks();
UINT CountLiveDrawingBlocks();

// Bytes of freed blocks kept for reuse (see TrimFreeBlocks); a kept block is not live.
SIZE_T CountKeptFreeBytes();
