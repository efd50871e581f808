/*
 * Maps HANDLE values to shared kernel objects through one process-wide table, on which CloseHandle
 * and DuplicateHandle are built. Insert stores an object with its access rights in a slot and
 * encodes the slot index as the handle; Lookup and Close decode it again under the same mutex.
 * Negative values bypass the slots and go to the pseudo-handle resolver. The table reports failure
 * only by its return value, so the exported calls set the last error, which is kept per thread.
 */
#include <windows.h>

#include "zel/object.h"
#include "zel/sync.h"

namespace zel {

KObject::~KObject() = default;

HandleTable& HandleTable::Get() {
    static HandleTable* table = new HandleTable();
    return *table;
}

HANDLE HandleTable::Insert(std::shared_ptr<KObject> object, DWORD access) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t index;
    if (!free_.empty()) {
        // Lowest free value first, as Windows hands them out.
        auto it = std::min_element(free_.begin(), free_.end());
        index = *it;
        free_.erase(it);
    } else {
        index = slots_.size();
        slots_.emplace_back();
    }
    // Has to run before the next statement moves object away. The result is null for an object
    // that cannot be waited on, and it owns nothing, so it relies on the slot's shared_ptr.
    auto* waitable = dynamic_cast<sync::Waitable*>(object.get());
    slots_[index] = {std::move(object), access, waitable};
    // Slot 0 becomes handle 4 and slot 2 becomes 12, so no handle is null and the low two bits
    // stay clear, which Lookup and Close check.
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>((index + 1) * 4));
}

std::shared_ptr<KObject> HandleTable::Lookup(HANDLE handle, DWORD* access) {
    auto value = reinterpret_cast<intptr_t>(handle);
    if (value < 0) {
        if (access) *access = GENERIC_ALL;
        return pseudo_ ? pseudo_(handle) : nullptr;
    }
    if (value == 0 || (value & 3)) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    size_t index = static_cast<size_t>(value / 4 - 1);
    if (index >= slots_.size() || !slots_[index].object) return nullptr;
    if (access) *access = slots_[index].access;
    return slots_[index].object;
}

bool HandleTable::Close(HANDLE handle) {
    auto value = reinterpret_cast<intptr_t>(handle);
    if (value <= 0 || (value & 3)) return false;
    // Locals are destroyed in reverse order, so declaring this before the lock lets the mutex go
    // first; a destructor that closes other handles then does not deadlock.
    std::shared_ptr<KObject> released;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    size_t index = static_cast<size_t>(value / 4 - 1);
    if (index >= slots_.size() || !slots_[index].object) return false;
    released = std::move(slots_[index].object);
    slots_[index] = {};
    free_.push_back(index);
    return true;
}

}  // namespace zel

namespace {
thread_local DWORD t_lastError = 0;
}

extern "C" {

DWORD WINAPI GetLastError(void) {
    return t_lastError;
}
void WINAPI SetLastError(DWORD code) {
    t_lastError = code;
}

HANDLE WINAPI GetCurrentProcess(void) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}
HANDLE WINAPI GetCurrentThread(void) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    if (!zel::HandleTable::Get().Close(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess,
                            LPHANDLE target, DWORD access, BOOL inherit, DWORD options) {
    (void)inherit;
    if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD sourceAccess = 0;
    auto object = zel::HandleTable::Get().Lookup(source, &sourceAccess);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *target = zel::HandleTable::Get().Insert(
        object, (options & DUPLICATE_SAME_ACCESS) ? sourceAccess : access);
    // The source slot is still taken during the insert, so the copy gets a different value from
    // the source.
    if (options & DUPLICATE_CLOSE_SOURCE) zel::HandleTable::Get().Close(source);
    return TRUE;
}

}  // extern "C"
