// G.711 companding of 16-bit linear samples and the expansion back. The 16-bit input is first
// rounded to the nearest 13-bit (A-law) or 14-bit (u-law) value the standard works on, rather
// than truncated, so that quantisation is symmetric around each step.
#pragma once
#include <algorithm>
#include <cstdint>

namespace zel::acmdrv::g711 {

inline int Segment(int value, const int* ends) {
    for (int i = 0; i < 8; ++i)
        if (value <= ends[i]) return i;
    return 8;
}

inline uint8_t LinearToAlaw(int pcm) {
    static const int ends[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    pcm = std::min((pcm + 4) >> 3, 4095);
    int mask = 0xD5;
    if (pcm < 0) {
        mask = 0x55;
        pcm = -pcm - 1;
    }
    int seg = Segment(pcm, ends);
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int a = seg << 4;
    a |= seg < 2 ? (pcm >> 1) & 0xF : (pcm >> seg) & 0xF;
    return static_cast<uint8_t>(a ^ mask);
}

inline int16_t AlawToLinear(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0xF) << 4;
    int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else
        t = (t + 0x108) << (seg - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

inline uint8_t LinearToUlaw(int pcm) {
    static const int ends[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    pcm = std::min((pcm + 2) >> 2, 8191);
    int mask = 0xFF;
    if (pcm < 0) {
        pcm = -pcm;
        mask = 0x7F;
    }
    if (pcm > 8159) pcm = 8159;
    pcm += 0x84 >> 2;
    int seg = Segment(pcm, ends);
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int u = (seg << 4) | ((pcm >> (seg + 1)) & 0xF);
    return static_cast<uint8_t>(u ^ mask);
}

inline int16_t UlawToLinear(uint8_t u) {
    u = static_cast<uint8_t>(~u);
    int t = ((u & 0xF) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

}  // namespace zel::acmdrv::g711
