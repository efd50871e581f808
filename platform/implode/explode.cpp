// The decompressor: reads one stream through the caller's callback, keeps the last 4 KB of
// output as the dictionary and hands decoded bytes back in blocks.
#include <cstring>
#include <memory>
#include <new>

#include "codes.h"
#include "implode.h"

namespace zel::implode {
namespace {

// Compressed bytes flow from the read callback through NextByte into Bits, which Decode and Run
// draw on; Run turns them into literals or copies, and Put stores each byte in the window until
// Flush hands it to the write callback. All progress lives in one State placed inside the caller's
// work buffer.
constexpr unsigned kWindow = 0x2000;  // dictionary plus bytes waiting to be written
constexpr unsigned kFlushAt = 0x1000;
constexpr unsigned kInputBlock = 0x800;

struct State {
    IMPLODE_READ read;
    IMPLODE_WRITE write;
    void* param;
    unsigned inCount, inPos;
    unsigned bitBuf, bitCount;
    unsigned outTotal;    // bytes decoded so far
    unsigned outPending;  // of which not yet written
    unsigned char window[kWindow];
    unsigned char input[kInputBlock];
};
static_assert(sizeof(State) <= EXP_BUFFER_SIZE);

// Unwinds from any depth of bit reading to Run, which turns it into a return code, so it doesn't
// reach explode's caller.
struct OutOfInput {};

unsigned NextByte(State& s) {
    if (s.inPos == s.inCount) {
        unsigned size = kInputBlock;
        s.inCount = s.read(reinterpret_cast<char*>(s.input), &size, s.param);
        // A larger count from the callback would let inPos run past the input array.
        if (s.inCount > kInputBlock) s.inCount = kInputBlock;
        s.inPos = 0;
        if (s.inCount == 0) throw OutOfInput{};
    }
    return s.input[s.inPos++];
}

// Takes the low bits first. With n = 0 it reads nothing and returns 0, as for length symbols
// without extra bits.
unsigned Bits(State& s, unsigned n) {
    while (s.bitCount < n) {
        s.bitBuf |= NextByte(s) << s.bitCount;
        s.bitCount += 8;
    }
    unsigned v = s.bitBuf & ((1u << n) - 1);
    s.bitBuf >>= n;
    s.bitCount -= n;
    return v;
}

// Walks the canonical code one length at a time: first is the lowest code of that length, index
// the symbols already passed. In kLengths, stream bits 1,0,1 invert to 010; at length 3 first is 2
// and index 1, giving symbol 1, a match of 2 bytes.
template <size_t N>
unsigned Decode(State& s, const Code<N>& c) {
    unsigned code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
        code |= Bits(s, 1) ^ 1;
        unsigned count = c.count[len];
        if (code < first + count) return c.symbol[index + (code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    throw OutOfInput{};  // every table is complete, so this cannot be reached
}

void Flush(State& s) {
    // Put flushes at every 4096 bytes, so start is 0 or 4096 and one write suffices.
    unsigned start = (s.outTotal - s.outPending) % kWindow;
    while (s.outPending) {
        unsigned n = s.outPending < kWindow - start ? s.outPending : kWindow - start;
        unsigned size = n;
        s.write(reinterpret_cast<char*>(s.window + start), &size, s.param);
        s.outPending -= n;
        start = (start + n) % kWindow;
    }
}

void Put(State& s, unsigned char b) {
    s.window[s.outTotal % kWindow] = b;
    ++s.outTotal;
    if (++s.outPending >= kFlushAt) Flush(s);
}

unsigned Run(State& s) {
    unsigned mode, dictBits;
    try {
        mode = NextByte(s);
        dictBits = NextByte(s);
    } catch (OutOfInput) {
        return CMP_ABORT;
    }
    if (mode > CMP_ASCII) return CMP_INVALID_MODE;
    if (dictBits < 4 || dictBits > 6) return CMP_INVALID_DICTSIZE;
    try {
        for (;;) {
            if (Bits(s, 1) == 0) {
                Put(s, static_cast<unsigned char>(mode == CMP_ASCII ? Decode(s, kLiterals)
                                                                    : Bits(s, 8)));
                continue;
            }
            unsigned sym = Decode(s, kLengths);
            // Symbol 15 with extra bits 255 gives 264 + 255 = 519, the end mark, so the longest
            // copy is 518.
            unsigned length = kLengthBase[sym] + Bits(s, kLengthExtra[sym]);
            if (length == kEndLength) break;
            // Two-byte matches reach back at most 63 * 4 + 3 + 1 = 256 bytes.
            unsigned lowBits = length == 2 ? 2 : dictBits;
            unsigned high = Decode(s, kDistances);
            unsigned distance = (high << lowBits | Bits(s, lowBits)) + 1;
            // Keeps copies from reading window bytes not yet written, which State leaves
            // uninitialised.
            if (distance > s.outTotal) return CMP_BAD_DATA;
            while (length--) Put(s, s.window[(s.outTotal - distance) % kWindow]);
        }
    } catch (OutOfInput) {
        Flush(s);
        return CMP_BAD_DATA;
    }
    Flush(s);
    return CMP_NO_ERROR;
}

}  // namespace
}  // namespace zel::implode

extern "C" unsigned int explode(IMPLODE_READ read, IMPLODE_WRITE write, char* workBuf,
                                void* param) {
    using namespace zel::implode;
    if (!read || !write || !workBuf) return CMP_ABORT;
    // The caller's buffer need not be aligned for the state.
    void* place = workBuf;
    size_t room = EXP_BUFFER_SIZE;
    if (!std::align(alignof(State), sizeof(State), place, room)) return CMP_ABORT;
    auto* s = new (place) State;
    s->read = read;
    s->write = write;
    s->param = param;
    s->inCount = s->inPos = s->bitBuf = s->bitCount = s->outTotal = s->outPending = 0;
    return Run(*s);
}
