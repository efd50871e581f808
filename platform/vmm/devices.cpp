// Devnodes and the configuration manager, the multimedia devnode loader, the dynamic device
// loader with its load-counted DirectSound device, DirectSound's driver registry and its side
// of the hardware-driver interface.
#include <windows.h>

#include <zel/hw/hardware.h>
#include <zel/vmm_host.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "vmm_state.h"

namespace zel::vmm {
namespace {

// toupper is undefined for a negative char, hence the detour through unsigned char. Devnode driver
// names and the device table's keys both go through here, so "Foo.vxd" and "FOO.VXD" meet as one
// key.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Only records the devnode under the next free number; no device is told of it. LoadDevice
// announces the devnodes that exist when it first loads their driver, so a devnode has to be added
// before that to get its PNP_NEW_DEVNODE.
DEVNODE AddDevnode(const CMCONFIG& config, CMBUSTYPE bus, const std::string& driver) {
    std::lock_guard lock(Ring0());
    DEVNODE dn = S().nextDevnode++;
    DevnodeRecord& r = S().devnodes[dn];
    r.config = config;
    r.bus = bus;
    r.driver = Upper(driver);
    return dn;
}

// Claims 16 ports from port and 2 from configPort, so a port of 0x220 takes 0x220 to 0x22F. The
// counts tell a reader how many array slots are valid; whatever is not set here, the DMA list
// included, stays zero from the initializer.
CMCONFIG DspFunctionConfig(uint16_t port, uint16_t configPort, uint8_t irq, uint32_t window,
                           uint32_t windowLength) {
    CMCONFIG c{};
    c.wNumIOPorts = 2;
    c.wIOPort_Base[0] = port;
    c.wIOPort_Length[0] = 16;
    c.wIOPort_Base[1] = configPort;
    c.wIOPort_Length[1] = 2;
    c.wNumIRQs = 1;
    c.bIRQRegisters[0] = irq;
    c.wNumMemWindows = 1;
    c.dMemBase[0] = window;
    c.dMemLength[0] = windowLength;
    return c;
}

// One range of two ports and one IRQ, without a memory window: a port of 0x330 takes 0x330 and
// 0x331.
CMCONFIG MpuFunctionConfig(uint16_t port, uint8_t irq) {
    CMCONFIG c{};
    c.wNumIOPorts = 1;
    c.wIOPort_Base[0] = port;
    c.wIOPort_Length[0] = 2;
    c.wNumIRQs = 1;
    c.bIRQRegisters[0] = irq;
    return c;
}

// Follows the hardware's card order and puts a card's DSP devnode directly before its MPU devnode.
// Only the Zelvanor model gets the second one, so an index into the result is not a card index.
std::vector<DEVNODE> AddCardDevnodes() {
    std::vector<DEVNODE> result;
    auto& hardware = CurrentHardware();
    for (size_t i = 0; i < hardware.cardCount(); ++i) {
        const auto& card = hardware.card(i).config();
        result.push_back(AddDevnode(
            DspFunctionConfig(card.port, card.configPort, card.irq, card.memory)));
        if (card.model == hw::CardModel::Zelvanor)
            result.push_back(AddDevnode(MpuFunctionConfig(card.mpuPort, card.mpuIrq)));
    }
    return result;
}

bool LoadDevice(const std::string& file) {
    const std::string key = Upper(file);
    VXD_CONTROL_PROC control = nullptr;
    {
        std::lock_guard lock(Ring0());
        if (S().devices.count(key)) return true;
        HMODULE module = LoadLibraryA(file.c_str());
        if (!module) return false;
        // "Foo.vxd" has become "FOO.VXD" and gives "FOO_DDB". A name without a dot is used whole,
        // because substr then runs to the end.
        const std::string exportName = key.substr(0, key.find('.')) + "_DDB";
        auto* ddb = reinterpret_cast<const VXD_DESC_BLOCK*>(
            GetProcAddress(module, exportName.c_str()));
        if (!ddb || !ddb->DDB_Control_Proc) {
            FreeLibrary(module);
            return false;
        }
        control = ddb->DDB_Control_Proc;
        VXD_CONTROL_REGS regs{};
        regs.EAX = SYS_DYNAMIC_DEVICE_INIT;
        control(&regs);
        // The device refuses by setting carry; the frame starts zeroed, so untouched flags mean
        // success. The module is freed before anything is recorded, which lets a later call try
        // again.
        if (regs.EFlags & CF_MASK) {
            FreeLibrary(module);
            return false;
        }
        // Recorded before the devnodes are announced, so a lookup made while the device handles
        // PNP_NEW_DEVNODE already finds it. The module has to stay loaded because ddb points into
        // it.
        S().modules[key] = module;
        S().devices[key] = ddb;
        for (auto& [dn, record] : S().devnodes) {
            if (record.driver != key) continue;
            // A fresh frame for each devnode keeps one answer from leaking into the next call.
            VXD_CONTROL_REGS r{};
            r.EAX = PNP_NEW_DEVNODE;
            r.EBX = dn;
            control(&r);
            S().newDevnodeAnswers.push_back(r.EAX);
        }
    }
    return true;
}

const VXD_DESC_BLOCK* LoadedDevice(const std::string& file) {
    std::lock_guard lock(Ring0());
    auto it = S().devices.find(Upper(file));
    return it == S().devices.end() ? nullptr : it->second;
}

std::vector<DWORD> NewDevnodeAnswers() {
    std::lock_guard lock(Ring0());
    return S().newDevnodeAnswers;
}

// The handler runs with the lock held, and the event is logged after it returns, so an event sent
// from inside a handler is listed before the one that led to it. A devnode without a handler gets
// the same code as an unknown one, and neither is logged.
CONFIGRET SendConfig(DEVNODE devnode, CONFIGFUNC func, SUBCONFIGFUNC subFunc) {
    std::lock_guard lock(Ring0());
    auto it = S().devnodes.find(devnode);
    if (it == S().devnodes.end() || !it->second.handler) return CR_INVALID_DEVNODE;
    CONFIGRET result = it->second.handler(func, subFunc, devnode, it->second.refData, 0);
    S().events.push_back({func, subFunc, devnode, result});
    return result;
}

std::vector<HandlerEvent> HandlerEvents() {
    std::lock_guard lock(Ring0());
    return S().events;
}

// Failure shows only as carry in the caller's frame: the device is not loaded, or it has no entry
// for the caller's mode. LoadedDevice locks again while this lock is held, so Ring0() must be a
// lock its own thread can take twice.
void CallApi(const std::string& file, CLIENT_REGS& client) {
    std::lock_guard lock(Ring0());
    const VXD_DESC_BLOCK* ddb = LoadedDevice(file);
    if (!ddb) {
        client.Client_EFlags |= CF_MASK;
        return;
    }
    VXD_API_PROC proc = client.V86Mode ? ddb->DDB_V86_API_Proc : ddb->DDB_PM_API_Proc;
    if (!proc) {
        client.Client_EFlags |= CF_MASK;
        return;
    }
    proc(kSysVm, &client);
}

unsigned DsoundLoadCount() {
    std::lock_guard lock(Ring0());
    return S().dsoundInfo.DI_LoadCount;
}

std::vector<IDsDriver*> RegisteredDrivers() {
    std::lock_guard lock(Ring0());
    return S().registered;
}

void SetWaveDevice(WaveDevice device) {
    std::lock_guard lock(Ring0());
    S().wave = std::move(device);
}

DSDRIVERDESC DirectSoundClient::Description(IDsDriver* driver) {
    // Starts zeroed, so a field the driver leaves alone reads as 0.
    DSDRIVERDESC desc{};
    Call([&] { return driver->lpVtbl->GetDriverDesc(driver, &desc); });
    return desc;
}

// A client holds at most one driver, and it must be registered. The members are set only after the
// driver's Open succeeds, so a failed call leaves the client closed and able to try again.
HRESULT DirectSoundClient::Open(IDsDriver* driver) {
    std::lock_guard lock(Ring0());
    if (driver_) return DSERR_ALLOCATED;
    auto& reg = S().registered;
    if (!driver || std::find(reg.begin(), reg.end(), driver) == reg.end())
        return DSERR_INVALIDPARAM;
    DSDRIVERDESC desc = Description(driver);
    bool wave = false;
    if (desc.dwFlags & DSDDESC_DOMMSYSTEMOPEN) {
        // A missing open callback counts as a refusal, and the driver's own Open is then not
        // reached.
        if (!S().wave.open || !S().wave.open(desc.dnDevNode)) return DSERR_ALLOCATED;
        wave = true;
    }
    HRESULT hr = driver->lpVtbl->Open(driver);
    if (FAILED(hr)) {
        if (wave && S().wave.close) S().wave.close(desc.dnDevNode);
        return hr;
    }
    driver_ = driver;
    devnode_ = desc.dnDevNode;
    waveOpen_ = wave;
    // Membership here is what makes DSOUND_DeregisterDeviceDriver refuse the driver until Close.
    S().opened.insert(driver);
    return hr;
}

// A refused close leaves the driver open, as DirectSound keeps a device it could not close.
HRESULT DirectSoundClient::Close() {
    std::lock_guard lock(Ring0());
    if (!driver_) return E_FAIL;
    HRESULT hr = driver_->lpVtbl->Close(driver_);
    if (FAILED(hr)) return hr;
    S().opened.erase(driver_);
    // The wave device goes last, the reverse of Open, and by the devnode remembered there, so the
    // driver need not be asked again.
    if (waveOpen_ && S().wave.close) S().wave.close(devnode_);
    driver_ = nullptr;
    waveOpen_ = false;
    return hr;
}

}  // namespace zel::vmm

using namespace zel::vmm;

extern "C" {

CONFIGRET CM_Get_Alloc_Log_Conf(CMCONFIG* config, DEVNODE devnode, DWORD flags) {
    std::lock_guard lock(Ring0());
    if (!config) return CR_FAILURE;
    if (TakeFault(S().faults.allocLogConf)) return S().faults.allocLogConfCode;
    auto it = S().devnodes.find(devnode);
    if (it == S().devnodes.end()) return CR_INVALID_DEVNODE;
    // Compared for equality: ALLOC_LOG_CONF combined with another bit is refused too. The caller's
    // record is written only on success.
    if (flags != ALLOC_LOG_CONF) return CR_NO_SUCH_VALUE;
    *config = it->second.config;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Bus_Info(DEVNODE devnode, CMBUSTYPE* busType, DWORD* infoSize, void* info,
                          DWORD) {
    std::lock_guard lock(Ring0());
    if (!busType) return CR_FAILURE;
    if (TakeFault(S().faults.busInfo)) return CR_FAILURE;
    auto it = S().devnodes.find(devnode);
    if (it == S().devnodes.end()) return CR_INVALID_DEVNODE;
    *busType = it->second.bus;
    // No bus-specific information is kept: a caller asking for it gets an empty record.
    if (infoSize) {
        // Clearing must come before the size is set to 0, since that size is the length to clear.
        if (info && *infoSize) std::memset(info, 0, *infoSize);
        *infoSize = 0;
    }
    return CR_SUCCESS;
}

// A later registration replaces the earlier handler and refData. SendConfig hands refData back
// unchanged, and with a null handler it treats the devnode as having none.
CONFIGRET MMDEVLDR_Register_Device_Driver(DEVNODE devnode, CMCONFIGHANDLER handler,
                                          DWORD refData) {
    std::lock_guard lock(Ring0());
    auto it = S().devnodes.find(devnode);
    if (it == S().devnodes.end()) return CR_INVALID_DEVNODE;
    it->second.handler = handler;
    it->second.refData = refData;
    return CR_SUCCESS;
}

DWORD VXDLDR_LoadDevice(const char* name, DWORD flags, DEVICEINFO** info) {
    std::lock_guard lock(Ring0());
    if (!name || !info) return VXDLDR_ERR_FILE_OPEN_ERROR;
    *info = nullptr;
    std::string n = name;
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The fault is consulted only once the name has matched, so loading another file does not
    // touch it.
    if (n != "dsound.vxd" || TakeFault(S().faults.dsoundLoad)) return VXDLDR_ERR_FILE_OPEN_ERROR;
    (void)flags;
    ++S().dsoundInfo.DI_LoadCount;
    *info = &S().dsoundInfo;
    return VXDLDR_NOERROR;
}

// Id and name must both match, and a count of 0 is refused, which keeps the unsigned count from
// wrapping. After two loads the first unload leaves 1 and the drivers stay registered; the second
// reaches 0 and drops them, open ones included.
DWORD VXDLDR_UnloadDevice(DWORD deviceId, const char* name) {
    std::lock_guard lock(Ring0());
    auto& d = S().dsoundInfo;
    if (deviceId != d.DI_DeviceId || !name || strcasecmp(name, d.DI_ModuleName) != 0 ||
        d.DI_LoadCount == 0)
        return VXDLDR_ERR_DEVICE_UNLOADABLE;
    --d.DI_LoadCount;
    // Once the last user unloads it, DirectSound forgets every driver.
    if (d.DI_LoadCount == 0) {
        S().registered.clear();
        S().opened.clear();
    }
    return VXDLDR_NOERROR;
}

// Keeps the bare pointer without calling AddRef, so the driver object must outlive its
// registration. Registering the same pointer twice is an error.
HRESULT DSOUND_RegisterDeviceDriver(IDsDriver* driver, DWORD) {
    std::lock_guard lock(Ring0());
    if (S().dsoundInfo.DI_LoadCount == 0 || !driver) return E_FAIL;
    if (TakeFault(S().faults.dsoundRegister)) return E_FAIL;
    auto& reg = S().registered;
    if (std::find(reg.begin(), reg.end(), driver) != reg.end()) return E_FAIL;
    reg.push_back(driver);
    return S_OK;
}

// After the last unload the list is empty, so a late deregistration gets DSERR_INVALIDPARAM.
HRESULT DSOUND_DeregisterDeviceDriver(IDsDriver* driver, DWORD) {
    std::lock_guard lock(Ring0());
    auto& reg = S().registered;
    auto it = std::find(reg.begin(), reg.end(), driver);
    if (S().dsoundInfo.DI_LoadCount == 0 || it == reg.end()) return DSERR_INVALIDPARAM;
    if (S().opened.count(driver)) return DSERR_ALLOCATED;
    reg.erase(it);
    return S_OK;
}

}  // extern "C"
