// The PCM converter: sample rate (by linear interpolation), sample size (8/16 bits) and
// channel count (mono/stereo) between any two PCM formats.
//
// Rate conversion places output frame k at source position k·srcRate/dstRate and interpolates
// linearly between the two source frames around it; the error against an ideal resampler is
// that of linear interpolation (small for content well below half the lower rate). At the end
// of the stream the last source frame is held for positions past it.
#include <cstring>

#include "codec.h"

namespace zel::acmdrv {
namespace {

// Resamples PCM and changes its sample size and channel count, working on samples widened to the
// 16-bit range. PcmCodec checks formats and builds a PcmConverter, whose Convert is called
// repeatedly with successive pieces of one stream. Positions are counted from the start of the
// stream in k_ and consumed_, so the pieces join without a seam. The last source frame of each
// piece is kept in hold_, because the next output frame may lie between it and the first frame of
// the following piece. A new stream must begin with ACM_STREAMCONVERTF_START or Reset.
int ReadSample(const BYTE* p, WORD bits) {
    return bits == 8 ? (p[0] - 128) << 8 : ReadLe16(p);
}
// Takes v in the 16-bit range. For 8 bits the low byte is cut off and the centre moved to 128, so
// -32768 becomes 0 and 32767 becomes 255.
void WriteSample(BYTE* p, WORD bits, int v) {
    if (bits == 8)
        p[0] = static_cast<BYTE>((v >> 8) + 128);
    else
        WriteLe16(p, v);
}

class PcmConverter : public Converter {
  public:
    // Both formats are copied, so the caller's structures need not outlive the converter.
    PcmConverter(const WAVEFORMATEX& s, const WAVEFORMATEX& d) : src_(s), dst_(d) {}

    DWORD Size(DWORD bytes, bool toDst) const override {
        uint64_t frames = bytes / (toDst ? src_.nBlockAlign : dst_.nBlockAlign);
        uint64_t from = toDst ? src_.nSamplesPerSec : dst_.nSamplesPerSec;
        uint64_t to = toDst ? dst_.nSamplesPerSec : src_.nSamplesPerSec;
        // Towards the destination the count is rounded up and one spare frame added; back towards
        // the source it is rounded down. From 8000 to 11025 Hz in 16-bit mono, 200 bytes are 100
        // frames, giving 138 + 1 frames or 278 bytes; 278 bytes the other way give 100 frames
        // again.
        uint64_t out = toDst ? (frames * to + from - 1) / from + 1 : frames * to / from;
        if (!toDst && out == 0) return 0;
        uint64_t n = out * (toDst ? dst_.nBlockAlign : src_.nBlockAlign);
        // 0 reports a size that does not fit a DWORD.
        return n > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(n);
    }

    void Reset() override {
        k_ = 0;
        consumed_ = 0;
    }

    void Convert(ACMDRVSTREAMHEADER& h, DWORD flags) override {
        if (flags & ACM_STREAMCONVERTF_START) Reset();
        // Whole frames only; trailing bytes of a partial frame are not reported as used.
        const uint64_t n = h.cbSrcLength / src_.nBlockAlign;
        const uint64_t cap = h.cbDstLength / dst_.nBlockAlign;
        const bool end = flags & ACM_STREAMCONVERTF_END;
        const uint64_t sr = src_.nSamplesPerSec, dr = dst_.nSamplesPerSec;
        const uint64_t last = consumed_ + n;  // source frames available: [consumed_-1, last)
        uint64_t out = 0;
        // Fetches source frame i, counted from the stream start, for output channel c. Index
        // consumed_ - 1 comes from hold_, later ones from this buffer. Mono feeds every output
        // channel, and stereo to mono takes the average.
        auto frame = [&](uint64_t i, int c) {
            if (i + 1 == consumed_ && consumed_ > 0) return hold_[c];
            const BYTE* p = h.pbSrc + (i - consumed_) * src_.nBlockAlign;
            if (src_.nChannels == 1) return ReadSample(p, src_.wBitsPerSample);
            int bytes = src_.wBitsPerSample / 8;
            if (dst_.nChannels == 2) return ReadSample(p + c * bytes, src_.wBitsPerSample);
            return (ReadSample(p, src_.wBitsPerSample) +
                    ReadSample(p + bytes, src_.wBitsPerSample)) >>
                   1;
        };
        bool full = false;
        for (;;) {
            // Output frame k_ lies frac/dr of the way from source frame i to i + 1. From 22050 to
            // 44100 Hz, k_ = 3 gives i = 1 and frac = 22050, halfway between frames 1 and 2.
            uint64_t pos = k_ * sr;
            uint64_t i = pos / dr, frac = pos % dr;
            if (i >= last) break;
            bool haveNext = i + 1 < last;
            // The right-hand neighbour comes with the next call, by which time frame i is in
            // hold_. At the end of the stream there is none, so frame i is used as it is.
            if (frac && !haveNext && !end) break;
            // Tested after the input checks, so full means that a frame was ready but had no room.
            if (out == cap) {
                full = true;
                break;
            }
            BYTE* q = h.pbDst + out * dst_.nBlockAlign;
            for (int c = 0; c < dst_.nChannels; ++c) {
                int64_t a = frame(i, c);
                int64_t v = a;
                // The product needs 64 bits: a sample difference near 65535 times a rate in the
                // thousands exceeds an int.
                if (frac && haveNext)
                    v = a + (frame(i + 1, c) - a) * static_cast<int64_t>(frac) /
                                static_cast<int64_t>(dr);
                WriteSample(q + c * (dst_.wBitsPerSample / 8), dst_.wBitsPerSample,
                            static_cast<int>(v));
            }
            ++out;
            ++k_;
        }
        uint64_t used = n;
        if (full) {
            // Source frames before iNext are finished with. From 44100 to 22050 Hz with 100 frames
            // in and room for 10 out, k_ stops at 10, iNext is 20 and 20 frames are used.
            uint64_t iNext = k_ * sr / dr;
            used = iNext > consumed_ ? std::min(n, iNext - consumed_) : 0;  // keep frame iNext
        }
        if (used) {
            // Must run before consumed_ moves, since frame() measures its index from consumed_.
            for (int c = 0; c < dst_.nChannels; ++c) hold_[c] = frame(consumed_ + used - 1, c);
            consumed_ += used;
        }
        h.cbSrcLengthUsed = static_cast<DWORD>(used * src_.nBlockAlign);
        h.cbDstLengthUsed = static_cast<DWORD>(out * dst_.nBlockAlign);
    }

  private:
    WAVEFORMATEX src_, dst_;
    uint64_t k_ = 0;         // next output frame
    uint64_t consumed_ = 0;  // source frames taken so far
    // Stored after widening and channel mixing, so frame() returns it unchanged.
    int hold_[2] = {};       // the last source frame taken, per output channel
};

class PcmCodec : public Codec {
  public:
    const char16_t* ShortName() const override { return u"PCM Converter"; }
    const char16_t* LongName() const override { return u"PCM Format Conversion Driver"; }
    DWORD Support() const override { return ACMDRIVERDETAILS_SUPPORTF_CONVERTER; }
    std::vector<Tag> Tags() const override { return {{WAVE_FORMAT_PCM, u"PCM"}}; }
    std::vector<Format> Formats(WORD tag) const override {
        return tag == WAVE_FORMAT_PCM ? StandardPcm() : std::vector<Format>{};
    }
    bool Knows(const WAVEFORMATEX* w) const override { return IsPcm(w); }
    bool Suggest(const WAVEFORMATEX* src, Format& dst, DWORD flags) const override {
        if (!IsPcm(src)) return false;
        // Refers into dst, so the result is built in f and dst is replaced only once f has passed
        // IsPcm.
        const auto& want = Wfx(dst);
        if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && want.wFormatTag != WAVE_FORMAT_PCM)
            return false;
        // Each property the caller did not fix by a flag is taken from the source.
        DWORD rate =
            flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC ? want.nSamplesPerSec : src->nSamplesPerSec;
        WORD bits =
            flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE ? want.wBitsPerSample : src->wBitsPerSample;
        WORD ch = flags & ACM_FORMATSUGGESTF_NCHANNELS ? want.nChannels : src->nChannels;
        Format f = MakePcm(rate, bits, ch);
        if (!IsPcm(&Wfx(f))) return false;
        dst = f;
        return true;
    }
    std::unique_ptr<Converter> Open(const WAVEFORMATEX* s, const WAVEFORMATEX* d) const override {
        if (!IsPcm(s) || !IsPcm(d)) return nullptr;
        return std::make_unique<PcmConverter>(*s, *d);
    }
};

}  // namespace

const Codec& TheCodec() {
    static PcmCodec codec;
    return codec;
}

}  // namespace zel::acmdrv
