// Thread-local storage slots. Each slot remembers the allocation it was written under, so a
// value stored before TlsFree reads as NULL after the index is allocated again, in every thread.
#include <windows.h>

#include <atomic>
#include <mutex>

namespace {

constexpr DWORD kSlots = TLS_MINIMUM_AVAILABLE + 1024;

std::mutex g_mutex;
bool g_used[kSlots];
std::atomic<uint64_t> g_generation[kSlots];

struct Slot {
    void* value;
    uint64_t generation;
};
thread_local Slot t_slots[kSlots];

}  // namespace

extern "C" {

DWORD WINAPI TlsAlloc(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (DWORD i = 0; i < kSlots; ++i) {
        if (g_used[i]) continue;
        g_used[i] = true;
        g_generation[i].fetch_add(1);
        return i;
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
}

BOOL WINAPI TlsFree(DWORD index) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index >= kSlots || !g_used[index]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    g_used[index] = false;
    g_generation[index].fetch_add(1);
    return TRUE;
}

LPVOID WINAPI TlsGetValue(DWORD index) {
    if (index >= kSlots) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Callers tell a stored NULL from a failure by the last error.
    SetLastError(ERROR_SUCCESS);
    const Slot& slot = t_slots[index];
    return slot.generation == g_generation[index].load() ? slot.value : nullptr;
}

BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
    if (index >= kSlots) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t_slots[index] = {value, g_generation[index].load()};
    return TRUE;
}

}  // extern "C"
