// Window surfaces and device contexts. Every top-level window paints into its own in-memory
// surface (gdi's CreateSurface), the size of the window (bounded by the screen); its children paint
// into the same surface at their offset. A window DC is a gdi surface DC whose origin is the
// window's (or its client area's) corner and whose visible region is what of the window its
// ancestors, its clipped children and its clipped siblings leave.
#include <unordered_map>

#include "paint.h"
#include "queue.h"
#include "x11.h"

namespace zel::user {

namespace {

struct DCEntry {
    HWND hwnd;
    bool own;  // a CS_OWNDC/CS_CLASSDC DC: ReleaseDC keeps it
};

std::unordered_map<HDC, DCEntry>& DCs() {
    static auto* map = new std::unordered_map<HDC, DCEntry>();
    return *map;
}

// The top-level window that owns the surface a window draws on (null for the desktop).
Window* SurfaceOwner(Window& w) {
    Window* t = &w;
    while (t && !t->isDesktop && !IsTopLevel(*t)) t = Find(t->parent);
    return t && !t->isDesktop ? t : nullptr;
}

gdi::Region ScreenRegion(const RECT& r) {
    return gdi::Region(r);
}

}  // namespace

void OnWindowGeometry(Window& w) {
    if (!IsTopLevel(w)) return;
    // A window may have any size, but no more of it than the largest window the screen shows
    // (its maximum tracking size) is ever seen, so the surface keeps at most that much of its
    // top-left part and drawing beyond it is clipped away. Without the bound a template or
    // program asking for a huge window would ask for gigabytes of pixels.
    int64_t maxX = GetSystemMetrics(SM_CXMAXTRACK), maxY = GetSystemMetrics(SM_CYMAXTRACK);
    int cx = int(std::clamp<int64_t>(int64_t{w.rcWindow.right} - w.rcWindow.left, 1, maxX));
    int cy = int(std::clamp<int64_t>(int64_t{w.rcWindow.bottom} - w.rcWindow.top, 1, maxY));
    if (w.surface && w.surface->Width() == cx && w.surface->Height() == cy) return;
    auto fresh = gdi::CreateSurface(cx, cy);
    if (w.surface) {
        int mx = std::min(cx, w.surface->Width()), my = std::min(cy, w.surface->Height());
        for (int y = 0; y < my; ++y)
            for (int x = 0; x < mx; ++x) fresh->Set(x, y, w.surface->Get(x, y));
    }
    w.surface = fresh;
}

std::shared_ptr<gdi::Surface> SurfaceFor(Window& w, POINT* windowOrigin) {
    if (w.isDesktop) {
        *windowOrigin = {0, 0};
        return gdi::Screen();
    }
    Window* top = SurfaceOwner(w);
    if (!top) return nullptr;
    if (!top->surface) OnWindowGeometry(*top);
    RECT topRect = ScreenWindowRect(*top);
    RECT mine = ScreenWindowRect(w);
    *windowOrigin = {mine.left - topRect.left, mine.top - topRect.top};
    return top->surface;
}

gdi::Region VisibleRegion(Window& w, bool client) {
    // Screen coordinates throughout: the window's client origin comes from one walk up its
    // ancestors, and each ancestor's from its child's on the way up, so that no window's
    // position is looked up twice.
    POINT origin = ClientOrigin(w);
    RECT area = client ? w.rcClient : w.rcWindow;
    OffsetRect(&area, origin.x - w.rcClient.left, origin.y - w.rcClient.top);
    if (!w.isDesktop && !(w.style & WS_VISIBLE)) return gdi::Region();
    // What the ancestors' client areas leave of the area: a rectangle. Clipped siblings above
    // and clipped children are cut out of the area as a region; the region only shrinks, so a
    // window apart from the area cuts nothing (most siblings of a dialog's control lie
    // elsewhere).
    RECT box = area;
    gdi::Region cutArea;
    bool cut = false;
    auto cutChild = [&](const Window& child, POINT parentOrigin) {
        if (!(child.style & WS_VISIBLE)) return;
        RECT r = child.rcWindow;
        OffsetRect(&r, parentOrigin.x, parentOrigin.y);
        if (r.right <= area.left || area.right <= r.left || r.bottom <= area.top ||
            area.bottom <= r.top)
            return;
        if (!cut) cutArea = ScreenRegion(area), cut = true;
        cutArea = cutArea.Subtract(ScreenRegion(r));
    };
    POINT o = origin;
    for (Window* c = &w; !c->isDesktop && !IsTopLevel(*c);) {
        Window* p = Find(c->parent);
        if (!p) break;
        POINT po{o.x - c->rcClient.left, o.y - c->rcClient.top};
        if (!(p->style & WS_VISIBLE)) return gdi::Region();
        RECT parentClient{po.x, po.y, po.x + p->rcClient.right - p->rcClient.left,
                          po.y + p->rcClient.bottom - p->rcClient.top};
        if (!IntersectRect(&box, &box, &parentClient)) return gdi::Region();
        if (c->style & WS_CLIPSIBLINGS) {
            for (HWND h : p->children) {
                if (h == c->hwnd) break;
                if (Window* s = Find(h)) cutChild(*s, po);
            }
        }
        c = p;
        o = po;
    }
    if (w.style & WS_CLIPCHILDREN)
        for (HWND h : w.children)
            if (Window* c = Find(h)) cutChild(*c, origin);
    gdi::Region vis = cut ? cutArea.Intersect(ScreenRegion(box)) : ScreenRegion(box);
    vis.Offset(-area.left, -area.top);
    return vis;
}

HDC MakeWindowDC(HWND hwnd, bool client, const gdi::Region* clip) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    POINT origin;
    auto surface = SurfaceFor(*w, &origin);
    if (!surface) return nullptr;
    if (client) {
        origin.x += w->rcClient.left - w->rcWindow.left;
        origin.y += w->rcClient.top - w->rcWindow.top;
    }
    gdi::Region vis = VisibleRegion(*w, client);
    if (clip) vis = vis.Intersect(*clip);
    bool own = client && w->cls && (w->cls->style & (CS_OWNDC | CS_CLASSDC));
    if (own && w->ownDC && gdi::SurfaceOf(w->ownDC) == surface) {
        gdi::SetSurfaceDCVisible(w->ownDC, origin, vis);
        return w->ownDC;
    }
    if (own && w->ownDC) {
        DCs().erase(w->ownDC);
        DeleteDC(w->ownDC);
        w->ownDC = nullptr;
    }
    HDC hdc = gdi::CreateSurfaceDC(surface, origin, vis);
    if (!hdc) return nullptr;
    DCs()[hdc] = {hwnd, own};
    if (own) w->ownDC = hdc;
    return hdc;
}

void ForgetWindowPaint(Window& w) {
    if (w.ownDC) {
        DCs().erase(w.ownDC);
        DeleteDC(w.ownDC);
        w.ownDC = nullptr;
    }
    SetNeedsPaint(w.tid, w.hwnd, false);
    PresentWindowDestroyed(w.hwnd);
}

}  // namespace zel::user

using namespace zel::user;

extern "C" {

HDC WINAPI GetDC(HWND hwnd) {
    if (!hwnd) hwnd = Desktop();
    if (!Check(hwnd)) return nullptr;
    return MakeWindowDC(hwnd, true, nullptr);
}

HDC WINAPI GetWindowDC(HWND hwnd) {
    if (!hwnd) hwnd = Desktop();
    if (!Check(hwnd)) return nullptr;
    return MakeWindowDC(hwnd, false, nullptr);
}

HDC WINAPI GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    if (!hwnd) hwnd = Desktop();
    if (!Check(hwnd)) return nullptr;
    const zel::gdi::Region* region = nullptr;
    zel::gdi::Region inverse;
    if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
        region = zel::gdi::RegionOf(clip);
        if (region && (flags & DCX_EXCLUDERGN)) {
            inverse = zel::gdi::Region(-32768, -32768, 32767, 32767).Subtract(*region);
            region = &inverse;
        }
    }
    return MakeWindowDC(hwnd, !(flags & DCX_WINDOW), region);
}

int WINAPI ReleaseDC(HWND hwnd, HDC hdc) {
    auto guard = Lock();
    auto& map = DCs();
    auto it = map.find(hdc);
    if (it == map.end()) return 0;
    if (hwnd && it->second.hwnd != hwnd && Find(hwnd)) return 0;
    HWND owner = it->second.hwnd;
    if (it->second.own) {
        guard.unlock();
        PresentDirty(owner);
        return 1;
    }
    map.erase(it);
    guard.unlock();
    DeleteDC(hdc);
    PresentDirty(owner);
    return 1;
}

HWND WINAPI WindowFromDC(HDC hdc) {
    auto guard = Lock();
    auto it = DCs().find(hdc);
    return it == DCs().end() ? nullptr : it->second.hwnd;
}

BOOL WINAPI PrintWindow(HWND hwnd, HDC target, UINT flags) {
    if (!Check(hwnd)) return FALSE;
    UpdateWindow(hwnd);
    HDC src = MakeWindowDC(hwnd, (flags & 1) != 0, nullptr);
    if (!src) return FALSE;
    RECT rc;
    if (flags & 1)
        GetClientRect(hwnd, &rc);
    else {
        GetWindowRect(hwnd, &rc);
        OffsetRect(&rc, -rc.left, -rc.top);
    }
    BOOL ok = BitBlt(target, 0, 0, rc.right, rc.bottom, src, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, src);
    return ok;
}

}  // extern "C"
