// Region objects: creation, combination and queries.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace zel::gdi {

// Exposes Region values as handles kept in the GDI table. Creation calls build a Region and store
// it through NewRegion; the other calls fetch the shared object through CheckRegion, which sets
// the last error for a bad handle, and then work on the Region inside it. Calls that change a
// region do so in place, so the handle stays the same and everyone holding it sees the new shape.
// The geometry itself is left to Region.
std::shared_ptr<RegionObject> GetRegion(HRGN h) {
    return GdiTable::Get().LookupAs<RegionObject>(h, OBJ_REGION);
}

const Region* RegionOf(HRGN hrgn) {
    auto r = GetRegion(hrgn);
    // The pointer is borrowed: the local reference ends on return, so the region must be kept
    // alive by something else, such as its table entry.
    return r ? &r->rgn : nullptr;
}

BOOL SetRegion(HRGN hrgn, const Region& region) {
    auto r = GetRegion(hrgn);
    if (!r) return FALSE;
    // Replaces the contents behind the handle. Unlike the calls that use CheckRegion, this path
    // sets no last error itself.
    r->rgn = region;
    return TRUE;
}

namespace {

HRGN NewRegion(Region rgn) {
    StockObject(0);
    auto o = std::make_shared<RegionObject>();
    o->rgn = std::move(rgn);
    return static_cast<HRGN>(GdiTable::Get().Insert(o));
}

std::shared_ptr<RegionObject> CheckRegion(HRGN h) {
    auto r = GetRegion(h);
    if (!r) SetLastError(ERROR_INVALID_HANDLE);
    return r;
}

}  // namespace

}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

ZEL_API HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
    return NewRegion(Region(x1, y1, x2, y2));
}

ZEL_API HRGN WINAPI CreateRectRgnIndirect(const RECT* rc) {
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

ZEL_API HRGN WINAPI CreateEllipticRgn(int x1, int y1, int x2, int y2) {
    return NewRegion(Region::Ellipse(x1, y1, x2, y2));
}

ZEL_API HRGN WINAPI CreateEllipticRgnIndirect(const RECT* rc) {
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom);
}

ZEL_API HRGN WINAPI CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) {
    return NewRegion(Region::RoundRect(x1, y1, x2, y2, w, h));
}

ZEL_API HRGN WINAPI CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int n, int mode) {
    if (!pts || !counts || n <= 0 || (mode != ALTERNATE && mode != WINDING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::vector<POINT>> polys;
    for (int i = 0; i < n; ++i) {
        // Two points are accepted although they enclose no area. One short polygon fails the whole
        // call before a region is created.
        if (counts[i] < 2) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        polys.emplace_back(pts, pts + counts[i]);
        // The points of all polygons lie one after another: with counts 3 and 4, the second
        // polygon starts at point 3.
        pts += counts[i];
    }
    return NewRegion(Region::Polygon(polys, mode));
}

ZEL_API HRGN WINAPI CreatePolygonRgn(const POINT* pts, int n, int mode) {
    // The address of n serves as a count array with one entry.
    return CreatePolyPolygonRgn(pts, &n, 1, mode);
}

ZEL_API HRGN WINAPI ExtCreateRegion(const XFORM* x, DWORD, const RGNDATA* data) {
    // Transforms are not supported, so a non-null one is refused.
    if (!data || data->rdh.iType != RDH_RECTANGLES || x) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const RECT* rc = reinterpret_cast<const RECT*>(data->Buffer);
    return NewRegion(Region::FromRects(std::vector<RECT>(rc, rc + data->rdh.nCount)));
}

ZEL_API DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA out) {
    auto r = CheckRegion(hrgn);
    if (!r) return 0;
    auto rects = r->rgn.Rects();
    DWORD size = DWORD(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    // A null buffer asks for the size needed: 48 bytes for a single rectangle, a 32-byte header
    // plus 16.
    if (!out) return size;
    if (nCount < size) {
        SetLastError(ERROR_MORE_DATA);
        return 0;
    }
    // The fourth field counts the rectangle bytes alone, without the header.
    out->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, DWORD(rects.size()),
                DWORD(rects.size() * sizeof(RECT)), r->rgn.Box()};
    std::memcpy(out->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return size;
}

ZEL_API int WINAPI CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    auto d = CheckRegion(dst), a = CheckRegion(src1);
    if (!d || !a || mode < RGN_MIN || mode > RGN_MAX) return ERROR;
    // Handled before src2 is looked up, because a copy ignores it and callers may pass null there.
    if (mode == RGN_COPY) {
        d->rgn = a->rgn;
        return d->rgn.Kind();
    }
    auto b = CheckRegion(src2);
    if (!b) return ERROR;
    // The result is complete before it is assigned, so dst may be the same region as either
    // source.
    d->rgn = Region::Combine(a->rgn, b->rgn, mode);
    return d->rgn.Kind();
}

ZEL_API int WINAPI OffsetRgn(HRGN hrgn, int x, int y) {
    auto r = CheckRegion(hrgn);
    if (!r) return ERROR;
    r->rgn.Offset(x, y);
    return r->rgn.Kind();
}

ZEL_API BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y) {
    auto r = CheckRegion(hrgn);
    return r && r->rgn.Contains(x, y);
}

ZEL_API BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* rc) {
    auto r = CheckRegion(hrgn);
    if (!r || !rc) return FALSE;
    return r->rgn.Intersects(*rc);
}

ZEL_API int WINAPI GetRgnBox(HRGN hrgn, LPRECT rc) {
    auto r = CheckRegion(hrgn);
    if (!r || !rc) return ERROR;
    *rc = r->rgn.Box();
    return r->rgn.Kind();
}

ZEL_API BOOL WINAPI EqualRgn(HRGN h1, HRGN h2) {
    auto a = CheckRegion(h1), b = CheckRegion(h2);
    // ERROR is 0, so a bad handle reads as FALSE to the caller.
    if (!a || !b) return ERROR;
    // Regions built by different routes can be compared because FromBands and the span merging
    // give equal areas equal bands.
    return a->rgn == b->rgn;
}

ZEL_API BOOL WINAPI SetRectRgn(HRGN hrgn, int l, int t, int r, int b) {
    auto o = CheckRegion(hrgn);
    if (!o) return FALSE;
    o->rgn = Region(l, t, r, b);
    return TRUE;
}

}  // extern "C"
