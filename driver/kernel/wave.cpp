/*
 * The card's wave-out and wave-in devices: opening, formats, capabilities, states, position
 * and volume, and the DSP messages that reach them.
 */
#include "driver.h"

/* Per-direction wave data, owned by the card. */
typedef struct _WAVE_INFO {
    BOOLEAN Play;
    ULONG State;
    ULONG SamplesPerSec;
    ULONG BitsPerSample;
    ULONG Channels;
    ULONGLONG BytesCompleted;
    PFILE_OBJECT Writer;
} WAVE_INFO, *PWAVE_INFO;

typedef struct _CARD_WAVE {
    WAVE_INFO In;
    WAVE_INFO Out;
} CARD_WAVE;

static CARD_WAVE CardWave[ZEL_MAX_CARDS];

#pragma pack(push, 1)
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
static_assert(sizeof(SOUND_WAVEOUTCAPS) == 84);
static_assert(sizeof(SOUND_WAVEINCAPS) == 80);

static PWAVE_INFO WaveInfo(PLOCAL_DEVICE_INFO pLDI) {
    return (PWAVE_INFO)pLDI->DeviceSpecificData;
}

PVOID SoundDeviceData(PCARD_INSTANCE pCard, ULONG Index) {
    if (Index == WaveInDeviceIndex) return &CardWave[pCard->CardNumber].In;
    if (Index == WaveOutDeviceIndex) return &CardWave[pCard->CardNumber].Out;
    return SoundMidiPortData(pCard, Index);
}

NTSTATUS TvoxInitWave(PCARD_INSTANCE pCard) {
    CARD_WAVE* w = &CardWave[pCard->CardNumber];
    RtlZeroMemory(w, sizeof(*w));
    w->Out.Play = TRUE;
    w->Out.State = WAVE_DD_PLAY;
    w->In.State = WAVE_DD_STOP;
    WAVE_INFO* Both[2] = {&w->In, &w->Out};
    for (WAVE_INFO* i : Both) {
        i->SamplesPerSec = 11025;
        i->BitsPerSample = 8;
        i->Channels = 1;
    }
    return STATUS_SUCCESS;
}

BOOLEAN TvoxLowPriorityDisplaceable(PLOCAL_DEVICE_INFO pLDI) {
    (void)pLDI;
    return FALSE;
}

BOOLEAN TvoxKeepInUse(PLOCAL_DEVICE_INFO pLDI) {
    (void)pLDI;
    return FALSE;
}

/* Handles one DSP message at interrupt time. */
VOID SoundHandleDSPMessage(PCARD_INSTANCE pCard, USHORT Message) {
    UCHAR Type = (UCHAR)(Message >> 8);
    switch (Type) {
        case DSP_MSG_COMMAND_DONE:
            KeSetEvent(&pCard->CommandEvents[0], 0, FALSE);
            break;
        case DSP_MSG_MIDI_INPUT: {
            PDEVICE_OBJECT In = pCard->pDeviceObject[ExtInDeviceIndex];
            if (In != NULL) IoRequestDpc(In, NULL, NULL);
            break;
        }
        default:
            break;
    }
}

VOID TvoxWaveDeferred(PKDPC Dpc, PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context) {
    (void)Dpc;
    (void)DeviceObject;
    (void)Irp;
    (void)Context;
}

/* Checks a WAVEFORMATEX against what the device can play or record now. */
static NTSTATUS SoundQueryFormat(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION s,
                                 SOUND_WAVEFORMATEX* Format) {
    ULONG Length = s->Parameters.DeviceIoControl.InputBufferLength;
    if (Length < 16) return STATUS_BUFFER_TOO_SMALL;
    RtlZeroMemory(Format, sizeof(*Format));
    RtlCopyMemory(Format, Irp->AssociatedIrp.SystemBuffer, Length < 18 ? Length : 18);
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
    switch (SoundRecordSource(pCard)) {
        case RecordSourceAnalogue:
            if (Bits != 8 && Bits != 16 && Bits != 24) return STATUS_NOT_SUPPORTED;
            if (Rate < 8000 || Rate > 48000) return STATUS_NOT_SUPPORTED;
            return STATUS_SUCCESS;
        case RecordSourceDigital:
            if (Bits != 16 && Bits != 24) return STATUS_NOT_SUPPORTED;
            if (Rate != GetCurrDATRecvSampleRate(&pCard->Hw)) return STATUS_NOT_SUPPORTED;
            return STATUS_SUCCESS;
        case RecordSourceSynth:
            if (Bits != 16 && Bits != 24) return STATUS_NOT_SUPPORTED;
            if ((pCard->Hw.BoardInfo & 7) == 7)
                return Rate == 48000 ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
            return (Rate == 44100 || Rate == 48000) ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
    }
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS SoundWaveOutGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    SOUND_WAVEOUTCAPS Caps;
    RtlZeroMemory(&Caps, sizeof(Caps));
    Caps.wMid = ZEL_MANUFACTURER_ID;
    Caps.wPid = ZEL_PID_WAVEOUT;
    Caps.vDriverVersion = ZEL_DRIVER_VERSION;
    SoundSetNameId(Caps.szPname, SoundCardStringId(pLDI, IDS_WAVEOUT_PNAME));
    Caps.dwFormats = 0xFFF;
    Caps.wChannels = 2;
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

static NTSTATUS TvoxWaveDeviceControl(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION s) {
    PWAVE_INFO w = WaveInfo(pLDI);
    BOOLEAN Writer = SoundIsWriter(s);
    ULONG Code = s->Parameters.DeviceIoControl.IoControlCode;
    ULONG Out = s->Parameters.DeviceIoControl.OutputBufferLength;
    PVOID Buffer = Irp->AssociatedIrp.SystemBuffer;

    /* A reader may ask only for capabilities, format queries and the volume. */
    if (!Writer && Code != IOCTL_WAVE_GET_CAPABILITIES && Code != IOCTL_WAVE_QUERY_FORMAT &&
        Code != IOCTL_WAVE_CALIBRATE_AD && Code != IOCTL_WAVE_SET_VOLUME &&
        Code != IOCTL_WAVE_GET_VOLUME && Code != IOCTL_SOUND_GET_CHANGED_VOLUME) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    switch (Code) {
        case IOCTL_WAVE_QUERY_FORMAT:
        case IOCTL_WAVE_SET_FORMAT: {
            SOUND_WAVEFORMATEX Format;
            NTSTATUS Status = SoundQueryFormat(pLDI, Irp, s, &Format);
            if (NT_SUCCESS(Status) && Code == IOCTL_WAVE_SET_FORMAT) {
                w->SamplesPerSec = Format.nSamplesPerSec;
                w->BitsPerSample = Format.wBitsPerSample;
                w->Channels = Format.nChannels;
                /* Recording the synthesizer: it plays at the rate being recorded. */
                PCARD_INSTANCE pCard = pLDI->pCard;
                if (!w->Play && SoundRecordSource(pCard) == RecordSourceSynth &&
                    (pCard->Type & CardTypeZel) && (pCard->Hw.BoardInfo & 7) != 7) {
                    SoundSetSynthRate(pCard, Format.nSamplesPerSec == 48000 ? 1 : 2);
                }
            }
            return Status;
        }
        case IOCTL_WAVE_GET_CAPABILITIES:
            return pLDI->DeviceInit->DevCapsRoutine(pLDI, Irp, s);
        case IOCTL_WAVE_GET_STATE:
            if (Out < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
            *(PULONG)Buffer = w->Play && w->State == WAVE_DD_PLAY ? 0 : w->State;
            Irp->IoStatus.Information = sizeof(ULONG);
            return STATUS_SUCCESS;
        case IOCTL_WAVE_GET_POSITION: {
            if (Out < sizeof(WAVE_DD_POSITION)) return STATUS_BUFFER_TOO_SMALL;
            PWAVE_DD_POSITION p = (PWAVE_DD_POSITION)Buffer;
            p->ByteCount = (ULONG)w->BytesCompleted;
            p->SampleCount = (ULONG)(w->BytesCompleted * 8 / (w->BitsPerSample * w->Channels));
            Irp->IoStatus.Information = sizeof(WAVE_DD_POSITION);
            return STATUS_SUCCESS;
        }
        case IOCTL_WAVE_SET_VOLUME:
            if (!w->Play) return STATUS_NOT_SUPPORTED;
            return SoundIoctlSetVolume(pLDI, Irp, s);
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
    }
    /* Moving sample data (states, low priority, calibration) is not built yet. */
    return STATUS_NOT_IMPLEMENTED;
}

NTSTATUS TvoxWaveDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    PWAVE_INFO w = WaveInfo(pLDI);
    switch (IrpStack->MajorFunction) {
        case IRP_MJ_CREATE: {
            NTSTATUS Status = SoundSetShareAccess(pLDI, IrpStack);
            if (NT_SUCCESS(Status) && SoundIsWriter(IrpStack)) {
                w->Writer = IrpStack->FileObject;
                w->State = w->Play ? WAVE_DD_PLAY : WAVE_DD_STOP;
                w->BytesCompleted = 0;
            }
            return Status;
        }
        case IRP_MJ_CLOSE:
            return STATUS_SUCCESS;
        case IRP_MJ_READ:
        case IRP_MJ_WRITE:
            if (!SoundIsWriter(IrpStack)) return STATUS_ACCESS_DENIED;
            if ((IrpStack->MajorFunction == IRP_MJ_READ) == w->Play) return STATUS_NOT_SUPPORTED;
            return STATUS_NOT_IMPLEMENTED;
        case IRP_MJ_DEVICE_CONTROL:
        case IRP_MJ_INTERNAL_DEVICE_CONTROL:
            return TvoxWaveDeviceControl(pLDI, Irp, IrpStack);
        case IRP_MJ_CLEANUP:
            if (SoundIsWriter(IrpStack) && w->Writer == IrpStack->FileObject) {
                w->Writer = NULL;
                w->State = 0;
                pLDI->PreventVolumeSetting = FALSE;
                pLDI->DeviceInit->ExclusionRoutine(pLDI, SoundExcludeClose);
            }
            return STATUS_SUCCESS;
    }
    return STATUS_INVALID_DEVICE_REQUEST;
}
