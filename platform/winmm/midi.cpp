// The MIDI interface: midiOut* and midiIn*.
#include <cstring>

#include "callbacks.h"
#include "devices.h"

using namespace zel::winmm;

namespace {

// Offers the MIDI output and input calls as thin layers over the shared device helpers, pairing a
// device class with the driver message to send. Opens of both directions go through MidiOpen,
// which checks the callback kind, turns the mapper id into a real output and hands the driver an
// open description. Buffers must be prepared before they are sent or added, and unprepared once
// the driver is done with them. This mask lists the callback kinds MidiOpen accepts, one bit per
// kind.
constexpr unsigned kMidiCallbacks = (1u << DCB_NULL) | (1u << DCB_WINDOW) | (1u << DCB_TASK) |
                                    (1u << DCB_FUNCTION) | (1u << DCB_EVENT);

// The output the mapper plays on: the one the multimedia control panel chose by name, when it
// is present, else the first.
UINT MapperOutput() {
    WCHAR chosen[MAXPNAMELEN] = {};
    // Leaves the last WCHAR zero as the terminator: with MAXPNAMELEN at 32, 62 of the 64 bytes are
    // offered. A longer name fails the query and selects output 0.
    DWORD size = sizeof chosen - sizeof(WCHAR);
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER,
                      u"Software\\Microsoft\\Windows\\CurrentVersion\\Multimedia\\MIDIMap", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    LONG rc = RegQueryValueExW(key, u"CurrentInstrument", nullptr, &type,
                               reinterpret_cast<BYTE*>(chosen), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ || !chosen[0]) return 0;
    UINT count = static_cast<UINT>(Devices(DevClass::MidiOut).size());
    // Names are compared without regard to case. The first match wins when two outputs share a
    // name, and a device that does not report its capabilities is passed over.
    for (UINT id = 0; id < count; ++id) {
        MIDIOUTCAPSW caps{};
        if (GetCapsW(DevClass::MidiOut, id, &caps, sizeof caps, MODM_GETDEVCAPS) ==
                MMSYSERR_NOERROR &&
            lstrcmpiW(caps.szPname, chosen) == 0)
            return id;
    }
    // 0 is a usable id here because MidiOpen has already turned away an empty device list.
    return 0;
}

MMRESULT MidiOpen(DevClass cls, UINT openMsg, void** handle, UINT id, DWORD_PTR callback,
                  DWORD_PTR instance, DWORD flags) {
    // A null pointer is the one failure that writes nothing. After this test the slot is cleared,
    // so a refused flag or device leaves the caller with a null handle.
    if (!handle) return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if (!CallbackKindAllowed(flags, kMidiCallbacks)) return MMSYSERR_INVALFLAG;
    // Only outputs have a mapper. MIDI_MAPPER becomes a concrete id before the open, so the handle
    // refers to the chosen output itself.
    if (id == MIDI_MAPPER) {
        if (cls != DevClass::MidiOut) return MMSYSERR_BADDEVICEID;
        if (Devices(cls).empty()) return MMSYSERR_NODRIVER;
        id = MapperOutput();
    }
    return OpenHandle(cls, id, handle, [&](OpenDevice& open, void* h) -> DWORD {
        // The description lives only as long as this call, so the driver has to copy what it needs
        // while it handles the open message.
        MIDIOPENDESC desc{};
        desc.hMidi = static_cast<HMIDI>(h);
        desc.dwCallback = callback;
        desc.dwInstance = instance;
        return SendOpen(open, openMsg, reinterpret_cast<DWORD_PTR>(&desc), flags);
    });
}

}  // namespace

UINT WINAPI midiOutGetNumDevs(void) {
    return static_cast<UINT>(Devices(DevClass::MidiOut).size());
}

MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR id, LPMIDIOUTCAPSW caps, UINT size) {
    return GetCapsW(DevClass::MidiOut, id, caps, size, MODM_GETDEVCAPS);
}

MMRESULT WINAPI midiOutGetDevCapsA(UINT_PTR id, LPMIDIOUTCAPSA caps, UINT size) {
    return GetCapsA<MIDIOUTCAPSW>(DevClass::MidiOut, id, caps, size, MODM_GETDEVCAPS,
                                  [](const MIDIOUTCAPSW& w, MIDIOUTCAPSA& a) {
                                      // GetCapsA has already filled the ids, version and name;
                                      // only the fields particular to outputs remain.
                                      a.wTechnology = w.wTechnology;
                                      a.wVoices = w.wVoices;
                                      a.wNotes = w.wNotes;
                                      a.wChannelMask = w.wChannelMask;
                                      a.dwSupport = w.dwSupport;
                                  });
}

// hmo may be a handle or a device id, as DeviceValue accepts both; p1 carries the address that
// receives the volume.
MMRESULT WINAPI midiOutGetVolume(HMIDIOUT hmo, LPDWORD volume) {
    if (!volume) return MMSYSERR_INVALPARAM;
    return DeviceValue(DevClass::MidiOut, hmo, MODM_GETVOLUME, reinterpret_cast<DWORD_PTR>(volume));
}

MMRESULT WINAPI midiOutSetVolume(HMIDIOUT hmo, DWORD volume) {
    return DeviceValue(DevClass::MidiOut, hmo, MODM_SETVOLUME, volume);
}

MMRESULT WINAPI midiOutGetErrorTextA(MMRESULT error, LPSTR text, UINT chars) {
    return ErrorTextA(error, MIDIERR_BASE, text, chars);
}

MMRESULT WINAPI midiOutGetErrorTextW(MMRESULT error, LPWSTR text, UINT chars) {
    return ErrorTextW(error, MIDIERR_BASE, text, chars);
}

MMRESULT WINAPI midiOutOpen(LPHMIDIOUT phmo, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                            DWORD flags) {
    return MidiOpen(DevClass::MidiOut, MODM_OPEN, reinterpret_cast<void**>(phmo), id, callback,
                    instance, flags);
}

MMRESULT WINAPI midiOutClose(HMIDIOUT hmo) {
    return CloseHandleOf(DevClass::MidiOut, hmo, MODM_CLOSE);
}

MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT hmo, LPMIDIHDR hdr, UINT size) {
    return PrepareHeader(DevClass::MidiOut, hmo, hdr, size, sizeof(MIDIHDR), MODM_PREPARE);
}

MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT hmo, LPMIDIHDR hdr, UINT size) {
    // MHDR_INQUEUE marks a header that the driver still holds, and MIDIERR_STILLPLAYING is the
    // answer for unpreparing one in that state.
    return UnprepareHeader(DevClass::MidiOut, hmo, hdr, size, sizeof(MIDIHDR), MODM_UNPREPARE,
                           MHDR_INQUEUE, MIDIERR_STILLPLAYING);
}

// The whole message travels in p1 without a buffer, so there is no header to prepare.
MMRESULT WINAPI midiOutShortMsg(HMIDIOUT hmo, DWORD msg) {
    return HandleMessage(DevClass::MidiOut, hmo, MODM_DATA, msg, 0);
}

MMRESULT WINAPI midiOutLongMsg(HMIDIOUT hmo, LPMIDIHDR hdr, UINT size) {
    MMRESULT rc = SendHeader(DevClass::MidiOut, hmo, hdr, size, sizeof(MIDIHDR), MODM_LONGDATA,
                             MIDIERR_UNPREPARED);
    // A driver that sends synchronously has called back by now; the caller sees it at once.
    if (rc == MMSYSERR_NOERROR) FlushCallbacks();
    return rc;
}

// A reset returns the pending buffers through callbacks; the final true sets flushCallbacks for
// them, as in midiInStop and midiInReset.
MMRESULT WINAPI midiOutReset(HMIDIOUT hmo) {
    return HandleMessage(DevClass::MidiOut, hmo, MODM_RESET, 0, 0, true);
}

MMRESULT WINAPI midiOutCachePatches(HMIDIOUT hmo, UINT bank, LPWORD patches, UINT flags) {
    // Checked here so that a bad handle is reported ahead of a null array.
    if (!LookupDevice(DevClass::MidiOut, hmo)) return MMSYSERR_INVALHANDLE;
    if (!patches) return MMSYSERR_INVALPARAM;
    // Flags go in the low word and the bank in the high word, so flags 1 with bank 2 give
    // 0x00020001. Bits above the low 16 of either value are lost.
    return HandleMessage(DevClass::MidiOut, hmo, MODM_CACHEPATCHES,
                         reinterpret_cast<DWORD_PTR>(patches), MAKELONG(flags, bank));
}

MMRESULT WINAPI midiOutCacheDrumPatches(HMIDIOUT hmo, UINT patch, LPWORD keys, UINT flags) {
    if (!LookupDevice(DevClass::MidiOut, hmo)) return MMSYSERR_INVALHANDLE;
    if (!keys) return MMSYSERR_INVALPARAM;
    // Same packing with the patch in the high word: flags 1 and patch 5 give 0x00050001.
    return HandleMessage(DevClass::MidiOut, hmo, MODM_CACHEDRUMPATCHES,
                         reinterpret_cast<DWORD_PTR>(keys), MAKELONG(flags, patch));
}

MMRESULT WINAPI midiOutGetID(HMIDIOUT hmo, LPUINT id) {
    return GetDeviceId(DevClass::MidiOut, hmo, id);
}

MMRESULT WINAPI midiOutMessage(HMIDIOUT hmo, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    return HandleMessage(DevClass::MidiOut, hmo, msg, p1, p2);
}

UINT WINAPI midiInGetNumDevs(void) {
    return static_cast<UINT>(Devices(DevClass::MidiIn).size());
}

MMRESULT WINAPI midiInGetDevCapsW(UINT_PTR id, LPMIDIINCAPSW caps, UINT size) {
    return GetCapsW(DevClass::MidiIn, id, caps, size, MIDM_GETDEVCAPS);
}

MMRESULT WINAPI midiInGetDevCapsA(UINT_PTR id, LPMIDIINCAPSA caps, UINT size) {
    return GetCapsA<MIDIINCAPSW>(
        DevClass::MidiIn, id, caps, size, MIDM_GETDEVCAPS,
        [](const MIDIINCAPSW& w, MIDIINCAPSA& a) { a.dwSupport = w.dwSupport; });
}

MMRESULT WINAPI midiInGetErrorTextA(MMRESULT error, LPSTR text, UINT chars) {
    return ErrorTextA(error, MIDIERR_BASE, text, chars);
}

MMRESULT WINAPI midiInGetErrorTextW(MMRESULT error, LPWSTR text, UINT chars) {
    return ErrorTextW(error, MIDIERR_BASE, text, chars);
}

MMRESULT WINAPI midiInOpen(LPHMIDIIN phmi, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                           DWORD flags) {
    return MidiOpen(DevClass::MidiIn, MIDM_OPEN, reinterpret_cast<void**>(phmi), id, callback,
                    instance, flags);
}

MMRESULT WINAPI midiInClose(HMIDIIN hmi) {
    return CloseHandleOf(DevClass::MidiIn, hmi, MIDM_CLOSE);
}

MMRESULT WINAPI midiInPrepareHeader(HMIDIIN hmi, LPMIDIHDR hdr, UINT size) {
    return PrepareHeader(DevClass::MidiIn, hmi, hdr, size, sizeof(MIDIHDR), MIDM_PREPARE);
}

MMRESULT WINAPI midiInUnprepareHeader(HMIDIIN hmi, LPMIDIHDR hdr, UINT size) {
    return UnprepareHeader(DevClass::MidiIn, hmi, hdr, size, sizeof(MIDIHDR), MIDM_UNPREPARE,
                           MHDR_INQUEUE, MIDIERR_STILLPLAYING);
}

// The buffer must have been through midiInPrepareHeader, or the answer is MIDIERR_UNPREPARED.
// Unlike midiOutLongMsg this flushes no callbacks, since the buffer is filled by later input.
MMRESULT WINAPI midiInAddBuffer(HMIDIIN hmi, LPMIDIHDR hdr, UINT size) {
    return SendHeader(DevClass::MidiIn, hmi, hdr, size, sizeof(MIDIHDR), MIDM_ADDBUFFER,
                      MIDIERR_UNPREPARED);
}

MMRESULT WINAPI midiInStart(HMIDIIN hmi) {
    return HandleMessage(DevClass::MidiIn, hmi, MIDM_START, 0, 0);
}

MMRESULT WINAPI midiInStop(HMIDIIN hmi) {
    return HandleMessage(DevClass::MidiIn, hmi, MIDM_STOP, 0, 0, true);
}

MMRESULT WINAPI midiInReset(HMIDIIN hmi) {
    return HandleMessage(DevClass::MidiIn, hmi, MIDM_RESET, 0, 0, true);
}

MMRESULT WINAPI midiInGetID(HMIDIIN hmi, LPUINT id) {
    return GetDeviceId(DevClass::MidiIn, hmi, id);
}

// Message and parameters reach the driver unchanged, so their meaning is between the caller and
// the driver.
MMRESULT WINAPI midiInMessage(HMIDIIN hmi, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    return HandleMessage(DevClass::MidiIn, hmi, msg, p1, p2);
}
