// The compressor: greedy longest matches found through hash chains over the dictionary, written
// with the fixed codes. It is used at build time to pack the skin bitmaps and by tests.
#include <memory>
#include <vector>

#include "codes.h"
#include "implode.h"

namespace zel::implode {
namespace {

// Upper bound on the match search, so a longer run is written as several pairs.
constexpr unsigned kMaxLength = 518;
constexpr unsigned kChainLimit = 256;

// Packs bits into bytes from the lowest bit up and hands them to the write callback in blocks of
// at most 4096 bytes. Finish must come last, or the buffered tail never reaches the callback.
class BitWriter {
  public:
    BitWriter(IMPLODE_WRITE write, void* param) : write_(write), param_(param) {}
    void Put(unsigned value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) Bit((value >> i) & 1);
    }
    // Codes go out highest bit first and inverted, the opposite order to the raw values above.
    template <size_t N>
    void Put(const Code<N>& c, unsigned symbol) {
        for (unsigned i = c.length[symbol]; i-- > 0;) Bit(((c.code[symbol] >> i) & 1) ^ 1);
    }
    void Finish() {
        // The unused high bits of a partial last byte stay zero.
        if (count_) Byte();
        Drain();
    }

  private:
    void Bit(unsigned b) {
        acc_ |= b << count_;
        if (++count_ == 8) Byte();
    }
    void Byte() {
        out_.push_back(static_cast<char>(acc_));
        acc_ = count_ = 0;
        if (out_.size() >= 0x1000) Drain();
    }
    void Drain() {
        if (out_.empty()) return;
        unsigned size = static_cast<unsigned>(out_.size());
        write_(out_.data(), &size, param_);
        out_.clear();
    }
    IMPLODE_WRITE write_;
    void* param_;
    std::vector<char> out_;
    unsigned acc_ = 0, count_ = 0;
};

// Picks the symbol whose range holds the length, then writes the offset from that range's base as
// raw extra bits.
void PutLength(BitWriter& w, unsigned length) {
    unsigned sym = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (length >= kLengthBase[i] && length < kLengthBase[i] + (1u << kLengthExtra[i])) sym = i;
    w.Put(kLengths, sym);
    w.Put(length - kLengthBase[sym], kLengthExtra[sym]);
}

}  // namespace
}  // namespace zel::implode

extern "C" unsigned int implode(IMPLODE_READ read, IMPLODE_WRITE write, char* workBuf, void* param,
                                unsigned int* type, unsigned int* dictSize) {
    using namespace zel::implode;
    if (!read || !write || !workBuf || !type || !dictSize) return CMP_ABORT;
    // Each accepted size is 64 << dictBits, so 1024 gives 4. The value is also the second header
    // byte and the count of raw low distance bits.
    unsigned dictBits = *dictSize == 1024 ? 4 : *dictSize == 2048 ? 5 : *dictSize == 4096 ? 6 : 0;
    if (!dictBits) return CMP_INVALID_DICTSIZE;
    if (*type != CMP_BINARY && *type != CMP_ASCII) return CMP_INVALID_MODE;
    try {
        std::vector<unsigned char> data;
        char block[0x1000];
        for (;;) {
            unsigned size = sizeof block;
            unsigned n = read(block, &size, param);
            if (!n) break;
            if (n > sizeof block) n = sizeof block;
            data.insert(data.end(), block, block + n);
        }
        const unsigned window = *dictSize;
        const size_t n = data.size();
        // head holds the newest position for each hash and prev the one before it; -1 ends a
        // chain.
        std::vector<int> head(1 << 16, -1), prev(n, -1);
        auto hash = [&](size_t i) {
            return (data[i] << 8 ^ data[i + 1] << 4 ^ data[i + 2]) & 0xFFFF;
        };

        BitWriter w(write, param);
        w.Put(*type, 8);
        w.Put(dictBits, 8);
        auto insert = [&](size_t i) {
            if (i + 2 < n) {
                unsigned h = hash(i);
                prev[i] = head[h];
                head[h] = static_cast<int>(i);
            }
        };
        for (size_t i = 0; i < n;) {
            unsigned bestLen = 0, bestDist = 0;
            if (i + 2 < n) {
                unsigned tries = kChainLimit;
                // Chains run from newest to oldest, so the first candidate beyond the window ends
                // the search.
                for (int j = head[hash(i)]; j >= 0 && i - j <= window && tries--; j = prev[j]) {
                    unsigned len = 0;
                    while (len < kMaxLength && i + len < n && data[j + len] == data[i + len]) ++len;
                    // The strict comparison keeps the nearest of equally long matches, since
                    // nearer ones come first.
                    if (len > bestLen) bestLen = len, bestDist = static_cast<unsigned>(i - j);
                }
            }
            // Pairs are only worth a match close by, where their distance is short.
            if (bestLen < 3 && i >= 1 && i + 1 < n) {
                // j is unsigned: stepping below zero wraps it, which makes j + 1 zero and stops
                // the loop. The 256 limit keeps d >> 2 within 63, the same ceiling the full window
                // gives.
                for (size_t j = i - 1; j + 1 > 0 && i - j <= 256; --j)
                    if (data[j] == data[i] && data[j + 1] == data[i + 1]) {
                        bestLen = 2, bestDist = static_cast<unsigned>(i - j);
                        break;
                    }
            }
            if (bestLen >= 2) {
                w.Put(1, 1);
                PutLength(w, bestLen);
                // With a 4096 dictionary, distance 100 gives d = 99: symbol 1 and low bits 35. For
                // a two-byte match it gives symbol 24 and low bits 3.
                unsigned d = bestDist - 1, lowBits = bestLen == 2 ? 2 : dictBits;
                w.Put(kDistances, d >> lowBits);
                w.Put(d & ((1u << lowBits) - 1), lowBits);
                // Covered positions are indexed too, in ascending order, so later matches can
                // start inside this one.
                for (unsigned k = 0; k < bestLen; ++k) insert(i + k);
                i += bestLen;
            } else {
                w.Put(0, 1);
                if (*type == CMP_ASCII)
                    w.Put(kLiterals, data[i]);
                else
                    w.Put(data[i], 8);
                insert(i);
                ++i;
            }
        }
        // The end is a pair flag and a special length with no distance; empty input still gets it.
        w.Put(1, 1);
        PutLength(w, kEndLength);
        w.Finish();
    } catch (...) {
        // Exceptions must not cross the C interface; blocks already passed to write are not taken
        // back.
        return CMP_ABORT;
    }
    return CMP_NO_ERROR;
}
