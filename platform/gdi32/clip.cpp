// Clipping: the application's clip region of a DC (in device coordinates) and visibility
// queries.
#include "internal.h"

namespace zel::gdi {
namespace {

// Sets the last error here for a handle that is no DC, so callers need only return their own
// failure value.
std::shared_ptr<DC> CheckDC(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// Device-space region of everything a DC could show: its surface less what is not visible.
Region DeviceArea(const DC& dc) {
    // Clip() answers in surface coordinates. Taking the origin off gives device coordinates: with
    // origin (100, 50), surface pixel (130, 80) becomes device (30, 30).
    Region r = dc.Clip();
    r.Offset(-dc.origin.x, -dc.origin.y);
    return r;
}

// The complexity of what is left to draw on, the value the clipping calls return.
int ClipKind(const DC& dc) {
    return dc.Clip().Kind();
}

// Logical rectangle -> device rectangle, normalised.
RECT DeviceRect(const DC& dc, int l, int t, int r, int b) {
    // Both corners go through the mapping, and min/max put them in order again, because an axis
    // with a negative scale swaps them.
    POINT a = dc.LtoD(l, t), c = dc.LtoD(r, b);
    return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

Region Unclipped(const DC& dc) {
    // With no clip region the whole device surface counts as the clip region.
    Surface* t = dc.Target();
    Region r = t ? Region(0, 0, t->Width(), t->Height()) : Region();
    // Stored clip regions are in device coordinates, so the surface rectangle is moved there too.
    // A 1024x768 surface with origin (100, 50) gives (-100, -50, 924, 718).
    r.Offset(-dc.origin.x, -dc.origin.y);
    return r;
}

}  // namespace
}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

ZEL_API int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
    auto dc = CheckDC(hdc);
    if (!dc) return ERROR;
    if (mode < RGN_MIN || mode > RGN_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    if (!hrgn) {
        // A null region means "remove the clip", which has no sense as an operand of the combining
        // modes.
        if (mode != RGN_COPY) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        // No clip is not the same as an empty clip: the first shows the whole visible area, the
        // second hides everything.
        dc->s.clip.reset();
        return ClipKind(*dc);
    }
    auto r = GetRegion(hrgn);
    if (!r) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    if (mode == RGN_COPY) {
        dc->s.clip = r->rgn;
    } else {
        // The current clip is the left operand, so RGN_DIFF without a clip cuts the region out of
        // the whole surface.
        Region cur = dc->s.clip ? *dc->s.clip : Unclipped(*dc);
        dc->s.clip = Region::Combine(cur, r->rgn, mode);
    }
    // This is the kind of the resulting visible area, not of the stored clip. A simple clip wholly
    // off the surface yields the kind of an empty region.
    return ClipKind(*dc);
}

ZEL_API int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
    return ExtSelectClipRgn(hdc, hrgn, RGN_COPY);
}

ZEL_API int WINAPI IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
    auto dc = CheckDC(hdc);
    if (!dc) return ERROR;
    Region rect(DeviceRect(*dc, l, t, r, b));
    // Without a clip the rectangle alone is enough, as Clip() cuts it to the surface anyway.
    dc->s.clip = dc->s.clip ? dc->s.clip->Intersect(rect) : rect;
    return ClipKind(*dc);
}

ZEL_API int WINAPI ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
    auto dc = CheckDC(hdc);
    if (!dc) return ERROR;
    Region rect(DeviceRect(*dc, l, t, r, b));
    // Subtraction needs something to take from, hence the whole surface when there is no clip.
    Region cur = dc->s.clip ? *dc->s.clip : Unclipped(*dc);
    dc->s.clip = cur.Subtract(rect);
    return ClipKind(*dc);
}

ZEL_API int WINAPI OffsetClipRgn(HDC hdc, int x, int y) {
    auto dc = CheckDC(hdc);
    if (!dc) return ERROR;
    // The offset is a logical distance, so it is scaled but the origins play no part. Without a
    // clip nothing moves.
    if (dc->s.clip) dc->s.clip->Offset(Round(x * dc->ScaleX()), Round(y * dc->ScaleY()));
    return ClipKind(*dc);
}

ZEL_API int WINAPI GetClipBox(HDC hdc, LPRECT rc) {
    auto dc = CheckDC(hdc);
    if (!dc || !rc) return ERROR;
    Region area = DeviceArea(*dc);
    // Answered before the mapping, which would turn (0, 0) into some other point when an origin is
    // set.
    if (area.Empty()) {
        *rc = {0, 0, 0, 0};
        return NULLREGION;
    }
    RECT box = area.Box();
    POINT a = dc->DtoL(box.left, box.top), b = dc->DtoL(box.right, box.bottom);
    *rc = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return area.Kind();
}

ZEL_API int WINAPI GetClipRgn(HDC hdc, HRGN hrgn) {
    auto dc = CheckDC(hdc);
    auto r = GetRegion(hrgn);
    if (!dc || !r) {
        // With a null dc, CheckDC has already set the error; this covers the bad region handle.
        if (dc) SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // 0 reports "no clip" and leaves the caller's region untouched; -1 is kept for failure.
    if (!dc->s.clip) return 0;
    r->rgn = *dc->s.clip;
    return 1;
}

ZEL_API BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
    auto dc = CheckDC(hdc);
    if (!dc) return -1;
    POINT p = dc->LtoS(x, y);
    return dc->Clip().Contains(p.x, p.y);
}

ZEL_API BOOL WINAPI RectVisible(HDC hdc, const RECT* rc) {
    auto dc = CheckDC(hdc);
    if (!dc || !rc) return FALSE;
    RECT d = DeviceRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
    // DeviceRect gives device coordinates while Clip() works on the surface, so the origin is
    // added before the test.
    d.left += dc->origin.x, d.right += dc->origin.x;
    d.top += dc->origin.y, d.bottom += dc->origin.y;
    return dc->Clip().Intersects(d);
}

ZEL_API int WINAPI GetRandomRgn(HDC hdc, HRGN hrgn, INT which) {
    auto dc = CheckDC(hdc);
    auto r = GetRegion(hrgn);
    if (!dc || !r) {
        if (dc) SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    switch (which) {
        // Both names give the application's clip, with the same results as GetClipRgn.
        case CLIPRGN:
        case APIRGN:
            if (!dc->s.clip) return 0;
            r->rgn = *dc->s.clip;
            return 1;
        case SYSRGN:
            // What the DC's window shows, in screen (surface) coordinates.
            r->rgn = SystemRegion(hdc);
            return 1;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
}

}  // extern "C"
