// Virtual memory: regions of whole pages taken straight from the system, zero-filled when they
// are first committed. A region is reserved at a 64 KB boundary as on Windows, and its pages
// are committed all at once or later at an address inside it. Regions of 2 MB and more start
// at a 2 MB boundary and ask the kernel for large pages, so that a buffer of megabytes costs
// a few page faults instead of one per 4 KB page.
#include <sys/mman.h>
#include <windows.h>

#include <map>
#include <mutex>

namespace zel::virtualmem {
namespace {

constexpr SIZE_T kPage = 4096, kGranularity = 64 * 1024, kLargePage = 2 * 1024 * 1024;

struct Regions {
    std::mutex mutex;
    std::map<uintptr_t, SIZE_T> sizes;  // base -> reserved bytes
};

Regions& regions() {
    static Regions* r = new Regions();
    return *r;
}

int Protection(DWORD protect) {
    switch (protect) {
        case PAGE_NOACCESS:
            return PROT_NONE;
        case PAGE_READONLY:
            return PROT_READ;
        case PAGE_READWRITE:
            return PROT_READ | PROT_WRITE;
        default:
            return -1;
    }
}

SIZE_T RoundUp(SIZE_T n, SIZE_T to) {
    return (n + to - 1) / to * to;
}

// A reserved region of `bytes` (whole pages) at the boundary its size calls for, or null.
void* Reserve(SIZE_T bytes) {
    const SIZE_T align = bytes >= kLargePage ? kLargePage : kGranularity;
    void* raw =
        mmap(nullptr, bytes + align, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t base = RoundUp(start, align);
    if (base > start) munmap(raw, base - start);
    if (SIZE_T tail = start + bytes + align - (base + bytes))
        munmap(reinterpret_cast<void*>(base + bytes), tail);
    if (align == kLargePage) madvise(reinterpret_cast<void*>(base), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(base);
}

}  // namespace
}  // namespace zel::virtualmem

using namespace zel::virtualmem;

extern "C" {

LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    const int prot = Protection(protect);
    if (size == 0 || prot < 0 || !(type & (MEM_COMMIT | MEM_RESERVE)) ||
        (type & ~(MEM_COMMIT | MEM_RESERVE)) || (address && (type & MEM_RESERVE)) ||
        size > (SIZE_T(1) << 40)) {
        // A reservation at a chosen address is not offered: the system places every region.
        SetLastError(address && (type & MEM_RESERVE) ? ERROR_INVALID_ADDRESS
                                                     : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Regions& r = regions();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!address) {
        const SIZE_T bytes = RoundUp(size, kPage);
        void* base = Reserve(bytes);
        if (!base || ((type & MEM_COMMIT) && mprotect(base, bytes, prot) != 0)) {
            if (base) munmap(base, bytes);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        r.sizes[reinterpret_cast<uintptr_t>(base)] = bytes;
        return base;
    }
    // Committing pages of a reserved region: the range must lie inside one region.
    const auto at = reinterpret_cast<uintptr_t>(address);
    const uintptr_t first = at / kPage * kPage, end = RoundUp(at + size, kPage);
    auto it = r.sizes.upper_bound(at);
    if (it == r.sizes.begin() || end > std::prev(it)->first + std::prev(it)->second) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    if (mprotect(reinterpret_cast<void*>(first), end - first, prot) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<void*>(first);
}

// The size of a large page: regions of at least this many bytes are placed on its boundary
// and backed by large pages where the system has them.
SIZE_T WINAPI GetLargePageMinimum(void) {
    return kLargePage;
}

BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
    // Whole regions only, released by their base with a size of 0.
    if (type != MEM_RELEASE || size != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Regions& r = regions();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.sizes.find(reinterpret_cast<uintptr_t>(address));
    if (it == r.sizes.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    munmap(address, it->second);
    r.sizes.erase(it);
    return TRUE;
}

}  // extern "C"
