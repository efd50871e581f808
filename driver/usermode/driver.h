/*
 * Shared state and helpers of the user-mode driver library: the device list found in the
 * registry, opening kernel devices, control requests and error mapping.
 */
#pragma once
#include <mmddk.h>
#include <windows.h>

#include "drvlib/drvutil.h"
#include "zelsnd.h"

#define MAX_DEVICE_NAME 80 /* value names of the Devices list: 79 characters and the end */

typedef struct _DEVICE_LIST {
    struct _DEVICE_LIST* Next;
    SoundDeviceKind DeviceType;
    ULONG CardIndex;
    PVOID DeviceInstanceData;
    WCHAR Name[MAX_DEVICE_NAME];
} DEVICE_LIST, *PDEVICE_LIST;

extern "C" {
extern HMODULE ghModule;
extern HINSTANCE hInstance;
extern HANDLE hHeap;
extern CRITICAL_SECTION mmDrvCritSec;
extern PDEVICE_LIST DeviceList;

LRESULT sndFindDevices(void);
HKEY sndOpenParametersKey(void);
BOOL sndEnumKey(HKEY ParentKey, DWORD Index, LPCWSTR SubKeyName, PHKEY Key);
BOOL sndProcessDevices(HKEY Key, PDEVICE_LIST* List, ULONG CardIndex);
BOOL sndAppendToDeviceList(PDEVICE_LIST* List, SoundDeviceKind Kind, ULONG CardIndex, LPCWSTR Name);
VOID sndFreeDeviceList(void);
PDEVICE_LIST sndFindDevice(SoundDeviceKind Kind, DWORD Index);
DWORD sndGetNumDevs(SoundDeviceKind Kind);
BOOL sndFindDeviceInstanceData(SoundDeviceKind Kind, DWORD Index, PVOID* InstanceData);
VOID sndSetDeviceInstanceData(SoundDeviceKind Kind, DWORD Index, PVOID InstanceData);
MMRESULT sndOpenDev(SoundDeviceKind Kind, DWORD Index, PHANDLE Handle, DWORD Access);
MMRESULT sndGetData(SoundDeviceKind Kind, DWORD Index, DWORD Size, PVOID Buffer, ULONG Code);
MMRESULT sndSetData(SoundDeviceKind Kind, DWORD Index, DWORD Size, PVOID Buffer, ULONG Code);
MMRESULT sndGetHandleData(HANDLE Handle, DWORD Size, PVOID Buffer, ULONG Code, HANDLE Event);
MMRESULT sndSetHandleData(HANDLE Handle, DWORD Size, PVOID Buffer, ULONG Code, HANDLE Event);
MMRESULT sndTranslateStatus(void);
VOID InternalLoadString(UINT StringId, LPWSTR Buffer, UINT Size);

BOOL DrvLibInit(HMODULE Module, BOOL Load, PVOID Reserved);
VOID TerminateWave(void);
VOID TerminateMixer(void);
}

/* Replaces the string id in the first word of a capability record's name by its text and
   copies at most `size` bytes of the record to the caller. */
void sndCopyCaps(const void* caps, size_t capsSize, size_t nameOffset, void* out, size_t size);
