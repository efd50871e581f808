// The driver list and the handle table. Installed drivers come from the Drivers32 key: every
// value whose name begins with "msacm." names a driver file; the list follows the key each
// time it is walked, so a driver added or removed there appears or goes.
#include "manager.h"

#include <algorithm>
#include <map>

namespace zel::msacm {

namespace {

const char16_t kDrivers32[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";

// Process-wide state, used only with Lock() held. A registered driver sits in two places: objects
// maps its handle to it and shares ownership, while drivers fixes the order in which drivers are
// tried. Dropping a driver means erasing it from both, as Refresh and RemoveDriver do.
struct State {
    std::map<uintptr_t, std::shared_ptr<Object>> objects;
    // Insert adds 4 each time and nothing steps back, so handles run 0x1000, 0x1004, 0x1008, and a
    // stale handle finds nothing rather than a newer object.
    uintptr_t next = 0x1000;
    std::vector<std::shared_ptr<DriverId>> drivers;  // priority order
    std::vector<std::u16string> removed;             // registry aliases removed in this process
};

// The state is allocated once and never deleted, so it stays usable while other statics are
// destroyed at exit.
State& S() {
    static auto* s = new State;
    return *s;
}

// Only ASCII letters change, so the result does not depend on the locale. It is meant as a
// comparison key; drivers keep their alias in its original spelling.
std::u16string Fold(std::u16string s) {
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

// A missing key gives an empty list, which Refresh takes to mean that no installed driver is
// listed. The result is sorted because registry enumeration promises no order.
std::vector<std::u16string> RegistryAliases() {
    std::vector<std::u16string> out;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivers32, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // RegEnumValueW overwrites the length with that of the name it found, so the full capacity
        // must be set again on each pass.
        DWORD len = 256;
        if (RegEnumValueW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::u16string alias(name, len);
        if (Fold(alias).rfind(u"MSACM.", 0) == 0) out.push_back(alias);
    }
    RegCloseKey(key);
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return Fold(a) < Fold(b); });
    return out;
}

// Opens an installable driver and reads its details; null when it is not a working driver.
std::shared_ptr<DriverId> OpenInstalled(const std::u16string& alias) {
    ACMDRVOPENDESCW desc{};
    desc.cbStruct = sizeof desc;
    desc.fccType = ACMDRIVERDETAILS_FCCTYPE_AUDIOCODEC;
    desc.dwVersion = 0x04000000;
    desc.pszSectionName = u"Drivers32";
    desc.pszAliasName = alias.c_str();
    HDRVR h = OpenDriver(alias.c_str(), u"Drivers32", reinterpret_cast<LPARAM>(&desc));
    if (!h) return nullptr;
    auto id = std::make_shared<DriverId>();
    id->kind = Kind::DriverId;
    id->alias = alias;
    id->hdrvr = h;
    id->details.cbStruct = sizeof id->details;
    // The driver is not in the handle table yet, but Send needs only hdrvr here. DriverId has no
    // destructor that closes it, so the failure path must do so itself.
    if (id->Send(ACMDM_DRIVER_DETAILS, reinterpret_cast<LPARAM>(&id->details), 0) !=
        MMSYSERR_NOERROR) {
        CloseDriver(h, 0, 0);
        return nullptr;
    }
    return id;
}

// Must run before the last reference to a driver goes. A function driver gets the closing messages
// in the reverse order of the load, enable and open in AddFunctionDriver. Clearing both members
// makes a second Close do nothing and a later Send answer MMSYSERR_INVALHANDLE.
void Close(DriverId& id) {
    if (id.hdrvr) CloseDriver(id.hdrvr, 0, 0);
    if (id.proc) {
        id.proc(id.procId, reinterpret_cast<HACMDRIVERID>(id.handle), DRV_CLOSE, 0, 0);
        id.proc(id.procId, reinterpret_cast<HACMDRIVERID>(id.handle), DRV_DISABLE, 0, 0);
        id.proc(id.procId, reinterpret_cast<HACMDRIVERID>(id.handle), DRV_FREE, 0, 0);
    }
    id.hdrvr = nullptr;
    id.proc = nullptr;
}

// Callers hold Lock(). Vanished drivers go first, then new aliases are opened, so one walk brings
// the list in step with the key.
void Refresh() {
    auto& s = S();
    auto aliases = RegistryAliases();
    auto listed = [&](const std::u16string& a) {
        return std::find(aliases.begin(), aliases.end(), a) != aliases.end();
    };
    // Drop drivers whose value went away (unless something still holds them open).
    for (auto it = s.drivers.begin(); it != s.drivers.end();) {
        auto& id = *it;
        // Function drivers have no alias and are local, so the key does not affect them. A driver
        // with open streams stays and is looked at again on the next walk.
        if (!id->alias.empty() && !id->local && !listed(id->alias) && id->opens == 0) {
            Close(*id);
            // id refers to the vector element itself, so the handle has to be used before the
            // element is erased.
            s.objects.erase(id->handle);
            it = s.drivers.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& alias : aliases) {
        // The registry value is still there after RemoveDriver, so without this test the next walk
        // would bring the driver back.
        if (std::find(s.removed.begin(), s.removed.end(), Fold(alias)) != s.removed.end()) continue;
        bool have = std::any_of(s.drivers.begin(), s.drivers.end(),
                                [&](auto& d) { return Fold(d->alias) == Fold(alias); });
        if (have) continue;
        // A failed open is not remembered, so a driver that becomes usable later is picked up by a
        // later walk.
        if (auto id = OpenInstalled(alias)) {
            Insert(id);
            // Installed drivers follow the local ones and keep the key's order among themselves.
            s.drivers.push_back(id);
        }
    }
}

}  // namespace

LRESULT DriverId::Send(UINT msg, LPARAM p1, LPARAM p2) {
    if (hdrvr) return SendDriverMessage(hdrvr, msg, p1, p2);
    if (proc) return proc(procId, reinterpret_cast<HACMDRIVERID>(handle), msg, p1, p2);
    return MMSYSERR_INVALHANDLE;
}

// Recursive because holders call functions that lock again: Drivers reaches Insert through
// Refresh, and AddFunctionDriver calls Insert and Remove.
std::recursive_mutex& Lock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}

// Returns a copy, so a caller can walk it and message drivers without the lock while the list
// changes; the shared pointers keep each driver object alive.
std::vector<std::shared_ptr<DriverId>> Drivers() {
    std::lock_guard lock(Lock());
    Refresh();
    return S().drivers;
}

uintptr_t Insert(std::shared_ptr<Object> object) {
    std::lock_guard lock(Lock());
    auto& s = S();
    object->handle = s.next;
    s.next += 4;
    s.objects[object->handle] = object;
    return object->handle;
}

void Remove(uintptr_t handle) {
    std::lock_guard lock(Lock());
    S().objects.erase(handle);
}

// The handle is only compared as a number and never dereferenced, so a garbage value yields null.
// The returned pointer keeps the object alive after the lock is released.
std::shared_ptr<Object> Lookup(const void* handle) {
    std::lock_guard lock(Lock());
    auto& objects = S().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects.end() ? nullptr : it->second;
}

std::shared_ptr<DriverId> IdOf(const void* hao) {
    auto o = Lookup(hao);
    if (!o) return nullptr;
    switch (o->kind) {
        case Kind::DriverId:
            return std::static_pointer_cast<DriverId>(o);
        case Kind::Driver:
            return std::static_pointer_cast<Driver>(o)->id;
        case Kind::Stream:
            return std::static_pointer_cast<Stream>(o)->id;
    }
    return nullptr;
}

void Reorder(const std::shared_ptr<DriverId>& id, DWORD priority) {
    std::lock_guard lock(Lock());
    auto& d = S().drivers;
    auto it = std::find(d.begin(), d.end(), id);
    if (it == d.end()) return;
    d.erase(it);
    // Priorities count from 1 in the list without the moved driver. With A, B, C, moving A to 2
    // leaves B, C and inserts at index 1, giving B, A, C. Zero, -1 or a number past the end puts
    // it last.
    size_t at = priority == 0 || priority == static_cast<DWORD>(-1)
                    ? d.size()
                    : std::min<size_t>(priority - 1, d.size());
    d.insert(d.begin() + static_cast<ptrdiff_t>(at), id);
}

DWORD PriorityOf(const std::shared_ptr<DriverId>& id) {
    std::lock_guard lock(Lock());
    auto& d = S().drivers;
    auto it = std::find(d.begin(), d.end(), id);
    return it == d.end() ? 0 : static_cast<DWORD>(it - d.begin() + 1);
}

MMRESULT AddFunctionDriver(HACMDRIVERID* out, HINSTANCE, ACMDRIVERPROC proc, DWORD) {
    std::lock_guard lock(Lock());
    auto id = std::make_shared<DriverId>();
    id->kind = Kind::DriverId;
    id->local = true;
    // Registered before the first message because each call to proc carries the handle. Every
    // failure below must therefore remove it again.
    Insert(id);
    auto h = reinterpret_cast<HACMDRIVERID>(id->handle);
    ACMDRVOPENDESCW desc{};
    desc.cbStruct = sizeof desc;
    desc.fccType = ACMDRIVERDETAILS_FCCTYPE_AUDIOCODEC;
    desc.dwVersion = 0x04000000;
    LRESULT opened = 0;
    if (proc(0, h, DRV_LOAD, 0, 0)) {
        proc(0, h, DRV_ENABLE, 0, 0);
        opened = proc(0, h, DRV_OPEN, 0, reinterpret_cast<LPARAM>(&desc));
    }
    if (!opened) {
        Remove(id->handle);
        return MMSYSERR_NODRIVER;
    }
    // Set only once the open has succeeded; from here Send and Close can reach the driver, with
    // the value DRV_OPEN returned as its instance.
    id->proc = proc;
    id->procId = static_cast<DWORD_PTR>(opened);
    id->details.cbStruct = sizeof id->details;
    if (id->Send(ACMDM_DRIVER_DETAILS, reinterpret_cast<LPARAM>(&id->details), 0) !=
        MMSYSERR_NOERROR) {
        Close(*id);
        Remove(id->handle);
        return MMSYSERR_NODRIVER;
    }
    id->details.fdwSupport |= ACMDRIVERDETAILS_SUPPORTF_LOCAL;
    // Local drivers come before the installed ones.
    auto& d = S().drivers;
    // A new local driver goes just before the first installed one, so L1, A becomes L1, L2, A;
    // with no installed driver it goes last.
    auto firstInstalled = std::find_if(d.begin(), d.end(), [](auto& x) { return !x->local; });
    d.insert(firstInstalled, id);
    *out = h;
    return MMSYSERR_NOERROR;
}

MMRESULT AddNamedDriver(HACMDRIVERID* out, const std::u16string& alias, DWORD) {
    std::lock_guard lock(Lock());
    auto& s = S();
    // This has to precede Refresh, which would otherwise keep skipping the alias.
    std::erase(s.removed, Fold(alias));
    Refresh();
    for (auto& d : s.drivers)
        if (Fold(d->alias) == Fold(alias)) {
            *out = reinterpret_cast<HACMDRIVERID>(d->handle);
            return MMSYSERR_NOERROR;
        }
    // Reached when the walk did not produce the alias, for example because the key does not list
    // it.
    auto id = OpenInstalled(alias);
    if (!id) return MMSYSERR_NODRIVER;
    Insert(id);
    s.drivers.push_back(id);
    *out = reinterpret_cast<HACMDRIVERID>(id->handle);
    return MMSYSERR_NOERROR;
}

MMRESULT RemoveDriver(const std::shared_ptr<DriverId>& id) {
    std::lock_guard lock(Lock());
    if (id->opens) return ACMERR_BUSY;
    auto& s = S();
    // Remembered in folded form so that Refresh leaves it out from now on; AddNamedDriver lifts
    // this. Function drivers have no alias to remember.
    if (!id->alias.empty()) s.removed.push_back(Fold(id->alias));
    Close(*id);
    std::erase(s.drivers, id);
    s.objects.erase(id->handle);
    return MMSYSERR_NOERROR;
}

// Only these three fields must be nonzero; the tag, bit depth and cbSize are left for the driver
// to judge.
bool Plausible(const WAVEFORMATEX* w) {
    return w && w->nChannels != 0 && w->nSamplesPerSec != 0 && w->nBlockAlign != 0;
}

}  // namespace zel::msacm
