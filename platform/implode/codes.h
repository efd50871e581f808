// The format's fixed prefix codes. Each table lists, for its symbols in order, runs of equal code
// lengths packed as (run length - 1) << 4 | code length. Codes are canonical (shorter codes
// first, symbols in order within a length) and are stored inverted, first bit first, in a bit
// stream that fills each byte from its least significant bit.
#pragma once
#include <array>
#include <cstdint>

namespace zel::implode {

inline constexpr uint8_t kLiteralRuns[] = {
    11, 124, 8,   7,   28,  7,   188, 13, 76, 4,  10, 8,  12, 10, 12, 10, 8,  23, 8,  9,
    7,  6,   7,   8,   7,   6,   55,  8,  23, 24, 12, 11, 7,  9,  11, 12, 6,  7,  22, 5,
    7,  24,  6,   11,  9,   6,   7,   22, 7,  11, 38, 7,  9,  8,  25, 11, 8,  11, 9,  12,
    8,  12,  5,   38,  5,   38,  5,   11, 7,  5,  6,  21, 6,  10, 53, 8,  7,  24, 10, 27,
    44, 253, 253, 253, 252, 252, 252, 13, 12, 45, 12, 45, 12, 61, 12, 45, 44, 173};
inline constexpr uint8_t kLengthRuns[] = {2, 35, 36, 53, 38, 23};
inline constexpr uint8_t kDistanceRuns[] = {2, 20, 53, 230, 247, 151, 248};

// Match lengths: symbol i covers kLengthBase[i] .. + 2^kLengthExtra[i] - 1. Length 519 ends
// the stream.
inline constexpr uint16_t kLengthBase[16] = {3,  2,  4,  5,  6,  7,  8,   9,
                                             10, 12, 16, 24, 40, 72, 136, 264};
inline constexpr uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr unsigned kEndLength = 519;
inline constexpr unsigned kMaxBits = 13;

// One code table, usable for decoding (count per length, symbols in code order) and encoding
// (each symbol's code and length).
template <size_t N>
struct Code {
    std::array<uint16_t, kMaxBits + 1> count{};
    std::array<uint16_t, N> symbol{};
    std::array<uint16_t, N> code{};
    std::array<uint8_t, N> length{};

    template <size_t R>
    constexpr explicit Code(const uint8_t (&runs)[R]) {
        size_t n = 0;
        for (uint8_t run : runs)
            for (int k = 0; k <= run >> 4; ++k) length[n++] = run & 15;
        for (size_t s = 0; s < N; ++s) ++count[length[s]];
        std::array<uint16_t, kMaxBits + 2> offset{}, next{};
        unsigned first = 0;
        for (unsigned len = 1; len <= kMaxBits; ++len) {
            offset[len + 1] = static_cast<uint16_t>(offset[len] + count[len]);
            next[len] = static_cast<uint16_t>(first);
            first = (first + count[len]) << 1;
        }
        for (size_t s = 0; s < N; ++s) {
            symbol[offset[length[s]]++] = static_cast<uint16_t>(s);
            code[s] = next[length[s]]++;
        }
    }
};

inline constexpr Code<256> kLiterals{kLiteralRuns};
inline constexpr Code<16> kLengths{kLengthRuns};
inline constexpr Code<64> kDistances{kDistanceRuns};

}  // namespace zel::implode
