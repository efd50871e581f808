/*
 * The card's wave-out and wave-in devices: opening, formats, capabilities, states, position
 * and volume, and the DSP messages that reach them.
 */
#include "wave.h"

CARD_WAVE* TvoxCardWave(PCARD_INSTANCE pCard) {
    // This pointer is NULL before TvoxAllocateWave succeeds and again after TvoxFreeWave, so the
    // result is only usable between those two calls.
    return pCard->Wave;
}

/* The wave state lives with the card instance from its creation, before any device object
   points at it. */
NTSTATUS TvoxAllocateWave(PCARD_INSTANCE pCard) {
    // The block holds a spin lock, a DPC and a work item, which are touched at raised IRQL, so it
    // has to come from nonpaged pool.
    pCard->Wave =
        (CARD_WAVE*)ExAllocatePoolWithTag(NonPagedPool, sizeof(CARD_WAVE), SOUND_POOL_TAG);
    if (pCard->Wave == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    // Zeroing gives NULL pointers and cleared flags until TvoxInitWave sets up the lock, the DPC
    // and the two streams.
    RtlZeroMemory(pCard->Wave, sizeof(CARD_WAVE));
    return STATUS_SUCCESS;
}

// Clearing the pointer after the free makes a second call harmless, and a card whose allocation
// failed passes through too.
VOID TvoxFreeWave(PCARD_INSTANCE pCard) {
    if (pCard->Wave == NULL) return;
    ExFreePool(pCard->Wave);
    pCard->Wave = NULL;
}

#pragma pack(push, 1)
// Byte packing makes this 18 bytes. With default alignment it would be padded to 20, and the copy
// length and the cbSize arithmetic in SoundQueryFormat would no longer match the structure.
typedef struct {
    USHORT wFormatTag;
    USHORT nChannels;
    ULONG nSamplesPerSec;
    ULONG nAvgBytesPerSec;
    USHORT nBlockAlign;
    USHORT wBitsPerSample;
    USHORT cbSize;
} SOUND_WAVEFORMATEX;

typedef struct {
    USHORT wMid;
    USHORT wPid;
    ULONG vDriverVersion;
    WCHAR szPname[32];
    ULONG dwFormats;
    USHORT wChannels;
    USHORT wReserved1;
    ULONG dwSupport;
} SOUND_WAVEOUTCAPS;

typedef struct {
    USHORT wMid;
    USHORT wPid;
    ULONG vDriverVersion;
    WCHAR szPname[32];
    ULONG dwFormats;
    USHORT wChannels;
    USHORT wReserved1;
} SOUND_WAVEINCAPS;
#pragma pack(pop)
// Callers receive these structures as raw bytes, so their sizes are fixed at compile time:
// 2+2+4+64+4+2+2+4 = 84, and 80 without the final dwSupport.
static_assert(sizeof(SOUND_WAVEOUTCAPS) == 84);
static_assert(sizeof(SOUND_WAVEINCAPS) == 80);

// The cast is unchecked, so pLDI has to belong to one of the two wave devices.
static PWAVE_INFO WaveInfo(PLOCAL_DEVICE_INFO pLDI) {
    return (PWAVE_INFO)pLDI->DeviceSpecificData;
}

// The wave streams are embedded in CARD_WAVE, so these addresses stay valid only until
// TvoxFreeWave. An index that is neither wave device is passed on to the MIDI port lookup.
PVOID SoundDeviceData(PCARD_INSTANCE pCard, ULONG Index) {
    if (Index == WaveInDeviceIndex) return &pCard->Wave->In;
    if (Index == WaveOutDeviceIndex) return &pCard->Wave->Out;
    return SoundMidiPortData(pCard, Index);
}

/* The mixer's reaction to a digital-input change waits for mutexes and sends DSP commands,
   so it runs on a worker thread inside the card's exclusion. */
static VOID TvoxDigitalInputWorker(PVOID Context) {
    PCARD_INSTANCE pCard = (PCARD_INSTANCE)Context;
    // The flag is cleared before the work starts, not after. A change that arrives while the mixer
    // is still busy can then queue another run; clearing it at the end would lose that change. The
    // system has already taken the item off its queue, so it may be queued again.
    pCard->Wave->DigitalInputWorkQueued = FALSE;
    KeWaitForSingleObject(&pCard->DeviceMutex, Executive, KernelMode, FALSE, NULL);
    SoundMixerDigitalInputChanged(pCard);
    KeReleaseMutex(&pCard->DeviceMutex, FALSE);
}

static VOID TvoxDigitalInputDpc(PKDPC Dpc, PVOID Context, PVOID Argument1, PVOID Argument2) {
    (void)Dpc;
    (void)Argument1;
    (void)Argument2;
    PCARD_INSTANCE pCard = (PCARD_INSTANCE)Context;
    CARD_WAVE* cw = pCard->Wave;
    // A work item must not be queued a second time while it is still waiting. Changes that arrive
    // in that time are covered by the run already pending, because the worker has not started yet.
    if (cw->DigitalInputWorkQueued) return;
    cw->DigitalInputWorkQueued = TRUE;
    ExQueueWorkItem(&cw->DigitalInputWork, DelayedWorkQueue);
}

// Wipes the whole wave state, including the lock and both queues, so it must not run while a
// stream is in use. The device object pointers are copied here, so they have to be filled in
// beforehand; one that is still NULL makes TvoxWaveLineNotify do nothing for that stream.
NTSTATUS TvoxInitWave(PCARD_INSTANCE pCard) {
    CARD_WAVE* cw = pCard->Wave;
    RtlZeroMemory(cw, sizeof(*cw));
    KeInitializeSpinLock(&cw->Lock);
    KeInitializeDpc(&cw->DigitalInputDpc, TvoxDigitalInputDpc, pCard);
    ExInitializeWorkItem(&cw->DigitalInputWork, TvoxDigitalInputWorker, pCard);
    // Play is set before the loop because the loop uses it to choose the device index. The input
    // stream keeps the FALSE left by the zeroing.
    cw->Out.Play = TRUE;
    cw->Out.State = WAVE_DD_PLAY;
    cw->In.State = WAVE_DD_STOP;
    WAVE_INFO* Both[2] = {&cw->In, &cw->Out};
    for (WAVE_INFO* w : Both) {
        w->pCard = pCard;
        w->DeviceObject = pCard->pDeviceObject[w->Play ? WaveOutDeviceIndex : WaveInDeviceIndex];
        // Until a client sets a format, both streams stand at 11025 Hz, 8-bit mono.
        w->SamplesPerSec = 11025;
        w->BitsPerSample = 8;
        w->Channels = 1;
        // Both streams get a pointer to the same lock, so holding w->Lock for one also excludes
        // work on the other.
        TvoxInitWaveJobs(w, &cw->Lock);
        TvoxSetSMABufferSize(w);
    }
    return STATUS_SUCCESS;
}

/* Tells the mixer that the device's line changed: 0 opened or closed, 1 a low-priority
   recorder displaced or restored. */
VOID TvoxWaveLineNotify(PWAVE_INFO w, UCHAR Code) {
    if (w->DeviceObject == NULL) return;
    PLOCAL_DEVICE_INFO pLDI = SoundDeviceInfo(w->DeviceObject);
    if (pLDI->LineNotify != NULL) pLDI->LineNotify(pLDI, Code);
}

/* Handles one DSP message at interrupt time. */
VOID SoundHandleDSPMessage(PCARD_INSTANCE pCard, USHORT Message) {
    // The high byte selects the message type and the low byte carries its argument: 0x1203 would
    // be type 0x12 with argument 0x03. Only the wave messages pass the argument on.
    UCHAR Type = (UCHAR)(Message >> 8);
    switch (Type) {
        case DSP_MSG_COMMAND_DONE:
            KeSetEvent(&pCard->CommandEvents[0], 0, FALSE);
            break;
        case DSP_MSG_PLAY_DONE:
        case DSP_MSG_RECORD_DONE:
        case DSP_MSG_PLAY_END:
            TvoxWaveMessage(pCard, Type, (UCHAR)Message);
            break;
        case DSP_MSG_DAT_CHANGED:
            // The worker cannot be queued directly at interrupt level, so the path is interrupt,
            // DPC, work item. Inserting a DPC that is already queued has no effect, so a burst of
            // changes collapses into one.
            KeInsertQueueDpc(&pCard->Wave->DigitalInputDpc, NULL, NULL);
            break;
        case DSP_MSG_MIDI_INPUT: {
            PDEVICE_OBJECT In = pCard->pDeviceObject[ExtInDeviceIndex];
            // The input port may have no device object, in which case the message is dropped.
            // Otherwise the reading is left to that device's DPC.
            if (In != NULL) IoRequestDpc(In, NULL, NULL);
            break;
        }
        default:
            break;
    }
}

/* Checks a WAVEFORMATEX against what the device can play or record now. */
static NTSTATUS SoundQueryFormat(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION s,
                                 SOUND_WAVEFORMATEX* Format) {
    ULONG Length = s->Parameters.DeviceIoControl.InputBufferLength;
    // 16 bytes is the plain PCM form, which ends after wBitsPerSample and has no cbSize.
    if (Length < 16) return STATUS_BUFFER_TOO_SMALL;
    RtlZeroMemory(Format, sizeof(*Format));
    // At most 18 bytes are copied, so a longer format cannot overrun the structure. With a 16-byte
    // input, cbSize keeps the zero set above.
    RtlCopyMemory(Format, Irp->AssociatedIrp.SystemBuffer, Length < 18 ? Length : 18);
    // A non-PCM format must really contain the extra bytes it announces: with cbSize 32 the input
    // has to be at least 50 bytes long. Such a format is still refused below, but with a different
    // status.
    if (Format->wFormatTag != 1 && Length < 18u + Format->cbSize) return STATUS_BUFFER_TOO_SMALL;
    ULONG Bits = Format->wBitsPerSample;
    ULONG Rate = Format->nSamplesPerSec;
    if (Format->nChannels < 1 || Format->nChannels > 2) return STATUS_NOT_SUPPORTED;
    if (WaveInfo(pLDI)->Play) {
        /* Only PCM reaches the play buffers: the DSP plays every job as PCM. */
        if (Format->wFormatTag != 1) return STATUS_NOT_SUPPORTED;
        if (Bits != 8 && Bits != 16 && Bits != 24) return STATUS_NOT_SUPPORTED;
        if (Rate < 8000 || Rate > 48000) return STATUS_NOT_SUPPORTED;
        return STATUS_SUCCESS;
    }
    if (Format->wFormatTag != 1) return STATUS_NOT_SUPPORTED;
    PCARD_INSTANCE pCard = pLDI->pCard;
    // The answer for recording depends on the source selected at this moment, so a format accepted
    // once can be refused after the mixer switches source.
    switch (SoundRecordSource(pCard)) {
        /* With no source selected (a fresh card) the analogue input is recorded. */
        case RecordSourceNone:
        case RecordSourceAnalogue:
            if (Bits != 8 && Bits != 16 && Bits != 24) return STATUS_NOT_SUPPORTED;
            if (Rate < 8000 || Rate > 48000) return STATUS_NOT_SUPPORTED;
            return STATUS_SUCCESS;
        case RecordSourceDigital:
            if (Bits != 16 && Bits != 24) return STATUS_NOT_SUPPORTED;
            // The rate of a digital signal is set by its sender, so only an exact match with the
            // rate being received is accepted.
            if (Rate != GetCurrDATRecvSampleRate(&pCard->Hw)) return STATUS_NOT_SUPPORTED;
            return STATUS_SUCCESS;
        case RecordSourceSynth:
            if (Bits != 16 && Bits != 24) return STATUS_NOT_SUPPORTED;
            // Boards whose low three BoardInfo bits are all set record the synthesizer at 48000 Hz
            // only. The same test in IOCTL_WAVE_SET_FORMAT decides whether the synthesizer's rate
            // is switched, so the two have to stay in step.
            if ((pCard->Hw.BoardInfo & 7) == 7)
                return Rate == 48000 ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
            return (Rate == 44100 || Rate == 48000) ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
    }
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS SoundWaveOutGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    SOUND_WAVEOUTCAPS Caps;
    // Zeroing first means the reserved field and the unused tail of the name do not carry old
    // stack contents out to the caller.
    RtlZeroMemory(&Caps, sizeof(Caps));
    Caps.wMid = ZEL_MANUFACTURER_ID;
    Caps.wPid = ZEL_PID_WAVEOUT;
    Caps.vDriverVersion = ZEL_DRIVER_VERSION;
    SoundSetNameId(Caps.szPname, SoundCardStringId(pLDI, IDS_WAVEOUT_PNAME));
    // These twelve bits are the standard formats at 11.025, 22.05 and 44.1 kHz, in mono and
    // stereo, with 8 and 16 bits. The 24-bit and 48000 Hz formats that SoundQueryFormat accepts
    // have no bit here and are found by querying.
    Caps.dwFormats = 0xFFF;
    Caps.wChannels = 2;
    // Volume, separate left and right volume, and sample-accurate position. The pitch and
    // playback-rate bits stay clear, in line with the STATUS_NOT_SUPPORTED that those requests
    // get.
    Caps.dwSupport = 0x2C;
    return SoundCopyCaps(Irp, IrpStack, &Caps, sizeof(Caps));
}

NTSTATUS SoundWaveInGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    SOUND_WAVEINCAPS Caps;
    RtlZeroMemory(&Caps, sizeof(Caps));
    Caps.wMid = ZEL_MANUFACTURER_ID;
    Caps.wPid = ZEL_PID_WAVEIN;
    Caps.vDriverVersion = ZEL_DRIVER_VERSION;
    SoundSetNameId(Caps.szPname, SoundCardStringId(pLDI, IDS_WAVEIN_PNAME));
    Caps.dwFormats = 0xFFF;
    Caps.wChannels = 2;
    return SoundCopyCaps(Irp, IrpStack, &Caps, sizeof(Caps));
}

static NTSTATUS TvoxSetWaveOutputState(PWAVE_INFO w, ULONG State) {
    GetDSPStatus(&w->pCard->Hw);
    switch (State) {
        // Stopping acts as a pause: queued writes and BytesCompleted are kept, so a later play
        // request carries on from there.
        case WAVE_DD_STOP:
            TvoxStopDSP(w);
            w->State = WAVE_DD_STOP;
            return STATUS_SUCCESS;
        case WAVE_DD_PLAY:
            // The state is stored before the start call. TvoxWaveData calls the same start routine
            // whatever the state is, so the state has to be current by then.
            w->State = WAVE_DD_PLAY;
            TvoxStartWaveDevice(w);
            return STATUS_SUCCESS;
        // The DSP is stopped before the queued writes are cancelled, so that it is not still
        // playing from them. The position returns to zero and the state ends as playing, not
        // stopped, so the next write needs no new state request.
        case WAVE_DD_RESET:
            TvoxStopDSP(w);
            TvoxResetOutput(w, STATUS_CANCELLED);
            w->BytesCompleted = 0;
            w->State = WAVE_DD_PLAY;
            return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

/* Stops recording and hands over what was recorded, also a partly filled request. */
VOID TvoxStopRecording(PWAVE_INFO w) {
    TvoxStopDSP(w);
    KIRQL OldIrql;
    // The DSP is already stopped, so no further data arrives while the last of it is moved into
    // the waiting reads. The current read is completed early only if TvoxFillInputBuffers returns
    // FALSE.
    KeAcquireSpinLock(w->Lock, &OldIrql);
    if (!TvoxFillInputBuffers(w)) TvoxCompleteCurrentInput(w);
    KeReleaseSpinLock(w->Lock, OldIrql);
}

static NTSTATUS TvoxSetWaveInputState(PWAVE_INFO w, ULONG State) {
    switch (State) {
        case WAVE_DD_STOP:
            TvoxStopRecording(w);
            w->State = WAVE_DD_STOP;
            return STATUS_SUCCESS;
        case WAVE_DD_RECORD:
            // A repeated record request succeeds without starting the device a second time.
            if (w->State != WAVE_DD_RECORD) {
                w->State = WAVE_DD_RECORD;
                TvoxStartWaveDevice(w);
            }
            return STATUS_SUCCESS;
        // Unlike a stop, a reset does not hand over recorded data: waiting reads end as cancelled.
        // CurrentIrp is cleared with them so that it does not keep naming a finished request.
        case WAVE_DD_RESET:
            TvoxStopDSP(w);
            SoundFreeQ(&w->Queue, STATUS_CANCELLED);
            w->CurrentIrp = NULL;
            w->BytesCompleted = 0;
            w->State = WAVE_DD_STOP;
            return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

static NTSTATUS TvoxIoctlGetPosition(PWAVE_INFO w, PIRP Irp, ULONG OutLength) {
    if (OutLength < sizeof(WAVE_DD_POSITION)) return STATUS_BUFFER_TOO_SMALL;
    ULONGLONG Bytes = w->BytesCompleted;
    // While playing, the completed total lacks the part of the current job already heard. Both
    // numbers are read under the lock, so a job finishing in between is neither counted twice nor
    // missed.
    if (w->Play && w->Running) {
        KIRQL OldIrql;
        KeAcquireSpinLock(w->Lock, &OldIrql);
        Bytes = w->BytesCompleted + TvoxPlayedOfCurrentJob(w);
        KeReleaseSpinLock(w->Lock, OldIrql);
    }
    PWAVE_DD_POSITION p = (PWAVE_DD_POSITION)Irp->AssociatedIrp.SystemBuffer;
    // Frame is in bits, which is why the byte count is multiplied by 8. For 16-bit stereo it is
    // 32, so 176400 bytes give 176400 * 8 / 32 = 44100 samples. The product is formed in 64 bits,
    // and a zero frame size yields 0 rather than a division by zero.
    ULONG Frame = w->BitsPerSample * w->Channels;
    // The reply holds 32-bit counts, so ByteCount wraps at 4 GB. SampleCount is worked out from
    // the full 64-bit value before it is cut down.
    p->ByteCount = (ULONG)Bytes;
    p->SampleCount = Frame == 0 ? 0 : (ULONG)(Bytes * 8 / Frame);
    Irp->IoStatus.Information = sizeof(WAVE_DD_POSITION);
    return STATUS_SUCCESS;
}

/* Sets the converter's calibration mode and rate, skipping a repeat of the last one sent. */
static BOOLEAN CalibrateAD(PSOUND_HARDWARE pHw, ULONG Mode, ULONG Rate) {
    if (pHw->CalibrationValid && pHw->CalibrationMode == Mode && pHw->CalibrationRate == Rate) {
        return TRUE;
    }
    // The mutex spans the read, both writes and the command, so no other holder can change the
    // shared words before the DSP has been told to use them.
    KeWaitForSingleObject(pHw->HwMutex, Executive, KernelMode, FALSE, NULL);
    USHORT Word = SmaBank0ReadWord(pHw, SMA_CALIBRATION_MODE);
    // Only bit 0 belongs to the mode, and the rest of the word is preserved. Mode 1 sets the bit;
    // any other mode clears it.
    Word = (USHORT)((Word & ~1u) | (Mode == 1 ? 1u : 0u));
    SmaBank0WriteWord(pHw, SMA_CALIBRATION_MODE, Word);
    SmaBank0WriteWord(pHw, SMA_CALIBRATION_RATE, (USHORT)Rate);
    BOOLEAN Ok = SendHostWordCommand(pHw, DSP_SUB_RECORD_SYNTH);
    KeReleaseMutex(pHw->HwMutex, FALSE);
    // A failed command leaves the remembered values invalid, so the same request is sent again
    // next time instead of being skipped.
    pHw->CalibrationValid = Ok;
    pHw->CalibrationMode = Mode;
    pHw->CalibrationRate = Rate;
    return Ok;
}

/* Input: bits 0-7 the calibration mode, bits 16-31 the sample rate. */
static NTSTATUS TvCalibrate(PWAVE_INFO w, PIRP Irp, PIO_STACK_LOCATION s) {
    // The dispatcher routes internal device control here as well, and this request is refused in
    // that form.
    if (s->MajorFunction != IRP_MJ_DEVICE_CONTROL) return STATUS_INVALID_DEVICE_REQUEST;
    if (s->Parameters.DeviceIoControl.InputBufferLength < sizeof(ULONG)) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    // Calibration is refused while this stream is running.
    if (w->Running) return STATUS_DEVICE_BUSY;
    ULONG Value = *(PULONG)Irp->AssociatedIrp.SystemBuffer;
    // For example, 0xBB800001 means mode 1 at 0xBB80 = 48000 Hz. Bits 8 to 15 are ignored.
    if (!CalibrateAD(&w->pCard->Hw, Value & 0xFF, Value >> 16)) return STATUS_UNSUCCESSFUL;
    return STATUS_SUCCESS;
}

static NTSTATUS TvoxWaveDeviceControl(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION s) {
    PWAVE_INFO w = WaveInfo(pLDI);
    BOOLEAN Writer = SoundIsWriter(s);
    ULONG Code = s->Parameters.DeviceIoControl.IoControlCode;
    ULONG In = s->Parameters.DeviceIoControl.InputBufferLength;
    ULONG Out = s->Parameters.DeviceIoControl.OutputBufferLength;
    PVOID Buffer = Irp->AssociatedIrp.SystemBuffer;

    /* A reader may ask only for capabilities, format queries and calibration, may watch the
       volume, and may set or read it while no writer holds the device without sharing write
       access. */
    if (!Writer) {
        // Volume requests from a reader depend only on PreventVolumeSetting; other codes have to
        // be on the list below.
        BOOLEAN Volume = Code == IOCTL_WAVE_SET_VOLUME || Code == IOCTL_WAVE_GET_VOLUME;
        if (Volume
                ? pLDI->PreventVolumeSetting
                : Code != IOCTL_WAVE_GET_CAPABILITIES && Code != IOCTL_WAVE_QUERY_FORMAT &&
                      Code != IOCTL_WAVE_CALIBRATE_AD && Code != IOCTL_SOUND_GET_CHANGED_VOLUME) {
            return STATUS_INVALID_DEVICE_REQUEST;
        }
    }
    switch (Code) {
        case IOCTL_WAVE_QUERY_FORMAT:
        case IOCTL_WAVE_SET_FORMAT: {
            SOUND_WAVEFORMATEX Format;
            // Query and set share one check, and nothing is stored unless it succeeds, so a
            // refused format leaves the previous one in force.
            NTSTATUS Status = SoundQueryFormat(pLDI, Irp, s, &Format);
            if (NT_SUCCESS(Status) && Code == IOCTL_WAVE_SET_FORMAT &&
                TvoxIsDisplacedOwner(w, s->FileObject)) {
                // A displaced low-priority recorder changes only its saved format, so the recorder
                // now using the device is not disturbed.
                w->SavedRate = Format.nSamplesPerSec;
                w->SavedBits = Format.wBitsPerSample;
                w->SavedChannels = Format.nChannels;
            } else if (NT_SUCCESS(Status) && Code == IOCTL_WAVE_SET_FORMAT) {
                w->SamplesPerSec = Format.nSamplesPerSec;
                w->BitsPerSample = Format.wBitsPerSample;
                w->Channels = Format.nChannels;
                /* Recording the synthesizer: it plays at the rate being recorded. */
                PCARD_INSTANCE pCard = pLDI->pCard;
                if (!w->Play && SoundRecordSource(pCard) == RecordSourceSynth &&
                    (pCard->Type & CardTypeZel) && (pCard->Hw.BoardInfo & 7) != 7) {
                    // SoundQueryFormat has let only 44100 and 48000 through for this source, so
                    // the value 2 here stands for 44100.
                    SoundSetSynthRate(pCard, Format.nSamplesPerSec == 48000 ? 1 : 2);
                }
            }
            return Status;
        }
        case IOCTL_WAVE_GET_CAPABILITIES:
            // The call goes through the device's own init record, which lets output and input
            // share this handler while reporting different structures.
            return pLDI->DeviceInit->DevCapsRoutine(pLDI, Irp, s);
        case IOCTL_WAVE_SET_STATE:
            if (In < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
            if (TvoxIsDisplacedOwner(w, s->FileObject)) {
                /* Only remembered; it takes effect when the recorder gets the device back. */
                ULONG Wanted = *(PULONG)Buffer;
                if (Wanted == WAVE_DD_RESET) {
                    // Only the displaced owner's saved reads are cancelled; the active recorder's
                    // queue is untouched. A reset then counts as a stop, as it does for a recorder
                    // that holds the device.
                    SoundFreeQ(&w->SavedQueue, STATUS_CANCELLED);
                    Wanted = WAVE_DD_STOP;
                }
                if (Wanted != WAVE_DD_STOP && Wanted != WAVE_DD_RECORD) {
                    return STATUS_INVALID_PARAMETER;
                }
                w->SavedState = Wanted;
                return STATUS_SUCCESS;
            }
            return w->Play ? TvoxSetWaveOutputState(w, *(PULONG)Buffer)
                           : TvoxSetWaveInputState(w, *(PULONG)Buffer);
        // An output that is in the playing state but has nothing running reports 0. In every other
        // case the stored state is returned.
        case IOCTL_WAVE_GET_STATE:
            if (Out < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
            *(PULONG)Buffer = w->Play && w->State == WAVE_DD_PLAY && !w->Running ? 0 : w->State;
            Irp->IoStatus.Information = sizeof(ULONG);
            return STATUS_SUCCESS;
        case IOCTL_WAVE_GET_POSITION:
            return TvoxIoctlGetPosition(w, Irp, Out);
        case IOCTL_WAVE_SET_VOLUME: {
            if (!w->Play) return STATUS_NOT_SUPPORTED;
            NTSTATUS Status = SoundIoctlSetVolume(pLDI, Irp, s);
            /* The volume lives in the mixer; clients waiting for it to change are answered
               here. */
            if (NT_SUCCESS(Status)) SoundVolumeNotify(pLDI);
            return Status;
        }
        case IOCTL_WAVE_GET_VOLUME:
            if (!w->Play) return STATUS_NOT_SUPPORTED;
            return SoundIoctlGetVolume(pLDI, Irp, s);
        case IOCTL_SOUND_GET_CHANGED_VOLUME:
            return SoundIoctlGetChangedVolume(pLDI, Irp, s);
        case IOCTL_WAVE_SET_PITCH:
        case IOCTL_WAVE_GET_PITCH:
        case IOCTL_WAVE_SET_PLAYBACK_RATE:
        case IOCTL_WAVE_GET_PLAYBACK_RATE:
            return STATUS_NOT_SUPPORTED;
        case IOCTL_WAVE_SET_LOW_PRIORITY:
            return TvoxIoctlSetLowPriority(w, s);
        case IOCTL_WAVE_CALIBRATE_AD:
            return TvCalibrate(w, Irp, s);
    }
    return STATUS_INVALID_DEVICE_REQUEST;
}

/* Queues a read or write and gets the data moving. */
static NTSTATUS TvoxWaveData(PWAVE_INFO w, PIRP Irp, PIO_STACK_LOCATION s) {
    ULONG Length = w->Play ? s->Parameters.Write.Length : s->Parameters.Read.Length;
    // With nothing ahead of it, an empty request finishes at once. Otherwise it is queued like the
    // others, so that it completes in order behind the data already waiting.
    if (Length == 0 && IsListEmpty(&w->Queue) && IsListEmpty(&w->InBuffers)) {
        return STATUS_SUCCESS;
    }
    /* Play: bytes still to be played; record: bytes already filled. */
    Irp->Tail.Overlay.DriverContext[0] = (PVOID)(ULONG_PTR)(w->Play ? Length : 0);
    // The request is marked pending before it is queued, because once in the queue it can be
    // cancelled or completed at any moment. From then on it must not be touched here, and
    // STATUS_PENDING has to be returned.
    IoMarkIrpPending(Irp);
    if (TvoxIsDisplacedOwner(w, s->FileObject)) {
        // The reads of a displaced recorder wait in its saved queue and the device is not started
        // for them.
        SoundAddIrpToCancellableQ(&w->SavedQueue, Irp, FALSE);
        return STATUS_PENDING;
    }
    SoundAddIrpToCancellableQ(&w->Queue, Irp, FALSE);
    TvoxStartWaveDevice(w);
    return STATUS_PENDING;
}

// Ends the writer's use of the device. The hardware is stopped first, then the remaining requests
// are cancelled, and only then are the ownership fields cleared.
static VOID TvoxWaveCleanup(PLOCAL_DEVICE_INFO pLDI, PWAVE_INFO w, PFILE_OBJECT FileObject) {
    if (w->Play) {
        TvoxStopDSP(w);
        TvoxResetOutput(w, STATUS_CANCELLED);
    } else {
        TvoxStopDSP(w);
        SoundFreeQ(&w->Queue, STATUS_CANCELLED);
        w->CurrentIrp = NULL;
        // The low-priority mark belongs to the file being closed, so it is dropped only if this
        // file set it. A displaced recorder's mark survives for the restore below.
        if (w->LowPriorityOwner == FileObject) w->LowPriorityOwner = NULL;
    }
    w->Writer = NULL;
    w->State = 0;
    // With the writer gone, readers may set and read the volume again.
    pLDI->PreventVolumeSetting = FALSE;
    pLDI->DeviceInit->ExclusionRoutine(pLDI, SoundExcludeClose);
    TvoxWaveLineNotify(w, 0);
    // This comes last because the displaced recorder gets the device back here, and the clearing
    // above would otherwise wipe out its restored stream.
    if (w->Displaced) TvoxRestoreLowPriority(w);
}

NTSTATUS TvoxWaveDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    PWAVE_INFO w = WaveInfo(pLDI);
    switch (IrpStack->MajorFunction) {
        case IRP_MJ_CREATE: {
            NTSTATUS Status = SoundSetShareAccess(pLDI, IrpStack);
            // An open without write access leaves the stream alone, so a volume or capabilities
            // client does not disturb playback or recording.
            if (NT_SUCCESS(Status) && SoundIsWriter(IrpStack)) {
                // A new recorder pushes aside a low-priority one that currently holds the input.
                // There is room for just one displaced recorder, hence the Displaced test. The
                // save has to happen before the lines below overwrite Writer, State and the
                // position.
                if (!w->Play && w->LowPriorityOwner != NULL && !w->Displaced &&
                    w->Writer == w->LowPriorityOwner) {
                    TvoxSaveLowPriority(w);
                }
                w->Writer = IrpStack->FileObject;
                // An output starts out in the playing state, so the first write is enough to begin
                // playback. An input waits for an explicit record request.
                w->State = w->Play ? WAVE_DD_PLAY : WAVE_DD_STOP;
                w->CurrentIrp = NULL;
                w->BytesCompleted = 0;
                TvoxInitializeDAQueue(w, TRUE);
                TvoxWaveLineNotify(w, 0);
            }
            return Status;
        }
        // The stream was already released at IRP_MJ_CLEANUP, which arrives when the last handle is
        // closed, so nothing is left to do.
        case IRP_MJ_CLOSE:
            return STATUS_SUCCESS;
        case IRP_MJ_READ:
        case IRP_MJ_WRITE:
            if (!SoundIsWriter(IrpStack)) return STATUS_ACCESS_DENIED;
            // Refuses a read on the output (TRUE == TRUE) and a write on the input (FALSE ==
            // FALSE). The comparison relies on Play holding exactly TRUE or FALSE, not just some
            // nonzero value.
            if ((IrpStack->MajorFunction == IRP_MJ_READ) == w->Play) return STATUS_NOT_SUPPORTED;
            return TvoxWaveData(w, Irp, IrpStack);
        case IRP_MJ_DEVICE_CONTROL:
        case IRP_MJ_INTERNAL_DEVICE_CONTROL:
            return TvoxWaveDeviceControl(pLDI, Irp, IrpStack);
        case IRP_MJ_CLEANUP:
            // A displaced recorder that closes gives up only its saved state; the recorder now
            // holding the device carries on.
            if (TvoxIsDisplacedOwner(w, IrpStack->FileObject)) {
                TvoxFreeLowPriority(w);
            } else if (SoundIsWriter(IrpStack) && w->Writer == IrpStack->FileObject) {
                TvoxWaveCleanup(pLDI, w, IrpStack->FileObject);
            }
            return STATUS_SUCCESS;
    }
    return STATUS_INVALID_DEVICE_REQUEST;
}
