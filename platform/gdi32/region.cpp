// Region arithmetic on y-banded span lists.
#include "zel/region.h"

#include <algorithm>
#include <cmath>

namespace zel::gdi {

namespace {

// Combines two sorted span lists of one band.
std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int mode) {
    // Between two neighbouring edges neither list changes, so one test at the left edge decides
    // the whole interval. For {0,10} and {5,15} the edges are 0, 5, 10, 15: RGN_AND keeps {5,10},
    // RGN_XOR keeps {0,5} and {10,15}.
    std::vector<LONG> xs;
    xs.reserve((a.size() + b.size()) * 2);
    for (const auto& s : a) xs.insert(xs.end(), {s.left, s.right});
    for (const auto& s : b) xs.insert(xs.end(), {s.left, s.right});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<Span> out;
    // Both indices only move forward, which works because the edges are visited in ascending order
    // and each input list is sorted.
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        LONG x = xs[i];
        while (ia < a.size() && a[ia].right <= x) ++ia;
        while (ib < b.size() && b[ib].right <= x) ++ib;
        bool inA = ia < a.size() && a[ia].left <= x;
        bool inB = ib < b.size() && b[ib].left <= x;
        bool in = false;
        switch (mode) {
            case RGN_AND:
                in = inA && inB;
                break;
            case RGN_OR:
                in = inA || inB;
                break;
            case RGN_XOR:
                in = inA != inB;
                break;
            case RGN_DIFF:
                in = inA && !inB;
                break;
        }
        if (!in) continue;
        // Touching pieces are joined so that the same pixels give the same span list. FromBands
        // compares these lists to merge bands.
        if (!out.empty() && out.back().right == x)
            out.back().right = xs[i + 1];
        else
            out.push_back({x, xs[i + 1]});
    }
    return out;
}

// Needs bands sorted from top to bottom without overlap. The search finds the first band ending
// below y, so a y equal to a band's bottom belongs to the next one. The reference points into the
// given bands or to the shared empty list, so it must not outlive a change to them.
const std::vector<Span>& SpansAt(const std::vector<Band>& bands, LONG y) {
    static const std::vector<Span> none;
    auto it = std::upper_bound(bands.begin(), bands.end(), y,
                               [](LONG v, const Band& b) { return v < b.bottom; });
    // The band found may start further down, which means y lies in a gap.
    if (it == bands.end() || it->top > y) return none;
    return it->spans;
}

// Pixels whose centres fall inside [lo, hi] on a row.
Span CentreSpan(double lo, double hi) {
    // Both limits are inclusive. For 1.2 to 4.7 this gives {1,5}, the pixels with centres 1.5 to
    // 4.5. The result can be empty or reversed, so callers have to test it.
    LONG l = static_cast<LONG>(std::ceil(lo - 0.5));
    LONG r = static_cast<LONG>(std::floor(hi - 0.5)) + 1;
    return {l, r};
}

}  // namespace

Region::Region(const RECT& rc) : Region(rc.left, rc.top, rc.right, rc.bottom) {}

Region::Region(LONG left, LONG top, LONG right, LONG bottom) {
    // Corners may come in any order. A zero width or height leaves the region without bands.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left < right && top < bottom) bands_.push_back({top, bottom, {{left, right}}});
}

// Brings bands to the one form the rest of the class expects: no empty bands, and no two touching
// bands with equal spans. Three single rows 0, 1 and 2 with span {3,9} become one band from 0 to
// 3. The input must already run from top to bottom without overlap.
Region Region::FromBands(std::vector<Band> bands) {
    Region r;
    for (auto& b : bands) {
        if (b.spans.empty() || b.top >= b.bottom) continue;
        if (!r.bands_.empty() && r.bands_.back().bottom == b.top &&
            r.bands_.back().spans == b.spans) {
            r.bands_.back().bottom = b.bottom;
            continue;
        }
        r.bands_.push_back(std::move(b));
    }
    return r;
}

Region Region::FromRects(const std::vector<RECT>& rects) {
    Region r;
    // The rectangles may overlap and come in any order, as each is merged into the banded result
    // so far.
    for (const auto& rc : rects) r = Combine(r, Region(rc), RGN_OR);
    return r;
}

Region Region::RoundRect(LONG l, LONG t, LONG r, LONG b, LONG ew, LONG eh, LONG rowsFrom,
                         LONG rowsTo) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // 64-bit arithmetic is used because the lowest LONG has no positive counterpart and a width
    // can exceed the LONG range. A corner ellipse is cut down to the size of the rectangle.
    ew = LONG(std::min<int64_t>(std::abs(int64_t(ew)), int64_t(r) - l));
    eh = LONG(std::min<int64_t>(std::abs(int64_t(eh)), int64_t(b) - t));
    // The row limits only save work on rows nobody wants; the curve is still computed from the
    // full shape.
    LONG top = std::max(t, rowsFrom), bottom = std::min(b, rowsTo);
    if (top >= bottom) return {};
    // Corners this small cut nothing away, and leaving here keeps bb from being zero in the
    // division below.
    if (ew <= 1 || eh <= 1) return Region(l, top, r, bottom);
    double a = ew / 2.0, bb = eh / 2.0;
    // Rows with centres between these two heights lie beside the straight sides and keep their
    // full width.
    double cyTop = t + bb, cyBottom = b - bb;
    std::vector<Band> bands;
    for (LONG y = top; y < bottom; ++y) {
        double yc = y + 0.5, dy = 0;
        if (yc < cyTop)
            dy = cyTop - yc;
        else if (yc > cyBottom)
            dy = yc - cyBottom;
        Span s{l, r};
        if (dy > 0) {
            // Ellipse equation solved for the half width at this row. In a 4 by 4 ellipse, row 0
            // has dy 1.5, so k is 0.4375 and half about 1.32; the limits 0.68 and 3.32 give {1,3}.
            // Row 1 has dy 0.5 and gives {0,4}.
            double k = 1.0 - (dy * dy) / (bb * bb);
            if (k < 0) continue;
            double half = a * std::sqrt(k);
            s = CentreSpan(l + a - half, r - a + half);
            s.left = std::max(s.left, l);
            s.right = std::min(s.right, r);
        }
        if (s.left < s.right) bands.push_back({y, y + 1, {s}});
    }
    return FromBands(std::move(bands));
}

Region Region::Ellipse(LONG l, LONG t, LONG r, LONG b, LONG rowsFrom, LONG rowsTo) {
    auto extent = [](LONG a, LONG b) {
        return LONG(std::min<int64_t>(std::abs(int64_t(b) - a), 0x7FFFFFFF));
    };
    // An ellipse is a rounded rectangle whose corners take up its full width and height.
    return RoundRect(l, t, r, b, extent(l, r), extent(t, b), rowsFrom, rowsTo);
}

Region Region::Polygon(const std::vector<std::vector<POINT>>& polygons, int fillMode, LONG rowsFrom,
                       LONG rowsTo) {
    // Edges are stored with y0 above y1, and dir remembers which way the outline ran, for the
    // winding count. All polygons share one edge list, so overlapping ones affect each other under
    // either fill mode.
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    LONG ymin = 0, ymax = 0;
    bool first = true;
    for (const auto& poly : polygons) {
        for (size_t i = 0; i < poly.size(); ++i) {
            const POINT& p = poly[i];
            const POINT& q = poly[(i + 1) % poly.size()];
            if (first) ymin = ymax = p.y, first = false;
            ymin = std::min({ymin, p.y, q.y});
            ymax = std::max({ymax, p.y, q.y});
            // A horizontal edge crosses no row centre, and its zero height would divide by zero in
            // the crossing formula.
            if (p.y == q.y) continue;
            if (p.y < q.y)
                edges.push_back({double(p.x), double(p.y), double(q.x), double(q.y), 1});
            else
                edges.push_back({double(q.x), double(q.y), double(p.x), double(p.y), -1});
        }
    }
    std::vector<Band> bands;
    std::vector<std::pair<double, int>> xs;
    for (LONG y = std::max(ymin, rowsFrom); y < std::min(ymax, rowsTo); ++y) {
        double yc = y + 0.5;
        xs.clear();
        for (const auto& e : edges) {
            if (yc < e.y0 || yc >= e.y1) continue;
            xs.push_back({e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
        }
        std::sort(xs.begin(), xs.end());
        std::vector<Span> spans;
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // RGN-wide parity counts each crossing as 1, winding adds its direction. Two nested
            // squares drawn the same way give winding 1, 2, 1, 0 and fill solid, while ALTERNATE
            // leaves the inner one open.
            wind += fillMode == WINDING ? xs[i].second : 1;
            bool inside = fillMode == WINDING ? wind != 0 : (wind & 1);
            if (!inside) continue;
            // Rounding both ends the same way makes the span half-open: a centre on the left edge
            // is in, one on the right edge is out. Crossings at 2.5 and 5.5 give pixels 2 to 4, so
            // shapes sharing an edge do not overlap.
            LONG l = static_cast<LONG>(std::ceil(xs[i].first - 0.5));
            LONG r = static_cast<LONG>(std::ceil(xs[i + 1].first - 0.5));
            if (l >= r) continue;
            if (!spans.empty() && spans.back().right >= l)
                spans.back().right = std::max(spans.back().right, r);
            else
                spans.push_back({l, r});
        }
        if (!spans.empty()) bands.push_back({y, y + 1, std::move(spans)});
    }
    return FromBands(std::move(bands));
}

int Region::Kind() const {
    if (bands_.empty()) return NULLREGION;
    if (bands_.size() == 1 && bands_[0].spans.size() == 1) return SIMPLEREGION;
    return COMPLEXREGION;
}

RECT Region::Box() const {
    RECT rc{0, 0, 0, 0};
    if (bands_.empty()) return rc;
    rc.top = bands_.front().top;
    rc.bottom = bands_.back().bottom;
    // Spans are sorted within a band, so the first and last give its horizontal extent.
    rc.left = bands_.front().spans.front().left;
    rc.right = bands_.front().spans.back().right;
    for (const auto& b : bands_) {
        rc.left = std::min(rc.left, b.spans.front().left);
        rc.right = std::max(rc.right, b.spans.back().right);
    }
    return rc;
}

const std::vector<Span>* Region::Row(LONG y) const {
    // The pointer refers to the region's own storage and lasts only until the region changes; a
    // row without pixels gives null.
    const auto& s = SpansAt(bands_, y);
    return s.empty() ? nullptr : &s;
}

bool Region::Contains(LONG x, LONG y) const {
    for (const auto& s : SpansAt(bands_, y))
        if (x >= s.left && x < s.right) return true;
    return false;
}

bool Region::Intersects(const RECT& rc) const {
    return !Combine(*this, Region(rc), RGN_AND).Empty();
}

std::vector<RECT> Region::Rects() const {
    std::vector<RECT> out;
    for (const auto& b : bands_)
        for (const auto& s : b.spans) out.push_back({s.left, b.top, s.right, b.bottom});
    return out;
}

void Region::Offset(LONG dx, LONG dy) {
    // Moving everything by the same amount keeps order and gaps, so no pass through FromBands is
    // needed.
    for (auto& b : bands_) {
        b.top += dy;
        b.bottom += dy;
        for (auto& s : b.spans) s.left += dx, s.right += dx;
    }
}

namespace {

bool Covers(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

bool Apart(const RECT& a, const RECT& b) {
    // Right and bottom are exclusive, so boxes that merely touch count as apart.
    return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
}

}  // namespace

Region Region::Combine(const Region& a, const Region& b, int mode) {
    // Where one operand decides the result (an empty one, boxes apart, a rectangle covering the
    // other), the result is that operand or nothing; both are kept in the banded form already,
    // so they equal what the band walk below would build. Clipping and visible regions meet
    // these cases all the time.
    if ((a.Empty() || b.Empty()) && mode >= RGN_AND && mode <= RGN_DIFF) {
        if (mode == RGN_AND) return {};
        // This also holds when a is the empty one, since a is then the empty answer.
        if (mode == RGN_DIFF) return a;
        return a.Empty() ? b : a;  // OR, XOR
    }
    if (mode == RGN_AND || mode == RGN_DIFF) {
        RECT boxA = a.Box(), boxB = b.Box();
        if (Apart(boxA, boxB)) return mode == RGN_AND ? Region() : a;
        // The covering operand has to be a true rectangle, because the box of a complex region can
        // span holes.
        if (b.IsRect() && Covers(boxB, boxA)) return mode == RGN_AND ? a : Region();
        if (mode == RGN_AND && a.IsRect() && Covers(boxA, boxB)) return b;
    }
    // Cuts the plane at each band edge of either operand, so both have constant spans within a
    // strip. Rows 0 to 10 and 5 to 15 give strips 0 to 5, 5 to 10 and 10 to 15.
    std::vector<LONG> ys;
    for (const auto& band : a.bands_) ys.insert(ys.end(), {band.top, band.bottom});
    for (const auto& band : b.bands_) ys.insert(ys.end(), {band.top, band.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<Band> out;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        auto spans = CombineSpans(SpansAt(a.bands_, ys[i]), SpansAt(b.bands_, ys[i]), mode);
        if (!spans.empty()) out.push_back({ys[i], ys[i + 1], std::move(spans)});
    }
    // Rejoins neighbouring strips that came out alike after being split at the other operand's
    // edges.
    return FromBands(std::move(out));
}

}  // namespace zel::gdi
