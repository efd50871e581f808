// The ISA bus: decoding tables, bus cycles and interrupt lines.
#include <zel/hw/bus.h>

#include <algorithm>

namespace zel::hw {

// Routes port, memory and interrupt activity between the host side and the attached devices. Port
// ranges, memory windows and interrupt attachments share one mapping list under one mutex, and the
// id returned on mapping is what Unmap and SetIrq take. An access collects the devices covering
// its address, then calls them after the lock is released. Overlapping devices all take part:
// writes reach each of them and their read values are ANDed. Interrupt levels are kept per
// attachment, and listeners hear about a line when it goes from low to high.
uint16_t MemoryDevice::ReadMemory16(uint32_t address) {
    return static_cast<uint16_t>(ReadMemory(address) | (ReadMemory(address + 1) << 8));
}

void MemoryDevice::WriteMemory16(uint32_t address, uint16_t value) {
    WriteMemory(address, static_cast<uint8_t>(value));
    WriteMemory(address + 1, static_cast<uint8_t>(value >> 8));
}

// Overlaps are accepted, so a resource conflict can exist on the bus and be found through Users.
// The device is kept as a plain pointer and must outlive its mapping.
Bus::MappingId Bus::MapPorts(uint16_t base, uint32_t count, PortDevice* device, std::string owner) {
    std::lock_guard lock(mutex_);
    mappings_.push_back({next_, Kind::Ports, base, count, device, std::move(owner)});
    return next_++;
}

Bus::MappingId Bus::MapMemory(uint32_t base, uint32_t length, MemoryDevice* device,
                              std::string owner) {
    std::lock_guard lock(mutex_);
    mappings_.push_back({next_, Kind::Memory, base, length, device, std::move(owner)});
    return next_++;
}

Bus::MappingId Bus::AttachIrq(unsigned line, std::string owner) {
    std::lock_guard lock(mutex_);
    mappings_.push_back({next_, Kind::Irq, line, 1, nullptr, std::move(owner)});
    return next_++;
}

// An unknown id is ignored. Removing an attachment that holds its line high drops its share of the
// level without telling listeners.
void Bus::Unmap(MappingId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(mappings_, [id](const Mapping& m) { return m.id == id; });
}

// Handlers are called without the bus lock: a card's handler may remap itself (activation
// through its configuration port) or raise an interrupt.
template <class T>
std::vector<T*> Bus::Decoders(Kind kind, uint32_t address) {
    std::vector<T*> found;
    std::lock_guard lock(mutex_);
    // Subtracting the base, rather than adding the length to it, keeps the test right for a window
    // ending at the top of the address space. The kind test also makes the cast valid, since each
    // kind stores one device type.
    for (const auto& m : mappings_)
        if (m.kind == kind && address >= m.base && address - m.base < m.length)
            found.push_back(static_cast<T*>(m.device));
    return found;
}

uint8_t Bus::ReadPort(uint16_t port) {
    // An undriven bus reads as ones. Two devices answering 0xF0 and 0x3C give 0x30.
    uint8_t value = 0xFF;
    for (auto* d : Decoders<PortDevice>(Kind::Ports, port)) value &= d->ReadPort(port);
    return value;
}

void Bus::WritePort(uint16_t port, uint8_t value) {
    for (auto* d : Decoders<PortDevice>(Kind::Ports, port)) d->WritePort(port, value);
}

uint8_t Bus::ReadMemory(uint32_t address) {
    uint8_t value = 0xFF;
    for (auto* d : Decoders<MemoryDevice>(Kind::Memory, address)) value &= d->ReadMemory(address);
    return value;
}

void Bus::WriteMemory(uint32_t address, uint8_t value) {
    for (auto* d : Decoders<MemoryDevice>(Kind::Memory, address)) d->WriteMemory(address, value);
}

uint16_t Bus::ReadMemory16(uint32_t address) {
    auto devices = Decoders<MemoryDevice>(Kind::Memory, address);
    // A word that straddles the end of a window is two separate byte cycles.
    if (devices.empty() || Decoders<MemoryDevice>(Kind::Memory, address + 1) != devices)
        return static_cast<uint16_t>(ReadMemory(address) | (ReadMemory(address + 1) << 8));
    // Both bytes have the same decoders here, so each device gets one whole word cycle.
    uint16_t value = 0xFFFF;
    for (auto* d : devices) value &= d->ReadMemory16(address);
    return value;
}

void Bus::WriteMemory16(uint32_t address, uint16_t value) {
    auto devices = Decoders<MemoryDevice>(Kind::Memory, address);
    // The lists also differ when just the second byte is mapped, so that byte still reaches its
    // device.
    if (Decoders<MemoryDevice>(Kind::Memory, address + 1) != devices) {
        WriteMemory(address, static_cast<uint8_t>(value));
        WriteMemory(address + 1, static_cast<uint8_t>(value >> 8));
        return;
    }
    for (auto* d : devices) d->WriteMemory16(address, value);
}

// The caller must hold mutex_. A shared line is high while at least one attachment raises it.
bool Bus::LineLevelLocked(unsigned line) const {
    return std::any_of(mappings_.begin(), mappings_.end(), [line](const Mapping& m) {
        return m.kind == Kind::Irq && m.base == line && m.level;
    });
}

void Bus::SetIrq(MappingId irq, bool level) {
    unsigned line = 0;
    bool rising = false;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(mappings_.begin(), mappings_.end(), [irq](const Mapping& m) {
            return m.id == irq && m.kind == Kind::Irq;
        });
        // Stale ids, ids of other kinds and repeated levels end here.
        if (it == mappings_.end() || it->level == level) return;
        line = it->base;
        bool before = LineLevelLocked(line);
        it->level = level;
        // If another card already holds the line high, a second one raising it is no new edge and
        // is not reported.
        rising = !before && LineLevelLocked(line);
    }
    // Called after the lock is released, so a listener can call back into the bus.
    if (rising) Notify(line);
}

bool Bus::IrqLevel(unsigned line) {
    std::lock_guard lock(mutex_);
    return LineLevelLocked(line);
}

void Bus::Notify(unsigned line) {
    std::vector<InterruptListener*> listeners;
    {
        std::lock_guard lock(mutex_);
        // Working on a copy lets a listener add or remove listeners during the call.
        listeners = listeners_;
    }
    for (auto* l : listeners) l->OnInterrupt(line);
}

void Bus::AddListener(InterruptListener* listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(listener);
}

void Bus::RemoveListener(InterruptListener* listener) {
    std::lock_guard lock(mutex_);
    std::erase(listeners_, listener);
}

std::vector<ResourceUser> Bus::Users(Kind kind, uint32_t base, uint32_t length) {
    std::vector<ResourceUser> users;
    std::lock_guard lock(mutex_);
    // Ranges are half-open: two ports at 0x330 do not overlap a range starting at 0x332. An
    // interrupt line is stored as a range of length 1, so the same test serves it. The result
    // reports the mapping's full range, not the shared part.
    for (const auto& m : mappings_)
        if (m.kind == kind && m.base < base + length && base < m.base + m.length)
            users.push_back({m.owner, m.base, m.length});
    return users;
}

std::vector<ResourceUser> Bus::PortUsers(uint32_t base, uint32_t count) {
    return Users(Kind::Ports, base, count);
}

std::vector<ResourceUser> Bus::MemoryUsers(uint32_t base, uint32_t length) {
    return Users(Kind::Memory, base, length);
}

std::vector<ResourceUser> Bus::IrqUsers(unsigned line) {
    return Users(Kind::Irq, line, 1);
}

}  // namespace zel::hw
