// The mixer interface: mixer*. Mixer objects may be named by a mixer id or handle, or by a
// wave, MIDI or auxiliary device whose driver also provides a mixer.
#include <cstring>
#include <vector>

#include "callbacks.h"
#include "devices.h"

using namespace zel::winmm;

namespace {

// Resolves whatever names a mixer to one driver entry and passes the mixer calls on to it.
// ResolveMixer reads the object type from the top four bits of the flags and fills a MixerRef,
// through which MixerMessage calls the driver. The wide line and control functions check sizes and
// the query first, then send only the query bits along. Their ANSI forms build a wide request,
// call the wide function and convert the answer only when it succeeds. This mask picks out the
// object type, apart from the callback and query bits.
constexpr DWORD kObjectTypeMask = 0xF0000000;
// Task and event callbacks are refused for mixers, although the MIDI opens take them.
constexpr unsigned kMixerCallbacks = (1u << DCB_NULL) | (1u << DCB_WINDOW) | (1u << DCB_FUNCTION);

struct MixerRef {
    const Device* device = nullptr;
    // Stays 0 unless the mixer was named by an open mixer handle.
    DWORD_PTR instance = 0;
    UINT id = 0;
};

MMRESULT ResolveMixer(HMIXEROBJ object, DWORD flags, MixerRef* ref) {
    auto value = reinterpret_cast<UINT_PTR>(object);
    DWORD type = flags & kObjectTypeMask;
    DevClass cls;
    // With the handle bit taken off, ids and handles of a kind share one case:
    // MIXER_OBJECTF_HWAVEIN, 0xA0000000, becomes MIXER_OBJECTF_WAVEIN, 0x20000000, and byHandle
    // keeps the difference.
    switch (type & ~MIXER_OBJECTF_HANDLE) {
        case MIXER_OBJECTF_MIXER:
            cls = DevClass::Mixer;
            break;
        case MIXER_OBJECTF_WAVEOUT:
            cls = DevClass::WaveOut;
            break;
        case MIXER_OBJECTF_WAVEIN:
            cls = DevClass::WaveIn;
            break;
        case MIXER_OBJECTF_MIDIOUT:
            cls = DevClass::MidiOut;
            break;
        case MIXER_OBJECTF_MIDIIN:
            cls = DevClass::MidiIn;
            break;
        case MIXER_OBJECTF_AUX:
            cls = DevClass::Aux;
            break;
        default:
            return MMSYSERR_INVALFLAG;
    }
    bool byHandle = type & MIXER_OBJECTF_HANDLE;
    // Kind has no auxiliary entry, so there is no such handle to look up.
    if (cls == DevClass::Aux && byHandle) return MMSYSERR_INVALFLAG;
    if (cls == DevClass::Mixer) {
        if (byHandle) {
            auto open = LookupDevice(DevClass::Mixer, object);
            if (!open) return MMSYSERR_INVALHANDLE;
            ref->device = FindDevice(DevClass::Mixer, open->id);
            ref->instance = open->instance;
            ref->id = open->id;
            return MMSYSERR_NOERROR;
        }
        ref->device = FindDevice(DevClass::Mixer, static_cast<UINT>(value));
        ref->id = static_cast<UINT>(value);
        // The casts above keep only 32 bits: 0x100000000 would become 0 and find the first mixer,
        // so the full value is tested too.
        if (value > 0xFFFFFFFFu || !ref->device) return MMSYSERR_BADDEVICEID;
        return MMSYSERR_NOERROR;
    }
    // Another device: the mixer of its driver.
    HMODULE module = nullptr;
    if (byHandle) {
        auto open = LookupDevice(cls, object);
        if (!open) return MMSYSERR_INVALHANDLE;
        module = open->device.module;
    } else {
        const Device* device = FindDevice(cls, static_cast<UINT>(value));
        if (!device) return MMSYSERR_BADDEVICEID;
        module = device->module;
    }
    // Devices of one driver share its module handle. The first mixer with that module is taken,
    // and its position in the list is the mixer id.
    auto& mixers = Devices(DevClass::Mixer);
    for (UINT i = 0; i < mixers.size(); ++i) {
        if (mixers[i].module == module) {
            ref->device = &mixers[i];
            ref->id = i;
            return MMSYSERR_NOERROR;
        }
    }
    return MMSYSERR_NODRIVER;
}

MMRESULT MixerMessage(HMIXEROBJ object, DWORD flags, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    MixerRef ref;
    MMRESULT rc = ResolveMixer(object, flags, &ref);
    if (rc != MMSYSERR_NOERROR) return rc;
    return ref.device->proc(ref.device->local, msg, ref.instance, p1, p2);
}

void ControlToAnsi(const MIXERCONTROLW& w, MIXERCONTROLA* a) {
    // The ANSI record's own size, since its name fields take fewer bytes than the wide ones.
    a->cbStruct = sizeof(MIXERCONTROLA);
    a->dwControlID = w.dwControlID;
    a->dwControlType = w.dwControlType;
    a->fdwControl = w.fdwControl;
    a->cMultipleItems = w.cMultipleItems;
    NameToAnsi(w.szShortName, MIXER_SHORT_NAME_CHARS, a->szShortName, MIXER_SHORT_NAME_CHARS);
    NameToAnsi(w.szName, MIXER_LONG_NAME_CHARS, a->szName, MIXER_LONG_NAME_CHARS);
    // Bounds and Metrics hold numbers only, with the same layout in both records, so their bytes
    // can be copied as they are.
    std::memcpy(&a->Bounds, &w.Bounds, sizeof a->Bounds);
    std::memcpy(&a->Metrics, &w.Metrics, sizeof a->Metrics);
}

}  // namespace

UINT WINAPI mixerGetNumDevs(void) {
    return static_cast<UINT>(Devices(DevClass::Mixer).size());
}

MMRESULT WINAPI mixerGetDevCapsW(UINT_PTR id, LPMIXERCAPSW caps, UINT size) {
    return GetCapsW(DevClass::Mixer, id, caps, size, MXDM_GETDEVCAPS);
}

MMRESULT WINAPI mixerGetDevCapsA(UINT_PTR id, LPMIXERCAPSA caps, UINT size) {
    return GetCapsA<MIXERCAPSW>(DevClass::Mixer, id, caps, size, MXDM_GETDEVCAPS,
                                [](const MIXERCAPSW& w, MIXERCAPSA& a) {
                                    a.fdwSupport = w.fdwSupport;
                                    a.cDestinations = w.cDestinations;
                                });
}

MMRESULT WINAPI mixerOpen(LPHMIXER phmx, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                          DWORD flags) {
    if (!phmx) return MMSYSERR_INVALPARAM;
    *phmx = nullptr;
    if (!CallbackKindAllowed(flags, kMixerCallbacks)) return MMSYSERR_INVALFLAG;
    MixerRef ref;
    // id may also name a wave, MIDI or auxiliary device when the flags carry such a type; ref.id
    // is then its driver's mixer. Handle values fit in 32 bits, so one can be passed in the UINT.
    MMRESULT rc = ResolveMixer(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(id)),
                               flags & kObjectTypeMask, &ref);
    if (rc != MMSYSERR_NOERROR) return rc;
    return OpenHandle(DevClass::Mixer, ref.id, reinterpret_cast<void**>(phmx),
                      [&](OpenDevice& open, void* h) -> DWORD {
                          MIXEROPENDESC desc{};
                          desc.hmx = static_cast<HMIXER>(h);
                          desc.dwCallback = callback;
                          desc.dwInstance = instance;
                          // Only the callback type goes to the driver; the object type bits have
                          // done their work in ResolveMixer.
                          return SendOpen(open, MXDM_OPEN, reinterpret_cast<DWORD_PTR>(&desc),
                                          flags & CALLBACK_TYPEMASK);
                      });
}

MMRESULT WINAPI mixerClose(HMIXER hmx) {
    return CloseHandleOf(DevClass::Mixer, hmx, MXDM_CLOSE);
}

DWORD WINAPI mixerMessage(HMIXER hmx, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
    // Accepts a mixer handle or a mixer id, as the other mixer functions do.
    auto value = reinterpret_cast<UINT_PTR>(hmx);
    // Handle values start at 0x10000 because the generation in their upper half is at least 1:
    // 0x00010001 is looked up as a handle, 2 as an id.
    DWORD flags = value >= 0x10000 ? MIXER_OBJECTF_HMIXER : MIXER_OBJECTF_MIXER;
    return MixerMessage(reinterpret_cast<HMIXEROBJ>(hmx), flags, msg, p1, p2);
}

// Gives the mixer behind any object that ResolveMixer accepts, such as the one belonging to a wave
// handle; *id stays untouched on failure.
MMRESULT WINAPI mixerGetID(HMIXEROBJ object, UINT* id, DWORD flags) {
    if (!id) return MMSYSERR_INVALPARAM;
    MixerRef ref;
    MMRESULT rc = ResolveMixer(object, flags, &ref);
    if (rc == MMSYSERR_NOERROR) *id = ref.id;
    return rc;
}

MMRESULT WINAPI mixerGetLineInfoW(HMIXEROBJ object, LPMIXERLINEW line, DWORD flags) {
    // A larger cbStruct passes, but a smaller one is refused, since the driver would write past
    // the caller's record.
    if (!line || line->cbStruct < sizeof(MIXERLINEW)) return MMSYSERR_INVALPARAM;
    DWORD query = flags & MIXER_GETLINEINFOF_QUERYMASK;
    // MIXER_GETLINEINFOF_TARGETTYPE, 4, is the highest query, so 5 and up are refused before the
    // mixer is even resolved.
    if (query > MIXER_GETLINEINFOF_TARGETTYPE) return MMSYSERR_INVALFLAG;
    return MixerMessage(object, flags, MXDM_GETLINEINFO, reinterpret_cast<DWORD_PTR>(line), query);
}

MMRESULT WINAPI mixerGetLineInfoA(HMIXEROBJ object, LPMIXERLINEA line, DWORD flags) {
    if (!line || line->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
    MIXERLINEW w{};
    w.cbStruct = sizeof w;
    // Depending on the query, the search key is the destination and source, the line id, the
    // component type or the target, so all of them are copied whatever the flags ask.
    w.dwDestination = line->dwDestination;
    w.dwSource = line->dwSource;
    w.dwLineID = line->dwLineID;
    w.dwComponentType = line->dwComponentType;
    w.Target.dwType = line->Target.dwType;
    w.Target.dwDeviceID = line->Target.dwDeviceID;
    w.Target.wMid = line->Target.wMid;
    w.Target.wPid = line->Target.wPid;
    w.Target.vDriverVersion = line->Target.vDriverVersion;
    NameToWide(line->Target.szPname, MAXPNAMELEN, w.Target.szPname, MAXPNAMELEN);
    MMRESULT rc = mixerGetLineInfoW(object, &w, flags);
    if (rc != MMSYSERR_NOERROR) return rc;
    line->cbStruct = sizeof(MIXERLINEA);
    line->dwDestination = w.dwDestination;
    line->dwSource = w.dwSource;
    line->dwLineID = w.dwLineID;
    line->fdwLine = w.fdwLine;
    line->dwUser = w.dwUser;
    line->dwComponentType = w.dwComponentType;
    line->cChannels = w.cChannels;
    line->cConnections = w.cConnections;
    line->cControls = w.cControls;
    NameToAnsi(w.szShortName, MIXER_SHORT_NAME_CHARS, line->szShortName, MIXER_SHORT_NAME_CHARS);
    NameToAnsi(w.szName, MIXER_LONG_NAME_CHARS, line->szName, MIXER_LONG_NAME_CHARS);
    line->Target.dwType = w.Target.dwType;
    line->Target.dwDeviceID = w.Target.dwDeviceID;
    line->Target.wMid = w.Target.wMid;
    line->Target.wPid = w.Target.wPid;
    line->Target.vDriverVersion = w.Target.vDriverVersion;
    NameToAnsi(w.Target.szPname, MAXPNAMELEN, line->Target.szPname, MAXPNAMELEN);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetLineControlsW(HMIXEROBJ object, LPMIXERLINECONTROLSW controls,
                                      DWORD flags) {
    if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSW)) return MMSYSERR_INVALPARAM;
    DWORD query = flags & MIXER_GETLINECONTROLSF_QUERYMASK;
    if (query > MIXER_GETLINECONTROLSF_ONEBYTYPE) return MMSYSERR_INVALFLAG;
    if (controls->cbmxctrl < sizeof(MIXERCONTROLW) || !controls->pamxctrl)
        return MMSYSERR_INVALPARAM;
    if (query == MIXER_GETLINECONTROLSF_ALL && controls->cControls == 0) return MMSYSERR_INVALPARAM;
    return MixerMessage(object, flags, MXDM_GETLINECONTROLS, reinterpret_cast<DWORD_PTR>(controls),
                        query);
}

MMRESULT WINAPI mixerGetLineControlsA(HMIXEROBJ object, LPMIXERLINECONTROLSA controls,
                                      DWORD flags) {
    if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSA)) return MMSYSERR_INVALPARAM;
    if (controls->cbmxctrl < sizeof(MIXERCONTROLA) || !controls->pamxctrl)
        return MMSYSERR_INVALPARAM;
    DWORD query = flags & MIXER_GETLINECONTROLSF_QUERYMASK;
    // A query for one control yields a single entry whatever cControls says. For the ALL query
    // cControls is the array length, so 0 would leave nothing to fill.
    DWORD count = query == MIXER_GETLINECONTROLSF_ALL ? controls->cControls : 1;
    if (count == 0) return MMSYSERR_INVALPARAM;
    std::vector<MIXERCONTROLW> wide(count);
    MIXERLINECONTROLSW w{};
    w.cbStruct = sizeof w;
    w.dwLineID = controls->dwLineID;
    // dwControlID shares its storage with dwControlType, so this copy serves the queries by id and
    // by type.
    w.dwControlID = controls->dwControlID;
    w.cControls = controls->cControls;
    w.cbmxctrl = sizeof(MIXERCONTROLW);
    w.pamxctrl = wide.data();
    MMRESULT rc = mixerGetLineControlsW(object, &w, flags);
    if (rc != MMSYSERR_NOERROR) return rc;
    // A query by control id does not need the line, so the line id found goes back to the caller.
    controls->dwLineID = w.dwLineID;
    auto* out = reinterpret_cast<char*>(controls->pamxctrl);
    // Steps by the caller's cbmxctrl, which may exceed sizeof(MIXERCONTROLA): at 160 bytes the
    // third control starts at byte 320.
    for (DWORD i = 0; i < count; ++i)
        ControlToAnsi(wide[i], reinterpret_cast<MIXERCONTROLA*>(out + i * controls->cbmxctrl));
    controls->cbmxctrl = sizeof(MIXERCONTROLA);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetControlDetailsW(HMIXEROBJ object, LPMIXERCONTROLDETAILS details,
                                        DWORD flags) {
    if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || !details->paDetails)
        return MMSYSERR_INVALPARAM;
    DWORD query = flags & MIXER_GETCONTROLDETAILSF_QUERYMASK;
    if (query > MIXER_GETCONTROLDETAILSF_LISTTEXT) return MMSYSERR_INVALFLAG;
    return MixerMessage(object, flags, MXDM_GETCONTROLDETAILS, reinterpret_cast<DWORD_PTR>(details),
                        query);
}

MMRESULT WINAPI mixerGetControlDetailsA(HMIXEROBJ object, LPMIXERCONTROLDETAILS details,
                                        DWORD flags) {
    if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || !details->paDetails)
        return MMSYSERR_INVALPARAM;
    // Only the list text records contain characters; the other details have one layout for both
    // forms and go straight through.
    if ((flags & MIXER_GETCONTROLDETAILSF_QUERYMASK) != MIXER_GETCONTROLDETAILSF_LISTTEXT)
        return mixerGetControlDetailsW(object, details, flags);
    if (details->cbDetails < sizeof(MIXERCONTROLDETAILS_LISTTEXTA)) return MMSYSERR_INVALPARAM;
    // One record for each item of each channel: 2 channels with 3 items make 6. A control without
    // multiple items has 0 there and still needs one record per channel.
    DWORD count = details->cChannels * std::max<DWORD>(details->cMultipleItems, 1);
    std::vector<MIXERCONTROLDETAILS_LISTTEXTW> wide(count);
    // Working on a copy keeps the caller's record size and buffer pointer, which the conversion
    // below still needs.
    MIXERCONTROLDETAILS w = *details;
    w.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXTW);
    w.paDetails = wide.data();
    MMRESULT rc = mixerGetControlDetailsW(object, &w, flags);
    if (rc != MMSYSERR_NOERROR) return rc;
    auto* out = static_cast<char*>(details->paDetails);
    // Entries keep their order, and entry i lands at i times the caller's cbDetails, which may
    // exceed the ANSI record size.
    for (DWORD i = 0; i < count; ++i) {
        auto* a = reinterpret_cast<MIXERCONTROLDETAILS_LISTTEXTA*>(out + i * details->cbDetails);
        a->dwParam1 = wide[i].dwParam1;
        a->dwParam2 = wide[i].dwParam2;
        NameToAnsi(wide[i].szName, MIXER_LONG_NAME_CHARS, a->szName, MIXER_LONG_NAME_CHARS);
    }
    return MMSYSERR_NOERROR;
}

// One function serves ANSI and wide callers, as no text is converted; paDetails goes to the driver
// as given.
MMRESULT WINAPI mixerSetControlDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS details,
                                       DWORD flags) {
    if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || !details->paDetails)
        return MMSYSERR_INVALPARAM;
    DWORD query = flags & MIXER_SETCONTROLDETAILSF_QUERYMASK;
    if (query > MIXER_SETCONTROLDETAILSF_CUSTOM) return MMSYSERR_INVALFLAG;
    return MixerMessage(object, flags, MXDM_SETCONTROLDETAILS, reinterpret_cast<DWORD_PTR>(details),
                        query);
}
