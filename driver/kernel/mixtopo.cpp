/*
 * The mixer's topology per card type: the five common lines and thirteen common controls, the
 * family's own lines and controls, the list texts, and the configuration block that the
 * user-mode mixer reads.
 */
#include "mixer.h"

// Builds a mixer description from constant tables and serialises it into one flat block.
// InitMixerForCardType picks a family layout by card type, numbers its lines from 5 and its
// controls from 13 behind the common ones, and stores the result in the mixer.
// SoundMixerDumpConfiguration then copies those arrays behind a header and links controls to their
// list texts. Line and control ids are simply array positions, so the order of table entries is
// part of the interface. The dump relies on the counts that a successful initialisation leaves
// behind.
enum FamilyLine { MainSynth, DaughterSynth, LineIn, MicIn, SpdifIn, DigitalSynth, NoLine = 0xFF };

// Each value indexes both KindControls and the ControlIds array in SoundMixerFamilyIds. A new kind
// needs an entry at the same position in both, plus a field in MIXER_FAMILY_IDS.
enum ControlKind {
    KSynthVolume,
    KSynthMute,
    KVoiceGain,
    KDaughterVolume,
    KDaughterMute,
    KLineVolume,
    KLineGain,
    KLineMeter,
    KMicVolume,
    KMicGain,
    KMicMeter,
    KLineFallback,
    KDATRate,
    KDigitalMeter,
    KSynthRecordMeter,
    KSynthRate,
    KEnd = 0xFF
};

// The position in each array decides the id: the control at index 3 becomes control 16. Unused
// trailing elements are zero, which equals MainSynth or KSynthVolume, so a short list must carry
// its terminator.
struct FamilyLayout {
    ULONG Family;
    UCHAR Lines[6];     /* family lines from id 5, NoLine-terminated */
    UCHAR Controls[17]; /* control kinds from id 13, KEnd-terminated */
};

// For each family, the number of controls listed has to equal the sum of the per-line counts
// chosen in InitMixerForCardType. Type 13 fills all six lines and so has no NoLine, and its 16
// controls bring the total to 29, exactly MIXER_MAX_CONTROLS. Line input, microphone, S/PDIF and
// digital synth keep this relative order because the "Wave Mux" texts count upwards from the first
// of them.
static const FamilyLayout Families[] = {
    {1,
     {MainSynth, LineIn, MicIn, DigitalSynth, NoLine},
     {KSynthVolume, KSynthMute, KVoiceGain, KLineVolume, KLineGain, KLineMeter, KMicVolume,
      KMicGain, KMicMeter, KSynthRecordMeter, KEnd}},
    {2,
     {LineIn, MicIn, NoLine},
     {KLineVolume, KLineGain, KLineMeter, KMicVolume, KMicGain, KMicMeter, KEnd}},
    {5,
     {MainSynth, DaughterSynth, LineIn, MicIn, DigitalSynth, NoLine},
     {KDaughterVolume, KDaughterMute, KSynthVolume, KSynthMute, KVoiceGain, KLineVolume, KLineGain,
      KLineMeter, KMicVolume, KMicGain, KMicMeter, KSynthRecordMeter, KEnd}},
    {6,
     {DaughterSynth, LineIn, MicIn, NoLine},
     {KDaughterVolume, KDaughterMute, KLineVolume, KLineGain, KLineMeter, KMicVolume, KMicGain,
      KMicMeter, KEnd}},
    {9,
     {MainSynth, LineIn, MicIn, SpdifIn, DigitalSynth, NoLine},
     {KSynthVolume, KSynthMute, KVoiceGain, KLineVolume, KLineGain, KLineMeter, KMicVolume,
      KMicGain, KMicMeter, KLineFallback, KDATRate, KDigitalMeter, KSynthRecordMeter, KSynthRate,
      KEnd}},
    {10,
     {LineIn, MicIn, SpdifIn, NoLine},
     {KLineVolume, KLineGain, KLineMeter, KMicVolume, KMicGain, KMicMeter, KLineFallback,
      KDigitalMeter, KEnd}},
    {13,
     {MainSynth, DaughterSynth, LineIn, MicIn, SpdifIn, DigitalSynth},
     {KDaughterVolume, KDaughterMute, KSynthVolume, KSynthMute, KVoiceGain, KLineVolume, KLineGain,
      KLineMeter, KMicVolume, KMicGain, KMicMeter, KLineFallback, KDATRate, KDigitalMeter,
      KSynthRecordMeter, KSynthRate, KEnd}},
    {14,
     {DaughterSynth, LineIn, MicIn, SpdifIn, NoLine},
     {KDaughterVolume, KDaughterMute, KLineVolume, KLineGain, KLineMeter, KMicVolume, KMicGain,
      KMicMeter, KLineFallback, KDigitalMeter, KEnd}},
};

// Matches the whole type value, not single bits, so a combination without a table entry yields
// NULL. The result points into static data and is not to be freed.
static const FamilyLayout* FindFamily(ULONG Family) {
    for (const auto& f : Families) {
        if (f.Family == Family) return &f;
    }
    return NULL;
}

struct LineTemplate {
    UCHAR Destination;
    UCHAR Channels;
    SHORT ShortName, Name;
    ULONG Component;
    USHORT TargetType, TargetPid;
    SHORT TargetName;
};

/* Common lines 0-4; connections, sources and control counts are filled in. */
static const LineTemplate CommonLines[5] = {
    {0, 2, 200, 201, 4, 0, 0, 110},       {1, 2, 202, 203, 7, 2, 0, 110},
    {0, 2, 204, 205, 0x1009, 5, 32, 108}, {0, 2, 206, 207, 0x1008, 1, 30, 100},
    {0, 2, 208, 209, 0x1001, 2, 33, 109},
};
static const UCHAR CommonLineSources[5] = {0, 255, 0, 1, 2};
// Must agree with the Line column of CommonControls: 2 + 1 + 3 + 3 + 4 gives the 13 common
// controls.
static const UCHAR CommonLineControls[5] = {2, 1, 3, 3, 4};

// Indexed by FamilyLine, so the rows follow the enum and not the order in which a family lists its
// lines. Destination selects the counter from which the line draws its source number.
static const LineTemplate FamilyLines[6] = {
    {0, 2, 212, 213, 0x1004, 3, 20, 102}, /* Main Synth */
    {0, 1, 210, 211, 0x1004, 0, 25, 104}, /* Daughter Synth */
    {1, 2, 214, 215, 0x1002, 2, 31, 101}, /* CD/Line Input */
    {1, 2, 216, 217, 0x1003, 2, 31, 101}, /* Mic Input */
    {1, 2, 218, 219, 0x1001, 2, 31, 101}, /* S/PDIF Input */
    {1, 2, 220, 221, 0x1004, 2, 31, 101}, /* Digital Synth */
};

struct ControlTemplate {
    SHORT ShortName, Name;
    UCHAR Line; /* common line id, or a FamilyLine + 0x10 */
    ULONG Type;
    ULONG Flags;
    UCHAR Items;
    LONG Min, Max;
    ULONG Metric;
};
// The offset keeps family lines apart from common ids 0 to 4 in the Line column. It is a
// placeholder: the real id depends on the family, and InitMixerForCardType subtracts 0x10 and
// looks it up.
#define FL(x) ((UCHAR)(0x10 + (x)))

static const ControlTemplate CommonControls[13] = {
    {300, 301, 0, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 32767},
    {302, 303, 0, MIXERCONTROL_CONTROLTYPE_MUTE, 1, 0, 0, 1, 0},
    {304, 305, 1, MIXERCONTROL_CONTROLTYPE_MIXER, 3, 0, 0, 0, 1}, /* items filled in */
    {310, 311, 2, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 32767},
    {312, 313, 2, MIXERCONTROL_CONTROLTYPE_MUTE, 1, 0, 0, 1, 0},
    {350, 351, 2, MIXERCONTROL_CONTROLTYPE_DECIBELS, 0, 0, -315, 315, 127},
    {314, 315, 3, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 32767},
    {316, 317, 3, MIXERCONTROL_CONTROLTYPE_MUTE, 1, 0, 0, 1, 0},
    {306, 307, 3, MIXERCONTROL_CONTROLTYPE_PEAKMETER, 0, 0, -32768, 32768, 0},
    {318, 319, 4, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 32767},
    {320, 321, 4, MIXERCONTROL_CONTROLTYPE_MUTE, 1, 0, 0, 1, 0},
    {354, 355, 4, MIXERCONTROL_CONTROLTYPE_ONOFF, 1, 0, 0, 1, 0},
    {356, 357, 4, MIXERCONTROL_CONTROLTYPE_PEAKMETER, 0, 0, -32768, 32768, 0},
};

// Indexed by ControlKind, and every row names its line through FL, so the lookup can subtract 0x10
// without a check.
static const ControlTemplate KindControls[16] = {
    {326, 327, FL(MainSynth), MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 32767},
    {328, 329, FL(MainSynth), MIXERCONTROL_CONTROLTYPE_MUTE, 1, 0, 0, 1, 0},
    {358, 359, FL(MainSynth), MIXERCONTROL_CONTROLTYPE_SLIDER, 0, 0, 64, 128, 1},
    {322, 323, FL(DaughterSynth), MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 32767},
    {324, 325, FL(DaughterSynth), MIXERCONTROL_CONTROLTYPE_MUTE, 1, 0, 0, 1, 0},
    {330, 331, FL(LineIn), MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 32767},
    {360, 361, FL(LineIn), MIXERCONTROL_CONTROLTYPE_DECIBELS, 0, 0, -315, 315, 127},
    {362, 363, FL(LineIn), MIXERCONTROL_CONTROLTYPE_PEAKMETER, 0, 0, -32768, 32768, 0},
    {332, 333, FL(MicIn), MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 32767},
    {364, 365, FL(MicIn), MIXERCONTROL_CONTROLTYPE_DECIBELS, 0, 0, -315, 315, 127},
    {366, 367, FL(MicIn), MIXERCONTROL_CONTROLTYPE_PEAKMETER, 0, 0, -32768, 32768, 0},
    {372, 373, FL(SpdifIn), MIXERCONTROL_CONTROLTYPE_ONOFF, 1, 0, 0, 1, 0},
    {374, 375, FL(SpdifIn), MIXERCONTROL_CONTROLTYPE_SINGLESELECT, 3, 4, 0, 3, 4},
    {368, 369, FL(SpdifIn), MIXERCONTROL_CONTROLTYPE_PEAKMETER, 0, 0, -32768, 32768, 0},
    {370, 371, FL(DigitalSynth), MIXERCONTROL_CONTROLTYPE_PEAKMETER, 0, 0, -32768, 32768, 0},
    {382, 383, FL(DigitalSynth), MIXERCONTROL_CONTROLTYPE_SINGLESELECT, 3, 2, 0, 1, 2},
};

// These are the families with a daughter synth line. Both the size calculation and the dump ask
// this function, so the extra control entry is counted and skipped alike.
BOOLEAN SoundMixerHasReservedSlot(ULONG Family) {
    return Family == 5 || Family == 6 || Family == 13 || Family == 14;
}

// Inverts the family layout, from a list of kinds to an id for each kind. For type 9, KDATRate
// stands at index 10 and gets id 23, while the daughter fields stay 0xFF. An unknown family leaves
// all fields at 0xFF.
VOID SoundMixerFamilyIds(ULONG Family, MIXER_FAMILY_IDS* Ids) {
    RtlFillMemory(Ids, sizeof(*Ids), 0xFF);
    const FamilyLayout* f = FindFamily(Family);
    if (f == NULL) return;
    // The pointers must stand in the order of FamilyLine, as the enum value picks the field to
    // write.
    UCHAR* LineIds[6] = {&Ids->MainSynthLine, &Ids->DaughterLine, &Ids->LineInLine,
                         &Ids->MicLine,       &Ids->SpdifLine,    &Ids->DigitalSynthLine};
    // The bound of 6 is needed besides the terminator, since a family using all six lines has
    // none.
    for (UCHAR i = 0; i < 6 && f->Lines[i] != NoLine; i++) *LineIds[f->Lines[i]] = (UCHAR)(5 + i);
    UCHAR* ControlIds[16] = {
        &Ids->SynthVolume,  &Ids->SynthMute,    &Ids->VoiceGain,        &Ids->DaughterVolume,
        &Ids->DaughterMute, &Ids->LineVolume,   &Ids->LineGain,         &Ids->LineMeter,
        &Ids->MicVolume,    &Ids->MicGain,      &Ids->MicMeter,         &Ids->LineFallback,
        &Ids->DATRate,      &Ids->DigitalMeter, &Ids->SynthRecordMeter, &Ids->SynthRate};
    for (UCHAR i = 0; i < 17 && f->Controls[i] != KEnd; i++) {
        *ControlIds[f->Controls[i]] = (UCHAR)(13 + i);
    }
}

// Clears the entry first, so cConnections ends up zero. Destinations must therefore get their
// connection count after this call.
static VOID FillLine(PMIXER_DD_LINE_INFO l, const LineTemplate* t, UCHAR Source, UCHAR Controls,
                     ULONG CardNumber) {
    RtlZeroMemory(l, sizeof(*l));
    l->Destination = t->Destination;
    l->Source = Source;
    l->cChannels = t->Channels;
    l->cControls = Controls;
    l->ShortNameStringId = t->ShortName;
    l->LongNameStringId = t->Name;
    l->dwComponentType = t->Component;
    l->Type = t->TargetType;
    l->wPid = t->TargetPid;
    // Each card has its own range of target name strings: card 0 uses the template's id unchanged,
    // and every further card adds one step.
    l->PnameStringId = (SHORT)(t->TargetName + ZEL_STRING_CARD_STEP * CardNumber);
}

static VOID FillControl(PMIXER_DD_CONTROL_INFO c, const ControlTemplate* t, UCHAR Line) {
    RtlZeroMemory(c, sizeof(*c));
    c->dwControlType = t->Type;
    c->fdwControl = t->Flags;
    c->LineID = Line;
    c->cMultipleItems = t->Items;
    c->ShortNameStringId = t->ShortName;
    c->LongNameStringId = t->Name;
    c->Bounds[0] = t->Min;
    c->Bounds[1] = t->Max;
    c->Metrics[0] = t->Metric;
}

// Returns FALSE for an unknown type before touching the mixer. A later FALSE, from the control
// count check, leaves lines and controls already written but NumberOfControls and the texts not
// set, so the mixer must not be used then.
BOOLEAN InitMixerForCardType(PMIXER_INFO pMixer, ULONG Type, ULONG CardNumber) {
    const FamilyLayout* f = FindFamily(Type);
    if (f == NULL) return FALSE;
    pMixer->Family = Type;
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(Type, &Ids);

    /* Lines. */
    UCHAR SourceCount[2] = {3, 0};
    ULONG Lines = 5;
    for (ULONG i = 0; i < 6 && f->Lines[i] != NoLine; i++, Lines++) {
        UCHAR Kind = f->Lines[i];
        const LineTemplate* t = &FamilyLines[Kind];
        UCHAR Controls = 0;
        switch (Kind) {
            case MainSynth:
            case LineIn:
            case MicIn:
                Controls = 3;
                break;
            case DaughterSynth:
                Controls = 2;
                break;
            case SpdifIn:
                // The receive rate selector exists only in families that also have the main synth;
                // the others have just the fallback switch and the meter here.
                Controls = (Type & CardTypeZel) ? 3 : 2;
                break;
            case DigitalSynth:
                Controls = (Type & CardTypeDigitalIn) ? 2 : 1;
                break;
        }
        // The post-increment hands out source numbers per destination in layout order. In type 9
        // the main synth becomes source 3 of destination 0, and line input to digital synth become
        // sources 0 to 3 of destination 1.
        FillLine(&pMixer->Lines[Lines], t, SourceCount[t->Destination]++, Controls, CardNumber);
    }
    for (ULONG i = 0; i < 5; i++) {
        FillLine(&pMixer->Lines[i], &CommonLines[i], CommonLineSources[i], CommonLineControls[i],
                 CardNumber);
    }
    // Has to follow the loop above, because FillLine zeroes the entries. The counters now hold the
    // number of sources feeding each destination.
    pMixer->Lines[0].cConnections = SourceCount[0];
    pMixer->Lines[1].cConnections = SourceCount[1];
    pMixer->NumberOfLines = Lines;

    /* Controls. */
    ULONG Controls = 0;
    for (ULONG i = 0; i < Lines; i++) Controls += pMixer->Lines[i].cControls;
    for (ULONG i = 0; i < 13; i++) {
        FillControl(&pMixer->Controls[i], &CommonControls[i], CommonControls[i].Line);
    }
    // Control 2 selects among the sources of destination 1, so its items follow the family: type 2
    // has two sources and bounds 0 to 1, type 9 has four and bounds 0 to 3. Every family has line
    // and microphone inputs, so the subtraction cannot go below zero.
    pMixer->Controls[2].cMultipleItems = SourceCount[1];
    pMixer->Controls[2].Bounds[1] = SourceCount[1] - 1;
    UCHAR FamilyLineIds[6] = {Ids.MainSynthLine, Ids.DaughterLine, Ids.LineInLine,
                              Ids.MicLine,       Ids.SpdifLine,    Ids.DigitalSynthLine};
    ULONG Id = 13;
    // Relies on KEnd alone, with no index bound, so every control list must end with it.
    for (ULONG i = 0; f->Controls[i] != KEnd; i++, Id++) {
        const ControlTemplate* t = &KindControls[f->Controls[i]];
        FillControl(&pMixer->Controls[Id], t, FamilyLineIds[t->Line - 0x10]);
        if (f->Controls[i] == KVoiceGain && Type == 1) pMixer->Controls[Id].Bounds[1] = 127;
    }
    // Cross-checks two independent sources: the controls listed by the family and the counts given
    // to its lines. For type 1 both give 23, that is 13 common plus 3 + 3 + 3 + 1.
    if (Id != Controls) return FALSE;
    pMixer->NumberOfControls = Controls;

    /* List texts: the record sources of "Wave Mux", then the receive-rate texts. */
    ULONG Texts = 0;
    // Computes the id of the line input, which follows the synth lines where present: 5 with
    // neither flag, 7 with both. Adding k then reaches the other recording lines, as they are
    // numbered consecutively.
    UCHAR FirstSource =
        (UCHAR)(5 + ((Type & CardTypeZel) ? 1 : 0) + ((Type & CardTypeDaughterboard) ? 1 : 0));
    for (UCHAR k = 0; k < SourceCount[1]; k++) {
        PMIXER_DD_CONTROL_LISTTEXT t = &pMixer->Texts[Texts++];
        t->dwParam1 = (ULONG)(FirstSource + k);
        t->ControlId = 2;
        switch (k) {
            case 0:
                t->dwParam2 = 0x1002;
                t->SubControlTextStringId = 215;
                break;
            case 1:
                t->dwParam2 = 0x1003;
                t->SubControlTextStringId = 217;
                break;
            case 2:
                t->dwParam2 = 0x1001;
                // The third source is the S/PDIF input on cards with digital input, which pushes
                // the digital synth to the fourth place; otherwise the digital synth itself is
                // third.
                t->SubControlTextStringId = (Type & CardTypeDigitalIn) ? 219 : 221;
                break;
            default:
                t->dwParam2 = 0x1001;
                t->SubControlTextStringId = 221;
                break;
        }
    }
    // Both selectors must exist. Their six texts and four record sources together reach 10,
    // exactly MIXER_MAX_TEXTS.
    if (Ids.DATRate != 0xFF && Ids.SynthRate != 0xFF) {
        static const SHORT DatNames[4] = {376, 377, 378, 379};
        static const SHORT SynthNames[2] = {384, 385};
        for (ULONG k = 0; k < 4; k++) {
            PMIXER_DD_CONTROL_LISTTEXT t = &pMixer->Texts[Texts++];
            t->dwParam1 = 5;
            t->dwParam2 = 0x1001;
            t->SubControlTextStringId = DatNames[k];
            t->ControlId = Ids.DATRate;
        }
        for (ULONG k = 0; k < 2; k++) {
            PMIXER_DD_CONTROL_LISTTEXT t = &pMixer->Texts[Texts++];
            t->dwParam1 = Ids.DigitalSynthLine;
            t->dwParam2 = 0x1001;
            t->SubControlTextStringId = SynthNames[k];
            t->ControlId = Ids.SynthRate;
        }
    }
    pMixer->NumberOfTexts = Texts;
    return TRUE;
}

// Must add up the same parts that SoundMixerDumpConfiguration lays out, since it allocates this
// size and then copies by its own offsets.
ULONG SoundMixerBlockSize(PMIXER_INFO pMixer) {
    return sizeof(MIXER_DD_CONFIGURATION_INFO) +
           pMixer->NumberOfLines * sizeof(MIXER_DD_LINE_INFO) +
           pMixer->NumberOfControls * sizeof(MIXER_DD_CONTROL_INFO) +
           (SoundMixerHasReservedSlot(pMixer->Family) ? sizeof(MIXER_DD_CONTROL_INFO) : 0) +
           pMixer->NumberOfTexts * sizeof(MIXER_DD_CONTROL_LISTTEXT);
}

// Lays the block out as header, lines, controls, an optional spare control entry and texts, then
// copies as much as the caller's buffer holds. A short buffer still succeeds with a truncated
// block, and Header->Size reports the full size.
NTSTATUS SoundMixerDumpConfiguration(PLOCAL_DEVICE_INFO pLDI, PIRP Irp,
                                     PIO_STACK_LOCATION IrpStack) {
    PMIXER_INFO pMixer = pLDI->pCard->Mixer;
    if (pMixer == NULL) return STATUS_INVALID_DEVICE_REQUEST;
    ULONG Size = SoundMixerBlockSize(pMixer);
    PUCHAR Block = (PUCHAR)ExAllocatePoolWithTag(NonPagedPool, Size, SOUND_POOL_TAG);
    if (Block == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    RtlZeroMemory(Block, Size);

    PMIXER_DD_CONFIGURATION_INFO Header = (PMIXER_DD_CONFIGURATION_INFO)Block;
    ULONG Offset = sizeof(*Header);
    RtlCopyMemory(Block + Offset, pMixer->Lines,
                  pMixer->NumberOfLines * sizeof(MIXER_DD_LINE_INFO));
    Offset += pMixer->NumberOfLines * sizeof(MIXER_DD_LINE_INFO);
    // Points into the block, so the text offsets set later change only this copy and not the
    // mixer's own controls.
    PMIXER_DD_CONTROL_INFO Controls = (PMIXER_DD_CONTROL_INFO)(Block + Offset);
    RtlCopyMemory(Controls, pMixer->Controls,
                  pMixer->NumberOfControls * sizeof(MIXER_DD_CONTROL_INFO));
    Offset += pMixer->NumberOfControls * sizeof(MIXER_DD_CONTROL_INFO);
    // The skipped entry stays zero from the initial clearing and is not included in
    // NumberOfControls. Readers must find the texts through TextDataOffset, not by adding up the
    // counts.
    if (SoundMixerHasReservedSlot(pMixer->Family)) Offset += sizeof(MIXER_DD_CONTROL_INFO);
    ULONG TextOffset = Offset;
    RtlCopyMemory(Block + Offset, pMixer->Texts,
                  pMixer->NumberOfTexts * sizeof(MIXER_DD_CONTROL_LISTTEXT));

    Header->Size = Size;
    Header->wMid = ZEL_MANUFACTURER_ID;
    Header->wPid = ZEL_PID_MIXER;
    Header->vDriverVersion = ZEL_DRIVER_VERSION;
    Header->NameStringId = SoundCardStringId(pLDI, IDS_MIXER_PNAME);
    Header->fdwSupport = 0;
    ULONG Destinations = 0;
    while (Destinations < pMixer->NumberOfLines && pMixer->Lines[Destinations].cConnections != 0) {
        Destinations++;
    }
    Header->NumberOfDestinations = Destinations;
    Header->NumberOfLines = pMixer->NumberOfLines;
    Header->NumberOfControls = pMixer->NumberOfControls;

    /* Walking from the last text to the first leaves each control at its first text. */
    for (ULONG i = pMixer->NumberOfTexts; i-- > 0;) {
        // Offsets count from the start of the block. For type 9, control 2 ends at text 0, control
        // 23 at text 4 and control 26 at text 8; controls without texts keep offset 0.
        Controls[pMixer->Texts[i].ControlId].TextDataOffset =
            TextOffset + i * sizeof(MIXER_DD_CONTROL_LISTTEXT);
    }

    ULONG Length = IrpStack->Parameters.DeviceIoControl.OutputBufferLength;
    if (Length > Size) Length = Size;
    /* A request without an output buffer has no SystemBuffer to copy to. */
    if (Length) RtlCopyMemory(Irp->AssociatedIrp.SystemBuffer, Block, Length);
    Irp->IoStatus.Information = Length;
    ExFreePool(Block);
    return STATUS_SUCCESS;
}
