#pragma once
// Memory that the layer takes for its own drawing: bitmap pixels and working copies. It comes
// from the same allocator as the program's blocks, so the test hooks count and refuse it
// alike, but it is no global or local block: no handle of it is given to the program.

#include "platform/Types.h"

#include <cstdint>
#include <memory>

// An uninitialised block of `size` bytes, or null (memory ran out, a failure was forced, or
// the size is more than a 32-bit process could hold).
void* AllocateDrawingMemory(SIZE_T size);

// Frees a block from AllocateDrawingMemory. Null, or an address that names no such block,
// is left alone.
void FreeDrawingMemory(void* memory);

struct DrawingMemoryDeleter {
    void operator()(void* memory) const { FreeDrawingMemory(memory); }
};

template <class T>
using DrawingBuffer = std::unique_ptr<T[], DrawingMemoryDeleter>;

// Room for `count` elements, uninitialised; null as AllocateDrawingMemory.
template <class T>
DrawingBuffer<T> AllocateDrawingBuffer(uint64_t count)
{
    if (count > SIZE_MAX / sizeof(T))
        return nullptr;
    return DrawingBuffer<T>(static_cast<T*>(AllocateDrawingMemory(SIZE_T(count * sizeof(T)))));
}

// Freed blocks too large for the C library's heap are kept for the next allocation that
// fits, so that a paint does not map and fault its pages afresh. This gives them back; the
// window half calls it once painting has gone quiet, and it runs at exit.
void TrimFreeBlocks();

// memcpy for the layer's large copies (a bitmap taking its own copy of a picture's rows):
// one core cannot keep the memory busy, so a copy of many megabytes is split over up to
// eight threads (parts of at least 4 MB), which have all finished when it returns.
void CopyLargeBytes(void* dest, const void* src, size_t size);
