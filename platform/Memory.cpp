// Global and local memory blocks on the C library's allocator, with a table of the live
// blocks so that a stale or foreign handle is refused instead of freed.

#include "platform/Memory.h"
#include "platform/TestHooks.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A 32-bit process never had more address space than this; refusing larger sizes up front
// also keeps a sanitizer's allocator from aborting on them.
constexpr SIZE_T MAX_BLOCK_SIZE = 0x7FFFFFFF;

// A movable block's handle is the start of its allocation and its data lies this far in,
// so the handle is never the address the data is used through.
constexpr SIZE_T HANDLE_ROOM = alignof(std::max_align_t);

enum class BlockKind { Global, Local };

struct BlockRecord {
    BYTE* data;
    SIZE_T size;      // as asked for
    UINT locks;
    BlockKind kind;
    bool movable;
};

struct MemoryState {
    std::mutex mutex;
    std::unordered_map<const void*, BlockRecord> blocks;   // by handle
    UINT failCountdown = 0;                                 // 0: none forced
    bool failLarge = false;
    SIZE_T failFromSize = 0;
};

// Never destroyed, so that a block freed by a static object's destructor still finds it.
MemoryState& State()
{
    static MemoryState* state = new MemoryState;
    return *state;
}

bool IsFailureForced(MemoryState& state, SIZE_T size)
{
    bool forced = false;
    if (state.failCountdown > 0 && --state.failCountdown == 0)
        forced = true;
    if (state.failLarge && size >= state.failFromSize)
        forced = true;
    return forced;
}

// A paint takes working blocks of many megabytes and frees them before it ends. By default
// the C library maps each one afresh and unmaps it at free, so every paint pays a page
// fault for each of its pages again. Served from the heap and not trimmed back, the pages
// stay in place for the next paint; the peak is what one paint needs either way.
void KeepLargeBlocksForReuse()
{
#ifdef __GLIBC__
    constexpr int MMAP_THRESHOLD = 32 * 1024 * 1024;   // the largest the C library accepts
    constexpr int TRIM_THRESHOLD = MMAP_THRESHOLD;     // free top of heap kept, at most
    mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
    mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD);
#endif
}

// Returns the handle of a new block, or null.
void* AllocateBlock(BlockKind kind, bool movable, bool zeroed, SIZE_T size)
{
    MemoryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    static std::once_flag policy;
    std::call_once(policy, KeepLargeBlocksForReuse);
    if (IsFailureForced(state, size) || size > MAX_BLOCK_SIZE)
        return nullptr;

    SIZE_T front = movable ? HANDLE_ROOM : 0;
    SIZE_T room = front + (size > 0 ? size : 1);   // cannot wrap: size is bounded above
    void* base = zeroed ? std::calloc(1, room) : std::malloc(room);
    if (!base)
        return nullptr;
    BlockRecord record{static_cast<BYTE*>(base) + front, size, 0, kind, movable};
    try {
        state.blocks.emplace(base, record);
    } catch (const std::bad_alloc&) {
        std::free(base);
        return nullptr;
    }
    return base;
}

BlockRecord* FindBlock(MemoryState& state, const void* handle, BlockKind kind)
{
    auto found = state.blocks.find(handle);
    if (found == state.blocks.end() || found->second.kind != kind)
        return nullptr;
    return &found->second;
}

// Returns true when the handle named a live block of that kind.
bool FreeBlock(BlockKind kind, const void* handle)
{
    MemoryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (!FindBlock(state, handle, kind))
        return false;
    state.blocks.erase(handle);
    std::free(const_cast<void*>(handle));   // the handle is the start of the allocation
    return true;
}

UINT CountBlocks(BlockKind kind)
{
    MemoryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    UINT count = 0;
    for (const auto& entry : state.blocks)
        count += entry.second.kind == kind;
    return count;
}

}   // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    void* handle = AllocateBlock(BlockKind::Global, (uFlags & GMEM_MOVEABLE) != 0,
                                 (uFlags & GMEM_ZEROINIT) != 0, dwBytes);
    return static_cast<HGLOBAL>(handle);
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    MemoryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    BlockRecord* block = FindBlock(state, hMem, BlockKind::Global);
    if (!block)
        return nullptr;
    if (block->movable)
        ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    MemoryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    BlockRecord* block = FindBlock(state, hMem, BlockKind::Global);
    if (!block || block->locks == 0)
        return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (!hMem || FreeBlock(BlockKind::Global, hMem))
        return nullptr;
    return hMem;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    MemoryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    BlockRecord* block = FindBlock(state, hMem, BlockKind::Global);
    return block ? block->size : 0;
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    return AllocateBlock(BlockKind::Local, false, (uFlags & LMEM_ZEROINIT) != 0, uBytes);
}

HLOCAL LocalFree(HLOCAL hMem)
{
    if (!hMem || FreeBlock(BlockKind::Local, hMem))
        return nullptr;
    return hMem;
}

void FailNthAllocation(UINT count)
{
    MemoryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.failCountdown = count;
}

void FailAllocationsOfAtLeast(SIZE_T size)
{
    MemoryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.failLarge = true;
    state.failFromSize = size;
}

void ClearAllocationFailures()
{
    MemoryState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.failCountdown = 0;
    state.failLarge = false;
}

UINT CountLiveGlobalBlocks()
{
    return CountBlocks(BlockKind::Global);
}

UINT CountLiveLocalBlocks()
{
    return CountBlocks(BlockKind::Local);
}
