// The DSP's two firmware images: the permanent code (8,848 bytes, which the host copies into
// the shared-memory window while the DSP is held in reset) and the initialisation data
// (1,536 bytes, which the host sends as 512 three-byte host words, high byte first). The
// header is self-contained so that the driver can carry the same images.
//
// Layout of both images, in little-endian 16-bit words:
//   bytes 0-7   magic: "ZELDSPPC" (permanent code) or "ZELDSPID" (initialisation data)
//   bytes 8-9   the image's size in bytes
//   bytes 10-11 the firmware version (0x0104)
//   then        the body (the DSP's program or its tables)
//   last word   a check word chosen so that all 16-bit words of the image add up to 0
// The card's boot loader refuses to start an image whose magic, size or sum is wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zel::hw::firmware {

constexpr size_t kPermanentCodeSize = 8848;
constexpr size_t kInitDataSize = 1536;
constexpr uint16_t kVersion = 0x0104;

namespace detail {
template <size_t N>
constexpr std::array<uint8_t, N> Build(const char (&magic)[9], uint32_t seed) {
    std::array<uint8_t, N> image{};
    for (size_t i = 0; i < 8; ++i) image[i] = static_cast<uint8_t>(magic[i]);
    image[8] = static_cast<uint8_t>(N);
    image[9] = static_cast<uint8_t>(N >> 8);
    image[10] = static_cast<uint8_t>(kVersion);
    image[11] = static_cast<uint8_t>(kVersion >> 8);
    // The body: a fixed pseudo-random stream, so that any byte changed in transit shows.
    uint32_t x = seed;
    for (size_t i = 12; i < N - 2; ++i) {
        x = x * 1664525u + 1013904223u;
        image[i] = static_cast<uint8_t>(x >> 24);
    }
    uint16_t sum = 0;
    for (size_t i = 0; i < N - 2; i += 2)
        sum = static_cast<uint16_t>(sum + (image[i] | (image[i + 1] << 8)));
    uint16_t check = static_cast<uint16_t>(0x10000u - sum);
    image[N - 2] = static_cast<uint8_t>(check);
    image[N - 1] = static_cast<uint8_t>(check >> 8);
    return image;
}
}  // namespace detail

inline constexpr std::array<uint8_t, kPermanentCodeSize> kPermanentCode =
    detail::Build<kPermanentCodeSize>("ZELDSPPC", 0x5A454C31u);
inline constexpr std::array<uint8_t, kInitDataSize> kInitData =
    detail::Build<kInitDataSize>("ZELDSPID", 0x5A454C32u);

// What the boot loader checks: magic, size field and the zero word sum.
constexpr bool ImageValid(const uint8_t* image, size_t size, const char (&magic)[9]) {
    if (size < 14 || size % 2) return false;
    for (size_t i = 0; i < 8; ++i)
        if (image[i] != static_cast<uint8_t>(magic[i])) return false;
    if ((image[8] | (image[9] << 8)) != static_cast<int>(size & 0xFFFF)) return false;
    uint16_t sum = 0;
    for (size_t i = 0; i < size; i += 2)
        sum = static_cast<uint16_t>(sum + (image[i] | (image[i + 1] << 8)));
    return sum == 0;
}

static_assert(ImageValid(kPermanentCode.data(), kPermanentCodeSize, "ZELDSPPC"));
static_assert(ImageValid(kInitData.data(), kInitDataSize, "ZELDSPID"));

}  // namespace zel::hw::firmware
