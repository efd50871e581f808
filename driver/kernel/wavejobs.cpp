/*
 * Wave data through the DSP's three play and three record jobs: copying client data into the
 * play buffers and recorded data out of the record buffers, handing jobs to the DSP, the DSP
 * messages that finish them, and starting and stopping each direction.
 *
 * Jobs are handed to the DSP strictly in ring order (0, 1, 2, 0 ...), because the DSP reads
 * its job queue in that order: a job's descriptor is its queue entry. Play buffers are filled
 * in the same order, so the bytes reach the DAC in the order the client wrote them.
 */
#include "wave.h"

#define PLAY_BUFFER_OFFSET(j) ((j) * (ULONG)SMA_PLAY_BUFFER_SIZE)
#define RECORD_BUFFER_OFFSET(j) ((j) * (ULONG)SMA_RECORD_BUFFER_SIZE)
#define JOB_DESCRIPTOR(w, j) (((w)->Play ? SMA_PLAY_JOBS : SMA_RECORD_JOBS) + (j)*SMA_JOB_SIZE)
#define JOB_QUEUE(w) ((w)->Play ? SMA_PLAY_QUEUE : SMA_RECORD_QUEUE)
#define NEXT_JOB(j) (((j) + 1) % WAVE_JOBS)

/* Remaining bytes of a request: play, still to be played; record, already filled. */
#define IRP_COUNT(Irp) ((ULONG_PTR)(Irp)->Tail.Overlay.DriverContext[0])
#define SET_IRP_COUNT(Irp, n) ((Irp)->Tail.Overlay.DriverContext[0] = (PVOID)(ULONG_PTR)(n))

static BOOLEAN WaveSynchronize(PWAVE_INFO w, PKSYNCHRONIZE_ROUTINE Routine, PVOID Context) {
    PKINTERRUPT Interrupt = w->pCard->Hw.Interrupt;
    if (Interrupt != NULL) return KeSynchronizeExecution(Interrupt, Routine, Context);
    return Routine(Context);
}

static PUCHAR WaveIrpBuffer(PIRP Irp) {
    if (Irp->MdlAddress != NULL) return (PUCHAR)MmGetSystemAddressForMdl(Irp->MdlAddress);
    return (PUCHAR)Irp->AssociatedIrp.SystemBuffer;
}

static ULONG WaveIrpLength(PIRP Irp) {
    PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(Irp);
    return s->MajorFunction == IRP_MJ_WRITE ? s->Parameters.Write.Length
                                            : s->Parameters.Read.Length;
}

static ULONG WaveFrameBytes(PWAVE_INFO w) {
    ULONG Frame = w->BitsPerSample * w->Channels / 8;
    return Frame == 0 ? 1 : Frame;
}

/* ---- Interrupt side ---- */

/* Called by the interrupt routine for the play-done, record-done and play-end messages. */
VOID TvoxWaveMessage(PCARD_INSTANCE pCard, UCHAR Type, UCHAR Parameter) {
    CARD_WAVE* cw = TvoxCardWave(pCard);
    PWAVE_INFO w = Type == DSP_MSG_RECORD_DONE ? &cw->In : &cw->Out;
    if (Type != DSP_MSG_PLAY_END && Parameter >= WAVE_JOBS) return;
    if (!w->Running && !w->WaitingLastJob) return;
    if (w->DeviceObject == NULL) return;
    if (w->RingCount < WAVE_RING_SIZE) {
        w->Ring[(w->RingRead + w->RingCount) % WAVE_RING_SIZE] = (USHORT)((Type << 8) | Parameter);
        w->RingCount++;
    }
    if (!w->DpcQueued) {
        w->DpcQueued = TRUE;
        IoRequestDpc(w->DeviceObject, NULL, NULL);
    }
}

typedef struct {
    PWAVE_INFO w;
    USHORT Message;
} RING_POP;

static BOOLEAN WaveRingPopSync(PVOID Context) {
    RING_POP* p = (RING_POP*)Context;
    PWAVE_INFO w = p->w;
    if (w->RingCount == 0) return FALSE;
    p->Message = w->Ring[w->RingRead];
    w->RingRead = (w->RingRead + 1) % WAVE_RING_SIZE;
    w->RingCount--;
    return TRUE;
}

static BOOLEAN WaveRingPop(PWAVE_INFO w, PUSHORT Message) {
    RING_POP p = {w, 0};
    if (!WaveSynchronize(w, WaveRingPopSync, &p)) return FALSE;
    *Message = p.Message;
    return TRUE;
}

/* Ends the deferred routine; a message that came while it ran gets a routine of its own. */
static BOOLEAN WaveDpcDoneSync(PVOID Context) {
    PWAVE_INFO w = (PWAVE_INFO)Context;
    if (w->RingCount != 0) {
        IoRequestDpc(w->DeviceObject, NULL, NULL);
    } else {
        w->DpcQueued = FALSE;
    }
    return TRUE;
}

/* Discards the DSP's stale messages and this device's unread ones. */
static BOOLEAN WaveFlushSync(PVOID Context) {
    PWAVE_INFO w = (PWAVE_INFO)Context;
    PSOUND_HARDWARE pHw = &w->pCard->Hw;
    UCHAR Previous = SetSMABank(pHw, 0);
    SmaWriteWord(pHw, SMA_MESSAGE_QUEUE + QUEUE_HEAD,
                 SmaReadWord(pHw, SMA_MESSAGE_QUEUE + QUEUE_TAIL));
    SetSMABank(pHw, Previous);
    w->RingCount = 0;
    w->RingRead = 0;
    return TRUE;
}

static VOID FlushDSP(PWAVE_INFO w) {
    WaveSynchronize(w, WaveFlushSync, w);
}

/* ---- Job descriptors ---- */

VOID TvoxSetSMABufferSize(PWAVE_INFO w) {
    ULONG Frame = WaveFrameBytes(w);
    ULONG Size;
    if (w->Play) {
        Size = WAVE_PLAY_JOB_SIZE;
    } else {
        ULONG Bytes = w->BitsPerSample / 8;
        Size = w->SamplesPerSec * (Bytes ? Bytes : 1) * (w->Channels ? w->Channels : 1) / 8;
        if (Size > WAVE_MAX_RECORD_JOB_SIZE) Size = WAVE_MAX_RECORD_JOB_SIZE;
    }
    Size = Size / Frame * Frame;
    w->JobSize = Size ? Size : Frame;
}

static VOID WriteJobFormat(PWAVE_INFO w, ULONG j) {
    PSOUND_HARDWARE pHw = &w->pCard->Hw;
    ULONG d = JOB_DESCRIPTOR(w, j);
    SmaBank0WriteWord(pHw, d + JOB_ONE, 1);
    SmaBank0WriteWord(pHw, d + JOB_BITS, (USHORT)w->BitsPerSample);
    SmaBank0WriteWord(pHw, d + JOB_CHANNELS, (USHORT)w->Channels);
    SmaBank0WriteWord(pHw, d + JOB_RATE, (USHORT)w->SamplesPerSec);
}

VOID TvoxInitializeDAQueue(PWAVE_INFO w, BOOLEAN ResetQueue) {
    PSOUND_HARDWARE pHw = &w->pCard->Hw;
    TvoxSetSMABufferSize(w);
    for (ULONG j = 0; j < WAVE_JOBS; j++) {
        ULONG d = JOB_DESCRIPTOR(w, j);
        USHORT Buffer = w->Play ? (USHORT)(SMA_BANK0_DSP + PLAY_BUFFER_OFFSET(j) / 2)
                                : (USHORT)(SMA_BANK1_DSP + RECORD_BUFFER_OFFSET(j) / 2);
        SmaBank0WriteWord(pHw, d + JOB_BUFFER, Buffer);
        SmaBank0WriteWord(pHw, d + JOB_BYTES, (USHORT)(w->Play ? 0 : w->JobSize));
        WriteJobFormat(w, j);
        SmaBank0WriteWord(pHw, d + JOB_ID, (USHORT)(j + (w->Play ? 0 : JOB_ID_RECORD)));
        SmaBank0WriteWord(pHw, d + JOB_STATE, JOB_STATE_FREE);
    }
    if (!ResetQueue) return;
    if (!w->Play) {
        SmaBank0WriteWord(pHw, SMA_RECORD_QUEUE + QUEUE_START, RECORD_QUEUE_START);
        SmaBank0WriteWord(pHw, SMA_RECORD_QUEUE + QUEUE_LAST, JOB_QUEUE_LAST);
    }
    SmaBank0WriteWord(pHw, JOB_QUEUE(w) + QUEUE_HEAD, 0);
    SmaBank0WriteWord(pHw, JOB_QUEUE(w) + QUEUE_TAIL, 0);
}

static VOID SetJobState(PWAVE_INFO w, ULONG j, USHORT State) {
    w->Jobs[j].State = State;
    SmaBank0WriteWord(&w->pCard->Hw, JOB_DESCRIPTOR(w, j) + JOB_STATE, State);
}

/* Hands a claimed job to the DSP by writing its descriptor and moving the queue's tail. */
static VOID TvoxQueueSMABuffer(PWAVE_INFO w, ULONG j) {
    PSOUND_HARDWARE pHw = &w->pCard->Hw;
    ULONG d = JOB_DESCRIPTOR(w, j);
    ULONG Bytes = w->Play ? w->Jobs[j].Bytes : w->JobSize;
    SmaBank0WriteWord(pHw, d + JOB_BYTES, (USHORT)Bytes);
    WriteJobFormat(w, j);
    SetJobState(w, j, JOB_STATE_QUEUED);
    if (w->Play) w->BytesWithDsp += Bytes;
    SmaBank0WriteWord(pHw, JOB_QUEUE(w) + QUEUE_TAIL, (USHORT)(NEXT_JOB(j) * 8));
}

/* Claims the next job for the DSP: a play job that holds data, or a free record job. */
static LONG TvoxClaimNextJob(PWAVE_INFO w) {
    ULONG j = w->NextToQueue;
    WAVE_JOB* Job = &w->Jobs[j];
    if (Job->State != JOB_STATE_FREE) return -1;
    if (w->Play) {
        if (Job->Bytes == 0) return -1;
        /* A partly filled buffer goes as it is; filling goes on in the next one. */
        if (w->NextToUse == j) w->NextToUse = NEXT_JOB(j);
    }
    Job->State = JOB_STATE_CLAIMED;
    w->ClaimedMask |= 1u << j;
    w->NextToQueue = NEXT_JOB(j);
    return (LONG)j;
}

/* Claims, queues and starts the DSP on the next job; FALSE when none was ready. */
static BOOLEAN TvoxMapSMA(PWAVE_INFO w) {
    LONG j = TvoxClaimNextJob(w);
    if (j < 0) return FALSE;
    TvoxQueueSMABuffer(w, (ULONG)j);
    SendDSPCommand(&w->pCard->Hw, w->Play ? DSP_CMD_PLAY : DSP_CMD_RECORD);
    return TRUE;
}

/* ---- Play ---- */

/* Copies waiting client data into the free play buffers. */
static VOID TvoxLoadSMABuffer(PWAVE_INFO w) {
    for (;;) {
        ULONG j = w->NextToUse;
        WAVE_JOB* Job = &w->Jobs[j];
        if (Job->State != JOB_STATE_FREE || Job->Bytes >= w->JobSize) return;
        if (w->CurrentIrp == NULL) {
            PIRP Irp = SoundRemoveFromCancellableQ(&w->Queue);
            if (Irp == NULL) return;
            w->CurrentIrp = Irp;
            w->CurrentBuffer = WaveIrpBuffer(Irp);
            w->CurrentSize = WaveIrpLength(Irp);
            w->CurrentDone = w->CurrentSize - (ULONG)IRP_COUNT(Irp);
            InsertTailList(&w->InBuffers, &Irp->Tail.Overlay.ListEntry);
        }
        ULONG n = w->JobSize - Job->Bytes;
        if (n > w->CurrentSize - w->CurrentDone) n = w->CurrentSize - w->CurrentDone;
        if (n != 0) {
            SmaCopy(&w->pCard->Hw, 0, PLAY_BUFFER_OFFSET(j) + Job->Bytes,
                    w->CurrentBuffer + w->CurrentDone, n, TRUE);
        }
        Job->Bytes += n;
        w->CurrentDone += n;
        if (w->CurrentDone == w->CurrentSize) w->CurrentIrp = NULL;
        if (Job->Bytes >= w->JobSize) w->NextToUse = NEXT_JOB(j);
    }
}

/* Completes, oldest first, the requests whose bytes have now been played. */
static VOID TvoxCompletePlayed(PWAVE_INFO w, ULONG Played) {
    while (!IsListEmpty(&w->InBuffers)) {
        PIRP Irp = CONTAINING_RECORD(w->InBuffers.Flink, IRP, Tail.Overlay.ListEntry);
        ULONG Remaining = (ULONG)IRP_COUNT(Irp);
        if (Remaining == 0) {
            if (Irp == w->CurrentIrp) return;
            RemoveHeadList(&w->InBuffers);
            Irp->IoStatus.Status = STATUS_SUCCESS;
            Irp->IoStatus.Information = WaveIrpLength(Irp);
            IoCompleteRequest(Irp, IO_SOUND_INCREMENT);
            continue;
        }
        if (Played == 0) return;
        ULONG Take = Remaining < Played ? Remaining : Played;
        SET_IRP_COUNT(Irp, Remaining - Take);
        Played -= Take;
    }
}

static VOID TvoxOutDeferred(PWAVE_INFO w) {
    USHORT Message;
    while (WaveRingPop(w, &Message)) {
        ULONG j = Message & 0xFF;
        if ((Message >> 8) != DSP_MSG_PLAY_DONE) continue;
        ULONG Count = w->Jobs[j].Bytes;
        SetJobState(w, j, JOB_STATE_FREE);
        w->Jobs[j].Bytes = 0;
        SmaBank0WriteWord(&w->pCard->Hw, JOB_DESCRIPTOR(w, j) + JOB_BYTES, 0);
        w->ClaimedMask &= ~(1u << j);
        w->BytesWithDsp = Count < w->BytesWithDsp ? w->BytesWithDsp - Count : 0;
        TvoxCompletePlayed(w, Count);
        w->BytesCompleted += Count;
        if (w->State != WAVE_DD_STOP) TvoxLoadSMABuffer(w);
    }
    if (w->BytesWithDsp == 0) {
        /* The DSP ran dry. Data that arrived meanwhile starts it again rather than being
           dropped; otherwise the device goes idle. */
        if (w->State == WAVE_DD_PLAY && !w->WaitingLastJob && TvoxMapSMA(w)) return;
        TvoxCompletePlayed(w, 0xFFFFFFFF);
        w->Running = FALSE;
        ExQueueWorkItem(&w->StopWork, CriticalWorkQueue);
    } else if (!w->WaitingLastJob) {
        TvoxMapSMA(w);
    }
}

/* Puts the requests whose data sat in the play buffers back at the head of the queue, so that
   their unplayed bytes are copied again when playing restarts. The DSP is stopped. */
static VOID TvoxRewindOutput(PWAVE_INFO w) {
    while (!IsListEmpty(&w->InBuffers)) {
        PLIST_ENTRY e = RemoveTailList(&w->InBuffers);
        PIRP Irp = CONTAINING_RECORD(e, IRP, Tail.Overlay.ListEntry);
        SoundAddIrpToCancellableQ(&w->Queue, Irp, TRUE);
    }
    w->CurrentIrp = NULL;
}

/* ---- Record ---- */

/* Copies recorded data into the waiting read requests; TRUE when one was completed. */
BOOLEAN TvoxFillInputBuffers(PWAVE_INFO w) {
    BOOLEAN Completed = FALSE;
    for (;;) {
        ULONG j = w->NextToUse;
        WAVE_JOB* Job = &w->Jobs[j];
        if (Job->State != JOB_STATE_RECORDED) break;
        if (Job->Read < Job->Bytes) {
            if (w->CurrentIrp == NULL) {
                PIRP Irp = SoundRemoveFromCancellableQ(&w->Queue);
                if (Irp == NULL) break;
                w->CurrentIrp = Irp;
                w->CurrentBuffer = WaveIrpBuffer(Irp);
                w->CurrentSize = WaveIrpLength(Irp);
                w->CurrentDone = (ULONG)IRP_COUNT(Irp);
            }
            ULONG n = Job->Bytes - Job->Read;
            if (n > w->CurrentSize - w->CurrentDone) n = w->CurrentSize - w->CurrentDone;
            if (n != 0) {
                SmaCopy(&w->pCard->Hw, 1, RECORD_BUFFER_OFFSET(j) + Job->Read,
                        w->CurrentBuffer + w->CurrentDone, n, FALSE);
            }
            Job->Read += n;
            w->CurrentDone += n;
            w->BytesCompleted += n;
            if (w->CurrentDone == w->CurrentSize) {
                PIRP Irp = w->CurrentIrp;
                w->CurrentIrp = NULL;
                Irp->IoStatus.Status = STATUS_SUCCESS;
                Irp->IoStatus.Information = w->CurrentSize;
                IoCompleteRequest(Irp, IO_SOUND_INCREMENT);
                Completed = TRUE;
            }
        }
        if (Job->Read >= Job->Bytes) {
            Job->Bytes = Job->Read = 0;
            SetJobState(w, j, JOB_STATE_FREE);
            w->NextToUse = NEXT_JOB(j);
        }
    }
    /* A partly filled request waits at the head of the queue, where it can be cancelled. */
    if (w->CurrentIrp != NULL) {
        SET_IRP_COUNT(w->CurrentIrp, w->CurrentDone);
        SoundAddIrpToCancellableQ(&w->Queue, w->CurrentIrp, TRUE);
        w->CurrentIrp = NULL;
    }
    return Completed;
}

/* Completes the first waiting read with the bytes it holds, when it holds any. */
VOID TvoxCompleteCurrentInput(PWAVE_INFO w) {
    PIRP Irp = SoundRemoveFromCancellableQ(&w->Queue);
    if (Irp == NULL) return;
    if (IRP_COUNT(Irp) == 0) {
        SoundAddIrpToCancellableQ(&w->Queue, Irp, TRUE);
        return;
    }
    Irp->IoStatus.Status = STATUS_SUCCESS;
    Irp->IoStatus.Information = IRP_COUNT(Irp);
    IoCompleteRequest(Irp, IO_SOUND_INCREMENT);
}

static VOID TvoxInDeferred(PWAVE_INFO w) {
    USHORT Message;
    while (WaveRingPop(w, &Message)) {
        ULONG j = Message & 0xFF;
        if ((Message >> 8) != DSP_MSG_RECORD_DONE) continue;
        ULONG Bytes = w->JobSize;
        if (w->WaitingLastJob) {
            /* Stopped in the middle of the job: only part of it was filled. */
            ULONG Left = SmaBank0ReadWord(&w->pCard->Hw, SMA_RECORD_REMAINING);
            Bytes = Left < Bytes ? Bytes - Left : 0;
        }
        SetJobState(w, j, JOB_STATE_RECORDED);
        w->Jobs[j].Bytes = Bytes;
        w->Jobs[j].Read = 0;
        w->ClaimedMask &= ~(1u << j);
    }
    BOOLEAN Busy = FALSE;
    for (ULONG j = 0; j < WAVE_JOBS; j++) {
        USHORT s = w->Jobs[j].State;
        if (s == JOB_STATE_QUEUED || s == JOB_STATE_CLAIMED) Busy = TRUE;
    }
    if (!Busy) KeSetEvent(&w->RecordComplete, 0, FALSE);
    if (!w->WaitingLastJob) {
        TvoxFillInputBuffers(w);
        if (TvoxMapSMA(w)) KeClearEvent(&w->RecordComplete);
    }
}

/* ---- Deferred routine and work item ---- */

VOID TvoxWaveDeferred(PKDPC Dpc, PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context) {
    (void)Dpc;
    (void)Irp;
    (void)Context;
    PWAVE_INFO w = (PWAVE_INFO)SoundDeviceInfo(DeviceObject)->DeviceSpecificData;
    KIRQL OldIrql;
    KeAcquireSpinLock(w->Lock, &OldIrql);
    if (w->Running || w->WaitingLastJob) {
        if (w->Play) {
            TvoxOutDeferred(w);
        } else {
            TvoxInDeferred(w);
        }
    }
    KeReleaseSpinLock(w->Lock, OldIrql);
    WaveSynchronize(w, WaveDpcDoneSync, w);
}

/* Returns every job to the host once the DSP has stopped. Recorded data that has not been
   copied out yet is kept. */
static VOID TvoxResetJobs(PWAVE_INFO w) {
    for (ULONG j = 0; j < WAVE_JOBS; j++) {
        WAVE_JOB* Job = &w->Jobs[j];
        if (w->Play || Job->State != JOB_STATE_RECORDED) {
            Job->Bytes = Job->Read = 0;
            SetJobState(w, j, JOB_STATE_FREE);
        }
        SmaBank0WriteWord(&w->pCard->Hw, JOB_DESCRIPTOR(w, j) + JOB_BYTES,
                          (USHORT)(w->Play ? 0 : w->JobSize));
    }
    if (w->Play) {
        SmaBank0WriteWord(&w->pCard->Hw, SMA_PLAY_QUEUE + QUEUE_HEAD, 0);
        SmaBank0WriteWord(&w->pCard->Hw, SMA_PLAY_QUEUE + QUEUE_TAIL, 0);
        w->NextToUse = 0;
    }
    w->NextToQueue = 0;
    w->ClaimedMask = 0;
    w->BytesWithDsp = 0;
    KeSetEvent(&w->LastJobDone, 0, FALSE);
}

static VOID TvoxWorkerStopWave(PVOID Context) {
    PWAVE_INFO w = (PWAVE_INFO)Context;
    KIRQL OldIrql;
    KeAcquireSpinLock(w->Lock, &OldIrql);
    TvoxResetJobs(w);
    KeReleaseSpinLock(w->Lock, OldIrql);
}

VOID TvoxInitWaveJobs(PWAVE_INFO w, PKSPIN_LOCK Lock) {
    w->Lock = Lock;
    InitializeListHead(&w->Queue);
    InitializeListHead(&w->InBuffers);
    InitializeListHead(&w->SavedQueue);
    KeInitializeEvent(&w->LastJobDone, NotificationEvent, TRUE);
    KeInitializeEvent(&w->RecordComplete, NotificationEvent, TRUE);
    ExInitializeWorkItem(&w->StopWork, TvoxWorkerStopWave, w);
}

/* ---- Start and stop ---- */

static VOID WaitLastJob(PWAVE_INFO w) {
    KeWaitForSingleObject(&w->LastJobDone, Executive, KernelMode, FALSE, NULL);
}

static VOID TvoxStartDSP(PWAVE_INFO w) {
    PSOUND_HARDWARE pHw = &w->pCard->Hw;
    KIRQL OldIrql;
    if (!w->Play) {
        /* A card whose recording source selection is empty records the analogue input. */
        if (SoundRecordSource(w->pCard) == RecordSourceNone) WaveInFromADC(pHw);
    }
    KeAcquireSpinLock(w->Lock, &OldIrql);
    if (w->Running) {
        KeReleaseSpinLock(w->Lock, OldIrql);
        return;
    }
    w->Running = TRUE;
    if (!w->Play) {
        TvoxInitializeDAQueue(w, TRUE);
        SmaBank0WriteWord(pHw, SMA_RECORD_REMAINING, 0);
        for (ULONG j = 0; j < WAVE_JOBS; j++) w->Jobs[j].Bytes = w->Jobs[j].Read = 0;
        w->NextToQueue = w->NextToUse = 0;
    }
    FlushDSP(w);
    ULONG Queued = 0;
    for (ULONG i = 0; i < 2; i++) {
        LONG j = TvoxClaimNextJob(w);
        if (j < 0) break;
        TvoxQueueSMABuffer(w, (ULONG)j);
        Queued++;
    }
    BOOLEAN Started = FALSE;
    if (Queued != 0) {
        if (!w->Play) KeClearEvent(&w->RecordComplete);
        Started = SendDSPCommand(pHw, w->Play ? DSP_CMD_PLAY : DSP_CMD_RECORD);
    }
    w->Running = Started;
    if (Started) KeClearEvent(&w->LastJobDone);
    KeReleaseSpinLock(w->Lock, OldIrql);
}

VOID TvoxStartWaveDevice(PWAVE_INFO w) {
    KIRQL OldIrql;
    if (w->State != WAVE_DD_PLAY && w->State != WAVE_DD_RECORD) return;
    if (!w->Running) {
        WaitLastJob(w);
        TvoxSetSMABufferSize(w);
    }
    KeAcquireSpinLock(w->Lock, &OldIrql);
    if (w->Play) {
        TvoxLoadSMABuffer(w);
    } else {
        TvoxFillInputBuffers(w);
    }
    if (w->Running) {
        if (TvoxMapSMA(w) && !w->Play) KeClearEvent(&w->RecordComplete);
        KeReleaseSpinLock(w->Lock, OldIrql);
        return;
    }
    KeReleaseSpinLock(w->Lock, OldIrql);
    WaitLastJob(w);
    TvoxStartDSP(w);
}

VOID TvoxStopDSP(PWAVE_INFO w) {
    PSOUND_HARDWARE pHw = &w->pCard->Hw;
    KIRQL OldIrql;
    BOOLEAN WasRunning = w->Running;
    if (WasRunning) {
        if (w->Play) {
            /* Cleared first, so that a deferred routine cannot hand the DSP another job. */
            KeAcquireSpinLock(w->Lock, &OldIrql);
            w->Running = FALSE;
            KeReleaseSpinLock(w->Lock, OldIrql);
            SendDSPCommand(pHw, DSP_CMD_STOP_PLAY);
            FlushDSP(w);
            /* What the DSP played of the job it was on counts as played: the position holds
               still while paused, and playing resumes right after those bytes. */
            KeAcquireSpinLock(w->Lock, &OldIrql);
            ULONG Played = TvoxPlayedOfCurrentJob(w);
            TvoxCompletePlayed(w, Played);
            w->BytesCompleted += Played;
            KeReleaseSpinLock(w->Lock, OldIrql);
        } else {
            /* Marked first: the DSP reports the job it was filling as soon as it stops, and
               the deferred routine must take that as the last one. */
            KeAcquireSpinLock(w->Lock, &OldIrql);
            w->WaitingLastJob = TRUE;
            w->Running = FALSE;
            KeReleaseSpinLock(w->Lock, OldIrql);
            SendDSPCommand(pHw, DSP_CMD_STOP_RECORD);
            LARGE_INTEGER Timeout;
            Timeout.QuadPart = -80 * 10000LL;
            if (KeWaitForSingleObject(&w->RecordComplete, Executive, KernelMode, FALSE, &Timeout) ==
                STATUS_TIMEOUT) {
                FlushDSP(w);
            }
        }
    }
    KeAcquireSpinLock(w->Lock, &OldIrql);
    w->Running = FALSE;
    w->WaitingLastJob = FALSE;
    if (WasRunning) TvoxResetJobs(w);
    KeReleaseSpinLock(w->Lock, OldIrql);
    /* Let a deferred routine that is already on its way finish. */
    for (ULONG i = 0; w->DpcQueued && i < 100; i++) SoundDelay(1);
    if (w->Play) {
        KeAcquireSpinLock(w->Lock, &OldIrql);
        TvoxRewindOutput(w);
        for (ULONG j = 0; j < WAVE_JOBS; j++) w->Jobs[j].Bytes = 0;
        w->NextToUse = w->NextToQueue = 0;
        KeReleaseSpinLock(w->Lock, OldIrql);
    }
}

/* Cancels every request of the wave-out device: waiting, being copied, or in the buffers. */
VOID TvoxResetOutput(PWAVE_INFO w, NTSTATUS Status) {
    KIRQL OldIrql;
    KeAcquireSpinLock(w->Lock, &OldIrql);
    TvoxRewindOutput(w);
    KeReleaseSpinLock(w->Lock, OldIrql);
    SoundFreeQ(&w->Queue, Status);
}

/* Bytes of the job the DSP is playing now that it has already played. */
ULONG TvoxPlayedOfCurrentJob(PWAVE_INFO w) {
    PSOUND_HARDWARE pHw = &w->pCard->Hw;
    ULONG j = (SmaBank0ReadWord(pHw, SMA_PLAY_QUEUE + QUEUE_HEAD) / 8) % WAVE_JOBS;
    if (w->Jobs[j].State != JOB_STATE_QUEUED) return 0;
    ULONG Left = SmaBank0ReadWord(pHw, SMA_PLAY_REMAINING);
    return Left < w->Jobs[j].Bytes ? w->Jobs[j].Bytes - Left : 0;
}
