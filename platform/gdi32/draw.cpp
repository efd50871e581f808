// Lines, shapes and pixels drawn with the DC's pen and brush through its binary raster
// operation.
#include <algorithm>
#include <map>

#include "internal.h"

namespace zel::gdi {

namespace {

std::shared_ptr<DC> CheckDC(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// On/off run lengths of the cosmetic pen styles, in pixels along the major axis.
const std::vector<int>& StylePattern(int style) {
    static const std::vector<int> kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6},
        kDashDotDot{9, 3, 3, 3, 3, 3}, kAlternate{1, 1}, kSolid{};
    switch (style) {
        case PS_DASH:
            return kDash;
        case PS_DOT:
            return kDot;
        case PS_DASHDOT:
            return kDashDot;
        case PS_DASHDOTDOT:
            return kDashDotDot;
        case PS_ALTERNATE:
            return kAlternate;
    }
    return kSolid;
}

// Collects pixels row by row and hands them out as a region, so that wide strokes touch
// each pixel once whatever the raster operation.
class PixelSet {
  public:
    void Add(LONG x, LONG y) { AddSpan(y, x, x + 1); }
    void AddSpan(LONG y, LONG l, LONG r) { rows_[y].push_back({l, r}); }
    void AddRegion(const Region& r) {
        for (const auto& b : r.Bands())
            for (LONG y = b.top; y < b.bottom; ++y)
                for (const auto& s : b.spans) AddSpan(y, s.left, s.right);
    }
    Region ToRegion() {
        std::vector<Band> bands;
        for (auto& [y, spans] : rows_) {
            std::sort(spans.begin(), spans.end(),
                      [](const Span& a, const Span& b) { return a.left < b.left; });
            std::vector<Span> merged;
            for (const auto& s : spans) {
                if (!merged.empty() && s.left <= merged.back().right)
                    merged.back().right = std::max(merged.back().right, s.right);
                else
                    merged.push_back(s);
            }
            bands.push_back({y, y + 1, std::move(merged)});
        }
        return Region::FromBands(std::move(bands));
    }

  private:
    std::map<LONG, std::vector<Span>> rows_;
};

struct PenInfo {
    bool null = true;
    int width = 1;  // device pixels
    int style = PS_SOLID;
    uint32_t raw = 0;
    bool insideFrame = false;
};

PenInfo RealizePen(const DC& dc) {
    PenInfo p;
    const Pen* pen = dc.s.pen.get();
    if (!pen || pen->Style() == PS_NULL || !dc.Target()) return p;
    p.null = false;
    p.style = pen->Style();
    p.insideFrame = p.style == PS_INSIDEFRAME;
    p.raw = dc.Raw(pen->dcPen ? dc.s.dcPen : pen->color);
    bool cosmetic = pen->ext ? (pen->style & PS_TYPE_MASK) == PS_COSMETIC : pen->width <= 1;
    if (!cosmetic) p.width = std::max<int>(1, Round(pen->width * std::fabs(dc.ScaleX())));
    return p;
}

void Plot(DC& dc, const Region& clip, LONG x, LONG y, uint32_t raw) {
    if (!clip.Contains(x, y)) return;
    Surface* t = dc.Target();
    t->Set(x, y, Rop2(dc.s.rop2, raw, t->Get(x, y)) & t->RawMask());
}

// The pixels of a one-pixel line from a to b, b itself excluded.
template <class F>
void Bresenham(POINT a, POINT b, F&& f) {
    LONG dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    LONG sx = b.x >= a.x ? 1 : -1, sy = b.y >= a.y ? 1 : -1;
    LONG x = a.x, y = a.y;
    if (dx >= dy) {
        LONG err = 0;
        for (LONG i = 0; i < dx; ++i) {
            f(x, y);
            x += sx;
            err += 2 * dy;
            if (err > dx || (err == dx && sy < 0)) {
                y += sy;
                err -= 2 * dx;
            }
        }
    } else {
        LONG err = 0;
        for (LONG i = 0; i < dy; ++i) {
            f(x, y);
            y += sy;
            err += 2 * dx;
            if (err > dy || (err == dy && sx < 0)) {
                x += sx;
                err -= 2 * dy;
            }
        }
    }
}

// Draws one segment in surface pixels with the DC's pen.
void Segment(DC& dc, const PenInfo& pen, const Region& clip, POINT a, POINT b) {
    if (pen.null) return;
    if (pen.width > 1) {
        PixelSet set;
        int w = pen.width, h0 = w / 2;
        Region dot = Region::Ellipse(-h0, -h0, w - h0, w - h0);
        auto stamp = [&](LONG x, LONG y) {
            Region d = dot;
            d.Offset(x, y);
            set.AddRegion(d);
        };
        Bresenham(a, b, stamp);
        stamp(b.x, b.y);
        Region r = set.ToRegion();
        Surface* t = dc.Target();
        ForEachPixel(dc, r, [&](int x, int y) {
            t->Set(x, y, Rop2(dc.s.rop2, pen.raw, t->Get(x, y)) & t->RawMask());
        });
        return;
    }
    const auto& pattern = StylePattern(pen.style);
    if (pattern.empty()) {
        Bresenham(a, b, [&](LONG x, LONG y) { Plot(dc, clip, x, y, pen.raw); });
        return;
    }
    int period = 0;
    for (int v : pattern) period += v;
    uint32_t bkRaw = dc.Raw(dc.s.bk);
    Bresenham(a, b, [&](LONG x, LONG y) {
        int pos = dc.s.styleAcc++ % period, run = 0;
        size_t i = 0;
        while (pos >= run + pattern[i]) run += pattern[i++];
        bool on = (i % 2) == 0;
        if (on)
            Plot(dc, clip, x, y, pen.raw);
        else if (dc.s.bkMode == OPAQUE)
            Plot(dc, clip, x, y, bkRaw);
    });
}

void PolylineDevice(DC& dc, const std::vector<POINT>& pts) {
    PenInfo pen = RealizePen(dc);
    if (pen.null || pts.size() < 2) return;
    Region clip = dc.Clip();
    if (pen.width > 1) {
        // A wide polyline is one shape, so joins are not drawn twice.
        PixelSet set;
        int w = pen.width, h0 = w / 2;
        Region dot = Region::Ellipse(-h0, -h0, w - h0, w - h0);
        auto stamp = [&](LONG x, LONG y) {
            Region d = dot;
            d.Offset(x, y);
            set.AddRegion(d);
        };
        for (size_t i = 0; i + 1 < pts.size(); ++i) Bresenham(pts[i], pts[i + 1], stamp);
        stamp(pts.back().x, pts.back().y);
        Surface* t = dc.Target();
        ForEachPixel(dc, set.ToRegion(), [&](int x, int y) {
            t->Set(x, y, Rop2(dc.s.rop2, pen.raw, t->Get(x, y)) & t->RawMask());
        });
        return;
    }
    for (size_t i = 0; i + 1 < pts.size(); ++i) Segment(dc, pen, clip, pts[i], pts[i + 1]);
}

std::vector<POINT> ToSurface(const DC& dc, const POINT* pts, size_t n) {
    std::vector<POINT> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = dc.LtoS(pts[i].x, pts[i].y);
    return out;
}

void NormRect(LONG& l, LONG& t, LONG& r, LONG& b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
}

// Rectangle, RoundRect and Ellipse: the outline is the shape less the shape shrunk by the pen
// width; the interior is the shrunk shape. ew/eh < 0 mean an ellipse of the whole box.
BOOL Shape(HDC hdc, int l, int t, int r, int b, int ew, int eh) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    if (dc->kind == DC::Kind::Meta || !dc->Target()) return TRUE;
    POINT a = dc->LtoS(l, t), c = dc->LtoS(r, b);
    LONG L = a.x, T = a.y, R = c.x, B = c.y;
    NormRect(L, T, R, B);
    if (R - L < 1 || B - T < 1) return TRUE;
    bool ellipse = ew < 0;
    LONG EW = ellipse ? 0 : std::abs(Round(ew * dc->ScaleX()));
    LONG EH = ellipse ? 0 : std::abs(Round(eh * dc->ScaleY()));
    auto shape = [&](LONG l2, LONG t2, LONG r2, LONG b2, LONG ew2, LONG eh2) {
        if (r2 <= l2 || b2 <= t2) return Region();
        if (ellipse) return Region::Ellipse(l2, t2, r2, b2);
        return Region::RoundRect(l2, t2, r2, b2, ew2, eh2);
    };
    PenInfo pen = RealizePen(*dc);
    const Brush* brush = dc->s.brush.get();
    if (pen.null) {
        // Without a pen the shape loses its right and bottom edge.
        BrushFill(*dc, shape(L, T, R - 1, B - 1, EW, EH), brush);
        return TRUE;
    }
    LONG w = pen.width;
    if (w > 1 && !pen.insideFrame) {
        // A wide pen straddles the edge.
        L -= w / 2, T -= w / 2, R += (w - 1) / 2, B += (w - 1) / 2;
    }
    Region outer = shape(L, T, R, B, EW, EH);
    Region inner = shape(L + w, T + w, R - w, B - w, EW - 2 * w, EH - 2 * w);
    BrushFill(*dc, inner, brush);
    Region outline = outer.Subtract(inner);
    Surface* s = dc->Target();
    ForEachPixel(*dc, outline, [&](int x, int y) {
        s->Set(x, y, Rop2(dc->s.rop2, pen.raw, s->Get(x, y)) & s->RawMask());
    });
    return TRUE;
}

BOOL PolyPolygonImpl(HDC hdc, const POINT* apt, const INT* asz, int csz) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    if (!apt || !asz || csz <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::vector<POINT>> polys;
    const POINT* p = apt;
    for (int i = 0; i < csz; ++i) {
        if (asz[i] < 2) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        polys.push_back(ToSurface(*dc, p, size_t(asz[i])));
        p += asz[i];
    }
    if (dc->kind == DC::Kind::Meta || !dc->Target()) return TRUE;
    BrushFill(*dc, Region::Polygon(polys, dc->s.polyFill), dc->s.brush.get());
    for (auto& poly : polys) {
        poly.push_back(poly.front());
        PolylineDevice(*dc, poly);
    }
    return TRUE;
}

Region LogicalRegionToSurface(const DC& dc, const Region& rgn) {
    if (dc.s.mapMode == MM_TEXT) {
        Region r = rgn;
        POINT o = dc.LtoS(0, 0);
        r.Offset(o.x, o.y);
        return r;
    }
    std::vector<RECT> rects;
    for (const RECT& rc : rgn.Rects()) {
        POINT a = dc.LtoS(rc.left, rc.top), b = dc.LtoS(rc.right, rc.bottom);
        rects.push_back(
            {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    }
    return Region::FromRects(rects);
}

}  // namespace

// Shared with the rectangle helpers.
Region RegionToSurface(const DC& dc, const Region& rgn) {
    return LogicalRegionToSurface(dc, rgn);
}

}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

ZEL_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->s.cur;
    dc->s.cur = {x, y};
    dc->s.styleAcc = 0;
    return TRUE;
}

ZEL_API BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    if (dc->Target() && dc->kind != DC::Kind::Meta) {
        POINT a = dc->LtoS(dc->s.cur.x, dc->s.cur.y), b = dc->LtoS(x, y);
        PolylineDevice(*dc, {a, b});
    }
    dc->s.cur = {x, y};
    return TRUE;
}

ZEL_API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    if (!apt || cpt < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->Target() && dc->kind != DC::Kind::Meta) {
        dc->s.styleAcc = 0;
        PolylineDevice(*dc, ToSurface(*dc, apt, size_t(cpt)));
    }
    return TRUE;
}

ZEL_API BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    if (!apt) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cpt == 0) return TRUE;
    std::vector<POINT> pts{dc->s.cur};
    pts.insert(pts.end(), apt, apt + cpt);
    if (dc->Target() && dc->kind != DC::Kind::Meta)
        PolylineDevice(*dc, ToSurface(*dc, pts.data(), pts.size()));
    dc->s.cur = apt[cpt - 1];
    return TRUE;
}

ZEL_API BOOL WINAPI PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz) {
    if (!apt || !asz) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (DWORD i = 0; i < csz; ++i) {
        if (!Polyline(hdc, apt, int(asz[i]))) return FALSE;
        apt += asz[i];
    }
    return TRUE;
}

ZEL_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
    return PolyPolygonImpl(hdc, apt, &cpt, 1);
}

ZEL_API BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
    return PolyPolygonImpl(hdc, apt, asz, csz);
}

ZEL_API BOOL WINAPI Rectangle(HDC hdc, int l, int t, int r, int b) {
    return Shape(hdc, l, t, r, b, 0, 0);
}

ZEL_API BOOL WINAPI RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
    return Shape(hdc, l, t, r, b, w, h);
}

ZEL_API BOOL WINAPI Ellipse(HDC hdc, int l, int t, int r, int b) {
    return Shape(hdc, l, t, r, b, -1, -1);
}

ZEL_API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = CheckDC(hdc);
    if (!dc) return CLR_INVALID;
    Surface* t = dc->Target();
    if (!t || dc->kind == DC::Kind::Meta) return CLR_INVALID;
    POINT p = dc->LtoS(x, y);
    if (!dc->Clip().Contains(p.x, p.y)) return CLR_INVALID;
    uint32_t raw = dc->Raw(color);
    t->Set(p.x, p.y, raw);
    return t->ToColor(raw);
}

ZEL_API BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color) {
    return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

ZEL_API COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    auto dc = CheckDC(hdc);
    if (!dc) return CLR_INVALID;
    Surface* t = dc->Target();
    if (!t || dc->kind == DC::Kind::Meta) return CLR_INVALID;
    POINT p = dc->LtoS(x, y);
    if (!dc->Clip().Contains(p.x, p.y)) return CLR_INVALID;
    return t->ToColor(t->Get(p.x, p.y));
}

ZEL_API BOOL WINAPI ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    Surface* t = dc->Target();
    if (!t || type > FLOODFILLSURFACE) return FALSE;
    POINT p = dc->LtoS(x, y);
    Region clip = dc->Clip();
    if (!clip.Contains(p.x, p.y)) return FALSE;
    uint32_t ref = dc->Raw(color);
    auto inside = [&](LONG px, LONG py) {
        if (!clip.Contains(px, py)) return false;
        uint32_t v = t->Get(px, py);
        return type == FLOODFILLSURFACE ? v == ref : v != ref;
    };
    if (!inside(p.x, p.y)) return FALSE;
    // Scan-line fill over a visited map, then one brush pass over what was reached.
    int W = t->Width(), H = t->Height();
    std::vector<uint8_t> seen(size_t(W) * H, 0);
    std::vector<POINT> stack{p};
    PixelSet set;
    while (!stack.empty()) {
        POINT q = stack.back();
        stack.pop_back();
        if (seen[size_t(q.y) * W + q.x] || !inside(q.x, q.y)) continue;
        LONG l = q.x, r = q.x;
        while (l > 0 && !seen[size_t(q.y) * W + l - 1] && inside(l - 1, q.y)) --l;
        while (r + 1 < W && !seen[size_t(q.y) * W + r + 1] && inside(r + 1, q.y)) ++r;
        for (LONG i = l; i <= r; ++i) seen[size_t(q.y) * W + i] = 1;
        set.AddSpan(q.y, l, r + 1);
        for (LONG ny : {q.y - 1, q.y + 1}) {
            if (ny < 0 || ny >= H) continue;
            for (LONG i = l; i <= r; ++i)
                if (!seen[size_t(ny) * W + i] && inside(i, ny)) stack.push_back({i, ny});
        }
    }
    PatFill(*dc, set.ToRegion(), dc->s.brush.get(), PATCOPY);
    return TRUE;
}

ZEL_API BOOL WINAPI FloodFill(HDC hdc, int x, int y, COLORREF color) {
    return ExtFloodFill(hdc, x, y, color, FLOODFILLBORDER);
}

ZEL_API BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
    auto dc = CheckDC(hdc);
    auto r = GetRegion(hrgn);
    auto b = GdiTable::Get().LookupAs<Brush>(hbr, OBJ_BRUSH);
    if (!dc || !r || !b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    PatFill(*dc, LogicalRegionToSurface(*dc, r->rgn), b.get(), PATCOPY);
    return TRUE;
}

ZEL_API BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn) {
    auto dc = CheckDC(hdc);
    auto r = GetRegion(hrgn);
    if (!dc || !r) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    BrushFill(*dc, LogicalRegionToSurface(*dc, r->rgn), dc->s.brush.get());
    return TRUE;
}

ZEL_API BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn) {
    auto dc = CheckDC(hdc);
    auto r = GetRegion(hrgn);
    if (!dc || !r) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    PatFill(*dc, LogicalRegionToSurface(*dc, r->rgn), nullptr, DSTINVERT);
    return TRUE;
}

ZEL_API BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) {
    auto dc = CheckDC(hdc);
    auto r = GetRegion(hrgn);
    auto b = GdiTable::Get().LookupAs<Brush>(hbr, OBJ_BRUSH);
    if (!dc || !r || !b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The frame is the region less the region eroded by w horizontally and h vertically.
    Region inner = r->rgn;
    for (auto [dx, dy] : {std::pair{w, 0}, {-w, 0}, {0, h}, {0, -h}}) {
        Region moved = r->rgn;
        moved.Offset(dx, dy);
        inner = inner.Intersect(moved);
    }
    PatFill(*dc, LogicalRegionToSurface(*dc, r->rgn.Subtract(inner)), b.get(), PATCOPY);
    return TRUE;
}

}  // extern "C"
