// Lines, shapes and pixels drawn with the DC's pen and brush through its binary raster
// operation.
#include <algorithm>
#include <cmath>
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
    std::vector<int> user;  // PS_USERSTYLE runs
};

PenInfo RealizePen(const DC& dc) {
    PenInfo p;
    const Pen* pen = dc.s.pen.get();
    if (!pen || pen->Style() == PS_NULL || !dc.Target()) return p;
    p.null = false;
    p.style = pen->Style();
    p.insideFrame = p.style == PS_INSIDEFRAME;
    p.raw = dc.Raw(pen->dcPen ? dc.s.dcPen : pen->color);
    for (DWORD run : pen->user) p.user.push_back(std::max<int>(1, int(run)));
    // An odd number of runs swaps dashes and gaps on every repetition.
    if (p.user.size() % 2) p.user.insert(p.user.end(), p.user.begin(), p.user.end());
    bool cosmetic = pen->ext ? (pen->style & PS_TYPE_MASK) == PS_COSMETIC : pen->width <= 1;
    if (!cosmetic) p.width = std::max<int>(1, Round(pen->width * std::fabs(dc.ScaleX())));
    return p;
}

void Plot(DC& dc, const Region& clip, LONG x, LONG y, uint32_t raw) {
    if (!clip.Contains(x, y)) return;
    Surface* t = dc.Target();
    t->Set(x, y, Rop2(dc.s.rop2, raw, t->Get(x, y)) & t->RawMask());
}

// A one-pixel line from a to b, b itself excluded, as steps along its major axis. Only steps
// whose major coordinate lies in [lo, hi) on that axis are walked, so a line reaching far
// outside the surface costs no more than its visible part.
struct Walk {
    bool xMajor, tieSteps;
    int smaj, smin;
    int64_t dmaj, dmin, amaj;
    int64_t i0, i1;   // steps walked
    int64_t minor;    // minor coordinate at step i0
    int64_t err;      // error term at step i0
    // Ties step the minor axis only when it runs backwards, so a line and its reverse
    // cover the same pixels.
    bool StepsMinor() const { return err > dmaj || (err == dmaj && tieSteps); }
};

// False when no step of the line falls inside bounds.
bool StartWalk(POINT a, POINT b, const RECT& bounds, Walk* w) {
    int64_t dx = std::abs(int64_t(b.x) - a.x), dy = std::abs(int64_t(b.y) - a.y);
    int sx = b.x >= a.x ? 1 : -1, sy = b.y >= a.y ? 1 : -1;
    w->xMajor = dx >= dy;
    w->dmaj = w->xMajor ? dx : dy;
    w->dmin = w->xMajor ? dy : dx;
    w->smaj = w->xMajor ? sx : sy;
    w->smin = w->xMajor ? sy : sx;
    w->amaj = w->xMajor ? a.x : a.y;
    int64_t amin = w->xMajor ? a.y : a.x;
    int64_t lo = w->xMajor ? bounds.left : bounds.top;
    int64_t hi = w->xMajor ? bounds.right : bounds.bottom;
    int64_t i0 = w->smaj > 0 ? lo - w->amaj : w->amaj - hi + 1;
    int64_t i1 = w->smaj > 0 ? hi - w->amaj : w->amaj - lo + 1;
    w->i0 = std::max<int64_t>(i0, 0);
    w->i1 = std::min<int64_t>(i1, w->dmaj);
    if (w->i0 >= w->i1) return false;
    w->tieSteps = w->smin < 0;
    // The minor steps taken before step i0, from the error bound the loop keeps.
    using Wide = __int128;
    Wide num = Wide(2) * w->i0 * w->dmin - w->dmaj, den = Wide(2) * w->dmaj;
    Wide mw = w->tieSteps ? (num >= 0 ? num / den : -((-num + den - 1) / den)) + 1
                          : (num >= 0 ? (num + den - 1) / den : -((-num) / den));
    w->err = int64_t(Wide(2) * w->i0 * w->dmin - Wide(2) * mw * w->dmaj);
    w->minor = amin + w->smin * int64_t(mw);
    return true;
}

// The pixels of the line, handed to f(x, y, step).
template <class F>
void Bresenham(POINT a, POINT b, const RECT& bounds, F&& f) {
    Walk w;
    if (!StartWalk(a, b, bounds, &w)) return;
    for (int64_t i = w.i0; i < w.i1; ++i) {
        int64_t major = w.amaj + w.smaj * i;
        if (w.xMajor)
            f(LONG(major), LONG(w.minor), i);
        else
            f(LONG(w.minor), LONG(major), i);
        w.err += 2 * w.dmin;
        if (w.StepsMinor()) {
            w.minor += w.smin;
            w.err -= 2 * w.dmaj;
        }
    }
}

// A solid R2_COPYPEN line on a 32-bit surface clipped to box: the same pixels as Bresenham,
// walked with a pixel pointer.
void SolidLine32(Surface& t, POINT a, POINT b, const RECT& box, uint32_t v) {
    Walk w;
    if (t.Height() <= 0 || !StartWalk(a, b, box, &w)) return;
    // Row addresses from locals: stores through the pixel pointer could otherwise alias the
    // surface's own fields and force them to be reloaded for every pixel.
    uint8_t* const row0 = t.Row(0);
    const std::ptrdiff_t stride = t.BottomUp() ? -std::ptrdiff_t(t.Stride()) : t.Stride();
    const std::ptrdiff_t px = 4;
    std::ptrdiff_t majStep = w.xMajor ? w.smaj * px : w.smaj * stride;
    std::ptrdiff_t minStep = w.xMajor ? w.smin * stride : w.smin * px;
    int64_t lo = w.xMajor ? box.top : box.left, hi = w.xMajor ? box.bottom : box.right;
    int64_t major = w.amaj + w.smaj * w.i0;
    int64_t x = w.xMajor ? major : w.minor, y = w.xMajor ? w.minor : major;
    // Pointer arithmetic in integers: the walk may start on a pixel outside the surface.
    uintptr_t at = reinterpret_cast<uintptr_t>(row0) + uintptr_t(y * stride + x * px);
    int64_t minor = w.minor, err = w.err;
    const int64_t dmin2 = 2 * w.dmin, dmaj2 = 2 * w.dmaj;
    // The minor axis steps when the error passes this (ties count when it runs backwards).
    const int64_t stepAbove = w.tieSteps ? w.dmaj - 1 : w.dmaj;
    // The minor coordinate only moves from the walk's start towards b's: when both lie
    // inside the box, no pixel needs testing.
    int64_t endMinor = w.xMajor ? b.y : b.x;
    if (minor >= lo && minor < hi && endMinor >= lo && endMinor < hi) {
        for (int64_t i = w.i0; i < w.i1; ++i) {
            *reinterpret_cast<Pixel32*>(at) = v;
            at += uintptr_t(majStep);
            err += dmin2;
            if (err > stepAbove) {
                at += uintptr_t(minStep);
                err -= dmaj2;
            }
        }
        return;
    }
    for (int64_t i = w.i0; i < w.i1; ++i) {
        if (minor >= lo && minor < hi) *reinterpret_cast<Pixel32*>(at) = v;
        at += uintptr_t(majStep);
        err += dmin2;
        if (err > stepAbove) {
            minor += w.smin;
            at += uintptr_t(minStep);
            err -= dmaj2;
        }
    }
}

RECT Inflate(RECT r, LONG by) {
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// Draws one cosmetic segment in surface pixels with the DC's pen.
void Segment(DC& dc, const PenInfo& pen, const Region& clip, POINT a, POINT b) {
    RECT box = clip.Box();
    const auto& pattern = pen.style == PS_USERSTYLE ? pen.user : StylePattern(pen.style);
    int64_t steps = std::max(std::abs(int64_t(b.x) - a.x), std::abs(int64_t(b.y) - a.y));
    if (pattern.empty() && clip.Kind() == SIMPLEREGION) {
        // A solid line through a rectangular clip: the box is the whole test.
        Surface* t = dc.Target();
        const uint32_t mask = t->RawMask();
        const int rop2 = dc.s.rop2;
        auto inside = [&](LONG x, LONG y) {
            return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
        };
        if (t->Bpp() == 32 && rop2 == R2_COPYPEN) {
            SolidLine32(*t, a, b, box, pen.raw & mask);
        } else {
            Bresenham(a, b, box, [&](LONG x, LONG y, int64_t) {
                if (inside(x, y)) t->Set(x, y, Rop2(rop2, pen.raw, t->Get(x, y)) & mask);
            });
        }
        return;
    }
    if (pattern.empty()) {
        Bresenham(a, b, box, [&](LONG x, LONG y, int64_t) { Plot(dc, clip, x, y, pen.raw); });
        return;
    }
    int period = 0;
    for (int v : pattern) period += v;
    uint32_t bkRaw = dc.Raw(dc.s.bk);
    int64_t base = dc.s.styleAcc;
    Bresenham(a, b, box, [&](LONG x, LONG y, int64_t step) {
        int pos = int((base + step) % period), run = 0;
        size_t i = 0;
        while (pos >= run + pattern[i]) run += pattern[i++];
        bool on = (i % 2) == 0;
        if (on)
            Plot(dc, clip, x, y, pen.raw);
        else if (dc.s.bkMode == OPAQUE)
            Plot(dc, clip, x, y, bkRaw);
    });
    dc.s.styleAcc = int((base + steps) % period);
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
        RECT box = Inflate(clip.Box(), w);
        auto visit = [&](LONG x, LONG y, int64_t) { stamp(x, y); };
        for (size_t i = 0; i + 1 < pts.size(); ++i) Bresenham(pts[i], pts[i + 1], box, visit);
        POINT last = pts.back();
        if (last.x >= box.left && last.x < box.right && last.y >= box.top && last.y < box.bottom)
            stamp(last.x, last.y);
        Surface* t = dc.Target();
        ForEachPixel(dc, set.ToRegion(), [&](int x, int y) {
            t->Set(x, y, Rop2(dc.s.rop2, pen.raw, t->Get(x, y)) & t->RawMask());
        });
        return;
    }
    for (size_t i = 0; i + 1 < pts.size(); ++i) Segment(dc, pen, clip, pts[i], pts[i + 1]);
}

// A one-pixel solid copy-pen line on a 32-bit surface that only its own edges clip (no
// visible region, no clip region): the usual line, drawn the way Segment draws it but without
// building the clip region. False when the line is not of that kind.
bool QuickLine(DC& dc, POINT a, POINT b) {
    Surface* t = dc.Target();
    if (!t || dc.vis || dc.s.clip || t->Bpp() != 32 || dc.s.rop2 != R2_COPYPEN) return false;
    PenInfo pen = RealizePen(dc);
    if (pen.null || pen.width > 1 || pen.style != PS_SOLID) return false;
    SolidLine32(*t, a, b, RECT{0, 0, t->Width(), t->Height()}, pen.raw & t->RawMask());
    return true;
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
    if (int64_t(R) - L < 1 || int64_t(B) - T < 1) return TRUE;
    bool ellipse = ew < 0;
    LONG EW = ellipse ? 0 : std::abs(Round(ew * dc->ScaleX()));
    LONG EH = ellipse ? 0 : std::abs(Round(eh * dc->ScaleY()));
    RECT box = dc->Clip().Box();
    auto shape = [&](LONG l2, LONG t2, LONG r2, LONG b2, LONG ew2, LONG eh2) {
        if (r2 <= l2 || b2 <= t2) return Region();
        if (ellipse) return Region::Ellipse(l2, t2, r2, b2, box.top, box.bottom);
        return Region::RoundRect(l2, t2, r2, b2, ew2, eh2, box.top, box.bottom);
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
    Region inner = shape(L + w, T + w, R - w, B - w, std::max<LONG>(0, EW - 2 * w),
                         std::max<LONG>(0, EH - 2 * w));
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
    RECT box = dc->Clip().Box();
    BrushFill(*dc, Region::Polygon(polys, dc->s.polyFill, box.top, box.bottom), dc->s.brush.get());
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

enum class ArcKind { Arc, Pie, Chord };

// Arc, Pie and Chord: the part of the ellipse's outline between the radials through the
// start and end points, swept in the DC's arc direction; Pie adds the two radii and fills
// the sector, Chord closes with the chord and fills the segment.
BOOL ArcShape(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye, ArcKind kind) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    if (dc->kind == DC::Kind::Meta || !dc->Target()) return TRUE;
    POINT a = dc->LtoS(l, t), c = dc->LtoS(r, b);
    LONG L = a.x, T = a.y, R = c.x, B = c.y;
    NormRect(L, T, R, B);
    if (int64_t(R) - L < 2 || int64_t(B) - T < 2) return TRUE;
    POINT ps = dc->LtoS(xs, ys), pe = dc->LtoS(xe, ye);
    double cx = (double(L) + R) / 2.0, cy = (double(T) + B) / 2.0;
    // Angles in the usual sense on the screen: counter-clockwise with y growing downwards.
    auto angle = [&](double x, double y) { return std::atan2(-(y - cy), x - cx); };
    const double kTwoPi = 6.283185307179586;
    double a0 = angle(ps.x, ps.y), a1 = angle(pe.x, pe.y);
    // A logical y axis pointing up mirrors the sweep, as it does on the device.
    bool ccw = (dc->s.arcDir == AD_COUNTERCLOCKWISE) == (dc->ScaleY() * dc->ScaleX() > 0);
    if (!ccw) std::swap(a0, a1);
    double sweep = std::fmod(a1 - a0 + 2 * kTwoPi, kTwoPi);
    if (sweep == 0) sweep = kTwoPi;
    auto inSweep = [&](double x, double y) {
        double d = std::fmod(angle(x, y) - a0 + 2 * kTwoPi, kTwoPi);
        return d <= sweep;
    };
    auto onEllipse = [&](POINT p) {
        double dx = p.x - cx, dy = p.y - cy, ra = (double(R) - L) / 2.0, rb = (double(B) - T) / 2.0;
        if (dx == 0 && dy == 0) return POINT{LONG(cx), LONG(cy)};
        double k = 1.0 / std::sqrt(dx * dx / (ra * ra) + dy * dy / (rb * rb));
        return POINT{Round(cx + dx * k - (dx * k > 0 ? 0.5 : 0)),
                     Round(cy + dy * k - (dy * k > 0 ? 0.5 : 0))};
    };
    POINT e0 = onEllipse(ccw ? ps : pe), e1 = onEllipse(ccw ? pe : ps);
    double mid = a0 + sweep / 2;
    double mx = cx + (double(R) - L) / 2.0 * std::cos(mid);
    double my = cy - (double(B) - T) / 2.0 * std::sin(mid);
    auto side = [&](double x, double y) {
        return (double(e1.x) - e0.x) * (y - e0.y) - (double(e1.y) - e0.y) * (x - e0.x);
    };
    double midSide = side(mx, my);
    Region clipNow = dc->Clip();
    auto keep = [&](const Region& shape, auto pred) {
        PixelSet set;
        Region rgn = shape.Intersect(clipNow);
        for (const auto& band : rgn.Bands())
            for (LONG y = band.top; y < band.bottom; ++y)
                for (const auto& sp : band.spans)
                    for (LONG x = sp.left; x < sp.right; ++x)
                        if (pred(x + 0.5, y + 0.5)) set.Add(x, y);
        return set.ToRegion();
    };
    PenInfo pen = RealizePen(*dc);
    LONG w = pen.null ? 0 : pen.width;
    RECT box = dc->Clip().Box();
    Region outer = Region::Ellipse(L, T, R, B, box.top, box.bottom);
    Region inner = Region::Ellipse(L + w, T + w, R - w, B - w, box.top, box.bottom);
    if (kind != ArcKind::Arc) {
        auto fillPred = [&](double x, double y) {
            if (kind == ArcKind::Pie) return inSweep(x, y);
            return side(x, y) * midSide >= 0;
        };
        BrushFill(*dc,
                  keep(pen.null ? Region::Ellipse(L, T, R - 1, B - 1, box.top, box.bottom) : inner,
                       fillPred),
                  dc->s.brush.get());
    }
    if (pen.null) return TRUE;
    Region ring = keep(outer.Subtract(inner), inSweep);
    Surface* sfc = dc->Target();
    ForEachPixel(*dc, ring, [&](int x, int y) {
        sfc->Set(x, y, Rop2(dc->s.rop2, pen.raw, sfc->Get(x, y)) & sfc->RawMask());
    });
    POINT centre{LONG(cx), LONG(cy)};
    if (kind == ArcKind::Pie) PolylineDevice(*dc, {e1, centre, e0});
    if (kind == ArcKind::Chord) PolylineDevice(*dc, {e1, e0});
    return TRUE;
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
    if (dc->kind == DC::Kind::Meta) MetaRecord(*dc, kMetaMoveTo, {y, x});
    if (lppt) *lppt = dc->s.cur;
    dc->s.cur = {x, y};
    dc->s.styleAcc = 0;
    return TRUE;
}

ZEL_API BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    if (dc->kind == DC::Kind::Meta) MetaRecord(*dc, kMetaLineTo, {y, x});
    if (dc->Target() && dc->kind != DC::Kind::Meta) {
        POINT a = dc->LtoS(dc->s.cur.x, dc->s.cur.y), b = dc->LtoS(x, y);
        if (!QuickLine(*dc, a, b)) PolylineDevice(*dc, {a, b});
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
    if (dc->kind == DC::Kind::Meta) MetaRecordPoints(*dc, kMetaPolyline, apt, cpt);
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

// Cubic Bezier pieces flattened to short lines, fine enough that no step exceeds a pixel
// or two on the device.
static std::vector<POINT> FlattenBeziers(const std::vector<POINT>& pts) {
    std::vector<POINT> out{pts[0]};
    for (size_t i = 0; i + 3 < pts.size(); i += 3) {
        const POINT &p0 = pts[i], &p1 = pts[i + 1], &p2 = pts[i + 2], &p3 = pts[i + 3];
        auto dist = [](POINT a, POINT b) {
            return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        };
        double len = dist(p0, p1) + dist(p1, p2) + dist(p2, p3);
        int n = std::clamp(int(len / 2), 1, 4096);
        for (int k = 1; k <= n; ++k) {
            double t = double(k) / n, u = 1 - t;
            double x =
                u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
            double y =
                u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
            POINT q{Round(x), Round(y)};
            if (q.x != out.back().x || q.y != out.back().y) out.push_back(q);
        }
    }
    return out;
}

ZEL_API BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    if (!apt || cpt < 4 || (cpt - 1) % 3) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->Target() && dc->kind != DC::Kind::Meta) {
        dc->s.styleAcc = 0;
        PolylineDevice(*dc, FlattenBeziers(ToSurface(*dc, apt, cpt)));
    }
    return TRUE;
}

ZEL_API BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt) {
    auto dc = CheckDC(hdc);
    if (!dc) return FALSE;
    if (!apt || cpt == 0 || cpt % 3) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<POINT> pts{dc->s.cur};
    pts.insert(pts.end(), apt, apt + cpt);
    if (dc->Target() && dc->kind != DC::Kind::Meta)
        PolylineDevice(*dc, FlattenBeziers(ToSurface(*dc, pts.data(), pts.size())));
    dc->s.cur = apt[cpt - 1];
    return TRUE;
}

ZEL_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
    if (auto dc = GetDC(hdc); dc && dc->kind == DC::Kind::Meta && apt && cpt >= 2)
        MetaRecordPoints(*dc, kMetaPolygon, apt, cpt);
    return PolyPolygonImpl(hdc, apt, &cpt, 1);
}

ZEL_API BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
    return PolyPolygonImpl(hdc, apt, asz, csz);
}

ZEL_API BOOL WINAPI Rectangle(HDC hdc, int l, int t, int r, int b) {
    if (auto dc = GetDC(hdc); dc && dc->kind == DC::Kind::Meta) MetaRecord(*dc, kMetaRectangle, {b, r, t, l});
    return Shape(hdc, l, t, r, b, 0, 0);
}

ZEL_API BOOL WINAPI RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
    return Shape(hdc, l, t, r, b, w, h);
}

ZEL_API BOOL WINAPI Ellipse(HDC hdc, int l, int t, int r, int b) {
    if (auto dc = GetDC(hdc); dc && dc->kind == DC::Kind::Meta) MetaRecord(*dc, kMetaEllipse, {b, r, t, l});
    return Shape(hdc, l, t, r, b, -1, -1);
}

ZEL_API BOOL WINAPI Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Arc);
}

ZEL_API BOOL WINAPI Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Pie);
}

ZEL_API BOOL WINAPI Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Chord);
}

ZEL_API int WINAPI SetArcDirection(HDC hdc, int dir) {
    auto dc = CheckDC(hdc);
    if (!dc) return 0;
    if (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int prev = dc->s.arcDir;
    dc->s.arcDir = dir;
    return prev;
}

ZEL_API int WINAPI GetArcDirection(HDC hdc) {
    auto dc = CheckDC(hdc);
    return dc ? dc->s.arcDir : 0;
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
