// Device ids, handles, open and close, header preparation and capability records.
#include "devices.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "callbacks.h"
#include "zel/text.h"

namespace zel::winmm {

// Turns the ids and handles of the multimedia calls into devices, and forwards messages to their
// drivers. OpenHandle registers an OpenDevice in the handle table, later calls look it up by class
// and handle, and CloseHandleOf removes it once the driver agrees to close. Headers go through
// prepare, send and unprepare in that order, tracked by a flag in the header itself. Calls that
// must deliver pending notifications before returning flush the callback thread.
static_assert(offsetof(WAVEHDR, dwFlags) == offsetof(MIDIHDR, dwFlags));

namespace {

// Wave and MIDI headers share this accessor. It reads both as WAVEHDR, which works only while the
// two flag fields have the same offset, as asserted above.
DWORD& FlagsOf(void* header) {
    return static_cast<WAVEHDR*>(header)->dwFlags;
}

// In a 64-bit build, -1 may arrive sign-extended to full width or as a plain 32-bit 0xFFFFFFFF.
// Both forms are accepted.
bool IsMapperId(UINT_PTR id) {
    return id == static_cast<UINT_PTR>(-1) || id == 0xFFFFFFFFu;
}

}  // namespace

Kind KindOf(DevClass cls) {
    switch (cls) {
        case DevClass::WaveOut:
            return Kind::WaveOut;
        case DevClass::WaveIn:
            return Kind::WaveIn;
        case DevClass::MidiOut:
            return Kind::MidiOut;
        case DevClass::MidiIn:
            return Kind::MidiIn;
        case DevClass::Mixer:
            return Kind::Mixer;
        case DevClass::Aux:
            break;
    }
    return Kind::Driver;  // auxiliary devices have no handles
}

// The result shares ownership, so a caller can go on using the object even if another thread
// closes the handle meanwhile.
std::shared_ptr<OpenDevice> LookupDevice(DevClass cls, const void* handle) {
    // KindOf maps auxiliary devices to Kind::Driver, so without this check a driver handle could
    // be looked up as an auxiliary device.
    if (cls == DevClass::Aux) return nullptr;
    return Handles::Get().LookupAs<OpenDevice>(KindOf(cls), handle);
}

MMRESULT ResolveDevice(DevClass cls, UINT_PTR idOrHandle, const Device** device,
                       DWORD_PTR* instance, UINT* id) {
    *instance = 0;
    // Values below 0x10000 are taken as device ids and larger ones as handles, so 3 is an id and
    // 0x20000 a handle. The mapper id is numerically large and has to be excluded first.
    if (idOrHandle >= 0x10000 && !IsMapperId(idOrHandle)) {
        auto open = LookupDevice(cls, reinterpret_cast<const void*>(idOrHandle));
        if (!open) return MMSYSERR_INVALHANDLE;
        *device = FindDevice(cls, open->id);
        *instance = open->instance;
        if (id) *id = open->id;
        // The caller passed a handle, so a device that can no longer be found is reported as a bad
        // handle, not as a bad id.
        return *device ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    }
    // The mapper stands for device 0. With no devices at all it answers MMSYSERR_NODRIVER, while
    // an ordinary id gets MMSYSERR_BADDEVICEID.
    UINT n = IsMapperId(idOrHandle) ? 0 : static_cast<UINT>(idOrHandle);
    if (IsMapperId(idOrHandle) && Devices(cls).empty()) return MMSYSERR_NODRIVER;
    *device = FindDevice(cls, n);
    if (id) *id = n;
    return *device ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
}

// Bit n of the allowed mask permits callback type n. CALLBACK_FUNCTION is 0x00030000, which shifts
// down to 3, so the mask must contain 8.
bool CallbackKindAllowed(DWORD flags, unsigned allowed) {
    unsigned kind = (flags & CALLBACK_TYPEMASK) >> 16;
    return (allowed >> kind) & 1;
}

MMRESULT OpenHandle(DevClass cls, UINT id, void** handleOut,
                    const std::function<DWORD(OpenDevice&, void* handle)>& send) {
    const Device* device = FindDevice(cls, id);
    if (!device) return MMSYSERR_BADDEVICEID;
    auto open = std::make_shared<OpenDevice>();
    open->cls = cls;
    open->id = id;
    open->device = *device;
    // The handle has to exist before the open message is sent, because send receives it and the
    // driver may already report it in the open notification.
    uintptr_t value = Handles::Get().Insert(KindOf(cls), open);
    if (!value) return MMSYSERR_NOMEM;
    auto* handle = reinterpret_cast<void*>(value);
    DWORD result = send(*open, handle);
    if (result != MMSYSERR_NOERROR) {
        // A refused open must not leave a live handle behind. The caller's handle variable is
        // written only on success.
        Handles::Get().Remove(KindOf(cls), value);
        return result;
    }
    *handleOut = handle;
    FlushCallbacks();  // the open notification arrives before the open returns
    return MMSYSERR_NOERROR;
}

MMRESULT CloseHandleOf(DevClass cls, const void* handle, UINT closeMsg) {
    auto open = LookupDevice(cls, handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    DWORD result = Send(*open, closeMsg, 0, 0);
    // If the driver refuses, for instance because buffers are still playing, the handle stays
    // valid and the caller can reset the device and close again.
    if (result == MMSYSERR_NOERROR)
        Handles::Get().Remove(KindOf(cls), reinterpret_cast<uintptr_t>(handle));
    // Runs after a refused close as well, so callbacks the driver made during the attempt have
    // finished before the result is returned.
    FlushCallbacks();
    return result;
}

MMRESULT HandleMessage(DevClass cls, const void* handle, UINT msg, DWORD_PTR p1, DWORD_PTR p2,
                       bool flushCallbacks) {
    auto open = LookupDevice(cls, handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    DWORD result = Send(*open, msg, p1, p2);
    // Requested for messages that hand buffers back. The flush happens whatever the driver
    // answered.
    if (flushCallbacks) FlushCallbacks();
    return result;
}

// Volume and pitch words: by handle, or by device id for the volume.
MMRESULT DeviceValue(DevClass cls, const void* handleOrId, UINT msg, DWORD_PTR p1) {
    const Device* device = nullptr;
    DWORD_PTR instance = 0;
    MMRESULT rc =
        ResolveDevice(cls, reinterpret_cast<UINT_PTR>(handleOrId), &device, &instance, nullptr);
    if (rc != MMSYSERR_NOERROR) return rc;
    // The instance is 0 when a plain id was given, and the open device's own value when a handle
    // was given.
    return device->proc(device->local, msg, instance, p1, 0);
}

MMRESULT PrepareHeader(DevClass cls, const void* handle, void* header, UINT size, UINT minSize,
                       UINT msg) {
    auto open = LookupDevice(cls, handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!header || size < minSize) return MMSYSERR_INVALPARAM;
    // Preparing twice succeeds without asking the driver again.
    if (FlagsOf(header) & WHDR_PREPARED) return MMSYSERR_NOERROR;
    DWORD result = Send(*open, msg, reinterpret_cast<DWORD_PTR>(header), size);
    // The driver gets the first chance to prepare the header. If it doesn't support the message,
    // the flag is set here instead; if it does, setting the flag is left to the driver, and other
    // errors pass through unchanged.
    if (result == MMSYSERR_NOTSUPPORTED) {
        FlagsOf(header) |= WHDR_PREPARED;
        result = MMSYSERR_NOERROR;
    }
    return result;
}

// The queue flag and the error are parameters because they differ by class: WHDR_INQUEUE is 0x10
// while MHDR_INQUEUE is 4. The prepared flag is 2 in both, so one constant serves.
MMRESULT UnprepareHeader(DevClass cls, const void* handle, void* header, UINT size, UINT minSize,
                         UINT msg, DWORD inQueueFlag, MMRESULT stillPlaying) {
    auto open = LookupDevice(cls, handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!header || size < minSize) return MMSYSERR_INVALPARAM;
    // A header that was never prepared counts as success, and the driver isn't called.
    if (!(FlagsOf(header) & WHDR_PREPARED)) return MMSYSERR_NOERROR;
    // A queued buffer still belongs to the driver, so it is refused before any message is sent and
    // its flags stay as they are.
    if (FlagsOf(header) & inQueueFlag) return stillPlaying;
    DWORD result = Send(*open, msg, reinterpret_cast<DWORD_PTR>(header), size);
    // Mirrors PrepareHeader: where the driver leaves the work to this layer, only the prepared bit
    // is cleared and the other flags are kept.
    if (result == MMSYSERR_NOTSUPPORTED) {
        FlagsOf(header) &= ~static_cast<DWORD>(WHDR_PREPARED);
        result = MMSYSERR_NOERROR;
    }
    return result;
}

MMRESULT SendHeader(DevClass cls, const void* handle, void* header, UINT size, UINT minSize,
                    UINT msg, MMRESULT unprepared) {
    auto open = LookupDevice(cls, handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!header || size < minSize) return MMSYSERR_INVALPARAM;
    // The driver sees only prepared headers. The caller supplies the error because wave and MIDI
    // devices use different codes for it.
    if (!(FlagsOf(header) & WHDR_PREPARED)) return unprepared;
    return Send(*open, msg, reinterpret_cast<DWORD_PTR>(header), size);
}

MMRESULT GetCapsW(DevClass cls, UINT_PTR idOrHandle, void* caps, UINT size, UINT msg) {
    if (!caps) return MMSYSERR_INVALPARAM;
    const Device* device = nullptr;
    DWORD_PTR instance = 0;
    MMRESULT rc = ResolveDevice(cls, idOrHandle, &device, &instance);
    if (rc != MMSYSERR_NOERROR) return rc;
    // Checked after the device is resolved, so a size of 0 still reports a bad id or handle but
    // writes nothing.
    if (size == 0) return MMSYSERR_NOERROR;
    return device->proc(device->local, msg, instance, reinterpret_cast<DWORD_PTR>(caps), size);
}

// The source is read up to its terminator or wideChars, whichever comes first, so a completely
// filled name field is fine. The target size must be at least 1, because one place is reserved for
// the terminator.
void NameToAnsi(const WCHAR* wide, size_t wideChars, CHAR* ansi, size_t chars) {
    size_t n = 0;
    while (n < wideChars && wide[n]) ++n;
    std::string text = zel::text::WideToAnsi(std::u16string_view(wide, n));
    if (text.size() > chars - 1) text.resize(chars - 1);
    // Clearing the whole field supplies the terminator and leaves no old bytes behind a short
    // name.
    std::memset(ansi, 0, chars);
    std::memcpy(ansi, text.data(), text.size());
}

// The counterpart of NameToAnsi. The target size counts characters, so clearing and copying
// multiply by sizeof(WCHAR).
void NameToWide(const CHAR* ansi, size_t ansiChars, WCHAR* wide, size_t chars) {
    size_t n = 0;
    while (n < ansiChars && ansi[n]) ++n;
    std::u16string text = zel::text::AnsiToWide(std::string_view(ansi, n));
    if (text.size() > chars - 1) text.resize(chars - 1);
    std::memset(wide, 0, chars * sizeof(WCHAR));
    std::memcpy(wide, text.data(), text.size() * sizeof(WCHAR));
}

namespace {

// The general codes are tried first and apply to every class. Wave and MIDI codes are looked up
// only under their own base, so a MIDI code asked for with WAVERR_BASE finds nothing. Null means
// the number is unknown, which both ErrorText functions turn into MMSYSERR_BADERRNUM.
const char* ErrorText(MMRESULT error, UINT classBase) {
    switch (error) {
        case MMSYSERR_NOERROR:
            return "The specified command was carried out.";
        case MMSYSERR_ERROR:
            return "Undefined external error.";
        case MMSYSERR_BADDEVICEID:
            return "A device ID has been used that is out of range for your system.";
        case MMSYSERR_NOTENABLED:
            return "The driver was not enabled.";
        case MMSYSERR_ALLOCATED:
            return "The specified device is already in use.  Wait until it is free, and then try "
                   "again.";
        case MMSYSERR_INVALHANDLE:
            return "The specified device handle is invalid.";
        case MMSYSERR_NODRIVER:
            return "There is no driver installed on your system.";
        case MMSYSERR_NOMEM:
            return "There is not enough memory available for this task.  Quit one or more "
                   "applications to increase available memory, and then try again.";
        case MMSYSERR_NOTSUPPORTED:
            return "This function is not supported.  Use the Capabilities function to determine "
                   "which functions and messages the driver supports.";
        case MMSYSERR_BADERRNUM:
            return "An error number was specified that is not defined in the system.";
        case MMSYSERR_INVALFLAG:
            return "An invalid flag was passed to a system function.";
        case MMSYSERR_INVALPARAM:
            return "An invalid parameter was passed to a system function.";
        case MMSYSERR_HANDLEBUSY:
            return "The specified handle is being used simultaneously by another thread (eg "
                   "callback).";
        case MMSYSERR_INVALIDALIAS:
            return "The specified alias was not found.";
        case MMSYSERR_BADDB:
            return "The registry database is corrupt.";
        case MMSYSERR_KEYNOTFOUND:
            return "The specified registry key was not found.";
        case MMSYSERR_READERROR:
            return "The registry could not be opened or could not be read.";
        case MMSYSERR_WRITEERROR:
            return "The registry could not be written to.";
        case MMSYSERR_DELETEERROR:
            return "The specified registry key could not be deleted.";
        case MMSYSERR_VALNOTFOUND:
            return "The specified registry key value could not be found.";
        case MMSYSERR_NODRIVERCB:
            return "The driver did not generate a valid OPEN callback.";
        case MMSYSERR_MOREDATA:
            return "More data is available.";
        default:
            break;
    }
    if (classBase == WAVERR_BASE) {
        switch (error) {
            case WAVERR_BADFORMAT:
                return "The specified format is not supported or cannot be translated.  Use the "
                       "Capabilities function to determine the supported formats.";
            case WAVERR_STILLPLAYING:
                return "Cannot perform this operation while media data is still playing.  Reset "
                       "the device, or wait until the data is finished playing.";
            case WAVERR_UNPREPARED:
                return "The wave header was not prepared.  Use the Prepare function to prepare the "
                       "header, and then try again.";
            case WAVERR_SYNC:
                return "Cannot open the device without using the WAVE_ALLOWSYNC flag.  Use the "
                       "flag, and then try again.";
            default:
                break;
        }
    } else if (classBase == MIDIERR_BASE) {
        switch (error) {
            case MIDIERR_UNPREPARED:
                return "The MIDI header was not prepared.  Use the Prepare function to prepare the "
                       "header, and then try again.";
            case MIDIERR_STILLPLAYING:
                return "Cannot perform this operation while media data is still playing.  Reset "
                       "the device, or wait until the data is finished playing.";
            case MIDIERR_NOMAP:
                return "A MIDI map was not found.  There may be a problem with the driver, or the "
                       "MIDIMAP.CFG file may be corrupt or missing.";
            case MIDIERR_NOTREADY:
                return "The port is transmitting data to the device.  Wait until the data has been "
                       "transmitted, and then try again.";
            case MIDIERR_NODEVICE:
                return "The current MIDI Mapper setup refers to a MIDI device that is not "
                       "installed on the system.";
            case MIDIERR_INVALIDSETUP:
                return "The current MIDI setup is damaged.";
            case MIDIERR_BADOPENMODE:
                return "The operation is not supported in the mode the device was opened with.";
            case MIDIERR_DONT_CONTINUE:
                return "The MIDI input should stop sending data to the callback.";
            default:
                break;
        }
    }
    return nullptr;
}

}  // namespace

MMRESULT ErrorTextA(MMRESULT error, UINT classBase, LPSTR text, UINT chars) {
    if (!text) return MMSYSERR_INVALPARAM;
    const char* message = ErrorText(error, classBase);
    if (!message) return MMSYSERR_BADERRNUM;
    // The number is checked before the buffer size, so an unknown error is reported even when
    // there is no room for text.
    if (chars == 0) return MMSYSERR_NOERROR;
    // Long text is cut, not refused. A buffer of 4 receives "The" and a terminator, and the call
    // still succeeds.
    size_t n = std::min<size_t>(std::strlen(message), chars - 1);
    std::memcpy(text, message, n);
    text[n] = '\0';
    return MMSYSERR_NOERROR;
}

MMRESULT ErrorTextW(MMRESULT error, UINT classBase, LPWSTR text, UINT chars) {
    if (!text) return MMSYSERR_INVALPARAM;
    const char* message = ErrorText(error, classBase);
    if (!message) return MMSYSERR_BADERRNUM;
    if (chars == 0) return MMSYSERR_NOERROR;
    // The table holds narrow text, so it is widened first. The limit then counts wide characters,
    // not bytes.
    std::u16string wide = zel::text::AnsiToWide(message);
    size_t n = std::min<size_t>(wide.size(), chars - 1);
    std::memcpy(text, wide.data(), n * sizeof(WCHAR));
    text[n] = u'\0';
    return MMSYSERR_NOERROR;
}

MMRESULT GetDeviceId(DevClass cls, const void* handle, LPUINT id) {
    auto open = LookupDevice(cls, handle);
    // The handle is checked before the output pointer, so when both are bad the caller gets the
    // handle error.
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!id) return MMSYSERR_INVALPARAM;
    *id = open->id;
    return MMSYSERR_NOERROR;
}

}  // namespace zel::winmm
