// The Windows 95 stand-in as its host sees it: the machine's virtual devices are loaded here,
// devnodes are created and started, API callers make calls with client register frames, and
// DirectSound's side of the hardware-driver interface is played by DirectSoundClient. Every
// call into a loaded device runs under one recursive lock, as ring-0 code runs one at a time.
#pragma once
#include <configmg.h>
#include <dsdriver.h>
#include <vmm.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zel::hw {
class Hardware;
}

#pragma GCC visibility push(default)
namespace zel::vmm {

struct ShownMessage {
    HVM vm;
    DWORD flags;
    std::string text;
    std::string caption;
};

struct HandlerEvent {
    CONFIGFUNC func;
    SUBCONFIGFUNC subFunc;
    DEVNODE devnode;
    CONFIGRET result;
};

// Faults a test switches on; each counts the calls it still fails (-1 = all of them).
struct VmmFaults {
    int allocLogConf = 0;
    CONFIGRET allocLogConfCode = CR_NO_SUCH_VALUE;
    int busInfo = 0;
    int mapPhys = 0;
    int heap = 0;
    int dsoundLoad = 0;
    int dsoundRegister = 0;
};

// The hardware the stand-in's port and memory cycles reach; the machine's by default.
void UseHardware(hw::Hardware* hardware);
hw::Hardware& CurrentHardware();
// Forgets every devnode, device, record and fault (the hardware stays).
void Reset();
VmmFaults& Faults();

// Devnodes. A devnode names the file of its driver.
DEVNODE AddDevnode(const CMCONFIG& config, CMBUSTYPE bus = BusType_ISAPNP,
                   const std::string& driver = "ZELDSP.VXD");
// The devnodes of every card of the hardware: per card its DSP function (host port, then the
// configuration port; interrupt; window) and, when the card has one, its MPU-401 (port,
// interrupt). Returned in card order, DSP before MPU-401.
std::vector<DEVNODE> AddCardDevnodes();
CMCONFIG DspFunctionConfig(uint16_t port, uint16_t configPort, uint8_t irq, uint32_t window,
                           uint32_t windowLength = 0x8000);
CMCONFIG MpuFunctionConfig(uint16_t port, uint8_t irq);

// Loads a dynamic virtual device by file name: SYS_DYNAMIC_DEVICE_INIT, then PNP_NEW_DEVNODE
// for every devnode naming it. False when the file or its descriptor block is missing or the
// device refuses its initialisation.
bool LoadDevice(const std::string& file);
const VXD_DESC_BLOCK* LoadedDevice(const std::string& file);
// Answers of the PNP_NEW_DEVNODE calls (EAX), in order.
std::vector<DWORD> NewDevnodeAnswers();

// Sends a configuration event to the handler registered for the devnode; CR_INVALID_DEVNODE
// when none is registered.
CONFIGRET SendConfig(DEVNODE devnode, CONFIGFUNC func, SUBCONFIGFUNC subFunc = 0);
std::vector<HandlerEvent> HandlerEvents();

// API call through the device's V86 or protected-mode entry (client.V86Mode chooses).
void CallApi(const std::string& file, CLIENT_REGS& client);
// Protected-mode selectors for Map_Flat.
void DefineSelector(WORD selector, DWORD base);

std::vector<ShownMessage> Messages();

// The DirectSound virtual device.
unsigned DsoundLoadCount();
std::vector<IDsDriver*> RegisteredDrivers();

// The card's wave device as the multimedia system opens it for DirectSound: called with the
// devnode of the driver being opened, answers whether the device opened; the close gets the
// same devnode.
struct WaveDevice {
    std::function<bool(DEVNODE)> open;
    std::function<void(DEVNODE)> close;
};
void SetWaveDevice(WaveDevice device);

// DirectSound as a client of a registered driver.
class DirectSoundClient {
  public:
    // Opens the driver: the wave device through the multimedia system when the description
    // asks for it, then IDsDriver::Open. While open, the driver cannot be deregistered.
    HRESULT Open(IDsDriver* driver);
    HRESULT Close();
    IDsDriver* driver() const { return driver_; }
    DSDRIVERDESC Description(IDsDriver* driver);
    // Calls into the driver under the ring-0 lock.
    template <class F>
    auto Call(F f) -> decltype(f());

  private:
    IDsDriver* driver_ = nullptr;
    DEVNODE devnode_ = 0;
    bool waveOpen_ = false;
};

void LockRing0();
void UnlockRing0();

template <class F>
auto DirectSoundClient::Call(F f) -> decltype(f()) {
    struct Guard {
        Guard() { LockRing0(); }
        ~Guard() { UnlockRing0(); }
    } guard;
    return f();
}

}  // namespace zel::vmm

namespace zel::vmm {
// Blocks of the system heap not yet freed.
size_t LiveHeapBlocks();
}  // namespace zel::vmm
#pragma GCC visibility pop
