/*
 * The card's wave devices: the per-direction state shared by the dispatch code, the
 * interrupt routine, the deferred routine and the work item.
 */
#pragma once
#include "driver.h"

#define WAVE_JOBS 3
#define WAVE_RING_SIZE 3
#define WAVE_PLAY_JOB_SIZE 9216
#define WAVE_MAX_RECORD_JOB_SIZE 8190

/* Host-side view of one job: its state word and the bytes it holds. */
typedef struct _WAVE_JOB {
    USHORT State;
    ULONG Bytes; /* play: bytes placed; record: bytes recorded and not yet copied out */
    ULONG Read;  /* record: bytes already copied out of the buffer */
} WAVE_JOB;

typedef struct _WAVE_INFO {
    BOOLEAN Play;
    PCARD_INSTANCE pCard;
    PDEVICE_OBJECT DeviceObject;
    ULONG State;
    ULONG SamplesPerSec;
    ULONG BitsPerSample;
    ULONG Channels;
    PVOID FormatCopy; /* a non-PCM format record, non-paged pool */
    ULONG JobSize;

    /* DSP side, guarded by the wave spin lock. */
    volatile BOOLEAN Running;
    volatile BOOLEAN WaitingLastJob;
    volatile BOOLEAN DpcQueued;
    WAVE_JOB Jobs[WAVE_JOBS];
    ULONG ClaimedMask;
    ULONG NextToQueue; /* jobs go to the DSP in ring order, as its job queue reads them */
    ULONG NextToUse;   /* next play buffer to fill, or record buffer to copy out */
    ULONG BytesWithDsp;
    ULONGLONG BytesCompleted;

    /* Requests. */
    LIST_ENTRY Queue;     /* waiting requests (cancellable) */
    LIST_ENTRY InBuffers; /* play requests whose data sits in the play buffers */
    PIRP CurrentIrp;
    PUCHAR CurrentBuffer;
    ULONG CurrentSize;
    ULONG CurrentDone;
    PFILE_OBJECT Writer;

    /* Written by the interrupt routine. */
    USHORT Ring[WAVE_RING_SIZE];
    ULONG RingRead;
    ULONG RingCount;

    /* Low-priority recorder (wave in only): the owner, and while another writer has displaced
       it, its requests, format and the state it had and asked for. */
    PFILE_OBJECT LowPriorityOwner;
    BOOLEAN Displaced;
    LIST_ENTRY SavedQueue;
    ULONG SavedRate;
    ULONG SavedBits;
    ULONG SavedChannels;
    ULONG SavedJobSize;
    ULONG SavedState;

    PKSPIN_LOCK Lock;
    KEVENT LastJobDone;
    KEVENT RecordComplete;
    KEVENT DpcDone;
    WORK_QUEUE_ITEM StopWork;
} WAVE_INFO, *PWAVE_INFO;

typedef struct _CARD_WAVE {
    WAVE_INFO In;
    WAVE_INFO Out;
    KSPIN_LOCK Lock;
} CARD_WAVE;

CARD_WAVE* TvoxCardWave(PCARD_INSTANCE pCard);

/* wave.cpp */
VOID TvoxStopRecording(PWAVE_INFO w);
VOID TvoxWaveLineNotify(PWAVE_INFO w, UCHAR Code);

/* wavelowpri.cpp */
NTSTATUS TvoxIoctlSetLowPriority(PWAVE_INFO w, PIO_STACK_LOCATION s);
VOID TvoxSaveLowPriority(PWAVE_INFO w);
VOID TvoxRestoreLowPriority(PWAVE_INFO w);
VOID TvoxFreeLowPriority(PWAVE_INFO w);
BOOLEAN TvoxIsDisplacedOwner(PWAVE_INFO w, PFILE_OBJECT FileObject);

/* wavejobs.cpp */
VOID TvoxInitWaveJobs(PWAVE_INFO w, PKSPIN_LOCK Lock);
VOID TvoxInitializeDAQueue(PWAVE_INFO w, BOOLEAN ResetQueue);
VOID TvoxSetSMABufferSize(PWAVE_INFO w);
VOID TvoxStartWaveDevice(PWAVE_INFO w);
VOID TvoxStopDSP(PWAVE_INFO w);
VOID TvoxResetOutput(PWAVE_INFO w, NTSTATUS Status);
BOOLEAN TvoxFillInputBuffers(PWAVE_INFO w);
VOID TvoxCompleteCurrentInput(PWAVE_INFO w);
VOID TvoxWaveMessage(PCARD_INSTANCE pCard, UCHAR Type, UCHAR Parameter);
ULONG TvoxPlayedOfCurrentJob(PWAVE_INFO w);
