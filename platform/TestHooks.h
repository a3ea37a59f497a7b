#pragma once
// Hooks by which tests make memory allocations fail and check that no block leaks.
// They count and refuse GlobalAlloc and LocalAlloc calls alike.

#include "platform/Types.h"

// The count-th allocation from now fails, once (1: the next one). 0 cancels it.
void FailNthAllocation(UINT count);

// Every allocation of at least `size` bytes fails until the failures are cleared.
void FailAllocationsOfAtLeast(SIZE_T size);

// Cancels both kinds of forced failure.
void ClearAllocationFailures();

// Blocks allocated and not yet freed.
UINT CountLiveGlobalBlocks();
UINT CountLiveLocalBlocks();
