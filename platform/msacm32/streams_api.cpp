// Conversion streams: opening (through the given driver or the first that accepts the pair of
// formats), sizes, header preparation and synchronous conversion.
#include <algorithm>
#include <cstring>

#include "manager.h"

using namespace zel::msacm;

namespace {

// Keeps C++ exceptions, such as a failed allocation, from crossing the API boundary. Locks taken
// inside the body are released by unwinding before the error code is returned.
MMRESULT Guard(auto&& body) {
    try {
        return body();
    } catch (...) {
        return MMSYSERR_NOMEM;
    }
}

// Other formats bring their extra bytes: cbSize 2 gives 18 + 2 = 20 bytes, all copied. For PCM 18
// bytes are allocated but only 16 copied, so the result can still be used as a full WAVEFORMATEX.
std::vector<BYTE> Copy(const WAVEFORMATEX* w) {
    // PCM records may be the 16-byte PCMWAVEFORMAT: cbSize is not read for them.
    std::vector<BYTE> out(sizeof(WAVEFORMATEX) +
                          (w->wFormatTag == WAVE_FORMAT_PCM ? 0 : w->cbSize));
    memcpy(out.data(), w, FormatSize(w));
    if (w->wFormatTag == WAVE_FORMAT_PCM) reinterpret_cast<WAVEFORMATEX*>(out.data())->cbSize = 0;
    return out;
}

}  // namespace

// Checks the arguments, gathers candidate drivers, then offers each the same instance record until
// one accepts. If all refuse, the answer is ACMERR_NOTPOSSIBLE, whatever error the drivers gave.
MMRESULT WINAPI acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX pwfxSrc,
                              LPWAVEFORMATEX pwfxDst, LPWAVEFILTER pwfltr, DWORD_PTR dwCallback,
                              DWORD_PTR dwInstance, DWORD fdwOpen) {
    return Guard([&]() -> MMRESULT {
        const DWORD known = ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_ASYNC |
                            ACM_STREAMOPENF_NONREALTIME | CALLBACK_TYPEMASK;
        if (fdwOpen & ~known) return MMSYSERR_INVALFLAG;
        bool query = fdwOpen & ACM_STREAMOPENF_QUERY;
        // Cleared early, so any failure past the flag check leaves the caller with a null handle.
        if (phas) *phas = nullptr;
        if ((!phas && !query) || !pwfxSrc || !pwfxDst) return MMSYSERR_INVALPARAM;
        // Conversions run synchronously; no driver here offers asynchronous work.
        if ((fdwOpen & ACM_STREAMOPENF_ASYNC) || dwCallback) return ACMERR_NOTPOSSIBLE;
        if (!Plausible(pwfxSrc) || !Plausible(pwfxDst)) return ACMERR_NOTPOSSIBLE;
        std::vector<std::shared_ptr<DriverId>> drivers;
        // A given driver handle is the only candidate and its enabled flag is not consulted;
        // without one, the enabled drivers are tried in priority order.
        if (had) {
            auto d = LookupAs<Driver>(had, Kind::Driver);
            if (!d) return MMSYSERR_INVALHANDLE;
            drivers = {d->id};
        } else {
            for (auto& d : Drivers())
                if (d->enabled) drivers.push_back(d);
        }
        auto stream = std::make_shared<Stream>();
        stream->kind = Kind::Stream;
        stream->src = Copy(pwfxSrc);
        stream->dst = Copy(pwfxDst);
        auto& si = stream->instance;
        si.cbStruct = sizeof si;
        // The driver sees the stream's own copies, so the caller may free its formats after
        // opening. The two vectors must not be resized while the stream lives, or these pointers
        // would dangle.
        si.pwfxSrc = reinterpret_cast<WAVEFORMATEX*>(stream->src.data());
        si.pwfxDst = reinterpret_cast<WAVEFORMATEX*>(stream->dst.data());
        si.pwfltr = pwfltr;
        si.dwInstance = dwInstance;
        si.fdwOpen = fdwOpen;
        for (auto& id : drivers) {
            // A driver that refused may have left its own value here, and the next one should not
            // see it.
            si.dwDriver = 0;
            if (id->Send(ACMDM_STREAM_OPEN, reinterpret_cast<LPARAM>(&si), 0) != MMSYSERR_NOERROR)
                continue;
            // The query flag went to the driver in fdwOpen. No handle is made and no open is
            // counted; the stream object is freed on return.
            if (query) return MMSYSERR_NOERROR;
            stream->id = id;
            std::lock_guard lock(Lock());
            // The count keeps Refresh and RemoveDriver from closing the driver under a live
            // stream; acmStreamClose takes it back.
            ++id->opens;
            si.has = reinterpret_cast<HACMSTREAM>(Insert(stream));
            *phas = si.has;
            return MMSYSERR_NOERROR;
        }
        return ACMERR_NOTPOSSIBLE;
    });
}

MMRESULT WINAPI acmStreamClose(HACMSTREAM has, DWORD fdwClose) {
    return Guard([&]() -> MMRESULT {
        if (fdwClose) return MMSYSERR_INVALFLAG;
        auto s = LookupAs<Stream>(has, Kind::Stream);
        if (!s) return MMSYSERR_INVALHANDLE;
        // Waits for a conversion running on another thread. The stream's mutex is taken before
        // Lock() here, and code that needs both must keep that order to avoid a deadlock.
        std::lock_guard convert(s->convert);
        // Each prepared header must be unprepared first; until then the stream stays open and
        // usable.
        if (!s->prepared.empty()) return ACMERR_BUSY;
        s->id->Send(ACMDM_STREAM_CLOSE, reinterpret_cast<LPARAM>(&s->instance), 0);
        std::lock_guard lock(Lock());
        --s->id->opens;
        // Drops the table's reference, but the local pointer s was declared before the guards, so
        // the mutex outlives its unlocking.
        Remove(s->handle);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI acmStreamSize(HACMSTREAM has, DWORD cbInput, LPDWORD pdwOutputBytes,
                              DWORD fdwSize) {
    return Guard([&]() -> MMRESULT {
        if (!pdwOutputBytes) return MMSYSERR_INVALPARAM;
        // The second test rejects query values that fit the mask but lie beyond the two known
        // directions.
        if (fdwSize & ~ACM_STREAMSIZEF_QUERYMASK ||
            (fdwSize & ACM_STREAMSIZEF_QUERYMASK) > ACM_STREAMSIZEF_DESTINATION)
            return MMSYSERR_INVALFLAG;
        auto s = LookupAs<Stream>(has, Kind::Stream);
        if (!s) return MMSYSERR_INVALHANDLE;
        if (cbInput == 0) return MMSYSERR_INVALPARAM;
        ACMDRVSTREAMSIZE sz{};
        sz.cbStruct = sizeof sz;
        sz.fdwSize = fdwSize;
        // The direction decides which length is given and which is answered. For a source query of
        // 1600 bytes, cbSrcLength is 1600 and the driver fills in cbDstLength; a destination query
        // swaps the two.
        bool source = (fdwSize & ACM_STREAMSIZEF_QUERYMASK) == ACM_STREAMSIZEF_SOURCE;
        (source ? sz.cbSrcLength : sz.cbDstLength) = cbInput;
        std::lock_guard convert(s->convert);
        MMRESULT rc = static_cast<MMRESULT>(s->id->Send(ACMDM_STREAM_SIZE,
                                                        reinterpret_cast<LPARAM>(&s->instance),
                                                        reinterpret_cast<LPARAM>(&sz)));
        // On failure the caller's output value is left as it was.
        if (rc) return rc;
        *pdwOutputBytes = source ? sz.cbDstLength : sz.cbSrcLength;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI acmStreamReset(HACMSTREAM has, DWORD fdwReset) {
    return Guard([&]() -> MMRESULT {
        if (fdwReset) return MMSYSERR_INVALFLAG;
        auto s = LookupAs<Stream>(has, Kind::Stream);
        if (!s) return MMSYSERR_INVALHANDLE;
        std::lock_guard convert(s->convert);
        // The driver's answer is dropped, so a valid handle with zero flags yields success even if
        // the driver does not handle the message.
        s->id->Send(ACMDM_STREAM_RESET, reinterpret_cast<LPARAM>(&s->instance), 0);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwPrepare) {
    return Guard([&]() -> MMRESULT {
        if (fdwPrepare) return MMSYSERR_INVALFLAG;
        auto s = LookupAs<Stream>(has, Kind::Stream);
        if (!s) return MMSYSERR_INVALHANDLE;
        if (!pash || pash->cbStruct < sizeof *pash || !pash->pbSrc || !pash->pbDst)
            return MMSYSERR_INVALPARAM;
        std::lock_guard convert(s->convert);
        // Preparing twice succeeds without adding a second record, so one unprepare is enough.
        if (pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) return MMSYSERR_NOERROR;
        auto h = std::make_unique<ACMDRVSTREAMHEADER>();
        h->cbStruct = sizeof *h;
        // These pointers and lengths are the limits that later calls are checked against. The
        // driver is not told about the preparation.
        h->pbPreparedSrc = pash->pbSrc;
        h->cbPreparedSrcLength = pash->cbSrcLength;
        h->pbPreparedDst = pash->pbDst;
        h->cbPreparedDstLength = pash->cbDstLength;
        // The record is found again by the header's address, so the caller must pass the same
        // structure, not a copy, to convert and unprepare.
        s->prepared.emplace_back(pash, std::move(h));
        pash->fdwStatus =
            (pash->fdwStatus & ~ACMSTREAMHEADER_STATUSF_INQUEUE) | ACMSTREAMHEADER_STATUSF_PREPARED;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash,
                                         DWORD fdwUnprepare) {
    return Guard([&]() -> MMRESULT {
        if (fdwUnprepare) return MMSYSERR_INVALFLAG;
        auto s = LookupAs<Stream>(has, Kind::Stream);
        if (!s) return MMSYSERR_INVALHANDLE;
        if (!pash || pash->cbStruct < sizeof *pash) return MMSYSERR_INVALPARAM;
        std::lock_guard convert(s->convert);
        auto it = std::find_if(s->prepared.begin(), s->prepared.end(),
                               [&](auto& p) { return p.first == pash; });
        if (it == s->prepared.end()) return ACMERR_UNPREPARED;
        // The buffers must be the ones that were prepared.
        if (pash->pbSrc != it->second->pbPreparedSrc || pash->pbDst != it->second->pbPreparedDst ||
            pash->cbDstLength != it->second->cbPreparedDstLength)
            return MMSYSERR_INVALPARAM;
        // Frees the driver's view of the header; once the last one is gone, acmStreamClose no
        // longer answers ACMERR_BUSY.
        s->prepared.erase(it);
        pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwConvert) {
    return Guard([&]() -> MMRESULT {
        const DWORD known =
            ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;
        if (fdwConvert & ~known) return MMSYSERR_INVALFLAG;
        auto s = LookupAs<Stream>(has, Kind::Stream);
        if (!s) return MMSYSERR_INVALHANDLE;
        if (!pash || pash->cbStruct < sizeof *pash) return MMSYSERR_INVALPARAM;
        // Held until the driver returns, so conversions on one stream run one after another and
        // the header cannot be unprepared meanwhile.
        std::lock_guard convert(s->convert);
        auto it = std::find_if(s->prepared.begin(), s->prepared.end(),
                               [&](auto& p) { return p.first == pash; });
        // Both signs are needed: the record proves the header belongs to this stream, and the flag
        // that the caller has not reset its status.
        if (it == s->prepared.end() || !(pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
            return ACMERR_UNPREPARED;
        auto& h = *it->second;
        // The lengths may shrink after preparing but never grow past the prepared buffers.
        if (pash->pbSrc != h.pbPreparedSrc || pash->pbDst != h.pbPreparedDst ||
            pash->cbSrcLength > h.cbPreparedSrcLength || pash->cbDstLength > h.cbPreparedDstLength)
            return MMSYSERR_INVALPARAM;
        // The view is refilled on every call because the caller may reuse a prepared header with
        // new lengths. With 1600 source bytes prepared, a call with 400 is accepted and one with
        // 1700 is refused above.
        h.fdwStatus = pash->fdwStatus;
        h.dwUser = pash->dwUser;
        h.pbSrc = pash->pbSrc;
        h.cbSrcLength = pash->cbSrcLength;
        // Zeroed so that a count from an earlier call cannot pass for this one's result if the
        // driver leaves it unset.
        h.cbSrcLengthUsed = 0;
        h.dwSrcUser = pash->dwSrcUser;
        h.pbDst = pash->pbDst;
        h.cbDstLength = pash->cbDstLength;
        h.cbDstLengthUsed = 0;
        h.dwDstUser = pash->dwDstUser;
        h.fdwConvert = fdwConvert;
        // Cleared before the driver runs, so after a failed conversion the header does not still
        // look done from an earlier one.
        pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
        MMRESULT rc = static_cast<MMRESULT>(s->id->Send(ACMDM_STREAM_CONVERT,
                                                        reinterpret_cast<LPARAM>(&s->instance),
                                                        reinterpret_cast<LPARAM>(&h)));
        if (rc) return rc;
        // The driver's counts are capped at the lengths the caller gave: a reported 520 for a
        // 512-byte buffer becomes 512, so a caller advancing by it stays within its data.
        pash->cbSrcLengthUsed = std::min(h.cbSrcLengthUsed, pash->cbSrcLength);
        pash->cbDstLengthUsed = std::min(h.cbDstLengthUsed, pash->cbDstLength);
        pash->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
        return MMSYSERR_NOERROR;
    });
}
