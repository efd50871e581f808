// The plug-and-play configuration chip: index/data access, register files and activation.
#include <zel/hw/config_chip.h>

namespace zel::hw {

// Models a register file reached through an index port and a data port right above it. The host
// selects a register, then reads or writes it for the current logical device. Changed addresses
// and interrupts are merely stored; a write to the activate register hands the device's decoded
// resources to the handler. Preset fills the same registers directly and Resources decodes them,
// both under the card's mutex.
ConfigChip::ConfigChip(std::recursive_mutex& cardMutex, bool losesWrites)
    : mutex_(cardMutex), losesWrites_(losesWrites) {}

// Registers below 0x30 belong to the whole card, whatever the device; the rest are per device. The
// caller holds the lock while using the reference.
uint8_t& ConfigChip::Cell(unsigned device, uint8_t reg) {
    if (reg < 0x30) return cardRegisters_[reg];
    return deviceRegisters_[device % kLogicalDevices][reg - 0x30];
}

uint8_t ConfigChip::Register(unsigned device, uint8_t reg) {
    std::lock_guard lock(mutex_);
    return Cell(device, reg);
}

LogicalDeviceResources ConfigChip::Resources(unsigned device) {
    std::lock_guard lock(mutex_);
    LogicalDeviceResources r;
    r.active = Cell(device, kActivate) & 1;
    r.io0 = static_cast<uint16_t>(Cell(device, kIo0High) << 8 | Cell(device, kIo0Low));
    r.io1 = static_cast<uint16_t>(Cell(device, kIo1High) << 8 | Cell(device, kIo1Low));
    r.irq = Cell(device, kIrq) & 0x0F;
    // Memory base registers hold address bits 23-16 and 15-8.
    if (Cell(device, kMemControl) != 0)
        r.memory = static_cast<uint32_t>(Cell(device, kMemHigh)) << 16 |
                   static_cast<uint32_t>(Cell(device, kMemLow)) << 8;
    return r;
}

void ConfigChip::Preset(unsigned device, const LogicalDeviceResources& r) {
    std::lock_guard lock(mutex_);
    Cell(device, kIo0High) = static_cast<uint8_t>(r.io0 >> 8);
    Cell(device, kIo0Low) = static_cast<uint8_t>(r.io0);
    Cell(device, kIo1High) = static_cast<uint8_t>(r.io1 >> 8);
    Cell(device, kIo1Low) = static_cast<uint8_t>(r.io1);
    Cell(device, kIrq) = r.irq;
    // 0xD4000 is stored as 0x0D and 0x40; address bits below 8 are lost.
    Cell(device, kMemHigh) = static_cast<uint8_t>(r.memory >> 16);
    Cell(device, kMemLow) = static_cast<uint8_t>(r.memory >> 8);
    // Base 0 means no memory window, which Resources recognises by the zero control register.
    Cell(device, kMemControl) = r.memory ? 3 : 0;
    Cell(device, kActivate) = r.active ? 1 : 0;
}

uint8_t ConfigChip::ReadPort(uint16_t port) {
    std::lock_guard lock(mutex_);
    // The index register is write-only and base + 2 holds nothing: both float.
    if (port != base_ + 1) return 0xFF;
    return Cell(cardRegisters_[kLogicalDevice], index_);
}

void ConfigChip::WritePort(uint16_t port, uint8_t value) {
    ActivationHandler handler;
    unsigned device = 0;
    {
        std::lock_guard lock(mutex_);
        if (port == base_) {
            index_ = value;
            return;
        }
        // With losesWrites_ set the index still moves, so reads show the preset values.
        if (port != base_ + 1 || losesWrites_) return;
        device = cardRegisters_[kLogicalDevice] % kLogicalDevices;
        if (index_ == kLogicalDevice) value %= kLogicalDevices;
        Cell(device, index_) = value;
        if (index_ != kActivate) return;
        handler = onActivate_;
    }
    // Runs outside the scope above, on a copy of the handler. Rewriting the same activate value
    // also gets here, which lets new addresses take effect.
    if (handler) handler(device, Resources(device));
}

}  // namespace zel::hw
