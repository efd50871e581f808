// Text on a DC: metrics and extents of the selected font, TextOut and ExtTextOut (alignment,
// opaque and clipped output, character spacing, justification) drawn as monochrome glyph
// masks through the DC's clip.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "internal.h"
#include "zel/font.h"
#include "zel/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zel::gdi {

namespace {

// Switch that can turn the AVX-512 painter off at run time. Atomic because drawing threads may
// read it while AllowWideStores changes it.
std::atomic<bool> g_wideStores{true};

// The CPU test runs once and is cached in the static, while the switch is read on each call, so a
// change takes effect at the next PaintDirect. Relaxed order is enough because the flag publishes
// no other data.
bool WideStores() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx512f");
    return has && g_wideStores.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// One glyph's rows of bit masks (bit x for column x) painted in one colour: rows [r0, r1) of
// bits, row r at d + r * stride (in bytes), keeping only the columns of keep.
void PaintGlyphRows(uintptr_t d, std::ptrdiff_t stride, const uint32_t* bits, int r0, int r1,
                    uint32_t keep, uint32_t raw) {
    // Integer addresses: a glyph's row may start left of the surface where no bit is kept.
    for (int r = r0; r < r1; ++r) {
        // The product wraps as an unsigned number, so a negative stride (a bottom-up surface)
        // steps back through memory correctly.
        Pixel32* row = reinterpret_cast<Pixel32*>(d + uintptr_t(std::ptrdiff_t(r) * stride));
        // Each pass paints the lowest set bit and then clears it with b &= b - 1. For b = 0b1010
        // it writes columns 1 and 3 and stops.
        for (uint32_t b = bits[r] & keep; b; b &= b - 1) row[std::countr_zero(b)] = raw;
    }
}

#if defined(__x86_64__)
// The same with one masked store per 16 columns: the mask is the row's bits themselves, and
// columns left out are neither read nor written.
__attribute__((target("avx512f"))) void PaintGlyphRowsWide(uintptr_t d, std::ptrdiff_t stride,
                                                           const uint32_t* bits, int r0, int r1,
                                                           uint32_t keep, uint32_t raw) {
    const __m512i v = _mm512_set1_epi32(int(raw));
    for (int r = r0; r < r1; ++r) {
        void* row = reinterpret_cast<void*>(d + uintptr_t(std::ptrdiff_t(r) * stride));
        uint32_t b = bits[r] & keep;
        // The cast keeps bits 0 to 15. With an empty mask the store touches no memory, so a row
        // address outside the surface does no harm here.
        _mm512_mask_storeu_epi32(row, __mmask16(b), v);
        // Columns 16 to 31 start 64 bytes on, 16 pixels of 4 bytes each. The second store is
        // skipped when none of them is set.
        if (b >> 16) _mm512_mask_storeu_epi32(static_cast<char*>(row) + 64, __mmask16(b >> 16), v);
    }
}
#endif

// Holds shared ownership of both objects for the length of one call, so neither the DC nor the
// realised font can go away while text is measured or drawn.
struct TextDC {
    std::shared_ptr<DC> dc;
    std::shared_ptr<const font::Realized> font;
};

// The DC and its realised font; sets the last error when either is missing.
bool Prepare(HDC hdc, TextDC& t) {
    t.dc = GetDC(hdc);
    if (!t.dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // A DC with no font selected is realised from an all-zero LOGFONTW, leaving the choice of face
    // to font::Realize.
    LOGFONTW lf = t.dc->s.font ? t.dc->s.font->lf : LOGFONTW{};
    t.font = font::Realize(lf);
    if (!t.font) {
        SetLastError(ERROR_FILE_NOT_FOUND);  // no font file could be found
        return false;
    }
    return true;
}

// The advance of each character as output places them: the font's advance plus the
// character extra, and the justification extra on break characters.
std::vector<int> Advances(const TextDC& t, std::u16string_view s) {
    std::vector<int> adv(s.size());
    const DCState& st = t.dc->s;
    int breaks = 0;
    t.font->Advances(s, adv.data());
    for (size_t i = 0; i < s.size(); ++i) {
        adv[i] += st.charExtra;
        // Only the first breakCount spaces of a string are widened, and the count starts again
        // with each call.
        if (s[i] == u' ' && st.breakCount > 0 && breaks < st.breakCount) {
            // The remainder goes one pixel at a time to the earliest spaces. With breakExtra 7 and
            // breakCount 3 the spaces gain 3, 2 and 2, which adds up to 7. The breakCount > 0 test
            // above also guards the division.
            adv[i] += st.breakExtra / st.breakCount + (breaks < st.breakExtra % st.breakCount);
            ++breaks;
        }
    }
    return adv;
}

// Total advance of a string, used as its width for alignment, background and lines.
int Sum(const std::vector<int>& v) {
    int s = 0;
    for (int a : v) s += a;
    return s;
}

// The length c is counted in bytes and must already have passed CheckString, since a negative
// value would turn into a huge size_t.
std::u16string FromAnsi(LPCSTR s, int c) {
    return zel::text::AnsiToWide(std::string_view(s, size_t(c)));
}

// Fills a logical rectangle with a colour through the DC's clip.
void FillLogical(DC& dc, RECT r, COLORREF color) {
    Surface* target = dc.Target();
    // An empty or inverted logical rectangle paints nothing. Callers that accept swapped edges put
    // them in order first.
    if (!target || r.left >= r.right || r.top >= r.bottom) return;
    POINT a = dc.LtoS(r.left, r.top), b = dc.LtoS(r.right, r.bottom);
    // The mapped corners are sorted again because the DC's mapping may flip an axis.
    Region area(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    uint32_t raw = dc.Raw(color);
    // Intersecting with the clip first means the spans below need no further clip test.
    Region visible = Region::Combine(area, dc.Clip(), RGN_AND);
    for (const auto& b : visible.Bands())
        for (LONG py = b.top; py < b.bottom; ++py)
            for (const auto& sp : b.spans)
                target->FillSpan(int(py), int(sp.left), int(sp.right), raw);
}

// Overlap of two rectangles. Disjoint ones give all zeros rather than an inverted rectangle, so
// FillLogical sees an empty area and returns.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) r = {0, 0, 0, 0};
    return r;
}

// Paints the glyphs (and underline and strike-out rows) of a string straight onto a 32-bit
// surface whose visible part is one rectangle, with the same pixels as a coverage mask
// painted through PaintMask: glyph rows as bit masks, the text colour set where a bit is on.
// False when the output is not of that kind.
bool PaintDirect(DC& dc, const TextDC& t, std::u16string_view s, const std::vector<int>& adv,
                 const std::vector<const font::Glyph*>& glyphs, int left, int width, int top,
                 int baseline, int minX, int minY, const RECT* rc) {
    // Each return of false comes before the first pixel is written, so the caller can fall back to
    // the mask without painting anything twice. True can also mean that nothing was visible.
    Surface* target = dc.Target();
    if (!target || target->Bpp() != 32 || target->Height() <= 0) return false;
    for (const auto& g : glyphs)
        if (g->rows > 0 && g->bits.size() != size_t(g->rows)) return false;
    Region visible = dc.Clip();
    int kind = visible.Kind();
    if (kind == NULLREGION) return true;
    // A clip of several rectangles is left to the mask path, as one column mask and one row range
    // per glyph can describe only a single rectangle.
    if (kind != SIMPLEREGION) return false;
    // The mask's pixel (px, py) lands on surface pixel (px, py) + shift.
    POINT o = dc.LtoS(minX, minY);
    // The shift is taken once, at the mask's origin, and then applied to each glyph and line.
    const LONG sx = o.x - minX, sy = o.y - minY;
    RECT b = visible.Box();
    // The visible box is moved back into the text's own coordinates, so it can be compared with
    // pen positions and with rc before the shift is added.
    RECT clip{b.left - sx, b.top - sy, b.right - sx, b.bottom - sy};
    if (rc) clip = Intersect(clip, *rc);
    if (clip.left >= clip.right || clip.top >= clip.bottom) return true;
    const uint32_t raw = dc.Raw(dc.s.text);
    uint8_t* const row0 = target->Row(0);
    // Row 0 is the starting point in both layouts. In a bottom-up surface the next row down lies
    // at a lower address, hence the negative step.
    const std::ptrdiff_t stride =
        target->BottomUp() ? -std::ptrdiff_t(target->Stride()) : target->Stride();
    const bool wide = WideStores();
    int pen = left;
    // The pen moves in the loop header so that a glyph skipped by continue still takes up its
    // advance.
    for (size_t i = 0; i < s.size(); pen += adv[i], ++i) {
        const font::Glyph& g = *glyphs[i];
        const LONG gx = pen + g.left, gy = baseline - g.top;
        // The glyph's columns inside the clip, as a bit mask.
        int64_t lo = clip.left - gx, hi = clip.right - gx;
        if (hi <= 0 || lo >= 32) continue;
        // Keeps columns lo to hi - 1. With lo = 3 and hi = 10, 0x3FF loses its low three bits and
        // becomes 0x3F8, columns 3 to 9. The hi >= 32 case is separate because shifting a 32-bit
        // value by 32 is undefined.
        uint32_t keep = hi >= 32 ? ~0u : (1u << hi) - 1;
        if (lo > 0) keep &= ~((1u << lo) - 1);
        // Rows are limited in the same way, counted from the glyph's top. An empty range skips the
        // glyph.
        const int r0 = int(std::max<int64_t>(0, int64_t(clip.top) - gy));
        const int r1 = int(std::min<int64_t>(g.rows, int64_t(clip.bottom) - gy));
        if (r0 >= r1) continue;
        // Address of the glyph's row 0, column 0, which may lie outside the surface when the glyph
        // is partly clipped. Only rows r0 to r1 and columns in keep are reached from it.
        const uintptr_t at = reinterpret_cast<uintptr_t>(row0) +
                             uintptr_t((std::ptrdiff_t(gy) + sy) * stride) +
                             uintptr_t((std::ptrdiff_t(gx) + sx) * 4);
#if defined(__x86_64__)
        if (wide) {
            PaintGlyphRowsWide(at, stride, g.bits.data(), r0, r1, keep, raw);
            continue;
        }
#endif
        PaintGlyphRows(at, stride, g.bits.data(), r0, r1, keep, raw);
    }
    const font::Metrics& m = t.font->metrics();
    // Underline and strike-out span the whole advance width, not just the inked glyphs, and are
    // cut to the same clip before being shifted onto the surface.
    auto line = [&](int rowTop, int rows) {
        LONG x0 = std::max<LONG>(left, clip.left), x1 = std::min<LONG>(left + width, clip.right);
        for (LONG py = std::max<LONG>(rowTop, clip.top);
             py < std::min<LONG>(rowTop + rows, clip.bottom) && x0 < x1; ++py)
            target->FillSpan(int(py + sy), int(x0 + sx), int(x1 + sx), raw);
    };
    if (m.underlined) line(top + m.underlineTop, m.underlineSize);
    if (m.struckOut) line(top + m.strikeTop, m.strikeSize);
    return true;
}

// Above this cell height (pixels) a font's glyphs are rendered only where they are drawn.
constexpr LONG kHugeFont = 1024;

// Places the string from the DC's alignment, fills backgrounds, gets the glyphs, then tries
// PaintDirect and otherwise builds a coverage mask for PaintMask. Backgrounds must come first, or
// they would cover the text. An empty string still fills them, which makes ETO_OPAQUE with no text
// a plain rectangle fill.
BOOL ExtTextOutImpl(HDC hdc, int x, int y, UINT options, const RECT* rc, std::u16string_view s,
                    const INT* dx) {
    TextDC t;
    if (!Prepare(hdc, t)) return FALSE;
    DC& dc = *t.dc;
    const font::Metrics& m = t.font->metrics();
    const UINT align = dc.s.textAlign;
    // With TA_UPDATECP the caller's x and y are ignored in favour of the current position, which
    // is moved on at the end.
    if (align & TA_UPDATECP) x = dc.s.cur.x, y = dc.s.cur.y;

    // A caller's dx replaces the advances completely, so character extra and justification do not
    // apply. It must hold one entry per character of s.
    std::vector<int> adv = dx ? std::vector<int>(dx, dx + s.size()) : Advances(t, s);
    const int width = Sum(adv);
    int left = x;
    // The masked value is compared as a whole, because TA_CENTER includes the TA_RIGHT bit and
    // testing single bits would confuse the two. TA_LEFT is zero and keeps left = x.
    switch (align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
        case TA_RIGHT:
            left = x - width;
            break;
        case TA_CENTER:
            left = x - width / 2;
            break;
    }
    int top = y;
    // TA_BASELINE likewise contains the TA_BOTTOM bit. TA_TOP is zero and leaves top at y.
    switch (align & TA_BASELINE) {
        case TA_BOTTOM:
            top = y - m.height;
            break;
        case TA_BASELINE:
            top = y - m.ascent;
            break;
    }
    const bool clipped = rc && (options & ETO_CLIPPED);
    RECT cell{left, top, left + width, top + m.height};
    if (rc && (options & ETO_OPAQUE)) {
        RECT r = *rc;
        // The opaque fill accepts a rectangle with swapped edges, which FillLogical alone would
        // treat as empty.
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        FillLogical(dc, r, dc.s.bk);
    }
    // In OPAQUE mode the text cell is filled as well, on top of any ETO_OPAQUE rectangle, and
    // limited to rc only when ETO_CLIPPED is set.
    if (dc.s.bkMode == OPAQUE) FillLogical(dc, clipped ? Intersect(cell, *rc) : cell, dc.s.bk);

    // One coverage mask for the whole string, wide enough for glyphs that overhang their
    // advance (italics) and for the underline and strike-out lines. Glyphs of usual sizes come
    // from the face's cache. In a huge font (where logical units are pixels) the mask and the
    // glyphs cover only what the DC can draw on, and such glyphs are not kept, so the text
    // costs no more than the surface it lands on.
    std::optional<RECT> keep;
    std::vector<font::Glyph> owned;
    std::vector<const font::Glyph*> glyphs;
    if (m.height > kHugeFont && dc.ScaleX() == 1.0 && dc.ScaleY() == 1.0) {
        RECT box = dc.Clip().Box();
        POINT at = dc.LtoS(0, 0);
        // The clip box is moved into logical coordinates. At scale 1 the mapped origin is the only
        // difference, which is why the branch requires it.
        keep = RECT{box.left - at.x, box.top - at.y, box.right - at.x, box.bottom - at.y};
        // Sized before the loop so that owned never reallocates and the pointers stored in glyphs
        // stay valid until painting is done.
        owned.resize(s.size());
        glyphs.resize(s.size());
        const int base = top + m.ascent;
        for (int pen = left, i = 0; i < int(s.size()); pen += adv[size_t(i)], ++i) {
            // The drawable area as seen from this glyph's pen position and baseline, so Render can
            // leave out what falls outside it.
            RECT mine{keep->left - pen, keep->top - base, keep->right - pen, keep->bottom - base};
            owned[size_t(i)] = t.font->Render(s[size_t(i)], mine);
            glyphs[size_t(i)] = &owned[size_t(i)];
        }
    } else {
        t.font->Render(s, &glyphs);
    }
    // The bounds start as the text cell and only grow, so the mask has a place for
    // background-width lines even when the glyphs have little ink.
    int minX = left, maxX = left + width, minY = top, maxY = top + m.height;
    const int baseline = top + m.ascent;
    for (int pen = left, i = 0; i < int(s.size()); pen += adv[size_t(i)], ++i) {
        const auto& g = *glyphs[size_t(i)];
        if (g.width == 0 || g.rows == 0) continue;
        // A glyph may begin left of its pen or end beyond its advance. With pen 10, g.left -2 and
        // width 9 it covers columns 8 to 16, so minX is at most 8 and maxX at least 17.
        minX = std::min(minX, pen + g.left);
        maxX = std::max(maxX, pen + g.left + g.width);
        minY = std::min(minY, baseline - g.top);
        maxY = std::max(maxY, baseline - g.top + g.rows);
    }
    // In a huge font the bounds shrink back to the drawable area, which bounds the mask's memory.
    // If nothing is left, mw or mh is not positive and painting is skipped.
    if (keep) {
        minX = std::max<int>(minX, keep->left), maxX = std::min<int>(maxX, keep->right);
        minY = std::max<int>(minY, keep->top), maxY = std::min<int>(maxY, keep->bottom);
    }
    const int mw = maxX - minX, mh = maxY - minY;
    if (mw > 0 && mh > 0 && !s.empty() &&
        PaintDirect(dc, t, s, adv, glyphs, left, width, top, baseline, minX, minY,
                    clipped ? rc : nullptr))
        ;  // painted
    else if (mw > 0 && mh > 0 && !s.empty()) {
        // One byte per pixel, zero meaning no ink. Pixel (px, py) is stored at (py - minY) * mw +
        // (px - minX).
        std::vector<uint8_t> mask(size_t(mw) * size_t(mh), 0);
        auto set = [&](int px, int py) {
            if (px < minX || px >= maxX || py < minY || py >= maxY) return;
            mask[size_t(py - minY) * size_t(mw) + size_t(px - minX)] = 255;
        };
        int pen = left;
        for (size_t i = 0; i < s.size(); pen += adv[i], ++i) {
            // The glyph lies inside the mask, which was sized to hold every glyph.
            const auto& g = *glyphs[i];
            const uint8_t* cov = g.coverage.data();
            for (int gy = 0; gy < g.rows; ++gy) {
                uint8_t* out = &mask[size_t(baseline - g.top + gy - minY) * size_t(mw) +
                                     size_t(pen + g.left - minX)];
                // Coverage is combined with OR, so where neighbouring glyphs overlap, an empty
                // pixel of the later one does not erase ink of the earlier one. cov runs on from
                // row to row because coverage has no padding.
                for (int gx = 0; gx < g.width; ++gx, ++cov) out[gx] |= *cov;
            }
        }
        auto line = [&](int rowTop, int rows) {
            // Limited to the mask's bounds first, since a line's offset and thickness come from
            // the font and may reach outside the cell.
            for (int py = std::max(rowTop, minY); py < std::min(rowTop + rows, maxY); ++py)
                for (int px = std::max(left, minX); px < std::min(left + width, maxX); ++px)
                    set(px, py);
        };
        if (m.underlined) line(top + m.underlineTop, m.underlineSize);
        if (m.struckOut) line(top + m.strikeTop, m.strikeSize);
        // ETO_CLIPPED is applied by blanking mask pixels outside rc. The DC's own clip is left to
        // PaintMask.
        if (clipped) {
            for (int py = minY; py < maxY; ++py)
                for (int px = minX; px < maxX; ++px)
                    if (px < rc->left || px >= rc->right || py < rc->top || py >= rc->bottom)
                        mask[size_t(py - minY) * size_t(mw) + size_t(px - minX)] = 0;
        }
        PaintMask(hdc, minX, minY, mask.data(), mw, mh, mw, dc.s.text);
    }

    // The current position moves by the advance width even if nothing was visible. From x = 100
    // with width 30 it becomes 130 for left alignment and 70 for right. Centred text leaves it
    // alone, and y does not change.
    if (align & TA_UPDATECP) {
        switch (align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
            case TA_LEFT:
                dc.s.cur.x = x + width;
                break;
            case TA_RIGHT:
                dc.s.cur.x = x - width;
                break;
        }
    }
    return TRUE;
}

// Accepts a null pointer only with a zero count. The entry points call it before building a view
// or converting, since both turn c into an unsigned size.
bool CheckString(const void* s, int c) {
    if (c < 0 || (c > 0 && !s)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Measures with the same Advances that output uses, so extents include character extra and
// justification. A negative maxExtent turns the fit count off and leaves it at 0.
BOOL ExtentImpl(HDC hdc, std::u16string_view s, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
    TextDC t;
    if (!Prepare(hdc, t)) return FALSE;
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<int> adv = Advances(t, s);
    int total = 0, n = 0;
    for (size_t i = 0; i < adv.size(); ++i) {
        total += adv[i];
        // dx receives running totals, not single widths, and is filled for the whole string even
        // past the fit limit.
        if (dx) dx[i] = total;
        // n == i lets the count grow only while each earlier character has fitted. Advances 5, 5,
        // 5 with maxExtent 12 give totals 5, 10, 15 and a fit of 2. Without it, a later total
        // lowered by negative spacing could be counted again.
        if (maxExtent >= 0 && total <= maxExtent && n == int(i)) ++n;
    }
    if (fit) *fit = n;
    size->cx = total;
    size->cy = t.font->metrics().height;
    return TRUE;
}

// One body serves both the wide and the ANSI structure. They differ in the type of their character
// fields, so Ch casts the constants and last is supplied by the caller.
template <class TM, class Ch>
BOOL MetricsImpl(HDC hdc, TM* tm, Ch last) {
    TextDC t;
    if (!Prepare(hdc, t)) return FALSE;
    if (!tm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const font::Metrics& m = t.font->metrics();
    *tm = TM{};
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internalLeading;
    tm->tmExternalLeading = m.externalLeading;
    tm->tmAveCharWidth = m.aveCharWidth;
    tm->tmMaxCharWidth = m.maxCharWidth;
    tm->tmWeight = m.weight;
    tm->tmOverhang = 0;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = Ch(0x1E);
    tm->tmLastChar = last;
    tm->tmDefaultChar = Ch(0x1F);
    // The space, the same character that Advances widens for justification.
    tm->tmBreakChar = Ch(0x20);
    tm->tmItalic = m.italic;
    tm->tmUnderlined = m.underlined;
    tm->tmStruckOut = m.struckOut;
    tm->tmPitchAndFamily = m.pitchAndFamily;
    tm->tmCharSet = m.charSet;
    return TRUE;
}

// Reports the font's own advance for each character in first to last, both included, without
// character extra or justification. The buffer must hold last - first + 1 entries.
BOOL CharWidthImpl(HDC hdc, UINT first, UINT last, LPINT buffer, bool ansi) {
    TextDC t;
    if (!Prepare(hdc, t)) return FALSE;
    // The ANSI form takes single bytes only. The upper limit of 0xFFFF also keeps the char16_t
    // cast below from losing bits.
    if (!buffer || last < first || (ansi && last > 0xFF) || last > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (UINT c = first; c <= last; ++c) {
        char16_t w = char16_t(c);
        if (ansi) {
            char a = char(c);
            // Each byte is converted on its own, so the width is that of the character it stands
            // for in the ANSI code page, not of the code point with the same number.
            w = zel::text::AnsiToWide(std::string_view(&a, 1)).front();
        }
        buffer[c - first] = t.font->Advance(w);
    }
    return TRUE;
}

}  // namespace

// Passing false forces the bit-by-bit painter. Passing true only permits the wide one, which
// WideStores still refuses on a CPU without AVX-512F.
void AllowWideStores(bool allow) {
    g_wideStores = allow;
}

extern "C" {

ZEL_API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    return MetricsImpl(hdc, lptm, WCHAR(0xFFFC));
}

ZEL_API BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm) {
    return MetricsImpl(hdc, lptm, BYTE(0xFF));
}

ZEL_API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR s, int c, LPSIZE size) {
    if (!CheckString(s, c)) return FALSE;
    return ExtentImpl(hdc, std::u16string_view(s, size_t(c)), -1, nullptr, nullptr, size);
}

ZEL_API BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR s, int c, LPSIZE size) {
    if (!CheckString(s, c)) return FALSE;
    return ExtentImpl(hdc, FromAnsi(s, c), -1, nullptr, nullptr, size);
}

ZEL_API BOOL WINAPI GetTextExtentPointW(HDC hdc, LPCWSTR s, int c, LPSIZE size) {
    return GetTextExtentPoint32W(hdc, s, c, size);
}

ZEL_API BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR s, int c, LPSIZE size) {
    return GetTextExtentPoint32A(hdc, s, c, size);
}

ZEL_API BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR s, int c, int maxExtent, LPINT fit,
                                          LPINT dx, LPSIZE size) {
    if (!CheckString(s, c)) return FALSE;
    // Without a fit pointer there is nowhere to report the count, so maxExtent is replaced by -1
    // and ignored.
    return ExtentImpl(hdc, std::u16string_view(s, size_t(c)), fit ? maxExtent : -1, fit, dx, size);
}

ZEL_API BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR s, int c, int maxExtent, LPINT fit,
                                          LPINT dx, LPSIZE size) {
    if (!CheckString(s, c)) return FALSE;
    return ExtentImpl(hdc, FromAnsi(s, c), fit ? maxExtent : -1, fit, dx, size);
}

ZEL_API BOOL WINAPI GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT buffer) {
    return CharWidthImpl(hdc, first, last, buffer, false);
}

ZEL_API BOOL WINAPI GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT buffer) {
    return CharWidthImpl(hdc, first, last, buffer, true);
}

ZEL_API BOOL WINAPI GetCharWidthW(HDC hdc, UINT first, UINT last, LPINT buffer) {
    return CharWidthImpl(hdc, first, last, buffer, false);
}

ZEL_API BOOL WINAPI GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT buffer) {
    return CharWidthImpl(hdc, first, last, buffer, true);
}

ZEL_API int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR name) {
    TextDC t;
    if (!Prepare(hdc, t)) return 0;
    const std::u16string& face = t.font->faceName();
    // A null name asks for the size needed, terminator included, and is answered before c is
    // checked.
    if (!name) return int(face.size() + 1);
    if (c <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One place is reserved for the terminator, so a long name is cut but still ends in zero. A
    // 5-character name with c = 5 stores 4 characters and returns 5.
    size_t n = std::min(face.size(), size_t(c - 1));
    std::copy_n(face.begin(), n, name);
    name[n] = 0;
    return int(n + 1);
}

ZEL_API int WINAPI GetTextFaceA(HDC hdc, int c, LPSTR name) {
    TextDC t;
    if (!Prepare(hdc, t)) return 0;
    // Converted before measuring, so the size returned and the cut are both in ANSI bytes, which
    // may differ from the number of wide characters.
    std::string face = zel::text::WideToAnsi(t.font->faceName());
    if (!name) return int(face.size() + 1);
    if (c <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = std::min(face.size(), size_t(c - 1));
    std::memcpy(name, face.data(), n);
    name[n] = 0;
    return int(n + 1);
}

ZEL_API int WINAPI GetTextCharset(HDC hdc) {
    TextDC t;
    // Failure returns DEFAULT_CHARSET, with the reason in the last error that Prepare set.
    if (!Prepare(hdc, t)) return DEFAULT_CHARSET;
    return t.font->metrics().charSet;
}

ZEL_API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR s,
                                UINT c, const INT* dx) {
    // A count above INT_MAX becomes negative in the cast and is rejected by CheckString.
    if (!CheckString(s, int(c))) return FALSE;
    // A null s gets here only with c = 0 and is swapped for an empty literal, so the view never
    // holds a null pointer.
    return ExtTextOutImpl(hdc, x, y, options, rc, std::u16string_view(s ? s : u"", c), dx);
}

ZEL_API BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR s,
                                UINT c, const INT* dx) {
    if (!CheckString(s, int(c))) return FALSE;
    return ExtTextOutImpl(hdc, x, y, options, rc, s ? FromAnsi(s, int(c)) : std::u16string(), dx);
}

ZEL_API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR s, int c) {
    // Checked while c is still signed, before it is passed on as a UINT.
    if (!CheckString(s, c)) return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, s, UINT(c), nullptr);
}

ZEL_API BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR s, int c) {
    if (!CheckString(s, c)) return FALSE;
    return ExtTextOutA(hdc, x, y, 0, nullptr, s, UINT(c), nullptr);
}

ZEL_API BOOL WINAPI SetTextJustification(HDC hdc, int extra, int count) {
    auto dc = GetDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A count of zero or less clears both values, which ends justification and keeps breakCount
    // from being negative. The setting stays in the DC and affects measuring and output alike
    // until it is changed.
    dc->s.breakExtra = count > 0 ? extra : 0;
    dc->s.breakCount = count > 0 ? count : 0;
    return TRUE;
}

ZEL_API int WINAPI SetTextCharacterExtra(HDC hdc, int extra) {
    auto dc = GetDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        // The failure value differs from 0, which is an ordinary spacing, so callers can tell the
        // two apart.
        return int(0x80000000);
    }
    int prev = dc->s.charExtra;
    // Read by Advances on the next measurement or output; text already drawn is not affected.
    dc->s.charExtra = extra;
    return prev;
}

ZEL_API int WINAPI GetTextCharacterExtra(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return int(0x80000000);
    }
    return dc->s.charExtra;
}

}  // extern "C"

}  // namespace zel::gdi
