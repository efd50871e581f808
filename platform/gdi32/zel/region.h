// A region as a list of y-bands, each band a sorted list of disjoint x-spans; bands are
// sorted, never overlap, and two touching bands never carry the same spans (they are merged).
// This is the form the clipping and the region API work on; the window system uses it for
// visible and update regions.
#pragma once
#include <windows.h>

#include <vector>

namespace zel::gdi {

struct Span {
    LONG left, right;  // right exclusive
    bool operator==(const Span&) const = default;
};

struct Band {
    LONG top, bottom;  // bottom exclusive
    std::vector<Span> spans;
    bool operator==(const Band&) const = default;
};

class ZEL_API Region {
  public:
    Region() = default;
    explicit Region(const RECT& rc);
    Region(LONG left, LONG top, LONG right, LONG bottom);

    // Shapes are built row by row; rows outside [rowsFrom, rowsTo) are left out, so that
    // drawing a huge shape costs only its visible rows.
    static constexpr LONG kAllRows = 0x7FFFFFFF;
    static Region Ellipse(LONG left, LONG top, LONG right, LONG bottom, LONG rowsFrom = -kAllRows,
                          LONG rowsTo = kAllRows);
    static Region RoundRect(LONG left, LONG top, LONG right, LONG bottom, LONG ew, LONG eh,
                            LONG rowsFrom = -kAllRows, LONG rowsTo = kAllRows);
    static Region Polygon(const std::vector<std::vector<POINT>>& polygons, int fillMode,
                          LONG rowsFrom = -kAllRows, LONG rowsTo = kAllRows);
    static Region FromRects(const std::vector<RECT>& rects);

    bool Empty() const { return bands_.empty(); }
    bool IsRect() const { return bands_.size() == 1 && bands_.front().spans.size() == 1; }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    RECT Box() const;
    bool Contains(LONG x, LONG y) const;
    bool Intersects(const RECT& rc) const;
    std::vector<RECT> Rects() const;
    const std::vector<Band>& Bands() const { return bands_; }
    // The spans of row y (empty when the row lies outside the region).
    const std::vector<Span>* Row(LONG y) const;

    void Offset(LONG dx, LONG dy);
    // Combines a and b with RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF.
    static Region Combine(const Region& a, const Region& b, int mode);
    Region Intersect(const Region& o) const { return Combine(*this, o, RGN_AND); }
    Region Union(const Region& o) const { return Combine(*this, o, RGN_OR); }
    Region Subtract(const Region& o) const { return Combine(*this, o, RGN_DIFF); }

    bool operator==(const Region& o) const { return bands_ == o.bands_; }

    // Builds from bands that may touch; spans in each band must be sorted and disjoint.
    static Region FromBands(std::vector<Band> bands);

  private:
    std::vector<Band> bands_;
};

}  // namespace zel::gdi
