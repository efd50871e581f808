// The host tests' driver. Service values: "Fail" (a status DriverEntry returns after creating
// its devices and releasing them again), "Irq" (an interrupt line to connect), "Poke" (a port
// that DriverEntry writes once its interrupt is connected). Devices:
// \Device\NtTest0 (buffered I/O) and \Device\NtTest1 (direct I/O), linked as \DosDevices\NtTestN.
// Reads fill the buffer with (offset + i) & 0xFF; writes are kept; FLIP returns each input byte
// inverted; HOLD pends until cancelled; VIA_DPC is completed by a DPC; WAIT_INTERRUPT by the
// DPC that the interrupt routine requests; COUNTS reports the interrupts and their DPCs. Shutdown
// writes "ShutdownSeen" to the service key.
#include "testdrv.h"

namespace {

// Per-device state shared by Dispatch, the cancel routine, the interrupt routine and the DPC. Two
// locks divide it: held changes under the system cancel spin lock, while waitingForInterrupt and
// interruptDpcs change under lock. A pending IRP is parked in one of these pointers and whoever
// completes it clears the pointer first.
struct Extension {
    ULONG index;
    PIRP held;
    PIRP waitingForInterrupt;
    KSPIN_LOCK lock;
    ULONG interrupts;
    ULONG interruptDpcs;
};

// Entries are NULL until DriverEntry creates the device, and Release relies on that to tell what
// there is to undo.
PDEVICE_OBJECT g_devices[2];
PKINTERRUPT g_interrupt;
// A terminated copy of the RegistryPath given to DriverEntry, kept because the shutdown handler
// needs the key long after DriverEntry has returned.
WCHAR g_servicePath[256];

Extension* Ext(PDEVICE_OBJECT d) {
    return static_cast<Extension*>(d->DeviceExtension);
}

// Sets both result fields before IoCompleteRequest, since the IRP belongs to the I/O manager
// afterwards and may already be freed. The status is returned so that a dispatch path can complete
// and return in one statement with matching values.
NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Entered with the cancel spin lock held, as for every cancel routine, so it must release it at
// the IRQL saved in the IRP. Clearing held before the release keeps a later clean-up from finding
// a request that is about to be completed.
VOID CancelHeld(PDEVICE_OBJECT device, PIRP irp) {
    Extension* ext = Ext(device);
    if (ext->held == irp) ext->held = NULL;
    IoReleaseCancelSpinLock(irp->CancelIrql);
    Complete(irp, STATUS_CANCELLED, 0);
}

// The device's one DPC routine, serving two sources told apart by context: 1 from Isr, which
// passes no IRP, and NULL from the VIA_DPC request, which passes the IRP to complete.
VOID Deferred(PKDPC, PDEVICE_OBJECT device, PIRP irp, PVOID context) {
    Extension* ext = Ext(device);
    if (context == (PVOID)1) {  // from the interrupt routine
        KIRQL irql;
        KeAcquireSpinLock(&ext->lock, &irql);
        // Taking the pointer and clearing it under the lock means a second DPC cannot complete the
        // same IRP. Completion waits until the lock is released, because it can run other code.
        PIRP waiting = ext->waitingForInterrupt;
        ext->waitingForInterrupt = NULL;
        ext->interruptDpcs++;
        KeReleaseSpinLock(&ext->lock, irql);
        if (waiting) {
            *(PULONG)waiting->AssociatedIrp.SystemBuffer = ext->interrupts;
            Complete(waiting, STATUS_SUCCESS, sizeof(ULONG));
        }
        return;
    }
    // The 42 is an arbitrary information value that PendingRequestCompletedByDpc looks for as
    // proof that this path ran.
    Complete(irp, STATUS_SUCCESS, 42);
}

// Runs at the device's interrupt level, where an IRP may not be completed, so it counts the
// interrupt and leaves the rest to Deferred. A DPC that is already queued is not queued again, so
// two quick interrupts can give interrupts 2 but interruptDpcs 1.
BOOLEAN Isr(PKINTERRUPT, PVOID context) {
    PDEVICE_OBJECT device = (PDEVICE_OBJECT)context;
    Ext(device)->interrupts++;
    IoRequestDpc(device, NULL, (PVOID)1);
    return TRUE;
}

NTSTATUS Flip(PIRP irp, PIO_STACK_LOCATION stack) {
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
    ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
    // The shorter length bounds both the reads and the writes: 4 bytes in and room for 3 out gives
    // n = 3.
    ULONG n = in < out ? in : out;
    PUCHAR src, dst;
    // The low two bits of a control code are its transfer method, which decides where the I/O
    // manager has put each buffer.
    switch (code & 3) {
        case METHOD_BUFFERED:
            // Buffered requests share one system buffer for input and output, so the inversion
            // happens in place.
            src = dst = (PUCHAR)irp->AssociatedIrp.SystemBuffer;
            break;
        case METHOD_IN_DIRECT:
        case METHOD_OUT_DIRECT:
            src = (PUCHAR)irp->AssociatedIrp.SystemBuffer;
            // A request with no output length has no MDL to map; with n at 0 the loop does not
            // touch dst.
            dst = n ? (PUCHAR)MmGetSystemAddressForMdl(irp->MdlAddress) : NULL;
            break;
        default:
            // This method hands over the caller's own pointers, so they are probed here and a bad
            // one fails the request.
            src = (PUCHAR)stack->Parameters.DeviceIoControl.Type3InputBuffer;
            dst = (PUCHAR)irp->UserBuffer;
            if (!MmIsAddressValid(src) || !MmIsAddressValid(dst))
                return Complete(irp, STATUS_ACCESS_VIOLATION, 0);
            break;
    }
    for (ULONG i = 0; i < n; ++i) dst[i] = (UCHAR)~src[i];
    return Complete(irp, STATUS_SUCCESS, n);
}

NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    Extension* ext = Ext(device);
    switch (stack->MajorFunction) {
        case IRP_MJ_CREATE:
        case IRP_MJ_CLOSE:
            return Complete(irp, STATUS_SUCCESS, 0);
        case IRP_MJ_CLEANUP: {
            KIRQL irql;
            IoAcquireCancelSpinLock(&irql);
            PIRP held = ext->held;
            // IoSetCancelRoutine returns the previous routine. NULL means cancellation has already
            // claimed the IRP and CancelHeld will complete it; otherwise this path owns it. Either
            // way it is completed once.
            if (held && IoSetCancelRoutine(held, NULL)) {
                ext->held = NULL;
                IoReleaseCancelSpinLock(irql);
                Complete(held, STATUS_CANCELLED, 0);
            } else {
                IoReleaseCancelSpinLock(irql);
            }
            return Complete(irp, STATUS_SUCCESS, 0);
        }
        case IRP_MJ_READ: {
            ULONG length = stack->Parameters.Read.Length;
            // A zero-length direct read has no MDL, hence the NULL, which the loop then leaves
            // alone.
            PUCHAR buffer =
                (device->Flags & DO_BUFFERED_IO)
                    ? (PUCHAR)irp->AssociatedIrp.SystemBuffer
                    : (length ? (PUCHAR)MmGetSystemAddressForMdl(irp->MdlAddress) : NULL);
            // The low part of the offset is enough because one byte is kept: offset 0x10 with i =
            // 299 gives 315, stored as 0x3B.
            for (ULONG i = 0; i < length; ++i)
                buffer[i] = (UCHAR)(stack->Parameters.Read.ByteOffset.LowPart + i);
            return Complete(irp, STATUS_SUCCESS, length);
        }
        case IRP_MJ_WRITE:
            // Reports the whole length as written without looking at the data.
            return Complete(irp, STATUS_SUCCESS, stack->Parameters.Write.Length);
        case IRP_MJ_DEVICE_CONTROL:
            break;
        case IRP_MJ_SHUTDOWN: {
            ULONG seen = 1;
            RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, g_servicePath, u"ShutdownSeen", REG_DWORD,
                                  &seen, sizeof seen);
            return Complete(irp, STATUS_SUCCESS, 0);
        }
        default:
            return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    if (code == IOCTL_TEST_HOLD) {
        KIRQL irql;
        IoAcquireCancelSpinLock(&irql);
        // Marked pending and given its cancel routine while the cancel lock is held, so neither
        // cancellation nor clean-up can see it half set up. Once the lock is released the IRP may
        // be completed, so it is not touched again.
        IoMarkIrpPending(irp);
        ext->held = irp;
        IoSetCancelRoutine(irp, CancelHeld);
        IoReleaseCancelSpinLock(irql);
        return STATUS_PENDING;
    }
    if (code == IOCTL_TEST_VIA_DPC) {
        IoMarkIrpPending(irp);
        IoRequestDpc(device, irp, NULL);
        return STATUS_PENDING;
    }
    if (code == IOCTL_TEST_WAIT_INTERRUPT) {
        // Checked before parking the request, because Deferred stores a ULONG in the buffer
        // without looking at its length.
        if (stack->Parameters.DeviceIoControl.OutputBufferLength < sizeof(ULONG))
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        KIRQL irql;
        KeAcquireSpinLock(&ext->lock, &irql);
        IoMarkIrpPending(irp);
        ext->waitingForInterrupt = irp;
        KeReleaseSpinLock(&ext->lock, irql);
        return STATUS_PENDING;
    }
    if (code == IOCTL_TEST_COUNTS) {
        if (stack->Parameters.DeviceIoControl.OutputBufferLength < 2 * sizeof(ULONG))
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        KIRQL irql;
        KeAcquireSpinLock(&ext->lock, &irql);
        PULONG out = (PULONG)irp->AssociatedIrp.SystemBuffer;
        out[0] = ext->interrupts;
        out[1] = ext->interruptDpcs;
        KeReleaseSpinLock(&ext->lock, irql);
        return Complete(irp, STATUS_SUCCESS, 2 * sizeof(ULONG));
    }
    // Masking off the method bits on both sides lets one comparison accept FLIP with any of the
    // four transfer methods.
    if ((code & ~3u) == (IOCTL_TEST_FLIP(0u) & ~3u)) return Flip(irp, stack);
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

// Undoes whatever part of DriverEntry has succeeded, for both unloading and failed loads. The
// interrupt goes first, since Isr uses a device as its context and must not run once that device
// is deleted.
void Release(PDRIVER_OBJECT driver) {
    if (g_interrupt) IoDisconnectInterrupt(g_interrupt);
    g_interrupt = NULL;
    static const WCHAR* links[] = {u"\\DosDevices\\NtTest0", u"\\DosDevices\\NtTest1"};
    for (int i = 0; i < 2; ++i) {
        if (!g_devices[i]) continue;
        UNICODE_STRING link;
        RtlInitUnicodeString(&link, links[i]);
        IoDeleteSymbolicLink(&link);
        IoUnregisterShutdownNotification(g_devices[i]);
        IoDeleteDevice(g_devices[i]);
        g_devices[i] = NULL;
    }
    (void)driver;
}

VOID Unload(PDRIVER_OBJECT driver) {
    Release(driver);
}

// Needs g_servicePath to be filled in. The zeroed second table entry ends the query, and the
// direct flag makes the first store straight into value. A missing value or a failed query yields
// fallback.
ULONG ReadDword(PCWSTR name, ULONG fallback) {
    ULONG value = fallback;
    RTL_QUERY_REGISTRY_TABLE table[2];
    RtlZeroMemory(table, sizeof table);
    table[0].Flags = RTL_QUERY_REGISTRY_DIRECT;
    table[0].Name = (PWSTR)name;
    table[0].EntryContext = &value;
    table[0].DefaultType = REG_DWORD;
    table[0].DefaultData = &fallback;
    table[0].DefaultLength = sizeof fallback;
    RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, g_servicePath, table, NULL, NULL);
    return value;
}

}  // namespace

NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
    RtlCopyMemory(g_servicePath, RegistryPath->Buffer, RegistryPath->Length);
    // Length counts bytes without a terminator, so a 100-byte path gets its zero at index 50.
    g_servicePath[RegistryPath->Length / sizeof(WCHAR)] = 0;
    for (int f = IRP_MJ_CREATE; f <= IRP_MJ_MAXIMUM_FUNCTION; ++f)
        DriverObject->MajorFunction[f] = Dispatch;
    DriverObject->DriverUnload = Unload;

    static const WCHAR* names[] = {u"\\Device\\NtTest0", u"\\Device\\NtTest1"};
    static const WCHAR* links[] = {u"\\DosDevices\\NtTest0", u"\\DosDevices\\NtTest1"};
    for (int i = 0; i < 2; ++i) {
        UNICODE_STRING name, link;
        RtlInitUnicodeString(&name, names[i]);
        RtlInitUnicodeString(&link, links[i]);
        NTSTATUS status = IoCreateDevice(DriverObject, sizeof(Extension), &name,
                                         FILE_DEVICE_UNKNOWN, 0, FALSE, &g_devices[i]);
        if (NT_SUCCESS(status)) status = IoCreateSymbolicLink(&link, &name);
        if (!NT_SUCCESS(status)) {
            Release(DriverObject);
            return status;
        }
        g_devices[i]->Flags |= i == 0 ? DO_BUFFERED_IO : DO_DIRECT_IO;
        // IoCreateDevice zeroes the extension, so the parked IRPs and the counters already start
        // empty.
        Extension* ext = Ext(g_devices[i]);
        ext->index = (ULONG)i;
        KeInitializeSpinLock(&ext->lock);
        // Registered before the interrupt is connected, because Isr may request this DPC at once.
        IoInitializeDpcRequest(g_devices[i], Deferred);
    }
    IoRegisterShutdownNotification(g_devices[0]);

    ULONG irq = ReadDword(u"Irq", 0);
    if (irq) {
        KIRQL irql;
        KAFFINITY affinity;
        ULONG vector = HalGetInterruptVector(Isa, 0, irq, irq, &irql, &affinity);
        NTSTATUS status = IoConnectInterrupt(&g_interrupt, Isr, g_devices[0], NULL, vector, irql,
                                             irql, Latched, FALSE, affinity, FALSE);
        if (!NT_SUCCESS(status)) {
            Release(DriverObject);
            return status;
        }
    }
    ULONG poke = ReadDword(u"Poke", 0);
    if (poke) WRITE_PORT_UCHAR((PUCHAR)(ULONG_PTR)poke, 1);
    // Read last, so that a requested failure has devices, links and any interrupt to undo.
    NTSTATUS fail = (NTSTATUS)ReadDword(u"Fail", 0);
    if (fail) {
        Release(DriverObject);
        return fail;
    }
    return STATUS_SUCCESS;
}
