// Kernel objects and the process handle table. Every kernel32 object that a HANDLE names
// (files, events, threads, processes, ...) derives from KObject; a handle holds a reference.
#pragma once
#include <windows.h>

#include <algorithm>
#include <atomic>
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

    // The waitable object of a handle, or null when it names none (a pseudo handle included),
    // without taking the table's mutex or a reference. Only with the dispatcher lock held:
    // closing a waitable's handle takes that lock before it lets go of the object, so the
    // pointer stays valid until the caller releases the lock.
    sync::Waitable* WaitableLocked(HANDLE handle) const {
        auto value = reinterpret_cast<intptr_t>(handle);
        if (value <= 0 || (value & 3)) return nullptr;
        size_t index = static_cast<size_t>(value / 4 - 1);
        if (index >= kPages * kPageSlots) return nullptr;
        const auto* page = waitables_[index / kPageSlots].load(std::memory_order_acquire);
        return page ? page[index % kPageSlots].load(std::memory_order_acquire) : nullptr;
    }

    // Resolves pseudo handles such as GetCurrentThread()'s; set once by the module that owns them.
    using PseudoResolver = std::shared_ptr<KObject> (*)(HANDLE);
    void SetPseudoResolver(PseudoResolver resolver) { pseudo_ = resolver; }

  private:
    struct Slot {
        std::shared_ptr<KObject> object;
        DWORD access = 0;
    };
    std::mutex mutex_;
    std::vector<Slot> slots_;  // slot i is handle value 4 * (i + 1)
    std::vector<size_t> free_;
    PseudoResolver pseudo_ = nullptr;
    // The waitable object of each slot, in pages that never move once made, so that
    // WaitableLocked can read them while Insert and Close change the table.
    static constexpr size_t kPageSlots = 1024;
    static constexpr size_t kPages = (size_t(1) << 22) / kPageSlots;  // handle values below 2^24
    using WaitablePage = std::atomic<sync::Waitable*>[kPageSlots];
    std::atomic<std::atomic<sync::Waitable*>*> waitables_[kPages] = {};
    void SetWaitable(size_t index, sync::Waitable* object);
};

}  // namespace zel
