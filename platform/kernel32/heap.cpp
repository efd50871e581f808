// Heaps: the process heap and private heaps made by HeapCreate. Every block carries a small
// header with its size, and each heap keeps the set of its live blocks, so that a pointer that
// is not a block of the heap is refused with an error instead of corrupting memory.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_set>

namespace zel::heap {
namespace {

// Blocks keep 16-byte alignment: the header is 16 bytes and malloc aligns to 16.
struct alignas(16) BlockHeader {
    // Bytes the caller asked for, possibly 0; this is what HeapSize reports.
    SIZE_T size;
    // Bytes usable after the header, a multiple of 16. It limits growth in place and is the amount
    // charged to the heap's used count.
    SIZE_T capacity;
};

// The mutex guards blocks and used. The set holds the pointers given to callers, which lie just
// past the headers, and used is the sum of the capacities of those blocks, headers not counted.
struct Heap {
    std::mutex mutex;
    std::unordered_set<void*> blocks;
    SIZE_T maximum = 0;  // 0: growable
    SIZE_T used = 0;
};

// Heap handles look like the addresses Windows gives them: 64 KB aligned, below 4 GB.
constexpr uintptr_t kProcessHeap = 0x00140000;
constexpr uintptr_t kHeapStep = 0x00010000;

// This mutex covers only the handle map and next; the contents of a heap are under that heap's own
// mutex.
struct Registry {
    std::mutex mutex;
    std::map<uintptr_t, Heap*> heaps;
    uintptr_t next = kProcessHeap + kHeapStep;
    Registry() { heaps[kProcessHeap] = new Heap(); }
};

Registry& registry() {
    static Registry* r = new Registry();  // outlives static destruction, like the heap itself
    return *r;
}

Heap* Find(HANDLE handle) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.heaps.find(reinterpret_cast<uintptr_t>(handle));
    return it == r.heaps.end() ? nullptr : it->second;
}

// Steps back over the 16-byte header. The pointer must be a live block, so callers look it up in
// the heap's set before they read the header.
BlockHeader* HeaderOf(void* p) {
    return static_cast<BlockHeader*>(p) - 1;
}

// Rounds up to a multiple of 16: 17 gives 32, and 16 stays 16. Within 15 of the largest SIZE_T the
// sum wraps round to 0, which NewBlock detects.
SIZE_T RoundCapacity(SIZE_T bytes) {
    return (bytes + 15) & ~SIZE_T(15);
}

// Returns null on failure without setting the last error, which is left to the callers. The caller
// holds the heap's mutex.
void* NewBlock(Heap& heap, SIZE_T bytes, bool zero) {
    // A request for 0 bytes still gets a 16-byte block with its own address, while its recorded
    // size stays 0.
    SIZE_T capacity = RoundCapacity(bytes ? bytes : 1);
    // The first test catches a wrapped rounding, the second refuses anything above 2^40 bytes.
    if (capacity < bytes || capacity > (SIZE_T(1) << 40)) return nullptr;
    if (heap.maximum && heap.used + capacity > heap.maximum) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + capacity));
    if (!header) return nullptr;
    header->size = bytes;
    header->capacity = capacity;
    void* p = header + 1;
    if (zero) std::memset(p, 0, capacity);
    heap.blocks.insert(p);
    heap.used += capacity;
    return p;
}

// Needs the heap's mutex and a block known to be in the set. The capacity is read before free
// releases the header that holds it.
void FreeBlock(Heap& heap, void* p) {
    heap.blocks.erase(p);
    heap.used -= HeaderOf(p)->capacity;
    std::free(HeaderOf(p));
}

}  // namespace
}  // namespace zel::heap

using namespace zel::heap;

extern "C" {

HANDLE WINAPI GetProcessHeap(void) {
    return reinterpret_cast<HANDLE>(kProcessHeap);
}

HANDLE WINAPI HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize) {
    (void)options;
    // The initial size is only checked against the maximum; nothing is reserved for it.
    if (maximumSize && initialSize > maximumSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Values only move up, from 0x00150000 to 0x00160000 and so on, so the handle of a destroyed
    // heap is not given to a later one.
    uintptr_t value = r.next;
    r.next += kHeapStep;
    auto* heap = new Heap();
    heap->maximum = maximumSize;
    r.heaps[value] = heap;
    return reinterpret_cast<HANDLE>(value);
}

BOOL WINAPI HeapDestroy(HANDLE handle) {
    auto& r = registry();
    Heap* heap = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto value = reinterpret_cast<uintptr_t>(handle);
        auto it = r.heaps.find(value);
        if (it == r.heaps.end() || value == kProcessHeap) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        heap = it->second;
        // Once out of the map the heap can no longer be found by its handle, and its blocks are
        // freed without holding up the registry.
        r.heaps.erase(it);
    }
    for (void* p : heap->blocks) std::free(HeaderOf(p));
    delete heap;
    return TRUE;
}

LPVOID WINAPI HeapAlloc(HANDLE handle, DWORD flags, SIZE_T bytes) {
    Heap* heap = Find(handle);
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(heap->mutex);
    void* p = NewBlock(*heap, bytes, flags & HEAP_ZERO_MEMORY);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

LPVOID WINAPI HeapReAlloc(HANDLE handle, DWORD flags, LPVOID mem, SIZE_T bytes) {
    Heap* heap = Find(handle);
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(heap->mutex);
    if (!mem || !heap->blocks.count(mem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BlockHeader* header = HeaderOf(mem);
    SIZE_T old = header->size;
    // Fits in the present block, so the pointer stays the same. A 20-byte block has capacity 32:
    // growing it to 30 zeroes bytes 20 to 29 if asked, while 40 needs a new block. A size of 0
    // does not take this path.
    if (bytes <= header->capacity && bytes) {
        if ((flags & HEAP_ZERO_MEMORY) && bytes > old)
            std::memset(static_cast<char*>(mem) + old, 0, bytes - old);
        header->size = bytes;
        return mem;
    }
    if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The old block is still counted here, so a heap with a maximum needs room for both at once.
    // On failure the old block is left untouched and valid.
    void* p = NewBlock(*heap, bytes, flags & HEAP_ZERO_MEMORY);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Copies the smaller of the two sizes, since the new block may be shorter than the old one.
    std::memcpy(p, mem, old < bytes ? old : bytes);
    FreeBlock(*heap, mem);
    return p;
}

BOOL WINAPI HeapFree(HANDLE handle, DWORD flags, LPVOID mem) {
    (void)flags;
    Heap* heap = Find(handle);
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Freeing null succeeds, but only on a valid heap handle.
    if (!mem) return TRUE;
    std::lock_guard<std::mutex> lock(heap->mutex);
    if (!heap->blocks.count(mem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FreeBlock(*heap, mem);
    return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE handle, DWORD flags, LPCVOID mem) {
    (void)flags;
    Heap* heap = Find(handle);
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<SIZE_T>(-1);
    }
    std::lock_guard<std::mutex> lock(heap->mutex);
    if (!heap->blocks.count(const_cast<void*>(mem))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // Failure is -1 because 0 is a valid size for a block.
        return static_cast<SIZE_T>(-1);
    }
    return HeaderOf(const_cast<void*>(mem))->size;
}

}  // extern "C"
