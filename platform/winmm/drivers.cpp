// Installable drivers: OpenDriver and its messages, and the device table built from the
// Drivers32 key.
#include "drivers.h"

#include <array>
#include <map>
#include <mutex>
#include <string>

#include "zel/text.h"

namespace zel::winmm {

namespace {

// Opens installable driver modules by alias or file name, counts the opens of each module, and
// builds the per-class device lists from them. OpenDriver loads the module, registers a handle and
// sends the load, enable and open messages; CloseDriver undoes this, and the last close of a
// module sends disable and free. The first call to Devices or FindDevice opens the listed drivers
// along this same path, and later calls only read the table. DriverLock guards the module map and
// the open counts.
const char16_t kDriversKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\";

// A loaded driver module, shared by every open instance of it.
struct DriverModule {
    HMODULE module = nullptr;
    DRIVERPROC proc = nullptr;
    // Instances whose DRV_OPEN succeeded and that are not closed yet. Leaving 0 takes DRV_LOAD and
    // DRV_ENABLE; coming back to 0 sends DRV_DISABLE and DRV_FREE.
    int opens = 0;
};

struct DriverInstance : Object {
    // Shared ownership lets CloseDriver still read the module handle for FreeLibrary after it has
    // erased the map entry.
    std::shared_ptr<DriverModule> module;
    DWORD_PTR id = 0;  // what DRV_OPEN answered
};

// Recursive because DriverProc is called with the lock held, so a driver that opens or closes
// another driver from there takes it again on the same thread.
std::recursive_mutex& DriverLock() {
    static std::recursive_mutex m;
    return m;
}

// Two aliases that name the same file get the same HMODULE from LoadLibraryW, and so share one
// record and one open count.
std::map<HMODULE, std::shared_ptr<DriverModule>>& Modules() {
    static auto* modules = new std::map<HMODULE, std::shared_ptr<DriverModule>>;
    return *modules;
}

// The file that a Drivers32 alias names, or empty when the section has no such value.
std::u16string AliasFile(const char16_t* section, const char16_t* alias) {
    std::u16string path = kDriversKey;
    path += section;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    WCHAR value[MAX_PATH] = {};
    // One WCHAR of the zeroed buffer is kept from the query, so the text ends in a null even when
    // the stored value has none. A value too long for the rest fails the query and counts as
    // missing.
    DWORD size = sizeof value - sizeof(WCHAR), type = 0;
    LONG rc = RegQueryValueExW(key, alias, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    return value;
}

}  // namespace

}  // namespace zel::winmm

using namespace zel::winmm;

HDRVR WINAPI OpenDriver(LPCWSTR szDriverName, LPCWSTR szSectionName, LPARAM lParam2) {
    if (!szDriverName || !*szDriverName) return nullptr;
    const char16_t* section = szSectionName ? szSectionName : u"Drivers32";
    std::u16string file = AliasFile(section, szDriverName);
    if (file.empty()) file = szDriverName;

    std::lock_guard lock(DriverLock());
    HMODULE module = LoadLibraryW(file.c_str());
    if (!module) return nullptr;
    auto proc = reinterpret_cast<DRIVERPROC>(GetProcAddress(module, "DriverProc"));
    if (!proc) {
        FreeLibrary(module);
        return nullptr;
    }
    auto& mod = Modules()[module];
    if (!mod) {
        mod = std::make_shared<DriverModule>();
        mod->module = module;
        mod->proc = proc;
    }
    auto instance = std::make_shared<DriverInstance>();
    instance->module = mod;
    // The handle must exist before the first message, since each message to the driver carries it.
    // Insert answers 0 when the table is full, and that ends in unwind before the driver is
    // called.
    auto hdrvr = reinterpret_cast<HDRVR>(Handles::Get().Insert(Kind::Driver, instance));
    auto unwind = [&] {
        Handles::Get().Remove(Kind::Driver, reinterpret_cast<uintptr_t>(hdrvr));
        if (mod->opens == 0) Modules().erase(module);
        FreeLibrary(module);
        return nullptr;
    };
    if (!hdrvr) return unwind();
    bool first = mod->opens == 0;
    if (first) {
        if (!proc(0, hdrvr, DRV_LOAD, 0, 0)) return unwind();
        proc(0, hdrvr, DRV_ENABLE, 0, 0);
    }
    static const WCHAR kNoArguments[] = u"";
    LRESULT id = proc(0, hdrvr, DRV_OPEN, reinterpret_cast<LPARAM>(kNoArguments), lParam2);
    if (!id) {
        // Only the open that loaded the driver takes the load back; while other instances are
        // open, the module must stay enabled.
        if (first) {
            proc(0, hdrvr, DRV_DISABLE, 0, 0);
            proc(0, hdrvr, DRV_FREE, 0, 0);
        }
        return unwind();
    }
    instance->id = static_cast<DWORD_PTR>(id);
    ++mod->opens;
    return hdrvr;
}

LRESULT WINAPI CloseDriver(HDRVR hDriver, LPARAM lParam1, LPARAM lParam2) {
    std::lock_guard lock(DriverLock());
    auto instance = Handles::Get().LookupAs<DriverInstance>(Kind::Driver, hDriver);
    if (!instance) return 0;
    auto& mod = *instance->module;
    LRESULT result = mod.proc(instance->id, hDriver, DRV_CLOSE, lParam1, lParam2);
    if (--mod.opens == 0) {
        mod.proc(instance->id, hDriver, DRV_DISABLE, 0, 0);
        mod.proc(instance->id, hDriver, DRV_FREE, 0, 0);
        Modules().erase(mod.module);
    }
    Handles::Get().Remove(Kind::Driver, reinterpret_cast<uintptr_t>(hDriver));
    FreeLibrary(mod.module);
    return result;
}

LRESULT WINAPI SendDriverMessage(HDRVR hDriver, UINT message, LPARAM lParam1, LPARAM lParam2) {
    auto instance = Handles::Get().LookupAs<DriverInstance>(Kind::Driver, hDriver);
    if (!instance) return 0;
    return instance->module->proc(instance->id, hDriver, message, lParam1, lParam2);
}

HMODULE WINAPI GetDriverModuleHandle(HDRVR hDriver) {
    auto instance = Handles::Get().LookupAs<DriverInstance>(Kind::Driver, hDriver);
    return instance ? instance->module->module : nullptr;
}

HMODULE WINAPI DrvGetModuleHandle(HDRVR hDriver) {
    return GetDriverModuleHandle(hDriver);
}

// The 1 for DRV_LOAD lets OpenDriver go on, but DRV_OPEN falls to the default 0, which OpenDriver
// takes as a refusal, so a driver must answer that message itself.
LRESULT WINAPI DefDriverProc(DWORD_PTR, HDRVR, UINT uMsg, LPARAM, LPARAM) {
    switch (uMsg) {
        case DRV_LOAD:
        case DRV_FREE:
        case DRV_ENABLE:
        case DRV_DISABLE:
            return 1;
        case DRV_INSTALL:
        case DRV_REMOVE:
            return DRVCNF_RESTART;
        default:
            return 0;  // DRV_QUERYCONFIGURE included: not configurable
    }
}

UINT WINAPI mmsystemGetVersion(void) {
    return 0x030A;
}

namespace zel::winmm {

namespace {

struct DeviceTable {
    std::array<std::vector<Device>, kDevClasses> devices;
};

void AddDevices(DeviceTable& table, HMODULE module, DevClass cls, const char* entry) {
    auto proc = reinterpret_cast<DRIVERMSGPROC>(GetProcAddress(module, entry));
    if (!proc) return;
    auto& list = table.devices[static_cast<int>(cls)];
    for (auto& d : list)
        if (d.module == module) return;  // listed twice: its devices count once
    proc(0, DRVM_INIT, 0, 0, 0);
    UINT getNumDevs = 0;
    switch (cls) {
        case DevClass::WaveOut:
            getNumDevs = WODM_GETNUMDEVS;
            break;
        case DevClass::WaveIn:
            getNumDevs = WIDM_GETNUMDEVS;
            break;
        case DevClass::MidiOut:
            getNumDevs = MODM_GETNUMDEVS;
            break;
        case DevClass::MidiIn:
            getNumDevs = MIDM_GETNUMDEVS;
            break;
        case DevClass::Mixer:
            getNumDevs = MXDM_GETNUMDEVS;
            break;
        case DevClass::Aux:
            getNumDevs = AUXDM_GETNUMDEVS;
            break;
    }
    DWORD count = proc(0, getNumDevs, 0, 0, 0);
    // Local numbers start at 0 in each module, while the position in the list is the public id:
    // after a driver with 2 devices, the next one's device 0 becomes id 2. At most 256 are taken
    // per module.
    for (UINT i = 0; i < count && i < 256; ++i) list.push_back(Device{proc, i, module});
}

DeviceTable& Table() {
    static DeviceTable* table = [] {
        auto* t = new DeviceTable;
        struct Group {
            const char16_t* alias;
            DevClass first;
            const char* firstEntry;
            DevClass second;
            const char* secondEntry;
        };
        const Group groups[] = {
            {u"wave", DevClass::WaveOut, "wodMessage", DevClass::WaveIn, "widMessage"},
            {u"midi", DevClass::MidiOut, "modMessage", DevClass::MidiIn, "midMessage"},
            {u"mixer", DevClass::Mixer, "mxdMessage", DevClass::Mixer, nullptr},
            {u"aux", DevClass::Aux, "auxMessage", DevClass::Aux, nullptr},
        };
        for (auto& g : groups) {
            // n = 0 gives the bare alias and n = 3 gives wave3. Gaps are stepped over, so wave2 is
            // found even without wave1.
            for (int n = 0; n <= 9; ++n) {
                std::u16string alias = g.alias;
                if (n) alias += static_cast<char16_t>(u'0' + n);
                // Without this test OpenDriver would fall back to loading a file called by the
                // alias itself.
                if (AliasFile(u"Drivers32", alias.c_str()).empty()) continue;
                // The handle is not closed, which keeps the module loaded and the proc pointers in
                // the table valid. A failed open needs no test of its own, as
                // GetDriverModuleHandle gives null for a null handle.
                HDRVR h = OpenDriver(alias.c_str(), u"Drivers32", 0);
                HMODULE module = GetDriverModuleHandle(h);
                if (!module) continue;
                AddDevices(*t, module, g.first, g.firstEntry);
                if (g.secondEntry) AddDevices(*t, module, g.second, g.secondEntry);
            }
        }
        return t;
    }();
    return *table;
}

}  // namespace

const std::vector<Device>& Devices(DevClass cls) {
    return Table().devices[static_cast<int>(cls)];
}

const Device* FindDevice(DevClass cls, UINT id) {
    auto& list = Devices(cls);
    return id < list.size() ? &list[id] : nullptr;
}

}  // namespace zel::winmm
