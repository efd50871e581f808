// Format tags and formats: details, enumeration and suggestion. Without a driver handle the
// drivers are asked in priority order; each tag is listed by the first enabled driver that
// knows it, so a tag that several drivers offer (PCM) is not listed twice.
#include <cstring>
#include <set>

#include "manager.h"
#include "text.h"

using namespace zel::msacm;

namespace {

// Answers questions about format tags and formats by passing them to drivers as ACMDM messages.
// Targets picks the drivers for a call, and the shared templates then stop at the first good
// answer, compare all answers, or walk every tag and format for a callback. Driver messages use
// the wide records; for ANSI callers the result is converted on the way out. In the enumerations
// and in format details the caller's own record and buffer carry each result, so they are
// overwritten as the work goes on. Exceptions become MMSYSERR_NOMEM in Guard.
MMRESULT Guard(auto&& body) {
    try {
        return body();
    } catch (...) {
        return MMSYSERR_NOMEM;
    }
}

// The drivers a call works with: the one behind `had`, else every enabled driver. False when
// `had` is not a valid driver handle.
bool Targets(HACMDRIVER had, std::vector<std::shared_ptr<DriverId>>& out) {
    if (had) {
        auto d = LookupAs<Driver>(had, Kind::Driver);
        if (!d) return false;
        // A driver named by handle is used even if it is disabled; the enabled test applies only
        // to the general list.
        out = {d->id};
        return true;
    }
    for (auto& d : Drivers())
        if (d->enabled) out.push_back(d);
    // Succeeds with an empty list when nothing is enabled. Detail and suggest calls then report
    // ACMERR_NOTPOSSIBLE, and enumerations finish without a callback.
    return true;
}

std::vector<ACMFORMATTAGDETAILSW> TagsOf(DriverId& id) {
    std::vector<ACMFORMATTAGDETAILSW> out;
    // Asks for each tag by index. One that the driver fails to describe is left out, so the result
    // can be shorter than cFormatTags.
    for (DWORD i = 0; i < id.details.cFormatTags; ++i) {
        ACMFORMATTAGDETAILSW t{};
        t.cbStruct = sizeof t;
        t.dwFormatTagIndex = i;
        if (id.Send(ACMDM_FORMATTAG_DETAILS, reinterpret_cast<LPARAM>(&t),
                    ACM_FORMATTAGDETAILSF_INDEX) == 0)
            out.push_back(t);
    }
    return out;
}

template <class A>
void TagToAnsi(const ACMFORMATTAGDETAILSW& w, A* a) {
    // The block copy overwrites cbStruct with the wide size, so the caller's value is saved first
    // and put back. The fields before szFormatTag have the same layout in both records.
    DWORD cb = a->cbStruct;
    memcpy(a, &w, offsetof(ACMFORMATTAGDETAILSW, szFormatTag));
    a->cbStruct = cb;
    ToAnsi(w.szFormatTag, a->szFormatTag, sizeof a->szFormatTag);
}

MMRESULT TagDetails(HACMDRIVER had, ACMFORMATTAGDETAILSW* d, DWORD flags) {
    if (!d || d->cbStruct < sizeof *d) return MMSYSERR_INVALPARAM;
    DWORD query = flags & ACM_FORMATTAGDETAILSF_QUERYMASK;
    if (flags & ~ACM_FORMATTAGDETAILSF_QUERYMASK || query > ACM_FORMATTAGDETAILSF_LARGESTSIZE)
        return MMSYSERR_INVALFLAG;
    // An index has meaning only within one driver's list, so it needs a handle.
    if (query == ACM_FORMATTAGDETAILSF_INDEX && !had) return MMSYSERR_INVALHANDLE;
    std::vector<std::shared_ptr<DriverId>> drivers;
    if (!Targets(had, drivers)) return MMSYSERR_INVALHANDLE;
    // Stands if no driver answers, and then *d is left untouched.
    MMRESULT rc = ACMERR_NOTPOSSIBLE;
    ACMFORMATTAGDETAILSW best{};
    for (auto& id : drivers) {
        // Each driver gets a fresh copy of the query, so whatever a refusing driver wrote does not
        // reach the next one.
        ACMFORMATTAGDETAILSW t = *d;
        t.cbStruct = sizeof t;
        if (id->Send(ACMDM_FORMATTAG_DETAILS, reinterpret_cast<LPARAM>(&t), flags) != 0) continue;
        // For an index or tag query the first answer wins, which gives earlier drivers precedence.
        // A largest-size query has to hear them all.
        if (query != ACM_FORMATTAGDETAILSF_LARGESTSIZE) {
            *d = t;
            return MMSYSERR_NOERROR;
        }
        // The first answer is taken whatever its size, later ones only if strictly larger. Sizes
        // 16, 50 and 50 keep the second driver's record.
        if (rc != 0 || t.cbFormatSize > best.cbFormatSize) best = t;
        rc = MMSYSERR_NOERROR;
    }
    if (rc == 0) *d = best;
    return rc;
}

}  // namespace

MMRESULT WINAPI acmFormatTagDetailsW(HACMDRIVER had, LPACMFORMATTAGDETAILSW paftd,
                                     DWORD fdwDetails) {
    return Guard([&] { return TagDetails(had, paftd, fdwDetails); });
}

MMRESULT WINAPI acmFormatTagDetailsA(HACMDRIVER had, LPACMFORMATTAGDETAILSA paftd,
                                     DWORD fdwDetails) {
    return Guard([&]() -> MMRESULT {
        if (!paftd || paftd->cbStruct < sizeof *paftd) return MMSYSERR_INVALPARAM;
        ACMFORMATTAGDETAILSW w{};
        // Carries over the index and tag that the query may need. The name is output only and
        // stays zeroed.
        memcpy(&w, paftd, offsetof(ACMFORMATTAGDETAILSW, szFormatTag));
        w.cbStruct = sizeof w;
        if (MMRESULT rc = TagDetails(had, &w, fdwDetails)) return rc;
        TagToAnsi(w, paftd);
        return MMSYSERR_NOERROR;
    });
}

namespace {

template <class D, class CB>
MMRESULT TagEnum(HACMDRIVER had, D* d, CB cb, DWORD_PTR instance, DWORD flags) {
    if (!d || d->cbStruct < sizeof *d || !cb) return MMSYSERR_INVALPARAM;
    if (flags) return MMSYSERR_INVALFLAG;
    std::vector<std::shared_ptr<DriverId>> drivers;
    if (!Targets(had, drivers)) return MMSYSERR_INVALHANDLE;
    // Remembers tags across all drivers, so only the first driver in order that describes a tag
    // gets to report it.
    std::set<DWORD> seen;
    for (auto& id : drivers)
        for (auto& t : TagsOf(*id)) {
            if (!seen.insert(t.dwFormatTag).second) continue;
            // Decided at compile time by the character size of the caller's record, since the wide
            // record cannot be assigned to an ANSI one.
            if constexpr (sizeof(d->szFormatTag[0]) == 1)
                TagToAnsi(t, d);
            else
                *d = t;
            // A zero return stops the remaining tags and drivers and still counts as success.
            if (!cb(reinterpret_cast<HACMDRIVERID>(id->handle), d, instance,
                    id->details.fdwSupport))
                return MMSYSERR_NOERROR;
        }
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT WINAPI acmFormatTagEnumW(HACMDRIVER had, LPACMFORMATTAGDETAILSW paftd,
                                  ACMFORMATTAGENUMCBW fnCallback, DWORD_PTR dwInstance,
                                  DWORD fdwEnum) {
    return Guard([&] { return TagEnum(had, paftd, fnCallback, dwInstance, fdwEnum); });
}

MMRESULT WINAPI acmFormatTagEnumA(HACMDRIVER had, LPACMFORMATTAGDETAILSA paftd,
                                  ACMFORMATTAGENUMCBA fnCallback, DWORD_PTR dwInstance,
                                  DWORD fdwEnum) {
    return Guard([&] { return TagEnum(had, paftd, fnCallback, dwInstance, fdwEnum); });
}

namespace {

// Format details through the wide driver record; `d` is a caller's record (A or W).
template <class D>
MMRESULT Details(DriverId& id, D* d, DWORD flags) {
    ACMFORMATDETAILSW w{};
    w.cbStruct = sizeof w;
    w.dwFormatIndex = d->dwFormatIndex;
    w.dwFormatTag = d->dwFormatTag;
    // The driver writes the format straight into the caller's buffer, with cbwfx as its size. Only
    // the text and the support bits pass through w.
    w.pwfx = d->pwfx;
    w.cbwfx = d->cbwfx;
    if (MMRESULT rc = static_cast<MMRESULT>(
            id.Send(ACMDM_FORMAT_DETAILS, reinterpret_cast<LPARAM>(&w), flags)))
        return rc;
    d->fdwSupport = w.fdwSupport;
    // Taken from the format now in the buffer, so tag and format agree even if the caller left
    // dwFormatTag unset for an index query.
    d->dwFormatTag = d->pwfx->wFormatTag;
    if constexpr (sizeof(d->szFormat[0]) == 1)
        ToAnsi(w.szFormat, d->szFormat, sizeof d->szFormat);
    else
        memcpy(d->szFormat, w.szFormat, sizeof w.szFormat);
    return MMSYSERR_NOERROR;
}

template <class D>
MMRESULT FormatDetails(HACMDRIVER had, D* d, DWORD flags) {
    // PCMWAVEFORMAT is 16 bytes, two fewer than WAVEFORMATEX because it has no cbSize, so callers
    // with a plain PCM buffer are accepted.
    if (!d || d->cbStruct < sizeof *d || !d->pwfx || d->cbwfx < sizeof(PCMWAVEFORMAT))
        return MMSYSERR_INVALPARAM;
    DWORD query = flags & ACM_FORMATDETAILSF_QUERYMASK;
    if ((flags & ~ACM_FORMATDETAILSF_QUERYMASK) || query > ACM_FORMATDETAILSF_FORMAT)
        return MMSYSERR_INVALFLAG;
    if (query == ACM_FORMATDETAILSF_INDEX && !had) return MMSYSERR_INVALHANDLE;
    if (query == ACM_FORMATDETAILSF_FORMAT) {
        // Here the format is input. It must make sense and lie wholly inside the buffer before a
        // driver reads it.
        if (!Plausible(d->pwfx) || FormatSize(d->pwfx) > d->cbwfx) return MMSYSERR_INVALPARAM;
        // The format itself decides the tag; a different dwFormatTag from the caller is replaced.
        d->dwFormatTag = d->pwfx->wFormatTag;
    }
    std::vector<std::shared_ptr<DriverId>> drivers;
    if (!Targets(had, drivers)) return MMSYSERR_INVALHANDLE;
    MMRESULT rc = ACMERR_NOTPOSSIBLE;
    for (auto& id : drivers)
        if ((rc = Details(*id, d, flags)) == MMSYSERR_NOERROR) break;
    return rc;
}

template <class D, class CB>
MMRESULT FormatEnum(HACMDRIVER had, D* d, CB cb, DWORD_PTR instance, DWORD flags) {
    const DWORD known = ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_NCHANNELS |
                        ACM_FORMATENUMF_NSAMPLESPERSEC | ACM_FORMATENUMF_WBITSPERSAMPLE |
                        ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_SUGGEST |
                        ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_OUTPUT;
    if (!d || d->cbStruct < sizeof *d || !cb || !d->pwfx || d->cbwfx < sizeof(PCMWAVEFORMAT))
        return MMSYSERR_INVALPARAM;
    if (flags & ~known) return MMSYSERR_INVALFLAG;
    // Convert and suggest each give the buffer the role of a source format, and only one of them
    // may be asked for.
    if ((flags & (ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_SUGGEST)) ==
        (ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_SUGGEST))
        return MMSYSERR_INVALFLAG;
    // The caller's buffer is overwritten with each format, so the restrictions are kept apart.
    std::vector<BYTE> given(reinterpret_cast<BYTE*>(d->pwfx),
                            reinterpret_cast<BYTE*>(d->pwfx) + d->cbwfx);
    // Points into given, which must not be resized while want is in use.
    const auto& want = *reinterpret_cast<const WAVEFORMATEX*>(given.data());
    bool fromSource = flags & (ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_SUGGEST);
    // Plain restrictions read only the fields their flags name, but a source format is used as a
    // whole and so must be complete.
    if (fromSource && (!Plausible(&want) || FormatSize(&want) > d->cbwfx))
        return MMSYSERR_INVALPARAM;
    // Ends as a successful empty enumeration, before the driver handle is looked at.
    if (flags & ACM_FORMATENUMF_HARDWARE) return MMSYSERR_NOERROR;  // no hardware formats here
    std::vector<std::shared_ptr<DriverId>> drivers;
    if (!Targets(had, drivers)) return MMSYSERR_INVALHANDLE;
    std::set<DWORD> seen;
    for (auto& id : drivers)
        for (auto& t : TagsOf(*id)) {
            // Comes before the duplicate test, so seen holds only tags that passed the
            // restriction.
            if ((flags & ACM_FORMATENUMF_WFORMATTAG) && t.dwFormatTag != want.wFormatTag) continue;
            if (!seen.insert(t.dwFormatTag).second) continue;
            for (DWORD i = 0; i < t.cStandardFormats; ++i) {
                // Set again on every round, because Details and the callback work on the same
                // record and may have changed it.
                d->dwFormatIndex = i;
                d->dwFormatTag = t.dwFormatTag;
                d->fdwSupport = 0;
                // A format the driver cannot describe is passed over without ending the
                // enumeration.
                if (Details(*id, d, ACM_FORMATDETAILSF_INDEX) != MMSYSERR_NOERROR) continue;
                const WAVEFORMATEX& f = *d->pwfx;
                // The flags combine: with the channel and rate flags and a wish of 2 channels at
                // 44100 Hz, a format has to match both to be reported.
                if ((flags & ACM_FORMATENUMF_NCHANNELS) && f.nChannels != want.nChannels) continue;
                if ((flags & ACM_FORMATENUMF_NSAMPLESPERSEC) &&
                    f.nSamplesPerSec != want.nSamplesPerSec)
                    continue;
                if ((flags & ACM_FORMATENUMF_WBITSPERSAMPLE) &&
                    f.wBitsPerSample != want.wBitsPerSample)
                    continue;
                if (fromSource) {
                    if (f.wFormatTag == want.wFormatTag && FormatSize(&f) == FormatSize(&want) &&
                        memcmp(&f, &want, FormatSize(&f)) == 0)
                        continue;  // a format does not convert to itself
                    ACMDRVSTREAMINSTANCE si{};
                    si.cbStruct = sizeof si;
                    si.pwfxSrc = const_cast<WAVEFORMATEX*>(&want);
                    si.pwfxDst = d->pwfx;
                    // Only asks whether the conversion is possible, so no stream is left to close.
                    // Convert and suggest requests share this test.
                    si.fdwOpen = ACM_STREAMOPENF_QUERY;
                    if (id->Send(ACMDM_STREAM_OPEN, reinterpret_cast<LPARAM>(&si), 0) != 0)
                        continue;
                }
                // As with tags, a zero return ends the whole enumeration with success.
                if (!cb(reinterpret_cast<HACMDRIVERID>(id->handle), d, instance, d->fdwSupport))
                    return MMSYSERR_NOERROR;
            }
        }
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT WINAPI acmFormatDetailsW(HACMDRIVER had, LPACMFORMATDETAILSW pafd, DWORD fdwDetails) {
    return Guard([&] { return FormatDetails(had, pafd, fdwDetails); });
}

MMRESULT WINAPI acmFormatDetailsA(HACMDRIVER had, LPACMFORMATDETAILSA pafd, DWORD fdwDetails) {
    return Guard([&] { return FormatDetails(had, pafd, fdwDetails); });
}

MMRESULT WINAPI acmFormatEnumW(HACMDRIVER had, LPACMFORMATDETAILSW pafd,
                               ACMFORMATENUMCBW fnCallback, DWORD_PTR dwInstance, DWORD fdwEnum) {
    return Guard([&] { return FormatEnum(had, pafd, fnCallback, dwInstance, fdwEnum); });
}

MMRESULT WINAPI acmFormatEnumA(HACMDRIVER had, LPACMFORMATDETAILSA pafd,
                               ACMFORMATENUMCBA fnCallback, DWORD_PTR dwInstance, DWORD fdwEnum) {
    return Guard([&] { return FormatEnum(had, pafd, fnCallback, dwInstance, fdwEnum); });
}

MMRESULT WINAPI acmFormatSuggest(HACMDRIVER had, LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX pwfxDst,
                                 DWORD cbwfxDst, DWORD fdwSuggest) {
    return Guard([&]() -> MMRESULT {
        if (!pwfxSrc || !pwfxDst || cbwfxDst < sizeof(PCMWAVEFORMAT)) return MMSYSERR_INVALPARAM;
        if (fdwSuggest & ~ACM_FORMATSUGGESTF_TYPEMASK) return MMSYSERR_INVALFLAG;
        // A source format that makes no sense is reported as having no suggestion, not as a bad
        // parameter.
        if (!Plausible(pwfxSrc)) return ACMERR_NOTPOSSIBLE;
        std::vector<std::shared_ptr<DriverId>> drivers;
        if (!Targets(had, drivers)) return MMSYSERR_INVALHANDLE;
        // Each driver works on a copy, so a refusing driver leaves nothing behind.
        std::vector<BYTE> buffer(std::max<DWORD>(cbwfxDst, sizeof(WAVEFORMATEX)));
        for (auto& id : drivers) {
            // Refilled for every driver, since these fields carry the caller's wishes named by
            // fdwSuggest and an earlier driver may have changed them.
            memcpy(buffer.data(), pwfxDst, std::min<size_t>(cbwfxDst, sizeof(WAVEFORMATEX)));
            ACMDRVFORMATSUGGEST s{};
            s.cbStruct = sizeof s;
            s.fdwSuggest = fdwSuggest;
            s.pwfxSrc = pwfxSrc;
            s.cbwfxSrc = FormatSize(pwfxSrc);
            s.pwfxDst = reinterpret_cast<WAVEFORMATEX*>(buffer.data());
            // The caller's real size, not the size of the working buffer.
            s.cbwfxDst = cbwfxDst;
            if (id->Send(ACMDM_FORMAT_SUGGEST, reinterpret_cast<LPARAM>(&s), 0) != 0) continue;
            // Copies no more than the caller has room for and no more than the suggested format
            // occupies. With cbwfxDst 16, at most 16 bytes go back.
            memcpy(pwfxDst, buffer.data(), std::min<size_t>(cbwfxDst, FormatSize(s.pwfxDst)));
            return MMSYSERR_NOERROR;
        }
        return ACMERR_NOTPOSSIBLE;
    });
}
