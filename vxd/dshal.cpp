// zeldsp's DirectSound hardware driver: one primary buffer in the card's shared-memory window,
// played by the DSP. DirectSound writes the buffer itself; the driver starts and stops the DSP
// and reports the play position.
#include <string.h>

#include "zeldsp.h"

// The driver's data starts with DirectSound's signature block; the placeholder field between
// the two words is filled in by the system's tools.
extern "C" {
__attribute__((used)) const char g_DsSignature[40] = "DIRECTSOUND-XXXXXXXX-DIRECTSOUND\0\0\0\0\0\0\0";
}

static const IID IID_IDsDriver = {
    0x8C4233C0, 0xB4CC, 0x11CE, {0x92, 0x94, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
static const IID IID_IDsDriverBuffer = {
    0x8C4233C1, 0xB4CC, 0x11CE, {0x92, 0x94, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
static const IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Shared-memory words of the play channel (byte offsets in the window).
static const DWORD kPlayQueueJobList = 0x7F00;
static const DWORD kPlayQueueHead = 0x7F04;
static const DWORD kPlayQueueTail = 0x7F06;
static const DWORD kPlayStatus = 0x7F6A;
static const DWORD kPlayPosition = 0x7FB8;
static const WORD kStatusPlaying = 0x4000;
static const DWORD kPlayRegion = 9216;
static const DWORD kWindowSize = 0x8000;
static const DWORD kJobSize = 16;
static const DWORD kBusyReads = 0x20000;

struct DsHalDriver {
    const IDsDriverVtbl* vtbl;
    DWORD devnode;
    DEVICEINFO* dsoundDeviceInfo;
    DWORD count;
    DWORD bufferCount;
    // Kept apart from the reference count, so that references never block an open.
    DWORD opened;
    // Set when the driver's card function went away while DirectSound still held the driver:
    // every later call answers an error without touching the card.
    DWORD detached;
    struct DsHalBuffer* buffer;
};

struct DsHalBuffer {
    const IDsDriverBufferVtbl* vtbl;
    DsHalDriver* driver;
    CardSlot* slot;
    DWORD playing;
    DWORD memory;
    DWORD windowBase;
    DWORD sizeLimit;
    DWORD size;
    DWORD refCount;
    DWORD bitsPerSample;
    DWORD channels;
    DWORD sampleRate;
    WORD dspPort;
};

// --- card access ---------------------------------------------------------------------------

static WORD ReadWord(const DsHalBuffer* b, DWORD offset) {
    return Vmm_Read16(b->windowBase + offset);
}

static void WriteWord(const DsHalBuffer* b, DWORD offset, WORD value) {
    Vmm_Write16(b->windowBase + offset, value);
}

// The command register is free within the bound of reads.
static bool DspReady(const DsHalBuffer* b) {
    for (DWORD i = 0; i < kBusyReads; ++i)
        if (!(_inp(static_cast<WORD>(b->dspPort + 1)) & 0x80)) return true;
    return false;
}

static bool DspWriteCommand(const DsHalBuffer* b, BYTE command) {
    if (!DspReady(b)) return false;
    _outp(static_cast<WORD>(b->dspPort + 1), command);
    return true;
}

static void WaitDspIdle(const DsHalBuffer* b) {
    for (DWORD i = 0; i < kBusyReads; ++i)
        if (!(ReadWord(b, kPlayStatus) & kStatusPlaying)) return;
}

// Where the job at the front of the play queue lies, or false when the queue's job list does
// not point inside the window.
static bool JobOffset(const DsHalBuffer* b, DWORD* offset) {
    WORD list = ReadWord(b, kPlayQueueJobList);
    if (list < 0x4000) return false;
    DWORD o = (static_cast<DWORD>(list) - 0x4000) * 2;
    if (o + kJobSize > kWindowSize) return false;
    *offset = o;
    return true;
}

// The job plays the bytes granted to DirectSound, repeated until stopped.
static void QueuePlayJob(const DsHalBuffer* b, DWORD job) {
    WriteWord(b, kPlayQueueTail, 0);
    WriteWord(b, kPlayQueueHead, 0);
    WriteWord(b, job + 2, static_cast<WORD>(b->size));
    WriteWord(b, job + 4, 0xFFFF);
    WriteWord(b, job + 6, static_cast<WORD>(b->bitsPerSample));
    WriteWord(b, job + 8, static_cast<WORD>(b->channels));
    WriteWord(b, job + 10, static_cast<WORD>(b->sampleRate));
    WriteWord(b, kPlayQueueTail, 8);
}

static bool CardReachable(const DsHalBuffer* b) {
    return !b->driver->detached;
}

static bool StopPlaying(DsHalBuffer* b) {
    if (!DspWriteCommand(b, 0x93)) return false;
    WaitDspIdle(b);
    b->playing = 0;
    return true;
}

// --- IDsDriverBuffer -----------------------------------------------------------------------

static DsHalBuffer* Buf(IDsDriverBuffer* self) {
    return reinterpret_cast<DsHalBuffer*>(self);
}

static HRESULT BufQueryInterface(IDsDriverBuffer* self, const IID* riid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!riid) return E_INVALIDARG;
    if (IsEqualGUID(*riid, IID_IDsDriverBuffer) || IsEqualGUID(*riid, IID_IUnknown)) {
        self->lpVtbl->AddRef(self);
        *ppv = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}

static ULONG BufAddRef(IDsDriverBuffer* self) {
    return ++Buf(self)->refCount;
}

// The last release of a playing buffer stops the card first, so that the card does not play
// on and a new buffer can be made.
static ULONG BufRelease(IDsDriverBuffer* self) {
    DsHalBuffer* b = Buf(self);
    if (b->refCount == 0) return 0;
    ULONG count = --b->refCount;
    if (count != 0) return count;
    if (b->playing && CardReachable(b) && !StopPlaying(b)) {
        // The DSP would not take the stop: the buffer lives on, still counted, so that the
        // card is never left playing into freed memory.
        return 0;
    }
    b->playing = 0;
    if (b->driver->bufferCount) --b->driver->bufferCount;
    if (b->driver->buffer == b) b->driver->buffer = nullptr;
    _HeapFree(b, 0);
    return 0;
}

static HRESULT BufLock(IDsDriverBuffer*, void**, DWORD*, void**, DWORD*, DWORD, DWORD, DWORD) {
    return E_NOTIMPL;
}

static HRESULT BufUnlock(IDsDriverBuffer*, void*, DWORD, void*, DWORD) {
    return E_NOTIMPL;
}

static HRESULT BufSetFormat(IDsDriverBuffer* self, const WAVEFORMATEX* pwfx) {
    DsHalBuffer* b = Buf(self);
    if (!pwfx) return E_INVALIDARG;
    b->bitsPerSample = pwfx->wBitsPerSample;
    b->channels = pwfx->nChannels;
    b->sampleRate = pwfx->nSamplesPerSec;
    DWORD job;
    if (b->playing && CardReachable(b) && JobOffset(b, &job)) QueuePlayJob(b, job);
    return S_OK;
}

static HRESULT BufSetFrequency(IDsDriverBuffer*, DWORD) {
    return E_NOTIMPL;
}

static HRESULT BufSetVolumePan(IDsDriverBuffer*, const DSVOLUMEPAN*) {
    return E_NOTIMPL;
}

static HRESULT BufSetPosition(IDsDriverBuffer*, DWORD) {
    return E_NOTIMPL;
}

static HRESULT BufGetPosition(IDsDriverBuffer* self, DWORD* pdwPlay, DWORD* pdwWrite) {
    DsHalBuffer* b = Buf(self);
    DWORD position = 0;
    if (b->playing && CardReachable(b))
        position = Vmm_Read32(b->windowBase + kPlayPosition);
    if (pdwPlay) *pdwPlay = position;
    if (pdwWrite) *pdwWrite = position;
    return S_OK;
}

static HRESULT BufPlay(IDsDriverBuffer* self, DWORD, DWORD, DWORD) {
    DsHalBuffer* b = Buf(self);
    DWORD job;
    if (b->playing || !CardReachable(b) || b->size == 0 || !JobOffset(b, &job)) return E_FAIL;
    if (!DspReady(b)) return E_FAIL;
    QueuePlayJob(b, job);
    if (!DspWriteCommand(b, 0x92)) return E_FAIL;
    b->playing = 1;
    return S_OK;
}

static HRESULT BufStop(IDsDriverBuffer* self) {
    DsHalBuffer* b = Buf(self);
    if (!b->playing || !CardReachable(b)) return E_FAIL;
    return StopPlaying(b) ? S_OK : E_FAIL;
}

static const IDsDriverBufferVtbl g_BufferVtbl = {
    BufQueryInterface, BufAddRef,       BufRelease,      BufLock,
    BufUnlock,         BufSetFormat,    BufSetFrequency, BufSetVolumePan,
    BufSetPosition,    BufGetPosition,  BufPlay,         BufStop,
};

// --- IDsDriver -----------------------------------------------------------------------------

static DsHalDriver* Drv(IDsDriver* self) {
    return reinterpret_cast<DsHalDriver*>(self);
}

static HRESULT DrvQueryInterface(IDsDriver* self, const IID* riid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!riid) return E_INVALIDARG;
    if (IsEqualGUID(*riid, IID_IDsDriver) || IsEqualGUID(*riid, IID_IUnknown)) {
        self->lpVtbl->AddRef(self);
        *ppv = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}

static ULONG DrvAddRef(IDsDriver* self) {
    return ++Drv(self)->count;
}

// Deregistration frees the object, never a release.
static ULONG DrvRelease(IDsDriver* self) {
    DsHalDriver* d = Drv(self);
    if (d->count) --d->count;
    return d->count;
}

static WORD SignatureWord() {
    return static_cast<WORD>(static_cast<BYTE>(g_DsSignature[15]) &
                             static_cast<BYTE>(g_DsSignature[16]));
}

static HRESULT DrvGetDriverDesc(IDsDriver* self, DSDRIVERDESC* desc) {
    if (!desc) return E_INVALIDARG;
    desc->dwFlags = DSDDESC_DOMMSYSTEMOPEN | DSDDESC_DOMMSYSTEMSETFORMAT |
                    DSDDESC_DONTNEEDPRIMARYLOCK;
    _lstrcpyn(desc->szDesc, g_Texts[TEXT_DRIVER_DESC], 255);
    _lstrcpyn(desc->szDrvname, "ZELDSP.VXD", 255);
    desc->dnDevNode = Drv(self)->devnode;
    desc->wVxdId = ZELDSP_DEVICE_ID;
    desc->wReserved = SignatureWord();
    desc->ulDeviceNum = 0;
    desc->dwHeapType = 0;
    return S_OK;
}

static HRESULT DrvOpen(IDsDriver* self) {
    DsHalDriver* d = Drv(self);
    if (d->detached) return E_FAIL;
    if (d->opened) return DSERR_ALLOCATED;
    d->opened = 1;
    return S_OK;
}

// A close that is refused leaves the driver as it was.
static HRESULT DrvClose(IDsDriver* self) {
    DsHalDriver* d = Drv(self);
    if (!d->opened || d->bufferCount != 0) return E_FAIL;
    d->opened = 0;
    return S_OK;
}

static HRESULT DrvGetCaps(IDsDriver*, DSDRIVERCAPS* caps) {
    if (!caps) return E_INVALIDARG;
    memset(caps, 0, sizeof *caps);
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                    DSCAPS_PRIMARY16BIT;
    caps->dwPrimaryBuffers = 1;
    return S_OK;
}

static HRESULT DrvCreateSoundBuffer(IDsDriver* self, const WAVEFORMATEX* pwfx, DWORD dwFlags,
                                    DWORD, DWORD* pdwcbBufferSize, DWORD* ppbBuffer,
                                    void** ppvObj) {
    DsHalDriver* d = Drv(self);
    if (!ppvObj) return E_INVALIDARG;
    *ppvObj = nullptr;
    if (!pwfx || !pdwcbBufferSize || !ppbBuffer) return E_INVALIDARG;
    if (dwFlags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (d->bufferCount != 0) return DSERR_ALLOCATED;
    DsHalBuffer* b = static_cast<DsHalBuffer*>(_HeapAllocate(sizeof(DsHalBuffer), 0x201));
    if (!b) return E_OUTOFMEMORY;
    b->vtbl = &g_BufferVtbl;
    b->driver = d;
    CardSlot* slot = d->detached ? nullptr : FindCardSlot(d->devnode);
    if (slot) {
        b->slot = slot;
        b->dspPort = slot->dspPort;
        b->windowBase = slot->memoryBase;
        b->memory = slot->memoryLinear;
        b->sizeLimit = kPlayRegion;
    }
    if (b->sizeLimit <= 0x1000 || b->sizeLimit >= 0xFFFF || b->windowBase == 0 ||
        b->memory == 0) {
        _HeapFree(b, 0);
        return E_OUTOFMEMORY;
    }
    DWORD size = *pdwcbBufferSize;
    if (size > b->sizeLimit) size = b->sizeLimit;
    size = (size & ~3u) & 0xFFFF;
    *pdwcbBufferSize = size;
    b->size = size;
    *ppbBuffer = b->memory;
    b->playing = 0;
    b->refCount = 1;
    b->bitsPerSample = pwfx->wBitsPerSample;
    b->channels = pwfx->nChannels;
    b->sampleRate = pwfx->nSamplesPerSec;
    *ppvObj = b;
    d->buffer = b;
    ++d->bufferCount;
    return S_OK;
}

static HRESULT DrvDuplicateSoundBuffer(IDsDriver*, IDsDriverBuffer*, void** ppvObj) {
    if (ppvObj) *ppvObj = nullptr;
    return E_NOTIMPL;
}

static const IDsDriverVtbl g_DriverVtbl = {
    DrvQueryInterface, DrvAddRef, DrvRelease,           DrvGetDriverDesc,        DrvOpen,
    DrvClose,          DrvGetCaps, DrvCreateSoundBuffer, DrvDuplicateSoundBuffer,
};

// --- registration --------------------------------------------------------------------------

void RegisterDsDriver(DEVNODE devnode) {
    CMBUSTYPE bus = BusType_None;
    if (CM_Get_Bus_Info(devnode, &bus, nullptr, nullptr, 0) != CR_SUCCESS) bus = BusType_None;
    if (bus == BusType_PCMCIA) return;
    DsHalDriver* d = static_cast<DsHalDriver*>(_HeapAllocate(sizeof(DsHalDriver), 0x201));
    if (!d) return;
    d->vtbl = &g_DriverVtbl;
    d->devnode = devnode;
    DEVICEINFO* info = nullptr;
    if (VXDLDR_LoadDevice("dsound.vxd", VXDLDR_INIT_DEVICE, &info) != VXDLDR_NOERROR || !info) {
        _HeapFree(d, 0);
        return;
    }
    d->dsoundDeviceInfo = info;
    if (DSOUND_RegisterDeviceDriver(reinterpret_cast<IDsDriver*>(d), 0) != 0) {
        VXDLDR_UnloadDevice(info->DI_DeviceId, info->DI_ModuleName);
        _HeapFree(d, 0);
        return;
    }
    if (CardSlot* slot = FindCardSlot(devnode)) slot->dsDriver = d;
}

// Only the card's DSP function holds the driver. A driver that DirectSound will not let go
// (a client has it open) is kept, cut off from the card, after its buffer was stopped.
void DeregisterDsDriver(DEVNODE devnode) {
    CardSlot* slot = FindCardSlot(devnode);
    if (!slot || slot->dspDevnode != devnode || !slot->dsDriver) return;
    DsHalDriver* d = slot->dsDriver;
    slot->dsDriver = nullptr;
    if (d->buffer && d->buffer->playing) StopPlaying(d->buffer);
    if (d->buffer) d->buffer->playing = 0;
    d->detached = 1;
    if (DSOUND_DeregisterDeviceDriver(reinterpret_cast<IDsDriver*>(d), 0) != S_OK) return;
    VXDLDR_UnloadDevice(d->dsoundDeviceInfo->DI_DeviceId, d->dsoundDeviceInfo->DI_ModuleName);
    // A buffer still held by DirectSound keeps its driver: it answers errors from now on.
    if (d->bufferCount == 0) _HeapFree(d, 0);
}
