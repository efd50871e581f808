// Kernel objects and the process handle table. Every kernel32 object that a HANDLE names
// (files, events, threads, processes, ...) derives from KObject; a handle holds a reference.
#pragma once
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace zel {

namespace sync {
class Waitable;
}

class ZEL_API KObject : public std::enable_shared_from_this<KObject> {
  public:
    virtual ~KObject();
    virtual const char* TypeName() const = 0;
};

class ZEL_API HandleTable {
  public:
    static HandleTable& Get();

    // A new handle for the object, with the access it was opened for. Values are multiples
    // of four below 2^24, reused after close, as on Windows.
    HANDLE Insert(std::shared_ptr<KObject> object, DWORD access = GENERIC_ALL);
    // The object of a handle, or null (the caller reports ERROR_INVALID_HANDLE).
    std::shared_ptr<KObject> Lookup(HANDLE handle, DWORD* access = nullptr);
    template <class T>
    std::shared_ptr<T> LookupAs(HANDLE handle, DWORD* access = nullptr) {
        return std::dynamic_pointer_cast<T>(Lookup(handle, access));
    }
    // Removes the handle; false when it is not one.
    bool Close(HANDLE handle);

    // For reading waitable objects straight from the table, with no reference taken: hold
    // the lock this returns for as long as the objects are used (closing a handle cannot let
    // go of its object meanwhile). A caller that also holds the dispatcher lock takes that
    // one first.
    std::unique_lock<std::mutex> ReadLock() { return std::unique_lock<std::mutex>(mutex_); }
    // The waitable object of a handle, or null when it names none (a pseudo handle included).
    // Only under ReadLock().
    sync::Waitable* WaitableOf(HANDLE handle) const {
        auto value = reinterpret_cast<intptr_t>(handle);
        if (value <= 0 || (value & 3)) return nullptr;
        size_t index = static_cast<size_t>(value / 4 - 1);
        return index < slots_.size() ? slots_[index].waitable : nullptr;
    }

    // Resolves pseudo handles such as GetCurrentThread()'s; set once by the module that owns them.
    using PseudoResolver = std::shared_ptr<KObject> (*)(HANDLE);
    void SetPseudoResolver(PseudoResolver resolver) { pseudo_ = resolver; }

  private:
    struct Slot {
        std::shared_ptr<KObject> object;
        DWORD access = 0;
        sync::Waitable* waitable = nullptr;  // the object, when it is one
    };
    std::mutex mutex_;
    std::vector<Slot> slots_;  // slot i is handle value 4 * (i + 1)
    std::vector<size_t> free_;
    PseudoResolver pseudo_ = nullptr;
};

}  // namespace zel
