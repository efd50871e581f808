// The mixer device: line and control queries answered from the kernel mixer's configuration
// block, live values fetched from the kernel driver, and one notification thread per mixer
// device shared by the clients that asked for callbacks.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "driver.h"

namespace {

// Each message enters through mxdMessage, which finds the MIXER_DEVICE for the given id, builds it
// on first use, and hands it to one handler. Structure queries read the configuration block loaded
// at that moment, while line flags and control values go to the kernel driver on every call.
// Clients that ask for callbacks are linked into the device's list; the first one starts the
// notification thread and closing the last one stops it. Where both locks are needed, mmDrvCritSec
// is taken before the device's Lock, and the notification thread itself takes just the Lock.
struct MIXER_CLIENT;

// One record per mixer device, kept as the device's instance data until TerminateMixer. Info,
// Lines and Controls point into the single Config allocation, so they are never freed on their
// own. Overlapped, Notify and BytesReturned belong to the pending notification request and must
// stay in place until that request has finished.
struct MIXER_DEVICE {
    HANDLE hDevice;
    DWORD BytesReturned;
    OVERLAPPED Overlapped;  // the notification request's; its event is the notification event
    MIXER_DD_REQUEST_NOTIFY Notify;
    CRITICAL_SECTION Lock;  // guards the client list
    MIXER_CLIENT* Clients;
    HANDLE ThreadHandle;
    HANDLE StopEvent;
    HANDLE StartedEvent;
    PBYTE Config;
    PMIXER_DD_CONFIGURATION_INFO Info;
    PMIXER_DD_LINE_INFO Lines;
    PMIXER_DD_CONTROL_INFO Controls;
};

// One open handle. MxdOpen allocates it and MxdClose frees it. It sits in the device's list only
// when its flags name a callback type, so Next is otherwise unused.
struct MIXER_CLIENT {
    MIXER_CLIENT* Next;
    HMIXER hmx;
    DWORD_PTR dwCallback;
    DWORD_PTR dwInstance;
    DWORD dwFlags;
    MIXER_DEVICE* Device;
};

// One request on the open mixer handle with an overlapped record and event of its own, so that
// concurrent requests never share the notification thread's record. Answers the bytes returned
// through `returned`.
BOOL MixerRequest(HANDLE device, ULONG code, PVOID in, DWORD inSize, PVOID out, DWORD outSize,
                  PDWORD returned) {
    OVERLAPPED ovl{};
    // GetOverlappedResult waits on this event, so a completion is tied to this one request and not
    // to other traffic on the same handle.
    ovl.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ovl.hEvent) return FALSE;
    *returned = 0;
    BOOL ok = DeviceIoControl(device, code, in, inSize, out, outSize, returned, &ovl);
    // ERROR_IO_PENDING means the driver accepted the request and will finish it later. Blocking
    // here makes the helper synchronous, and keeps ovl and the caller's buffers alive until the
    // driver is done with them.
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(device, &ovl, returned, TRUE);
    // CloseHandle may change the last error, which callers translate after a failure, so it is
    // saved and put back.
    DWORD error = GetLastError();
    CloseHandle(ovl.hEvent);
    SetLastError(error);
    return ok;
}

// Releases a complete or partly built record. The Lock must have been initialised, hDevice must be
// a real handle or INVALID_HANDLE_VALUE, and no notification thread may still be using the record.
void FreeDevice(MIXER_DEVICE* d) {
    if (d->hDevice != INVALID_HANDLE_VALUE) CloseHandle(d->hDevice);
    DeleteCriticalSection(&d->Lock);
    if (d->Config) HeapFree(hHeap, 0, d->Config);
    HeapFree(hHeap, 0, d);
}

// Asks for the configuration twice with the same control code: first with a DWORD buffer to learn
// the total size, then with a buffer of that size. `out` is written only on success, which
// mxdMessage relies on to detect failure.
MMRESULT MxdInitDevice(UINT device, MIXER_DEVICE** out) {
    auto* d = static_cast<MIXER_DEVICE*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(MIXER_DEVICE)));
    if (!d) return MMSYSERR_NOMEM;
    // Comes before the first step that can fail, because FreeDevice deletes the critical section
    // on each error path.
    InitializeCriticalSection(&d->Lock);
    MMRESULT rc = sndOpenDev(MixerDevice, device, &d->hDevice, GENERIC_READ | GENERIC_WRITE);
    if (rc) {
        // The zeroed record would hold a null handle, and FreeDevice skips the close only for
        // INVALID_HANDLE_VALUE.
        d->hDevice = INVALID_HANDLE_VALUE;
        FreeDevice(d);
        return rc;
    }
    DWORD size = 0, returned = 0;
    if (!MixerRequest(d->hDevice, IOCTL_MIX_GET_CONFIGURATION, nullptr, 0, &size, sizeof size,
                      &returned) ||
        returned != sizeof size || size < sizeof(MIXER_DD_CONFIGURATION_INFO)) {
        // A request can succeed and still return the wrong number of bytes, leaving no error code.
        // Setting one gives sndTranslateStatus a failure to report; it runs before FreeDevice,
        // whose calls could change the last error.
        if (GetLastError() == NO_ERROR) SetLastError(ERROR_INVALID_DATA);
        rc = sndTranslateStatus();
        FreeDevice(d);
        return rc;
    }
    d->Config = static_cast<PBYTE>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, size));
    if (!d->Config) {
        FreeDevice(d);
        return MMSYSERR_NOMEM;
    }
    if (!MixerRequest(d->hDevice, IOCTL_MIX_GET_CONFIGURATION, nullptr, 0, d->Config, size,
                      &returned) ||
        returned != size) {
        if (GetLastError() == NO_ERROR) SetLastError(ERROR_INVALID_DATA);
        rc = sndTranslateStatus();
        FreeDevice(d);
        return rc;
    }
    d->Info = reinterpret_cast<PMIXER_DD_CONFIGURATION_INFO>(d->Config);
    // The block holds a header, then the line records, then the control records. With 3 lines and
    // 10 controls it must hold at least the header plus 3 and 10 records, otherwise the array
    // pointers set below would run past the allocation.
    size_t needed = sizeof(MIXER_DD_CONFIGURATION_INFO) +
                    size_t{d->Info->NumberOfLines} * sizeof(MIXER_DD_LINE_INFO) +
                    size_t{d->Info->NumberOfControls} * sizeof(MIXER_DD_CONTROL_INFO);
    if (needed > size) {
        FreeDevice(d);
        return MMSYSERR_ERROR;
    }
    d->Lines =
        reinterpret_cast<PMIXER_DD_LINE_INFO>(d->Config + sizeof(MIXER_DD_CONFIGURATION_INFO));
    d->Controls = reinterpret_cast<PMIXER_DD_CONTROL_INFO>(d->Lines + d->Info->NumberOfLines);
    *out = d;
    return MMSYSERR_NOERROR;
}

// Zero and negative ids are both passed on as 0. Without that, an id of -1 would be converted to
// the UINT 4294967295.
void LoadName(SHORT id, LPWSTR buffer, UINT chars) {
    InternalLoadString(id > 0 ? static_cast<UINT>(id) : 0, buffer, chars);
}

MMRESULT MxdGetDevCaps(MIXER_DEVICE* d, PVOID out, DWORD size) {
    MIXERCAPSW caps{};
    caps.wMid = d->Info->wMid;
    caps.wPid = d->Info->wPid;
    caps.vDriverVersion = d->Info->vDriverVersion;
    InternalLoadString(d->Info->NameStringId, caps.szPname, MAXPNAMELEN);
    caps.fdwSupport = d->Info->fdwSupport;
    caps.cDestinations = d->Info->NumberOfDestinations;
    // Copies no more than the caller's size, so a caller with a shorter structure gets the leading
    // fields and one with a longer structure keeps its tail unchanged.
    std::memcpy(out, &caps, std::min<size_t>(size, sizeof caps));
    return MMSYSERR_NOERROR;
}

// The line id is also the index into Lines, and callers must have checked it against
// NumberOfLines. The flags are fetched from the driver first, so a failed request leaves `line`
// untouched.
MMRESULT MxdCreateLineInfo(MIXER_DEVICE* d, DWORD lineId, LPMIXERLINEW line) {
    const MIXER_DD_LINE_INFO& info = d->Lines[lineId];
    DWORD flags = 0, returned = 0;
    if (!MixerRequest(d->hDevice, IOCTL_MIX_GET_LINE_DATA, &lineId, sizeof lineId, &flags,
                      sizeof flags, &returned))
        return sndTranslateStatus();
    line->cbStruct = sizeof(MIXERLINEW);
    line->dwDestination = info.Destination;
    line->dwSource = info.Source;
    line->dwLineID = lineId;
    line->fdwLine = flags;
    line->dwUser = info.dwUser;
    line->dwComponentType = info.dwComponentType;
    line->cChannels = info.cChannels;
    line->cConnections = info.cConnections;
    line->cControls = info.cControls;
    LoadName(info.ShortNameStringId, line->szShortName, MIXER_SHORT_NAME_CHARS);
    LoadName(info.LongNameStringId, line->szName, MIXER_LONG_NAME_CHARS);
    line->Target.dwType = info.Type;
    // Type 0 is MIXERLINE_TARGETTYPE_UNDEFINED: there is no target device to identify, so these
    // fields keep what the structure already held. The manufacturer and version come from the
    // mixer itself, as line records carry only a product id.
    if (info.Type != 0) {
        line->Target.dwDeviceID = 0;
        line->Target.wPid = info.wPid;
        line->Target.wMid = d->Info->wMid;
        line->Target.vDriverVersion = d->Info->vDriverVersion;
    }
    LoadName(info.PnameStringId, line->Target.szPname, MAXPNAMELEN);
    return MMSYSERR_NOERROR;
}

// Each query form reduces to an index into Lines, and MxdCreateLineInfo then fills the answer.
// Destinations occupy the first NumberOfDestinations entries, so a destination number is its line
// id.
MMRESULT MxdGetLineInfo(MIXER_DEVICE* d, LPMIXERLINEW line, DWORD flags) {
    const MIXER_DD_CONFIGURATION_INFO& info = *d->Info;
    switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
        case MIXER_GETLINEINFOF_DESTINATION:
            if (line->dwDestination >= info.NumberOfDestinations) return MIXERR_INVALLINE;
            return MxdCreateLineInfo(d, line->dwDestination, line);
        case MIXER_GETLINEINFOF_SOURCE:
            // Sources follow the destinations: with 2 destinations and 5 lines, the search covers
            // indexes 2 to 4.
            for (DWORD i = info.NumberOfDestinations; i < info.NumberOfLines; ++i)
                if (d->Lines[i].Destination == line->dwDestination &&
                    d->Lines[i].Source == line->dwSource)
                    return MxdCreateLineInfo(d, i, line);
            return MIXERR_INVALLINE;
        case MIXER_GETLINEINFOF_LINEID:
            if (line->dwLineID >= info.NumberOfLines) return MIXERR_INVALLINE;
            return MxdCreateLineInfo(d, line->dwLineID, line);
        case MIXER_GETLINEINFOF_COMPONENTTYPE:
            // Several lines may share a component type; the one with the lowest id is returned.
            for (DWORD i = 0; i < info.NumberOfLines; ++i)
                if (d->Lines[i].dwComponentType == line->dwComponentType)
                    return MxdCreateLineInfo(d, i, line);
            return MIXERR_INVALLINE;
        case MIXER_GETLINEINFOF_TARGETTYPE:
            // Manufacturer and version are the same for all lines of this mixer, so one comparison
            // can rule out the whole device before the search.
            if (info.wMid != line->Target.wMid ||
                info.vDriverVersion != line->Target.vDriverVersion)
                return MIXERR_INVALLINE;
            for (DWORD i = 0; i < info.NumberOfLines; ++i) {
                if (d->Lines[i].Type != line->Target.dwType ||
                    d->Lines[i].wPid != line->Target.wPid)
                    continue;
                // The target name exists only as a string id in the line record, so the line is
                // built in full to compare names, ignoring case. A local copy keeps the search
                // values in the caller's structure intact until a match is found.
                MIXERLINEW candidate{};
                MMRESULT rc = MxdCreateLineInfo(d, i, &candidate);
                if (rc) return rc;
                if (lstrcmpiW(candidate.Target.szPname, line->Target.szPname) == 0) {
                    *line = candidate;
                    return MMSYSERR_NOERROR;
                }
            }
            return MIXERR_INVALLINE;
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

// The control id is the index into Controls and must already be in range. The owning line's id is
// returned so that a lookup by control id can report it.
DWORD MxdCreateControlInfo(MIXER_DEVICE* d, DWORD controlId, LPMIXERCONTROLW control) {
    const MIXER_DD_CONTROL_INFO& info = d->Controls[controlId];
    *control = MIXERCONTROLW{};
    control->cbStruct = sizeof(MIXERCONTROLW);
    control->dwControlID = controlId;
    control->dwControlType = info.dwControlType;
    control->fdwControl = info.fdwControl;
    control->cMultipleItems = info.cMultipleItems;
    LoadName(info.ShortNameStringId, control->szShortName, MIXER_SHORT_NAME_CHARS);
    LoadName(info.LongNameStringId, control->szName, MIXER_LONG_NAME_CHARS);
    // Bounds and Metrics are unions whose meaning depends on the control type, so they are copied
    // as raw DWORDs without interpretation.
    std::memcpy(control->Bounds.dwReserved, info.Bounds, sizeof info.Bounds);
    std::memcpy(control->Metrics.dwReserved, info.Metrics, sizeof info.Metrics);
    return info.LineID;
}

MMRESULT MxdGetLineControls(MIXER_DEVICE* d, LPMIXERLINECONTROLSW lc, DWORD flags) {
    const MIXER_DD_CONFIGURATION_INFO& info = *d->Info;
    switch (flags & MIXER_GETLINECONTROLSF_QUERYMASK) {
        case MIXER_GETLINECONTROLSF_ALL: {
            if (lc->dwLineID >= info.NumberOfLines) return MIXERR_INVALLINE;
            // The count must match exactly, because the loop below is not limited by cControls: it
            // writes one record for each control whose LineID matches.
            if (lc->cControls != d->Lines[lc->dwLineID].cControls) return MMSYSERR_INVALPARAM;
            auto* out = reinterpret_cast<PBYTE>(lc->pamxctrl);
            // The caller's cbmxctrl is the distance between output records. With 228, the third
            // control is written at byte 456. It is read before the field is overwritten with the
            // size of the structure filled in.
            DWORD stride = lc->cbmxctrl;
            for (DWORD i = 0; i < info.NumberOfControls; ++i) {
                if (d->Controls[i].LineID != lc->dwLineID) continue;
                MxdCreateControlInfo(d, i, reinterpret_cast<LPMIXERCONTROLW>(out));
                out += stride;
            }
            lc->cbmxctrl = sizeof(MIXERCONTROLW);
            return MMSYSERR_NOERROR;
        }
        case MIXER_GETLINECONTROLSF_ONEBYID:
            if (lc->dwControlID >= info.NumberOfControls) return MIXERR_INVALCONTROL;
            lc->dwLineID = MxdCreateControlInfo(d, lc->dwControlID, lc->pamxctrl);
            lc->cbmxctrl = sizeof(MIXERCONTROLW);
            return MMSYSERR_NOERROR;
        case MIXER_GETLINECONTROLSF_ONEBYTYPE:
            // An unknown line id needs no separate check here: no control matches it, and the
            // search ends in MIXERR_INVALCONTROL.
            for (DWORD i = 0; i < info.NumberOfControls; ++i)
                if (d->Controls[i].LineID == lc->dwLineID &&
                    d->Controls[i].dwControlType == lc->dwControlType) {
                    MxdCreateControlInfo(d, i, lc->pamxctrl);
                    lc->cbmxctrl = sizeof(MIXERCONTROLW);
                    return MMSYSERR_NOERROR;
                }
            return MIXERR_INVALCONTROL;
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

// Checks the caller's shape against the control and works out how many detail records the buffer
// holds. The control id must be in range beforehand. One channel is accepted for a control of any
// width; otherwise all channels of the line are required. For 2 channels and 4 items the count is
// 8 if the control has the MULTIPLE flag, and 2 if it does not.
MMRESULT MxdValidateMixerControlData(MIXER_DEVICE* d, LPMIXERCONTROLDETAILS cd, DWORD* count) {
    const MIXER_DD_CONTROL_INFO& control = d->Controls[cd->dwControlID];
    DWORD channels = d->Lines[control.LineID].cChannels;
    if (cd->cChannels != 1 && cd->cChannels != channels) return MIXERR_INVALVALUE;
    if (cd->cMultipleItems != control.cMultipleItems) return MIXERR_INVALVALUE;
    *count = (control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE)
                 ? cd->cChannels * cd->cMultipleItems
                 : cd->cChannels;
    return MMSYSERR_NOERROR;
}

MMRESULT MxdGetControlDetails(MIXER_DEVICE* d, LPMIXERCONTROLDETAILS cd, DWORD flags) {
    if (cd->dwControlID >= d->Info->NumberOfControls) return MIXERR_INVALCONTROL;
    DWORD count;
    if (MMRESULT rc = MxdValidateMixerControlData(d, cd, &count)) return rc;
    const MIXER_DD_CONTROL_INFO& control = d->Controls[cd->dwControlID];
    switch (flags & MIXER_GETCONTROLDETAILSF_QUERYMASK) {
        case MIXER_GETCONTROLDETAILSF_VALUE: {
            DWORD id = cd->dwControlID, returned;
            // The buffer length is records times record size: 2 channels of 4 bytes give 8 bytes.
            if (!MixerRequest(d->hDevice, IOCTL_MIX_GET_CONTROL_DATA, &id, sizeof id, cd->paDetails,
                              count * cd->cbDetails, &returned))
                return sndTranslateStatus();
            return MMSYSERR_NOERROR;
        }
        case MIXER_GETCONTROLDETAILSF_LISTTEXT: {
            // The offset is in bytes from the start of Config, and zero marks a control that has
            // no item texts.
            if (!control.TextDataOffset) return MMSYSERR_INVALPARAM;
            auto* texts =
                reinterpret_cast<PMIXER_DD_CONTROL_LISTTEXT>(d->Config + control.TextDataOffset);
            auto* out = static_cast<PBYTE>(cd->paDetails);
            for (DWORD i = 0; i < count; ++i) {
                // Texts are stored once per item but returned for each channel, so the index
                // wraps. With 2 channels of 3 items, record 4 is item 1 of the second channel. The
                // lower limit of 1 prevents a division by zero when there are no multiple items.
                DWORD item = i % std::max<DWORD>(1, cd->cMultipleItems);
                // The whole text record must end within the configured size before it is read, and
                // it must belong to this control, since another control's texts may follow. A
                // failure here can leave earlier entries already written.
                if (control.TextDataOffset + (item + 1) * sizeof(MIXER_DD_CONTROL_LISTTEXT) >
                        d->Info->Size ||
                    texts[item].ControlId != cd->dwControlID)
                    return MMSYSERR_INVALPARAM;
                auto* entry = reinterpret_cast<LPMIXERCONTROLDETAILS_LISTTEXTW>(out);
                entry->dwParam1 = texts[item].dwParam1;
                entry->dwParam2 = texts[item].dwParam2;
                LoadName(texts[item].SubControlTextStringId, entry->szName, MIXER_LONG_NAME_CHARS);
                out += cd->cbDetails;
            }
            return MMSYSERR_NOERROR;
        }
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

// A set is a write on the mixer device whose file offset carries the control id. It uses an
// overlapped record of its own: the device's record belongs to the notification request that
// the notification thread keeps pending.
MMRESULT MxdSetControlDetails(MIXER_DEVICE* d, LPMIXERCONTROLDETAILS cd, DWORD flags) {
    if (cd->dwControlID >= d->Info->NumberOfControls) return MIXERR_INVALCONTROL;
    DWORD count;
    if (MMRESULT rc = MxdValidateMixerControlData(d, cd, &count)) return rc;
    switch (flags & MIXER_SETCONTROLDETAILSF_QUERYMASK) {
        case MIXER_SETCONTROLDETAILSF_VALUE:
        case MIXER_SETCONTROLDETAILSF_CUSTOM: {
            OVERLAPPED ovl{};
            // The driver learns which control is meant from the offset alone, as the data holds
            // just the detail records.
            ovl.Offset = cd->dwControlID;
            ovl.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (!ovl.hEvent) return MMSYSERR_NOMEM;
            DWORD written = 0;
            BOOL ok = WriteFile(d->hDevice, cd->paDetails, count * cd->cbDetails, &written, &ovl);
            if (!ok && GetLastError() == ERROR_IO_PENDING)
                ok = GetOverlappedResult(d->hDevice, &ovl, &written, TRUE);
            // The status is translated before CloseHandle can change the last error.
            MMRESULT rc = ok ? MMSYSERR_NOERROR : sndTranslateStatus();
            CloseHandle(ovl.hEvent);
            return rc;
        }
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

void MxdNotifyClients(MIXER_DEVICE* d, UINT msg, DWORD id) {
    EnterCriticalSection(&d->Lock);
    // The callback type sits in the high word of the open flags: CALLBACK_FUNCTION, 0x00030000,
    // shifted right by 16 gives 3, which is DCB_FUNCTION. The Lock is held for the whole walk, so
    // MxdClose cannot unlink and free a client in the middle of it.
    for (MIXER_CLIENT* c = d->Clients; c; c = c->Next)
        DriverCallback(c->dwCallback, (c->dwFlags >> 16) & DCB_TYPEMASK,
                       reinterpret_cast<HDRVR>(c->hmx), msg, c->dwInstance, id, 0);
    LeaveCriticalSection(&d->Lock);
}

// Keeps one notification request pending and passes each completed one to the clients. The start
// event is signalled once, after the first attempt whether it worked or not, so MxdCreateThread
// never waits on a driver that refuses the request.
void CALLBACK MxdNotifyThread(DWORD_PTR instance) {
    auto* d = reinterpret_cast<MIXER_DEVICE*>(instance);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    HANDLE started = d->StartedEvent;
    for (;;) {
        // The event is manual-reset and stays signalled after the wait, so it is cleared before
        // the next request.
        ResetEvent(d->Overlapped.hEvent);
        BOOL ok =
            DeviceIoControl(d->hDevice, IOCTL_MIX_REQUEST_NOTIFY, &d->Notify, sizeof d->Notify,
                            &d->Notify, sizeof d->Notify, &d->BytesReturned, &d->Overlapped);
        if (!ok && GetLastError() != ERROR_IO_PENDING) {
            // Retry later, but never miss a stop request meanwhile.
            if (started) {
                SetEvent(started);
                started = nullptr;
            }
            // No request is pending on this path, so the thread can leave without cancelling
            // anything.
            if (WaitForSingleObject(d->StopEvent, 300) == WAIT_OBJECT_0) return;
            continue;
        }
        if (started) {
            SetEvent(started);
            started = nullptr;
        }
        // If both are signalled, the lower index wins and the notification is delivered first. The
        // stop event is reset only when it satisfies a wait, so the next pass still sees it.
        HANDLE events[2] = {d->Overlapped.hEvent, d->StopEvent};
        DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0) {
            // CancelIo affects only requests issued by the calling thread, so it has to run here.
            // The blocking wait that follows matters because the driver may write to Notify and
            // Overlapped until the cancelled request completes.
            CancelIo(d->hDevice);
            GetOverlappedResult(d->hDevice, &d->Overlapped, &d->BytesReturned, TRUE);
            return;
        }
        DWORD returned = 0;
        // The event has already fired, so no waiting is needed. A request that completed with an
        // error notifies nobody, and the loop issues a new one.
        if (GetOverlappedResult(d->hDevice, &d->Overlapped, &returned, FALSE))
            MxdNotifyClients(d, d->Notify.Message, d->Notify.Id);
        Sleep(0);
    }
}

// Called with mmDrvCritSec held and no thread running. It returns once the thread has made its
// first request, or closes whatever events were created and returns MMSYSERR_NOMEM.
MMRESULT MxdCreateThread(MIXER_DEVICE* d) {
    d->Overlapped = OVERLAPPED{};
    d->Overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    d->StopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    d->StartedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (d->Overlapped.hEvent && d->StopEvent && d->StartedEvent &&
        mmTaskCreate(MxdNotifyThread, &d->ThreadHandle, reinterpret_cast<DWORD_PTR>(d)) == 0) {
        WaitForSingleObject(d->StartedEvent, INFINITE);
        // The thread drops its copy of this handle after signalling it, so closing it here is the
        // last use.
        CloseHandle(d->StartedEvent);
        d->StartedEvent = nullptr;
        return MMSYSERR_NOERROR;
    }
    for (HANDLE* h : {&d->Overlapped.hEvent, &d->StopEvent, &d->StartedEvent}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
    return MMSYSERR_NOMEM;
}

// The handles are closed only after the thread has ended, since it waits on them until then.
// Clearing ThreadHandle tells TerminateMixer that there is nothing left to stop. The caller must
// not hold the device's Lock, which the thread may need to finish a notification.
void MxdFreeMixerThread(MIXER_DEVICE* d) {
    SetEvent(d->StopEvent);
    WaitForSingleObject(d->ThreadHandle, INFINITE);
    for (HANDLE* h : {&d->ThreadHandle, &d->Overlapped.hEvent, &d->StopEvent, &d->StartedEvent}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

MMRESULT MxdOpen(MIXER_DEVICE* d, DWORD_PTR user, LPMIXEROPENDESC desc, DWORD flags) {
    auto* c = static_cast<MIXER_CLIENT*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(MIXER_CLIENT)));
    if (!c) return MMSYSERR_NOMEM;
    c->hmx = desc->hmx;
    c->dwCallback = desc->dwCallback;
    c->dwInstance = desc->dwInstance;
    c->dwFlags = flags;
    c->Device = d;
    if (flags & CALLBACK_TYPEMASK) {
        EnterCriticalSection(&mmDrvCritSec);
        // Checking the list under mmDrvCritSec keeps two simultaneous opens from starting two
        // threads. The thread is started before the client is linked, so a failure only has to
        // free the client.
        if (!d->Clients && MxdCreateThread(d) != MMSYSERR_NOERROR) {
            LeaveCriticalSection(&mmDrvCritSec);
            HeapFree(hHeap, 0, c);
            return MMSYSERR_NOMEM;
        }
        EnterCriticalSection(&d->Lock);
        c->Next = d->Clients;
        d->Clients = c;
        LeaveCriticalSection(&d->Lock);
        LeaveCriticalSection(&mmDrvCritSec);
    }
    *reinterpret_cast<MIXER_CLIENT**>(user) = c;
    return MMSYSERR_NOERROR;
}

MMRESULT MxdClose(MIXER_CLIENT* c) {
    MIXER_DEVICE* d = c->Device;
    if (c->dwFlags & CALLBACK_TYPEMASK) {
        EnterCriticalSection(&mmDrvCritSec);
        EnterCriticalSection(&d->Lock);
        // Walking the address of each link lets the head and later entries be removed in the same
        // way.
        for (MIXER_CLIENT** p = &d->Clients; *p; p = &(*p)->Next)
            if (*p == c) {
                *p = c->Next;
                break;
            }
        bool last = d->Clients == nullptr;
        LeaveCriticalSection(&d->Lock);
        // The Lock is released first, because the thread may be waiting for it in MxdNotifyClients
        // and this call waits for the thread. Holding mmDrvCritSec keeps a new open from starting
        // another thread meanwhile.
        if (last) MxdFreeMixerThread(d);
        LeaveCriticalSection(&mmDrvCritSec);
    }
    HeapFree(hHeap, 0, c);
    return MMSYSERR_NOERROR;
}

}  // namespace

// Frees every mixer device record at unload; clients have closed by then, so no thread runs.
extern "C" VOID TerminateMixer(void) {
    for (PDEVICE_LIST entry = DeviceList; entry; entry = entry->Next) {
        if (entry->DeviceType != MixerDevice || !entry->DeviceInstanceData) continue;
        auto* d = static_cast<MIXER_DEVICE*>(entry->DeviceInstanceData);
        // The thread uses the handle and the record that FreeDevice releases, so it must end
        // first.
        if (d->ThreadHandle) MxdFreeMixerThread(d);
        FreeDevice(d);
        entry->DeviceInstanceData = nullptr;
    }
}

extern "C" ZEL_API DWORD APIENTRY mxdMessage(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1,
                                             DWORD_PTR p2) {
    switch (msg) {
        case MXDM_INIT:
            return MMSYSERR_NOERROR;
        case MXDM_GETNUMDEVS:
            return sndGetNumDevs(MixerDevice);
        default:
            break;
    }
    PVOID data = nullptr;
    // A false result means the id is unknown; a true one with null data means the device exists
    // but has no record yet.
    if (!sndFindDeviceInstanceData(MixerDevice, id, &data)) return MMSYSERR_BADDEVICEID;
    auto* d = static_cast<MIXER_DEVICE*>(data);
    if (!d) {
        // Two first requests may race; the critical section makes one of them build it.
        EnterCriticalSection(&mmDrvCritSec);
        sndFindDeviceInstanceData(MixerDevice, id, &data);
        d = static_cast<MIXER_DEVICE*>(data);
        // On failure d stays null and nothing is stored, so the next message for this device tries
        // again.
        if (!d && MxdInitDevice(id, &d) == MMSYSERR_NOERROR)
            sndSetDeviceInstanceData(MixerDevice, id, d);
        LeaveCriticalSection(&mmDrvCritSec);
        if (!d) return MMSYSERR_BADDEVICEID;
    }
    // For MXDM_GETDEVCAPS this value is the size of the caller's buffer; for the other messages it
    // holds flags.
    DWORD flags = static_cast<DWORD>(p2);
    switch (msg) {
        case MXDM_GETDEVCAPS:
            return MxdGetDevCaps(d, reinterpret_cast<PVOID>(p1), flags);
        case MXDM_OPEN:
            return MxdOpen(d, user, reinterpret_cast<LPMIXEROPENDESC>(p1), flags);
        case MXDM_CLOSE:
            // For a close, `user` is the client pointer itself, whereas for an open it is the
            // address where MxdOpen stores that pointer.
            return MxdClose(reinterpret_cast<MIXER_CLIENT*>(user));
        case MXDM_GETLINEINFO:
            return MxdGetLineInfo(d, reinterpret_cast<LPMIXERLINEW>(p1), flags);
        case MXDM_GETLINECONTROLS:
            return MxdGetLineControls(d, reinterpret_cast<LPMIXERLINECONTROLSW>(p1), flags);
        case MXDM_GETCONTROLDETAILS:
            return MxdGetControlDetails(d, reinterpret_cast<LPMIXERCONTROLDETAILS>(p1), flags);
        case MXDM_SETCONTROLDETAILS:
            return MxdSetControlDetails(d, reinterpret_cast<LPMIXERCONTROLDETAILS>(p1), flags);
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}
