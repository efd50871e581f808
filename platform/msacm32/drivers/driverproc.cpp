// The entry of a compression driver library: DriverProc answers the compression manager's
// messages from the library's Codec.
#include <cstring>

#include "codec.h"

namespace zel::acmdrv {

// Turns each compression manager message into calls on the one Codec that TheCodec returns, and
// supplies the PCM helpers that codecs build on. DriverProc hands the message to Message, which
// casts the parameters to the structures that message carries and picks a handler. Queries about
// the driver, its tags and its formats keep nothing between calls. A stream's state lives in the
// Converter that a successful non-query open stores in the instance's dwDriver, so size, convert
// and reset must come between that open and the close that deletes it.
const DWORD kStandardRates[4] = {8000, 11025, 22050, 44100};

// The derived fields follow from the arguments: 44100 Hz, 16 bits and 2 channels give a block
// align of 4 and 176400 bytes per second.
Format MakePcm(DWORD rate, WORD bits, WORD channels) {
    Format f(sizeof(WAVEFORMATEX));
    auto* w = reinterpret_cast<WAVEFORMATEX*>(f.data());
    w->wFormatTag = WAVE_FORMAT_PCM;
    w->nChannels = channels;
    w->nSamplesPerSec = rate;
    w->wBitsPerSample = bits;
    w->nBlockAlign = static_cast<WORD>(channels * bits / 8);
    w->nAvgBytesPerSec = rate * w->nBlockAlign;
    w->cbSize = 0;
    return f;
}

// The remainder is padded to three digits, so 11025 reads "11.025" and 8000 reads "8.000". A
// channel count other than 1 is called stereo.
std::u16string Describe(DWORD rate, WORD bits, WORD channels) {
    char text[64];
    snprintf(text, sizeof text, "%u.%03u kHz, %u Bit, %s", static_cast<unsigned>(rate / 1000),
             static_cast<unsigned>(rate % 1000), static_cast<unsigned>(bits),
             channels == 1 ? "Mono" : "Stereo");
    return std::u16string(text, text + strlen(text));
}

// Null gives false. cbSize is not read, so a 16-byte PCMWAVEFORMAT is enough to pass in.
bool IsPcm(const WAVEFORMATEX* w) {
    return w && w->wFormatTag == WAVE_FORMAT_PCM &&
           (w->wBitsPerSample == 8 || w->wBitsPerSample == 16) &&
           (w->nChannels == 1 || w->nChannels == 2) && w->nSamplesPerSec >= 1 &&
           w->nSamplesPerSec <= 1000000 && w->nBlockAlign == w->nChannels * w->wBitsPerSample / 8;
}

// The nesting order fixes what a format index means: channels vary fastest, then bits, then rate,
// so index 5 is 11025 Hz, 8 bits, stereo.
std::vector<Format> StandardPcm() {
    std::vector<Format> out;
    for (DWORD rate : kStandardRates)
        for (WORD bits : {8, 16})
            for (WORD ch : {1, 2}) out.push_back(MakePcm(rate, bits, ch));
    return out;
}

namespace {

// `cap` counts the terminator and must be at least 1, as `cap - 1` would wrap at zero. Longer text
// is cut to fit.
void CopyText(WCHAR* dst, size_t cap, const std::u16string& s) {
    size_t n = std::min(cap - 1, s.size());
    memcpy(dst, s.data(), n * sizeof(WCHAR));
    dst[n] = 0;
}

std::u16string FormatName(const WAVEFORMATEX& w) {
    return Describe(w.nSamplesPerSec, w.wBitsPerSample, w.nChannels);
}

LRESULT DriverDetails(ACMDRIVERDETAILSW* out) {
    const Codec& c = TheCodec();
    if (!out || out->cbStruct < offsetof(ACMDRIVERDETAILSW, szShortName))
        return MMSYSERR_INVALPARAM;
    // The answer is built in full locally, then only as many bytes as the caller's cbStruct allows
    // are copied, so a shorter structure is not overrun.
    ACMDRIVERDETAILSW d{};
    d.cbStruct = std::min<DWORD>(out->cbStruct, sizeof d);
    d.fccType = ACMDRIVERDETAILS_FCCTYPE_AUDIOCODEC;
    d.wMid = 1;
    d.vdwACM = 0x04000000;
    d.vdwDriver = 0x04000000;
    d.fdwSupport = c.Support();
    d.cFormatTags = static_cast<DWORD>(c.Tags().size());
    CopyText(d.szShortName, ACMDRIVERDETAILS_SHORTNAME_CHARS, c.ShortName());
    CopyText(d.szLongName, ACMDRIVERDETAILS_LONGNAME_CHARS, c.LongName());
    memcpy(out, &d, d.cbStruct);
    return MMSYSERR_NOERROR;
}

LRESULT FormatTagDetails(ACMFORMATTAGDETAILSW* d, DWORD flags) {
    const Codec& c = TheCodec();
    // `found` points into this local list, which must therefore outlive it; the tag's index is
    // later taken from the pointer difference.
    auto tags = c.Tags();
    const Tag* found = nullptr;
    switch (flags & ACM_FORMATTAGDETAILSF_QUERYMASK) {
        case ACM_FORMATTAGDETAILSF_INDEX:
            if (d->dwFormatTagIndex < tags.size()) found = &tags[d->dwFormatTagIndex];
            break;
        case ACM_FORMATTAGDETAILSF_FORMATTAG:
            for (auto& t : tags)
                if (t.tag == d->dwFormatTag) found = &t;
            break;
        // WAVE_FORMAT_UNKNOWN lets all tags compete, and a tie keeps the earlier one. The first
        // format stands for its tag's size, so each tag compared needs at least one format, or
        // at(0) throws.
        case ACM_FORMATTAGDETAILSF_LARGESTSIZE:
            for (auto& t : tags)
                if (d->dwFormatTag == WAVE_FORMAT_UNKNOWN || t.tag == d->dwFormatTag)
                    if (!found ||
                        c.Formats(t.tag).at(0).size() > c.Formats(found->tag).at(0).size())
                        found = &t;
            break;
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
    if (!found) return ACMERR_NOTPOSSIBLE;
    auto formats = c.Formats(found->tag);
    d->dwFormatTagIndex = static_cast<DWORD>(found - tags.data());
    d->dwFormatTag = found->tag;
    d->cbFormatSize = static_cast<DWORD>(formats.at(0).size());
    d->fdwSupport = c.Support();
    d->cStandardFormats = static_cast<DWORD>(formats.size());
    CopyText(d->szFormatTag, ACMFORMATTAGDETAILS_FORMATTAG_CHARS, found->name);
    return MMSYSERR_NOERROR;
}

LRESULT FormatDetails(ACMFORMATDETAILSW* d, DWORD flags) {
    const Codec& c = TheCodec();
    switch (flags & ACM_FORMATDETAILSF_QUERYMASK) {
        case ACM_FORMATDETAILSF_INDEX: {
            bool known = false;
            // The tag is compared at full DWORD width before the cast below narrows it; otherwise
            // 0x10001 would pass as tag 1, PCM.
            for (auto& t : c.Tags()) known |= t.tag == d->dwFormatTag;
            if (!known) return ACMERR_NOTPOSSIBLE;
            auto formats = c.Formats(static_cast<WORD>(d->dwFormatTag));
            if (d->dwFormatIndex >= formats.size()) return ACMERR_NOTPOSSIBLE;
            const Format& f = formats[d->dwFormatIndex];
            if (!d->pwfx || d->cbwfx < f.size()) return MMSYSERR_INVALPARAM;
            memcpy(d->pwfx, f.data(), f.size());
            d->fdwSupport = c.Support();
            CopyText(d->szFormat, ACMFORMATDETAILS_FORMAT_CHARS, FormatName(Wfx(f)));
            return MMSYSERR_NOERROR;
        }
        case ACM_FORMATDETAILSF_FORMAT:
            if (!d->pwfx || !c.Knows(d->pwfx)) return ACMERR_NOTPOSSIBLE;
            d->fdwSupport = c.Support();
            CopyText(d->szFormat, ACMFORMATDETAILS_FORMAT_CHARS, FormatName(*d->pwfx));
            return MMSYSERR_NOERROR;
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
}

LRESULT FormatSuggest(ACMDRVFORMATSUGGEST* s) {
    // Suggest reads the caller's fixed fields from this zeroed copy and may replace it with a
    // longer format, so the size needed is known only afterwards.
    Format dst(sizeof(WAVEFORMATEX));
    memcpy(dst.data(), s->pwfxDst, std::min<size_t>(s->cbwfxDst, sizeof(WAVEFORMATEX)));
    if (!TheCodec().Suggest(s->pwfxSrc, dst, s->fdwSuggest)) return ACMERR_NOTPOSSIBLE;
    // A PCM answer leaves out cbSize, so a caller with room for just the 16-byte PCMWAVEFORMAT can
    // take it; other formats are copied with their extra bytes.
    size_t need = Wfx(dst).wFormatTag == WAVE_FORMAT_PCM ? sizeof(PCMWAVEFORMAT) : dst.size();
    if (s->cbwfxDst < need) return ACMERR_NOTPOSSIBLE;
    memcpy(s->pwfxDst, dst.data(), need);
    return MMSYSERR_NOERROR;
}

LRESULT StreamOpen(ACMDRVSTREAMINSTANCE* si) {
    if (si->pwfltr) return ACMERR_NOTPOSSIBLE;
    auto conv = TheCodec().Open(si->pwfxSrc, si->pwfxDst);
    if (!conv) return ACMERR_NOTPOSSIBLE;
    // A query runs the real open as its test; the converter is then destroyed on return and
    // dwDriver stays untouched.
    if (si->fdwOpen & ACM_STREAMOPENF_QUERY) return MMSYSERR_NOERROR;
    // Ownership passes to the stream instance until ACMDM_STREAM_CLOSE deletes the converter.
    si->dwDriver = reinterpret_cast<DWORD_PTR>(conv.release());
    return MMSYSERR_NOERROR;
}

Converter* Of(ACMDRVSTREAMINSTANCE* si) {
    return reinterpret_cast<Converter*>(si->dwDriver);
}

LRESULT Message(UINT msg, LPARAM p1, LPARAM p2) {
    switch (msg) {
        case DRV_LOAD:
        case DRV_FREE:
        case DRV_ENABLE:
        case DRV_DISABLE:
        case DRV_OPEN:
        case DRV_CLOSE:
            return 1;
        case ACMDM_DRIVER_DETAILS:
            return DriverDetails(reinterpret_cast<ACMDRIVERDETAILSW*>(p1));
        case ACMDM_FORMATTAG_DETAILS:
            return FormatTagDetails(reinterpret_cast<ACMFORMATTAGDETAILSW*>(p1),
                                    static_cast<DWORD>(p2));
        case ACMDM_FORMAT_DETAILS:
            return FormatDetails(reinterpret_cast<ACMFORMATDETAILSW*>(p1), static_cast<DWORD>(p2));
        case ACMDM_FORMAT_SUGGEST:
            return FormatSuggest(reinterpret_cast<ACMDRVFORMATSUGGEST*>(p1));
        case ACMDM_STREAM_OPEN:
            return StreamOpen(reinterpret_cast<ACMDRVSTREAMINSTANCE*>(p1));
        case ACMDM_STREAM_CLOSE:
            delete Of(reinterpret_cast<ACMDRVSTREAMINSTANCE*>(p1));
            return MMSYSERR_NOERROR;
        case ACMDM_STREAM_SIZE: {
            auto* conv = Of(reinterpret_cast<ACMDRVSTREAMINSTANCE*>(p1));
            auto* sz = reinterpret_cast<ACMDRVSTREAMSIZE*>(p2);
            // A source query gives the source length and gets the destination length; other query
            // values go the opposite way. Encoding 2000 bytes of 8000 Hz mono to IMA ADPCM, with
            // 1010 PCM bytes per 256-byte block, answers 512.
            bool toDst = (sz->fdwSize & ACM_STREAMSIZEF_QUERYMASK) == ACM_STREAMSIZEF_SOURCE;
            DWORD n = conv->Size(toDst ? sz->cbSrcLength : sz->cbDstLength, toDst);
            // Zero is the converter's refusal, and the caller's lengths are then left as they
            // were.
            if (!n) return ACMERR_NOTPOSSIBLE;
            (toDst ? sz->cbDstLength : sz->cbSrcLength) = n;
            return MMSYSERR_NOERROR;
        }
        case ACMDM_STREAM_CONVERT: {
            auto* h = reinterpret_cast<ACMDRVSTREAMHEADER*>(p2);
            Of(reinterpret_cast<ACMDRVSTREAMINSTANCE*>(p1))->Convert(*h, h->fdwConvert);
            return MMSYSERR_NOERROR;
        }
        case ACMDM_STREAM_RESET:
            Of(reinterpret_cast<ACMDRVSTREAMINSTANCE*>(p1))->Reset();
            return MMSYSERR_NOERROR;
        case ACMDM_STREAM_PREPARE:
        case ACMDM_STREAM_UNPREPARE:
            return MMSYSERR_NOTSUPPORTED;  // the manager prepares headers itself
        default:
            // Unknown messages from DRV_USER up get an error code, while unknown system driver
            // messages below it get 0.
            return msg >= DRV_USER ? MMSYSERR_NOTSUPPORTED : 0;
    }
}

}  // namespace
}  // namespace zel::acmdrv

extern "C" ZEL_API LRESULT WINAPI DriverProc(DWORD_PTR, HDRVR, UINT msg, LPARAM p1, LPARAM p2) {
    try {
        return zel::acmdrv::Message(msg, p1, p2);
    } catch (...) {
        // No C++ exception may cross this C entry point, so each one becomes this code, whatever
        // its cause.
        return MMSYSERR_NOMEM;
    }
}
