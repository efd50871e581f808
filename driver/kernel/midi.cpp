/*
 * The card's MIDI devices: the daughterboard header and the external connector, run by the
 * DSP through the shared-memory MIDI queues, and the on-board synthesizer's MPU-401. Output
 * devices send the caller's bytes, with the driver's own messages put in front of them.
 */
#include "driver.h"

#define MIDI_RING_SIZE 1024

/* Running state of the input parser: where the next byte falls. */
typedef struct _MIDI_PARSER {
    BOOLEAN InSysex;
    UCHAR Status; /* running status, 0 when none */
    UCHAR Needed; /* data bytes of a message with this status */
    UCHAR Have;   /* data bytes received of the current message */
    BOOLEAN Partial;
} MIDI_PARSER;

/* One MIDI port of the card (four DSP ports, two MPU-401 ports). */
typedef struct _MIDI_PORT {
    ULONG Key;
    BOOLEAN Mpu;
    UCHAR OutIndex;
    UCHAR InIndex;
    ULONG State; /* MIDI_DD_STOP or MIDI_DD_RECORD */
    /* Input. */
    BOOLEAN Started;
    LONGLONG StartTime;
    MIDI_PARSER Parser;
    PUCHAR Ring; /* allocated while a writer holds the in device */
    ULONG RingRead;
    ULONG RingCount;
    BOOLEAN DataReady;
    LIST_ENTRY ReadQueue;
} MIDI_PORT, *PMIDI_PORT;

struct _CARD_MIDI {
    MIDI_PORT Dsp[4];
    MIDI_PORT Mpu[2];
    UCHAR Routing;
    KSPIN_LOCK DspLock; /* the four DSP ports */
    KSPIN_LOCK MpuLock;
    PMIDI_PORT DspInput; /* the DSP input that was started last: its bytes fill this port */
    /* The synthesizer's pending volume and pan, and its pending sample-rate change. */
    BOOLEAN SynthVolumePending;
    UCHAR SynthVolume;
    UCHAR SynthPan;
    BOOLEAN SynthRatePending;
    UCHAR SynthRateCode;
    /* Where the synthesizer's output stands in a SysEx message, so that the pending messages
       never land inside one (least of all inside the raw bytes of a sample download): the
       message is open, its first 12 bytes, and the raw bytes still to come of a download. */
    BOOLEAN MpuSysexOpen;
    BOOLEAN MpuSysexRaw;
    UCHAR MpuSysexHead[12];
    ULONG MpuSysexHeadLength;
    ULONG MpuSysexRawLeft;
    /* The daughterboard's pending volume message: the level byte, and the two bytes that
       carry the level in the message of daughterboard kind 5. */
    BOOLEAN DBVolumePending;
    UCHAR DBLevel;
    UCHAR DBmm;
    UCHAR DBnn;
};
typedef struct _CARD_MIDI CARD_MIDI;

/* The MIDI state lives with the card instance from its creation, before any device object
   points at it. */
NTSTATUS SoundAllocateMidi(PCARD_INSTANCE pCard) {
    pCard->Midi =
        (CARD_MIDI*)ExAllocatePoolWithTag(NonPagedPool, sizeof(CARD_MIDI), SOUND_POOL_TAG);
    if (pCard->Midi == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    RtlZeroMemory(pCard->Midi, sizeof(CARD_MIDI));
    return STATUS_SUCCESS;
}

#define MIDI_PORT_KEY 0x6964694D /* "Midi" */

PVOID SoundMidiPortData(PCARD_INSTANCE pCard, ULONG Index) {
    CARD_MIDI* m = pCard->Midi;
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
    CARD_MIDI* m = pCard->Midi;
    RtlZeroMemory(m, sizeof(*m));
    static const UCHAR DspOut[4] = {HeaderOutDeviceIndex, ExtOutDeviceIndex, HeaderOut1DeviceIndex,
                                    ExtOut1DeviceIndex};
    static const UCHAR DspIn[4] = {HeaderInDeviceIndex, ExtInDeviceIndex, 0xFF, 0xFF};
    KeInitializeSpinLock(&m->DspLock);
    KeInitializeSpinLock(&m->MpuLock);
    for (int i = 0; i < 4; i++) InitializeListHead(&m->Dsp[i].ReadQueue);
    for (int i = 0; i < 2; i++) InitializeListHead(&m->Mpu[i].ReadQueue);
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

VOID SoundMidiFree(PCARD_INSTANCE pCard) {
    CARD_MIDI* m = pCard->Midi;
    if (m == NULL) return;
    PMIDI_PORT Ports[6] = {&m->Dsp[0], &m->Dsp[1], &m->Dsp[2], &m->Dsp[3], &m->Mpu[0], &m->Mpu[1]};
    for (PMIDI_PORT p : Ports) {
        if (p->Ring != NULL) {
            ExFreePool(p->Ring);
            p->Ring = NULL;
        }
    }
    ExFreePool(m);
    pCard->Midi = NULL;
}

/* ---- Input ---- */

/* Feeds one received byte to the parser; TRUE at a message boundary. */
static BOOLEAN MidiByteRec(MIDI_PARSER* p, UCHAR Byte) {
    if (Byte >= 0xF8) return TRUE;
    if (Byte >= 0xF0) {
        p->Status = 0;
        p->Needed = p->Have = 0;
        if (p->InSysex) {
            p->InSysex = FALSE;
            if (Byte == 0xF7) return TRUE;
        }
        BOOLEAN Dropped = p->Partial;
        p->Partial = FALSE;
        switch (Byte) {
            case 0xF0:
                p->InSysex = TRUE;
                return TRUE;
            case 0xF1:
            case 0xF3:
                p->Needed = 1;
                p->Partial = TRUE;
                return Dropped;
            case 0xF2:
                p->Needed = 2;
                p->Partial = TRUE;
                return Dropped;
        }
        return TRUE;
    }
    if (Byte >= 0x80) {
        BOOLEAN Boundary = p->InSysex || p->Partial;
        p->InSysex = FALSE;
        p->Status = Byte;
        UCHAR Kind = (UCHAR)(Byte & 0xF0);
        p->Needed = (Kind == 0xC0 || Kind == 0xD0) ? 1 : 2;
        p->Have = 0;
        p->Partial = TRUE;
        return Boundary;
    }
    if (p->InSysex) return FALSE;
    if (p->Needed == 0) return TRUE; /* a stray data byte */
    if (!p->Partial) {
        /* Running status: this byte starts a new message of the same length. */
        p->Partial = TRUE;
        p->Have = 0;
    }
    if (++p->Have < p->Needed) return FALSE;
    p->Partial = FALSE;
    p->Have = 0;
    if (p->Status == 0) p->Needed = 0;
    return TRUE;
}

static VOID MidiRingAppend(PMIDI_PORT Port, UCHAR Byte) {
    if (Port->Ring == NULL || Port->RingCount >= MIDI_RING_SIZE) return;
    if (MidiByteRec(&Port->Parser, Byte)) Port->DataReady = TRUE;
    Port->Ring[(Port->RingRead + Port->RingCount) % MIDI_RING_SIZE] = Byte;
    if (++Port->RingCount == MIDI_RING_SIZE) Port->DataReady = TRUE;
}

/* Takes one byte of the DSP's MIDI input queue. */
static BOOLEAN HwMidiRead(PSOUND_HARDWARE pHw, PUCHAR Byte) {
    const ULONG h = SMA_MIDIIN_QUEUE;
    USHORT Head = SmaBank0ReadWord(pHw, h + QUEUE_HEAD);
    if (Head == SmaBank0ReadWord(pHw, h + QUEUE_TAIL)) return FALSE;
    USHORT Start = SmaBank0ReadWord(pHw, h + QUEUE_START);
    USHORT Last = SmaBank0ReadWord(pHw, h + QUEUE_LAST);
    *Byte = (UCHAR)SmaBank0ReadWord(pHw, (ULONG)(Start - SMA_BANK0_DSP + Head) * 2);
    SmaBank0WriteWord(pHw, h + QUEUE_HEAD, Head >= Last ? 0 : (USHORT)(Head + 1));
    return TRUE;
}

/* Moves waiting input into the port's ring. Called with the port's spin lock held. */
static VOID MidiFlushDevice(PCARD_INSTANCE pCard, PMIDI_PORT Port) {
    UCHAR Byte;
    if (Port->Mpu) {
        PSOUND_HARDWARE pHw = &pCard->Hw;
        while (Port->RingCount < MIDI_RING_SIZE && pHw->MpuRead != pHw->MpuWrite) {
            Byte = pHw->MpuRing[pHw->MpuRead % MPU_RING_SIZE];
            pHw->MpuRead++;
            MidiRingAppend(Port, Byte);
        }
        return;
    }
    while (Port->RingCount < MIDI_RING_SIZE && HwMidiRead(&pCard->Hw, &Byte)) {
        MidiRingAppend(Port, Byte);
    }
}

/* Fills one read with the time stamp and the waiting bytes. */
static VOID MidiRecord(PMIDI_PORT Port, PIRP Irp) {
    PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(Irp);
    PUCHAR Buffer = Irp->MdlAddress != NULL ? (PUCHAR)MmGetSystemAddressForMdl(Irp->MdlAddress)
                                            : (PUCHAR)Irp->AssociatedIrp.SystemBuffer;
    ULONG Room = s->Parameters.Read.Length - MIDI_DD_INPUT_HEADER_SIZE;
    LARGE_INTEGER Time;
    Time.QuadPart = (SoundGetTime() - Port->StartTime) / 10000;
    RtlCopyMemory(Buffer, &Time, sizeof(Time));
    ULONG n = 0;
    while (n < Room && Port->RingCount != 0) {
        Buffer[MIDI_DD_INPUT_HEADER_SIZE + n++] = Port->Ring[Port->RingRead];
        Port->RingRead = (Port->RingRead + 1) % MIDI_RING_SIZE;
        Port->RingCount--;
    }
    if (Port->RingCount == 0) {
        Port->RingRead = 0;
        Port->DataReady = FALSE;
    }
    Irp->IoStatus.Information = MIDI_DD_INPUT_HEADER_SIZE + n;
}

/* Completes the port's waiting reads while data is ready. Spin lock held. */
static VOID MidiCompleteReads(PMIDI_PORT Port) {
    while (Port->DataReady) {
        PIRP Irp = SoundRemoveFromCancellableQ(&Port->ReadQueue);
        if (Irp == NULL) break;
        MidiRecord(Port, Irp);
        Irp->IoStatus.Status = STATUS_SUCCESS;
        IoCompleteRequest(Irp, IO_SOUND_INCREMENT);
    }
}

static PKSPIN_LOCK PortLock(PCARD_INSTANCE pCard, PMIDI_PORT Port) {
    CARD_MIDI* m = pCard->Midi;
    return Port->Mpu ? &m->MpuLock : &m->DspLock;
}

/* The DSP reports MIDI input with one message, whichever of its inputs it forwards; the
   input that was started last receives it, daughterboard or external. */
VOID TvoxMidiInDeferred(PKDPC Dpc, PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context) {
    (void)Dpc;
    (void)Irp;
    (void)Context;
    PCARD_INSTANCE pCard = SoundDeviceInfo(DeviceObject)->pCard;
    CARD_MIDI* m = pCard->Midi;
    KIRQL OldIrql;
    KeAcquireSpinLock(&m->DspLock, &OldIrql);
    PMIDI_PORT Port = m->DspInput;
    if (Port != NULL && Port->Started) {
        MidiFlushDevice(pCard, Port);
        MidiCompleteReads(Port);
    }
    KeReleaseSpinLock(&m->DspLock, OldIrql);
}

VOID SoundMidiInDeferred(PKDPC Dpc, PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context) {
    (void)Dpc;
    (void)Irp;
    (void)Context;
    PLOCAL_DEVICE_INFO pLDI = SoundDeviceInfo(DeviceObject);
    PCARD_INSTANCE pCard = pLDI->pCard;
    CARD_MIDI* m = pCard->Midi;
    PMIDI_PORT Port = &m->Mpu[0];
    KIRQL OldIrql;
    KeAcquireSpinLock(&m->MpuLock, &OldIrql);
    if (Port->Started) {
        MidiFlushDevice(pCard, Port);
        MidiCompleteReads(Port);
    }
    KeReleaseSpinLock(&m->MpuLock, OldIrql);
}

typedef struct {
    PSOUND_HARDWARE pHw;
    BOOLEAN Enable;
} MPU_INPUT_SYNC;

static BOOLEAN MpuInputSync(PVOID Context) {
    MPU_INPUT_SYNC* c = (MPU_INPUT_SYNC*)Context;
    if (c->Enable && !c->pHw->MpuInputEnabled) {
        c->pHw->MpuRead = c->pHw->MpuWrite = 0;
    }
    c->pHw->MpuInputEnabled = c->Enable;
    return TRUE;
}

/* Level 0-0xFFFF to the synthesizer's 0-127 volume, with the card's voice gain (127 without a
   card). */
static const UCHAR SynthVolLut[128] = {
    0,   6,   11,  20,  27,  33,  37,  41,  45,  48,  51,  54,  57,  59,  61,  63,  65,  67,  68,
    70,  71,  73,  74,  76,  77,  78,  79,  80,  81,  82,  84,  84,  85,  86,  87,  88,  89,  90,
    91,  91,  92,  93,  94,  94,  95,  96,  96,  97,  98,  98,  99,  100, 100, 101, 101, 102, 102,
    103, 103, 104, 105, 105, 106, 106, 106, 107, 107, 108, 108, 109, 109, 110, 110, 111, 111, 111,
    112, 112, 113, 113, 113, 114, 114, 114, 115, 115, 116, 116, 116, 117, 117, 117, 118, 118, 118,
    119, 119, 119, 120, 120, 120, 120, 121, 121, 121, 122, 122, 122, 123, 123, 123, 123, 124, 124,
    124, 124, 125, 125, 125, 125, 126, 126, 126, 127, 127, 127, 127, 127};

UCHAR SynthVolLinearToLog(ULONG VoiceGain, ULONG Level) {
    LONG r = (LONG)SynthVolLut[(Level / 512) & 127] + (LONG)VoiceGain - 127;
    return (UCHAR)(r < 0 ? 0 : r > 127 ? 127 : r);
}

/* Makes the synthesizer's volume and pan pending; they go out before its next bytes. */
VOID SetSynthVolume(PCARD_INSTANCE pCard, ULONG VoiceGain, ULONG Left, ULONG Right) {
    CARD_MIDI* m = pCard->Midi;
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
    m->SynthVolume = SynthVolLinearToLog(VoiceGain, Left > Right ? Left : Right);
    m->SynthPan = Pan;
    m->SynthVolumePending = TRUE;
}

/* Makes the daughterboard's volume message pending; it goes out before the next bytes written
   to a daughterboard output. The levels come scaled by the master (and zero while muted). */
VOID SetDBVolume(PCARD_INSTANCE pCard, ULONG Left, ULONG Right, ULONG MasterLeft,
                 ULONG MasterRight) {
    CARD_MIDI* m = pCard->Midi;
    ULONG Larger = Left > Right ? Left : Right;
    ULONG Master = MasterLeft > MasterRight ? MasterLeft : MasterRight;
    LONG Level = (LONG)(Larger >> 9) + SynthVolLinearToLog(127, Master) - 127;
    m->DBLevel = (UCHAR)(Level < 0 ? 0 : Level);
    if (pCard->MidiVolumeType == 5) {
        LONG l = SynthVolLinearToLog(127, Larger);
        UCHAR Scaled = (UCHAR)(((0xFFFF - (127 - l) * 170) >> 8) & 0xFF);
        m->DBLevel = 0;
        m->DBmm = (UCHAR)((Scaled & 3) << 5);
        m->DBnn = (UCHAR)(Scaled >> 2);
    }
    if (pCard->MidiVolumeType >= 1 && pCard->MidiVolumeType <= 6) m->DBVolumePending = TRUE;
}

/* The volume message of the card's daughterboard kind; 0 bytes for kind 0 or an unknown
   kind. */
static ULONG DBVolumeMessage(PCARD_INSTANCE pCard, UCHAR* Message) {
    CARD_MIDI* m = pCard->Midi;
    UCHAR vv = m->DBLevel;
    switch (pCard->MidiVolumeType) {
        case 1:
        case 2: {
            const UCHAR Bytes[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, vv, 0xF7};
            RtlCopyMemory(Message, Bytes, sizeof(Bytes));
            return sizeof(Bytes);
        }
        case 3: {
            const UCHAR Bytes[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, vv, vv, 0xF7};
            RtlCopyMemory(Message, Bytes, sizeof(Bytes));
            return sizeof(Bytes);
        }
        case 4: {
            const UCHAR Bytes[] = {0xF0, 0x00, 0x00, 0x65, 0x20, 0x01, 0x09, vv, 0xF7};
            RtlCopyMemory(Message, Bytes, sizeof(Bytes));
            return sizeof(Bytes);
        }
        case 5: {
            const UCHAR Bytes[] = {0xF0, 0x00, 0x01, 0x03, 0x00,    0x00,    0x00, 0x3F,
                                   0x03, 0x01, 0x00, 0x00, m->DBmm, m->DBnn, 0xF7};
            RtlCopyMemory(Message, Bytes, sizeof(Bytes));
            return sizeof(Bytes);
        }
        case 6: {
            /* The template up to and including its first F7, each FF standing for the level. */
            ULONG Length = pCard->MidiVolumeLength;
            if (Length > SOUND_MIDI_VOLUME_MAX) Length = SOUND_MIDI_VOLUME_MAX;
            ULONG n = 0;
            while (n < Length) {
                UCHAR Byte = pCard->MidiVolume[n];
                Message[n++] = Byte == 0xFF ? vv : Byte;
                if (Byte == 0xF7) break;
            }
            return n;
        }
    }
    return 0;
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
        SoundSetNameId(Caps.szPname, SoundCardStringId(pLDI, IDS_MIDIOUT_MPU401_PNAME));
        Caps.wTechnology = 1;
        Caps.dwSupport = 3;
    } else if (Index == HeaderOutDeviceIndex || Index == HeaderOut1DeviceIndex) {
        Caps.wPid = ZEL_PID_MIDIOUT_HEADER;
        SoundSetNameId(Caps.szPname, SoundCardStringId(pLDI, IDS_MIDIOUT_HEADER_PNAME));
        Caps.wTechnology = 2;
        Caps.wVoices = 128;
        Caps.wNotes = 18;
        Caps.dwSupport = 1;
    } else {
        Caps.wPid = ZEL_PID_MIDIOUT_EXTERNAL;
        SoundSetNameId(Caps.szPname, SoundCardStringId(pLDI, IDS_MIDIOUT_EXTERNAL_PNAME));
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
        SoundSetNameId(Caps.szPname, SoundCardStringId(pLDI, IDS_MIDIIN_MPU401_PNAME));
    } else if (Index == HeaderInDeviceIndex || Index == HeaderIn1DeviceIndex) {
        Caps.wPid = ZEL_PID_MIDIIN_HEADER;
        SoundSetNameId(Caps.szPname, SoundCardStringId(pLDI, IDS_MIDIIN_HEADER_PNAME));
    } else {
        Caps.wPid = ZEL_PID_MIDIIN_EXTERNAL;
        SoundSetNameId(Caps.szPname, SoundCardStringId(pLDI, IDS_MIDIIN_EXTERNAL_PNAME));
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

/* Sets the DSP's routing byte. A DSP that never empties its output queue makes it fail
   after the usual recovery attempts, instead of holding the card's requests forever. */
static BOOLEAN SetMidiPatch(PCARD_INSTANCE pCard, UCHAR Routing) {
    CARD_MIDI* m = pCard->Midi;
    BOOLEAN WasEmpty = FALSE;
    m->Routing = Routing;
    if (!MidiQueueWord(pCard, MIDI_WORD_ROUTE_ANNOUNCE, 6, &WasEmpty) ||
        !MidiQueueWord(pCard, (USHORT)(MIDI_WORD_ROUTE_SET | Routing), 6, &WasEmpty)) {
        return FALSE;
    }
    if (WasEmpty) SendDSPCommand(&pCard->Hw, DSP_CMD_MIDI_OUT);
    return TRUE;
}

/* Sends bytes out of a DSP MIDI port. */
static NTSTATUS HwMidiOut(PLOCAL_DEVICE_INFO pLDI, const UCHAR* Bytes, ULONG Count) {
    PCARD_INSTANCE pCard = pLDI->pCard;
    CARD_MIDI* m = pCard->Midi;
    ULONG Index = pLDI->DeviceIndex;
    BOOLEAN WasEmpty = FALSE;

    /* A leading F5 on the daughterboard output is the patch command. */
    if (Index == HeaderOutDeviceIndex && Count != 0 && Bytes[0] == 0xF5) {
        if (Count >= 2) {
            if (!SetMidiPatch(pCard, Bytes[1])) return STATUS_DEVICE_BUSY;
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
    if (Header && m->DBVolumePending) {
        UCHAR Message[SOUND_MIDI_VOLUME_MAX];
        ULONG Length = DBVolumeMessage(pCard, Message);
        for (ULONG i = 0; i < Length; i++) {
            if (!MidiQueueWord(pCard, Message[i], 6, &WasEmpty)) return STATUS_DEVICE_BUSY;
        }
        m->DBVolumePending = FALSE;
    }
    /* A daughterboard that takes no volume message is given time to digest a SysEx: its F7
       asks the DSP to report when it has left, and the next request waits for that. */
    BOOLEAN ReportF7 = Header && pCard->MidiVolumeType == 0;
    for (ULONG i = 0; i < Count; i++) {
        BOOLEAN Report = ReportF7 && Bytes[i] == 0xF7;
        if (Report) KeClearEvent(&pCard->CommandEvents[0]);
        if (!MidiQueueWord(pCard, Report ? MIDI_WORD_F7_REPORT : Bytes[i], 6, &WasEmpty)) {
            return STATUS_DEVICE_BUSY;
        }
        if (Report) {
            SendDSPCommand(&pCard->Hw, DSP_CMD_MIDI_OUT);
            WasEmpty = FALSE;
            LARGE_INTEGER Timeout;
            Timeout.QuadPart = -3 * 10000000LL;
            if (KeWaitForSingleObject(&pCard->CommandEvents[0], Executive, KernelMode, FALSE,
                                      &Timeout) == STATUS_SUCCESS) {
                SoundDelay(50);
            }
        }
    }
    if (WasEmpty) SendDSPCommand(&pCard->Hw, DSP_CMD_MIDI_OUT);
    return STATUS_SUCCESS;
}

static VOID MPU401MidiOut(PCARD_INSTANCE pCard, const UCHAR* Bytes, ULONG Count) {
    PUCHAR Port = pCard->Hw.MPUPortBase;
    if (Port == NULL) return;
    for (ULONG i = 0; i < Count; i++) MPU401Write(Port, FALSE, Bytes[i]);
}

/* Follows the bytes sent to the synthesizer through its SysEx messages. A sample download
   (F0 07 21 01 05 and 7 packed bytes holding the id and the data count) goes on with exactly
   the data count of raw bytes, any values, before its F7. */
static VOID MpuTrackSysex(CARD_MIDI* m, const UCHAR* Bytes, ULONG Count) {
    for (ULONG i = 0; i < Count; i++) {
        UCHAR b = Bytes[i];
        if (m->MpuSysexRaw) {
            if (m->MpuSysexRawLeft != 0) {
                m->MpuSysexRawLeft--;
                continue;
            }
            /* The end position: F7 closes the download; anything else ends it and is read
               afresh, as the synthesizer reads it. */
            m->MpuSysexRaw = FALSE;
            m->MpuSysexOpen = FALSE;
            if (b == 0xF7) continue;
        }
        if (b >= 0xF8) continue;
        if (b == 0xF0) {
            m->MpuSysexOpen = TRUE;
            m->MpuSysexHead[0] = b;
            m->MpuSysexHeadLength = 1;
            continue;
        }
        if (!m->MpuSysexOpen) continue;
        if (b & 0x80) {
            m->MpuSysexOpen = FALSE;
            continue;
        }
        if (m->MpuSysexHeadLength < sizeof(m->MpuSysexHead)) m->MpuSysexHead[m->MpuSysexHeadLength++] = b;
        const UCHAR* h = m->MpuSysexHead;
        if (m->MpuSysexHeadLength == 12 && h[1] == 0x07 && h[2] == 0x21 && h[3] == 0x01 && h[4] == 0x05) {
            UCHAR Record[6];
            for (int k = 0; k < 6; k++) Record[k] = (UCHAR)(h[5 + k] << (k + 1) | h[6 + k] >> (6 - k));
            m->MpuSysexRaw = TRUE;
            m->MpuSysexRawLeft = Record[2] | Record[3] << 8 | Record[4] << 16 | (ULONG)Record[5] << 24;
            m->MpuSysexHeadLength = 13; /* the head is used up */
        }
    }
}

/* The pending volume, pan and rate, when no SysEx message is open on the output. */
static VOID SoundMpuSendPending(PCARD_INSTANCE pCard) {
    CARD_MIDI* m = pCard->Midi;
    if (m->MpuSysexOpen) return;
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
}

/* Sends the bytes to the synthesizer, preceded by its pending volume, pan and rate; while a
   SysEx message is open they wait until it has ended. */
static NTSTATUS SoundMidiOutMpu(PCARD_INSTANCE pCard, const UCHAR* Bytes, ULONG Count) {
    CARD_MIDI* m = pCard->Midi;
    if (pCard->Hw.MPUPortBase == NULL) return STATUS_SUCCESS;
    SoundMpuSendPending(pCard);
    if (Count != 0) {
        MPU401MidiOut(pCard, Bytes, Count);
        MpuTrackSysex(m, Bytes, Count);
        SoundMpuSendPending(pCard);
    }
    return STATUS_SUCCESS;
}

/* Sets the synthesizer's sample rate (rate code 1 = 48 kHz, 2 = 44.1 kHz). While an MPU-401
   output is open the message waits for that output's next bytes, so that it never splits a
   client's message. */
VOID SoundSetSynthRate(PCARD_INSTANCE pCard, UCHAR RateCode) {
    CARD_MIDI* m = pCard->Midi;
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
        UCHAR Patch[2] = {0xF5, pCard->Midi->Routing};
        Status = HwMidiOut(pLDI, Patch, 2);
    }
    return Status;
}

static BOOLEAN IsOutDevice(PLOCAL_DEVICE_INFO pLDI) {
    return pLDI->DeviceType == MidiOutDevice;
}

/* Starts or stops the port's input. */
static NTSTATUS MidiSetInputState(PLOCAL_DEVICE_INFO pLDI, PMIDI_PORT Port, ULONG State) {
    PCARD_INSTANCE pCard = pLDI->pCard;
    CARD_MIDI* m = pCard->Midi;
    PSOUND_HARDWARE pHw = &pCard->Hw;
    KIRQL OldIrql;
    if (State == MIDI_DD_RECORD) {
        KeAcquireSpinLock(PortLock(pCard, Port), &OldIrql);
        Port->StartTime = SoundGetTime();
        Port->RingRead = Port->RingCount = 0;
        RtlZeroMemory(&Port->Parser, sizeof(Port->Parser));
        Port->DataReady = FALSE;
        KeReleaseSpinLock(PortLock(pCard, Port), OldIrql);
        if (Port->Mpu) {
            MPU_INPUT_SYNC Sync = {pHw, TRUE};
            if (pCard->MPUInterrupt != NULL) {
                KeSynchronizeExecution(pCard->MPUInterrupt, MpuInputSync, &Sync);
            } else {
                MpuInputSync(&Sync);
            }
        } else {
            /* The DSP forwards one input: the daughterboard header or the external port. */
            BOOLEAN Header = pLDI->DeviceIndex == HeaderInDeviceIndex ||
                             pLDI->DeviceIndex == HeaderIn1DeviceIndex;
            UCHAR Routing = (UCHAR)((m->Routing & 3) | (Header ? MIDI_ROUTE_IN_HEADER : 0));
            m->Routing = Routing;
            BOOLEAN WasEmpty = FALSE;
            if (!MidiQueueWord(pCard, MIDI_WORD_ROUTE_ANNOUNCE, 3, &WasEmpty) ||
                !MidiQueueWord(pCard, (USHORT)(MIDI_WORD_ROUTE_SET | Routing), 3, &WasEmpty)) {
                return STATUS_DEVICE_BUSY;
            }
            if (WasEmpty) SendDSPCommand(pHw, DSP_CMD_MIDI_OUT);
            KeAcquireSpinLock(&m->DspLock, &OldIrql);
            m->DspInput = Port;
            KeReleaseSpinLock(&m->DspLock, OldIrql);
            SendDSPCommand(pHw, DSP_CMD_MIDI_IN_START);
        }
        Port->State = MIDI_DD_RECORD;
        Port->Started = TRUE;
        return STATUS_SUCCESS;
    }
    if (State == MIDI_DD_STOP || State == MIDI_DD_RESET) {
        if (Port->Mpu) {
            MPU_INPUT_SYNC Sync = {pHw, FALSE};
            if (pCard->MPUInterrupt != NULL) {
                KeSynchronizeExecution(pCard->MPUInterrupt, MpuInputSync, &Sync);
            } else {
                MpuInputSync(&Sync);
            }
        } else {
            SendDSPCommand(pHw, DSP_CMD_MIDI_IN_STOP);
        }
        Port->State = MIDI_DD_STOP;
        Port->Started = FALSE;
        /* A reset also drops what the ring still holds: the reads posted before the next
           start would otherwise be completed at once with bytes from before the reset. */
        if (State == MIDI_DD_RESET) {
            KeAcquireSpinLock(PortLock(pCard, Port), &OldIrql);
            Port->RingRead = Port->RingCount = 0;
            Port->DataReady = FALSE;
            KeReleaseSpinLock(PortLock(pCard, Port), OldIrql);
        }
        /* The MPU-401 keeps its waiting reads over a stop; a reset, and any stop of a DSP
           input, cancels them. */
        if (!Port->Mpu || State == MIDI_DD_RESET) SoundFreeQ(&Port->ReadQueue, STATUS_CANCELLED);
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

static NTSTATUS MidiRead(PLOCAL_DEVICE_INFO pLDI, PMIDI_PORT Port, PIRP Irp, PIO_STACK_LOCATION s) {
    if (s->Parameters.Read.Length < MIDI_DD_INPUT_MIN_SIZE) return STATUS_BUFFER_TOO_SMALL;
    PCARD_INSTANCE pCard = pLDI->pCard;
    KIRQL OldIrql;
    KeAcquireSpinLock(PortLock(pCard, Port), &OldIrql);
    if (Port->Started) MidiFlushDevice(pCard, Port);
    if (Port->DataReady) {
        MidiRecord(Port, Irp);
        KeReleaseSpinLock(PortLock(pCard, Port), OldIrql);
        return STATUS_SUCCESS;
    }
    IoMarkIrpPending(Irp);
    SoundAddIrpToCancellableQ(&Port->ReadQueue, Irp, FALSE);
    KeReleaseSpinLock(PortLock(pCard, Port), OldIrql);
    return STATUS_PENDING;
}

static NTSTATUS MidiDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION s) {
    PMIDI_PORT Port = (PMIDI_PORT)pLDI->DeviceSpecificData;
    switch (s->MajorFunction) {
        case IRP_MJ_CREATE: {
            NTSTATUS Status = SoundSetShareAccess(pLDI, s);
            if (NT_SUCCESS(Status) && SoundIsWriter(s) && !IsOutDevice(pLDI)) {
                /* The writer of an in device gets the port's input ring. */
                if (Port->Ring == NULL) {
                    Port->Ring =
                        (PUCHAR)ExAllocatePoolWithTag(NonPagedPool, MIDI_RING_SIZE, SOUND_POOL_TAG);
                }
                if (Port->Ring == NULL) {
                    pLDI->DeviceInit->ExclusionRoutine(pLDI, SoundExcludeClose);
                    s->FileObject->WriteAccess = FALSE;
                    return STATUS_INSUFFICIENT_RESOURCES;
                }
                Port->RingRead = Port->RingCount = 0;
                Port->DataReady = FALSE;
            }
            /* The mixer reports the line of a synthesizer output that is taken. */
            if (NT_SUCCESS(Status) && SoundIsWriter(s) && pLDI->LineNotify != NULL) {
                pLDI->LineNotify(pLDI, 0);
            }
            return Status;
        }
        case IRP_MJ_CLOSE:
            return STATUS_SUCCESS;
        case IRP_MJ_READ:
            if (IsOutDevice(pLDI)) return STATUS_INVALID_DEVICE_REQUEST;
            if (!SoundIsWriter(s)) return STATUS_ACCESS_DENIED;
            return MidiRead(pLDI, Port, Irp, s);
        case IRP_MJ_DEVICE_CONTROL:
        case IRP_MJ_INTERNAL_DEVICE_CONTROL: {
            ULONG Code = s->Parameters.DeviceIoControl.IoControlCode;
            PVOID Buffer = Irp->AssociatedIrp.SystemBuffer;
            /* Playing, state changes and the other codes that need write access belong to
               the device's one writer, whoever sent them. */
            if (((Code >> 14) & FILE_WRITE_ACCESS) && !SoundIsWriter(s)) {
                return STATUS_ACCESS_DENIED;
            }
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
                    return MidiSetInputState(pLDI, Port, State);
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
                if (IsOutDevice(pLDI)) {
                    SoundMidiReset(pLDI);
                } else {
                    MidiSetInputState(pLDI, Port, MIDI_DD_RESET);
                    KIRQL OldIrql;
                    KeAcquireSpinLock(PortLock(pLDI->pCard, Port), &OldIrql);
                    PUCHAR Ring = Port->Ring;
                    Port->Ring = NULL;
                    Port->RingCount = 0;
                    KeReleaseSpinLock(PortLock(pLDI->pCard, Port), OldIrql);
                    if (Ring != NULL) ExFreePool(Ring);
                }
                pLDI->PreventVolumeSetting = FALSE;
                pLDI->DeviceInit->ExclusionRoutine(pLDI, SoundExcludeClose);
                if (pLDI->LineNotify != NULL) pLDI->LineNotify(pLDI, 0);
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
