// The auxiliary-device interface: aux*.
#include <cstring>

#include "devices.h"

using namespace zel::winmm;

// Passes auxiliary-device calls to the driver procedure of the device found by its id. The volume
// calls go through auxOutMessage, and the ANSI capability call wraps the wide one. Auxiliary
// devices have no handles, so the driver's instance argument is 0.
UINT WINAPI auxGetNumDevs(void) {
    return static_cast<UINT>(Devices(DevClass::Aux).size());
}

MMRESULT WINAPI auxGetDevCapsW(UINT_PTR id, LPAUXCAPSW caps, UINT size) {
    if (!caps) return MMSYSERR_INVALPARAM;
    const Device* device = FindDevice(DevClass::Aux, static_cast<UINT>(id));
    // The lookup takes a 32-bit id, so the wider value is checked too. Otherwise 0x100000000 would
    // be cut to 0 and find the first device.
    if (!device || id > 0xFFFFFFFFu) return MMSYSERR_BADDEVICEID;
    if (size == 0) return MMSYSERR_NOERROR;
    return device->proc(device->local, AUXDM_GETDEVCAPS, 0, reinterpret_cast<DWORD_PTR>(caps),
                        size);
}

MMRESULT WINAPI auxGetDevCapsA(UINT_PTR id, LPAUXCAPSA caps, UINT size) {
    if (!caps) return MMSYSERR_INVALPARAM;
    // The full wide record is fetched whatever size the caller gave, then converted and cut to
    // that size at the end.
    AUXCAPSW w{};
    MMRESULT rc = auxGetDevCapsW(id, &w, sizeof w);
    if (rc != MMSYSERR_NOERROR) return rc;
    AUXCAPSA a{};
    a.wMid = w.wMid;
    a.wPid = w.wPid;
    a.vDriverVersion = w.vDriverVersion;
    NameToAnsi(w.szPname, MAXPNAMELEN, a.szPname, MAXPNAMELEN);
    a.wTechnology = w.wTechnology;
    a.wReserved1 = w.wReserved1;
    a.dwSupport = w.dwSupport;
    std::memcpy(caps, &a, std::min<size_t>(size, sizeof a));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI auxOutMessage(UINT id, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    const Device* device = FindDevice(DevClass::Aux, id);
    if (!device) return MMSYSERR_BADDEVICEID;
    return device->proc(device->local, msg, 0, p1, p2);
}

MMRESULT WINAPI auxGetVolume(UINT id, LPDWORD volume) {
    if (!volume) return MMSYSERR_INVALPARAM;
    return auxOutMessage(id, AUXDM_GETVOLUME, reinterpret_cast<DWORD_PTR>(volume), 0);
}

MMRESULT WINAPI auxSetVolume(UINT id, DWORD volume) {
    return auxOutMessage(id, AUXDM_SETVOLUME, volume, 0);
}
