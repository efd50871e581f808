// The kernel driver's devices as the registry lists them, opening them, control requests and
// the mapping of system errors to multimedia results.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"

extern "C" {
HMODULE ghModule;
HINSTANCE hInstance;
HANDLE hHeap;
CRITICAL_SECTION mmDrvCritSec;
// Head of the list that the lookup and open functions below walk. sndFindDevices fills it from the
// registry and sndFreeDeviceList empties it. These functions take no lock themselves, so callers
// must keep a walk from overlapping a rebuild or a free.
PDEVICE_LIST DeviceList;
}

static const WCHAR DriverName[] = u"zelvanor";

// A card key's name, a backslash and "Devices" fit this many characters with the terminator.
static constexpr size_t kMaxDevicesPath = 50;

extern "C" HKEY sndOpenParametersKey(void) {
    return DrvOpenRegKey(DriverName, u"");
}

// Opens SubKeyName below the Index-th subkey of ParentKey. Running out of subkeys is not an error:
// it gives TRUE with a null key, so callers must test the key as well as the result. On FALSE the
// reason is in the thread's last error.
extern "C" BOOL sndEnumKey(HKEY ParentKey, DWORD Index, LPCWSTR SubKeyName, PHKEY Key) {
    WCHAR name[kMaxDevicesPath];
    LONG rc = RegEnumKeyW(ParentKey, Index, name, kMaxDevicesPath);
    if (rc == ERROR_NO_MORE_ITEMS) {
        *Key = nullptr;
        return TRUE;
    }
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return FALSE;
    }
    std::u16string path = std::u16string(name) + u"\\" + SubKeyName;
    // The size excludes the terminator, so at most 49 characters pass. With a seven-character
    // SubKeyName, a 41-character card key just fits (41 + 1 + 7 = 49) and one of 42 is refused.
    if (path.size() >= kMaxDevicesPath) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    rc = RegOpenKeyExW(ParentKey, path.c_str(), 0, KEY_READ, Key);
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return FALSE;
    }
    return TRUE;
}

// Puts the new entry at the front, so the list runs opposite to the order of the calls, and the
// device added last for a kind gets index 0. The zeroed allocation leaves DeviceInstanceData null
// until it is set.
extern "C" BOOL sndAppendToDeviceList(PDEVICE_LIST* List, SoundDeviceKind Kind, ULONG CardIndex,
                                      LPCWSTR Name) {
    auto* entry =
        static_cast<PDEVICE_LIST>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(DEVICE_LIST)));
    if (!entry) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    entry->DeviceType = Kind;
    entry->CardIndex = CardIndex;
    lstrcpynW(entry->Name, Name, MAX_DEVICE_NAME);
    entry->Next = *List;
    *List = entry;
    return TRUE;
}

// Each registry value describes one device: its name is the device name and the first four bytes
// of its data are the kind. A malformed value ends the scan with FALSE, but entries already added
// stay in the list for the caller to free.
extern "C" BOOL sndProcessDevices(HKEY Key, PDEVICE_LIST* List, ULONG CardIndex) {
    for (DWORD index = 0;; ++index) {
        WCHAR name[MAX_DEVICE_NAME];
        DWORD nameChars = MAX_DEVICE_NAME;
        DWORD type = 0, size = 0;
        // Asks only for the data size, with no data buffer; the second call then fetches the value
        // into a vector of that size.
        LONG rc = RegEnumValueW(Key, index, name, &nameChars, nullptr, &type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS) return TRUE;
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
            SetLastError(rc);
            return FALSE;
        }
        if (size < sizeof(DWORD) || (type != REG_DWORD && type != REG_BINARY)) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        std::vector<BYTE> data(size);
        // The first call replaced the capacity with the length of the name, so it has to be set
        // again.
        nameChars = MAX_DEVICE_NAME;
        rc = RegEnumValueW(Key, index, name, &nameChars, nullptr, &type, data.data(), &size);
        if (rc != ERROR_SUCCESS) {
            SetLastError(rc);
            return FALSE;
        }
        DWORD kind;
        // Copied rather than cast, since the data is a plain byte buffer and may be longer than a
        // DWORD.
        std::memcpy(&kind, data.data(), sizeof kind);
        if (!sndAppendToDeviceList(List, kind, CardIndex, name)) return FALSE;
    }
}

// Leaves DeviceList null, so it can be called again or followed by a new search. Only the entries
// are freed, not what their DeviceInstanceData points to.
extern "C" VOID sndFreeDeviceList(void) {
    while (DeviceList) {
        PDEVICE_LIST next = DeviceList->Next;
        HeapFree(hHeap, 0, DeviceList);
        DeviceList = next;
    }
}

// Adds to whatever DeviceList already holds, so the list should be empty on entry or devices
// appear twice. It is all or nothing: a failure on one card also discards the devices found on
// earlier cards.
extern "C" LRESULT sndFindDevices(void) {
    HKEY parameters = sndOpenParametersKey();
    if (!parameters) return sndTranslateStatus();
    for (DWORD card = 0;; ++card) {
        HKEY devices = nullptr;
        if (!sndEnumKey(parameters, card, SOUND_DEVICES_SUBKEY_NAME, &devices)) break;
        if (!devices) {
            RegCloseKey(parameters);
            return MMSYSERR_NOERROR;
        }
        BOOL ok = sndProcessDevices(devices, &DeviceList, card);
        RegCloseKey(devices);
        if (!ok) break;
    }
    // Saved first, because freeing the list and closing the key may change the last error that is
    // translated below.
    DWORD error = GetLastError();
    sndFreeDeviceList();
    RegCloseKey(parameters);
    SetLastError(error);
    return sndTranslateStatus();
}

// Index counts only entries of the given kind. In a list of kinds A, B, A, index 1 of A passes the
// first entry, skips B and returns the third.
extern "C" PDEVICE_LIST sndFindDevice(SoundDeviceKind Kind, DWORD Index) {
    for (PDEVICE_LIST entry = DeviceList; entry; entry = entry->Next) {
        if (entry->DeviceType != Kind) continue;
        if (Index == 0) return entry;
        --Index;
    }
    return nullptr;
}

extern "C" DWORD sndGetNumDevs(SoundDeviceKind Kind) {
    DWORD count = 0;
    for (PDEVICE_LIST entry = DeviceList; entry; entry = entry->Next)
        if (entry->DeviceType == Kind) ++count;
    return count;
}

// On FALSE the caller's pointer is left untouched; TRUE can still deliver null when no data has
// been set for the device.
extern "C" BOOL sndFindDeviceInstanceData(SoundDeviceKind Kind, DWORD Index, PVOID* InstanceData) {
    PDEVICE_LIST entry = sndFindDevice(Kind, Index);
    if (!entry) return FALSE;
    *InstanceData = entry->DeviceInstanceData;
    return TRUE;
}

extern "C" VOID sndSetDeviceInstanceData(SoundDeviceKind Kind, DWORD Index, PVOID InstanceData) {
    if (PDEVICE_LIST entry = sndFindDevice(Kind, Index)) entry->DeviceInstanceData = InstanceData;
}

extern "C" MMRESULT sndOpenDev(SoundDeviceKind Kind, DWORD Index, PHANDLE Handle, DWORD Access) {
    *Handle = INVALID_HANDLE_VALUE;
    PDEVICE_LIST entry = sndFindDevice(Kind, Index);
    if (!entry) return MMSYSERR_BADDEVICEID;
    // Read-only handles are synchronous, which lets sndTransfer pass no OVERLAPPED. Handles opened
    // with other access need one for each request.
    DWORD flags = Access == GENERIC_READ ? 0 : FILE_FLAG_OVERLAPPED;
    // A held MIDI output falls back to the port's second device. When the fallback fails too,
    // the caller must hear why the listed device refused (busy, say), not that its second
    // device does not exist: the first refusal other than "no such device" is reported.
    DWORD refusal = NO_ERROR;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The 16 extra characters cover the four-character device prefix and the fallback's digit.
        WCHAR path[MAX_DEVICE_NAME + 16];
        if (attempt == 0)
            wsprintfW(path, u"\\\\.\\%ls", entry->Name);
        else
            wsprintfW(path, u"\\\\.\\%ls%d", entry->Name, 1);
        *Handle =
            CreateFileW(path, Access, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
        if (*Handle != INVALID_HANDLE_VALUE) return MMSYSERR_NOERROR;
        DWORD error = GetLastError();
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        // If the first name is not found and the second is busy, busy is reported; if the first is
        // busy and the second is not found, busy stays.
        if (refusal == NO_ERROR ||
            (!missing && (refusal == ERROR_FILE_NOT_FOUND || refusal == ERROR_PATH_NOT_FOUND)))
            refusal = error;
    }
    SetLastError(refusal);
    return sndTranslateStatus();
}

// Opens the device for this one request and closes it again, so callers need no handle. The number
// of bytes returned is not passed on.
static MMRESULT sndTransfer(SoundDeviceKind Kind, DWORD Index, DWORD Size, PVOID Buffer, ULONG Code,
                            bool get) {
    HANDLE handle;
    MMRESULT rc = sndOpenDev(Kind, Index, &handle, GENERIC_READ);
    if (rc != MMSYSERR_NOERROR) return rc;
    DWORD returned = 0;
    BOOL ok = get ? DeviceIoControl(handle, Code, nullptr, 0, Buffer, Size, &returned, nullptr)
                  : DeviceIoControl(handle, Code, Buffer, Size, nullptr, 0, &returned, nullptr);
    // Translated before CloseHandle, which could overwrite the last error.
    rc = ok ? MMSYSERR_NOERROR : sndTranslateStatus();
    CloseHandle(handle);
    return rc;
}

extern "C" MMRESULT sndGetData(SoundDeviceKind Kind, DWORD Index, DWORD Size, PVOID Buffer,
                               ULONG Code) {
    return sndTransfer(Kind, Index, Size, Buffer, Code, true);
}

extern "C" MMRESULT sndSetData(SoundDeviceKind Kind, DWORD Index, DWORD Size, PVOID Buffer,
                               ULONG Code) {
    return sndTransfer(Kind, Index, Size, Buffer, Code, false);
}

// Sends a request on an overlapped handle and waits for it to finish. The caller's completion
// routines may run inside this call, so state they change can differ afterwards.
static MMRESULT sndHandleRequest(HANDLE Handle, DWORD Size, PVOID Buffer, ULONG Code, HANDLE Event,
                                 bool get) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = Event;
    DWORD returned = 0;
    BOOL ok = get ? DeviceIoControl(Handle, Code, nullptr, 0, Buffer, Size, &returned, &overlapped)
                  : DeviceIoControl(Handle, Code, Buffer, Size, nullptr, 0, &returned, &overlapped);
    // Waiting here also keeps the OVERLAPPED, which lives on this stack, valid until the request
    // has finished.
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(Handle, &overlapped, &returned, TRUE);
    MMRESULT rc = ok ? MMSYSERR_NOERROR : sndTranslateStatus();
    // Let the completion routines that this thread owes run before answering.
    if (get) {
        // Signalled so that the infinite wait can end; a return of WAIT_IO_COMPLETION means that a
        // completion routine interrupted it, and the wait is repeated.
        SetEvent(Event);
        while (WaitForSingleObjectEx(Event, INFINITE, TRUE) == WAIT_IO_COMPLETION) {
        }
    } else {
        // A zero sleep returns WAIT_IO_COMPLETION only if routines ran, so the loop stops once
        // none is queued.
        while (SleepEx(0, TRUE) == WAIT_IO_COMPLETION) {
        }
    }
    return rc;
}

extern "C" MMRESULT sndGetHandleData(HANDLE Handle, DWORD Size, PVOID Buffer, ULONG Code,
                                     HANDLE Event) {
    return sndHandleRequest(Handle, Size, Buffer, Code, Event, true);
}

extern "C" MMRESULT sndSetHandleData(HANDLE Handle, DWORD Size, PVOID Buffer, ULONG Code,
                                     HANDLE Event) {
    return sndHandleRequest(Handle, Size, Buffer, Code, Event, false);
}

// Reads the thread's last error, so call it straight after the failure, before another system call
// can change it. Unlisted errors, such as ERROR_FILE_NOT_FOUND, become MMSYSERR_ERROR.
extern "C" MMRESULT sndTranslateStatus(void) {
    switch (GetLastError()) {
        case NO_ERROR:
        // A pending overlapped request has been started, so it counts as success.
        case ERROR_IO_PENDING:
            return MMSYSERR_NOERROR;
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
            return MMSYSERR_NOTSUPPORTED;
        case ERROR_ACCESS_DENIED:
            return MMSYSERR_BADDEVICEID;
        case ERROR_NOT_ENOUGH_MEMORY:
            return MMSYSERR_NOMEM;
        case ERROR_INSUFFICIENT_BUFFER:
            return MMSYSERR_INVALPARAM;
        case ERROR_BUSY:
            return MMSYSERR_ALLOCATED;
        default:
            return MMSYSERR_ERROR;
    }
}

extern "C" VOID InternalLoadString(UINT StringId, LPWSTR Buffer, UINT Size) {
    if (Size == 0) return;
    // Clearing the whole buffer gives an empty string for id 0 or a failed load, and leaves no
    // stale characters for sndCopyCaps to copy out.
    std::fill(Buffer, Buffer + Size, u'\0');
    if (StringId) LoadStringW(hInstance, StringId, Buffer, static_cast<int>(Size));
}

// On entry the name field holds a string id in its first four bytes; the loaded text replaces it
// in a private copy, leaving caps unchanged. The record must have room for MAXPNAMELEN characters
// from nameOffset.
void sndCopyCaps(const void* caps, size_t capsSize, size_t nameOffset, void* out, size_t size) {
    std::vector<BYTE> record(static_cast<const BYTE*>(caps),
                             static_cast<const BYTE*>(caps) + capsSize);
    DWORD id;
    std::memcpy(&id, record.data() + nameOffset, sizeof id);
    WCHAR name[MAXPNAMELEN];
    InternalLoadString(id, name, MAXPNAMELEN);
    std::memcpy(record.data() + nameOffset, name, sizeof name);
    // With an 84-byte record, a caller's size of 20 receives the first 20 bytes, while a size of
    // 200 receives 84 and the rest of its buffer is untouched.
    std::memcpy(out, record.data(), std::min(size, capsSize));
}
