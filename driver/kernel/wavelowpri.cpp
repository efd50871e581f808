/*
 * The low-priority recorder of the wave-in device: a client that records in the background
 * and gives the device up for a while when another client opens it to record, getting it back,
 * with its waiting requests, when that client closes.
 */
#include "wave.h"

static PWAVE_INFO WaveInOf(PLOCAL_DEVICE_INFO pLDI) {
    return &TvoxCardWave(pLDI->pCard)->In;
}

NTSTATUS TvoxIoctlSetLowPriority(PWAVE_INFO w, PIO_STACK_LOCATION s) {
    if (w->Play) return STATUS_INVALID_DEVICE_REQUEST;
    if (w->LowPriorityOwner != NULL) return STATUS_DEVICE_BUSY;
    w->LowPriorityOwner = s->FileObject;
    TvoxWaveLineNotify(w, 0);
    TvoxWaveLineNotify(w, 1);
    return STATUS_SUCCESS;
}

/* The device may be given to a new writer while its holder is an undisplaced low-priority
   recorder. */
BOOLEAN TvoxLowPriorityDisplaceable(PLOCAL_DEVICE_INFO pLDI) {
    PWAVE_INFO w = WaveInOf(pLDI);
    return w->LowPriorityOwner != NULL && !w->Displaced && w->Writer == w->LowPriorityOwner;
}

/* A displaced recorder keeps the device in use while it waits to get it back. */
BOOLEAN TvoxKeepInUse(PLOCAL_DEVICE_INFO pLDI) {
    if (pLDI->DeviceIndex != WaveInDeviceIndex) return FALSE;
    return WaveInOf(pLDI)->Displaced;
}

BOOLEAN TvoxIsDisplacedOwner(PWAVE_INFO w, PFILE_OBJECT FileObject) {
    return w->Displaced && FileObject == w->LowPriorityOwner;
}

/* Sets the recorder aside for a new writer: its recording stops and its requests, format and
   state are kept until the writer closes. */
VOID TvoxSaveLowPriority(PWAVE_INFO w) {
    TvoxWaveLineNotify(w, 1);
    w->SavedState = w->State;
    if (w->State == WAVE_DD_RECORD) TvoxStopRecording(w);
    TvoxStopDSP(w);
    SoundMoveCancellableQueue(&w->Queue, &w->SavedQueue);
    w->CurrentIrp = NULL;
    w->SavedRate = w->SamplesPerSec;
    w->SavedBits = w->BitsPerSample;
    w->SavedChannels = w->Channels;
    w->SavedJobSize = w->JobSize;
    w->Displaced = TRUE;
    w->State = WAVE_DD_STOP;
}

/* Gives the device back to the displaced recorder, which goes on where it was. */
VOID TvoxRestoreLowPriority(PWAVE_INFO w) {
    SoundMoveCancellableQueue(&w->SavedQueue, &w->Queue);
    w->SamplesPerSec = w->SavedRate;
    w->BitsPerSample = w->SavedBits;
    w->Channels = w->SavedChannels;
    w->JobSize = w->SavedJobSize;
    w->Writer = w->LowPriorityOwner;
    w->State = w->SavedState == WAVE_DD_RECORD ? WAVE_DD_RECORD : WAVE_DD_STOP;
    w->Displaced = FALSE;
    TvoxWaveLineNotify(w, 1);
    TvoxInitializeDAQueue(w, TRUE);
    TvoxStartWaveDevice(w);
}

/* The recorder closes while displaced: its kept requests are cancelled and it is forgotten. */
VOID TvoxFreeLowPriority(PWAVE_INFO w) {
    SoundFreeQ(&w->SavedQueue, STATUS_CANCELLED);
    w->Displaced = FALSE;
    w->LowPriorityOwner = NULL;
}
