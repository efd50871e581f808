// Resource claims: the ports, device memory and interrupt lines that drivers report, checked
// against every other owner's claims and against other hardware that decodes them.
#include <zel/hw/hardware.h>

#include <map>
#include <mutex>
#include <vector>

#include "iomgr.h"
#include "kernel.h"

namespace zel::ntos {
namespace {

// Turns a driver's reported resource list into ranges, tests them for conflicts and keeps them in
// one table keyed by owner. IoReportResourceUsage parses the list first, then takes the lock,
// compares each claim with the table and the machine's bus, and stores the new set in place of the
// owner's old one. An empty report removes the owner's entry, while WithdrawClaims removes all
// entries of one driver. The table is shared by all callers, so it is touched only with the mutex
// held.
struct Claim {
    UCHAR type;
    ULONGLONG start;
    ULONGLONG length;  // interrupts: one line
    bool shared;
};
using Owner = std::pair<PDRIVER_OBJECT, PDEVICE_OBJECT>;  // device null: the driver's own list

std::mutex g_mutex;
std::map<Owner, std::vector<Claim>> g_claims;

// Appends to out as it goes, so after a false return out may hold part of the list and must be
// dropped. A null or empty list succeeds with no claims, which the caller treats as a withdrawal.
bool Parse(PCM_RESOURCE_LIST list, ULONG size, std::vector<Claim>* out) {
    if (!list || size == 0 || list->Count == 0) return true;
    const char* end = reinterpret_cast<const char*>(list) + size;
    auto* full = list->List;
    for (ULONG i = 0; i < list->Count; ++i) {
        auto* partial = full->PartialResourceList.PartialDescriptors;
        // Checked before the inner loop reads Count, so the fixed header of this block lies within
        // the reported size.
        if (reinterpret_cast<const char*>(partial) > end) return false;
        for (ULONG j = 0; j < full->PartialResourceList.Count; ++j, ++partial) {
            if (reinterpret_cast<const char*>(partial + 1) > end) return false;
            Claim c{partial->Type, 0, 0, partial->ShareDisposition == CmResourceShareShared};
            switch (partial->Type) {
                case CmResourceTypePort:
                case CmResourceTypeMemory:
                    c.start = static_cast<ULONGLONG>(partial->u.Generic.Start.QuadPart);
                    c.length = partial->u.Generic.Length;
                    break;
                case CmResourceTypeInterrupt:
                    c.start = partial->u.Interrupt.Level;
                    c.length = 1;
                    break;
                case CmResourceTypeDma:
                    c.start = partial->u.Dma.Channel;
                    c.length = 1;
                    break;
                default:
                    // Continues the for loop, not the switch, so other descriptor types are
                    // stepped over without becoming claims.
                    continue;
            }
            // A zero length must not get through: start 5 with length 0 would still pass the
            // Overlap test against start 0 with length 10.
            if (c.length) out->push_back(c);
        }
        // Each block is as long as its own descriptor count, so the next one begins where the last
        // descriptor ended and List cannot be indexed.
        full = reinterpret_cast<PCM_FULL_RESOURCE_DESCRIPTOR>(partial);
    }
    return true;
}

// Ranges are half open: ports 0x300 and 0x308, each 8 long, touch but do not overlap, since 0x308
// < 0x300 + 8 is false. Two claims on the same range are compatible only if both are shared.
bool Overlap(const Claim& a, const Claim& b) {
    return a.type == b.type && a.start < b.start + b.length && b.start < a.start + a.length &&
           !(a.shared && b.shared);
}

// Hardware that is not one of the machine's cards and decodes the resource.
bool OtherHardwareUses(const Claim& c) {
    auto& bus = hw::MachineHardware().bus();
    std::vector<hw::ResourceUser> users;
    if (c.type == CmResourceTypePort)
        users = bus.PortUsers(static_cast<uint32_t>(c.start), static_cast<uint32_t>(c.length));
    else if (c.type == CmResourceTypeMemory)
        users = bus.MemoryUsers(static_cast<uint32_t>(c.start), static_cast<uint32_t>(c.length));
    else if (c.type == CmResourceTypeInterrupt && c.start < hw::Bus::kIrqLines)
        users = bus.IrqUsers(static_cast<unsigned>(c.start));
    // rfind with position 0 is a prefix test, so owners whose text starts with "card " are passed
    // over and the first other owner decides.
    for (auto& u : users)
        if (u.owner.rfind("card ", 0) != 0) return true;
    return false;
}

}  // namespace

void WithdrawClaims(PDRIVER_OBJECT driver) {
    std::lock_guard guard(g_mutex);
    // erase returns the following iterator, which keeps the walk valid while entries are removed.
    // Matching on the driver alone takes its own list and its device lists together.
    for (auto it = g_claims.begin(); it != g_claims.end();)
        it = it->first.first == driver ? g_claims.erase(it) : std::next(it);
}

}  // namespace zel::ntos

using namespace zel::ntos;

extern "C" NTSTATUS IoReportResourceUsage(PUNICODE_STRING, PDRIVER_OBJECT DriverObject,
                                          PCM_RESOURCE_LIST DriverList, ULONG DriverListSize,
                                          PDEVICE_OBJECT DeviceObject, PCM_RESOURCE_LIST DeviceList,
                                          ULONG DeviceListSize, BOOLEAN OverrideConflict,
                                          PBOOLEAN ConflictDetected) {
    if (!DriverObject || !ConflictDetected || (DriverList && DeviceList))
        return STATUS_INVALID_PARAMETER;
    *ConflictDetected = FALSE;
    Owner owner{DriverObject, DeviceList ? DeviceObject : nullptr};
    if (DeviceList && !DeviceObject) return STATUS_INVALID_PARAMETER;
    // With neither list given, the device object selects which entry to withdraw; without it the
    // driver's own list is withdrawn.
    if (!DriverList && !DeviceList && DeviceObject) owner.second = DeviceObject;
    std::vector<Claim> claims;
    if (!Parse(DeviceList ? DeviceList : DriverList, DeviceList ? DeviceListSize : DriverListSize,
               &claims))
        return STATUS_INVALID_PARAMETER;
    // Held from the comparison through the store, so two drivers reporting the same range at once
    // cannot both find it free.
    std::lock_guard guard(g_mutex);
    if (claims.empty()) {
        g_claims.erase(owner);
        return STATUS_SUCCESS;
    }
    bool conflict = false;
    for (auto& c : claims) {
        for (auto& [other, list] : g_claims) {
            // Only the same driver and device pair is skipped, so two devices of one driver can
            // conflict with each other.
            if (other == owner) continue;
            for (auto& o : list) conflict |= Overlap(c, o);
        }
        conflict |= OtherHardwareUses(c);
    }
    *ConflictDetected = conflict ? TRUE : FALSE;
    // Without an override, a conflicting report leaves the owner's earlier claims in place. The
    // status is success either way, so callers must read ConflictDetected.
    if (!conflict || OverrideConflict) g_claims[owner] = std::move(claims);
    return STATUS_SUCCESS;
}
