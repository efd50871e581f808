// Rectangles painted with brushes: FillRect, FrameRect, InvertRect, DrawFocusRect and
// DrawEdge. The window system re-exports these; it also tells how the (COLOR_x + 1) brushes
// and the system colours resolve.
#include <algorithm>

#include "internal.h"

namespace zel::gdi {

// Paints rectangles by turning a logical RECT into a surface Region and handing it to PatFill. On
// a metafile DC, FillRect and InvertRect record a pattern blit instead. The entry points look up
// the DC through CheckDC first, and those that take a brush then pass it through ResolveBrush.
// DrawEdge builds its borders from one-pixel strips painted by FillWith, while DrawFocusRect
// inverts pixels on the target surface itself. The two resolver pointers are shared by all calls,
// and a built-in palette answers while they are null.
Region RegionToSurface(const DC& dc, const Region& rgn);

namespace {

SysColorBrushResolver g_brushResolver = nullptr;
SysColorResolver g_colorResolver = nullptr;

// The classic scheme, for the colours DrawEdge uses, until the window system says otherwise.
COLORREF SysColor(int index) {
    if (g_colorResolver) return g_colorResolver(index);
    switch (index) {
        case 15:
            return RGB(192, 192, 192);  // button face
        case 16:
            return RGB(128, 128, 128);  // button shadow
        case 20:
            return RGB(255, 255, 255);  // button highlight
        case 21:
            return RGB(0, 0, 0);  // 3D dark shadow
        case 22:
            return RGB(192, 192, 192);  // 3D light
        case 6:
            return RGB(0, 0, 0);  // window frame
        case 5:
            return RGB(255, 255, 255);  // window
    }
    // An index with no case above comes out black as long as no colour resolver is set.
    return 0;
}

std::shared_ptr<DC> CheckDC(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// Values 1 to 31 are not table handles but a system colour index plus one: 16 means index 15, the
// button face. Null and larger values go to the handle table.
std::shared_ptr<Brush> ResolveBrush(HBRUSH hbr) {
    uintptr_t v = reinterpret_cast<uintptr_t>(hbr);
    if (v > 0 && v <= 31) {
        HBRUSH sys = g_brushResolver ? g_brushResolver(int(v - 1)) : nullptr;
        if (sys) return GdiTable::Get().LookupAs<Brush>(sys, OBJ_BRUSH);
        // This brush never enters the handle table. The returned pointer is its sole owner, so it
        // goes away when the caller is done painting.
        auto b = std::make_shared<Brush>();
        b->color = SysColor(int(v - 1));
        return b;
    }
    return GdiTable::Get().LookupAs<Brush>(hbr, OBJ_BRUSH);
}

Region RectToSurface(const DC& dc, const RECT& rc) {
    // The Region constructor swaps reversed corners, so the right and bottom are raised to the
    // left and top first. A rectangle from 10 to 4 thus becomes 10 to 10, which is empty, instead
    // of 4 to 10. InvertRect counts on this, as it makes no test of its own.
    return RegionToSurface(
        dc, Region(rc.left, rc.top, std::max(rc.left, rc.right), std::max(rc.top, rc.bottom)));
}

void FillWith(DC& dc, const RECT& rc, COLORREF color) {
    Brush b;
    b.color = color;
    if (rc.right > rc.left && rc.bottom > rc.top) PatFill(dc, RectToSurface(dc, rc), &b, PATCOPY);
}

}  // namespace

void SetSysColorResolvers(SysColorBrushResolver brushes, SysColorResolver colors) {
    g_brushResolver = brushes;
    g_colorResolver = colors;
}

}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

ZEL_API int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    auto dc = CheckDC(hDC);
    if (!dc || !lprc) return FALSE;
    auto b = ResolveBrush(hbr);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Tested after the brush, so a bad brush handle fails even when there is nothing to paint.
    if (lprc->right <= lprc->left || lprc->bottom <= lprc->top) return TRUE;
    if (dc->kind == DC::Kind::Meta) {
        // Recorded as the brush chosen, a pattern copy, and the DC's own brush again.
        const RECT& r = *lprc;
        MetaSelect(*dc, *b);
        // Parameters go last argument first, with the raster operation split low word first:
        // PATCOPY, 0x00F00021, is stored as 0x0021, 0x00F0.
        MetaRecord(*dc, kMetaPatBlt, {int(PATCOPY & 0xFFFF), int(PATCOPY >> 16), int(r.bottom - r.top),
                                      int(r.right - r.left), int(r.top), int(r.left)});
        if (dc->s.brush) MetaSelect(*dc, *dc->s.brush.get());
        return TRUE;
    }
    PatFill(*dc, RectToSurface(*dc, *lprc), b.get(), PATCOPY);
    return TRUE;
}

ZEL_API int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    auto dc = CheckDC(hDC);
    if (!dc || !lprc) return FALSE;
    auto b = ResolveBrush(hbr);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const RECT& r = *lprc;
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    Region outer(r), inner(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    // A side of one pixel would give the inner rectangle reversed corners, which the constructor
    // swaps: 0 to 1 shrinks to 1 to 0 and comes back as 0 to 1. Subtracting that would punch a
    // hole, so thin frames are filled whole.
    if (r.right - r.left <= 2 || r.bottom - r.top <= 2) inner = Region();
    PatFill(*dc, RegionToSurface(*dc, outer.Subtract(inner)), b.get(), PATCOPY);
    return TRUE;
}

ZEL_API BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc) {
    auto dc = CheckDC(hDC);
    if (!dc || !lprc) return FALSE;
    if (dc->kind == DC::Kind::Meta) {
        const RECT& r = *lprc;
        MetaRecord(*dc, kMetaPatBlt, {int(DSTINVERT & 0xFFFF), int(DSTINVERT >> 16), int(r.bottom - r.top),
                                      int(r.right - r.left), int(r.top), int(r.left)});
        return TRUE;
    }
    // No brush is needed, since DSTINVERT reads the destination alone.
    PatFill(*dc, RectToSurface(*dc, *lprc), nullptr, DSTINVERT);
    return TRUE;
}

ZEL_API BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc) {
    auto dc = CheckDC(hDC);
    if (!dc || !lprc) return FALSE;
    Surface* t = dc->Target();
    if (!t) return FALSE;
    const RECT& r = *lprc;
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    Region outer(r), inner(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    // Every other pixel of the frame is inverted, so drawing it twice removes it.
    ForEachPixel(*dc, RegionToSurface(*dc, outer.Subtract(inner)), [&](int x, int y) {
        // Parity is counted from the DC origin, so the dots keep their place relative to the
        // window when it moves. Comparing with 0 also works for negative sums.
        if (((x - dc->origin.x) + (y - dc->origin.y)) % 2 == 0)
            t->Set(x, y, ~t->Get(x, y) & t->RawMask());
    });
    return TRUE;
}

ZEL_API BOOL WINAPI DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT flags) {
    auto dc = CheckDC(hdc);
    if (!dc || !qrc) return FALSE;
    // Borders are drawn on a copy, so the caller's rectangle changes only when BF_ADJUST asks for
    // it.
    RECT r = *qrc;
    // Outer then inner border; each has a top-left and a bottom-right colour.
    struct Layer {
        UINT raised, sunken;
        int raisedTL, raisedBR, sunkenTL, sunkenBR;
    };
    const Layer layers[2] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, 22, 21, 16, 20},
                             {BDR_RAISEDINNER, BDR_SUNKENINNER, 20, 16, 21, 22}};
    for (const Layer& l : layers) {
        int tl, br;
        if (edge & l.raised)
            tl = l.raisedTL, br = l.raisedBR;
        else if (edge & l.sunken)
            tl = l.sunkenTL, br = l.sunkenBR;
        else
            continue;
        if (flags & BF_MONO) tl = br = 6;
        // Tested after BF_MONO, so BF_FLAT wins when both are set.
        if (flags & BF_FLAT) tl = br = 16;
        if (flags & BF_LEFT) FillWith(*dc, {r.left, r.top, r.left + 1, r.bottom}, SysColor(tl));
        if (flags & BF_TOP) FillWith(*dc, {r.left, r.top, r.right, r.top + 1}, SysColor(tl));
        // Right and bottom come after left and top, so the top-right and bottom-left corners take
        // the bottom-right colour.
        if (flags & BF_RIGHT) FillWith(*dc, {r.right - 1, r.top, r.right, r.bottom}, SysColor(br));
        if (flags & BF_BOTTOM)
            FillWith(*dc, {r.left, r.bottom - 1, r.right, r.bottom}, SysColor(br));
        // Only sides that were drawn move inwards. With both layers and all four sides, 0,0,20,10
        // ends as 2,2,18,8, which is what BF_MIDDLE fills and BF_ADJUST returns.
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    }
    if (flags & BF_MIDDLE) FillWith(*dc, r, SysColor((flags & BF_MONO) ? 5 : 15));
    if (flags & BF_ADJUST) *qrc = r;
    return TRUE;
}

}  // extern "C"
