// The hardware abstraction layer over the machine's bus: port and device-memory cycles, bus
// address translation, interrupt vectors, interrupt objects and their delivery, and the card's
// time base bound to the machine clock.
#include <sys/mman.h>

#include <zel/hw/hardware.h>
#include <zel/hw/time_source.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "kernel.h"

struct _KINTERRUPT {
    PKSERVICE_ROUTINE routine;
    PVOID context;
    KSPIN_LOCK ownLock;
    PKSPIN_LOCK lock;
    unsigned line;
    KIRQL irql;
    KIRQL synchronizeIrql;
    KINTERRUPT_MODE mode;
    bool shared;
};

namespace zel::ntos {
namespace {

constexpr ULONG kVectorBase = 0x30;  // ISA line n arrives at vector 0x30 + n
KIRQL IrqlOfLine(unsigned line) {
    return static_cast<KIRQL>(26 - line);
}

hw::Bus& Bus() {
    return hw::MachineHardware().bus();
}

// Device memory mapped by MmMapIoSpace: reserved, inaccessible address ranges standing for bus
// addresses, so that a driver that touches them directly faults at once.
struct IoMapping {
    uintptr_t base;
    size_t length;
    uint32_t busAddress;
};
struct IoSpace {
    std::mutex mutex;
    std::map<uintptr_t, IoMapping> mappings;  // by base
};
IoSpace& Space() {
    // Never destroyed: the host's threads run until the process is gone and may reach it
    // after function statics made later than the machine have been destroyed.
    static auto* space = new IoSpace;
    return *space;
}

uint32_t BusAddressOf(const volatile void* p) {
    auto a = reinterpret_cast<uintptr_t>(p);
    std::lock_guard guard(Space().mutex);
    auto it = Space().mappings.upper_bound(a);
    if (it != Space().mappings.begin()) {
        --it;
        if (a < it->second.base + it->second.length)
            return it->second.busAddress + static_cast<uint32_t>(a - it->second.base);
    }
    BugCheck(0x50 /* PAGE_FAULT_IN_NONPAGED_AREA */,
             "a register access outside mapped device memory");
}

uint16_t PortOf(const volatile void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// Connected interrupt objects by line. Changed only at device level, so never while a service
// routine runs. The table is never destroyed: the host's interrupt thread may still service a
// line while the process exits, after function statics made later than the machine are gone.
std::vector<PKINTERRUPT>& Connected(unsigned line) {
    static auto* lines = new std::vector<PKINTERRUPT>[hw::Bus::kIrqLines];
    return lines[line];
}

class Controller : public hw::InterruptListener {
  public:
    void OnInterrupt(unsigned line) override {
        // The host is looked up under the dispatcher lock, which its destructor takes to
        // withdraw it, so a line raised while the host goes never reaches a destroyed host.
        sched::Lock lock(sched::DispatcherMutex());
        Host* host = RunningHost();
        if (!host) return;
        host->pendingLines |= 1u << line;
        if (!ServingHere()) sched::Wake(lock);
    }
};

// The card's timed work may run on the thread that moves the virtual clock to it. There, at
// passive level, the lines it raises are serviced on that same thread once it is done, like
// an interrupt taken by whatever code the processor was running, instead of waking the
// interrupt thread and then the DPC thread for every byte of the MIDI wire. On the timer
// thread they go to the host's threads: a service routine there could wait for a spin lock
// whose holder waits for the card's next timer.
void RunCardCallback(const std::function<void()>& callback) {
    if (sched::OnTimerThread() || ThreadIrql() != PASSIVE_LEVEL) {
        callback();
        return;
    }
    Host* host;
    {
        sched::Lock lock(sched::DispatcherMutex());
        host = RunningHost();
        if (host) host->HoldService();
    }
    if (!host) {
        callback();
        return;
    }
    // Serves what the callback raised even if it throws, so the host's threads are let go.
    struct Serving {
        Host* host;
        explicit Serving(Host* h) : host(h) { ServingHere() = true; }
        ~Serving() {
            ServingHere() = false;
            // A DPC run here may wait for another of the card's timers.
            sched::TimerCallbackDone();
            sched::Lock lock(sched::DispatcherMutex());
            host->ServiceHere(lock);
        }
    } serving(host);
    callback();
}

class ClockTimeSource : public hw::TimeSource {
  public:
    hw::Ticks Now() override { return sched::TheClock().Now(); }
    TimerId Schedule(hw::Ticks deadline, std::function<void()> callback) override {
        return sched::AtOnAnyThread(
            deadline, [callback = std::move(callback)] { RunCardCallback(callback); });
    }
    // sched::Cancel never waits for a callback that has started.
    void Cancel(TimerId id) override { sched::Cancel(id); }
};

// Never destroyed, like the tables above: the bus and the card call them until the process
// is gone.
Controller& TheController() {
    static auto* controller = new Controller;
    return *controller;
}
ClockTimeSource& TheTimeSource() {
    static auto* source = new ClockTimeSource;
    return *source;
}

}  // namespace

void AttachHardware(hw::Hardware& hardware) {
    hardware.SetTimeSource(&TheTimeSource());
    hardware.bus().AddListener(&TheController());
}

void DetachHardware(hw::Hardware& hardware) {
    hardware.bus().RemoveListener(&TheController());
}

void ServiceLine(unsigned line) {
    if (line >= hw::Bus::kIrqLines) return;
    EnterDeviceLevel();
    KIRQL saved = ThreadIrql();
    for (;;) {
        bool levelSensitive = false;
        for (PKINTERRUPT interrupt : Connected(line)) {
            ThreadIrql() = interrupt->irql;
            SpinAcquire(interrupt->lock);
            BOOLEAN handled = interrupt->routine(interrupt, interrupt->context);
            SpinRelease(interrupt->lock);
            levelSensitive = interrupt->mode == LevelSensitive;
            if (handled) break;
        }
        // A level-triggered line that is still high asks again.
        if (!levelSensitive || Connected(line).empty() || !Bus().IrqLevel(line)) break;
    }
    ThreadIrql() = saved;
    LeaveDeviceLevel();
}

}  // namespace zel::ntos

using namespace zel;
using namespace zel::ntos;

extern "C" {

// ---- Ports ----
UCHAR READ_PORT_UCHAR(PUCHAR Port) {
    return Bus().ReadPort(PortOf(Port));
}
USHORT READ_PORT_USHORT(PUSHORT Port) {
    uint16_t p = PortOf(Port);
    return static_cast<USHORT>(Bus().ReadPort(p) | Bus().ReadPort(p + 1) << 8);
}
ULONG READ_PORT_ULONG(PULONG Port) {
    uint16_t p = PortOf(Port);
    ULONG v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | Bus().ReadPort(static_cast<uint16_t>(p + i));
    return v;
}
VOID WRITE_PORT_UCHAR(PUCHAR Port, UCHAR Value) {
    Bus().WritePort(PortOf(Port), Value);
}
VOID WRITE_PORT_USHORT(PUSHORT Port, USHORT Value) {
    uint16_t p = PortOf(Port);
    Bus().WritePort(p, static_cast<uint8_t>(Value));
    Bus().WritePort(p + 1, static_cast<uint8_t>(Value >> 8));
}
VOID WRITE_PORT_ULONG(PULONG Port, ULONG Value) {
    uint16_t p = PortOf(Port);
    for (int i = 0; i < 4; ++i)
        Bus().WritePort(static_cast<uint16_t>(p + i), static_cast<uint8_t>(Value >> (8 * i)));
}
VOID READ_PORT_BUFFER_UCHAR(PUCHAR Port, PUCHAR Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) Buffer[i] = READ_PORT_UCHAR(Port);
}
VOID READ_PORT_BUFFER_USHORT(PUSHORT Port, PUSHORT Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) Buffer[i] = READ_PORT_USHORT(Port);
}
VOID READ_PORT_BUFFER_ULONG(PULONG Port, PULONG Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) Buffer[i] = READ_PORT_ULONG(Port);
}
VOID WRITE_PORT_BUFFER_UCHAR(PUCHAR Port, PUCHAR Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) WRITE_PORT_UCHAR(Port, Buffer[i]);
}
VOID WRITE_PORT_BUFFER_USHORT(PUSHORT Port, PUSHORT Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) WRITE_PORT_USHORT(Port, Buffer[i]);
}
VOID WRITE_PORT_BUFFER_ULONG(PULONG Port, PULONG Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) WRITE_PORT_ULONG(Port, Buffer[i]);
}

// ---- Device memory ----
UCHAR READ_REGISTER_UCHAR(volatile UCHAR* Register) {
    return Bus().ReadMemory(BusAddressOf(Register));
}
USHORT READ_REGISTER_USHORT(volatile USHORT* Register) {
    return Bus().ReadMemory16(BusAddressOf(Register));
}
ULONG READ_REGISTER_ULONG(volatile ULONG* Register) {
    uint32_t a = BusAddressOf(Register);
    return Bus().ReadMemory16(a) | ULONG(Bus().ReadMemory16(a + 2)) << 16;
}
VOID WRITE_REGISTER_UCHAR(volatile UCHAR* Register, UCHAR Value) {
    Bus().WriteMemory(BusAddressOf(Register), Value);
}
VOID WRITE_REGISTER_USHORT(volatile USHORT* Register, USHORT Value) {
    Bus().WriteMemory16(BusAddressOf(Register), Value);
}
VOID WRITE_REGISTER_ULONG(volatile ULONG* Register, ULONG Value) {
    uint32_t a = BusAddressOf(Register);
    Bus().WriteMemory16(a, static_cast<uint16_t>(Value));
    Bus().WriteMemory16(a + 2, static_cast<uint16_t>(Value >> 16));
}
VOID READ_REGISTER_BUFFER_UCHAR(volatile UCHAR* Register, PUCHAR Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) Buffer[i] = READ_REGISTER_UCHAR(Register + i);
}
VOID READ_REGISTER_BUFFER_USHORT(volatile USHORT* Register, PUSHORT Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) Buffer[i] = READ_REGISTER_USHORT(Register + i);
}
VOID READ_REGISTER_BUFFER_ULONG(volatile ULONG* Register, PULONG Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) Buffer[i] = READ_REGISTER_ULONG(Register + i);
}
VOID WRITE_REGISTER_BUFFER_UCHAR(volatile UCHAR* Register, PUCHAR Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) WRITE_REGISTER_UCHAR(Register + i, Buffer[i]);
}
VOID WRITE_REGISTER_BUFFER_USHORT(volatile USHORT* Register, PUSHORT Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) WRITE_REGISTER_USHORT(Register + i, Buffer[i]);
}
VOID WRITE_REGISTER_BUFFER_ULONG(volatile ULONG* Register, PULONG Buffer, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) WRITE_REGISTER_ULONG(Register + i, Buffer[i]);
}

PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, SIZE_T NumberOfBytes, MEMORY_CACHING_TYPE) {
    if (NumberOfBytes == 0 || PhysicalAddress.QuadPart < 0 ||
        ULONGLONG(PhysicalAddress.QuadPart) + NumberOfBytes > 0x100000000ull)
        return nullptr;
    void* p =
        mmap(nullptr, NumberOfBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto base = reinterpret_cast<uintptr_t>(p);
    std::lock_guard guard(Space().mutex);
    Space().mappings[base] = {base, NumberOfBytes, static_cast<uint32_t>(PhysicalAddress.QuadPart)};
    return p;
}

VOID MmUnmapIoSpace(PVOID BaseAddress, SIZE_T NumberOfBytes) {
    std::lock_guard guard(Space().mutex);
    auto it = Space().mappings.find(reinterpret_cast<uintptr_t>(BaseAddress));
    if (it == Space().mappings.end()) {
        Complain("MmUnmapIoSpace of an address that is not mapped");
        return;
    }
    munmap(BaseAddress, it->second.length);
    (void)NumberOfBytes;
    Space().mappings.erase(it);
}

// ---- Buses ----
static bool BusExists(INTERFACE_TYPE type, ULONG number) {
    return (type == Isa || type == Internal) && number == 0;
}

BOOLEAN HalTranslateBusAddress(INTERFACE_TYPE InterfaceType, ULONG BusNumber,
                               PHYSICAL_ADDRESS BusAddress, PULONG AddressSpace,
                               PPHYSICAL_ADDRESS TranslatedAddress) {
    if (!BusExists(InterfaceType, BusNumber) || !AddressSpace || *AddressSpace > 1) return FALSE;
    if (*AddressSpace == 1 && BusAddress.QuadPart > 0xFFFF) return FALSE;
    *TranslatedAddress = BusAddress;
    return TRUE;
}

ULONG HalGetInterruptVector(INTERFACE_TYPE InterfaceType, ULONG BusNumber, ULONG BusInterruptLevel,
                            ULONG, PKIRQL Irql, PKAFFINITY Affinity) {
    if (!BusExists(InterfaceType, BusNumber) || BusInterruptLevel >= hw::Bus::kIrqLines) {
        *Affinity = 0;
        return 0;
    }
    *Irql = IrqlOfLine(BusInterruptLevel);
    *Affinity = 1;
    return kVectorBase + BusInterruptLevel;
}

// An ISA machine has no configuration space: nothing to read on any bus.
ULONG HalGetBusData(BUS_DATA_TYPE, ULONG, ULONG, PVOID, ULONG) {
    return 0;
}
ULONG HalGetBusDataByOffset(BUS_DATA_TYPE, ULONG, ULONG, PVOID, ULONG, ULONG) {
    return 0;
}

// Only bus queries are answered: the machine has one ISA bus, number 0, and no controller or
// peripheral descriptions.
NTSTATUS IoQueryDeviceDescription(PINTERFACE_TYPE BusType, PULONG BusNumber,
                                  PCONFIGURATION_TYPE ControllerType, PULONG,
                                  PCONFIGURATION_TYPE PeripheralType, PULONG,
                                  PIO_QUERY_DEVICE_ROUTINE CalloutRoutine, PVOID Context) {
    if (ControllerType || PeripheralType) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (BusType && *BusType != Isa) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (BusNumber && *BusNumber != 0) return STATUS_OBJECT_NAME_NOT_FOUND;
    UNICODE_STRING path;
    RtlInitUnicodeString(
        &path, u"\\Registry\\Machine\\Hardware\\Description\\System\\MultifunctionAdapter\\0");
    PVOID info[3] = {};
    return CalloutRoutine(Context, &path, Isa, 0, info, ArcSystem, 0, nullptr, ArcSystem, 0,
                          nullptr);
}

// ---- Interrupt objects ----
NTSTATUS IoConnectInterrupt(PKINTERRUPT* InterruptObject, PKSERVICE_ROUTINE ServiceRoutine,
                            PVOID ServiceContext, PKSPIN_LOCK SpinLock, ULONG Vector, KIRQL Irql,
                            KIRQL SynchronizeIrql, KINTERRUPT_MODE InterruptMode,
                            BOOLEAN ShareVector, KAFFINITY ProcessorEnableMask, BOOLEAN) {
    if (!InterruptObject || !ServiceRoutine || Vector < kVectorBase ||
        Vector >= kVectorBase + hw::Bus::kIrqLines || Irql > SynchronizeIrql ||
        Irql <= DISPATCH_LEVEL || !(ProcessorEnableMask & 1))
        return STATUS_INVALID_PARAMETER;
    unsigned line = Vector - kVectorBase;
    TheHost();
    auto interrupt = std::make_unique<_KINTERRUPT>();
    interrupt->routine = ServiceRoutine;
    interrupt->context = ServiceContext;
    interrupt->ownLock = 0;
    interrupt->lock = SpinLock ? SpinLock : &interrupt->ownLock;
    interrupt->line = line;
    interrupt->irql = Irql;
    interrupt->synchronizeIrql = SynchronizeIrql;
    interrupt->mode = InterruptMode;
    interrupt->shared = ShareVector != FALSE;
    EnterDeviceLevel();
    auto& connected = Connected(line);
    for (PKINTERRUPT other : connected)
        if (!other->shared || !interrupt->shared || other->mode != InterruptMode) {
            LeaveDeviceLevel();
            return STATUS_INVALID_PARAMETER;
        }
    connected.push_back(interrupt.get());
    LeaveDeviceLevel();
    *InterruptObject = interrupt.release();
    return STATUS_SUCCESS;
}

VOID IoDisconnectInterrupt(PKINTERRUPT InterruptObject) {
    EnterDeviceLevel();
    auto& connected = Connected(InterruptObject->line);
    connected.erase(std::remove(connected.begin(), connected.end(), InterruptObject),
                    connected.end());
    LeaveDeviceLevel();
    delete InterruptObject;
}

BOOLEAN KeSynchronizeExecution(PKINTERRUPT Interrupt, PKSYNCHRONIZE_ROUTINE SynchronizeRoutine,
                               PVOID SynchronizeContext) {
    KIRQL old;
    KeRaiseIrql(std::max(Interrupt->synchronizeIrql, ThreadIrql()), &old);
    SpinAcquire(Interrupt->lock);
    BOOLEAN result = SynchronizeRoutine(SynchronizeContext);
    SpinRelease(Interrupt->lock);
    KeLowerIrql(old);
    return result;
}

}  // extern "C"
