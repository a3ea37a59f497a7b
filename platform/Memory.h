#pragma once
// Global and local memory blocks.
//
// A movable global block is known by its handle; GlobalLock gives its address and counts
// the locks. A fixed block's handle is its address. Every allocation returns null on
// failure, never throws, and fails at once for a size no 32-bit process could hold.
// Tests can force failures through platform/TestHooks.h.

#include "platform/Types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;

// Allocates a block of dwBytes bytes, zero-filled with GMEM_ZEROINIT. Returns its handle
// (its address when the block is fixed), or null.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);

// Address of the block; a movable block's lock count goes up by one. Null for a handle
// that names no live block.
LPVOID GlobalLock(HGLOBAL hMem);

// Takes one lock off a movable block. TRUE while the block is still locked afterwards,
// FALSE once it is unlocked (or was not locked, or is fixed).
BOOL GlobalUnlock(HGLOBAL hMem);

// Frees the block, locked or not. Returns null on success (freeing null is harmless) and
// the handle itself when it names no live global block.
HGLOBAL GlobalFree(HGLOBAL hMem);

// The size asked for when the block was allocated; 0 for a handle that names no block.
SIZE_T GlobalSize(HGLOBAL hMem);

// Allocates a fixed block, zero-filled with LMEM_ZEROINIT, and returns its address, or null.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);

// Frees a local block. Returns null on success (freeing null is harmless) and the handle
// itself when it names no live local block.
HLOCAL LocalFree(HLOCAL hMem);
