// IMA ADPCM (4 bits per sample) in the WAVE block layout: each block starts with one header
// per channel (the first sample as 16 bits, the step index, a zero byte), followed by the
// nibbles, low nibble first; stereo interleaves the channels in runs of four bytes (eight
// samples). The step index carries over from block to block while encoding.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codec.h"

namespace zel::acmdrv {
namespace {

constexpr int kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexShift[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Every (step index, nibble) pair's signed difference and next step index, worked out once
// from the two tables above and packed into one word: the difference times 4096 plus the
// next index's row offset (index × 16). Decoding a sample is then one load, an add and a
// clamp, and the chain from one sample's entry to the next one's address is a mask and an add.
struct DecodeTable {
    int32_t entry[89 * 16];  // differences reach 61,436 in size at the largest step
    constexpr DecodeTable() : entry() {
        for (int i = 0; i < 89; ++i)
            for (int n = 0; n < 16; ++n) {
                int step = kSteps[i];
                int d = (step >> 3) + ((n & 4) ? step : 0) + ((n & 2) ? step >> 1 : 0) +
                        ((n & 1) ? step >> 2 : 0);
                int j = i + kIndexShift[n];
                entry[i * 16 + n] = ((n & 8) ? -d : d) * 4096 + (j < 0 ? 0 : j > 88 ? 88 : j) * 16;
            }
    }
};
constexpr DecodeTable kDecode;

struct State {
    int pred = 0;
    int index = 0;
    int Decode(int nibble) {
        int32_t e = kDecode.entry[index * 16 + nibble];
        pred = std::clamp(pred + (e >> 12), -32768, 32767);
        index = (e & 0xFFF) >> 4;
        return pred;
    }
    int Encode(int sample) {
        int step = kSteps[index];
        int diff = sample - pred;
        int nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        if (diff >= step) nibble |= 4, diff -= step;
        step >>= 1;
        if (diff >= step) nibble |= 2, diff -= step;
        step >>= 1;
        if (diff >= step) nibble |= 1;
        Decode(nibble);
        return nibble;
    }
};

WORD SamplesPerBlock(WORD blockAlign, WORD channels) {
    return static_cast<WORD>((blockAlign - 4 * channels) * 8 / (4 * channels) + 1);
}

bool IsIma(const WAVEFORMATEX* w) {
    if (!w || w->wFormatTag != WAVE_FORMAT_IMA_ADPCM || w->wBitsPerSample != 4 ||
        (w->nChannels != 1 && w->nChannels != 2) || w->nSamplesPerSec < 1 ||
        w->nSamplesPerSec > 1000000 || w->cbSize < 2)
        return false;
    // Whole 32-bit words of nibbles per channel after the headers.
    WORD ch = w->nChannels;
    if (w->nBlockAlign <= 4 * ch || (w->nBlockAlign - 4 * ch) % (4 * ch)) return false;
    auto* ima = reinterpret_cast<const IMAADPCMWAVEFORMAT*>(w);
    return ima->wSamplesPerBlock == SamplesPerBlock(w->nBlockAlign, ch);
}

Format MakeIma(DWORD rate, WORD channels) {
    WORD align = static_cast<WORD>((rate <= 11025 ? 256 : rate <= 22050 ? 512 : 1024) * channels);
    Format f(sizeof(IMAADPCMWAVEFORMAT));
    auto* w = reinterpret_cast<IMAADPCMWAVEFORMAT*>(f.data());
    w->wfx.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    w->wfx.nChannels = channels;
    w->wfx.nSamplesPerSec = rate;
    w->wfx.nBlockAlign = align;
    w->wfx.wBitsPerSample = 4;
    w->wfx.cbSize = 2;
    w->wSamplesPerBlock = SamplesPerBlock(align, channels);
    w->wfx.nAvgBytesPerSec = static_cast<DWORD>((uint64_t{rate} * align + w->wSamplesPerBlock / 2) /
                                                w->wSamplesPerBlock);
    return f;
}

class ImaConverter : public Converter {
  public:
    ImaConverter(bool encode, WORD channels, WORD align)
        : encode_(encode), ch_(channels), align_(align), spb_(SamplesPerBlock(align, channels)) {}

    DWORD Size(DWORD bytes, bool toDst) const override {
        uint64_t pcmBlock = uint64_t{spb_} * ch_ * 2;
        uint64_t n;
        if (encode_ == toDst)  // PCM in, blocks out: a partial block is padded
            n = (bytes + pcmBlock - 1) / pcmBlock * align_;
        else if (toDst)  // blocks in, PCM out: a partial block gives at most a block
            n = (bytes + align_ - 1) / align_ * pcmBlock;
        else  // how much ADPCM fits into `bytes` of PCM
            n = bytes / pcmBlock * align_;
        return n > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(n);
    }

    void Reset() override { state_[0] = state_[1] = State{}; }

    void Convert(ACMDRVSTREAMHEADER& h, DWORD flags) override {
        if (flags & ACM_STREAMCONVERTF_START) Reset();
        if (encode_)
            EncodeAll(h, flags);
        else
            DecodeAll(h, flags);
    }

  private:
    void DecodeAll(ACMDRVSTREAMHEADER& h, DWORD flags) {
        const DWORD pcmBlock = DWORD{spb_} * ch_ * 2;
        DWORD in = 0, out = 0;
        while (h.cbSrcLength - in >= align_ && h.cbDstLength - out >= pcmBlock) {
            out += DecodeBlock(h.pbSrc + in, align_, h.pbDst + out) * ch_ * 2;
            in += align_;
        }
        // A truncated last block decodes what is whole of it.
        DWORD rest = h.cbSrcLength - in;
        if (rest > 0 && rest < align_ && (flags & ACM_STREAMCONVERTF_END) &&
            !(flags & ACM_STREAMCONVERTF_BLOCKALIGN) && rest >= 4u * ch_ &&
            h.cbDstLength - out >= pcmBlock) {
            out += DecodeBlock(h.pbSrc + in, rest, h.pbDst + out) * ch_ * 2;
            in += rest;
        }
        h.cbSrcLengthUsed = in;
        h.cbDstLengthUsed = out;
    }

    // Decodes `size` bytes (a whole block or its front) and returns the frames written.
    DWORD DecodeBlock(const BYTE* p, DWORD size, BYTE* out) {
        return ch_ == 1 ? DecodeChannels<1>(p, size, out) : DecodeChannels<2>(p, size, out);
    }

    // The channel count is fixed at compile time so that the loops unroll; the channels' runs
    // are decoded side by side, as their predictors are independent chains the processor can
    // overlap.
    template <int kChannels>
    static DWORD DecodeChannels(const BYTE* p, DWORD size, BYTE* out) {
        int pred[kChannels], row[kChannels];  // row: the step index × 16
        for (int c = 0; c < kChannels; ++c) {
            pred[c] = ReadLe16(p + 4 * c);
            row[c] = std::min<int>(4u * c + 2 < size ? p[4 * c + 2] : 0, 88) * 16;
            WriteLe16(out + 2 * c, pred[c]);
        }
        const DWORD groups = (size - 4 * kChannels) / (4 * kChannels);  // runs of 8 per channel
        const BYTE* data = p + 4 * kChannels;
        BYTE* o = out + 2 * kChannels;
        for (DWORD g = 0; g < groups; ++g, data += 4 * kChannels, o += 16 * kChannels) {
            uint32_t run[kChannels];
            for (int c = 0; c < kChannels; ++c)
                run[c] = data[4 * c] | data[4 * c + 1] << 8 | data[4 * c + 2] << 16 |
                         uint32_t(data[4 * c + 3]) << 24;
            for (int j = 0; j < 8; ++j)
                for (int c = 0; c < kChannels; ++c) {
                    int32_t e = kDecode.entry[row[c] + ((run[c] >> (4 * j)) & 0xF)];
                    pred[c] = std::clamp(pred[c] + (e >> 12), -32768, 32767);
                    row[c] = e & 0xFFF;
                    WriteLe16(o + (j * kChannels + c) * 2, pred[c]);
                }
        }
        return 1 + groups * 8;
    }

    void EncodeAll(ACMDRVSTREAMHEADER& h, DWORD flags) {
        const DWORD pcmBlock = DWORD{spb_} * ch_ * 2;
        DWORD in = 0, out = 0;
        while (h.cbSrcLength - in >= pcmBlock && h.cbDstLength - out >= align_) {
            EncodeBlock(h.pbSrc + in, spb_, h.pbDst + out);
            in += pcmBlock;
            out += align_;
        }
        // The last partial block at the end of the stream is padded with its last frame.
        DWORD frameBytes = ch_ * 2u;
        DWORD rest = (h.cbSrcLength - in) / frameBytes * frameBytes;
        if (rest > 0 && (flags & ACM_STREAMCONVERTF_END) &&
            !(flags & ACM_STREAMCONVERTF_BLOCKALIGN) && h.cbDstLength - out >= align_) {
            std::vector<BYTE> block(pcmBlock);
            memcpy(block.data(), h.pbSrc + in, rest);
            for (DWORD o = rest; o < pcmBlock; o += frameBytes)
                memcpy(block.data() + o, h.pbSrc + in + rest - frameBytes, frameBytes);
            EncodeBlock(block.data(), spb_, h.pbDst + out);
            in += rest;
            out += align_;
        }
        h.cbSrcLengthUsed = in;
        h.cbDstLengthUsed = out;
    }

    void EncodeBlock(const BYTE* pcm, DWORD frames, BYTE* out) {
        for (int c = 0; c < ch_; ++c) {
            State& st = state_[c];
            st.pred = ReadLe16(pcm + 2 * c);
            WriteLe16(out + 4 * c, st.pred);
            out[4 * c + 2] = static_cast<BYTE>(st.index);
            out[4 * c + 3] = 0;
        }
        BYTE* data = out + 4 * ch_;
        DWORD groups = (frames - 1) / 8;
        for (DWORD g = 0; g < groups; ++g)
            for (int c = 0; c < ch_; ++c) {
                BYTE* run = data + (g * ch_ + c) * 4;
                for (int j = 0; j < 8; j += 2) {
                    int lo = state_[c].Encode(ReadLe16(pcm + ((1 + g * 8 + j) * ch_ + c) * 2));
                    int hi = state_[c].Encode(ReadLe16(pcm + ((2 + g * 8 + j) * ch_ + c) * 2));
                    run[j / 2] = static_cast<BYTE>(lo | (hi << 4));
                }
            }
    }

    bool encode_;
    WORD ch_, align_, spb_;
    State state_[2];
};

class ImaCodec : public Codec {
  public:
    const char16_t* ShortName() const override { return u"IMA ADPCM"; }
    const char16_t* LongName() const override { return u"IMA ADPCM CODEC"; }
    DWORD Support() const override { return ACMDRIVERDETAILS_SUPPORTF_CODEC; }
    std::vector<Tag> Tags() const override {
        return {{WAVE_FORMAT_PCM, u"PCM"}, {WAVE_FORMAT_IMA_ADPCM, u"IMA ADPCM"}};
    }
    std::vector<Format> Formats(WORD tag) const override {
        if (tag == WAVE_FORMAT_PCM) return StandardPcm();
        std::vector<Format> out;
        if (tag != WAVE_FORMAT_IMA_ADPCM) return out;
        for (DWORD rate : kStandardRates)
            for (WORD ch : {1, 2}) out.push_back(MakeIma(rate, ch));
        return out;
    }
    bool Knows(const WAVEFORMATEX* w) const override { return IsIma(w) || IsPcm(w); }
    bool Suggest(const WAVEFORMATEX* src, Format& dst, DWORD flags) const override {
        const auto& want = Wfx(dst);
        bool toPcm = IsIma(src);
        if (!toPcm &&
            !(IsPcm(src) && src->wBitsPerSample == 16 && (flags & ACM_FORMATSUGGESTF_WFORMATTAG) &&
              want.wFormatTag == WAVE_FORMAT_IMA_ADPCM))
            return false;
        Format f = toPcm ? MakePcm(src->nSamplesPerSec, 16, src->nChannels)
                         : MakeIma(src->nSamplesPerSec, src->nChannels);
        const auto& got = Wfx(f);
        if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && want.wFormatTag != got.wFormatTag)
            return false;
        if ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) &&
            want.nSamplesPerSec != got.nSamplesPerSec)
            return false;
        if ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && want.nChannels != got.nChannels) return false;
        if ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) &&
            want.wBitsPerSample != got.wBitsPerSample)
            return false;
        dst = f;
        return true;
    }
    std::unique_ptr<Converter> Open(const WAVEFORMATEX* s, const WAVEFORMATEX* d) const override {
        if (!s || !d || s->nSamplesPerSec != d->nSamplesPerSec || s->nChannels != d->nChannels)
            return nullptr;
        if (IsPcm(s) && s->wBitsPerSample == 16 && IsIma(d))
            return std::make_unique<ImaConverter>(true, d->nChannels, d->nBlockAlign);
        if (IsIma(s) && IsPcm(d) && d->wBitsPerSample == 16)
            return std::make_unique<ImaConverter>(false, s->nChannels, s->nBlockAlign);
        return nullptr;
    }
};

}  // namespace

const Codec& TheCodec() {
    static ImaCodec codec;
    return codec;
}

}  // namespace zel::acmdrv
