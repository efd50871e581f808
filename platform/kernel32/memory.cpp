// Global and local memory. On Win32 both name one heap. A fixed block is a process-heap
// pointer and is its own handle; a moveable block is a handle into a table, with a lock count
// and data that may move when it is reallocated. Handle values are 8n + 4 below 4 GB, which
// no 16-byte-aligned heap pointer can equal, so the two kinds are told apart by their value.
#include <windows.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace zel::memory {
namespace {

// Serves the Global and Local calls from one set of helpers. Each exported function forwards to a
// helper, which looks the handle up in the table under its mutex and, where that finds nothing,
// tries it as a fixed block outside the mutex. The table owns the heap data of moveable blocks,
// and a handle encodes an index into it, so entries are reused but the vector does not shrink. The
// Local calls differ in how the discardable flag is written, which they translate on the way in
// and out.
constexpr uintptr_t kHandleBase = 0x00080000;
constexpr DWORD kErrorDiscarded = 157;  // ERROR_DISCARDED

// A handle stays valid while its data is null: the entry is still in use, and ReAlloc can give it
// memory again.
struct Moveable {
    bool used = false;
    void* data = nullptr;  // null: discarded (or allocated with size 0)
    UINT locks = 0;
    bool discardable = false;
    bool shared = false;
};

// The free list holds indices of unused entries. Growing the vector may move its elements, so a
// pointer to an entry holds good only while the mutex is held.
struct Table {
    std::mutex mutex;
    std::vector<Moveable> entries;
    std::vector<size_t> free;
};

// The table is never destroyed, so calls made while static destructors run still find it.
Table& table() {
    static Table* t = new Table();
    return *t;
}

bool IsMoveableValue(const void* h) {
    return (reinterpret_cast<uintptr_t>(h) & 7) == 4;
}

// The entry of a moveable handle, or null; the table's mutex must be held.
Moveable* Entry(Table& t, HGLOBAL h) {
    auto value = reinterpret_cast<uintptr_t>(h);
    if (!IsMoveableValue(h) || value < kHandleBase) return nullptr;
    // Undoes HandleOf: 0x80014 gives (0x14 - 4) / 8 = 2. A freed entry fails the used test until
    // Alloc hands its index, and so the same handle value, out again.
    size_t index = (value - kHandleBase - 4) / 8;
    if (index >= t.entries.size() || !t.entries[index].used) return nullptr;
    return &t.entries[index];
}

HGLOBAL HandleOf(size_t index) {
    return reinterpret_cast<HGLOBAL>(kHandleBase + index * 8 + 4);
}

// Asks the heap whether it knows the pointer. Handle values are sorted out first so the heap is
// not probed with them, and the last error is restored so that a probe leaves no trace for the
// caller.
bool IsFixedBlock(const void* p) {
    DWORD saved = GetLastError();
    bool ok =
        p && !IsMoveableValue(p) && HeapSize(GetProcessHeap(), 0, p) != static_cast<SIZE_T>(-1);
    SetLastError(saved);
    return ok;
}

HGLOBAL Alloc(UINT flags, SIZE_T bytes) {
    if (flags & ~static_cast<UINT>(GMEM_VALID_FLAGS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD heapFlags = (flags & GMEM_ZEROINIT) ? HEAP_ZERO_MEMORY : 0;
    // Without GMEM_MOVEABLE the pointer itself is the handle, and the discardable and share flags
    // are not recorded.
    if (!(flags & GMEM_MOVEABLE)) return HeapAlloc(GetProcessHeap(), heapFlags, bytes);
    void* data = nullptr;
    // A moveable request for 0 bytes still yields a valid handle, one that starts out discarded.
    // Data is allocated before an entry is taken, so a failure leaves the table unchanged.
    if (bytes) {
        data = HeapAlloc(GetProcessHeap(), heapFlags, bytes);
        if (!data) return nullptr;
    }
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    size_t index;
    if (!t.free.empty()) {
        index = t.free.back();
        t.free.pop_back();
    } else {
        index = t.entries.size();
        t.entries.emplace_back();
    }
    t.entries[index] = {true, data, 0, (flags & GMEM_DISCARDABLE) != 0, (flags & GMEM_SHARE) != 0};
    return HandleOf(index);
}

// Returns null on success and the handle itself on failure. Freeing null succeeds, and a lock
// count does not prevent freeing.
HGLOBAL Free(HGLOBAL h) {
    if (!h) return nullptr;
    Table& t = table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (Moveable* e = Entry(t, h)) {
            // The data must go back to the heap before the entry is reset, since the reset clears
            // the pointer to it.
            if (e->data) HeapFree(GetProcessHeap(), 0, e->data);
            *e = {};
            t.free.push_back(static_cast<size_t>(e - t.entries.data()));
            return nullptr;
        }
    }
    if (IsFixedBlock(h) && HeapFree(GetProcessHeap(), 0, h)) return nullptr;
    SetLastError(ERROR_INVALID_HANDLE);
    return h;
}

LPVOID Lock(HGLOBAL h) {
    Table& t = table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (Moveable* e = Entry(t, h)) {
            if (!e->data) {
                SetLastError(kErrorDiscarded);
                return nullptr;
            }
            // The count stops at GMEM_LOCKCOUNT, 255, so it stays in the low byte and does not run
            // into the flag bits that Flags adds to it.
            if (e->locks < GMEM_LOCKCOUNT) ++e->locks;
            return e->data;
        }
    }
    if (IsFixedBlock(h)) return h;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL Unlock(HGLOBAL h) {
    Table& t = table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (Moveable* e = Entry(t, h)) {
            if (e->locks == 0) {
                SetLastError(ERROR_NOT_LOCKED);
                return FALSE;
            }
            // TRUE means still locked. The last unlock returns FALSE with NO_ERROR, which is how a
            // caller tells it from the ERROR_NOT_LOCKED failure above.
            if (--e->locks) return TRUE;
            SetLastError(NO_ERROR);
            return FALSE;
        }
    }
    if (IsFixedBlock(h)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

SIZE_T Size(HGLOBAL h) {
    Table& t = table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // A discarded block gives 0 without setting an error; an unknown handle gives 0 with
        // ERROR_INVALID_HANDLE.
        if (Moveable* e = Entry(t, h)) return e->data ? HeapSize(GetProcessHeap(), 0, e->data) : 0;
    }
    if (IsFixedBlock(h)) return HeapSize(GetProcessHeap(), 0, h);
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

// Flags in the global form; the local form differs only in the discardable bit.
UINT Flags(HGLOBAL h, UINT discardableBit) {
    Table& t = table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (Moveable* e = Entry(t, h)) {
            // The lock count is the low part of the result: a discardable global block locked
            // twice gives GMEM_DISCARDABLE | 2.
            UINT flags = e->locks;
            if (e->discardable) flags |= discardableBit;
            if (!e->data) flags |= GMEM_DISCARDED;
            if (e->shared) flags |= GMEM_DDESHARE;
            return flags;
        }
    }
    if (IsFixedBlock(h)) return 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
}

HGLOBAL HandleFromPointer(LPCVOID p) {
    // Null has to be refused before the scan, because it would match the null data of a discarded
    // entry.
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Table& t = table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // A linear search that matches the start of a block only, not an address inside it. A
        // moveable handle passed as the pointer comes back unchanged.
        for (size_t i = 0; i < t.entries.size(); ++i)
            if (t.entries[i].used && t.entries[i].data == p) return HandleOf(i);
        if (Entry(t, const_cast<void*>(p))) return const_cast<void*>(p);
    }
    if (IsFixedBlock(p)) return const_cast<void*>(p);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

HGLOBAL ReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
    DWORD heapFlags = (flags & GMEM_ZEROINIT) ? HEAP_ZERO_MEMORY : 0;
    Table& t = table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (Moveable* e = Entry(t, h)) {
            // With GMEM_MODIFY the size is ignored, and the discardable mark changes only if
            // GMEM_MOVEABLE is given too.
            if (flags & GMEM_MODIFY) {
                if (flags & GMEM_MOVEABLE) e->discardable = (flags & GMEM_DISCARDABLE) != 0;
                return h;
            }
            if (bytes == 0) {
                // Shrinking a moveable block to nothing discards it, unless it is in use.
                if (e->locks) {
                    SetLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                if (e->data) HeapFree(GetProcessHeap(), 0, e->data);
                e->data = nullptr;
                return h;
            }
            void* data;
            if (!e->data) {
                data = HeapAlloc(GetProcessHeap(), heapFlags, bytes);
            } else {
                // A locked block keeps its address unless the caller allows it to move.
                DWORD inPlace =
                    (e->locks && !(flags & GMEM_MOVEABLE)) ? HEAP_REALLOC_IN_PLACE_ONLY : 0;
                data = HeapReAlloc(GetProcessHeap(), heapFlags | inPlace, e->data, bytes);
            }
            // The old data stays in the entry on failure, so the handle and its contents remain
            // usable.
            if (!data) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            // The handle is unchanged though its data may have moved, so pointers from an earlier
            // Lock may be stale.
            e->data = data;
            return h;
        }
    }
    if (!IsFixedBlock(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (flags & GMEM_MODIFY) return h;
    // A fixed block is its own handle, so it moves only when the caller says it may.
    DWORD inPlace = (flags & GMEM_MOVEABLE) ? 0 : HEAP_REALLOC_IN_PLACE_ONLY;
    // If the block moves, the returned pointer is the new handle and the old one is dead.
    void* data = HeapReAlloc(GetProcessHeap(), heapFlags | inPlace, h, bytes);
    if (!data) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return data;
}

}  // namespace
}  // namespace zel::memory

using namespace zel::memory;

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    return Alloc(flags, bytes);
}
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
    return ReAlloc(h, bytes, flags);
}
HGLOBAL WINAPI GlobalFree(HGLOBAL h) {
    return Free(h);
}
LPVOID WINAPI GlobalLock(HGLOBAL h) {
    return Lock(h);
}
BOOL WINAPI GlobalUnlock(HGLOBAL h) {
    return Unlock(h);
}
SIZE_T WINAPI GlobalSize(HGLOBAL h) {
    return Size(h);
}
UINT WINAPI GlobalFlags(HGLOBAL h) {
    return Flags(h, GMEM_DISCARDABLE);
}
HGLOBAL WINAPI GlobalHandle(LPCVOID p) {
    return HandleFromPointer(p);
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
    // Checked against the local mask before translation, since Alloc only knows the global one.
    if (flags & ~static_cast<UINT>(LMEM_VALID_FLAGS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Alloc((flags & ~LMEM_DISCARDABLE) | ((flags & LMEM_DISCARDABLE) ? GMEM_DISCARDABLE : 0),
                 bytes);
}
// LMEM_DISCARDABLE is a mask of several bits, so it is cleared whole and replaced by the single
// global bit: 0x0F02 becomes 0x0102.
HLOCAL WINAPI LocalReAlloc(HLOCAL h, SIZE_T bytes, UINT flags) {
    return ReAlloc(
        h, bytes,
        (flags & ~LMEM_DISCARDABLE) | ((flags & LMEM_DISCARDABLE) ? GMEM_DISCARDABLE : 0));
}
HLOCAL WINAPI LocalFree(HLOCAL h) {
    return Free(h);
}
LPVOID WINAPI LocalLock(HLOCAL h) {
    return Lock(h);
}
BOOL WINAPI LocalUnlock(HLOCAL h) {
    return Unlock(h);
}
SIZE_T WINAPI LocalSize(HLOCAL h) {
    return Size(h);
}
UINT WINAPI LocalFlags(HLOCAL h) {
    return Flags(h, LMEM_DISCARDABLE);
}
HLOCAL WINAPI LocalHandle(LPCVOID p) {
    return HandleFromPointer(p);
}

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status) {
    if (!status) return;
    // A 64 MB machine with half its memory free, as a program of the time expects to see.
    constexpr SIZE_T kMB = 1024 * 1024;
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwMemoryLoad = 50;
    status->dwTotalPhys = 64 * kMB;
    status->dwAvailPhys = 32 * kMB;
    status->dwTotalPageFile = 128 * kMB;
    status->dwAvailPageFile = 96 * kMB;
    // 2 GB less 128 KB is 2147352576, still below 2^31, so it also fits a signed 32-bit variable.
    status->dwTotalVirtual = 2048 * kMB - 128 * 1024;
    status->dwAvailVirtual = 1900 * kMB;
}

}  // extern "C"
