// The stand-in's shared state, private to the module.
#pragma once
#include <zel/vmm_host.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zel::vmm {

constexpr HVM kSysVm = 0x00010000;

struct DevnodeRecord {
    CMCONFIG config{};
    CMBUSTYPE bus = BusType_ISAPNP;
    std::string driver;
    CMCONFIGHANDLER handler = nullptr;
    DWORD refData = 0;
};

// The member initialisers are also the reset values, because Reset moves a newly built State over
// the old one. A new field needs a usable default here.
struct State {
    hw::Hardware* hardware = nullptr;
    VmmFaults faults;
    std::set<void*> heap;
    // Covers linear addresses 0 to 0x9FFFF, and higher ones never index it.
    std::vector<uint8_t> ram = std::vector<uint8_t>(0xA0000, 0);
    std::map<WORD, DWORD> selectors;
    std::vector<ShownMessage> messages;
    std::map<DEVNODE, DevnodeRecord> devnodes;
    DEVNODE nextDevnode = 0x1000;
    std::vector<HandlerEvent> events;
    std::map<std::string, void*> modules;  // upper-case file name -> module handle
    std::map<std::string, const VXD_DESC_BLOCK*> devices;
    std::vector<DWORD> newDevnodeAnswers;
    DEVICEINFO dsoundInfo{0x000A, "dsound.vxd", 0};
    std::vector<IDsDriver*> registered;
    std::set<IDsDriver*> opened;
    WaveDevice wave;
};

State& S();
std::recursive_mutex& Ring0();
bool TakeFault(int& fault);

}  // namespace zel::vmm
