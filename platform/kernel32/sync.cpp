// Events, mutexes and semaphores, and the namespace of named objects.
#include <windows.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "zel/shared_objects.h"
#include "zel/sync_objects.h"
#include "zel/text.h"

namespace zel::sync {

Waitable::~Waitable() = default;
Event::~Event() = default;

// A satisfied wait uses up an auto-reset event, while a manual one stays signalled. The result
// tells whether the object was abandoned, which only a mutex can be.
bool Event::Acquire(uint32_t) {
    if (!manual_) signaled_ = false;
    return false;
}

// The state has to change before the wake, because woken waiters examine it again.
void Event::Set(sched::Lock& lock) {
    Signal();
    sched::Wake(lock);
}

void Event::Pulse(sched::Lock& lock) {
    // Releases the waiters that the signal satisfies right now (one for an auto-reset
    // event), then leaves the event non-signalled.
    signaled_ = true;
    sched::Wake(lock);
    signaled_ = false;
}

namespace {

// The count stays between 0 and maximum. Acquire takes one without a check, so it may run only
// after IsSignaled was true under the same hold of the dispatcher lock.
class Semaphore : public Waitable {
  public:
    Semaphore(LONG initial, LONG maximum) : count(initial), maximum(maximum) {}
    const char* TypeName() const override { return "Semaphore"; }
    bool IsSignaled(uint32_t) const override { return count > 0; }
    bool Acquire(uint32_t) override {
        --count;
        return false;
    }
    LONG count;
    LONG maximum;
};

// Mutexes each thread owns, so that its end can abandon them.
std::unordered_map<uint32_t, std::vector<std::weak_ptr<Mutex>>>& OwnedMutexes() {
    // Allocated once and not destroyed, so a thread that ends during process exit still finds it.
    // The weak pointers keep no mutex alive.
    static auto* owned = new std::unordered_map<uint32_t, std::vector<std::weak_ptr<Mutex>>>();
    return *owned;
}

// Object names are case-sensitive and shared by every kind of named object.
std::mutex g_namesMutex;
// Weak entries let a name lapse with its last reference. An expired entry may stay in the map, so
// callers must test what lock() returns.
std::map<std::u16string, std::weak_ptr<KObject>>& Names() {
    static auto* names = new std::map<std::u16string, std::weak_ptr<KObject>>();
    return *names;
}

// Gives a handle to the live object of that name, or to one built by make. The names lock is held
// from the lookup until the new object is stored, so two threads creating one name cannot both
// build it. A null or empty name skips the map and always builds.
template <class T, class Make>
HANDLE CreateNamed(const char16_t* name, Make make) {
    std::shared_ptr<KObject> object;
    if (name && *name) {
        std::lock_guard<std::mutex> lock(g_namesMutex);
        auto& slot = Names()[name];
        if (auto existing = slot.lock()) {
            // One map serves all kinds, so a name held by another kind fails here instead of being
            // replaced.
            if (!std::dynamic_pointer_cast<T>(existing)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            HANDLE h = HandleTable::Get().Insert(existing);
            // This is still a success: the handle is valid, and the last error is how the caller
            // learns that its creation arguments were not used.
            SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
        object = make();
        slot = object;
    } else {
        object = make();
    }
    HANDLE h = HandleTable::Get().Insert(object);
    SetLastError(ERROR_SUCCESS);
    return h;
}

// Null is a bad parameter, but an empty name is merely not found, since CreateNamed stores none.
template <class T>
HANDLE OpenNamed(const char16_t* name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<KObject> existing;
    {
        std::lock_guard<std::mutex> lock(g_namesMutex);
        auto it = Names().find(name);
        // The strong reference is taken under the lock and keeps the object alive until the handle
        // table has it. An expired entry counts as not found.
        if (it != Names().end()) existing = it->second.lock();
    }
    if (!existing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!std::dynamic_pointer_cast<T>(existing)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return HandleTable::Get().Insert(existing);
}

// Chooses between the two namespaces: true sends a name to the machine's table, false to
// CreateNamed and OpenNamed, which know this process only. Create and open must ask the same
// question, or they would look in different places.
bool Named(const char16_t* name) {
    return name && *name && SharesObjects();
}

// A named object in the machine's table: a handle, or null with the last error set.
HANDLE CreateSharedHandle(const char16_t* name, SharedObject::Kind kind, const SharedInit& init,
                          bool* created = nullptr) {
    bool existed = false, wrongKind = false;
    auto object = CreateShared(name, kind, init, &existed, &wrongKind);
    if (!object) {
        // CreateShared reports only a kind mismatch by flag, so the length is measured again here.
        // A name of 259 characters still fits, one of 260 is too long, and what remains is a table
        // that is full or cannot be had.
        SetLastError(wrongKind                            ? ERROR_INVALID_HANDLE
                     : text::WideLength(name) >= MAX_PATH ? ERROR_FILENAME_EXCED_RANGE
                                                          : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE h = HandleTable::Get().Insert(object);
    // The caller needs this to know whether initial ownership applies.
    if (created) *created = !existed;
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenSharedHandle(const char16_t* name, SharedObject::Kind kind) {
    bool missing = false, wrongKind = false;
    auto object = OpenShared(name, kind, &missing, &wrongKind);
    if (!object) {
        // Failures other than a kind mismatch come out as not found, including a machine table
        // that cannot be used.
        SetLastError(wrongKind ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return HandleTable::Get().Insert(object);
}

// The shared object of a handle when it is one of `kind`.
std::shared_ptr<SharedObject> SharedOf(HANDLE h, SharedObject::Kind kind) {
    // Leaves the last error alone on a mismatch, because callers go on to try the handle as an
    // object of this process.
    auto object = HandleTable::Get().LookupAs<SharedObject>(h);
    return object && object->kind() == kind ? object : nullptr;
}

std::u16string Wide(const char* ansi) {
    return ansi ? text::AnsiToWide(ansi) : std::u16string();
}
// Keeps a null name apart from an empty one, which Wide turns into the same string. The pointer
// belongs to wide, so callers hold that string in a local until the call returns.
const char16_t* OrNull(const char* ansi, const std::u16string& wide) {
    return ansi ? wide.c_str() : nullptr;
}

template <class T>
std::shared_ptr<T> Lookup(HANDLE h) {
    // Unlike SharedOf, a miss here is final and sets the last error.
    auto object = HandleTable::Get().LookupAs<T>(h);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

enum class EventOp { kSet, kReset, kPulse };

// Runs an operation on the event that a handle names, under the dispatcher lock. The handle
// is read straight from the table, which stays locked while the event is used with no
// reference of its own, and is let go of before any waiter is woken (a waiter's check may look
// handles up). FALSE with ERROR_INVALID_HANDLE when the handle names no event.
BOOL OnEvent(HANDLE h, EventOp op) {
    // The dispatcher lock is taken before the handle table's. Code that needs both must keep that
    // order.
    sched::Lock lock(sched::DispatcherMutex());
    auto table = HandleTable::Get().ReadLock();
    Waitable* object = HandleTable::Get().WaitableOf(h);
    bool local = object && object->WaitableClass() == Waitable::Class::kEvent;
    // A reset wakes nobody, so it can finish with the table still locked and needs no reference.
    if (local && op == EventOp::kReset) {
        static_cast<Event&>(*object).Reset(lock);
        return TRUE;
    }
    if (local && op == EventOp::kSet) {
        // Once the table is unlocked another thread may close the handle and free the event. The
        // object is therefore changed before the unlock and not touched after it; Wake needs only
        // the lock.
        static_cast<Event&>(*object).Signal();
        table.unlock();
        sched::Wake(lock);
        return TRUE;
    }
    // The shared class covers events, mutexes and semaphores alike, so the kind must be checked as
    // well before the event calls below.
    if (!local && !(object && object->WaitableClass() == Waitable::Class::kShared &&
                    static_cast<SharedObject&>(*object).kind() == SharedObject::kEvent)) {
        table.unlock();
        lock.unlock();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A pulse, and a named event of the machine, wake waiters part way through: the event is
    // held by a reference of its own instead, dropped once the dispatcher lock is free.
    std::shared_ptr<KObject> keep = object->shared_from_this();
    table.unlock();
    if (local) {
        static_cast<Event&>(*object).Pulse(lock);
    } else {
        auto& shared = static_cast<SharedObject&>(*object);
        switch (op) {
            case EventOp::kSet:
                shared.SetEvent(lock);
                break;
            case EventOp::kReset:
                shared.ResetEvent(lock);
                break;
            case EventOp::kPulse:
                shared.PulseEvent(lock);
                break;
        }
    }
    // Locals die in reverse order, so without this unlock keep would be dropped first, under the
    // dispatcher lock. If it is the last reference, the destructor of a shared object takes the
    // name map and table locks itself.
    lock.unlock();
    return TRUE;
}

// Creates or opens a mutex and, if asked, makes the calling thread its owner. Initial ownership
// applies only to a mutex created by this call; with an existing one the caller gets a handle and
// ERROR_ALREADY_EXISTS, and must wait for it as usual.
HANDLE CreateMutexImpl(BOOL initialOwner, const char16_t* name) {
    uint32_t tid = sched::CurrentThreadId();
    bool created = false;
    if (Named(name)) {
        HANDLE h = CreateSharedHandle(name, SharedObject::kMutex, {}, &created);
        if (h && created && initialOwner) {
            EnsureThreadEndHook();
            auto mutex = HandleTable::Get().LookupAs<SharedObject>(h);
            DWORD error = GetLastError();
            sched::Lock lock(sched::DispatcherMutex());
            mutex->Acquire(tid);
            // Puts the creation result back, so that the caller sees it whatever the steps between
            // did to the last error.
            SetLastError(error);
        }
        return h;
    }
    HANDLE h = CreateNamed<Mutex>(name, [&] {
        // Set only when CreateNamed really builds a mutex, which keeps an existing one from being
        // acquired below.
        created = true;
        return std::make_shared<Mutex>();
    });
    if (h && created && initialOwner) {
        EnsureThreadEndHook();
        auto mutex = HandleTable::Get().LookupAs<Mutex>(h);
        sched::Lock lock(sched::DispatcherMutex());
        mutex->Acquire(tid);
    }
    return h;
}

HANDLE CreateSemaphoreImpl(LONG initial, LONG maximum, const char16_t* name) {
    // Checked before the name is looked up, so bad counts fail even if the semaphore exists. An
    // initial count of 0 is allowed, 3 with a maximum of 2 is not.
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (Named(name)) {
        SharedInit init;
        init.count = initial;
        init.maximum = maximum;
        return CreateSharedHandle(name, SharedObject::kSemaphore, init);
    }
    return CreateNamed<Semaphore>(name,
                                  [&] { return std::make_shared<Semaphore>(initial, maximum); });
}

}  // namespace

// Expects a mutex that is free or already owned by tid, and does not check for another owner. The
// owner only counts deeper, so a thread that acquires twice must release twice.
bool Mutex::Acquire(uint32_t tid) {
    if (owner == tid) {
        ++recursion;
        return false;
    }
    owner = tid;
    recursion = 1;
    // Recorded on the first acquisition only, not on nested ones. A release leaves the entry in
    // the list, which is why AbandonMutexes checks the owner again.
    OwnedMutexes()[tid].push_back(std::static_pointer_cast<Mutex>(shared_from_this()));
    // Abandonment is reported to one acquirer, the first after the owner's end, and then cleared.
    bool wasAbandoned = abandoned;
    abandoned = false;
    return wasAbandoned;
}

// Called when a thread ends, dispatcher lock held.
void AbandonMutexes(sched::Lock& lock, uint32_t tid) {
    // Comes first because the function returns early below for a thread without mutexes of this
    // process.
    AbandonSharedMutexes(lock, tid);
    auto it = OwnedMutexes().find(tid);
    if (it == OwnedMutexes().end()) return;
    // The list leaves the map before it is walked, so a later thread with the same id starts with
    // none.
    auto owned = std::move(it->second);
    OwnedMutexes().erase(it);
    for (auto& weak : owned) {
        auto mutex = weak.lock();
        // Entries may be destroyed, released since, or present twice. Only a mutex still owned by
        // tid is abandoned, and a repeated entry fails this test because the owner is 0 by then.
        if (!mutex || mutex->owner != tid) continue;
        mutex->owner = 0;
        mutex->recursion = 0;
        mutex->abandoned = true;
    }
    // One wake after the loop lets waiters see all the freed mutexes together.
    sched::Wake(lock);
}

// Signals an object for SignalObjectAndWait: dispatcher lock held; false with the last error
// set when the object cannot be signalled.
bool SignalLocked(sched::Lock& lock, const std::shared_ptr<KObject>& object) {
    // The calling thread is the one that must own a mutex for its release to succeed.
    uint32_t tid = sched::CurrentThreadId();
    if (auto shared = std::dynamic_pointer_cast<SharedObject>(object)) {
        DWORD error = ERROR_SUCCESS;
        switch (shared->kind()) {
            case SharedObject::kEvent:
                shared->SetEvent(lock);
                break;
            case SharedObject::kMutex:
                error = shared->ReleaseMutex(lock, tid);
                break;
            case SharedObject::kSemaphore:
                // Signalling a semaphore here means releasing one unit, with no interest in the
                // previous count.
                error = shared->ReleaseSemaphore(lock, 1, nullptr);
                break;
        }
        if (error != ERROR_SUCCESS) SetLastError(error);
        return error == ERROR_SUCCESS;
    }
    if (auto event = std::dynamic_pointer_cast<Event>(object)) {
        event->Set(lock);
    } else if (auto mutex = std::dynamic_pointer_cast<Mutex>(object)) {
        // A free mutex has owner 0, so releasing it fails here too.
        if (mutex->owner != tid) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        // Only the outermost release frees the mutex: going from 2 to 1 wakes nobody.
        if (--mutex->recursion == 0) {
            mutex->owner = 0;
            sched::Wake(lock);
        }
    } else if (auto semaphore = std::dynamic_pointer_cast<Semaphore>(object)) {
        // At the maximum the release fails and the count stays as it is.
        if (semaphore->count >= semaphore->maximum) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return false;
        }
        ++semaphore->count;
        sched::Wake(lock);
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

}  // namespace zel::sync

using zel::sync::Event;
using zel::sync::Lookup;
using zel::sync::Mutex;
using zel::sync::OrNull;
using zel::sync::Semaphore;
using zel::sync::SharedObject;
using zel::sync::Wide;
namespace sched = zel::sched;

extern "C" {

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                           LPCWSTR name) {
    // The security attributes are ignored. If the event already exists, in either namespace, its
    // own reset mode and state stand and the two arguments go unused.
    if (zel::sync::Named(name)) {
        zel::sync::SharedInit init;
        init.manual = manualReset;
        init.signaled = initialState;
        return zel::sync::CreateSharedHandle(name, SharedObject::kEvent, init);
    }
    return zel::sync::CreateNamed<Event>(
        name, [&] { return std::make_shared<Event>(manualReset, initialState); });
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCSTR name) {
    auto wide = Wide(name);
    return CreateEventW(attributes, manualReset, initialState, OrNull(name, wide));
}

// Access rights and inheritance are ignored, so a handle opened here is not limited by them.
HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR name) {
    if (zel::sync::Named(name)) return zel::sync::OpenSharedHandle(name, SharedObject::kEvent);
    return zel::sync::OpenNamed<Event>(name);
}

HANDLE WINAPI OpenEventA(DWORD access, BOOL inherit, LPCSTR name) {
    auto wide = Wide(name);
    return OpenEventW(access, inherit, OrNull(name, wide));
}

BOOL WINAPI SetEvent(HANDLE h) {
    return zel::sync::OnEvent(h, zel::sync::EventOp::kSet);
}

BOOL WINAPI ResetEvent(HANDLE h) {
    return zel::sync::OnEvent(h, zel::sync::EventOp::kReset);
}

BOOL WINAPI PulseEvent(HANDLE h) {
    return zel::sync::OnEvent(h, zel::sync::EventOp::kPulse);
}

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    return zel::sync::CreateMutexImpl(initialOwner, name);
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
    auto wide = Wide(name);
    return CreateMutexW(attributes, initialOwner, OrNull(name, wide));
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR name) {
    if (zel::sync::Named(name)) return zel::sync::OpenSharedHandle(name, SharedObject::kMutex);
    return zel::sync::OpenNamed<Mutex>(name);
}

HANDLE WINAPI OpenMutexA(DWORD access, BOOL inherit, LPCSTR name) {
    auto wide = Wide(name);
    return OpenMutexW(access, inherit, OrNull(name, wide));
}

BOOL WINAPI ReleaseMutex(HANDLE h) {
    if (auto shared = zel::sync::SharedOf(h, SharedObject::kMutex)) {
        // The object's reference is declared outside the lock's scope, so it is released after the
        // dispatcher lock is. The same order is kept for a mutex of this process below.
        sched::Lock lock(sched::DispatcherMutex());
        return zel::sync::SignalLocked(lock, shared) ? TRUE : FALSE;
    }
    auto mutex = Lookup<Mutex>(h);
    if (!mutex) return FALSE;
    sched::Lock lock(sched::DispatcherMutex());
    return zel::sync::SignalLocked(lock, mutex) ? TRUE : FALSE;
}

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCWSTR name) {
    return zel::sync::CreateSemaphoreImpl(initial, maximum, name);
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum,
                               LPCSTR name) {
    auto wide = Wide(name);
    return CreateSemaphoreW(attributes, initial, maximum, OrNull(name, wide));
}

HANDLE WINAPI OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) {
    if (zel::sync::Named(name)) return zel::sync::OpenSharedHandle(name, SharedObject::kSemaphore);
    return zel::sync::OpenNamed<Semaphore>(name);
}

HANDLE WINAPI OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name) {
    auto wide = Wide(name);
    return OpenSemaphoreW(access, inherit, OrNull(name, wide));
}

BOOL WINAPI ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount) {
    if (auto shared = zel::sync::SharedOf(h, SharedObject::kSemaphore)) {
        // Checked here because SharedObject::ReleaseSemaphore tests only the upper bound; a
        // negative count would pass it and lower the semaphore.
        if (releaseCount <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        sched::Lock lock(sched::DispatcherMutex());
        DWORD error = shared->ReleaseSemaphore(lock, releaseCount, previousCount);
        if (error != ERROR_SUCCESS) SetLastError(error);
        return error == ERROR_SUCCESS;
    }
    // The handle is judged before the count, so a bad handle with a count of 0 reports
    // ERROR_INVALID_HANDLE.
    auto semaphore = Lookup<Semaphore>(h);
    if (!semaphore) return FALSE;
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    sched::Lock lock(sched::DispatcherMutex());
    // Comparing with the room left avoids overflow in count plus releaseCount. The release is all
    // or nothing: with count 1 and maximum 3, releasing 3 exceeds the room of 2, and neither the
    // count nor previousCount changes.
    if (releaseCount > semaphore->maximum - semaphore->count) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (previousCount) *previousCount = semaphore->count;
    semaphore->count += releaseCount;
    sched::Wake(lock);
    return TRUE;
}

}  // extern "C"
