/*
 * The DSP host interface: host words and commands, the banked shared-memory window, the
 * boot, the shared-memory layout, the level and source commands, the digital input, and the
 * interrupt routine that reads the DSP's message queue.
 *
 * The interrupt routine shows bank 0 while it reads the message queue. Code at lower level
 * that shows another bank, or relies on bank 0 being shown, therefore runs synchronised with
 * the interrupt, so that the routine cannot switch banks in the middle of its access.
 */
#include "driver.h"

/* Runs Routine synchronised with the card's DSP interrupt (directly before it is connected). */
static BOOLEAN SoundSynchronize(PSOUND_HARDWARE pHw, PKSYNCHRONIZE_ROUTINE Routine, PVOID Context) {
    // KeSynchronizeExecution raises to the interrupt's IRQL and holds its spin lock, so Routine
    // must not wait or touch pageable memory. Without a connected interrupt there is nothing to
    // hold off, and Routine runs at the caller's IRQL. Both paths finish before returning, which
    // lets callers pass a Context on their stack.
    if (pHw->Interrupt != NULL) return KeSynchronizeExecution(pHw->Interrupt, Routine, Context);
    return Routine(Context);
}

// FALSE means the transmit register did not empty within HOST_WORD_POLLS status reads and none of
// the three bytes was written.
BOOLEAN SendHostWord(PSOUND_HARDWARE pHw, UCHAR High, UCHAR Middle, UCHAR Low) {
    ULONG Tries = 0;
    while (!(READ_PORT_UCHAR(pHw->PortBase + HOST_STATUS) & HOST_STATUS_TRANSMIT_EMPTY)) {
        if (++Tries >= HOST_WORD_POLLS) return FALSE;
    }
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_DATA_HIGH, High);
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_DATA_MID, Middle);
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_DATA_LOW, Low);
    return TRUE;
}

// TRUE means only that the command was written once the busy bit had cleared, not that the DSP has
// carried it out.
BOOLEAN SendDSPCommand(PSOUND_HARDWARE pHw, UCHAR Command) {
    ULONG Tries = 0;
    while (READ_PORT_UCHAR(pHw->PortBase + HOST_COMMAND) & HOST_COMMAND_BUSY) {
        if (++Tries >= HOST_COMMAND_POLLS) return FALSE;
    }
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_COMMAND, Command);
    return TRUE;
}

// The word holding the sub-command has to go out before the command that refers to it. No lock is
// taken here, so callers must keep two senders from interleaving their word and command pairs.
BOOLEAN SendHostWordCommand(PSOUND_HARDWARE pHw, UCHAR Sub) {
    if (!SendHostWord(pHw, 0, 0, Sub)) return FALSE;
    return SendDSPCommand(pHw, DSP_CMD_HOST_WORD);
}

// Returns the bank shown before, so that the caller can put it back. CurrentBank stands in for
// reading the register and lets a repeated request skip the port write, so code that writes
// HOST_CONTROL directly must keep it in step. The bank is added to HOST_RUN because both share
// that register.
UCHAR SetSMABank(PSOUND_HARDWARE pHw, UCHAR Bank) {
    UCHAR Previous = pHw->CurrentBank;
    if (Bank != Previous) {
        WRITE_PORT_UCHAR(pHw->PortBase + HOST_CONTROL, (UCHAR)(HOST_RUN + Bank));
        pHw->CurrentBank = Bank;
    }
    return Previous;
}

/* Raw window accesses in the bank that is shown. */
USHORT SmaReadWord(PSOUND_HARDWARE pHw, ULONG Offset) {
    // Offset counts bytes from the start of the window, for words too. Neither the mapping nor the
    // bank is checked; the caller answers for both.
    return READ_REGISTER_USHORT((PUSHORT)(pHw->SMA + Offset));
}
VOID SmaWriteWord(PSOUND_HARDWARE pHw, ULONG Offset, USHORT Value) {
    WRITE_REGISTER_USHORT((PUSHORT)(pHw->SMA + Offset), Value);
}
UCHAR SmaReadByte(PSOUND_HARDWARE pHw, ULONG Offset) {
    return READ_REGISTER_UCHAR(pHw->SMA + Offset);
}
VOID SmaWriteByte(PSOUND_HARDWARE pHw, ULONG Offset, UCHAR Value) {
    WRITE_REGISTER_UCHAR(pHw->SMA + Offset, Value);
}

/* Bank 0 accesses from lower level: bank 0 shown, synchronised with the interrupt. */
typedef struct {
    PSOUND_HARDWARE pHw;
    ULONG Offset;
    // Carries the value in for a write and out for a read.
    ULONG Value;
    BOOLEAN Write;
    BOOLEAN Byte;
} SMA_ACCESS;

static BOOLEAN SmaAccessSync(PVOID Context) {
    SMA_ACCESS* a = (SMA_ACCESS*)Context;
    // The interrupted code may have bank 1 shown, so the earlier bank is restored before the
    // routine ends.
    UCHAR Previous = SetSMABank(a->pHw, 0);
    if (a->Write) {
        if (a->Byte) {
            SmaWriteByte(a->pHw, a->Offset, (UCHAR)a->Value);
        } else {
            SmaWriteWord(a->pHw, a->Offset, (USHORT)a->Value);
        }
    } else {
        a->Value = a->Byte ? SmaReadByte(a->pHw, a->Offset) : SmaReadWord(a->pHw, a->Offset);
    }
    SetSMABank(a->pHw, Previous);
    return TRUE;
}

// Each call is synchronised on its own, so the interrupt can run between two calls and a series of
// them gives no consistent snapshot.
USHORT SmaBank0ReadWord(PSOUND_HARDWARE pHw, ULONG Offset) {
    SMA_ACCESS a = {pHw, Offset, 0, FALSE, FALSE};
    SoundSynchronize(pHw, SmaAccessSync, &a);
    return (USHORT)a.Value;
}
VOID SmaBank0WriteWord(PSOUND_HARDWARE pHw, ULONG Offset, USHORT Value) {
    SMA_ACCESS a = {pHw, Offset, Value, TRUE, FALSE};
    SoundSynchronize(pHw, SmaAccessSync, &a);
}
VOID SmaBank0WriteByte(PSOUND_HARDWARE pHw, ULONG Offset, UCHAR Value) {
    SMA_ACCESS a = {pHw, Offset, Value, TRUE, TRUE};
    SoundSynchronize(pHw, SmaAccessSync, &a);
}

/* Copies between a buffer and a bank of the window, synchronised with the interrupt. */
typedef struct {
    PSOUND_HARDWARE pHw;
    UCHAR Bank;
    ULONG Offset;
    PUCHAR Buffer;
    ULONG Length;
    BOOLEAN ToCard;
} SMA_COPY;

// With the interrupt connected, the whole copy runs at its IRQL: Buffer must be resident memory,
// and a larger Length holds the interrupt off for longer. Offset and Length are not checked
// against the window size.
static BOOLEAN SmaCopySync(PVOID Context) {
    SMA_COPY* c = (SMA_COPY*)Context;
    UCHAR Previous = SetSMABank(c->pHw, c->Bank);
    if (c->ToCard) {
        WRITE_REGISTER_BUFFER_UCHAR(c->pHw->SMA + c->Offset, c->Buffer, c->Length);
    } else {
        READ_REGISTER_BUFFER_UCHAR(c->pHw->SMA + c->Offset, c->Buffer, c->Length);
    }
    SetSMABank(c->pHw, Previous);
    return TRUE;
}

VOID SmaCopy(PSOUND_HARDWARE pHw, UCHAR Bank, ULONG Offset, PUCHAR Buffer, ULONG Length,
             BOOLEAN ToCard) {
    SMA_COPY c = {pHw, Bank, Offset, Buffer, Length, ToCard};
    SoundSynchronize(pHw, SmaCopySync, &c);
}

BOOLEAN UploadDSPCode(PSOUND_HARDWARE pHw, const UCHAR* Code, ULONG CodeLength, const UCHAR* Data,
                      ULONG DataLength) {
    BOOLEAN Ok = FALSE;
    // The mutex is held for the whole boot, and the failure paths go through Done so that it is
    // released.
    KeWaitForSingleObject(pHw->HwMutex, Executive, KernelMode, FALSE, NULL);

    /* Reset, copy the permanent code, run with bank 0 shown. */
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_CONTROL, 0);
    // The code is copied while the control register is 0, before HOST_RUN starts the DSP on it.
    WRITE_REGISTER_BUFFER_UCHAR(pHw->SMA, (PUCHAR)Code, CodeLength);
    SoundDelay(1);
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_CONTROL, HOST_RUN);
    // HOST_CONTROL was written directly, so the remembered bank is set by hand; a stale value
    // could make SetSMABank skip a switch that is needed.
    pHw->CurrentBank = 0;

    int Polls = 0;
    while (READ_PORT_UCHAR(pHw->PortBase + HOST_COMMAND) != HOST_DSP_READY) {
        // The 200th failed poll gives up, after 199 delays of 1 ms.
        if (++Polls >= 200) goto Done;
        SoundDelay(1);
    }
    // Three bytes make one host word. Testing i + 2 drops an incomplete tail and copes with a
    // length of 0: a DataLength of 7 sends bytes 0 to 5 and leaves out byte 6.
    for (ULONG i = 0; i + 2 < DataLength; i += 3) {
        if (!SendHostWord(pHw, Data[i], Data[i + 1], Data[i + 2])) goto Done;
    }
    READ_PORT_UCHAR(pHw->PortBase + HOST_DATA_LOW);
    READ_PORT_UCHAR(pHw->PortBase + HOST_COMMAND);
    for (Polls = 0; Polls < 200; Polls++) {
        // The start of Code was copied to this place, so a zero here is taken as the running DSP's
        // sign that the boot is complete.
        if (READ_REGISTER_USHORT((PUSHORT)pHw->SMA) == 0) {
            Ok = TRUE;
            break;
        }
        SoundDelay(1);
    }
Done:
    KeReleaseMutex(pHw->HwMutex, FALSE);
    return Ok;
}

/* Writes the three default job descriptors of one direction. */
VOID InitializeDAQueue(PSOUND_HARDWARE pHw, BOOLEAN Play) {
    for (ULONG i = 0; i < 3; i++) {
        // Descriptors of both directions are written through the raw accessors, so bank 0 must
        // already be shown, even though the record buffers they point to lie in bank 1.
        ULONG Job = (Play ? SMA_PLAY_JOBS : SMA_RECORD_JOBS) + i * SMA_JOB_SIZE;
        // Buffer addresses count 16-bit DSP words, not bytes: the third play buffer starts 9216
        // words into bank 0, the third record buffer 8190 words into bank 1.
        USHORT Buffer =
            Play ? (USHORT)(SMA_BANK0_DSP + 4608 * i) : (USHORT)(SMA_BANK1_DSP + 4095 * i);
        SmaWriteWord(pHw, Job + JOB_BUFFER, Buffer);
        SmaWriteWord(pHw, Job + JOB_BYTES, Play ? SMA_PLAY_BUFFER_SIZE : SMA_RECORD_BUFFER_SIZE);
        SmaWriteWord(pHw, Job + JOB_ONE, 1);
        SmaWriteWord(pHw, Job + JOB_BITS, 8);
        SmaWriteWord(pHw, Job + JOB_CHANNELS, 1);
        SmaWriteWord(pHw, Job + JOB_RATE, 11025);
        // Record jobs get ids from JOB_ID_RECORD upwards, which keeps them apart from play jobs 0
        // to 2.
        SmaWriteWord(pHw, Job + JOB_ID, (USHORT)(i + (Play ? 0 : JOB_ID_RECORD)));
        SmaWriteWord(pHw, Job + JOB_STATE, JOB_STATE_FREE);
    }
}

BOOLEAN InitializeSMA(PSOUND_HARDWARE pHw) {
    // Start address and last index of each queue. The rows must keep the order of the queue
    // headers, which follow one another from SMA_PLAY_QUEUE at 8 bytes each.
    static const USHORT Queues[5][2] = {{PLAY_QUEUE_START, JOB_QUEUE_LAST},
                                        {RECORD_QUEUE_START, JOB_QUEUE_LAST},
                                        {MIDIOUT_QUEUE_START, MIDIOUT_QUEUE_LAST},
                                        {MIDIIN_QUEUE_START, MIDIIN_QUEUE_LAST},
                                        {MESSAGE_QUEUE_START, MESSAGE_QUEUE_LAST}};
    KeWaitForSingleObject(pHw->HwMutex, Executive, KernelMode, FALSE, NULL);
    SetSMABank(pHw, 0);
    // Clears words up to offset 0x7FFE. Bank 1 is cleared next, and bank 0 is shown again before
    // the descriptors and headers are written.
    for (ULONG o = 0; o < 0x7F00 + 256; o += 2) SmaWriteWord(pHw, o, 0);
    SetSMABank(pHw, 1);
    for (ULONG o = 0; o < SMA_SIZE; o += 2) SmaWriteWord(pHw, o, 0);
    SetSMABank(pHw, 0);
    InitializeDAQueue(pHw, TRUE);
    InitializeDAQueue(pHw, FALSE);
    for (ULONG q = 0; q < 5; q++) {
        ULONG h = SMA_PLAY_QUEUE + 8 * q;
        SmaWriteWord(pHw, h + QUEUE_START, Queues[q][0]);
        SmaWriteWord(pHw, h + QUEUE_LAST, Queues[q][1]);
        // Equal head and tail mean an empty queue, as the loop in SoundISR tests it.
        SmaWriteWord(pHw, h + QUEUE_HEAD, 0);
        SmaWriteWord(pHw, h + QUEUE_TAIL, 0);
    }
    SmaWriteWord(pHw, SMA_PLAY_REMAINING, 0);
    SmaWriteWord(pHw, SMA_RECORD_REMAINING, 0);
    SmaWriteWord(pHw, SMA_OUT_LEVEL_LEFT, 0x7FFF);
    SmaWriteWord(pHw, SMA_OUT_LEVEL_RIGHT, 0x7FFF);
    SmaWriteWord(pHw, SMA_MONITOR_LEVEL_LEFT, 0x7FFF);
    SmaWriteWord(pHw, SMA_MONITOR_LEVEL_RIGHT, 0x7FFF);
    // The bound is inclusive, so the last word covers 0x7F74 and 0x7F75; the byte loop below runs
    // on to 0x7F7B.
    for (ULONG o = SMA_DSP_STATUS; o <= 0x7F74; o += 2) SmaWriteWord(pHw, o, 0);
    SmaWriteWord(pHw, SMA_MAGIC, 0x0303);
    for (ULONG o = 0x7F74; o < 0x7F7C; o++) SmaWriteByte(pHw, o, 0);
    SmaWriteWord(pHw, SMA_CALIBRATION_RATE, 11025);
    // The calibration rate in shared memory has just been replaced, so the record of the last
    // calibration sent no longer holds.
    pHw->CalibrationValid = FALSE;
    KeReleaseMutex(pHw->HwMutex, FALSE);
    return TRUE;
}

/* Writes the interrupt map register with the processor's interrupts held off. */
VOID SetIntMap(PSOUND_HARDWARE pHw, UCHAR Value) {
    ULONG Tries = 0;
    while (!(READ_PORT_UCHAR(pHw->PortBase + HOST_STATUS) & HOST_STATUS_TRANSMIT_EMPTY)) {
        // A timeout ends only the wait; the map is still written.
        if (++Tries >= HOST_WORD_POLLS) break;
    }
    KIRQL OldIrql;
    // HIGH_LEVEL keeps this processor from being interrupted between opening the map, writing it
    // and closing it again.
    KeRaiseIrql(HIGH_LEVEL, &OldIrql);
    UCHAR Control = READ_PORT_UCHAR(pHw->PortBase + HOST_INT_CONTROL);
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_INT_CONTROL, Control | HOST_INT_MAP_OPEN);
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_INT_MAP, Value);
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_INT_CONTROL, Control & ~HOST_INT_MAP_OPEN);
    KeLowerIrql(OldIrql);
}

// Interrupts are disabled before the map is cleared. SetIntMap reads the control register afresh,
// so the cleared enable bit survives its write-back. Without a host port there is nothing to
// reset.
VOID ResetTvoxIRQ(PSOUND_HARDWARE pHw) {
    if (pHw->PortBase == NULL) return;
    UCHAR Control = READ_PORT_UCHAR(pHw->PortBase + HOST_INT_CONTROL);
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_INT_CONTROL, Control & ~HOST_INT_ENABLE);
    SetIntMap(pHw, 0);
}

USHORT GetDSPStatus(PSOUND_HARDWARE pHw) {
    return SmaBank0ReadWord(pHw, SMA_DSP_STATUS);
}

BOOLEAN ClearPeaks(PSOUND_HARDWARE pHw) {
    return SendHostWordCommand(pHw, DSP_SUB_CLEAR_PEAKS);
}

/* Writes the level into the chosen channel bytes (bit 0 / bit 1 of Which), then sends the
   sub-command that applies it. */
static BOOLEAN SetLevel(PSOUND_HARDWARE pHw, ULONG Offset0, ULONG Offset1, UCHAR Level, ULONG Which,
                        UCHAR Sub) {
    // The level bytes must be in place before the sub-command tells the DSP to apply them. A Which
    // of 3 sets both channels; 0 writes neither but still sends the sub-command.
    if (Which & 1) SmaBank0WriteByte(pHw, Offset0, Level);
    if (Which & 2) SmaBank0WriteByte(pHw, Offset1, Level);
    return SendHostWordCommand(pHw, Sub);
}

BOOLEAN SetInVolume(PSOUND_HARDWARE pHw, UCHAR Level, ULONG Which) {
    // The line level keeps its channel bytes in the opposite order to the microphone and aux
    // levels: bit 0 of Which selects the higher byte here.
    return SetLevel(pHw, SMA_LINE_LEVEL + 1, SMA_LINE_LEVEL, Level, Which, DSP_SUB_LINE_LEVEL);
}
BOOLEAN SetMicInVolume(PSOUND_HARDWARE pHw, UCHAR Level, ULONG Which) {
    return SetLevel(pHw, SMA_MIC_LEVEL, SMA_MIC_LEVEL + 1, Level, Which, DSP_SUB_MIC_LEVEL);
}
BOOLEAN SetAuxVolume(PSOUND_HARDWARE pHw, UCHAR Level, ULONG Which) {
    return SetLevel(pHw, SMA_AUX_LEVEL, SMA_AUX_LEVEL + 1, Level, Which, DSP_SUB_AUX_LEVEL);
}
BOOLEAN SetSynth48(PSOUND_HARDWARE pHw) {
    return SendHostWordCommand(pHw, DSP_SUB_SYNTH_48K);
}
BOOLEAN SetSynth44(PSOUND_HARDWARE pHw) {
    return SendHostWordCommand(pHw, DSP_SUB_SYNTH_44K);
}
BOOLEAN WaveInFromADC(PSOUND_HARDWARE pHw) {
    return SendHostWordCommand(pHw, DSP_SUB_RECORD_ADC);
}
BOOLEAN WaveInFromMic(PSOUND_HARDWARE pHw) {
    // Sends the same sub-command as WaveInFromADC, so this call alone does not tell the two
    // sources apart.
    return SendHostWordCommand(pHw, DSP_SUB_RECORD_ADC);
}
BOOLEAN WaveInFromSynth(PSOUND_HARDWARE pHw) {
    return SendHostWordCommand(pHw, DSP_SUB_RECORD_SYNTH);
}
BOOLEAN WaveInFromDAT(PSOUND_HARDWARE pHw) {
    // The second sub-command goes out only if the first was accepted, so FALSE can mean that half
    // of the switch was made.
    return SendHostWordCommand(pHw, DSP_SUB_RECORD_DAT) &&
           SendHostWordCommand(pHw, DSP_SUB_SELECT_DAT);
}

/* Sets or clears the digital-input bit of the card's type from the fitted word. */
VOID DATInstalled(PCARD_INSTANCE pCard) {
    // A fitted word of 255 stands for no digital input. A card without a window is treated alike,
    // and testing that first avoids reading through a null mapping.
    if (pCard->Hw.SMA != NULL && SmaBank0ReadWord(&pCard->Hw, SMA_DAT_FITTED) != 255) {
        pCard->Type |= CardTypeDigitalIn;
    } else {
        pCard->Type &= ~CardTypeDigitalIn;
    }
    pCard->Config.Type = pCard->Type;
}

/* Asks the DSP for the digital-input status and returns the received rate, 0 without an
   answer. */
USHORT GetCurrDATRecvSampleRate(PSOUND_HARDWARE pHw) {
    // 0x5555 is a marker: the DSP's answer is recognised by the word no longer holding it. It must
    // be written before the command, or an old status would pass for the answer.
    SmaBank0WriteWord(pHw, SMA_DAT_STATUS, 0x5555);
    if (!SendHostWordCommand(pHw, DSP_SUB_RECORD_DAT)) return 0;
    for (int i = 0; i < 100; i++) {
        if (SmaBank0ReadWord(pHw, SMA_DAT_STATUS) != 0x5555) {
            return SmaBank0ReadWord(pHw, SMA_DAT_RECV_RATE);
        }
        // A hundred polls at 2 ms each allow about 200 ms for the answer.
        SoundDelay(2);
    }
    return 0;
}

// Unlike GetCurrDATRecvSampleRate, this polls without delays and returns the rate word in any
// case, so after a failed send or no answer the result is whatever the word held before.
USHORT GetDATRecvSampleRate(PSOUND_HARDWARE pHw) {
    SmaBank0WriteWord(pHw, SMA_DAT_STATUS, 0x5555);
    if (SendHostWordCommand(pHw, DSP_SUB_RECORD_DAT)) {
        for (ULONG i = 0; i < 65534; i++) {
            if (SmaBank0ReadWord(pHw, SMA_DAT_STATUS) != 0x5555) break;
        }
    }
    return SmaBank0ReadWord(pHw, SMA_DAT_RECV_RATE);
}

BOOLEAN SetDATRecvSampleRate(PSOUND_HARDWARE pHw, USHORT Rate) {
    // The rate has to be in shared memory before the sub-command that makes the DSP use it.
    SmaBank0WriteWord(pHw, SMA_DAT_SET_RATE, Rate);
    return SendHostWordCommand(pHw, DSP_SUB_DAT_RATE);
}

/* The DSP counts as alive when it takes three input-level commands. */
BOOLEAN SoundCheckDSP(PSOUND_HARDWARE pHw) {
    // Success leaves the line level of both channels at 0x7F, so callers that need another level
    // must set it afterwards.
    if (!SetInVolume(pHw, 0x2F, 3)) return FALSE;
    // A word waiting from the DSP is drained by reading all three of its bytes, and its value is
    // dropped.
    if (READ_PORT_UCHAR(pHw->PortBase + HOST_STATUS) & HOST_STATUS_WORD_WAITING) {
        READ_PORT_UCHAR(pHw->PortBase + HOST_DATA_HIGH);
        READ_PORT_UCHAR(pHw->PortBase + HOST_DATA_MID);
        READ_PORT_UCHAR(pHw->PortBase + HOST_DATA_LOW);
    }
    return SetInVolume(pHw, 0x3F, 3) && SetInVolume(pHw, 0x7F, 3);
}

/* Interrupt: read the DSP's messages with bank 0 shown and hand each to its device. */
BOOLEAN SoundISR(PKINTERRUPT Interrupt, PVOID Context) {
    (void)Interrupt;
    PCARD_INSTANCE pCard = (PCARD_INSTANCE)Context;
    PSOUND_HARDWARE pHw = &pCard->Hw;
    // Without a window no message can be read, and FALSE tells the kernel that this routine did
    // not handle the interrupt.
    if (pHw->SMA == NULL) return FALSE;
    UCHAR Previous = SetSMABank(pHw, 0);
    READ_PORT_UCHAR(pHw->PortBase + HOST_DATA_LOW);
    const ULONG h = SMA_MESSAGE_QUEUE;
    USHORT Start = SmaReadWord(pHw, h + QUEUE_START);
    USHORT Last = SmaReadWord(pHw, h + QUEUE_LAST);
    USHORT Head = SmaReadWord(pHw, h + QUEUE_HEAD);
    // The tail is read again on each pass, so messages the DSP adds meanwhile are handled in the
    // same interrupt.
    while (Head != SmaReadWord(pHw, h + QUEUE_TAIL)) {
        // Start is a DSP word address and Head a word index, hence the doubling to a byte offset:
        // a queue 0x100 words into bank 0 with Head at 3 is read at offset 0x206.
        USHORT Message = SmaReadWord(pHw, (ULONG)(Start - SMA_BANK0_DSP + Head) * 2);
        // Runs at the interrupt's IRQL, so the handler must not wait, and it must leave bank 0
        // shown for the queue accesses that follow.
        SoundHandleDSPMessage(pCard, Message);
        // Last is itself a valid index: with Last at 127, Head goes from 127 to 0. The new head is
        // stored only after the message has been handled, which gives the slot back to the DSP.
        Head = Head >= Last ? 0 : (USHORT)(Head + 1);
        SmaWriteWord(pHw, h + QUEUE_HEAD, Head);
    }
    SetSMABank(pHw, Previous);
    return TRUE;
}
