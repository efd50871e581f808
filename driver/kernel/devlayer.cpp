/*
 * The layer under every device of the driver: the one dispatch entry, the per-card exclusion
 * that serialises requests and grants a device to one writer, cancellable request queues,
 * the volume requests common to wave, MIDI and aux devices, time and delays, and the aux
 * device.
 */
#include "driver.h"

NTSTATUS SoundDispatch(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    PLOCAL_DEVICE_INFO pLDI = SoundDeviceInfo(DeviceObject);
    PIO_STACK_LOCATION IrpStack = IoGetCurrentIrpStackLocation(Irp);
    // The dispatch routines set this only when they return data, so each error path reports zero
    // bytes without further care.
    Irp->IoStatus.Information = 0;

    const SOUND_DEVICE_INIT* Init = pLDI->DeviceInit;
    // Takes the card's mutex, so requests to all devices of one card run one after another, while
    // different cards do not wait for each other.
    Init->ExclusionRoutine(pLDI, SoundExcludeEnter);
    if (IrpStack->MajorFunction == IRP_MJ_CLEANUP) {
        // Requests waiting for a volume change would otherwise keep the closing file object busy.
        // They are released here for each device, so the dispatch routines need not do it.
        SoundFreePendingIrps(&pLDI->VolumeQueue, IrpStack->FileObject);
    }
    NTSTATUS Status = Init->DispatchRoutine(pLDI, Irp, IrpStack);
    Init->ExclusionRoutine(pLDI, SoundExcludeLeave);

    // A pending request belongs to the queue it was put in and may already be completed by another
    // thread, so it must not be touched here. The local Status is returned because the request may
    // also be gone after IoCompleteRequest.
    if (Status != STATUS_PENDING) {
        Irp->IoStatus.Status = Status;
        IoCompleteRequest(Irp, IO_SOUND_INCREMENT);
    }
    return Status;
}

/* Devices that one writer holds at a time. */
static BOOLEAN SoundIsExclusive(ULONG Index) {
    // Devices left out are the second input of each MIDI port, aux and mixer. For them
    // SoundExcludeOpen answers FALSE, so SoundSetShareAccess refuses any open for writing as busy.
    switch (Index) {
        case WaveInDeviceIndex:
        case WaveOutDeviceIndex:
        case HeaderOutDeviceIndex:
        case HeaderOut1DeviceIndex:
        case HeaderInDeviceIndex:
        case ExtOutDeviceIndex:
        case ExtOut1DeviceIndex:
        case ExtInDeviceIndex:
        case MPU401OutDeviceIndex:
        case MPU401Out1DeviceIndex:
        case MPU401InDeviceIndex:
            return TRUE;
    }
    return FALSE;
}

// The meaning of the result depends on Code: a grant for Open, a state for QueryOpen, and plain
// TRUE for Enter, Leave and Close. InUse has no lock of its own, so the last three codes belong
// between Enter and Leave, where SoundDispatch runs the dispatch routines.
BOOLEAN SoundExcludeRoutine(PLOCAL_DEVICE_INFO pLDI, ULONG Code) {
    PCARD_INSTANCE pCard = pLDI->pCard;
    ULONG Index = pLDI->DeviceIndex;
    switch (Code) {
        case SoundExcludeEnter:
            // Waits without a time limit, so the caller must be at an IRQL that allows blocking. A
            // thread that already owns the mutex gets it again and must release it as many times.
            KeWaitForSingleObject(&pCard->DeviceMutex, Executive, KernelMode, FALSE, NULL);
            return TRUE;
        case SoundExcludeLeave:
            KeReleaseMutex(&pCard->DeviceMutex, FALSE);
            return TRUE;
        case SoundExcludeOpen:
            if (!SoundIsExclusive(Index)) return FALSE;
            // Testing and setting the flag is one step only because the caller holds the card's
            // mutex.
            if (!pCard->InUse[Index]) {
                pCard->InUse[Index] = TRUE;
                return TRUE;
            }
            /* A wave-in device held by a low-priority recorder may be taken over. */
            if (Index == WaveInDeviceIndex && TvoxLowPriorityDisplaceable(pLDI)) return TRUE;
            return FALSE;
        case SoundExcludeClose:
            // TvoxKeepInUse can hold the flag back, so a close does not always make the device
            // available again.
            if (SoundIsExclusive(Index) && !TvoxKeepInUse(pLDI)) pCard->InUse[Index] = FALSE;
            return TRUE;
        case SoundExcludeQueryOpen:
            return SoundIsExclusive(Index) && pCard->InUse[Index];
    }
    return FALSE;
}

// Decides an open from the access asked for: reading alone is granted without a claim, reading and
// writing needs the exclusive grant, and writing alone is refused.
NTSTATUS SoundSetShareAccess(PLOCAL_DEVICE_INFO pLDI, PIO_STACK_LOCATION IrpStack) {
    ACCESS_MASK Desired = IrpStack->Parameters.Create.SecurityContext->DesiredAccess;
    /* Generic rights stand for the file rights they map to. */
    if (Desired & GENERIC_READ) Desired |= FILE_READ_DATA;
    if (Desired & GENERIC_WRITE) Desired |= FILE_WRITE_DATA;
    USHORT Share = IrpStack->Parameters.Create.ShareAccess;
    PFILE_OBJECT FileObject = IrpStack->FileObject;
    /* The open's access is kept on its file object; a writer is one that was granted. */
    FileObject->ReadAccess = (Desired & FILE_READ_DATA) != 0;
    // Stays FALSE until the exclusion routine agrees, so an open refused as busy can never pass
    // SoundIsWriter.
    FileObject->WriteAccess = FALSE;
    FileObject->SharedRead = (Share & FILE_SHARE_READ) != 0;
    FileObject->SharedWrite = (Share & FILE_SHARE_WRITE) != 0;
    // Read access is required of writers too: GENERIC_WRITE alone sets only FILE_WRITE_DATA and is
    // turned away here.
    if (!(Desired & FILE_READ_DATA)) return STATUS_ACCESS_DENIED;
    // Any number of readers may hold the device beside its one writer, as this path claims
    // nothing.
    if (!(Desired & FILE_WRITE_DATA)) return STATUS_SUCCESS;
    if (!pLDI->DeviceInit->ExclusionRoutine(pLDI, SoundExcludeOpen)) return STATUS_DEVICE_BUSY;
    FileObject->WriteAccess = TRUE;
    // Reached only by the granted writer, so later readers do not alter the setting. Opening
    // without FILE_SHARE_WRITE turns it on.
    pLDI->PreventVolumeSetting = !(Share & FILE_SHARE_WRITE);
    return STATUS_SUCCESS;
}

/* Whether the file object opened the device for writing. */
BOOLEAN SoundIsWriter(PIO_STACK_LOCATION IrpStack) {
    PFILE_OBJECT FileObject = IrpStack->FileObject;
    // A request that carries no file object counts as not being a writer.
    return FileObject != NULL && FileObject->WriteAccess;
}

/* ---- Cancellable queues ---- */

static VOID SoundRemoveAndComplete(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    (void)DeviceObject;
    // The I/O manager calls a cancel routine with the cancel spin lock held, so unlinking is
    // protected against the other queue functions. The lock is released at the IRQL saved in the
    // request, and completion follows only then, since it may run other drivers' code.
    RemoveEntryList(&Irp->Tail.Overlay.ListEntry);
    IoReleaseCancelSpinLock(Irp->CancelIrql);
    Irp->IoStatus.Status = STATUS_CANCELLED;
    Irp->IoStatus.Information = 0;
    IoCompleteRequest(Irp, IO_NO_INCREMENT);
}

// Takes over the request, which may be completed as cancelled before this function returns. The
// caller must have marked it pending and must not touch it afterwards.
VOID SoundAddIrpToCancellableQ(PLIST_ENTRY QueueHead, PIRP Irp, BOOLEAN Head) {
    KIRQL OldIrql;
    IoAcquireCancelSpinLock(&OldIrql);
    // If the cancel came before a cancel routine was set, no later call will report it, so the
    // request is completed here instead of waiting in the queue forever.
    if (Irp->Cancel) {
        IoReleaseCancelSpinLock(OldIrql);
        Irp->IoStatus.Status = STATUS_CANCELLED;
        Irp->IoStatus.Information = 0;
        IoCompleteRequest(Irp, IO_NO_INCREMENT);
        return;
    }
    IoSetCancelRoutine(Irp, SoundRemoveAndComplete);
    if (Head) {
        InsertHeadList(QueueHead, &Irp->Tail.Overlay.ListEntry);
    } else {
        InsertTailList(QueueHead, &Irp->Tail.Overlay.ListEntry);
    }
    IoReleaseCancelSpinLock(OldIrql);
}

// Returns the oldest request, or NULL for an empty queue. Unlinking and clearing the cancel
// routine under one lock makes the caller its sole owner, who must complete or queue it again.
PIRP SoundRemoveFromCancellableQ(PLIST_ENTRY QueueHead) {
    KIRQL OldIrql;
    PIRP Irp = NULL;
    IoAcquireCancelSpinLock(&OldIrql);
    if (!IsListEmpty(QueueHead)) {
        PLIST_ENTRY Entry = RemoveHeadList(QueueHead);
        Irp = CONTAINING_RECORD(Entry, IRP, Tail.Overlay.ListEntry);
        IoSetCancelRoutine(Irp, NULL);
    }
    IoReleaseCancelSpinLock(OldIrql);
    return Irp;
}

// Taking from the head and adding at the tail keeps the order. The lock is free between the two
// steps, and a request cancelled in that gap is completed by SoundAddIrpToCancellableQ. From and
// To must differ, or the loop would not end.
VOID SoundMoveCancellableQueue(PLIST_ENTRY From, PLIST_ENTRY To) {
    for (;;) {
        PIRP Irp = SoundRemoveFromCancellableQ(From);
        if (Irp == NULL) break;
        SoundAddIrpToCancellableQ(To, Irp, FALSE);
    }
}

// Empties the queue, giving each request the same status and no data. Requests queued while it
// runs are taken as well.
VOID SoundFreeQ(PLIST_ENTRY QueueHead, NTSTATUS Status) {
    for (;;) {
        PIRP Irp = SoundRemoveFromCancellableQ(QueueHead);
        if (Irp == NULL) break;
        Irp->IoStatus.Status = Status;
        Irp->IoStatus.Information = 0;
        IoCompleteRequest(Irp, IO_SOUND_INCREMENT);
    }
}

VOID SoundFreePendingIrps(PLIST_ENTRY QueueHead, PFILE_OBJECT FileObject) {
    KIRQL OldIrql;
    IoAcquireCancelSpinLock(&OldIrql);
    PLIST_ENTRY Entry = QueueHead->Flink;
    while (Entry != QueueHead) {
        PIRP Irp = CONTAINING_RECORD(Entry, IRP, Tail.Overlay.ListEntry);
        // Only requests made through this file object are released; those of other openers stay
        // queued.
        if (IoGetCurrentIrpStackLocation(Irp)->FileObject == FileObject) {
            RemoveEntryList(Entry);
            IoSetCancelRoutine(Irp, NULL);
            IoReleaseCancelSpinLock(OldIrql);
            Irp->IoStatus.Status = STATUS_SUCCESS;
            IoCompleteRequest(Irp, IO_SOUND_INCREMENT);
            IoAcquireCancelSpinLock(&OldIrql);
            // The lock was dropped for the completion, so the neighbours may have left the queue
            // meanwhile. The walk starts again at the head instead of following an old link.
            Entry = QueueHead->Flink;
        } else {
            Entry = Entry->Flink;
        }
    }
    IoReleaseCancelSpinLock(OldIrql);
}

/* ---- Volume ---- */

VOID SoundNoVolume(PLOCAL_DEVICE_INFO pLDI) {
    (void)pLDI;
}

/* Completes every pending changed-volume request. */
VOID SoundVolumeNotify(PLOCAL_DEVICE_INFO pLDI) {
    // Each waiting request is answered once; a client that wants the next change has to send a new
    // one.
    for (;;) {
        PIRP Irp = SoundRemoveFromCancellableQ(&pLDI->VolumeQueue);
        if (Irp == NULL) break;
        if (pLDI->VolumeControlId == SOUND_NO_CONTROL) {
            // The buffer is large enough because SoundIoctlGetChangedVolume checks both lengths
            // before it queues a request.
            RtlCopyMemory(Irp->AssociatedIrp.SystemBuffer, &pLDI->Volume, sizeof(WAVE_DD_VOLUME));
        }
        Irp->IoStatus.Status = STATUS_SUCCESS;
        Irp->IoStatus.Information = sizeof(WAVE_DD_VOLUME);
        IoCompleteRequest(Irp, IO_SOUND_INCREMENT);
    }
}

NTSTATUS SoundIoctlSetVolume(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    if (IrpStack->Parameters.DeviceIoControl.InputBufferLength < sizeof(WAVE_DD_VOLUME)) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    WAVE_DD_VOLUME Volume;
    RtlCopyMemory(&Volume, Irp->AssociatedIrp.SystemBuffer, sizeof(Volume));
    // With a mixer control assigned, the mixer holds the volume, and the device's own field is
    // neither compared nor changed.
    if (pLDI->VolumeControlId != SOUND_NO_CONTROL) {
        return SoundWriteMixerVolume(pLDI, &Volume);
    }
    // Setting the volume already in force does not touch the hardware and wakes no waiting
    // request.
    if (Volume.Left != pLDI->Volume.Left || Volume.Right != pLDI->Volume.Right) {
        pLDI->Volume = Volume;
        // The new volume is stored first, because both this routine and SoundVolumeNotify receive
        // only the device and read the volume from it.
        pLDI->DeviceInit->HwSetVolume(pLDI);
        SoundVolumeNotify(pLDI);
        pLDI->VolumeChanged = TRUE;
    }
    return STATUS_SUCCESS;
}

NTSTATUS SoundIoctlGetVolume(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    if (IrpStack->Parameters.DeviceIoControl.OutputBufferLength < sizeof(WAVE_DD_VOLUME)) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    // The device's own volume is the answer unless a mixer control is assigned, whose reading then
    // goes into this copy; the stored field is not changed.
    WAVE_DD_VOLUME Volume = pLDI->Volume;
    if (pLDI->VolumeControlId != SOUND_NO_CONTROL) SoundReadMixerVolume(pLDI, &Volume);
    RtlCopyMemory(Irp->AssociatedIrp.SystemBuffer, &Volume, sizeof(Volume));
    // The I/O manager copies back only as many bytes as are stated here, so leaving it at zero
    // would return no volume.
    Irp->IoStatus.Information = sizeof(Volume);
    return STATUS_SUCCESS;
}

NTSTATUS SoundIoctlGetChangedVolume(PLOCAL_DEVICE_INFO pLDI, PIRP Irp,
                                    PIO_STACK_LOCATION IrpStack) {
    // One system buffer brings the caller's known volume in and carries the answer out, so both
    // lengths must hold a full record.
    if (IrpStack->Parameters.DeviceIoControl.InputBufferLength < sizeof(WAVE_DD_VOLUME) ||
        IrpStack->Parameters.DeviceIoControl.OutputBufferLength < sizeof(WAVE_DD_VOLUME)) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    WAVE_DD_VOLUME Known;
    RtlCopyMemory(&Known, Irp->AssociatedIrp.SystemBuffer, sizeof(Known));
    WAVE_DD_VOLUME Current = pLDI->Volume;
    if (pLDI->VolumeControlId != SOUND_NO_CONTROL) SoundReadMixerCombinedVolume(pLDI, &Current);
    // A caller whose values are out of date is answered at once: known 0 and 0 against a current
    // 0xFFFF0000 on both sides returns immediately. Only a match waits. SoundDispatch holds the
    // card's mutex meanwhile, so no set request can slip in between comparing and queueing.
    if (Known.Left != Current.Left || Known.Right != Current.Right) {
        RtlCopyMemory(Irp->AssociatedIrp.SystemBuffer, &Current, sizeof(Current));
        Irp->IoStatus.Information = sizeof(Current);
        return STATUS_SUCCESS;
    }
    // Marked before queueing, as the request may be cancelled and completed as soon as it is in
    // the queue.
    IoMarkIrpPending(Irp);
    SoundAddIrpToCancellableQ(&pLDI->VolumeQueue, Irp, FALSE);
    return STATUS_PENDING;
}

/* ---- Capabilities ---- */

/* Copies as much of the record as the output buffer holds. */
NTSTATUS SoundCopyCaps(PIRP Irp, PIO_STACK_LOCATION IrpStack, const VOID* Caps, ULONG Size) {
    ULONG Length = IrpStack->Parameters.DeviceIoControl.OutputBufferLength;
    // A short buffer is not an error: with a record of 80 bytes and room for 50, the first 50 are
    // copied and reported.
    if (Length > Size) Length = Size;
    /* A request without an output buffer has no SystemBuffer to copy to. */
    if (Length) RtlCopyMemory(Irp->AssociatedIrp.SystemBuffer, Caps, Length);
    Irp->IoStatus.Information = Length;
    return STATUS_SUCCESS;
}

ULONG SoundCardStringId(PLOCAL_DEVICE_INFO pLDI, ULONG FirstCardId) {
    // Each card has its own group of string ids, a fixed step apart: card 0 uses FirstCardId
    // itself, card 2 the id two steps on.
    return FirstCardId + ZEL_STRING_CARD_STEP * pLDI->pCard->CardNumber;
}

/* AUXCAPSW: wMid, wPid, vDriverVersion, szPname[32], wTechnology, wReserved1, dwSupport. */
#pragma pack(push, 1)
typedef struct {
    USHORT wMid;
    USHORT wPid;
    ULONG vDriverVersion;
    WCHAR szPname[32];
    USHORT wTechnology;
    USHORT wReserved1;
    ULONG dwSupport;
} SOUND_AUXCAPS;
#pragma pack(pop)
// Packed, the fields take 2 + 2 + 4 + 64 + 2 + 2 + 4 = 80 bytes. The record goes to the caller
// byte for byte, so its layout must not change.
static_assert(sizeof(SOUND_AUXCAPS) == 80);

NTSTATUS SoundAuxGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    SOUND_AUXCAPS Caps;
    // Clears wReserved1 and the unused part of the name, which would otherwise carry old stack
    // contents to the caller.
    RtlZeroMemory(&Caps, sizeof(Caps));
    Caps.wMid = ZEL_MANUFACTURER_ID;
    Caps.wPid = ZEL_PID_AUX;
    Caps.vDriverVersion = ZEL_DRIVER_VERSION;
    SoundSetNameId(Caps.szPname, SoundCardStringId(pLDI, IDS_AUX_PNAME));
    Caps.wTechnology = 2; /* AUXCAPS_AUXIN */
    Caps.dwSupport = 3;   /* AUXCAPS_VOLUME | AUXCAPS_LRVOLUME */
    return SoundCopyCaps(Irp, IrpStack, &Caps, sizeof(Caps));
}

NTSTATUS SoundAuxDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    switch (IrpStack->MajorFunction) {
        // An aux device claims nothing on open, so any number of clients may hold it. Cleanup has
        // nothing left to do, as SoundDispatch has already released the waiting volume requests.
        case IRP_MJ_CREATE:
        case IRP_MJ_CLOSE:
        case IRP_MJ_CLEANUP:
            return STATUS_SUCCESS;
        case IRP_MJ_DEVICE_CONTROL:
            switch (IrpStack->Parameters.DeviceIoControl.IoControlCode) {
                case IOCTL_AUX_GET_CAPABILITIES:
                    return pLDI->DeviceInit->DevCapsRoutine(pLDI, Irp, IrpStack);
                case IOCTL_AUX_SET_VOLUME:
                    return SoundIoctlSetVolume(pLDI, Irp, IrpStack);
                case IOCTL_AUX_GET_VOLUME:
                    return SoundIoctlGetVolume(pLDI, Irp, IrpStack);
                case IOCTL_SOUND_GET_CHANGED_VOLUME:
                    return SoundIoctlGetChangedVolume(pLDI, Irp, IrpStack);
            }
            break;
    }
    // Reached by other request types and unknown control codes alike; SoundDispatch completes the
    // request with this status.
    return STATUS_NOT_IMPLEMENTED;
}

/* ---- Time ---- */

LONGLONG SoundGetTime(VOID) {
    static BOOLEAN Started = FALSE;
    static LARGE_INTEGER StartTime;
    static LARGE_INTEGER StartCounter;
    static ULONGLONG Frequency;
    static ULONGLONG Units;
    LARGE_INTEGER Freq;
    LARGE_INTEGER Counter = KeQueryPerformanceCounter(&Freq);
    if (!Started) {
        // The system time is read once, on the first call; later results add counter ticks to it,
        // so a clock adjusted afterwards does not make them jump.
        KeQuerySystemTime(&StartTime);
        StartCounter = Counter;
        /* Keep the frequency within 32 bits, scaling the units with it. */
        Frequency = (ULONGLONG)Freq.QuadPart;
        Units = 10000000;
        while (Frequency > 0xFFFFFFFFull) {
            Frequency /= 10;
            Units /= 10;
        }
        Started = TRUE;
    }
    ULONGLONG Ticks = (ULONGLONG)(Counter.QuadPart - StartCounter.QuadPart);
    ULONGLONG Scale = (ULONGLONG)Freq.QuadPart / (Frequency == 0 ? 1 : Frequency);
    if (Scale == 0) Scale = 1;
    Ticks /= Scale;
    // Whole seconds and the rest are converted apart, which keeps the products small. At 3,000,000
    // ticks a second, 7,500,000 ticks give 2 * 10,000,000 plus 1,500,000 * 10,000,000 / 3,000,000,
    // together 25,000,000 units of 100 ns, or 2.5 seconds.
    return StartTime.QuadPart +
           (LONGLONG)(Ticks / Frequency * Units + (Ticks % Frequency) * Units / Frequency);
}

VOID SoundDelay(ULONG Milliseconds) {
    // A thread may not sleep above this level, so the call returns at once without any delay;
    // callers there cannot rely on the time having passed.
    if (KeGetCurrentIrql() > APC_LEVEL) return;
    LARGE_INTEGER Interval;
    // Negative intervals are relative, in units of 100 ns. This shortest wait ends with a timer
    // tick, so the real delay starts close to a tick and not at a random point between two.
    Interval.QuadPart = -1;
    KeDelayExecutionThread(KernelMode, FALSE, &Interval);
    // The cast comes before the minus sign, since negating a ULONG would wrap to a large positive
    // value. For 5 milliseconds the interval is -50000.
    Interval.QuadPart = -(LONGLONG)Milliseconds * 10000;
    KeDelayExecutionThread(KernelMode, FALSE, &Interval);
}
