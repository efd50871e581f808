// Helpers shared by the wave, MIDI, mixer and auxiliary interfaces: device ids and handles,
// open and close, header preparation and capability records.
#pragma once
#include <algorithm>
#include <cstring>
#include <mmddk.h>

#include <functional>
#include <memory>

#include "drivers.h"

namespace zel::winmm {

Kind KindOf(DevClass cls);

// An open device by handle, or null.
std::shared_ptr<OpenDevice> LookupDevice(DevClass cls, const void* handle);

// A device named by an id or by an open handle of the class (as the capability and volume
// functions accept either). On success *instance is the handle's driver instance (0 for an id).
MMRESULT ResolveDevice(DevClass cls, UINT_PTR idOrHandle, const Device** device,
                       DWORD_PTR* instance, UINT* id = nullptr);

// A volume message to a device named by a handle or an id (p1: the value or where it goes).
MMRESULT DeviceValue(DevClass cls, const void* handleOrId, UINT msg, DWORD_PTR p1);

// True when the callback bits of the open flags are one of the kinds in `allowed` (DCB_*
// bits: 1 << kind).
bool CallbackKindAllowed(DWORD flags, unsigned allowed);

// Opens device `id`: makes the handle, lets `send` build the driver's open description with
// the handle and send the open message (its first argument is the instance slot), and keeps
// the handle only when the driver accepts.
MMRESULT OpenHandle(DevClass cls, UINT id, void** handleOut,
                    const std::function<DWORD(OpenDevice&, void* handle)>& send);
// Sends the close message; the handle ends when the driver agrees.
MMRESULT CloseHandleOf(DevClass cls, const void* handle, UINT closeMsg);
// Sends a message to an open device; INVALHANDLE for a handle that is not one.
MMRESULT HandleMessage(DevClass cls, const void* handle, UINT msg, DWORD_PTR p1, DWORD_PTR p2,
                       bool flushCallbacks = false);

// Header preparation. WAVEHDR and MIDIHDR keep their flags at the same place; a driver that
// does not prepare headers itself answers MMSYSERR_NOTSUPPORTED and WinMM marks them.
MMRESULT PrepareHeader(DevClass cls, const void* handle, void* header, UINT size, UINT minSize,
                       UINT msg);
MMRESULT UnprepareHeader(DevClass cls, const void* handle, void* header, UINT size, UINT minSize,
                         UINT msg, DWORD inQueueFlag, MMRESULT stillPlaying);
// Sends a header (write, add buffer, long message) after checking that it is prepared.
MMRESULT SendHeader(DevClass cls, const void* handle, void* header, UINT size, UINT minSize,
                    UINT msg, MMRESULT unprepared);

// The driver's wide capability record into `caps` (at most `size` bytes).
MMRESULT GetCapsW(DevClass cls, UINT_PTR idOrHandle, void* caps, UINT size, UINT msg);

// Copies a wide name into an ANSI field of `chars` characters (always terminated).
void NameToAnsi(const WCHAR* wide, size_t wideChars, CHAR* ansi, size_t chars);
void NameToWide(const CHAR* ansi, size_t ansiChars, WCHAR* wide, size_t chars);

// An ANSI capability record made from the driver's wide one: the common head (ids, version,
// name) here, the class's own fields by `convert`; at most `size` bytes reach the caller.
template <class Wide, class Ansi, class Convert>
MMRESULT GetCapsA(DevClass cls, UINT_PTR idOrHandle, Ansi* caps, UINT size, UINT msg,
                  Convert convert) {
    if (!caps) return MMSYSERR_INVALPARAM;
    Wide w{};
    MMRESULT rc = GetCapsW(cls, idOrHandle, &w, sizeof w, msg);
    if (rc != MMSYSERR_NOERROR) return rc;
    Ansi a{};
    a.wMid = w.wMid;
    a.wPid = w.wPid;
    a.vDriverVersion = w.vDriverVersion;
    NameToAnsi(w.szPname, MAXPNAMELEN, a.szPname, MAXPNAMELEN);
    convert(w, a);
    std::memcpy(caps, &a, std::min<size_t>(size, sizeof a));
    return MMSYSERR_NOERROR;
}

// The device id behind an open handle (the *GetID functions).
MMRESULT GetDeviceId(DevClass cls, const void* handle, LPUINT id);

// The error texts: MMSYSERR_* and the class's own range (WAVERR_BASE or MIDIERR_BASE).
MMRESULT ErrorTextA(MMRESULT error, UINT classBase, LPSTR text, UINT chars);
MMRESULT ErrorTextW(MMRESULT error, UINT classBase, LPWSTR text, UINT chars);

}  // namespace zel::winmm
