// CCITT G.711 A-law and u-law: 16-bit PCM to and from 8-bit companded samples at the same rate
// and channel count.
#include "codec.h"
#include "g711.h"

namespace zel::acmdrv {
namespace {

// Converts between 16-bit PCM and 8-bit A-law or u-law samples and answers a codec driver's
// questions about formats. LawCodec lists formats, proposes a partner for a source format, and
// checks a source and destination pair in Open before it builds a LawConverter. The converter
// keeps just the two format tags, and the one that is PCM tells it which way to run. Since Open
// admits only PCM to law or law to PCM, the converter does not check the formats again and carries
// nothing from one call to the next.
bool IsLaw(const WAVEFORMATEX* w) {
    return w && (w->wFormatTag == WAVE_FORMAT_ALAW || w->wFormatTag == WAVE_FORMAT_MULAW) &&
           w->wBitsPerSample == 8 && (w->nChannels == 1 || w->nChannels == 2) &&
           w->nSamplesPerSec >= 1 && w->nSamplesPerSec <= 1000000 && w->nBlockAlign == w->nChannels;
}

Format MakeLaw(WORD tag, DWORD rate, WORD channels) {
    // The 8-bit PCM header supplies the remaining fields; only the tag has to change.
    Format f = MakePcm(rate, 8, channels);
    reinterpret_cast<WAVEFORMATEX*>(f.data())->wFormatTag = tag;
    return f;
}

class LawConverter : public Converter {
  public:
    LawConverter(WORD srcTag, WORD dstTag) : src_(srcTag), dst_(dstTag) {}
    DWORD Size(DWORD bytes, bool toDst) const override {
        // With toDst the bytes are source bytes and the answer is in destination bytes, otherwise
        // the reverse. The size doubles whenever the answer is for the PCM side.
        bool expand = src_ == WAVE_FORMAT_PCM ? !toDst : toDst;
        // Doubling more than 0x7FFFFFFF would overflow a DWORD, so 0 stands for a size that cannot
        // be given.
        if (expand) return bytes > 0x7FFFFFFF ? 0 : bytes * 2;
        // An odd byte is half a PCM sample and is dropped: 5 bytes give 2.
        return bytes / 2;
    }
    void Convert(ACMDRVSTREAMHEADER& h, DWORD) override {
        DWORD n;
        if (src_ == WAVE_FORMAT_PCM) {
            // Counts samples, not frames, so mono and interleaved stereo share the loop. With 7
            // source bytes and room for 10, n is 3, and 6 bytes are reported used and 3 written;
            // the odd byte stays with the caller.
            n = std::min(h.cbSrcLength / 2, h.cbDstLength);
            for (DWORD i = 0; i < n; ++i) {
                int v = ReadLe16(h.pbSrc + 2 * i);
                h.pbDst[i] =
                    dst_ == WAVE_FORMAT_ALAW ? g711::LinearToAlaw(v) : g711::LinearToUlaw(v);
            }
            h.cbSrcLengthUsed = n * 2;
            h.cbDstLengthUsed = n;
        } else {
            n = std::min(h.cbSrcLength, h.cbDstLength / 2);
            for (DWORD i = 0; i < n; ++i) {
                BYTE b = h.pbSrc[i];
                WriteLe16(h.pbDst + 2 * i,
                          src_ == WAVE_FORMAT_ALAW ? g711::AlawToLinear(b) : g711::UlawToLinear(b));
            }
            h.cbSrcLengthUsed = n;
            h.cbDstLengthUsed = n * 2;
        }
    }

  private:
    WORD src_, dst_;
};

class LawCodec : public Codec {
  public:
    const char16_t* ShortName() const override { return u"CCITT G.711"; }
    const char16_t* LongName() const override { return u"CCITT G.711 A-Law and u-Law CODEC"; }
    DWORD Support() const override { return ACMDRIVERDETAILS_SUPPORTF_CODEC; }
    std::vector<Tag> Tags() const override {
        return {{WAVE_FORMAT_PCM, u"PCM"},
                {WAVE_FORMAT_ALAW, u"CCITT A-Law"},
                {WAVE_FORMAT_MULAW, u"CCITT u-Law"}};
    }
    std::vector<Format> Formats(WORD tag) const override {
        if (tag == WAVE_FORMAT_PCM) return StandardPcm();
        std::vector<Format> out;
        // Tags other than the three listed get an empty list.
        if (tag != WAVE_FORMAT_ALAW && tag != WAVE_FORMAT_MULAW) return out;
        for (DWORD rate : kStandardRates)
            for (WORD ch : {1, 2}) out.push_back(MakeLaw(tag, rate, ch));
        return out;
    }
    // Wider than Open: PCM is not narrowed to 16 bits here, but Open refuses other sizes.
    bool Knows(const WAVEFORMATEX* w) const override { return IsLaw(w) || IsPcm(w); }
    bool Suggest(const WAVEFORMATEX* src, Format& dst, DWORD flags) const override {
        // A view into dst, which holds the caller's wishes, so they must be tested before dst is
        // assigned below.
        const auto& want = Wfx(dst);
        WORD tag;
        if (IsLaw(src))
            tag = WAVE_FORMAT_PCM;
        else if (IsPcm(src) && src->wBitsPerSample == 16 &&
                 (flags & ACM_FORMATSUGGESTF_WFORMATTAG) &&
                 (want.wFormatTag == WAVE_FORMAT_ALAW || want.wFormatTag == WAVE_FORMAT_MULAW))
            tag = want.wFormatTag;
        else
            return false;
        if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && want.wFormatTag != tag) return false;
        if ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) &&
            want.nSamplesPerSec != src->nSamplesPerSec)
            return false;
        if ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && want.nChannels != src->nChannels)
            return false;
        WORD bits = tag == WAVE_FORMAT_PCM ? 16 : 8;
        if ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) && want.wBitsPerSample != bits)
            return false;
        dst = tag == WAVE_FORMAT_PCM ? MakePcm(src->nSamplesPerSec, 16, src->nChannels)
                                     : MakeLaw(tag, src->nSamplesPerSec, src->nChannels);
        return true;
    }
    std::unique_ptr<Converter> Open(const WAVEFORMATEX* s, const WAVEFORMATEX* d) const override {
        if (!s || !d || s->nSamplesPerSec != d->nSamplesPerSec || s->nChannels != d->nChannels)
            return nullptr;
        // Law to law and PCM to PCM match neither case and are refused.
        bool encode = IsPcm(s) && s->wBitsPerSample == 16 && IsLaw(d);
        bool decode = IsLaw(s) && IsPcm(d) && d->wBitsPerSample == 16;
        if (!encode && !decode) return nullptr;
        return std::make_unique<LawConverter>(s->wFormatTag, d->wFormatTag);
    }
};

}  // namespace

const Codec& TheCodec() {
    // Built on the first call and shared from then on. pcmconv.cpp defines the same function, so
    // the two files cannot be linked into one module.
    static LawCodec codec;
    return codec;
}

}  // namespace zel::acmdrv
