// The I/O manager's objects: driver and device objects, their names and DOS links, IRPs and
// their completion and cancellation, MDLs, and shutdown notification.
#include <cstdlib>
#include <cstring>

#include "iomgr.h"
#include "kernel.h"
#include "zel/text.h"

namespace zel::ntos {

// Keeps the table of devices and links and carries IRPs down a stack of drivers and back up. The
// shared state returned here holds the device and link maps, a record per device and the shutdown
// list, and its mutex guards them. An IRP starts in IoAllocateIrp, moves one stack location down
// with each IoCallDriver, and climbs again in IoCompleteRequest, which ends at the owning request
// or at the IRP's own status block and event. MDLs describe memory by its existing address, with
// locking and mapping kept as flags.
IoState& Io() {
    // Never destroyed: the host's threads run until the process is gone and may reach it
    // after function statics made later than the machine have been destroyed.
    static auto* state = new IoState;
    return *state;
}

std::string NameKey(std::string_view name) {
    std::string key = text::FoldUpperUtf8(name);
    if (key.rfind("\\??\\", 0) == 0) key = "\\DOSDEVICES\\" + key.substr(4);
    return key;
}

namespace {

KSPIN_LOCK g_cancelLock = 0;

// Fills the dispatch slots a driver leaves alone. The status is returned as a constant because the
// IRP may belong to someone else once it is completed.
NTSTATUS InvalidDeviceRequest(PDEVICE_OBJECT, PIRP Irp) {
    Irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    Irp->IoStatus.Information = 0;
    IoCompleteRequest(Irp, IO_NO_INCREMENT);
    return STATUS_INVALID_DEVICE_REQUEST;
}

}  // namespace

PDRIVER_OBJECT CreateDriverObject(const std::string& serviceName) {
    // The driver object and its extension share one zeroed block, so FreeDriverObject releases
    // both with a single free; only the two name buffers are separate.
    auto* driver =
        static_cast<PDRIVER_OBJECT>(calloc(1, sizeof(DRIVER_OBJECT) + sizeof(DRIVER_EXTENSION)));
    driver->Type = 4;
    driver->Size = sizeof(DRIVER_OBJECT);
    driver->DriverExtension = reinterpret_cast<PDRIVER_EXTENSION>(driver + 1);
    driver->DriverExtension->DriverObject = driver;
    std::u16string name = u"\\Driver\\" + text::Utf8ToWide(serviceName);
    std::u16string key = text::Utf8ToWide(serviceName);
    auto copy = [](const std::u16string& s, UNICODE_STRING* out) {
        // The extra zeroed character is the terminator RtlInitUnicodeString needs to measure the
        // string, and the buffer then belongs to the driver object.
        auto* buffer = static_cast<PWSTR>(calloc(s.size() + 1, sizeof(WCHAR)));
        memcpy(buffer, s.data(), s.size() * sizeof(WCHAR));
        RtlInitUnicodeString(out, buffer);
    };
    copy(name, &driver->DriverName);
    copy(key, &driver->DriverExtension->ServiceKeyName);
    // With no slot left null, IoCallDriver can call through the table without checking it.
    for (auto& f : driver->MajorFunction) f = InvalidDeviceRequest;
    return driver;
}

void FreeDriverObject(PDRIVER_OBJECT driver) {
    free(driver->DriverName.Buffer);
    free(driver->DriverExtension->ServiceKeyName.Buffer);
    free(driver);
}

// Frees a device only when it is both deleted and without opens, and otherwise does nothing, so it
// can be called after either event. It takes no lock itself; IoDeleteDevice calls it with the Io()
// mutex held.
void ReleaseDevice(PDEVICE_OBJECT device) {
    auto it = Io().info.find(device);
    if (it == Io().info.end() || !it->second.deleted || it->second.opens > 0) return;
    Io().info.erase(it);
    free(device);
}

}  // namespace zel::ntos

using namespace zel;
using namespace zel::ntos;

namespace {

IrpHeader* HeaderOf(PIRP irp) {
    // IoAllocateIrp puts the header directly before the IRP, so stepping back by its size finds
    // it. The magic value tells such an IRP from other memory.
    auto* header = reinterpret_cast<IrpHeader*>(reinterpret_cast<char*>(irp) - sizeof(IrpHeader) -
                                                (alignof(IRP) > sizeof(IrpHeader) ? 0 : 0));
    return header->magic == kIrpMagic ? header : nullptr;
}

}  // namespace

namespace zel::ntos {
void FinishRequest(Request* request);  // devfile.cpp
}

extern "C" {

NTSTATUS IoCreateDevice(PDRIVER_OBJECT DriverObject, ULONG DeviceExtensionSize,
                        PUNICODE_STRING DeviceName, DEVICE_TYPE DeviceType,
                        ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                        PDEVICE_OBJECT* DeviceObject) {
    if (!DriverObject || !DeviceObject) return STATUS_INVALID_PARAMETER;
    std::string name = DeviceName ? Utf8Of(DeviceName) : std::string();
    // Held from the name check to the insertion, so two callers cannot both claim one name.
    std::lock_guard guard(Io().mutex);
    if (!name.empty()) {
        if (name[0] != '\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
        // Devices and links share one name space, so a name used by either is taken.
        if (Io().devices.count(NameKey(name)) || Io().links.count(NameKey(name)))
            return STATUS_OBJECT_NAME_COLLISION;
    }
    // Rounds up to a multiple of 16 so that the extension behind the device object is aligned; a
    // size of 200 would give 208.
    size_t head = (sizeof(DEVICE_OBJECT) + 15) & ~size_t(15);
    auto* device = static_cast<PDEVICE_OBJECT>(calloc(1, head + DeviceExtensionSize));
    if (!device) return STATUS_INSUFFICIENT_RESOURCES;
    device->Type = 3;
    device->Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT) + DeviceExtensionSize);
    device->DriverObject = DriverObject;
    device->DeviceExtension =
        DeviceExtensionSize ? reinterpret_cast<char*>(device) + head : nullptr;
    device->DeviceType = DeviceType;
    device->Characteristics = DeviceCharacteristics;
    device->StackSize = 1;
    device->Flags = DO_DEVICE_INITIALIZING | (Exclusive ? DO_EXCLUSIVE : 0) |
                    (name.empty() ? 0 : DO_DEVICE_HAS_NAME);
    device->AlignmentRequirement = FILE_BYTE_ALIGNMENT;
    // Starts signalled, so the first waiter gets through at once and resets it for the next.
    KeInitializeEvent(&device->DeviceLock, SynchronizationEvent, TRUE);
    InitializeListHead(&device->Queue);
    // New devices go to the front of the driver's list, so the list runs from newest to oldest.
    device->NextDevice = DriverObject->DeviceObject;
    DriverObject->DeviceObject = device;
    if (!name.empty()) Io().devices[NameKey(name)] = device;
    // Unnamed devices get a record too, since IoDeleteDevice and ReleaseDevice recognise a device
    // by it.
    Io().info[device].name = name;
    *DeviceObject = device;
    return STATUS_SUCCESS;
}

VOID IoDeleteDevice(PDEVICE_OBJECT DeviceObject) {
    std::lock_guard guard(Io().mutex);
    auto it = Io().info.find(DeviceObject);
    if (it == Io().info.end() || it->second.deleted) {
        BugCheck(0x1E, "IoDeleteDevice of an object that is not a live device");
    }
    // The name is free for reuse at once, even while the old object stays in memory for its
    // remaining opens.
    if (!it->second.name.empty()) Io().devices.erase(NameKey(it->second.name));
    auto& shutdown = Io().shutdown;
    shutdown.erase(std::remove(shutdown.begin(), shutdown.end(), DeviceObject), shutdown.end());
    // Walks the links rather than the devices, so removing the head needs no special case.
    for (PDEVICE_OBJECT* p = &DeviceObject->DriverObject->DeviceObject; *p; p = &(*p)->NextDevice)
        if (*p == DeviceObject) {
            *p = DeviceObject->NextDevice;
            break;
        }
    // Must be set before the call below, which ignores devices not marked deleted. If opens
    // remain, the memory stays until a later ReleaseDevice finds none.
    it->second.deleted = true;
    ReleaseDevice(DeviceObject);
}

NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING SymbolicLinkName, PUNICODE_STRING DeviceName) {
    std::string link = Utf8Of(SymbolicLinkName), target = Utf8Of(DeviceName);
    if (link.empty() || link[0] != '\\' || target.empty()) return STATUS_OBJECT_NAME_INVALID;
    std::lock_guard guard(Io().mutex);
    std::string key = NameKey(link);
    if (Io().links.count(key) || Io().devices.count(key)) return STATUS_OBJECT_NAME_COLLISION;
    // Only the key is folded; the target is stored as given and need not name an existing device.
    Io().links[key] = target;
    return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING SymbolicLinkName) {
    std::lock_guard guard(Io().mutex);
    return Io().links.erase(NameKey(Utf8Of(SymbolicLinkName))) ? STATUS_SUCCESS
                                                               : STATUS_OBJECT_NAME_NOT_FOUND;
}

// Lays out one zeroed block as header, IRP, then StackSize stack locations. The header's request
// stays null unless someone sets it, which decides how IoCompleteRequest ends.
PIRP IoAllocateIrp(CCHAR StackSize, BOOLEAN) {
    if (StackSize < 1) return nullptr;
    size_t size = sizeof(IrpHeader) + sizeof(IRP) + StackSize * sizeof(IO_STACK_LOCATION);
    auto* block = static_cast<char*>(calloc(1, size));
    if (!block) return nullptr;
    auto* header = reinterpret_cast<IrpHeader*>(block);
    header->magic = kIrpMagic;
    auto* irp = reinterpret_cast<PIRP>(block + sizeof(IrpHeader));
    irp->Type = 6;
    irp->Size = static_cast<USHORT>(sizeof(IRP) + StackSize * sizeof(IO_STACK_LOCATION));
    irp->StackCount = StackSize;
    // Starts one past the last location, since IoCallDriver steps down before use. With StackSize
    // 2, the number goes 3, 2, 1 while the pointer goes to index 2, 1, 0.
    irp->CurrentLocation = static_cast<CHAR>(StackSize + 1);
    irp->Tail.Overlay.CurrentStackLocation =
        reinterpret_cast<PIO_STACK_LOCATION>(irp + 1) + StackSize;
    InitializeListHead(&irp->ThreadListEntry);
    return irp;
}

VOID IoFreeIrp(PIRP Irp) {
    IrpHeader* header = HeaderOf(Irp);
    if (!header)
        BugCheck(0x44 /* MULTIPLE_IRP_COMPLETE_REQUESTS */,
                 "IoFreeIrp of something that is not an IRP");
    // The magic marks a live IRP, so it is cleared before the memory goes back. The block begins
    // at the header, which is therefore the pointer to free.
    header->magic = 0;
    free(header);
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    // Location 1 is the lowest, so an IRP already there cannot be passed on. The number and the
    // pointer below must move together.
    if (Irp->CurrentLocation <= 1) BugCheck(0x35 /* NO_MORE_IRP_STACK_LOCATIONS */, "IoCallDriver");
    --Irp->CurrentLocation;
    PIO_STACK_LOCATION stack = --Irp->Tail.Overlay.CurrentStackLocation;
    stack->DeviceObject = DeviceObject;
    return DeviceObject->DriverObject->MajorFunction[stack->MajorFunction](DeviceObject, Irp);
}

VOID IoCompleteRequest(PIRP Irp, CCHAR) {
    if (Irp->CurrentLocation > Irp->StackCount + 1)
        BugCheck(0x44 /* MULTIPLE_IRP_COMPLETE_REQUESTS */, "an IRP completed twice");
    if (Irp->CancelRoutine) {
        Complain("an IRP completed with its cancel routine still set");
        Irp->CancelRoutine = nullptr;
    }
    // Completion routines, from the current stack location up.
    while (Irp->CurrentLocation <= Irp->StackCount) {
        PIO_STACK_LOCATION stack = Irp->Tail.Overlay.CurrentStackLocation;
        Irp->PendingReturned = (stack->Control & SL_PENDING_RETURNED) != 0;
        // Steps up before calling the routine, so that the routine sees the location of the driver
        // that set it as the current one.
        ++Irp->CurrentLocation;
        ++Irp->Tail.Overlay.CurrentStackLocation;
        // Exactly one flag is chosen, with success tested first: a failed IRP selects the cancel
        // flag if Cancel is set and the error flag otherwise.
        UCHAR want = NT_SUCCESS(Irp->IoStatus.Status) ? SL_INVOKE_ON_SUCCESS
                     : Irp->Cancel                    ? SL_INVOKE_ON_CANCEL
                                                      : SL_INVOKE_ON_ERROR;
        if (stack->CompletionRoutine && (stack->Control & want)) {
            // The routine set by the IRP's original sender has no location above it, so it gets a
            // null device.
            PDEVICE_OBJECT device = Irp->CurrentLocation <= Irp->StackCount
                                        ? Irp->Tail.Overlay.CurrentStackLocation->DeviceObject
                                        : nullptr;
            // The routine has taken the IRP back and may even have freed it, so it must not be
            // touched here. Completing it again resumes from the next location up.
            if (stack->CompletionRoutine(device, Irp, stack->Context) ==
                STATUS_MORE_PROCESSING_REQUIRED)
                return;
        } else if (Irp->PendingReturned && Irp->CurrentLocation <= Irp->StackCount) {
            // With no routine called, the pending mark is carried up to the next location here; a
            // routine that is called has to do this itself. Above the top there is no location to
            // mark.
            IoMarkIrpPending(Irp);
        }
    }
    IrpHeader* header = HeaderOf(Irp);
    // An IRP tied to a request is finished by its owner and skips the status block and event
    // below.
    if (header && header->request) {
        FinishRequest(header->request);
        return;
    }
    // The status must be copied before the event is set, since the waiter may read it and free the
    // IRP as soon as it wakes.
    if (Irp->UserIosb) *Irp->UserIosb = Irp->IoStatus;
    if (Irp->UserEvent) KeSetEvent(Irp->UserEvent, 0, FALSE);
}

VOID IoAcquireCancelSpinLock(PKIRQL Irql) {
    KeAcquireSpinLock(&g_cancelLock, Irql);
}

VOID IoReleaseCancelSpinLock(KIRQL Irql) {
    KeReleaseSpinLock(&g_cancelLock, Irql);
}

BOOLEAN IoCancelIrp(PIRP Irp) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    Irp->Cancel = TRUE;
    // Taking the routine out under the cancel lock means it is called at most once. If there was
    // none, Cancel stays set for the driver to notice, and FALSE says nothing was called.
    PDRIVER_CANCEL routine = IoSetCancelRoutine(Irp, nullptr);
    if (!routine) {
        IoReleaseCancelSpinLock(irql);
        return FALSE;
    }
    // The routine releases the cancel spin lock with Irp->CancelIrql.
    Irp->CancelIrql = irql;
    PDEVICE_OBJECT device = Irp->CurrentLocation <= Irp->StackCount
                                ? Irp->Tail.Overlay.CurrentStackLocation->DeviceObject
                                : nullptr;
    routine(device, Irp);
    return TRUE;
}

PMDL IoAllocateMdl(PVOID VirtualAddress, ULONG Length, BOOLEAN SecondaryBuffer, BOOLEAN, PIRP Irp) {
    auto* mdl = static_cast<PMDL>(calloc(1, sizeof(MDL)));
    if (!mdl) return nullptr;
    mdl->Size = sizeof(MDL);
    // Splits the address into page base and offset: with 4 KB pages, 0x12345678 gives 0x12345000
    // and 0x678.
    mdl->StartVa = PAGE_ALIGN(VirtualAddress);
    mdl->ByteOffset = BYTE_OFFSET(VirtualAddress);
    mdl->ByteCount = Length;
    if (Irp) {
        if (!SecondaryBuffer) {
            Irp->MdlAddress = mdl;
        } else {
            // A secondary buffer goes to the end of the IRP's chain, or becomes its head if the
            // chain is empty.
            PMDL last = Irp->MdlAddress;
            while (last && last->Next) last = last->Next;
            if (last)
                last->Next = mdl;
            else
                Irp->MdlAddress = mdl;
        }
    }
    return mdl;
}

// Frees this one MDL; it neither follows Next nor unlinks it from an IRP.
VOID IoFreeMdl(PMDL Mdl) {
    free(Mdl);
}

// The size is the same for any range, because no page list follows the structure.
SIZE_T MmSizeOfMdl(PVOID, SIZE_T) {
    return sizeof(MDL);
}

// Checks that the range is mapped and records the lock as a flag. ExRaiseStatus throws, so the
// flag is set only when the check passes; an empty range passes.
VOID MmProbeAndLockPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE, LOCK_OPERATION) {
    if (!IsMapped(MmGetMdlVirtualAddress(MemoryDescriptorList), MemoryDescriptorList->ByteCount))
        ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    MemoryDescriptorList->MdlFlags |= MDL_PAGES_LOCKED;
}

VOID MmUnlockPages(PMDL MemoryDescriptorList) {
    MemoryDescriptorList->MdlFlags &= ~(MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA);
}

// The system address is the buffer's own address, here and in MmMapLockedPages; no second mapping
// is made.
VOID MmBuildMdlForNonPagedPool(PMDL MemoryDescriptorList) {
    MemoryDescriptorList->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
    MemoryDescriptorList->MappedSystemVa = MmGetMdlVirtualAddress(MemoryDescriptorList);
}

PVOID MmMapLockedPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE) {
    MemoryDescriptorList->MappedSystemVa = MmGetMdlVirtualAddress(MemoryDescriptorList);
    MemoryDescriptorList->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
    return MemoryDescriptorList->MappedSystemVa;
}

VOID MmUnmapLockedPages(PVOID, PMDL MemoryDescriptorList) {
    MemoryDescriptorList->MdlFlags &= ~MDL_MAPPED_TO_SYSTEM_VA;
}

PVOID MmGetSystemAddressForMdl(PMDL Mdl) {
    // Either flag means MappedSystemVa is already filled in; otherwise it is filled on first use.
    if (Mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL))
        return Mdl->MappedSystemVa;
    return MmMapLockedPages(Mdl, KernelMode);
}

PVOID MmGetSystemAddressForMdlSafe(PMDL Mdl, ULONG) {
    return MmGetSystemAddressForMdl(Mdl);
}

BOOLEAN MmIsAddressValid(PVOID VirtualAddress) {
    return IsMapped(VirtualAddress, 1);
}

VOID ProbeForRead(const volatile VOID* Address, SIZE_T Length, ULONG Alignment) {
    // An empty range passes whatever its address or alignment.
    if (Length == 0) return;
    // The mask works for powers of two: with alignment 4, address 0x1002 leaves 2 and raises.
    if (Alignment && (reinterpret_cast<uintptr_t>(Address) & (Alignment - 1)))
        ExRaiseStatus(STATUS_DATATYPE_MISALIGNMENT);
    if (!IsMapped(const_cast<const void*>(Address), Length)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

VOID ProbeForWrite(volatile VOID* Address, SIZE_T Length, ULONG Alignment) {
    ProbeForRead(Address, Length, Alignment);
}

NTSTATUS IoRegisterShutdownNotification(PDEVICE_OBJECT DeviceObject) {
    std::lock_guard guard(Io().mutex);
    // Registering twice adds two entries and so two shutdown IRPs; unregistering removes them all.
    Io().shutdown.push_back(DeviceObject);
    DeviceObject->Flags |= DO_SHUTDOWN_REGISTERED;
    return STATUS_SUCCESS;
}

VOID IoUnregisterShutdownNotification(PDEVICE_OBJECT DeviceObject) {
    std::lock_guard guard(Io().mutex);
    auto& list = Io().shutdown;
    list.erase(std::remove(list.begin(), list.end(), DeviceObject), list.end());
    DeviceObject->Flags &= ~DO_SHUTDOWN_REGISTERED;
}

}  // extern "C"

namespace zel::ntos {

void ShutdownSystem() {
    std::vector<PDEVICE_OBJECT> devices;
    {
        std::lock_guard guard(Io().mutex);
        // Copies the list last registered first, so A then B is notified as B then A. The lock is
        // dropped before drivers run, since they may delete or unregister devices, which takes it
        // again.
        devices.assign(Io().shutdown.rbegin(), Io().shutdown.rend());
    }
    for (PDEVICE_OBJECT device : devices) {
        // The event and status block live on this stack, so the loop must not move on until the
        // IRP is done.
        KEVENT done;
        KeInitializeEvent(&done, NotificationEvent, FALSE);
        IO_STATUS_BLOCK iosb{};
        PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
        irp->UserEvent = &done;
        irp->UserIosb = &iosb;
        IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_SHUTDOWN;
        // Any other result means the IRP has already completed, so only a pending one is waited
        // for.
        if (IoCallDriver(device, irp) == STATUS_PENDING)
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        // This IRP has no request, so completion leaves it allocated and it is freed here.
        IoFreeIrp(irp);
    }
}

// Searches device names only; a link's name gives null and has to go through SymbolicLinkTarget
// first.
PDEVICE_OBJECT FindDevice(std::string_view deviceName) {
    std::lock_guard guard(Io().mutex);
    auto it = Io().devices.find(NameKey(deviceName));
    return it == Io().devices.end() ? nullptr : it->second;
}

std::string SymbolicLinkTarget(std::string_view linkName) {
    std::lock_guard guard(Io().mutex);
    auto it = Io().links.find(NameKey(linkName));
    // Follows one link only. An empty result clearly means no such link, because
    // IoCreateSymbolicLink refuses empty targets.
    return it == Io().links.end() ? std::string() : it->second;
}

}  // namespace zel::ntos
