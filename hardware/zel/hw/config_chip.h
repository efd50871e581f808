// The card's plug-and-play configuration chip, at the port its jumper selects: the index
// register at the base, the data register at base + 1 (base + 2 is decoded but unused). The
// registers follow the ISA plug-and-play layout: 0x07 selects the logical device, registers
// from 0x30 up belong to the selected one. Every register reads back what was written.
// Writing the activate register (0x30) makes the logical device decode the resources its
// registers hold at that moment (1) or stop decoding (0).
#pragma once
#include <zel/hw/api.h>
#include <zel/hw/bus.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zel::hw {

// Resources of one logical device, decoded from its registers.
struct LogicalDeviceResources {
    bool active = false;
    uint16_t io0 = 0;
    uint16_t io1 = 0;
    uint8_t irq = 0;
    uint32_t memory = 0;  // window base; 0 when the memory control register is 0
};

class ZEL_HW_API ConfigChip : public PortDevice {
  public:
    static constexpr unsigned kLogicalDevices = 4;  // 0 DSP, 1 MPU-401, 2 and 3 unused here
    static constexpr uint32_t kPortCount = 3;
    enum Register : uint8_t {
        kLogicalDevice = 0x07,
        kActivate = 0x30,
        kMemHigh = 0x40,
        kMemLow = 0x41,
        kMemControl = 0x42,
        kIo0High = 0x60,
        kIo0Low = 0x61,
        kIo1High = 0x62,
        kIo1Low = 0x63,
        kIrq = 0x70,
        kIrqType = 0x71,
    };
    using ActivationHandler = std::function<void(unsigned device, const LogicalDeviceResources&)>;

    ConfigChip(std::recursive_mutex& cardMutex, bool losesWrites);

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

    void SetBase(uint16_t base) { base_ = base; }
    void SetActivationHandler(ActivationHandler handler) { onActivate_ = std::move(handler); }
    // Loads a logical device's registers as the system firmware leaves them at power-on.
    void Preset(unsigned device, const LogicalDeviceResources& resources);
    uint8_t Register(unsigned device, uint8_t reg);
    LogicalDeviceResources Resources(unsigned device);

  private:
    uint8_t& Cell(unsigned device, uint8_t reg);

    std::recursive_mutex& mutex_;
    bool losesWrites_;
    uint16_t base_ = 0;
    uint8_t index_ = 0;
    std::array<uint8_t, 0x30> cardRegisters_{};
    std::array<std::array<uint8_t, 0xD0>, kLogicalDevices> deviceRegisters_{};
    ActivationHandler onActivate_;
};

}  // namespace zel::hw
