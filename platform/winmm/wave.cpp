// The wave interface: waveOut* and waveIn*.
#include <cstring>

#include "callbacks.h"
#include "devices.h"

using namespace zel::winmm;

namespace {

// Provides the waveOut and waveIn functions, mostly as short calls into shared device helpers,
// where the device class and the driver message tell playback from recording. Opening has logic of
// its own: WaveOpen checks the arguments and picks the device, then OpenOne either asks the driver
// about a format or creates a handle. Later calls pass that handle back to the helpers. A buffer
// has to be prepared, then written or added, and unprepared only after it has left the queue.
constexpr unsigned kWaveCallbacks = (1u << DCB_NULL) | (1u << DCB_WINDOW) | (1u << DCB_TASK) |
                                    (1u << DCB_FUNCTION) | (1u << DCB_EVENT);

// How many bytes of the caller's format may be read. A PCM caller may pass the shorter
// PCMWAVEFORMAT, which ends before cbSize, so that field is read only for other formats. There the
// extra bytes follow the structure: a cbSize of 22 gives 18 + 22 = 40.
size_t FormatSize(const WAVEFORMATEX* format) {
    return format->wFormatTag == WAVE_FORMAT_PCM ? sizeof(PCMWAVEFORMAT)
                                                 : sizeof(WAVEFORMATEX) + format->cbSize;
}

// Asks or opens one given device. A query goes straight to the driver procedure and leaves no
// handle behind, while a real open runs inside OpenHandle, which supplies the handle and the
// OpenDevice record.
MMRESULT OpenOne(DevClass cls, UINT openMsg, void** handle, UINT id, const WAVEFORMATEX* format,
                 DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
    if (flags & WAVE_FORMAT_QUERY) {
        const Device* device = FindDevice(cls, id);
        if (!device) return MMSYSERR_BADDEVICEID;
        // Zero-filled, so after the 16 bytes of a PCM format the driver reads cbSize as 0 and not
        // as whatever follows the caller's structure.
        std::vector<unsigned char> copy(sizeof(WAVEFORMATEX) + 64, 0);
        std::memcpy(copy.data(), format, std::min(copy.size(), FormatSize(format)));
        // The hWave field stays zero, as a query has no handle.
        WAVEOPENDESC desc{};
        desc.lpFormat = reinterpret_cast<WAVEFORMATEX*>(copy.data());
        desc.dwCallback = callback;
        desc.dwInstance = instance;
        // Gives the driver a valid place to write its instance value; nothing is kept after a
        // query.
        DWORD_PTR unused = 0;
        return device->proc(device->local, openMsg, reinterpret_cast<DWORD_PTR>(&unused),
                            reinterpret_cast<DWORD_PTR>(&desc), flags);
    }
    return OpenHandle(cls, id, handle, [&](OpenDevice& open, void* h) -> DWORD {
        // The driver may keep the format pointer for the life of the handle.
        open.formatBytes.assign(FormatSize(format) + sizeof(WAVEFORMATEX), 0);
        // A PCM format puts 16 bytes into a zeroed buffer of 16 + 18 = 34, so cbSize reads as 0
        // here too. The copy belongs to the open device, so the caller's structure may go away
        // after the call.
        std::memcpy(open.formatBytes.data(), format, FormatSize(format));
        open.format = reinterpret_cast<WAVEFORMATEX*>(open.formatBytes.data());
        WAVEOPENDESC desc{};
        desc.hWave = static_cast<HWAVE>(h);
        desc.lpFormat = open.format;
        desc.dwCallback = callback;
        desc.dwInstance = instance;
        return SendOpen(open, openMsg, reinterpret_cast<DWORD_PTR>(&desc), flags);
    });
}

// Common to both directions. The handle is cleared before the other checks, so every failure after
// that point leaves the caller with null. A query neither needs nor touches the handle.
MMRESULT WaveOpen(DevClass cls, UINT openMsg, void** handle, UINT id, const WAVEFORMATEX* format,
                  DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
    bool query = flags & WAVE_FORMAT_QUERY;
    if (!query && !handle) return MMSYSERR_INVALPARAM;
    if (!query) *handle = nullptr;
    if (!format) return MMSYSERR_INVALPARAM;
    // Refuses callback kinds outside kWaveCallbacks before any driver is asked.
    if (!CallbackKindAllowed(flags, kWaveCallbacks)) return MMSYSERR_INVALFLAG;
    if (id != WAVE_MAPPER)
        return OpenOne(cls, openMsg, handle, id, format, callback, instance, flags);
    // The mapper takes the first device that accepts the format.
    UINT count = static_cast<UINT>(Devices(cls).size());
    // Without this check the loop would not run and the call would report success with a null
    // handle.
    if (count == 0) return MMSYSERR_NODRIVER;
    MMRESULT first = MMSYSERR_NOERROR;
    for (UINT i = 0; i < count; ++i) {
        // In a query this asks whether at least one device takes the format.
        MMRESULT rc = OpenOne(cls, openMsg, handle, i, format, callback, instance, flags);
        if (rc == MMSYSERR_NOERROR) return rc;
        // If every device refuses, the caller gets the error of device 0: with a bad format on
        // device 0 and device 1 in use, the result is the format error.
        if (i == 0) first = rc;
    }
    return first;
}

// The handle is checked before the arguments, so a bad handle together with a null time gives
// MMSYSERR_INVALHANDLE.
MMRESULT GetPosition(DevClass cls, const void* h, UINT msg, LPMMTIME time, UINT size) {
    if (!LookupDevice(cls, h)) return MMSYSERR_INVALHANDLE;
    if (!time || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    return HandleMessage(cls, h, msg, reinterpret_cast<DWORD_PTR>(time), size);
}

}  // namespace

UINT WINAPI waveOutGetNumDevs(void) {
    // Also the limit for device ids, which run from 0 to one less than this.
    return static_cast<UINT>(Devices(DevClass::WaveOut).size());
}

MMRESULT WINAPI waveOutGetDevCapsW(UINT_PTR id, LPWAVEOUTCAPSW caps, UINT size) {
    return GetCapsW(DevClass::WaveOut, id, caps, size, WODM_GETDEVCAPS);
}

MMRESULT WINAPI waveOutGetDevCapsA(UINT_PTR id, LPWAVEOUTCAPSA caps, UINT size) {
    // The driver is asked for the wide structure and the result is converted. The lambda copies
    // only the fields after the name; the ones up to and including it are left to GetCapsA.
    return GetCapsA<WAVEOUTCAPSW>(DevClass::WaveOut, id, caps, size, WODM_GETDEVCAPS,
                                  [](const WAVEOUTCAPSW& w, WAVEOUTCAPSA& a) {
                                      a.dwFormats = w.dwFormats;
                                      a.wChannels = w.wChannels;
                                      a.wReserved1 = w.wReserved1;
                                      a.dwSupport = w.dwSupport;
                                  });
}

// Takes an open handle or a device id in the same parameter, so no handle check is made here that
// would refuse an id.
MMRESULT WINAPI waveOutGetVolume(HWAVEOUT hwo, LPDWORD volume) {
    if (!volume) return MMSYSERR_INVALPARAM;
    return DeviceValue(DevClass::WaveOut, hwo, WODM_GETVOLUME, reinterpret_cast<DWORD_PTR>(volume));
}

MMRESULT WINAPI waveOutSetVolume(HWAVEOUT hwo, DWORD volume) {
    return DeviceValue(DevClass::WaveOut, hwo, WODM_SETVOLUME, volume);
}

MMRESULT WINAPI waveOutGetErrorTextA(MMRESULT error, LPSTR text, UINT chars) {
    return ErrorTextA(error, WAVERR_BASE, text, chars);
}

MMRESULT WINAPI waveOutGetErrorTextW(MMRESULT error, LPWSTR text, UINT chars) {
    return ErrorTextW(error, WAVERR_BASE, text, chars);
}

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT id, LPCWAVEFORMATEX format, DWORD_PTR callback,
                            DWORD_PTR instance, DWORD flags) {
    return WaveOpen(DevClass::WaveOut, WODM_OPEN, reinterpret_cast<void**>(phwo), id, format,
                    callback, instance, flags);
}

// Refused with WAVERR_STILLPLAYING while buffers are queued, so call waveOutReset first to get
// them back.
MMRESULT WINAPI waveOutClose(HWAVEOUT hwo) {
    return CloseHandleOf(DevClass::WaveOut, hwo, WODM_CLOSE);
}

// Marks the header as prepared, through the driver or, if the driver declines, without it.
// Repeating the call on a prepared header does no harm.
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size) {
    return PrepareHeader(DevClass::WaveOut, hwo, hdr, size, sizeof(WAVEHDR), WODM_PREPARE);
}

// A header still marked WHDR_INQUEUE is refused with WAVERR_STILLPLAYING, because the driver may
// still be using its memory.
MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size) {
    return UnprepareHeader(DevClass::WaveOut, hwo, hdr, size, sizeof(WAVEHDR), WODM_UNPREPARE,
                           WHDR_INQUEUE, WAVERR_STILLPLAYING);
}

// Needs a header that went through waveOutPrepareHeader, otherwise WAVERR_UNPREPARED comes back.
// The header and its data must stay in place until the done message.
MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size) {
    return SendHeader(DevClass::WaveOut, hwo, hdr, size, sizeof(WAVEHDR), WODM_WRITE,
                      WAVERR_UNPREPARED);
}

MMRESULT WINAPI waveOutPause(HWAVEOUT hwo) {
    return HandleMessage(DevClass::WaveOut, hwo, WODM_PAUSE, 0, 0);
}

MMRESULT WINAPI waveOutRestart(HWAVEOUT hwo) {
    return HandleMessage(DevClass::WaveOut, hwo, WODM_RESTART, 0, 0);
}

MMRESULT WINAPI waveOutReset(HWAVEOUT hwo) {
    // The extra true is passed by the calls that hand buffers back, which are this one, waveInStop
    // and waveInReset. Pause and restart leave it out.
    return HandleMessage(DevClass::WaveOut, hwo, WODM_RESET, 0, 0, true);
}

MMRESULT WINAPI waveOutBreakLoop(HWAVEOUT hwo) {
    return HandleMessage(DevClass::WaveOut, hwo, WODM_BREAKLOOP, 0, 0);
}

MMRESULT WINAPI waveOutGetPosition(HWAVEOUT hwo, LPMMTIME time, UINT size) {
    return GetPosition(DevClass::WaveOut, hwo, WODM_GETPOS, time, size);
}

MMRESULT WINAPI waveOutGetPitch(HWAVEOUT hwo, LPDWORD pitch) {
    // Checked here first so that a bad handle takes precedence over a null pointer, in the same
    // order as GetPosition.
    if (!LookupDevice(DevClass::WaveOut, hwo)) return MMSYSERR_INVALHANDLE;
    if (!pitch) return MMSYSERR_INVALPARAM;
    return HandleMessage(DevClass::WaveOut, hwo, WODM_GETPITCH, reinterpret_cast<DWORD_PTR>(pitch),
                         0);
}

MMRESULT WINAPI waveOutSetPitch(HWAVEOUT hwo, DWORD pitch) {
    return HandleMessage(DevClass::WaveOut, hwo, WODM_SETPITCH, pitch, 0);
}

MMRESULT WINAPI waveOutGetPlaybackRate(HWAVEOUT hwo, LPDWORD rate) {
    if (!LookupDevice(DevClass::WaveOut, hwo)) return MMSYSERR_INVALHANDLE;
    if (!rate) return MMSYSERR_INVALPARAM;
    return HandleMessage(DevClass::WaveOut, hwo, WODM_GETPLAYBACKRATE,
                         reinterpret_cast<DWORD_PTR>(rate), 0);
}

MMRESULT WINAPI waveOutSetPlaybackRate(HWAVEOUT hwo, DWORD rate) {
    return HandleMessage(DevClass::WaveOut, hwo, WODM_SETPLAYBACKRATE, rate, 0);
}

MMRESULT WINAPI waveOutGetID(HWAVEOUT hwo, LPUINT id) {
    return GetDeviceId(DevClass::WaveOut, hwo, id);
}

// Passes the message and both parameters on as they are, without the size, null or header checks
// that the named functions make.
MMRESULT WINAPI waveOutMessage(HWAVEOUT hwo, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    return HandleMessage(DevClass::WaveOut, hwo, msg, p1, p2);
}

UINT WINAPI waveInGetNumDevs(void) {
    return static_cast<UINT>(Devices(DevClass::WaveIn).size());
}

MMRESULT WINAPI waveInGetDevCapsW(UINT_PTR id, LPWAVEINCAPSW caps, UINT size) {
    return GetCapsW(DevClass::WaveIn, id, caps, size, WIDM_GETDEVCAPS);
}

MMRESULT WINAPI waveInGetDevCapsA(UINT_PTR id, LPWAVEINCAPSA caps, UINT size) {
    // Works like the output version, but the input structure has no dwSupport field to copy.
    return GetCapsA<WAVEINCAPSW>(DevClass::WaveIn, id, caps, size, WIDM_GETDEVCAPS,
                                 [](const WAVEINCAPSW& w, WAVEINCAPSA& a) {
                                     a.dwFormats = w.dwFormats;
                                     a.wChannels = w.wChannels;
                                     a.wReserved1 = w.wReserved1;
                                 });
}

MMRESULT WINAPI waveInGetErrorTextA(MMRESULT error, LPSTR text, UINT chars) {
    return ErrorTextA(error, WAVERR_BASE, text, chars);
}

MMRESULT WINAPI waveInGetErrorTextW(MMRESULT error, LPWSTR text, UINT chars) {
    return ErrorTextW(error, WAVERR_BASE, text, chars);
}

// Shares WaveOpen with output, so queries, the mapper and the clearing of the handle behave the
// same.
MMRESULT WINAPI waveInOpen(LPHWAVEIN phwi, UINT id, LPCWAVEFORMATEX format, DWORD_PTR callback,
                           DWORD_PTR instance, DWORD flags) {
    return WaveOpen(DevClass::WaveIn, WIDM_OPEN, reinterpret_cast<void**>(phwi), id, format,
                    callback, instance, flags);
}

MMRESULT WINAPI waveInClose(HWAVEIN hwi) {
    return CloseHandleOf(DevClass::WaveIn, hwi, WIDM_CLOSE);
}

MMRESULT WINAPI waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR hdr, UINT size) {
    return PrepareHeader(DevClass::WaveIn, hwi, hdr, size, sizeof(WAVEHDR), WIDM_PREPARE);
}

MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR hdr, UINT size) {
    return UnprepareHeader(DevClass::WaveIn, hwi, hdr, size, sizeof(WAVEHDR), WIDM_UNPREPARE,
                           WHDR_INQUEUE, WAVERR_STILLPLAYING);
}

// The input counterpart of waveOutWrite, with the same need for a prepared header. Buffers may be
// added before waveInStart.
MMRESULT WINAPI waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR hdr, UINT size) {
    return SendHeader(DevClass::WaveIn, hwi, hdr, size, sizeof(WAVEHDR), WIDM_ADDBUFFER,
                      WAVERR_UNPREPARED);
}

MMRESULT WINAPI waveInStart(HWAVEIN hwi) {
    return HandleMessage(DevClass::WaveIn, hwi, WIDM_START, 0, 0);
}

// Hands back a partly filled buffer, with dwBytesRecorded telling how much is valid. Empty ones
// behind it can stay queued, so a stop alone may not be enough before waveInClose.
MMRESULT WINAPI waveInStop(HWAVEIN hwi) {
    return HandleMessage(DevClass::WaveIn, hwi, WIDM_STOP, 0, 0, true);
}

// Returns all queued buffers, including those with nothing recorded, after which the handle can be
// closed.
MMRESULT WINAPI waveInReset(HWAVEIN hwi) {
    return HandleMessage(DevClass::WaveIn, hwi, WIDM_RESET, 0, 0, true);
}

MMRESULT WINAPI waveInGetPosition(HWAVEIN hwi, LPMMTIME time, UINT size) {
    return GetPosition(DevClass::WaveIn, hwi, WIDM_GETPOS, time, size);
}

MMRESULT WINAPI waveInGetID(HWAVEIN hwi, LPUINT id) {
    return GetDeviceId(DevClass::WaveIn, hwi, id);
}

MMRESULT WINAPI waveInMessage(HWAVEIN hwi, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    return HandleMessage(DevClass::WaveIn, hwi, msg, p1, p2);
}
