/* The DirectSound hardware-driver interfaces (IDsDriver, IDsDriverBuffer) with their records
 * and result codes, the DirectSound virtual device's registration services and the dynamic
 * loader's services. Interfaces are C tables of functions taking the object first. */
#pragma once
#include <guiddef.h>
#include <mmsystem.h>
#include <vmm.h>

/* The stand-in exports every service named here. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Dynamic loader. */
typedef struct VxD_Desc_Block_Info {
    /* Has to be handed back to VXDLDR_UnloadDevice together with the module name; the name is
       compared without case. */
    DWORD DI_DeviceId;
    const char* DI_ModuleName;
    /* A live count: VXDLDR_LoadDevice gives out a pointer to the shared record, so a holder sees
       it change with loads and unloads made by others. */
    DWORD DI_LoadCount;
} DEVICEINFO;
#define VXDLDR_INIT_DEVICE 0x00000001
/* Success is 0, so a result must be compared with this and not tested as a boolean. */
#define VXDLDR_NOERROR 0
#define VXDLDR_ERR_FILE_OPEN_ERROR 7
#define VXDLDR_ERR_DEVICE_UNLOADABLE 2
DWORD VXDLDR_LoadDevice(const char* name, DWORD flags, DEVICEINFO** info);
DWORD VXDLDR_UnloadDevice(DWORD deviceId, const char* name);

/* Result codes. */
#define DSERR_ALLOCATED ((HRESULT)0x8878000AL)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001EL)
/* This and DSERR_GENERIC are second names for general codes, so they cannot be told apart from a
   plain E_INVALIDARG or E_FAIL. */
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_GENERIC E_FAIL

/* Driver description. */
#define DSDDESC_DOMMSYSTEMOPEN 0x00000001
#define DSDDESC_DOMMSYSTEMSETFORMAT 0x00000002
#define DSDDESC_USESYSTEMMEMORY 0x00000004
#define DSDDESC_DONTNEEDPRIMARYLOCK 0x00000008
/* Filled in by the driver's GetDriverDesc. DirectSoundClient::Open acts on two fields: with
   DSDDESC_DOMMSYSTEMOPEN in dwFlags, it opens the wave device of dnDevNode before the driver
   itself. */
typedef struct DSDRIVERDESC {
    DWORD dwFlags;
    /* The terminator counts toward the 256, which leaves 255 characters of text. */
    char szDesc[256];
    char szDrvname[256];
    DWORD dnDevNode;
    WORD wVxdId;
    WORD wReserved;
    ULONG ulDeviceNum;
    DWORD dwHeapType;
    void* pvDirectDrawHeap;
    DWORD dwMemStartAddress;
    DWORD dwMemEndAddress;
    DWORD dwMemAllocExtra;
    void* pvReserved1;
    void* pvReserved2;
} DSDRIVERDESC;

/* Capabilities. */
#define DSCAPS_PRIMARYMONO 0x00000001
#define DSCAPS_PRIMARYSTEREO 0x00000002
#define DSCAPS_PRIMARY8BIT 0x00000004
#define DSCAPS_PRIMARY16BIT 0x00000008
/* A dwMax field is the total and its dwFree partner what is left of it now: 32 mixing buffers with
   5 in use give 32 and 27. */
typedef struct DSDRIVERCAPS {
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
} DSDRIVERCAPS;

/* Buffer creation flags. */
#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080

/* lVolume and lPan are in hundredths of a decibel, as in DirectSound, so -600 means 6 dB quieter,
   about half the amplitude. The AmpFactor fields carry levels as multipliers instead. */
typedef struct DSVOLUMEPAN {
    DWORD dwTotalLeftAmpFactor;
    DWORD dwTotalRightAmpFactor;
    LONG lVolume;
    DWORD dwVolAmpFactor;
    LONG lPan;
    DWORD dwPanLeftAmpFactor;
    DWORD dwPanRightAmpFactor;
} DSVOLUMEPAN;

typedef struct IDsDriver IDsDriver;
typedef struct IDsDriverBuffer IDsDriverBuffer;

/* Callers reach a function by its position in this table, so the order and signatures are the
   binary contract between driver and caller; inserting or moving an entry breaks a driver built
   against the old layout. */
typedef struct IDsDriverVtbl {
    HRESULT (*QueryInterface)(IDsDriver* self, const IID* riid, void** ppv);
    ULONG (*AddRef)(IDsDriver* self);
    ULONG (*Release)(IDsDriver* self);
    HRESULT (*GetDriverDesc)(IDsDriver* self, DSDRIVERDESC* desc);
    HRESULT (*Open)(IDsDriver* self);
    HRESULT (*Close)(IDsDriver* self);
    HRESULT (*GetCaps)(IDsDriver* self, DSDRIVERCAPS* caps);
    HRESULT (*CreateSoundBuffer)(IDsDriver* self, const WAVEFORMATEX* pwfx, DWORD dwFlags,
                                 DWORD dwCardAddress, DWORD* pdwcbBufferSize,
                                 DWORD* ppbBuffer, void** ppvObj);
    HRESULT (*DuplicateSoundBuffer)(IDsDriver* self, IDsDriverBuffer* buffer, void** ppvObj);
} IDsDriverVtbl;
struct IDsDriver {
    /* Being first, it lets a driver put its own fields behind it and cast self back to its own
       type. Calls pass the object explicitly, as in driver->lpVtbl->Open(driver). */
    const IDsDriverVtbl* lpVtbl;
};

typedef struct IDsDriverBufferVtbl {
    HRESULT (*QueryInterface)(IDsDriverBuffer* self, const IID* riid, void** ppv);
    ULONG (*AddRef)(IDsDriverBuffer* self);
    ULONG (*Release)(IDsDriverBuffer* self);
    /* Two pieces are returned because the buffer is circular. Locking 1024 bytes at 3584 in a
       4096-byte buffer gives 512 bytes at 3584 and 512 at the start; Unlock takes both pieces
       back. */
    HRESULT (*Lock)(IDsDriverBuffer* self, void** ppvAudio1, DWORD* pdwLen1, void** ppvAudio2,
                    DWORD* pdwLen2, DWORD dwWritePosition, DWORD dwWriteLen, DWORD dwFlags);
    HRESULT (*Unlock)(IDsDriverBuffer* self, void* pvAudio1, DWORD dwLen1, void* pvAudio2,
                      DWORD dwLen2);
    HRESULT (*SetFormat)(IDsDriverBuffer* self, const WAVEFORMATEX* pwfx);
    HRESULT (*SetFrequency)(IDsDriverBuffer* self, DWORD dwFrequency);
    HRESULT (*SetVolumePan)(IDsDriverBuffer* self, const DSVOLUMEPAN* pVolPan);
    HRESULT (*SetPosition)(IDsDriverBuffer* self, DWORD dwNewPosition);
    /* Both positions are byte offsets into the buffer, not sample counts. */
    HRESULT (*GetPosition)(IDsDriverBuffer* self, DWORD* pdwPlay, DWORD* pdwWrite);
    HRESULT (*Play)(IDsDriverBuffer* self, DWORD dwReserved1, DWORD dwReserved2,
                    DWORD dwFlags);
    HRESULT (*Stop)(IDsDriverBuffer* self);
} IDsDriverBufferVtbl;
struct IDsDriverBuffer {
    const IDsDriverBufferVtbl* lpVtbl;
};

/* The DirectSound virtual device's services (valid while "dsound.vxd" is loaded). */
HRESULT DSOUND_RegisterDeviceDriver(IDsDriver* driver, DWORD flags);
/* An open driver is refused with DSERR_ALLOCATED, so it must be closed first; one that is not
   registered gets DSERR_INVALIDPARAM. */
HRESULT DSOUND_DeregisterDeviceDriver(IDsDriver* driver, DWORD flags);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop
