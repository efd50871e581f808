// The ISA bus of the machine: I/O ports, memory windows and interrupt lines. Cards decode
// port and memory ranges by mapping a handler onto the bus; a port or address that nothing
// decodes floats high and reads 0xFF. Interrupt lines are edge-triggered (latched, in NT's
// words): a listener hears every rising edge of a line.
#pragma once
#include <zel/hw/api.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zel::hw {

class ZEL_HW_API PortDevice {
  public:
    virtual ~PortDevice() = default;
    // port is the full bus address of the access.
    virtual uint8_t ReadPort(uint16_t port) = 0;
    virtual void WritePort(uint16_t port, uint8_t value) = 0;
};

class ZEL_HW_API MemoryDevice {
  public:
    virtual ~MemoryDevice() = default;
    virtual uint8_t ReadMemory(uint32_t address) = 0;
    virtual void WriteMemory(uint32_t address, uint8_t value) = 0;
    // 16-bit accesses are little-endian; the default splits them into two byte cycles.
    virtual uint16_t ReadMemory16(uint32_t address);
    virtual void WriteMemory16(uint32_t address, uint16_t value);
};

// The kernel host's interrupt controller connects here. OnInterrupt runs on the thread that
// raised the line, possibly inside a port access made by an interrupt routine (a card that
// re-raises its line while being serviced): like a controller's request latch, the listener
// must record the request and deliver it later, not run the interrupt routine nested.
class ZEL_HW_API InterruptListener {
  public:
    virtual ~InterruptListener() = default;
    virtual void OnInterrupt(unsigned line) = 0;
};

// What decodes a resource, for the kernel host's conflict checks.
struct ResourceUser {
    std::string owner;
    uint32_t base;
    uint32_t length;
};

class ZEL_HW_API Bus {
  public:
    static constexpr unsigned kIrqLines = 16;
    using MappingId = uint64_t;

    Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Decoding. A handler stays mapped until Unmap and must outlive its mapping. Cycles call
    // handlers without the bus lock (a handler may remap itself), so Unmap does not wait for
    // a cycle in progress: devices leave the bus only when nothing else accesses it.
    MappingId MapPorts(uint16_t base, uint32_t count, PortDevice* device, std::string owner);
    MappingId MapMemory(uint32_t base, uint32_t length, MemoryDevice* device, std::string owner);
    // Connects a driver of an interrupt line; the line is high while any of its drivers is.
    MappingId AttachIrq(unsigned line, std::string owner);
    void Unmap(MappingId id);

    // Bus cycles as the processor makes them. Two devices answering the same read both drive
    // the data lines; the result is the AND of their bytes. A write reaches every decoder.
    uint8_t ReadPort(uint16_t port);
    void WritePort(uint16_t port, uint8_t value);
    uint8_t ReadMemory(uint32_t address);
    void WriteMemory(uint32_t address, uint8_t value);
    uint16_t ReadMemory16(uint32_t address);
    void WriteMemory16(uint32_t address, uint16_t value);

    // Drives one attached interrupt output (the id from AttachIrq).
    void SetIrq(MappingId irq, bool level);
    bool IrqLevel(unsigned line);

    void AddListener(InterruptListener* listener);
    void RemoveListener(InterruptListener* listener);

    // Everything that decodes any part of the range, or drives the line.
    std::vector<ResourceUser> PortUsers(uint32_t base, uint32_t count);
    std::vector<ResourceUser> MemoryUsers(uint32_t base, uint32_t length);
    std::vector<ResourceUser> IrqUsers(unsigned line);

  private:
    enum class Kind { Ports, Memory, Irq };
    struct Mapping {
        MappingId id;
        Kind kind;
        uint32_t base;
        uint32_t length;
        void* device;
        std::string owner;
        bool level = false;
    };
    template <class T>
    std::vector<T*> Decoders(Kind kind, uint32_t address);
    std::vector<ResourceUser> Users(Kind kind, uint32_t base, uint32_t length);
    bool LineLevelLocked(unsigned line) const;
    void Notify(unsigned line);

    std::mutex mutex_;
    MappingId next_ = 1;
    std::vector<Mapping> mappings_;
    std::vector<InterruptListener*> listeners_;
};

}  // namespace zel::hw
