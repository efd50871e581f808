// The stand-in's state: devnodes with their handlers, loaded devices, the system heap, the
// linear address space, the message-box queue and the ring-0 lock.
#include <windows.h>

#include <zel/hw/hardware.h>
#include <zel/vmm_host.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "vmm_state.h"

namespace zel::vmm {

// Implements the services a loaded virtual device calls (heap, linear memory, ports, strings,
// messages) on one process-wide state object and one recursive lock. A memory access first turns
// its linear address into a physical one below 1 MB, then goes to the state's RAM array or to the
// hardware's bus. The services that touch state or hardware take the lock themselves; because it
// is recursive, they may call one another or run under a caller that already holds it. The state
// is allocated once and never deleted, so it outlives static destruction.
State& S() {
    static State* state = new State();
    return *state;
}

std::recursive_mutex& Ring0() {
    static std::recursive_mutex lock;
    return lock;
}

void LockRing0() {
    Ring0().lock();
}
void UnlockRing0() {
    Ring0().unlock();
}

void UseHardware(hw::Hardware* hardware) {
    std::lock_guard lock(Ring0());
    S().hardware = hardware;
}

hw::Hardware& CurrentHardware() {
    if (!S().hardware) S().hardware = &hw::MachineHardware();
    return *S().hardware;
}

// The hardware pointer is carried over by hand because replacing the state would drop it. Heap
// blocks and modules have to be released before the replacement, since the old state holds the
// record of them. Pointers into a module, or to a block, are invalid afterwards.
void Reset() {
    std::lock_guard lock(Ring0());
    hw::Hardware* hardware = S().hardware;
    for (void* block : S().heap) std::free(block);
    for (auto& [file, module] : S().modules) FreeLibrary(static_cast<HMODULE>(module));
    State fresh;
    fresh.hardware = hardware;
    S() = std::move(fresh);
}

VmmFaults& Faults() {
    return S().faults;
}

size_t LiveHeapBlocks() {
    std::lock_guard lock(Ring0());
    return S().heap.size();
}

std::vector<ShownMessage> Messages() {
    std::lock_guard lock(Ring0());
    return S().messages;
}

// Zero lets the call through, a positive count fails that many calls and then stops, and a
// negative one is never counted down. With 2, two calls fail and the third passes; with -1 they
// keep failing.
bool TakeFault(int& fault) {
    if (fault == 0) return false;
    if (fault > 0) --fault;
    return true;
}

}  // namespace zel::vmm

using namespace zel::vmm;

extern "C" {

void* _HeapAllocate(DWORD bytes, DWORD flags) {
    std::lock_guard lock(Ring0());
    // A request for zero bytes returns before TakeFault is reached, so it doesn't use up a counted
    // fault.
    if (bytes == 0 || TakeFault(S().faults.heap)) return nullptr;
    void* block = (flags & HEAPZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (block) S().heap.insert(block);
    return block;
}

DWORD _HeapFree(void* block, DWORD) {
    std::lock_guard lock(Ring0());
    // Only a block still in the set is freed. Null, a foreign pointer or a second free of the same
    // block erases nothing and answers 0.
    if (!S().heap.erase(block)) return 0;
    std::free(block);
    return 1;
}

namespace {
// Has to match the size of State::ram, which is indexed directly with addresses below this limit.
constexpr DWORD kVmRamTop = 0xA0000;
constexpr DWORD kFirstMegabyte = 0x100000;
// System linear addresses of mapped physical memory: this base plus the physical address.
constexpr DWORD kPhysAlias = 0xC0000000;

// A linear address as the physical address below 1 MB it reaches, or none.
bool Physical(DWORD linear, DWORD* physical) {
    if (linear < kFirstMegabyte) {
        *physical = linear;
        return true;
    }
    // The comparison comes before the subtraction so that a lower address can't wrap around. For
    // example, 0xC00A0000 reaches physical 0xA0000.
    if (linear >= kPhysAlias && linear - kPhysAlias < kFirstMegabyte) {
        *physical = linear - kPhysAlias;
        return true;
    }
    return false;
}

BYTE ReadByte(DWORD linear) {
    DWORD p;
    // Reads outside both windows give 0xFF, and WriteByte drops writes there.
    if (!Physical(linear, &p)) return 0xFF;
    if (p < kVmRamTop) return S().ram[p];
    return CurrentHardware().bus().ReadMemory(p);
}

void WriteByte(DWORD linear, BYTE value) {
    DWORD p;
    if (!Physical(linear, &p)) return;
    if (p < kVmRamTop)
        S().ram[p] = value;
    else
        CurrentHardware().bus().WriteMemory(p, value);
}
}  // namespace

DWORD _MapPhysToLinear(DWORD physical, DWORD bytes, DWORD) {
    std::lock_guard lock(Ring0());
    if (TakeFault(S().faults.mapPhys)) return 0xFFFFFFFF;
    // The length is compared with the space left, which avoids overflow in physical + bytes. At
    // 0xF8000 a length of 0x8000 fits exactly, and 0x8001 fails.
    if (bytes == 0 || physical >= kFirstMegabyte || bytes > kFirstMegabyte - physical)
        return 0xFFFFFFFF;
    return kPhysAlias + physical;
}

BYTE Vmm_Read8(DWORD linear) {
    std::lock_guard lock(Ring0());
    return ReadByte(linear);
}

// Word and dword accesses to the adapter area are single bus cycles of that width.
WORD Vmm_Read16(DWORD linear) {
    std::lock_guard lock(Ring0());
    DWORD p;
    // Both bytes must lie in the adapter area for a word cycle. A word at 0x9FFFF is split, one
    // byte from RAM and one from the bus.
    if (Physical(linear, &p) && p >= kVmRamTop && p + 1 < kFirstMegabyte)
        return CurrentHardware().bus().ReadMemory16(p);
    return static_cast<WORD>(ReadByte(linear) | ReadByte(linear + 1) << 8);
}

DWORD Vmm_Read32(DWORD linear) {
    std::lock_guard lock(Ring0());
    return Vmm_Read16(linear) | static_cast<DWORD>(Vmm_Read16(linear + 2)) << 16;
}

void Vmm_Write8(DWORD linear, BYTE value) {
    std::lock_guard lock(Ring0());
    WriteByte(linear, value);
}

void Vmm_Write16(DWORD linear, WORD value) {
    std::lock_guard lock(Ring0());
    DWORD p;
    if (Physical(linear, &p) && p >= kVmRamTop && p + 1 < kFirstMegabyte) {
        CurrentHardware().bus().WriteMemory16(p, value);
        return;
    }
    WriteByte(linear, static_cast<BYTE>(value));
    WriteByte(linear + 1, static_cast<BYTE>(value >> 8));
}

void Vmm_Write32(DWORD linear, DWORD value) {
    std::lock_guard lock(Ring0());
    Vmm_Write16(linear, static_cast<WORD>(value));
    Vmm_Write16(linear + 2, static_cast<WORD>(value >> 16));
}

BYTE _inp(WORD port) {
    std::lock_guard lock(Ring0());
    return CurrentHardware().bus().ReadPort(port);
}

void _outp(WORD port, BYTE value) {
    std::lock_guard lock(Ring0());
    CurrentHardware().bus().WritePort(port, value);
}

char* _lstrcpyn(char* dest, const char* source, DWORD count) {
    if (!dest || !source || count == 0) return dest;
    DWORD i = 0;
    // Stopping at i + 1 keeps room for the terminator: a count of 4 copies "hel" from "hello".
    for (; i + 1 < count && source[i]; ++i) dest[i] = source[i];
    dest[i] = 0;
    return dest;
}

HVM Get_Sys_VM_Handle(void) {
    return kSysVm;
}

DWORD Map_Flat_ES_BX(const CLIENT_REGS* client) {
    std::lock_guard lock(Ring0());
    if (!client) return 0xFFFFFFFF;
    DWORD offset = client->Client_EBX & 0xFFFF;
    // Real-mode addressing: segment 0xB800 with offset 0x10 gives 0xB8010. In protected mode the
    // base comes from DefineSelector, and an undefined selector fails.
    if (client->V86Mode) return static_cast<DWORD>(client->Client_ES) * 16 + offset;
    auto it = S().selectors.find(client->Client_ES);
    if (it == S().selectors.end()) return 0xFFFFFFFF;
    return it->second + offset;
}

DWORD SHELL_Message(HVM vm, DWORD flags, const char* message, const char* caption,
                    SHELL_MESSAGE_CALLBACK, DWORD) {
    std::lock_guard lock(Ring0());
    if (!message) return 0;
    S().messages.push_back({vm, flags, message, caption ? caption : ""});
    return static_cast<DWORD>(S().messages.size());
}

}  // extern "C"

namespace zel::vmm {
void DefineSelector(WORD selector, DWORD base) {
    std::lock_guard lock(Ring0());
    S().selectors[selector] = base;
}
}  // namespace zel::vmm
