// Raster operations on rows of 32-bit pixels. Each common operation has its own loop, which
// the compiler turns into vector code; every other one goes through the sum of its minterms,
// which has no branch per pixel either.
#include <algorithm>

#include "internal.h"

namespace zel::gdi {

namespace {

template <class Op>
void RunRow(Op op, Pixel32* d, const Pixel32* s, const Pixel32* p, uint32_t pc, size_t n,
            uint32_t mask) {
    // Four shapes, so that the loops the compiler vectorises carry no test on s or p.
    if (s && p) {
        for (size_t i = 0; i < n; ++i) d[i] = op(d[i], s[i], p[i]) & mask;
    } else if (s) {
        for (size_t i = 0; i < n; ++i) d[i] = op(d[i], s[i], pc) & mask;
    } else if (p) {
        for (size_t i = 0; i < n; ++i) d[i] = op(d[i], 0, p[i]) & mask;
    } else {
        for (size_t i = 0; i < n; ++i) d[i] = op(d[i], 0, pc) & mask;
    }
}

// Any operation: bit i of the index (i = P << 2 | S << 1 | D) selects its minterm.
struct Minterms {
    uint32_t m[8];
    explicit Minterms(uint32_t idx) {
        for (int i = 0; i < 8; ++i) m[i] = ((idx >> i) & 1) ? ~0u : 0u;
    }
    uint32_t operator()(uint32_t d, uint32_t s, uint32_t p) const {
        uint32_t nd = ~d, ns = ~s, np = ~p;
        return (m[0] & np & ns & nd) | (m[1] & np & ns & d) | (m[2] & np & s & nd) |
               (m[3] & np & s & d) | (m[4] & p & ns & nd) | (m[5] & p & ns & d) |
               (m[6] & p & s & nd) | (m[7] & p & s & d);
    }
};

}  // namespace

void Rop3Row(uint32_t idx, Pixel32* d, const Pixel32* s, const Pixel32* p, uint32_t pc, size_t n,
             uint32_t mask) {
    using U = uint32_t;
    switch (idx) {
        case 0x00:  // BLACKNESS
            return RunRow([](U, U, U) { return 0u; }, d, nullptr, nullptr, 0, n, mask);
        case 0xFF:  // WHITENESS
            return RunRow([](U, U, U) { return ~0u; }, d, nullptr, nullptr, 0, n, mask);
        case 0x55:  // DSTINVERT
            return RunRow([](U dv, U, U) { return ~dv; }, d, nullptr, nullptr, 0, n, mask);
        case 0xF0:  // PATCOPY
            return RunRow([](U, U, U pv) { return pv; }, d, nullptr, p, pc, n, mask);
        case 0x5A:  // PATINVERT
            return RunRow([](U dv, U, U pv) { return dv ^ pv; }, d, nullptr, p, pc, n, mask);
        case 0xCC:  // SRCCOPY
            return RunRow([](U, U sv, U) { return sv; }, d, s, nullptr, 0, n, mask);
        case 0x33:  // NOTSRCCOPY
            return RunRow([](U, U sv, U) { return ~sv; }, d, s, nullptr, 0, n, mask);
        case 0x88:  // SRCAND
            return RunRow([](U dv, U sv, U) { return dv & sv; }, d, s, nullptr, 0, n, mask);
        case 0xEE:  // SRCPAINT
            return RunRow([](U dv, U sv, U) { return dv | sv; }, d, s, nullptr, 0, n, mask);
        case 0x66:  // SRCINVERT
            return RunRow([](U dv, U sv, U) { return dv ^ sv; }, d, s, nullptr, 0, n, mask);
        case 0x44:  // SRCERASE
            return RunRow([](U dv, U sv, U) { return sv & ~dv; }, d, s, nullptr, 0, n, mask);
        case 0xBB:  // MERGEPAINT
            return RunRow([](U dv, U sv, U) { return ~sv | dv; }, d, s, nullptr, 0, n, mask);
        case 0x11:  // NOTSRCERASE
            return RunRow([](U dv, U sv, U) { return ~(sv | dv); }, d, s, nullptr, 0, n, mask);
        case 0xC0:  // MERGECOPY
            return RunRow([](U, U sv, U pv) { return sv & pv; }, d, s, p, pc, n, mask);
        case 0xB8:  // where the source is set the destination, elsewhere the pattern
            return RunRow([](U dv, U sv, U pv) { return (sv & dv) | (~sv & pv); }, d, s, p, pc,
                          n, mask);
        case 0xE2:  // where the source is set the pattern, elsewhere the destination
            return RunRow([](U dv, U sv, U pv) { return (sv & pv) | (~sv & dv); }, d, s, p, pc,
                          n, mask);
        default:
            return RunRow(Minterms(idx), d, RopUsesSource(idx) ? s : nullptr,
                          RopUsesPattern(idx) ? p : nullptr, pc, n, mask);
    }
}

void Fill32(Pixel32* d, size_t n, uint32_t v) {
#if defined(__x86_64__)
    // The string store runs at the width of the memory path whatever the compiler's target.
    if (n >= 256) {
        asm volatile("rep stosl" : "+D"(d), "+c"(n) : "a"(v) : "memory");
        return;
    }
#endif
    std::fill_n(d, n, v);
}

void PatternRow(const Pattern& pat, LONG x, LONG y, size_t n, std::vector<uint32_t>* row) {
    row->resize(n);
    int py = int(((y - pat.oy) % pat.h + pat.h) % pat.h);
    int px = int(((x - pat.ox) % pat.w + pat.w) % pat.w);
    const uint32_t* tile = pat.raw.data() + size_t(py) * pat.w;
    for (size_t i = 0; i < n; ++i) {
        (*row)[i] = tile[px];
        if (++px == pat.w) px = 0;
    }
}

}  // namespace zel::gdi
