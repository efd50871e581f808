// Block transfers: BitBlt, StretchBlt, PatBlt, MaskBlt and ScrollDC, with every ternary
// raster operation and the colour <-> monochrome conversions between surfaces.
#include <algorithm>
#include <cstring>
#include <functional>

#include "internal.h"

namespace zel::gdi {

namespace {

std::shared_ptr<DC> CheckDC(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// Turns source raw pixels into destination raw pixels.
class Converter {
  public:
    Converter(const Surface& src, COLORREF srcBk, const DC& dst) : src_(src), dst_(*dst.Target()) {
        if (src.IsMonoDevice() && dst_.IsMonoDevice()) {
            table_ = {0, 1};
        } else if (src.IsMonoDevice()) {
            // Monochrome to anything else: 0 bits take the text colour, 1 bits the background.
            table_ = {dst.Raw(dst.s.text), dst.Raw(dst.s.bk)};
        } else if (src.Bpp() == 1 && dst_.Bpp() == 1 && SameColors(src.Colors(), dst_.Colors())) {
            table_ = {0, 1};
        } else if (src.Bpp() > 1 && dst_.Bpp() == 1) {
            // Colour to monochrome: the source background colour becomes 1, the rest 0.
            toMono_ = true;
            srcBkRaw_ = src.FromColor(srcBk);
        } else if (src.Bpp() <= 8) {
            for (uint32_t i = 0; i < (1u << src.Bpp()); ++i)
                table_.push_back(dst_.FromColor(src.ToColor(i)));
        } else if (src.Bpp() == dst_.Bpp() &&
                   std::equal(src.Masks(), src.Masks() + 3, dst_.Masks())) {
            same_ = true;
        }
    }
    bool Identity() const { return same_; }
    uint32_t operator()(uint32_t raw) const {
        if (!table_.empty()) return table_[raw & (table_.size() - 1)];
        if (toMono_) return (raw & src_.RawMask()) == srcBkRaw_ ? 1 : 0;
        if (same_) return raw;
        return dst_.FromColor(src_.ToColor(raw));
    }

  private:
    const Surface& src_;
    const Surface& dst_;
    std::vector<uint32_t> table_;
    bool toMono_ = false, same_ = false;
    uint32_t srcBkRaw_ = 0;
};

// A device-space extent from two transformed corners: the pixels it covers and whether it
// runs backwards (a negative extent mirrors).
struct Extent {
    LONG start, size;
    bool flip;
};
Extent MakeExtent(LONG a, LONG b) {
    if (b >= a) return {a, b - a, false};
    return {b + 1, a - b, true};
}

// For destination indices [from, from + count) of an axis dsize long, the run of source
// indices that land on each.
std::vector<std::pair<LONG, LONG>> MapAxis(LONG dsize, LONG ssize, bool flip, LONG from,
                                           LONG count) {
    std::vector<std::pair<LONG, LONG>> out(size_t(std::max<LONG>(count, 0)));
    if (ssize == dsize) {
        // One source index per destination index: no division needed.
        for (LONG i = from; i < from + count; ++i) {
            LONG j = flip ? dsize - 1 - i : i;
            out[size_t(i - from)] = {j, j + 1};
        }
        return out;
    }
    for (LONG i = from; i < from + count; ++i) {
        LONG j = flip ? dsize - 1 - i : i;
        LONG a = LONG(int64_t(j) * ssize / dsize);
        LONG b = std::max(a + 1, LONG(int64_t(j + 1) * ssize / dsize));
        out[size_t(i - from)] = {a, b};
    }
    return out;
}

struct BltSource {
    const Surface* surface = nullptr;
    COLORREF bk = RGB(255, 255, 255);
    Extent x{0, 0, false}, y{0, 0, false};  // surface pixels
};

struct BltMask {
    const Surface* surface = nullptr;
    LONG x = 0, y = 0;
};

bool SameMemory(const Surface& a, const Surface& b) {
    return &a == &b || a.Row(0) == b.Row(0);
}

// Copies n bytes between blocks that do not overlap. The string move keeps a copy of a whole
// surface in the cache, where the library copy streams large blocks past it.
void CopyBlock(uint8_t* d, const uint8_t* s, size_t n) {
#if defined(__x86_64__)
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
#else
    std::memcpy(d, s, n);
#endif
}

// Copies the pixels of region r (surface pixels of t) from (x - ox, y - oy) of s, a surface of
// the same depth (a whole number of bytes per pixel) and layout, one block of bytes per span
// of a row. When s is t, rows and spans are walked away from the overlap, so every pixel is
// read before anything lands on it.
void MoveRows(Surface& t, const Surface& s, const Region& r, LONG ox, LONG oy) {
    size_t bytes = size_t(t.Bpp() / 8);
    bool self = SameMemory(s, t);
    const auto& bands = r.Bands();
    // Moving down, the lowest row goes first; moving right along one row, the rightmost span.
    bool bottomFirst = self && oy > 0, rightFirst = self && oy == 0 && ox > 0;
    for (size_t bi = 0; bi < bands.size(); ++bi) {
        const Band& b = bands[bottomFirst ? bands.size() - 1 - bi : bi];
        size_t rowBytes =
            b.spans.size() == 1 ? bytes * size_t(b.spans[0].right - b.spans[0].left) : 0;
        if (!self && rowBytes == size_t(t.Stride()) && rowBytes == size_t(s.Stride()) &&
            t.BottomUp() == s.BottomUp() && b.bottom - b.top > 1) {
            // Whole rows laid out alike on both sides: the band is one block of memory each.
            LONG top = t.BottomUp() ? b.bottom - 1 : b.top;
            CopyBlock(t.Row(int(top)), s.Row(int(top - oy)), rowBytes * size_t(b.bottom - b.top));
            continue;
        }
        for (LONG k = 0; k < b.bottom - b.top; ++k) {
            LONG y = bottomFirst ? b.bottom - 1 - k : b.top + k;
            uint8_t* drow = t.Row(int(y));
            const uint8_t* srow = s.Row(int(y - oy));
            for (size_t si = 0; si < b.spans.size(); ++si) {
                const Span& sp = b.spans[rightFirst ? b.spans.size() - 1 - si : si];
                std::memmove(drow + bytes * size_t(sp.left), srow + bytes * size_t(sp.left - ox),
                             bytes * size_t(sp.right - sp.left));
            }
        }
    }
}

// A plain copy between surfaces of one pixel format and depth (16 bits or more), pixel for
// pixel and wholly inside the source, straight from row to row; the source may be the
// destination itself. Row-sized blocks also keep the copy in the cache, where one copy of a
// whole surface would stream it past. False when the blit is not of that kind.
bool CopyRows(DC& dst, Extent dx, Extent dy, const BltSource& src, LONG wx0, LONG wy0, LONG ww,
              LONG wh) {
    Surface* t = dst.Target();
    const Surface* s = src.surface;
    if (src.x.size != dx.size || src.y.size != dy.size || src.x.flip != dx.flip ||
        src.y.flip != dy.flip)
        return false;
    // Palette depths map each index through both colour tables, so they are converted.
    if (t->Bpp() < 16 || s->Bpp() != t->Bpp() || t->RawMask() != s->RawMask() ||
        !std::equal(s->Masks(), s->Masks() + 3, t->Masks()))
        return false;
    // A 32-bit copy moves whole pixels, the unused top byte included; other raw masks
    // keep the destination's unused bits, which a byte copy would not.
    if (t->Bpp() == 32 && t->RawMask() != 0xFFFFFF) return false;
    LONG ax = dx.start + wx0, ay = dy.start + wy0;        // destination of worked pixel 0
    LONG sx = src.x.start + wx0, sy = src.y.start + wy0;  // its source
    if (sx < 0 || sy < 0 || sx + ww > s->Width() || sy + wh > s->Height()) return false;
    if (SameMemory(*s, *t) && (s->Stride() != t->Stride() || s->BottomUp() != t->BottomUp()))
        return false;
    MoveRows(*t, *s, Region::Combine(Region(ax, ay, ax + ww, ay + wh), dst.Clip(), RGN_AND),
             ax - sx, ay - sy);
    return true;
}

// Blits onto a 32-bit surface row by row, straight from the source's rows: for a source (if
// any) that is another 32-bit surface of the same format and covers every pixel asked for,
// one source pixel per destination pixel, and a pattern that draws everywhere. False when
// the blit is not of that kind; the caller then stages the source.
bool Blit32(DC& dst, Extent dx, Extent dy, const BltSource* src, uint32_t idx, const Pattern* pat,
            LONG wx0, LONG wy0, LONG ww, LONG wh) {
    Surface* t = dst.Target();
    if (t->Bpp() != 32 || (pat && !DrawsEverywhere(*pat))) return false;
    const Surface* s = src ? src->surface : nullptr;
    std::vector<LONG> cols, rows;  // source pixel of each worked destination column and row
    bool contiguous = false;
    if (s) {
        if (s == t || s->Row(0) == t->Row(0) || s->Bpp() != 32 ||
            !std::equal(s->Masks(), s->Masks() + 3, t->Masks()))
            return false;
        bool plain = src->x.size == dx.size && src->y.size == dy.size && dx.flip == src->x.flip &&
                     dy.flip == src->y.flip;
        // Stretching modes that combine or average several source pixels need the staged
        // path, unless every destination pixel has exactly one source pixel.
        bool grows = src->x.size <= dx.size && src->y.size <= dy.size;
        if (!plain && (dst.s.stretch == HALFTONE || (!grows && (dst.s.stretch == BLACKONWHITE ||
                                                                dst.s.stretch == WHITEONBLACK))))
            return false;
        auto colMap = MapAxis(dx.size, src->x.size, dx.flip != src->x.flip, wx0, ww);
        auto rowMap = MapAxis(dy.size, src->y.size, dy.flip != src->y.flip, wy0, wh);
        cols.resize(colMap.size());
        rows.resize(rowMap.size());
        contiguous = true;
        for (size_t i = 0; i < cols.size(); ++i) {
            cols[i] = src->x.start + colMap[i].first;
            if (cols[i] < 0 || cols[i] >= s->Width()) return false;
            contiguous = contiguous && cols[i] == cols[0] + LONG(i);
        }
        for (size_t j = 0; j < rows.size(); ++j) {
            rows[j] = src->y.start + rowMap[j].first;
            if (rows[j] < 0 || rows[j] >= s->Height()) return false;
        }
    }
    uint32_t rawMask = t->RawMask();
    // A copy moves the source's pixels whole, as the staged copy does.
    bool copy = idx == 0xCC && rawMask == 0xFFFFFF;
    bool solid = !pat || pat->raw.size() == 1;
    uint32_t pc = pat && solid ? pat->raw[0] : 0;
    std::vector<uint32_t> gathered, patRow;
    // The last gathered run (a stretch repeats source rows): its source row and span.
    LONG gatheredRow = -1, gatheredLeft = 0;
    size_t gatheredCount = 0;
    LONG ax = dx.start + wx0, ay = dy.start + wy0;  // surface pixel of worked index 0
    Region r = Region::Combine(Region(ax, ay, ax + ww, ay + wh), dst.Clip(), RGN_AND);
    for (const auto& b : r.Bands()) {
        for (LONG y = b.top; y < b.bottom; ++y) {
            // A copied row whose source row is the previous row's (a stretch repeats rows)
            // is that row again: every row of a band has the same spans.
            if (copy && s && y > b.top && rows[size_t(y - ay)] == rows[size_t(y - 1 - ay)]) {
                for (const auto& sp : b.spans)
                    std::memcpy(t->Row(int(y)) + 4 * sp.left, t->Row(int(y - 1)) + 4 * sp.left,
                                size_t(sp.right - sp.left) * 4);
                continue;
            }
            for (const auto& sp : b.spans) {
                size_t n = size_t(sp.right - sp.left);
                Pixel32* d = reinterpret_cast<Pixel32*>(t->Row(int(y))) + sp.left;
                const Pixel32* from = nullptr;
                if (s) {
                    LONG sy = rows[size_t(y - ay)];
                    auto srow = reinterpret_cast<const Pixel32*>(s->Row(int(sy)));
                    const LONG* col = cols.data() + (sp.left - ax);
                    if (contiguous) {
                        from = srow + col[0];
                    } else if (copy) {
                        // A stretched copy picks its pixels straight into the destination.
                        for (size_t k = 0; k < n; ++k) d[k] = srow[col[k]];
                        continue;
                    } else {
                        if (sy != gatheredRow || sp.left != gatheredLeft || n != gatheredCount) {
                            gathered.resize(n);
                            for (size_t k = 0; k < n; ++k) gathered[k] = srow[col[k]];
                            gatheredRow = sy, gatheredLeft = sp.left, gatheredCount = n;
                        }
                        from = gathered.data();
                    }
                }
                const Pixel32* pp = nullptr;
                if (!solid) {
                    PatternRow(*pat, sp.left, y, n, &patRow);
                    pp = patRow.data();
                }
                if (copy)
                    std::memcpy(d, from, n * 4);
                else
                    Rop3Row(idx, d, from, pp, pc, n, rawMask);
            }
        }
    }
    return true;
}

// The common core of every blit: dx/dy is the destination in surface pixels.
BOOL DoBlt(DC& dst, Extent dx, Extent dy, const BltSource* src, uint32_t rop,
           const BltMask* mask = nullptr) {
    Surface* t = dst.Target();
    if (!t) return FALSE;
    if (dx.size == 0 || dy.size == 0) return TRUE;
    uint32_t fore = (rop >> 16) & 0xFF, back = mask ? (rop >> 24) & 0xFF : fore;
    bool usesSrc = RopUsesSource(fore) || RopUsesSource(back);
    bool usesPat = RopUsesPattern(fore) || RopUsesPattern(back);
    if (!usesSrc && !mask) {
        PatFill(dst, Region(dx.start, dy.start, dx.start + dx.size, dy.start + dy.size),
                dst.s.brush.get(), rop);
        return TRUE;
    }
    Pattern pat;
    if (usesPat) {
        pat = RealizeBrush(dst, dst.s.brush.get());
        if (pat.null) return TRUE;  // a null brush draws nothing
    }
    uint32_t rawMask = t->RawMask();

    // Only the part of the destination inside the clip box is worked on.
    RECT box = dst.Clip().Box();
    LONG wx0 = std::max<LONG>(0, box.left - dx.start), wy0 = std::max<LONG>(0, box.top - dy.start);
    LONG ww = std::min<LONG>(dx.size, box.right - dx.start) - wx0;
    LONG wh = std::min<LONG>(dy.size, box.bottom - dy.start) - wy0;
    if (ww <= 0 || wh <= 0) return TRUE;
    if (!mask && fore == 0xCC && src && CopyRows(dst, dx, dy, *src, wx0, wy0, ww, wh)) return TRUE;
    if (!mask && Blit32(dst, dx, dy, usesSrc ? src : nullptr, fore, usesPat ? &pat : nullptr, wx0,
                        wy0, ww, wh))
        return TRUE;

    // The source is read whole before anything is written, so that a surface blitting onto
    // itself sees its own pixels as they were, whatever the overlap.
    std::vector<uint32_t> srcPixels;
    std::vector<uint8_t> srcValid;
    if (usesSrc && src) {
        const Surface& s = *src->surface;
        Converter convert(s, src->bk, dst);
        auto cols = MapAxis(dx.size, src->x.size, dx.flip != src->x.flip, wx0, ww);
        auto rows = MapAxis(dy.size, src->y.size, dy.flip != src->y.flip, wy0, wh);
        bool combineAnd = dst.s.stretch == BLACKONWHITE, combineOr = dst.s.stretch == WHITEONBLACK;
        bool halftone = dst.s.stretch == HALFTONE && s.Bpp() > 1 && t->Bpp() > 1;
        srcPixels.resize(size_t(ww) * wh);
        srcValid.resize(srcPixels.size());
        LONG sx0 = src->x.start + wx0, sy0 = src->y.start + wy0;
        bool plain = src->x.size == dx.size && src->y.size == dy.size && dx.flip == src->x.flip &&
                     dy.flip == src->y.flip && sx0 >= 0 && sy0 >= 0 && sx0 + ww <= s.Width() &&
                     sy0 + wh <= s.Height();
        if (plain && convert.Identity() && s.Bpp() == 32) {
            // Same size, same format, all inside: whole rows.
            for (LONG j = 0; j < wh; ++j)
                std::memcpy(&srcPixels[size_t(j) * ww], s.Row(sy0 + j) + 4 * sx0, size_t(ww) * 4);
            std::fill(srcValid.begin(), srcValid.end(), 1);
        } else if (plain) {
            for (LONG j = 0; j < wh; ++j)
                for (LONG i = 0; i < ww; ++i)
                    srcPixels[size_t(j) * ww + i] = convert(s.Get(sx0 + i, sy0 + j));
            std::fill(srcValid.begin(), srcValid.end(), 1);
        }
        for (LONG j = 0; j < (plain ? 0 : wh); ++j) {
            for (LONG i = 0; i < ww; ++i) {
                auto [x0, x1] = cols[size_t(i)];
                auto [y0, y1] = rows[size_t(j)];
                if (!combineAnd && !combineOr && !halftone) x1 = x0 + 1, y1 = y0 + 1;
                bool any = false;
                uint32_t v = 0;
                if (halftone) {
                    // Halftone averages the colours of the source block.
                    uint32_t sum[3] = {0, 0, 0}, n = 0;
                    for (LONG sy = y0; sy < y1; ++sy)
                        for (LONG sx = x0; sx < x1; ++sx) {
                            LONG px = src->x.start + sx, py = src->y.start + sy;
                            if (px < 0 || py < 0 || px >= s.Width() || py >= s.Height()) continue;
                            COLORREF c = s.ToColor(s.Get(px, py));
                            sum[0] += GetRValue(c), sum[1] += GetGValue(c), sum[2] += GetBValue(c);
                            ++n;
                        }
                    size_t k = size_t(j) * ww + i;
                    srcValid[k] = n > 0;
                    if (n)
                        srcPixels[k] = dst.Target()->FromColor(
                            RGB((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n));
                    continue;
                }
                for (LONG sy = y0; sy < y1; ++sy) {
                    LONG py = src->y.start + sy;
                    if (py < 0 || py >= s.Height()) continue;
                    for (LONG sx = x0; sx < x1; ++sx) {
                        LONG px = src->x.start + sx;
                        if (px < 0 || px >= s.Width()) continue;
                        uint32_t r = s.Get(px, py);
                        v = !any ? r : combineAnd ? (v & r) : (v | r);
                        any = true;
                    }
                }
                size_t k = size_t(j) * ww + i;
                srcValid[k] = any;
                if (any) srcPixels[k] = convert(v);
            }
        }
    }

    LONG ax = dx.start + wx0, ay = dy.start + wy0;  // surface pixel of buffer index 0
    Region area(ax, ay, ax + ww, ay + wh);
    if (!mask && fore == 0xCC && usesSrc) {
        // A plain copy: no destination or pattern to read.
        Region r = Region::Combine(area, dst.Clip(), RGN_AND);
        for (const auto& b : r.Bands())
            for (LONG y = b.top; y < b.bottom; ++y)
                for (const auto& sp : b.spans) {
                    size_t k = size_t(y - ay) * ww + (sp.left - ax);
                    size_t n = size_t(sp.right - sp.left);
                    if (t->Bpp() == 32 && rawMask == 0xFFFFFF &&
                        std::all_of(&srcValid[k], &srcValid[k] + n, [](uint8_t v) { return v; })) {
                        uint8_t* row = t->Row(int(y)) + 4 * sp.left;
                        std::memcpy(row, &srcPixels[k], n * 4);
                        continue;
                    }
                    for (LONG x = sp.left; x < sp.right; ++x, ++k)
                        if (srcValid[k]) t->Set(int(x), int(y), srcPixels[k] & rawMask);
                }
        return TRUE;
    }
    ForEachPixel(dst, area, [&](int x, int y) {
        size_t k = size_t(y - ay) * ww + (x - ax);
        uint32_t s = 0;
        if (usesSrc) {
            // Pixels whose source lies outside the source surface are left alone.
            if (!srcValid[k]) return;
            s = srcPixels[k];
        }
        uint32_t p = 0;
        if (usesPat) {
            size_t i = pat.Index(x, y);
            if (!pat.draw[i]) return;
            p = pat.raw[i];
        }
        uint32_t idx = fore;
        if (mask) {
            LONG mx = mask->x + (x - dx.start), my = mask->y + (y - dy.start);
            bool bit = mx >= 0 && my >= 0 && mx < mask->surface->Width() &&
                       my < mask->surface->Height() && mask->surface->Get(mx, my);
            idx = bit ? fore : back;
        }
        t->Set(x, y, Rop3(idx, t->Get(x, y), s, p) & rawMask);
    });
    return TRUE;
}

BOOL Stretch(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
             int ySrc, int wSrc, int hSrc, DWORD rop, HBITMAP hbmMask = nullptr, int xMask = 0,
             int yMask = 0) {
    auto dst = CheckDC(hdcDest);
    if (!dst) return FALSE;
    if (dst->kind == DC::Kind::Meta) {
        if (!hbmMask)
            MetaRecordBlt(*dst, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop);
        return TRUE;
    }
    uint32_t fore = (rop >> 16) & 0xFF, back = hbmMask ? (rop >> 24) & 0xFF : fore;
    bool usesSrc = RopUsesSource(fore) || RopUsesSource(back);
    POINT d0 = dst->LtoS(xDest, yDest), d1 = dst->LtoS(xDest + wDest, yDest + hDest);
    Extent dx = MakeExtent(d0.x, d1.x), dy = MakeExtent(d0.y, d1.y);
    BltSource src;
    std::shared_ptr<DC> sdc;
    if (usesSrc) {
        sdc = CheckDC(hdcSrc);
        if (!sdc) return FALSE;
        if (!sdc->Target()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        POINT s0 = sdc->LtoS(xSrc, ySrc), s1 = sdc->LtoS(xSrc + wSrc, ySrc + hSrc);
        src.surface = sdc->Target();
        src.bk = sdc->Resolve(sdc->s.bk);
        src.x = MakeExtent(s0.x, s1.x);
        src.y = MakeExtent(s0.y, s1.y);
        if (src.x.size == 0 || src.y.size == 0) return TRUE;
    }
    BltMask mask;
    std::shared_ptr<Bitmap> maskBmp;
    if (hbmMask) {
        maskBmp = GdiTable::Get().LookupAs<Bitmap>(hbmMask, OBJ_BITMAP);
        if (!maskBmp || maskBmp->surface->Bpp() != 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        mask = {maskBmp->surface.get(), xMask, yMask};
    }
    return DoBlt(*dst, dx, dy, usesSrc ? &src : nullptr, rop, hbmMask ? &mask : nullptr);
}

}  // namespace

// StretchDIBits and SetDIBitsToDevice draw from a DIB wrapped as a surface.
BOOL BlitFromSurface(DC& dst, const Surface& s, int xDest, int yDest, int wDest, int hDest,
                     int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
    POINT d0 = dst.LtoS(xDest, yDest), d1 = dst.LtoS(xDest + wDest, yDest + hDest);
    BltSource src;
    src.surface = &s;
    src.x = MakeExtent(xSrc, xSrc + wSrc);
    src.y = MakeExtent(ySrc, ySrc + hSrc);
    if (src.x.size == 0 || src.y.size == 0) return TRUE;
    return DoBlt(dst, MakeExtent(d0.x, d1.x), MakeExtent(d0.y, d1.y), &src, rop);
}

}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

ZEL_API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                           DWORD rop) {
    return Stretch(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

ZEL_API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                               int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
    return Stretch(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop);
}

ZEL_API BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc,
                            int xSrc, int ySrc, HBITMAP hbmMask, int xMask, int yMask, DWORD rop) {
    if (!hbmMask) rop &= 0x00FFFFFF;
    return Stretch(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, width, height, rop,
                   hbmMask, xMask, yMask);
}

ZEL_API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    uint32_t idx = (rop >> 16) & 0xFF;
    if (RopUsesSource(idx)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->kind == DC::Kind::Meta) {
        MetaRecord(*dc, kMetaPatBlt, {int(rop & 0xFFFF), int(rop >> 16), h, w, y, x});
        return TRUE;
    }
    POINT a = dc->LtoS(x, y), b = dc->LtoS(x + w, y + h);
    Extent ex{std::min(a.x, b.x), std::abs(b.x - a.x), false};
    Extent ey{std::min(a.y, b.y), std::abs(b.y - a.y), false};
    return DoBlt(*dc, ex, ey, nullptr, rop);
}

ZEL_API BOOL WINAPI ScrollDC(HDC hdc, int dx, int dy, const RECT* lprcScroll, const RECT* lprcClip,
                             HRGN hrgnUpdate, LPRECT lprcUpdate) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    Surface* t = dc->Target();
    if (!t) return FALSE;
    auto toSurface = [&](const RECT& r) {
        POINT a = dc->LtoS(r.left, r.top), b = dc->LtoS(r.right, r.bottom);
        return Region(a.x, a.y, b.x, b.y);
    };
    Region visible = dc->Clip();
    Region scroll = lprcScroll ? toSurface(*lprcScroll) : visible;
    Region clip = lprcClip ? toSurface(*lprcClip).Intersect(visible) : visible;
    int ddx = Round(dx * dc->ScaleX()), ddy = Round(dy * dc->ScaleY());
    // Only pixels that were visible inside the scroll area move.
    Region source = scroll.Intersect(visible);
    Region moved = source;
    moved.Offset(ddx, ddy);
    moved = moved.Intersect(clip);
    if (!moved.Empty()) {
        if (t->Bpp() % 8 == 0) {
            MoveRows(*t, *t, moved, ddx, ddy);
        } else {
            std::vector<uint32_t> copy;
            for (const auto& r : moved.Rects())
                for (LONG y = r.top; y < r.bottom; ++y)
                    for (LONG x = r.left; x < r.right; ++x)
                        copy.push_back(t->Get(x - ddx, y - ddy));
            size_t k = 0;
            for (const auto& r : moved.Rects())
                for (LONG y = r.top; y < r.bottom; ++y)
                    for (LONG x = r.left; x < r.right; ++x) t->Set(x, y, copy[k++]);
        }
    }
    // What the scroll uncovered: the scrolled-over area that received no pixels.
    Region update = scroll.Intersect(clip).Subtract(moved);
    if (!lprcScroll) update = clip.Subtract(moved);
    update.Offset(-dc->origin.x, -dc->origin.y);
    if (hrgnUpdate) {
        auto r = GetRegion(hrgnUpdate);
        if (!r) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        r->rgn = update;
    }
    if (lprcUpdate) {
        RECT b = update.Box();
        POINT p = dc->DtoL(b.left, b.top), q = dc->DtoL(b.right, b.bottom);
        *lprcUpdate = {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                       std::max(p.y, q.y)};
    }
    return TRUE;
}

}  // extern "C"
