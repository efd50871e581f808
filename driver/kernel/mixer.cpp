/*
 * The mixer device: control values with their bounds, reading and setting controls, carrying
 * each setting to the card, change notifications, device volumes bound to mixer controls, and
 * the saved "Mixer Settings".
 */
#include "mixer.h"

/* Input level of a potentiometer value (0-0xFFFF) with a gain in tenths of a decibel. */
static const UCHAR LinToLog[256] = {
    0,   87,  101, 111, 119, 125, 130, 135, 139, 143, 146, 149, 152, 155, 157, 159, 161, 163, 165,
    167, 169, 170, 172, 173, 175, 176, 177, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189,
    190, 191, 192, 193, 194, 194, 195, 196, 197, 197, 198, 199, 199, 200, 201, 201, 202, 203, 203,
    204, 205, 205, 206, 206, 207, 207, 208, 208, 209, 209, 210, 210, 211, 211, 212, 212, 213, 213,
    214, 214, 215, 215, 216, 216, 216, 217, 217, 218, 218, 218, 219, 219, 220, 220, 220, 221, 221,
    221, 222, 222, 222, 223, 223, 224, 224, 224, 225, 225, 225, 226, 226, 226, 226, 227, 227, 227,
    228, 228, 228, 229, 229, 229, 229, 230, 230, 230, 231, 231, 231, 231, 232, 232, 232, 232, 233,
    233, 233, 234, 234, 234, 234, 235, 235, 235, 235, 236, 236, 236, 236, 236, 237, 237, 237, 237,
    238, 238, 238, 238, 239, 239, 239, 239, 239, 240, 240, 240, 240, 240, 241, 241, 241, 241, 241,
    242, 242, 242, 242, 242, 243, 243, 243, 243, 243, 244, 244, 244, 244, 244, 245, 245, 245, 245,
    245, 246, 246, 246, 246, 246, 246, 247, 247, 247, 247, 247, 247, 248, 248, 248, 248, 248, 248,
    249, 249, 249, 249, 249, 249, 250, 250, 250, 250, 250, 250, 251, 251, 251, 251, 251, 251, 251,
    252, 252, 252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 253, 254, 254, 254, 254, 254, 254,
    254, 255, 255, 255, 255, 255, 255, 255, 255};

// The level goes through LinToLog by its high byte, then drops by an offset that shrinks as the
// gain rises, one step for each 5 tenths of a decibel. Gain 0 gives offset 255 - 191 = 64, so full
// scale 255 becomes 191; gain 90 gives offset 46 and 209. Results below zero are held at 0, but
// the upper end is not clamped, so the gain must stay at or below 324 for the result to fit its
// byte.
UCHAR LogAndScalePotVol(ULONG Value, LONG Gain) {
    LONG t = LinToLog[(Value >> 8) & 0xFF];
    LONG Offset = 255 - (Gain + 955) / 5;
    LONG r = t - Offset;
    return (UCHAR)(r < 0 ? 0 : r);
}

// Squares the level for a softer lower range: 0x7FFF gives 16383 and 0xFFFF gives 65534. The level
// must not exceed 0xFFFF, since a larger one would overflow the 32-bit product.
static ULONG ScaleWaveVol(ULONG Level) {
    return Level * Level / 65536;
}

static PMIXER_INFO MixerOf(PCARD_INSTANCE pCard) {
    return pCard->Mixer;
}

static BOOLEAN WaveInInUse(PCARD_INSTANCE pCard) {
    return pCard->InUse[WaveInDeviceIndex];
}
static BOOLEAN WaveOutInUse(PCARD_INSTANCE pCard) {
    return pCard->InUse[WaveOutDeviceIndex];
}

/* Whether the line is a selected item of "Wave Mux" (a line that is no item counts as one). */
BOOLEAN MixerLineSelected(PMIXER_INFO pMixer, ULONG Line) {
    // k counts just the texts that belong to control 2, so the order of those texts fixes which
    // bit of the value stands for which line: the third such text is bit 2.
    for (ULONG i = 0, k = 0; i < pMixer->NumberOfTexts; i++) {
        if (pMixer->Texts[i].ControlId != 2) continue;
        if (pMixer->Texts[i].dwParam1 == Line) return (pMixer->Values[2].u.Whole >> k) & 1;
        k++;
    }
    // This answer also covers 0xFF, the mark for a line the family does not have. Code that must
    // treat a missing line as unselected has to test for 0xFF itself.
    return TRUE;
}

// A control the family lacks (0xFF) reads as off, which also keeps 0xFF from being used as an
// index into Values. The left half alone decides.
static BOOLEAN IsOn(PMIXER_INFO pMixer, UCHAR Id) {
    return Id != 0xFF && pMixer->Values[Id].u.Channels.Left != 0;
}

/* Applies one level to the card. */
static VOID MixSetVolume(PCARD_INSTANCE pCard, UCHAR Id) {
    PMIXER_INFO pMixer = MixerOf(pCard);
    PSOUND_HARDWARE pHw = &pCard->Hw;
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(pMixer->Family, &Ids);
    // Calls for controls the family does not have arrive with Id 0xFF and end here, so callers can
    // pass any member of Ids without testing it first.
    if (Id == 0xFF || pHw->SMA == NULL) return;

    ULONG Left = pMixer->Values[Id].u.Channels.Left;
    ULONG Right = pMixer->Values[Id].u.Channels.Right;
    ULONG MasterLeft = pMixer->Values[0].u.Channels.Left;
    ULONG MasterRight = pMixer->Values[0].u.Channels.Right;
    // These outputs are scaled by the master level in control 0 and silenced by the master mute in
    // control 1. The recording inputs further down depend on neither.
    BOOLEAN Output =
        Id == 3 || Id == 6 || Id == 9 || Id == Ids.SynthVolume || Id == Ids.DaughterVolume;
    if (Output) {
        // Both factors are at most 65535, so the product fits in 32 bits. A level of 0x7FFF under
        // a master of 0x7FFF gives 32767 * 32767 / 65535 = 16383.
        Left = Left * MasterLeft / 65535;
        Right = Right * MasterRight / 65535;
        UCHAR Mute = Id == 3                 ? 4
                     : Id == 6               ? 7
                     : Id == 9               ? 10
                     : Id == Ids.SynthVolume ? Ids.SynthMute
                                             : Ids.DaughterMute;
        BOOLEAN Muted = IsOn(pMixer, 1) || IsOn(pMixer, Mute);
        // While wave-in is in use, control 11 overrides the monitor's own mute in control 10, but
        // never the master mute. The result therefore changes when the wave-in device opens or
        // closes, and the level has to be applied again then.
        if (Id == 9 && IsOn(pMixer, 11) && WaveInInUse(pCard) && !IsOn(pMixer, 1)) Muted = FALSE;
        // The master levels are cleared as well because SetDBVolume receives them next to the
        // scaled ones.
        if (Muted) Left = Right = MasterLeft = MasterRight = 0;
    }

    // The mutex keeps the register and DSP writes of one level together, so that no other holder
    // of HwMutex can get in between the two channels.
    KeWaitForSingleObject(&pCard->HwMutex, Executive, KernelMode, FALSE, NULL);
    if (Id == 3) {
        // Gains are kept in an unsigned 16-bit half; the cast to SHORT brings back the sign of a
        // negative gain. In the calls below, 2 selects the right channel and 1 the left.
        LONG Gain = (SHORT)pMixer->Values[5].u.Channels.Left;
        SetAuxVolume(pHw, LogAndScalePotVol(Right, Gain), 2);
        SetAuxVolume(pHw, LogAndScalePotVol(Left, Gain), 1);
    } else if (Id == 6 || Id == 9) {
        ULONG l = Id == 6 ? SMA_OUT_LEVEL_LEFT : SMA_MONITOR_LEVEL_LEFT;
        // The squared level is halved to fit 15 bits: full scale 65534 becomes 0x7FFF. The word
        // for the right channel lies 2 after the one for the left.
        SmaBank0WriteWord(pHw, l, (USHORT)((ScaleWaveVol(Left) >> 1) & 0x7FFF));
        SmaBank0WriteWord(pHw, l + 2, (USHORT)((ScaleWaveVol(Right) >> 1) & 0x7FFF));
    } else if (Id == Ids.SynthVolume) {
        /* While the synthesizer is being recorded it stays at full volume. */
        if (!MixerLineSelected(pMixer, Ids.DigitalSynthLine) || Ids.DigitalSynthLine == 0xFF) {
            SetSynthVolume(pCard, pMixer->Values[Ids.VoiceGain].u.Channels.Left, Left, Right);
        }
    } else if (Id == Ids.DaughterVolume) {
        SetDBVolume(pCard, Left, Right, MasterLeft, MasterRight);
    } else if (Id == Ids.LineVolume) {
        // The level of an unselected input is only stored, not sent, because sending it would
        // reopen an input that SetSources has shut off. Whoever selects the line must call this
        // function again afterwards to bring its level to the card.
        if (MixerLineSelected(pMixer, Ids.LineInLine)) {
            LONG Gain = (SHORT)pMixer->Values[Ids.LineGain].u.Channels.Left;
            SetInVolume(pHw, LogAndScalePotVol(Right, Gain), 2);
            SetInVolume(pHw, LogAndScalePotVol(Left, Gain), 1);
        }
    } else if (Id == Ids.MicVolume) {
        if (MixerLineSelected(pMixer, Ids.MicLine)) {
            LONG Gain = (SHORT)pMixer->Values[Ids.MicGain].u.Channels.Left;
            SetMicInVolume(pHw, LogAndScalePotVol(Right, Gain), 2);
            SetMicInVolume(pHw, LogAndScalePotVol(Left, Gain), 1);
        }
    }
    KeReleaseMutex(&pCard->HwMutex, FALSE);
}

// Reapplies the outputs that depend on the master level and master mute. It has to run after a
// change of control 0 or 1, since MixSetVolume folds both into each output instead of setting a
// master on the card.
static VOID MixUpdateGlobalLevels(PCARD_INSTANCE pCard) {
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(MixerOf(pCard)->Family, &Ids);
    MixSetVolume(pCard, 3);
    MixSetVolume(pCard, 6);
    MixSetVolume(pCard, 9);
    MixSetVolume(pCard, Ids.SynthVolume);
    MixSetVolume(pCard, Ids.DaughterVolume);
}

/* Applies the recording-source selection of "Wave Mux". */
static BOOLEAN SetSources(PCARD_INSTANCE pCard) {
    PMIXER_INFO pMixer = MixerOf(pCard);
    PSOUND_HARDWARE pHw = &pCard->Hw;
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(pMixer->Family, &Ids);
    // Sent records that at least one source was switched on, and Result holds the answer of the
    // last one switched. With line and microphone both selected, the microphone's answer is the
    // one returned.
    BOOLEAN Sent = FALSE;
    BOOLEAN Result = FALSE;
    KeWaitForSingleObject(&pCard->HwMutex, Executive, KernelMode, FALSE, NULL);
    /* A source that is not selected is shut off. The DSP takes a level only with its
       sub-command: the level bytes alone would leave the old level live. */
    if (MixerLineSelected(pMixer, Ids.LineInLine)) {
        Result = WaveInFromADC(pHw);
        Sent = TRUE;
    } else {
        SetInVolume(pHw, 0, 3);
    }
    if (MixerLineSelected(pMixer, Ids.MicLine)) {
        Result = WaveInFromMic(pHw);
        Sent = TRUE;
    } else {
        SetMicInVolume(pHw, 0, 3);
    }
    // The digital input comes before the synthesizer, and at most one of them is switched on. The
    // tests for 0xFF are needed because MixerLineSelected answers TRUE for a line that is no item.
    if (Ids.SpdifLine != 0xFF && MixerLineSelected(pMixer, Ids.SpdifLine)) {
        Result = WaveInFromDAT(pHw);
        Sent = TRUE;
    } else if (Ids.DigitalSynthLine != 0xFF && MixerLineSelected(pMixer, Ids.DigitalSynthLine)) {
        Result = WaveInFromSynth(pHw);
        Sent = TRUE;
        // The other half of the rule in MixSetVolume: full volume is set here when the synthesizer
        // becomes the source, and MixSetVolume then leaves it alone for as long as it is selected.
        SetSynthVolume(pCard, pMixer->Values[Ids.VoiceGain].u.Channels.Left, 0xFFFF, 0xFFFF);
    }
    KeReleaseMutex(&pCard->HwMutex, FALSE);
    return Sent && Result;
}

/* The current recording source, for the wave-in format check. */
ULONG SoundRecordSource(PCARD_INSTANCE pCard) {
    PMIXER_INFO pMixer = MixerOf(pCard);
    if (pMixer == NULL) return RecordSourceAnalogue;
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(pMixer->Family, &Ids);
    // The digital sources are tested ahead of the analogue ones, so if the selection holds both
    // kinds, the digital one is reported.
    if (Ids.SpdifLine != 0xFF && MixerLineSelected(pMixer, Ids.SpdifLine)) {
        return RecordSourceDigital;
    }
    if (Ids.DigitalSynthLine != 0xFF && MixerLineSelected(pMixer, Ids.DigitalSynthLine)) {
        return RecordSourceSynth;
    }
    if (MixerLineSelected(pMixer, Ids.LineInLine) || MixerLineSelected(pMixer, Ids.MicLine)) {
        return RecordSourceAnalogue;
    }
    return RecordSourceNone;
}

/* Sets the digital receive rate of the "DAT Recv Rate" item; a rate other than none is
   remembered as the client's choice, which is what gets saved. */
static VOID MixSetDATRate(PCARD_INSTANCE pCard, UCHAR Id) {
    static const USHORT Rates[4] = {0, 32000, 44100, 48000};
    PMIXER_INFO pMixer = MixerOf(pCard);
    ULONG Item = pMixer->Values[Id].u.Channels.Left;
    // The choice is kept apart from the control's value because MixGetDATRate overwrites that
    // value with the rate found on the wire. Item 0 leaves the earlier choice in place.
    if (Item != 0) pMixer->LastDATRateCode = Item;
    KeWaitForSingleObject(&pCard->HwMutex, Executive, KernelMode, FALSE, NULL);
    // The item is the index into Rates, so item 2 asks for 44100; the mask keeps the index inside
    // the four entries.
    SetDATRecvSampleRate(&pCard->Hw, Rates[Item & 3]);
    KeReleaseMutex(&pCard->HwMutex, FALSE);
}

/* Completes the pending changed-volume requests of one of the card's devices. */
static VOID SoundNotifyDevice(PCARD_INSTANCE pCard, ULONG Index) {
    PDEVICE_OBJECT d = pCard->pDeviceObject[Index];
    if (d != NULL) SoundVolumeNotify(SoundDeviceInfo(d));
}

/* The on-board synthesizer's output and the daughterboard's. */
static VOID SoundNotifySynthK(PCARD_INSTANCE pCard) {
    SoundNotifyDevice(pCard, MPU401OutDeviceIndex);
}
static VOID SoundNotifySynth(PCARD_INSTANCE pCard) {
    SoundNotifyDevice(pCard, HeaderOutDeviceIndex);
}

/* ---- Notifications ---- */

/* Answers the request with the oldest change its caller has not seen. */
static VOID SoundMixerFillAnswer(PIRP Irp, PMIXER_INFO pMixer) {
    PMIXER_DD_REQUEST_NOTIFY r = (PMIXER_DD_REQUEST_NOTIFY)Irp->AssociatedIrp.SystemBuffer;
    ULONGLONG Time = ((ULONGLONG)r->TimeHigh << 32) | r->TimeLow;
    PMIXER_CHANGE_ITEM Answer = NULL;
    // ChangeList runs from the newest stamp to the oldest, so the walk can stop at the first stamp
    // the caller already knows, and the last item passed is the oldest unseen one. With stamps 9,
    // 7, 4 and a caller at 5, the answer is 7; asking again with 7 gives 9.
    for (PLIST_ENTRY e = pMixer->ChangeList.Flink; e != &pMixer->ChangeList; e = e->Flink) {
        PMIXER_CHANGE_ITEM Item = CONTAINING_RECORD(e, MIXER_CHANGE_ITEM, Entry);
        if (Item->Stamp <= Time) break;
        Answer = Item;
    }
    if (Answer != NULL) {
        // The stamp goes back to the caller as its new position, so repeating the request with the
        // same buffer steps through the remaining changes one at a time.
        r->TimeLow = (ULONG)Answer->Stamp;
        r->TimeHigh = (ULONG)(Answer->Stamp >> 32);
        r->Message = Answer->Message;
        r->Id = Answer->Id;
    }
    Irp->IoStatus.Information = sizeof(MIXER_DD_REQUEST_NOTIFY);
}

static VOID SoundMixerNotify(PIRP Irp, PMIXER_INFO pMixer) {
    SoundMixerFillAnswer(Irp, pMixer);
    Irp->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(Irp, IO_SOUND_INCREMENT);
}

// Each control and line has one item, which moves to the head with a fresh stamp; repeated changes
// of one control thus merge into a single notification. Inserting at the head keeps the list in
// falling stamp order, which SoundMixerFillAnswer relies on. No lock is taken here for Counter or
// ChangeList, so callers must be serialized.
static VOID SoundMixerChangedItem(PMIXER_INFO pMixer, PMIXER_CHANGE_ITEM Item) {
    RemoveEntryList(&Item->Entry);
    Item->Stamp = ++pMixer->Counter;
    InsertHeadList(&pMixer->ChangeList, &Item->Entry);
    // All waiting requests are answered, not just one, since several clients can wait for the same
    // change. The stamp and the list must be updated before this loop, or the requests would
    // complete without an answer in them.
    for (;;) {
        PIRP Irp = SoundRemoveFromCancellableQ(&pMixer->NotifyQueue);
        if (Irp == NULL) break;
        SoundMixerNotify(Irp, pMixer);
    }
}

/* The digital input changed: with "Line if no DAT" on, recording falls back to CD/Line
   Input. Runs at passive level inside the card's exclusion. */
VOID SoundMixerDigitalInputChanged(PCARD_INSTANCE pCard) {
    PMIXER_INFO pMixer = MixerOf(pCard);
    if (pMixer == NULL) return;
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(pMixer->Family, &Ids);
    if (!IsOn(pMixer, Ids.LineFallback)) return;
    // Bit 0 is the first item of control 2. The value is written directly instead of through
    // HwSetControl, so the hardware update and the notification have to follow here.
    pMixer->Values[2].u.Whole = 1;
    SetSources(pCard);
    // The input may have been shut off while it was unselected, so its level is sent again once
    // SetSources has made it a source.
    MixSetVolume(pCard, Ids.LineVolume);
    SoundMixerChangedItem(pMixer, &pMixer->ControlItems[2]);
}

/* ---- Line changes of the wave devices ---- */

static VOID SoundMixerChangedLine(PMIXER_INFO pMixer, ULONG Line) {
    // Line numbers outside the family's range, 0xFF among them, are dropped here before they can
    // index LineItems.
    if (Line < pMixer->NumberOfLines) SoundMixerChangedItem(pMixer, &pMixer->LineItems[Line]);
}

/* Code 0: the wave-in device was opened or closed; its line is the first selected recording
   source. Code 1: a low-priority recorder was displaced or restored. */
static VOID SoundWaveinLineChanged(PLOCAL_DEVICE_INFO pLDI, UCHAR Code) {
    static const struct {
        ULONG Family;
        UCHAR Count;
        UCHAR Lines[4];
    } Sources[] = {{1, 3, {6, 7, 8}},  {14, 3, {6, 7, 8}},    {2, 2, {5, 6}},
                   {5, 3, {7, 8, 9}},  {6, 2, {6, 7}},        {9, 4, {6, 7, 9, 8}},
                   {10, 3, {5, 6, 7}}, {13, 4, {7, 8, 9, 10}}};
    PCARD_INSTANCE pCard = pLDI->pCard;
    PMIXER_INFO pMixer = MixerOf(pCard);
    if (pMixer == NULL) return;
    ULONG Line = 1;
    if (Code == 0) {
        for (const auto& f : Sources) {
            if (f.Family != pMixer->Family) continue;
            Line = f.Lines[0];
            for (ULONG k = 0; k < f.Count; k++) {
                if (MixerLineSelected(pMixer, f.Lines[k])) {
                    Line = f.Lines[k];
                    break;
                }
            }
        }
    }
    SoundMixerChangedLine(pMixer, Line);
    /* The monitor's muting depends on the wave-in device being in use. */
    MixSetVolume(pCard, 9);
}

// The wave-out and aux lines have fixed numbers, 3 and 2, in contrast to the synthesizer lines
// below, which SoundMixerFamilyIds supplies for the family.
static VOID SoundWaveoutLineChanged(PLOCAL_DEVICE_INFO pLDI, UCHAR Code) {
    (void)Code;
    PMIXER_INFO pMixer = MixerOf(pLDI->pCard);
    if (pMixer != NULL) SoundMixerChangedLine(pMixer, 3);
}

static VOID SoundAuxLineChanged(PLOCAL_DEVICE_INFO pLDI, UCHAR Code) {
    (void)Code;
    PMIXER_INFO pMixer = MixerOf(pLDI->pCard);
    if (pMixer != NULL) SoundMixerChangedLine(pMixer, 2);
}

/* The on-board synthesizer's output was opened or closed: its Main Synth line. */
static VOID SoundSynthLineChangedK(PLOCAL_DEVICE_INFO pLDI, UCHAR Code) {
    (void)Code;
    PMIXER_INFO pMixer = MixerOf(pLDI->pCard);
    if (pMixer == NULL) return;
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(pMixer->Family, &Ids);
    if (Ids.MainSynthLine != 0xFF) SoundMixerChangedLine(pMixer, Ids.MainSynthLine);
}

/* The daughterboard's output was opened or closed: its Daughter Synth line. */
static VOID SoundSynthLineChanged(PLOCAL_DEVICE_INFO pLDI, UCHAR Code) {
    (void)Code;
    PMIXER_INFO pMixer = MixerOf(pLDI->pCard);
    if (pMixer == NULL) return;
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(pMixer->Family, &Ids);
    if (Ids.DaughterLine != 0xFF) SoundMixerChangedLine(pMixer, Ids.DaughterLine);
}

static NTSTATUS SoundMixerRequestNotify(PMIXER_INFO pMixer, PIRP Irp, PIO_STACK_LOCATION s) {
    if (s->Parameters.DeviceIoControl.InputBufferLength < sizeof(MIXER_DD_REQUEST_NOTIFY) ||
        s->Parameters.DeviceIoControl.OutputBufferLength < sizeof(MIXER_DD_REQUEST_NOTIFY)) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    PMIXER_DD_REQUEST_NOTIFY r = (PMIXER_DD_REQUEST_NOTIFY)Irp->AssociatedIrp.SystemBuffer;
    // A first request carries no position yet. It is given the current counter, so that it waits
    // for the next change instead of being answered with old ones.
    if (!r->Initialized) {
        r->TimeLow = (ULONG)pMixer->Counter;
        r->TimeHigh = (ULONG)(pMixer->Counter >> 32);
        r->Initialized = 1;
    } else {
        ULONGLONG Time = ((ULONGLONG)r->TimeHigh << 32) | r->TimeLow;
        // Stamps are handed out by Counter, so a position ahead of it cannot have come from this
        // mixer. A position behind it means that changes were missed, and the request is answered
        // at once without being queued.
        if (Time > pMixer->Counter) return STATUS_INVALID_PARAMETER;
        if (Time < pMixer->Counter) {
            SoundMixerFillAnswer(Irp, pMixer);
            return STATUS_SUCCESS;
        }
    }
    // The request must be marked pending before it enters the queue, because from then on it can
    // be completed or cancelled at any moment. Neither it nor its buffer may be touched here
    // afterwards.
    IoMarkIrpPending(Irp);
    SoundAddIrpToCancellableQ(&pMixer->NotifyQueue, Irp, FALSE);
    return STATUS_PENDING;
}

/* ---- Reading and setting ---- */

static ULONG ValueCount(PMIXER_INFO pMixer, ULONG Id) {
    // Number of values a client passes for the control: one per item for lists and multiple-item
    // controls, otherwise one per channel. HwGetControl collects them in an array of eight, so
    // cMultipleItems must not exceed 8.
    PMIXER_DD_CONTROL_INFO c = &pMixer->Controls[Id];
    if (pMixer->Values[Id].List || (c->fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE)) {
        return c->cMultipleItems;
    }
    return 2;
}

/* Reads the received digital rate into the "DAT Recv Rate" item, reporting a change. */
static VOID MixGetDATRate(PCARD_INSTANCE pCard, UCHAR Id) {
    PMIXER_INFO pMixer = MixerOf(pCard);
    KeWaitForSingleObject(&pCard->HwMutex, Executive, KernelMode, FALSE, NULL);
    USHORT Rate = GetDATRecvSampleRate(&pCard->Hw);
    KeReleaseMutex(&pCard->HwMutex, FALSE);
    // A rate other than these three is shown as item 0. The items match the positions in the Rates
    // table of MixSetDATRate.
    USHORT Item = Rate == 32000 ? 1 : Rate == 44100 ? 2 : Rate == 48000 ? 3 : 0;
    // An unchanged rate ends here, so the regular polling does not wake the waiting clients.
    if (pMixer->Values[Id].u.Channels.Left == Item) return;
    pMixer->Values[Id].u.Channels.Left = Item;
    SoundMixerChangedItem(pMixer, &pMixer->ControlItems[Id]);
}

static VOID RefreshPeaks(PCARD_INSTANCE pCard, PMIXER_INFO pMixer) {
    LONGLONG Now = SoundGetTime();
    // Several meters share one pair of input peaks, and reading clears them on the card. The pair
    // is therefore cached for a short time; without that, the first meter read would take the peak
    // away from the others.
    if (Now - pMixer->LastPeakTime <= 10000) return;
    pMixer->PeakLeft = SmaBank0ReadWord(&pCard->Hw, SMA_INPUT_PEAK_LEFT);
    pMixer->PeakRight = SmaBank0ReadWord(&pCard->Hw, SMA_INPUT_PEAK_RIGHT);
    pMixer->LastPeakTime = Now;
    // Clearing after the read makes the next pair cover just the time since this one.
    ClearPeaks(&pCard->Hw);
    pMixer->Refreshes++;
    /* Every 20th refresh the received digital rate is looked at too: the "DAT Recv Rate"
       control shows what the receiver has locked to. The DSP answers that question by
       switching its recording to the digital input, so it is asked only while that input is
       the recording source anyway. */
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(pMixer->Family, &Ids);
    if (Ids.DATRate != 0xFF && pMixer->Refreshes % 20 == 0 &&
        MixerLineSelected(pMixer, Ids.SpdifLine)) {
        MixGetDATRate(pCard, Ids.DATRate);
    }
}

static NTSTATUS HwGetControl(PCARD_INSTANCE pCard, ULONG Id, ULONG Length, PULONG Out) {
    PMIXER_INFO pMixer = MixerOf(pCard);
    if (Id >= pMixer->NumberOfControls) return STATUS_INVALID_PARAMETER;
    ULONG Count = ValueCount(pMixer, Id);
    // A length of 4 asks for one value combined from both channels; otherwise the buffer must hold
    // exactly Count values.
    if (Length != 4 && Length != 4 * Count) return STATUS_BUFFER_TOO_SMALL;
    PMIXER_VALUE v = &pMixer->Values[Id];
    PMIXER_DD_CONTROL_INFO c = &pMixer->Controls[Id];
    ULONG Values[8] = {0};

    // SoundMixerInit gives this mark to peak meters and to no other control, so this branch
    // handles the meters, whose values come from the card and not from Values.
    if (v->SaveIndex == MIXER_NOT_SAVED) {
        MIXER_FAMILY_IDS Ids;
        SoundMixerFamilyIds(pMixer->Family, &Ids);
        RefreshPeaks(pCard, pMixer);
        if (Id == 8) {
            if (WaveOutInUse(pCard) && !IsOn(pMixer, 7)) {
                PSOUND_HARDWARE pHw = &pCard->Hw;
                ULONG l = SmaBank0ReadWord(pHw, SMA_OUT_PEAK_LEFT);
                ULONG r = SmaBank0ReadWord(pHw, SMA_OUT_PEAK_RIGHT);
                // The peak is scaled by the squared wave volume so that the meter follows the
                // slider. Adding 1 lets a full-scale peak of 65535 at full volume read 65536 *
                // 65534 / 65535 = 65534, and the product still fits in 32 bits.
                Values[0] =
                    ((l + 1) * ScaleWaveVol(pMixer->Values[6].u.Channels.Left) / 65535) & 0xFFFF;
                Values[1] =
                    ((r + 1) * ScaleWaveVol(pMixer->Values[6].u.Channels.Right) / 65535) & 0xFFFF;
                // Resetting the words makes the next reading report the highest level since this
                // one. While wave-out is idle or muted, the meter reads 0 and the words are left
                // alone.
                SmaBank0WriteWord(pHw, SMA_OUT_PEAK_LEFT, 0);
                SmaBank0WriteWord(pHw, SMA_OUT_PEAK_RIGHT, 0);
            }
        } else if (Id == 12) {
            // Uses the same exception as MixSetVolume: control 11 lifts the monitor's mute while
            // wave-in is in use, so the meter moves then too.
            if (!IsOn(pMixer, 10) || (WaveInInUse(pCard) && IsOn(pMixer, 11))) {
                Values[0] = ((pMixer->PeakLeft + 1ul) *
                             ScaleWaveVol(pMixer->Values[9].u.Channels.Left) / 65535) &
                            0xFFFF;
                Values[1] = ((pMixer->PeakRight + 1ul) *
                             ScaleWaveVol(pMixer->Values[9].u.Channels.Right) / 65535) &
                            0xFFFF;
            }
        } else if (MixerLineSelected(pMixer, c->LineID)) {
            // The remaining meters show the shared input peaks if their line is being recorded,
            // and otherwise stay at 0.
            Values[0] = pMixer->PeakLeft;
            Values[1] = pMixer->PeakRight;
        }
    } else if (v->List) {
        // A list is stored as one bit per item and handed out as one value per item: a stored 5
        // becomes 1, 0, 1.
        for (ULONG k = 0; k < Count; k++) Values[k] = (v->u.Whole >> k) & 1;
    } else if (c->dwControlType == MIXERCONTROL_CONTROLTYPE_SINGLESELECT) {
        for (ULONG k = 0; k < Count; k++) Values[k] = k == v->u.Channels.Left;
    } else if (v->Signed) {
        // Widened through SHORT so that negative values keep their sign in 32 bits: 0xFFA6 is
        // returned as -90, not as 65446.
        Values[0] = (ULONG)(LONG)(SHORT)v->u.Channels.Left;
        Values[1] = (ULONG)(LONG)(SHORT)v->u.Channels.Right;
    } else {
        Values[0] = v->u.Channels.Left;
        Values[1] = v->u.Channels.Right;
    }

    /* One value for both channels, combined by the control's units: the gains are decibels,
       stored signed but compared as unsigned numbers like every unit but "signed". */
    if (Length == 4) {
        ULONG Units = c->dwControlType & MIXERCONTROL_CT_UNITS_MASK;
        if (v->Boolean) {
            Out[0] = (Values[0] || Values[1]) ? 1 : 0;
        } else if (Units == MIXERCONTROL_CT_UNITS_SIGNED) {
            LONG a = (LONG)Values[0], b = (LONG)Values[1];
            // The value with the larger magnitude wins and keeps its sign: -20 and 15 give -20.
            Out[0] = (ULONG)((b < 0 ? -b : b) > (a < 0 ? -a : a) ? b : a);
        } else {
            Out[0] = Values[0] > Values[1] ? Values[0] : Values[1];
        }
    } else {
        RtlCopyMemory(Out, Values, Length);
    }
    return STATUS_SUCCESS;
}

NTSTATUS HwSetControl(PCARD_INSTANCE pCard, ULONG Id, ULONG Length, const ULONG* In) {
    PMIXER_INFO pMixer = MixerOf(pCard);
    if (Id >= pMixer->NumberOfControls) return STATUS_INVALID_PARAMETER;
    ULONG Count = ValueCount(pMixer, Id);
    // A length of 4 applies one value to both channels, or to each item of a list; otherwise one
    // value per channel or item is expected, up to five.
    if (Length != 4 && !(Length == 4 * Count && Count <= 5)) return STATUS_BUFFER_TOO_SMALL;
    PMIXER_VALUE v = &pMixer->Values[Id];
    // Meters are read-only.
    if (v->SaveIndex == MIXER_NOT_SAVED) return STATUS_INVALID_PARAMETER;
    PMIXER_DD_CONTROL_INFO c = &pMixer->Controls[Id];
    BOOLEAN Single = c->dwControlType == MIXERCONTROL_CONTROLTYPE_SINGLESELECT;

    // The old value is needed twice: to notice that nothing changed, and to work out the new
    // recording source for control 2.
    MIXER_VALUE Before = *v;
    for (ULONG k = 0; k < Count; k++) {
        ULONG Value = Length == 4 ? In[0] : In[k];
        // Any nonzero value counts as on. Reducing it to 1 is also what lets the list case below
        // shift it into a single bit.
        if (v->Boolean) Value = Value != 0;
        BOOLEAN Inside = v->Signed ? ((LONG)Value >= v->Min && (LONG)Value <= v->Max)
                                   : (Value >= (USHORT)v->Min && Value <= (USHORT)v->Max);
        if (!Inside) return STATUS_INVALID_PARAMETER;
        if (v->List) {
            v->u.Whole = (v->u.Whole & ~(1ul << k)) | (Value << k);
        } else if (Single) {
            // The first item with a nonzero value is taken and the rest are ignored. If all are
            // zero, the present choice stays.
            if (Value != 0) {
                if (v->u.Channels.Left != k) v->u.Channels.Left = (USHORT)k;
                break;
            }
        } else if (k == 0) {
            v->u.Channels.Left = (USHORT)Value;
        } else {
            v->u.Channels.Right = (USHORT)Value;
        }
    }
    // Setting the value a control already has touches neither the card nor the waiting clients.
    if (v->u.Whole == Before.u.Whole) return STATUS_SUCCESS;

    if (Id == 2) {
        /* An empty selection keeps the previous one; the digital sources replace any other. */
        if (v->u.Whole == 0) {
            v->u.Whole = Before.u.Whole;
        } else if (v->u.Whole > 3) {
            // A value above 3 has a bit beyond the first two items. Removing the previously
            // selected bits leaves what the client has just added: with 1 selected, a request for
            // 5 becomes 4; with 4 selected, a request for 5 becomes 1 and so switches back.
            v->u.Whole &= ~Before.u.Whole;
        }
        if (v->u.Whole == Before.u.Whole) return STATUS_SUCCESS;
    }

    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(pMixer->Family, &Ids);
    BOOLEAN Ok = TRUE;
    if (Id == 0 || Id == 1 || Id == Ids.SynthMute || Id == Ids.DaughterMute) {
        MixUpdateGlobalLevels(pCard);
    } else if (Id == 2) {
        // The sources are switched before the levels below are sent, since SetSources shuts off
        // unselected inputs and MixSetVolume skips them. The newly selected ones then get their
        // stored levels back.
        Ok = SetSources(pCard);
        /* A synthesizer no longer recorded goes back from full volume to its own. */
        if (Ids.DigitalSynthLine != 0xFF && !MixerLineSelected(pMixer, Ids.DigitalSynthLine)) {
            SoundNotifySynthK(pCard);
            MixSetVolume(pCard, Ids.SynthVolume);
        }
        if (MixerLineSelected(pMixer, Ids.LineInLine)) MixSetVolume(pCard, Ids.LineVolume);
        if (MixerLineSelected(pMixer, Ids.MicLine)) MixSetVolume(pCard, Ids.MicVolume);
    } else if (Id >= 3 && Id <= 5) {
        // Level, mute and gain of an output share one call, because MixSetVolume works out all
        // three together under the number of the level control. The same holds for the pairs
        // below.
        MixSetVolume(pCard, 3);
    } else if (Id == 6 || Id == 7) {
        MixSetVolume(pCard, 6);
    } else if (Id == 9 || Id == 10) {
        MixSetVolume(pCard, 9);
    } else if (Id == 11) {
        // Control 11 has an effect only during recording; at other times the new value waits until
        // the wave-in device is opened.
        if (WaveInInUse(pCard)) MixSetVolume(pCard, 9);
    } else if (Id == Ids.LineVolume || Id == Ids.LineGain) {
        MixSetVolume(pCard, Ids.LineVolume);
    } else if (Id == Ids.MicVolume || Id == Ids.MicGain) {
        MixSetVolume(pCard, Ids.MicVolume);
    } else if (Id == Ids.VoiceGain) {
        if (Ids.DigitalSynthLine != 0xFF && MixerLineSelected(pMixer, Ids.DigitalSynthLine)) {
            // MixSetVolume leaves a recorded synthesizer alone, so a new gain has to be sent
            // directly here, still at full volume.
            SetSynthVolume(pCard, v->u.Channels.Left, 0xFFFF, 0xFFFF);
        } else {
            MixSetVolume(pCard, Ids.SynthVolume);
        }
    } else if (Id == Ids.SynthRate) {
        /* The control's items are 0 = 44.1 kHz and 1 = 48 kHz; the synthesizer's message
           takes the same rate codes as everywhere else: 1 = 48 kHz, 2 = 44.1 kHz. */
        ULONG Item = v->u.Channels.Left;
        if (Item != pMixer->SynthRateItem) {
            pMixer->SynthRateItem = Item;
            SoundSetSynthRate(pCard, Item == 1 ? 1 : 2);
        }
    } else if (Id == Ids.DATRate) {
        MixSetDATRate(pCard, (UCHAR)Id);
    } else if (Id == Ids.SynthVolume) {
        MixSetVolume(pCard, (UCHAR)Id);
        SoundNotifySynthK(pCard);
    } else if (Id == Ids.DaughterVolume) {
        MixSetVolume(pCard, (UCHAR)Id);
        SoundNotifySynth(pCard);
    } else {
        // Controls without a case of their own, such as the LineFallback switch, end here.
        // MixSetVolume writes nothing for a number it does not know, so their value is just stored
        // and announced.
        MixSetVolume(pCard, (UCHAR)Id);
    }
    if (!Ok) return STATUS_INVALID_PARAMETER;
    SoundMixerChangedItem(pMixer, &pMixer->ControlItems[Id]);
    return STATUS_SUCCESS;
}

static NTSTATUS HwGetLineFlags(PMIXER_INFO pMixer, ULONG Line, ULONG Length, PULONG Out) {
    if (Length != 4) return STATUS_BUFFER_TOO_SMALL;
    if (Line >= pMixer->NumberOfLines) return STATUS_INVALID_PARAMETER;
    *Out = MIXERLINE_LINEF_ACTIVE |
           (pMixer->Lines[Line].cConnections == 0 ? MIXERLINE_LINEF_SOURCE : 0);
    return STATUS_SUCCESS;
}

/* ---- Device volumes through the mixer ---- */

VOID SoundReadMixerVolume(PLOCAL_DEVICE_INFO pLDI, PWAVE_DD_VOLUME Volume) {
    // Device volumes are 32 bits per channel with the mixer's 16-bit level in the upper half:
    // 0x7FFF becomes 0x7FFF0000. If the control cannot be read, Volume is left as it was.
    ULONG Values[2];
    if (NT_SUCCESS(HwGetControl(pLDI->pCard, pLDI->VolumeControlId, 8, Values))) {
        Volume->Left = Values[0] << 16;
        Volume->Right = Values[1] << 16;
    }
}

// Reports the master level, or zero while the master mute is on. The stored level is not changed
// by the mute, so it shows again when the mute is lifted.
VOID SoundReadMixerCombinedVolume(PLOCAL_DEVICE_INFO pLDI, PWAVE_DD_VOLUME Volume) {
    PMIXER_INFO pMixer = MixerOf(pLDI->pCard);
    if (IsOn(pMixer, 1)) {
        Volume->Left = Volume->Right = 0;
    } else {
        Volume->Left = (ULONG)pMixer->Values[0].u.Channels.Left << 16;
        Volume->Right = (ULONG)pMixer->Values[0].u.Channels.Right << 16;
    }
}

// The low 16 bits of each channel are dropped, as the mixer cannot hold them. Going through
// HwSetControl applies the level to the card and tells mixer clients of the change.
NTSTATUS SoundWriteMixerVolume(PLOCAL_DEVICE_INFO pLDI, PWAVE_DD_VOLUME Volume) {
    ULONG Values[2] = {Volume->Left >> 16, Volume->Right >> 16};
    return HwSetControl(pLDI->pCard, pLDI->VolumeControlId, 8, Values);
}

/* ---- Start, save, dispatch ---- */

/* Start value of a control on a fresh card. */
static ULONG StartValue(PMIXER_INFO pMixer, ULONG Id, const MIXER_FAMILY_IDS* Ids) {
    BOOLEAN FirstModel = (pMixer->Family & CardTypeZel) != 0;
    if (Id == 0 || Id == 3 || Id == 6 || Id == 9 || Id == Ids->SynthVolume ||
        Id == Ids->DaughterVolume || Id == Ids->LineVolume || Id == Ids->MicVolume) {
        // About half of full scale, with the left channel in the low half and the right one in the
        // high half.
        return 0x7FFF7FFF;
    }
    // 90 tenths is a gain of 9 dB in LogAndScalePotVol, set for both channels.
    if (Id == 5) return 90 | (90u << 16);
    if (Id == Ids->VoiceGain) return 96 | (96u << 16);
    if ((Id == Ids->LineGain || Id == Ids->MicGain) && FirstModel) return 90 | (90u << 16);
    /* A fresh card records from CD/Line Input, so that recording works before any client
       has chosen a source. */
    if (Id == 2) return 1;
    return 0;
}

// Checks a whole stored value, as opposed to the single channel values HwSetControl checks. A list
// may use just the bits of its items, so with three items the value must be below 8; a single
// selection is judged by its low half; other controls need both halves within bounds.
static BOOLEAN ValueInBounds(const MIXER_VALUE* v, ULONG Value, ULONG Count, BOOLEAN Single) {
    if (v->List) return Value < (1ul << Count);
    if (Single) return (Value & 0xFFFF) <= (USHORT)v->Max;
    for (int ch = 0; ch < 2; ch++) {
        USHORT Half = (USHORT)(ch == 0 ? Value : Value >> 16);
        if (v->Boolean && Half > 1) return FALSE;
        if (v->Signed ? ((SHORT)Half < v->Min || (SHORT)Half > v->Max)
                      : (Half < (USHORT)v->Min || Half > (USHORT)v->Max)) {
            return FALSE;
        }
    }
    return TRUE;
}

NTSTATUS SoundMixerInit(PLOCAL_DEVICE_INFO pLDI, PULONG SavedValues, BOOLEAN UseSaved) {
    PCARD_INSTANCE pCard = pLDI->pCard;
    PMIXER_INFO pMixer =
        (PMIXER_INFO)ExAllocatePoolWithTag(NonPagedPool, sizeof(MIXER_INFO), SOUND_POOL_TAG);
    if (pMixer == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    // Zeroing also starts Counter and all stamps at 0, so no item counts as changed until the
    // first call of SoundMixerChangedItem.
    RtlZeroMemory(pMixer, sizeof(*pMixer));
    pMixer->Signature = MIXER_SIGNATURE;
    pMixer->pCard = pCard;
    InitializeListHead(&pMixer->NotifyQueue);
    InitializeListHead(&pMixer->ChangeList);
    /* A first-model card whose synthesizer did not answer has lost its model bit; it mixes
       like the second model, which has no synthesizer either. */
    ULONG Family = pCard->Type;
    if (!(Family & (CardTypeZel | CardTypeKetral))) Family |= CardTypeKetral;
    if (!InitMixerForCardType(pMixer, Family, pCard->CardNumber)) {
        ExFreePool(pMixer);
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    // Must be set before any level is applied, because the helpers reach the mixer through the
    // card.
    pCard->Mixer = pMixer;
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(pMixer->Family, &Ids);

    /* Saved values are taken only when there is exactly one per saved control of this
       family; each one must also lie within its control's bounds, else that control starts
       from its default. */
    ULONG Saved = 0;
    for (ULONG Id = 0; Id < pMixer->NumberOfControls; Id++) {
        if (pMixer->Controls[Id].dwControlType != MIXERCONTROL_CONTROLTYPE_PEAKMETER) Saved++;
    }
    if (UseSaved && pCard->Config.MixerSettingsCount != Saved) UseSaved = FALSE;

    ULONG SaveIndex = 0;
    for (ULONG Id = 0; Id < pMixer->NumberOfControls; Id++) {
        PMIXER_DD_CONTROL_INFO c = &pMixer->Controls[Id];
        PMIXER_VALUE v = &pMixer->Values[Id];
        ULONG Type = c->dwControlType;
        v->Signed = Type == MIXERCONTROL_CONTROLTYPE_PEAKMETER ||
                    Type == MIXERCONTROL_CONTROLTYPE_SLIDER ||
                    Type == MIXERCONTROL_CONTROLTYPE_DECIBELS;
        v->List = Type == MIXERCONTROL_CONTROLTYPE_MIXER;
        v->Boolean = Type == MIXERCONTROL_CONTROLTYPE_MUTE ||
                     Type == MIXERCONTROL_CONTROLTYPE_ONOFF || v->List ||
                     Type == MIXERCONTROL_CONTROLTYPE_SINGLESELECT;
        v->Min = (SHORT)c->Bounds[0];
        v->Max = (SHORT)c->Bounds[1];
        PMIXER_CHANGE_ITEM Item = &pMixer->ControlItems[Id];
        Item->Message = MIXER_DD_MSG_CONTROL_CHANGE;
        Item->Id = (USHORT)Id;
        // Each item has to be on the list from the start, since SoundMixerChangedItem unlinks it
        // before moving it to the head.
        InsertTailList(&pMixer->ChangeList, &Item->Entry);
        if (Type == MIXERCONTROL_CONTROLTYPE_PEAKMETER) {
            v->SaveIndex = MIXER_NOT_SAVED;
            continue;
        }
        // Saved values are numbered without gaps, skipping the meters. This number is the position
        // in the saved record, so adding, removing or reordering controls changes the meaning of
        // records already stored.
        v->SaveIndex = (UCHAR)SaveIndex;
        v->u.Whole = StartValue(pMixer, Id, &Ids);
        if (UseSaved) {
            ULONG Value = SavedValues[SaveIndex];
            BOOLEAN Single = Type == MIXERCONTROL_CONTROLTYPE_SINGLESELECT;
            // An empty recording selection is refused even though it is within bounds, because it
            // would leave the card without a source.
            if (ValueInBounds(v, Value, c->cMultipleItems, Single) && !(v->List && Value == 0)) {
                v->u.Whole = Value;
            }
        }
        SaveIndex++;
    }
    pMixer->NumberOfSaved = SaveIndex;
    for (ULONG Line = 0; Line < pMixer->NumberOfLines; Line++) {
        PMIXER_CHANGE_ITEM Item = &pMixer->LineItems[Line];
        Item->Message = MIXER_DD_MSG_LINE_CHANGE;
        Item->Id = (USHORT)Line;
        InsertTailList(&pMixer->ChangeList, &Item->Entry);
    }

    /* Device bindings. */
    struct {
        ULONG Index;
        UCHAR Control;
    } Bindings[] = {{WaveOutDeviceIndex, 6},
                    {AuxDeviceIndex, 3},
                    {MPU401OutDeviceIndex, Ids.SynthVolume},
                    {HeaderOutDeviceIndex, Ids.DaughterVolume}};
    for (const auto& b : Bindings) {
        PDEVICE_OBJECT d = pCard->pDeviceObject[b.Index];
        // A device that was not created, or whose control the family lacks, gets no binding here.
        if (d != NULL && b.Control != 0xFF) SoundDeviceInfo(d)->VolumeControlId = b.Control;
    }
    struct {
        ULONG Index;
        PSOUND_LINE_NOTIFY Routine;
    } Notifies[] = {{WaveInDeviceIndex, SoundWaveinLineChanged},
                    {WaveOutDeviceIndex, SoundWaveoutLineChanged},
                    {AuxDeviceIndex, SoundAuxLineChanged},
                    {MPU401OutDeviceIndex, SoundSynthLineChangedK},
                    {HeaderOutDeviceIndex, SoundSynthLineChanged}};
    for (const auto& n : Notifies) {
        PDEVICE_OBJECT d = pCard->pDeviceObject[n.Index];
        // Through these routines a device tells the mixer that its line has changed.
        if (d != NULL) SoundDeviceInfo(d)->LineNotify = n.Routine;
    }
    for (ULONG i = 0; i < NUMBER_OF_DEVICES_PER_CARD; i++) {
        if (pCard->pDeviceObject[i] != NULL) {
            SoundDeviceInfo(pCard->pDeviceObject[i])->MixerDevice =
                pCard->pDeviceObject[MixerDeviceIndex];
        }
    }

    /* Apply. */
    MixUpdateGlobalLevels(pCard);
    MixSetVolume(pCard, Ids.LineVolume);
    MixSetVolume(pCard, Ids.MicVolume);
    if (Ids.DATRate != 0xFF) MixSetDATRate(pCard, Ids.DATRate);
    SetSources(pCard);
    return STATUS_SUCCESS;
}

VOID SoundSaveMixerSettings(PCARD_INSTANCE pCard) {
    PMIXER_INFO pMixer = MixerOf(pCard);
    if (pMixer == NULL) return;
    // Two header words, the card type and the count, come before the values: 20 saved controls
    // need 8 + 80 = 88 bytes. SoundMixerInit compares the count with its own and falls back to the
    // defaults if they differ.
    ULONG Size = 8 + 4 * pMixer->NumberOfSaved;
    PULONG Record = (PULONG)ExAllocatePoolWithTag(PagedPool, Size, SOUND_POOL_TAG);
    if (Record == NULL) return;
    MIXER_FAMILY_IDS Ids;
    SoundMixerFamilyIds(pMixer->Family, &Ids);
    Record[0] = pCard->Type;
    Record[1] = pMixer->NumberOfSaved;
    for (ULONG Id = 0; Id < pMixer->NumberOfControls; Id++) {
        PMIXER_VALUE v = &pMixer->Values[Id];
        if (v->SaveIndex == MIXER_NOT_SAVED) continue;
        ULONG Value = v->u.Whole;
        // The value itself may hold the rate last received, so the client's own choice is saved in
        // its place.
        if (Id == Ids.DATRate) Value = pMixer->LastDATRateCode;
        Record[2 + v->SaveIndex] = Value;
    }
    RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, pCard->RegistryPath.Buffer,
                          SOUND_REG_MIXERSETTINGS, REG_BINARY, Record, Size);
    ExFreePool(Record);
}

VOID SoundMixerFree(PCARD_INSTANCE pCard) {
    if (pCard->Mixer == NULL) return;
    // The waiting requests are cancelled first because their queue head lies inside the block
    // being freed. Clearing the pointer afterwards lets the functions that test for a missing
    // mixer see that it is gone.
    SoundFreeQ(&pCard->Mixer->NotifyQueue, STATUS_CANCELLED);
    ExFreePool(pCard->Mixer);
    pCard->Mixer = NULL;
}

NTSTATUS SoundMixerDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack) {
    PCARD_INSTANCE pCard = pLDI->pCard;
    PMIXER_INFO pMixer = MixerOf(pCard);
    switch (IrpStack->MajorFunction) {
        case IRP_MJ_CREATE:
        case IRP_MJ_CLOSE:
            return STATUS_SUCCESS;
        case IRP_MJ_CLEANUP:
            // Drops just the waiting requests of the handle being closed; those of other clients
            // stay queued.
            if (pMixer != NULL) SoundFreePendingIrps(&pMixer->NotifyQueue, IrpStack->FileObject);
            return STATUS_SUCCESS;
        case IRP_MJ_WRITE: {
            if (pMixer == NULL) return STATUS_INVALID_DEVICE_REQUEST;
            ULONG Length = IrpStack->Parameters.Write.Length;
            // A write names its control by the file offset and carries the new values as data.
            ULONG Id = (ULONG)IrpStack->Parameters.Write.ByteOffset.LowPart;
            ULONG Values[8];
            if (Length > sizeof(Values) || (Length & 3) != 0) return STATUS_BUFFER_TOO_SMALL;
            RtlCopyMemory(Values, Irp->AssociatedIrp.SystemBuffer, Length);
            NTSTATUS Status = HwSetControl(pCard, Id, Length, Values);
            if (NT_SUCCESS(Status)) Irp->IoStatus.Information = Length;
            return Status;
        }
        case IRP_MJ_DEVICE_CONTROL: {
            ULONG In = IrpStack->Parameters.DeviceIoControl.InputBufferLength;
            ULONG Out = IrpStack->Parameters.DeviceIoControl.OutputBufferLength;
            PULONG Buffer = (PULONG)Irp->AssociatedIrp.SystemBuffer;
            switch (IrpStack->Parameters.DeviceIoControl.IoControlCode) {
                case IOCTL_MIX_GET_CONFIGURATION:
                    return SoundMixerDumpConfiguration(pLDI, Irp, IrpStack);
                case IOCTL_MIX_GET_CONTROL_DATA:
                case IOCTL_MIX_GET_LINE_DATA: {
                    if (pMixer == NULL) return STATUS_INVALID_DEVICE_REQUEST;
                    if (In < 4) return STATUS_BUFFER_TOO_SMALL;
                    // Input and output share one system buffer, so the number is read before the
                    // result is copied over it, and the result is built in Values first.
                    ULONG Id = Buffer[0];
                    ULONG Values[8];
                    if (Out > sizeof(Values)) return STATUS_BUFFER_TOO_SMALL;
                    NTSTATUS Status = IrpStack->Parameters.DeviceIoControl.IoControlCode ==
                                              IOCTL_MIX_GET_CONTROL_DATA
                                          ? HwGetControl(pCard, Id, Out, Values)
                                          : HwGetLineFlags(pMixer, Id, Out, Values);
                    if (NT_SUCCESS(Status)) {
                        RtlCopyMemory(Buffer, Values, Out);
                        Irp->IoStatus.Information = Out;
                    }
                    return Status;
                }
                case IOCTL_MIX_REQUEST_NOTIFY:
                    if (pMixer == NULL) return STATUS_INVALID_DEVICE_REQUEST;
                    // STATUS_PENDING from here means the request now sits in NotifyQueue and will
                    // be completed by a later change, or cancelled; the caller must not complete
                    // it.
                    return SoundMixerRequestNotify(pMixer, Irp, IrpStack);
            }
            return STATUS_INVALID_DEVICE_REQUEST;
        }
    }
    return STATUS_INVALID_DEVICE_REQUEST;
}
