/*
 * The card's MIDI devices: the daughterboard header and the external connector, run by the
 * DSP through the shared-memory MIDI queues, and the on-board synthesizer's MPU-401. Output
 * devices send the caller's bytes, with the driver's own messages put in front of them.
 */
#include "driver.h"

/* One MIDI port of the card (four DSP ports, two MPU-401 ports). */
typedef struct _MIDI_PORT {
    ULONG Key;
    BOOLEAN Mpu;
    UCHAR OutIndex;
    UCHAR InIndex;
    ULONG State; /* MIDI_DD_STOP or MIDI_DD_RECORD */
} MIDI_PORT, *PMIDI_PORT;

typedef struct _CARD_MIDI {
    MIDI_PORT Dsp[4];
    MIDI_PORT Mpu[2];
    UCHAR Routing;
    /* The synthesizer's pending volume and pan, and its pending sample-rate change. */
    BOOLEAN SynthVolumePending;
    UCHAR SynthVolume;
    UCHAR SynthPan;
    BOOLEAN SynthRatePending;
    UCHAR SynthRateCode;
} CARD_MIDI;

static CARD_MIDI CardMidi[ZEL_MAX_CARDS];

#define MIDI_PORT_KEY 0x6964694D /* "Midi" */

PVOID SoundMidiPortData(PCARD_INSTANCE pCard, ULONG Index) {
    CARD_MIDI* m = &CardMidi[pCard->CardNumber];
    switch (Index) {
        case HeaderOutDeviceIndex:
        case HeaderInDeviceIndex:
            return &m->Dsp[0];
        case ExtOutDeviceIndex:
        case ExtInDeviceIndex:
        case ExtIn1DeviceIndex:
            return &m->Dsp[1];
        case HeaderOut1DeviceIndex:
            return &m->Dsp[2];
        case ExtOut1DeviceIndex:
            return &m->Dsp[3];
        case MPU401OutDeviceIndex:
        case MPU401InDeviceIndex:
            return &m->Mpu[0];
        case MPU401Out1DeviceIndex:
            return &m->Mpu[1];
    }
    return NULL;
}

NTSTATUS SoundInitMidiPorts(PCARD_INSTANCE pCard, BOOLEAN MpuInCreated) {
    (void)MpuInCreated;
    CARD_MIDI* m = &CardMidi[pCard->CardNumber];
    RtlZeroMemory(m, sizeof(*m));
    static const UCHAR DspOut[4] = {HeaderOutDeviceIndex, ExtOutDeviceIndex, HeaderOut1DeviceIndex,
                                    ExtOut1DeviceIndex};
    static const UCHAR DspIn[4] = {HeaderInDeviceIndex, ExtInDeviceIndex, 0xFF, 0xFF};
    for (int i = 0; i < 4; i++) {
        m->Dsp[i].Key = MIDI_PORT_KEY;
        m->Dsp[i].OutIndex = DspOut[i];
        m->Dsp[i].InIndex = DspIn[i];
        m->Dsp[i].State = MIDI_DD_STOP;
    }
    for (int i = 0; i < 2; i++) {
        m->Mpu[i].Key = MIDI_PORT_KEY;
        m->Mpu[i].Mpu = TRUE;
        m->Mpu[i].OutIndex = (UCHAR)(MPU401OutDeviceIndex + i);
        m->Mpu[i].InIndex = i == 0 ? MPU401InDeviceIndex : 0xFF;
        m->Mpu[i].State = MIDI_DD_STOP;
    }
    m->Routing = MIDI_ROUTE_OUT_EXTERNAL;
    /* The synthesizer gets its sample rate (48 kHz) before the first bytes sent to it. */
    if (pCard->MPUUart) {
        m->SynthRatePending = TRUE;
        m->SynthRateCode = 1;
    }
    return STATUS_SUCCESS;
}

VOID SoundMidiFree(PCARD_INSTANCE pCard) { (void)pCard; }

/* Level 0-0xFFFF to the synthesizer's 0-127 volume, with the card's voice gain (127 without a
   card). */
static const UCHAR KurzLut[128] = {
    0,   6,   11,  20,  27,  33,  37,  41,  45,  48,  51,  54,  57,  59,  61,  63,  65,  67,  68,
    70,  71,  73,  74,  76,  77,  78,  79,  80,  81,  82,  84,  84,  85,  86,  87,  88,  89,  90,
    91,  91,  92,  93,  94,  94,  95,  96,  96,  97,  98,  98,  99,  100, 100, 101, 101, 102, 102,
    103, 103, 104, 105, 105, 106, 106, 106, 107, 107, 108, 108, 109, 109, 110, 110, 111, 111, 111,
    112, 112, 113, 113, 113, 114, 114, 114, 115, 115, 116, 116, 116, 117, 117, 117, 118, 118, 118,
    119, 119, 119, 120, 120, 120, 120, 121, 121, 121, 122, 122, 122, 123, 123, 123, 123, 124, 124,
    124, 124, 125, 125, 125, 125, 126, 126, 126, 127, 127, 127, 127, 127};

UCHAR KurzVolLinearToLog(ULONG VoiceGain, ULONG Level) {
    LONG r = (LONG)KurzLut[(Level / 512) & 127] + (LONG)VoiceGain - 127;
    return (UCHAR)(r < 0 ? 0 : r > 127 ? 127 : r);
}

/* Makes the synthesizer's volume and pan pending; they go out before its next bytes. */
VOID SetKurzVolume(PCARD_INSTANCE pCard, ULONG VoiceGain, ULONG Left, ULONG Right) {
    CARD_MIDI* m = &CardMidi[pCard->CardNumber];
    UCHAR Pan;
    if (Left == Right) {
        Pan = 63;
    } else if (Left == 0) {
        Pan = 127;
    } else if (Right == 0) {
        Pan = 0;
    } else {
        Pan = (UCHAR)(63 + ((Right >> 10) & 63) - ((Left >> 10) & 63));
    }
    m->SynthVolume = KurzVolLinearToLog(VoiceGain, Left > Right ? Left : Right);
    m->SynthPan = Pan;
    m->SynthVolumePending = TRUE;
}

VOID TvoxMidiInDeferred(PKDPC Dpc, PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context) {
    (void)Dpc;
    (void)DeviceObject;
    (void)Irp;
    (void)Context;
}

VOID SoundMidiInDeferred(PKDPC Dpc, PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context) {
    (void)Dpc;
    (void)DeviceObject;
    (void)Irp;
    (void)Context;
}

/* ---- Capabilities ---- */

#pragma pack(push, 1)
typedef struct {
    USHORT wMid;
    USHORT wPid;
    ULONG vDriverVersion;
    WCHAR szPname[32];
    USHORT wTechnology;
    USHORT wVoices;
    USHORT wNotes;
    USHORT wChannelMask;
    ULONG dwSupport;
} SOUND_MIDIOUTCAPS;

typedef struct {
    USHORT wMid;
    USHORT wPid;
    ULONG vDriverVersion;
    WCHAR szPname[32];
    ULONG dwSupport;
} SOUND_MIDIINCAPS;
#pragma pack(pop)
static_assert(sizeof(SOUND_MIDIOUTCAPS) == 84);
static_assert(sizeof(SOUND_MIDIINCAPS) == 76);

NTSTATUS TvoxMidiOutGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    SOUND_MIDIOUTCAPS Caps;
    RtlZeroMemory(&Caps, sizeof(Caps));
    Caps.wMid = ZEL_MANUFACTURER_ID;
    Caps.vDriverVersion = ZEL_DRIVER_VERSION;
    Caps.wChannelMask = 0xFFFF;
    ULONG Index = pLDI->DeviceIndex;
    if (Index == MPU401OutDeviceIndex || Index == MPU401Out1DeviceIndex) {
        Caps.wPid = ZEL_PID_MIDIOUT_MPU401;
        *(ULONG*)Caps.szPname = SoundCardStringId(pLDI, IDS_MIDIOUT_MPU401_PNAME);
        Caps.wTechnology = 1;
        Caps.dwSupport = 3;
    } else if (Index == HeaderOutDeviceIndex || Index == HeaderOut1DeviceIndex) {
        Caps.wPid = ZEL_PID_MIDIOUT_HEADER;
        *(ULONG*)Caps.szPname = SoundCardStringId(pLDI, IDS_MIDIOUT_HEADER_PNAME);
        Caps.wTechnology = 2;
        Caps.wVoices = 128;
        Caps.wNotes = 18;
        Caps.dwSupport = 1;
    } else {
        Caps.wPid = ZEL_PID_MIDIOUT_EXTERNAL;
        *(ULONG*)Caps.szPname = SoundCardStringId(pLDI, IDS_MIDIOUT_EXTERNAL_PNAME);
        Caps.wTechnology = 1;
    }
    return SoundCopyCaps(Irp, IrpStack, &Caps, sizeof(Caps));
}

NTSTATUS TvoxMidiInGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    SOUND_MIDIINCAPS Caps;
    RtlZeroMemory(&Caps, sizeof(Caps));
    Caps.wMid = ZEL_MANUFACTURER_ID;
    Caps.vDriverVersion = ZEL_DRIVER_VERSION;
    ULONG Index = pLDI->DeviceIndex;
    if (Index == MPU401InDeviceIndex || Index == MPU401In1DeviceIndex) {
        Caps.wPid = ZEL_PID_MIDIIN_MPU401;
        *(ULONG*)Caps.szPname = SoundCardStringId(pLDI, IDS_MIDIIN_MPU401_PNAME);
    } else if (Index == HeaderInDeviceIndex || Index == HeaderIn1DeviceIndex) {
        Caps.wPid = ZEL_PID_MIDIIN_HEADER;
        *(ULONG*)Caps.szPname = SoundCardStringId(pLDI, IDS_MIDIIN_HEADER_PNAME);
    } else {
        Caps.wPid = ZEL_PID_MIDIIN_EXTERNAL;
        *(ULONG*)Caps.szPname = SoundCardStringId(pLDI, IDS_MIDIIN_EXTERNAL_PNAME);
    }
    return SoundCopyCaps(Irp, IrpStack, &Caps, sizeof(Caps));
}

/* ---- Output ---- */

/* Queues one word in the MIDI output queue; FALSE when it stays full. *WasEmpty tells that the
   DSP was idle. */
static BOOLEAN MODPortWrite(PSOUND_HARDWARE pHw, USHORT Word, BOOLEAN* WasEmpty) {
    const ULONG h = SMA_MIDIOUT_QUEUE;
    USHORT Start = SmaBank0ReadWord(pHw, h + QUEUE_START);
    USHORT Last = SmaBank0ReadWord(pHw, h + QUEUE_LAST);
    USHORT Head = SmaBank0ReadWord(pHw, h + QUEUE_HEAD);
    USHORT Tail = SmaBank0ReadWord(pHw, h + QUEUE_TAIL);
    BOOLEAN Empty = Head == Tail;
    if (Empty && Head != 0) {
        SmaBank0WriteWord(pHw, h + QUEUE_HEAD, 0);
        SmaBank0WriteWord(pHw, h + QUEUE_TAIL, 0);
        Head = Tail = 0;
    }
    USHORT Next = Tail >= Last ? 0 : (USHORT)(Tail + 1);
    for (int Looks = 0; Head == Next; Looks++) {
        if (Looks >= 100) return FALSE;
        KeStallExecutionProcessor(4);
        Head = SmaBank0ReadWord(pHw, h + QUEUE_HEAD);
    }
    SmaBank0WriteWord(pHw, (ULONG)(Start - SMA_BANK0_DSP + Tail) * 2, Word);
    SmaBank0WriteWord(pHw, h + QUEUE_TAIL, Next);
    if (Empty) *WasEmpty = TRUE;
    return TRUE;
}

/* Queues a word with up to Attempts tries, recovering the DSP's output after a failed one. */
static BOOLEAN MidiQueueWord(PCARD_INSTANCE pCard, USHORT Word, int Attempts, BOOLEAN* WasEmpty) {
    PSOUND_HARDWARE pHw = &pCard->Hw;
    for (int a = 0; a < Attempts; a++) {
        if (MODPortWrite(pHw, Word, WasEmpty)) return TRUE;
        SendDSPCommand(pHw, DSP_CMD_MIDI_OUT_RECOVER);
        SendDSPCommand(pHw, DSP_CMD_MIDI_OUT);
    }
    return FALSE;
}

static VOID SetMidiPatch(PCARD_INSTANCE pCard, UCHAR Routing) {
    CARD_MIDI* m = &CardMidi[pCard->CardNumber];
    BOOLEAN WasEmpty = FALSE;
    m->Routing = Routing;
    while (!MODPortWrite(&pCard->Hw, MIDI_WORD_ROUTE_ANNOUNCE, &WasEmpty)) {
    }
    while (!MODPortWrite(&pCard->Hw, (USHORT)(MIDI_WORD_ROUTE_SET | Routing), &WasEmpty)) {
    }
    if (WasEmpty) SendDSPCommand(&pCard->Hw, DSP_CMD_MIDI_OUT);
}

/* Sends bytes out of a DSP MIDI port. */
static NTSTATUS HwMidiOut(PLOCAL_DEVICE_INFO pLDI, const UCHAR* Bytes, ULONG Count) {
    PCARD_INSTANCE pCard = pLDI->pCard;
    CARD_MIDI* m = &CardMidi[pCard->CardNumber];
    ULONG Index = pLDI->DeviceIndex;
    BOOLEAN WasEmpty = FALSE;

    /* A leading F5 on the daughterboard output is the patch command. */
    if (Index == HeaderOutDeviceIndex && Count != 0 && Bytes[0] == 0xF5) {
        if (Count >= 2) {
            SetMidiPatch(pCard, Bytes[1]);
            Bytes += 2;
            Count -= 2;
        } else {
            Bytes++;
            Count--;
        }
        if (Count == 0) return STATUS_SUCCESS;
    }
    BOOLEAN Header = Index == HeaderOutDeviceIndex || Index == HeaderOut1DeviceIndex;
    UCHAR Routing = (UCHAR)((m->Routing & MIDI_ROUTE_IN_HEADER) |
                            (Header ? MIDI_ROUTE_OUT_HEADER : MIDI_ROUTE_OUT_EXTERNAL));
    if (!MidiQueueWord(pCard, MIDI_WORD_ROUTE_ANNOUNCE, 3, &WasEmpty) ||
        !MidiQueueWord(pCard, (USHORT)(MIDI_WORD_ROUTE_SET | Routing), 3, &WasEmpty)) {
        return STATUS_DEVICE_BUSY;
    }
    for (ULONG i = 0; i < Count; i++) {
        if (!MidiQueueWord(pCard, Bytes[i], 6, &WasEmpty)) return STATUS_DEVICE_BUSY;
    }
    if (WasEmpty) SendDSPCommand(&pCard->Hw, DSP_CMD_MIDI_OUT);
    return STATUS_SUCCESS;
}

static VOID MPU401MidiOut(PCARD_INSTANCE pCard, const UCHAR* Bytes, ULONG Count) {
    PUCHAR Port = pCard->Hw.MPUPortBase;
    if (Port == NULL) return;
    for (ULONG i = 0; i < Count; i++) MPU401Write(Port, FALSE, Bytes[i]);
}

/* Sends the bytes to the synthesizer, preceded by its pending volume, pan and rate. */
static NTSTATUS SoundMidiOutMpu(PCARD_INSTANCE pCard, const UCHAR* Bytes, ULONG Count) {
    CARD_MIDI* m = &CardMidi[pCard->CardNumber];
    if (pCard->Hw.MPUPortBase == NULL) return STATUS_SUCCESS;
    if (m->SynthVolumePending) {
        const UCHAR Nrpn[] = {0xB0, 0x62, 0x06, 0xB0, 0x63, 0x00, 0xB0, 0x06, m->SynthVolume,
                              0xB0, 0x62, 0x07, 0xB0, 0x63, 0x00, 0xB0, 0x06, m->SynthPan,
                              0xB0, 0x62, 0x7F, 0xB0, 0x63, 0x7F, 0xB0, 0x06, 0x00};
        MPU401MidiOut(pCard, Nrpn, sizeof(Nrpn));
        m->SynthVolumePending = FALSE;
    }
    if (m->SynthRatePending) {
        m->SynthRatePending = FALSE;
        const UCHAR Rate[] = {0xF0, 0x07, 0x21, 0x01, 0x0E, m->SynthRateCode, 0xF7};
        MPU401MidiOut(pCard, Rate, sizeof(Rate));
        KeWaitForSingleObject(&pCard->HwMutex, Executive, KernelMode, FALSE, NULL);
        if (m->SynthRateCode == 1) {
            SetSynth48(&pCard->Hw);
        } else {
            SetSynth44(&pCard->Hw);
        }
        KeReleaseMutex(&pCard->HwMutex, FALSE);
    }
    if (Count != 0) MPU401MidiOut(pCard, Bytes, Count);
    return STATUS_SUCCESS;
}

/* Sets the synthesizer's sample rate (rate code 1 = 48 kHz, 2 = 44.1 kHz). While an MPU-401
   output is open the message waits for that output's next bytes, so that it never splits a
   client's message. */
VOID SoundSetSynthRate(PCARD_INSTANCE pCard, UCHAR RateCode) {
    CARD_MIDI* m = &CardMidi[pCard->CardNumber];
    if (pCard->Hw.MPUPortBase == NULL) return;
    m->SynthRateCode = RateCode;
    if (pCard->InUse[MPU401OutDeviceIndex] || pCard->InUse[MPU401Out1DeviceIndex]) {
        m->SynthRatePending = TRUE;
        return;
    }
    m->SynthRatePending = TRUE;
    SoundMidiOutMpu(pCard, NULL, 0);
}

/* The caller's own buffer (method neither): checked page by page before it is touched. */
static BOOLEAN SoundCallerBufferReadable(const UCHAR* Buffer, ULONG Length) {
    if (Length == 0) return TRUE;
    if (Buffer == NULL) return FALSE;
    ULONG_PTR Start = (ULONG_PTR)Buffer;
    ULONG_PTR End = Start + Length - 1;
    if (End < Start) return FALSE;
    for (ULONG_PTR Page = Start & ~(ULONG_PTR)(PAGE_SIZE - 1); Page <= End; Page += PAGE_SIZE) {
        if (!MmIsAddressValid((PVOID)(Page < Start ? Start : Page))) return FALSE;
    }
    return MmIsAddressValid((PVOID)End);
}

static NTSTATUS SoundIoctlMidiPlay(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION s) {
    (void)Irp;
    const UCHAR* Bytes = (const UCHAR*)s->Parameters.DeviceIoControl.Type3InputBuffer;
    ULONG Count = s->Parameters.DeviceIoControl.InputBufferLength;
    if (!SoundCallerBufferReadable(Bytes, Count)) return STATUS_ACCESS_VIOLATION;
    PMIDI_PORT Port = (PMIDI_PORT)pLDI->DeviceSpecificData;
    if (Port->Mpu) return SoundMidiOutMpu(pLDI->pCard, Bytes, Count);
    return HwMidiOut(pLDI, Bytes, Count);
}

/* All notes off on every channel. The routing byte is sent again only through the
   daughterboard output, the one output that takes the patch command; elsewhere F5 would go out
   on the wire. */
static NTSTATUS SoundMidiReset(PLOCAL_DEVICE_INFO pLDI) {
    PMIDI_PORT Port = (PMIDI_PORT)pLDI->DeviceSpecificData;
    PCARD_INSTANCE pCard = pLDI->pCard;
    UCHAR Bytes[48];
    for (int c = 0; c < 16; c++) {
        Bytes[3 * c] = (UCHAR)(0xB0 + c);
        Bytes[3 * c + 1] = 0x7B;
        Bytes[3 * c + 2] = 0;
    }
    if (Port->Mpu) {
        MPU401MidiOut(pCard, Bytes, sizeof(Bytes));
        return STATUS_SUCCESS;
    }
    NTSTATUS Status = HwMidiOut(pLDI, Bytes, sizeof(Bytes));
    if (NT_SUCCESS(Status) && pLDI->DeviceIndex == HeaderOutDeviceIndex) {
        UCHAR Patch[2] = {0xF5, CardMidi[pCard->CardNumber].Routing};
        Status = HwMidiOut(pLDI, Patch, 2);
    }
    return Status;
}

static BOOLEAN IsOutDevice(PLOCAL_DEVICE_INFO pLDI) { return pLDI->DeviceType == MidiOutDevice; }

static NTSTATUS MidiDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION s) {
    PMIDI_PORT Port = (PMIDI_PORT)pLDI->DeviceSpecificData;
    switch (s->MajorFunction) {
        case IRP_MJ_CREATE:
            return SoundSetShareAccess(pLDI, s);
        case IRP_MJ_CLOSE:
            return STATUS_SUCCESS;
        case IRP_MJ_READ:
            if (IsOutDevice(pLDI)) return STATUS_INVALID_DEVICE_REQUEST;
            if (!SoundIsWriter(s)) return STATUS_ACCESS_DENIED;
            if (s->Parameters.Read.Length < MIDI_DD_INPUT_MIN_SIZE) return STATUS_BUFFER_TOO_SMALL;
            /* Collecting input is not built yet. */
            return STATUS_NOT_IMPLEMENTED;
        case IRP_MJ_DEVICE_CONTROL:
        case IRP_MJ_INTERNAL_DEVICE_CONTROL: {
            ULONG Code = s->Parameters.DeviceIoControl.IoControlCode;
            PVOID Buffer = Irp->AssociatedIrp.SystemBuffer;
            switch (Code) {
                case IOCTL_MIDI_GET_CAPABILITIES:
                    return pLDI->DeviceInit->DevCapsRoutine(pLDI, Irp, s);
                case IOCTL_MIDI_SET_VOLUME:
                    if (pLDI->PreventVolumeSetting && !SoundIsWriter(s)) {
                        return STATUS_ACCESS_DENIED;
                    }
                    return SoundIoctlSetVolume(pLDI, Irp, s);
                case IOCTL_MIDI_GET_VOLUME:
                    return SoundIoctlGetVolume(pLDI, Irp, s);
                case IOCTL_SOUND_GET_CHANGED_VOLUME:
                    return SoundIoctlGetChangedVolume(pLDI, Irp, s);
                case IOCTL_MIDI_SET_STATE: {
                    if (s->Parameters.DeviceIoControl.InputBufferLength < sizeof(ULONG)) {
                        return STATUS_BUFFER_TOO_SMALL;
                    }
                    ULONG State = *(PULONG)Buffer;
                    if (IsOutDevice(pLDI)) {
                        if (State == MIDI_DD_STOP) return STATUS_SUCCESS;
                        if (State == MIDI_DD_RESET) return SoundMidiReset(pLDI);
                        return STATUS_INVALID_PARAMETER;
                    }
                    return STATUS_NOT_IMPLEMENTED;
                }
                case IOCTL_MIDI_GET_STATE:
                    if (s->Parameters.DeviceIoControl.OutputBufferLength < sizeof(ULONG)) {
                        return STATUS_BUFFER_TOO_SMALL;
                    }
                    *(PULONG)Buffer = Port->State;
                    Irp->IoStatus.Information = sizeof(ULONG);
                    return STATUS_SUCCESS;
                case IOCTL_MIDI_PLAY:
                    if (!IsOutDevice(pLDI)) return STATUS_NOT_SUPPORTED;
                    return SoundIoctlMidiPlay(pLDI, Irp, s);
            }
            return STATUS_INVALID_DEVICE_REQUEST;
        }
        case IRP_MJ_CLEANUP:
            if (SoundIsWriter(s)) {
                if (IsOutDevice(pLDI)) SoundMidiReset(pLDI);
                pLDI->PreventVolumeSetting = FALSE;
                pLDI->DeviceInit->ExclusionRoutine(pLDI, SoundExcludeClose);
            }
            return STATUS_SUCCESS;
    }
    return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS TvoxMidiDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    return MidiDispatch(pLDI, Irp, IrpStack);
}

NTSTATUS SoundMidiDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    return MidiDispatch(pLDI, Irp, IrpStack);
}
