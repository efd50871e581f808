// A Windows 95 machine with the card's virtual device loaded, and bus spies that log the port
// cycles and memory writes the device makes.
#pragma once
#include <gtest/gtest.h>
#include <zel/hw/dsp_layout.h>
#include <zel/hw/hardware.h>
#include <zel/vmm_host.h>

#include <memory>
#include <string>
#include <vector>

namespace vxdtest {

using namespace zel;

struct Cycle {
    bool write;
    uint16_t port;
    uint8_t value;
    bool operator==(const Cycle&) const = default;
};

// Decodes alongside the card and answers 0xFF (the bus ANDs the answers), so it only listens.
struct PortSpy : hw::PortDevice {
    std::vector<Cycle> cycles;
    uint8_t ReadPort(uint16_t port) override {
        cycles.push_back({false, port, 0});
        return 0xFF;
    }
    void WritePort(uint16_t port, uint8_t value) override { cycles.push_back({true, port, value}); }
};

struct MemorySpy : hw::MemoryDevice {
    std::vector<std::pair<uint32_t, uint16_t>> writes16;
    uint8_t ReadMemory(uint32_t) override { return 0xFF; }
    void WriteMemory(uint32_t, uint8_t) override {}
    uint16_t ReadMemory16(uint32_t) override { return 0xFFFF; }
    void WriteMemory16(uint32_t address, uint16_t value) override {
        writes16.push_back({address, value});
    }
};

inline hw::CardConfig CardAt(uint16_t configPort, uint16_t port, uint8_t irq, uint32_t memory) {
    hw::CardConfig c;
    c.configPort = configPort;
    c.port = port;
    c.irq = irq;
    c.memory = memory;
    return c;
}

class Rig : public ::testing::Test {
  protected:
    void Build(const hw::HardwareSetup& setup) {
        hardware = std::make_unique<hw::Hardware>(setup);
        hardware->SetTimeSource(&time);
        vmm::UseHardware(hardware.get());
        vmm::Reset();
    }
    void TearDown() override {
        vmm::Reset();
        vmm::UseHardware(nullptr);
    }
    void Load() { ASSERT_TRUE(vmm::LoadDevice("ZELDSP.VXD")); }
    hw::Card& card(size_t i = 0) { return hardware->card(i); }

    hw::ManualTimeSource time;
    std::unique_ptr<hw::Hardware> hardware;
};

// API calls through a client frame.
struct Api {
    bool v86 = true;
    CLIENT_REGS Call(WORD dx, DWORD eax = 0, DWORD ecx = 0, WORD es = 0, DWORD ebx = 0,
                     DWORD flags = 0x202) {
        CLIENT_REGS c{};
        c.V86Mode = v86;
        c.Client_EAX = eax;
        c.Client_EBX = ebx;
        c.Client_ECX = ecx;
        c.Client_EDX = dx;
        c.Client_ES = es;
        c.Client_EFlags = flags;
        vmm::CallApi("ZELDSP.VXD", c);
        return c;
    }
};

inline bool Carry(const CLIENT_REGS& c) {
    return c.Client_EFlags & CF_MASK;
}

}  // namespace vxdtest
