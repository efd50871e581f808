// The status bar: a strip along the bottom (or top) of its parent, sized to its font at every
// WM_SIZE the parent passes on, cut into parts whose right edges the program gives (-1 reaching
// the end), each with a text drawn sunken, flat (SBT_NOBORDERS), raised (SBT_POPOUT) or by the
// parent (SBT_OWNERDRAW); a simple mode with one text of its own; and a size grip.
#include <algorithm>
#include <string>
#include <vector>

#include "common.h"

namespace zel::comctl {

namespace {

// Keeps a bar's parts in a per-window StatusBar that StatusProc changes by message and Paint reads
// back. Fit derives the window's height and place from the font and the parent, while PartRect
// derives a part's rectangle from the stored edges at each use, so a resize leaves no cached
// geometry to refresh. Painting, SB_GETRECT and owner drawing share PartRect and therefore agree.
// Text goes through DrawStatusTextW, which programs can also call directly on a device context of
// their own.
constexpr int kBorderX = 0, kBorderY = 2, kGap = 2;
constexpr int kMaxParts = 256;

struct Part {
    int right = -1;
    std::u16string text;
    UINT type = 0;    // SBT_ flags
    LPARAM data = 0;  // what an owner-drawn part was given
};

struct StatusBar {
    // Holds at least one part at all times: it starts with one and SB_SETPARTS refuses zero.
    // WM_CREATE and WM_SETTEXT rely on this when they write parts[0] unchecked.
    std::vector<Part> parts = std::vector<Part>(1);
    Part simple;
    bool isSimple = false;
    // The program's handle, selected for measuring and drawing but not deleted here; null means
    // the system font.
    HFONT font = nullptr;
    int minHeight = 0;
};

HFONT FontOf(const StatusBar& s) {
    return s.font ? s.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

int GripSize() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

// Painting and hit testing both ask here, so the corner acts as a grip exactly when one is drawn.
// A maximised parent has none.
bool HasGrip(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    return (StyleOf(hwnd) & SBARS_SIZEGRIP) && !(parent && IsZoomed(parent));
}

// Each pass of the loop overwrites left, so the part just before index decides it. With edges 100,
// 200, -1 and a client width of 300, the parts span 0 to 100, 102 to 200 and 202 to 300.
RECT PartRect(HWND hwnd, const StatusBar& s, int index) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    rc.top += kBorderY;
    if (s.isSimple) return rc;
    int left = kBorderX;
    for (int i = 0; i < index; ++i)
        left = s.parts[i].right < 0 ? rc.right : s.parts[i].right + kGap;
    int right = s.parts[index].right < 0 ? rc.right : s.parts[index].right;
    // An edge lying left of the part's start gives an empty rectangle rather than an inverted one.
    return {left, rc.top, std::max(left, right), rc.bottom};
}

// An owner-drawn part gets neither border nor text from the bar. The parent receives the rectangle
// and the stored value, and for the simple text the item number is SB_SIMPLEID.
void DrawPart(HWND hwnd, HDC hdc, const RECT& rc, const Part& p, int index) {
    if (p.type & SBT_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlID = static_cast<UINT>(GetWindowLongPtrW(hwnd, GWLP_ID));
        dis.itemID = static_cast<UINT>(index);
        dis.hwndItem = hwnd;
        dis.hDC = hdc;
        dis.rcItem = rc;
        dis.itemData = static_cast<ULONG_PTR>(p.data);
        if (HWND parent = GetParent(hwnd))
            SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    DrawStatusTextW(hdc, &rc, p.text.c_str(), p.type);
}

void Paint(HWND hwnd, const StatusBar& s, HDC hdc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_3DFACE));
    HGDIOBJ old = SelectObject(hdc, FontOf(s));
    if (s.isSimple) {
        DrawPart(hwnd, hdc, PartRect(hwnd, s, 0), s.simple, SB_SIMPLEID);
    } else {
        for (size_t i = 0; i < s.parts.size(); ++i)
            DrawPart(hwnd, hdc, PartRect(hwnd, s, static_cast<int>(i)), s.parts[i],
                     static_cast<int>(i));
    }
    SelectObject(hdc, old);
    if (HasGrip(hwnd)) {
        // Three diagonal ridges in the corner.
        int g = GripSize();
        for (int k = 0; k < 3; ++k) {
            for (int d = 0; d < 2; ++d) {
                // Each ridge is a shadow line with a highlight one pixel nearer the corner. With g
                // at 16, the first shadow line has off 4 and runs 12 pixels, from the right edge
                // 12 above the bottom down to the bottom edge; the next two run 8 and 4.
                int off = 4 + k * 4 + d;
                HBRUSH b = GetSysColorBrush(d ? COLOR_3DHILIGHT : COLOR_3DSHADOW);
                for (int i = 0; i < g - off && i < g; ++i) {
                    RECT px{rc.right - 1 - i, rc.bottom - (g - off) + i, rc.right - i,
                            rc.bottom - (g - off) + i + 1};
                    // Leaves out the pixels that would lie above a bar shorter than the grip.
                    if (px.top >= rc.top) FillRect(hdc, &px, b);
                }
            }
        }
    }
}

// Sits along the parent's bottom (or top) edge as wide as the parent, as tall as its font.
void Fit(HWND hwnd, const StatusBar& s) {
    DWORD style = StyleOf(hwnd);
    HWND parent = GetParent(hwnd);
    if (!parent || (style & CCS_NORESIZE)) return;
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, FontOf(s));
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    // A font 16 pixels high gives 16 + 4 + 4 = 24, unless the program's minimum is larger.
    int height = std::max(s.minHeight, static_cast<int>(tm.tmHeight) + 2 * kBorderY + 4);
    RECT pc;
    GetClientRect(parent, &pc);
    RECT now;
    GetWindowRect(hwnd, &now);
    // SetWindowPos takes a child's position in the parent's client coordinates, so the screen
    // rectangle must be mapped before its top can be reused below.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&now), 2);
    // CCS_BOTTOM includes the CCS_TOP bit, so the masked value is compared as a whole; testing
    // that bit alone would also send bottom bars to the top.
    int y = (style & CCS_BOTTOM) == CCS_TOP ? 0 : pc.bottom - height;
    if (style & CCS_NOPARENTALIGN) y = now.top;
    SetWindowPos(hwnd, nullptr, 0, y, pc.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A length of -1 makes both calls count the terminator: "abc" gives n = 4, and the last resize
// trims the result to 3. A null pointer or a failed conversion gives an empty string.
std::u16string Widen(const char* s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 1)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    out.resize(static_cast<size_t>(std::max(n - 1, 0)));
    return out;
}

Part* PartAt(StatusBar& s, WPARAM index) {
    // Tested before the range, since SB_SIMPLEID (0xFF) normally lies past the last part.
    if (index == SB_SIMPLEID) return &s.simple;
    if (index >= s.parts.size()) return nullptr;
    return &s.parts[index];
}

// The message carries no buffer size, so the caller must provide room for the text and its
// terminator. The result packs the length low and the flags high: "Ready" in a raised part gives 5
// and 0x0200. An owner-drawn part returns its stored value instead and leaves the buffer
// untouched.
LRESULT GetText(const Part& p, void* out, bool wide) {
    if (p.type & SBT_OWNERDRAW) return p.data;
    if (out) {
        if (wide) {
            auto* w = static_cast<WCHAR*>(out);
            std::copy(p.text.begin(), p.text.end(), w);
            w[p.text.size()] = 0;
        } else {
            int n =
                WideCharToMultiByte(CP_ACP, 0, p.text.c_str(), -1, nullptr, 0, nullptr, nullptr);
            WideCharToMultiByte(CP_ACP, 0, p.text.c_str(), -1, static_cast<char*>(out), n, nullptr,
                                nullptr);
        }
    }
    return MAKELONG(static_cast<WORD>(p.text.size()), static_cast<WORD>(p.type));
}

LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    StatusBar* s = Lifetime<StatusBar>(hwnd, msg);
    if (!s) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
                s->parts[0].text = cs->lpszName;
            Fit(hwnd, *s);
            return 0;
        }
        case WM_SIZE:
            // The parent passes its own WM_SIZE on; the bar then finds its place again.
            Fit(hwnd, *s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the whole client area itself, so erasing first would merely add flicker.
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintWith(hwnd, msg, wp, [&](HDC hdc) { Paint(hwnd, *s, hdc); });
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wp);
            Fit(hwnd, *s);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        case WM_SETTEXT:
            // The default procedure keeps the window's own text, while the copy in part 0 is what
            // gets painted.
            DefWindowProcW(hwnd, msg, wp, lp);
            s->parts[0].text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case WM_NCHITTEST:
            if (HasGrip(hwnd)) {
                // The casts keep the sign: on a monitor left of the primary one, a low word of
                // 0xFFF6 must read as -10.
                POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
                ScreenToClient(hwnd, &pt);
                RECT rc;
                GetClientRect(hwnd, &rc);
                if (pt.x >= rc.right - GripSize() && pt.y >= rc.bottom - GripSize())
                    return HTBOTTOMRIGHT;
            }
            return DefWindowProcW(hwnd, msg, wp, lp);
        case SB_SETPARTS: {
            auto* edges = reinterpret_cast<const int*>(lp);
            if (!edges || wp == 0 || wp > kMaxParts) return FALSE;
            // Parts that survive keep their text, flags and data by index; added ones start blank,
            // and those past the new count are dropped.
            std::vector<Part> parts(wp);
            for (size_t i = 0; i < wp; ++i) {
                if (i < s->parts.size()) parts[i] = s->parts[i];
                parts[i].right = edges[i];
            }
            s->parts = std::move(parts);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case SB_GETPARTS: {
            if (auto* out = reinterpret_cast<int*>(lp)) {
                for (size_t i = 0; i < std::min<size_t>(wp, s->parts.size()); ++i)
                    out[i] = s->parts[i].right;
            }
            // The full count is returned however few edges were copied, so a null buffer serves to
            // ask for it.
            return static_cast<LRESULT>(s->parts.size());
        }
        case SB_GETBORDERS: {
            auto* out = reinterpret_cast<int*>(lp);
            if (!out) return FALSE;
            out[0] = kBorderX, out[1] = kBorderY, out[2] = kGap;
            return TRUE;
        }
        case SB_SETMINHEIGHT:
            // Takes effect at the next Fit, on WM_SIZE or WM_SETFONT.
            s->minHeight = static_cast<int>(wp);
            return 0;
        case SB_SIMPLE:
            // The parts stay stored while the simple text shows, and either can be changed in both
            // modes.
            s->isSimple = wp != 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case SB_ISSIMPLE:
            return s->isSimple;
        case SB_SETTEXTA:
        case SB_SETTEXTW: {
            // The low byte picks the part and the next byte holds its flags: 0x0201 sets part 1 as
            // raised.
            Part* p = PartAt(*s, LOBYTE(wp));
            if (!p) return FALSE;
            p->type = static_cast<UINT>(wp) & 0xFF00;
            if (p->type & SBT_OWNERDRAW) {
                // Kept as a plain value and not read as a string; it comes back to the parent in
                // itemData.
                p->data = lp;
                p->text.clear();
            } else if (!lp) {
                p->text.clear();
            } else {
                p->text = msg == SB_SETTEXTW ? std::u16string(reinterpret_cast<LPCWSTR>(lp))
                                             : Widen(reinterpret_cast<const char*>(lp));
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case SB_GETTEXTA:
        case SB_GETTEXTW:
        case SB_GETTEXTLENGTHA:
        case SB_GETTEXTLENGTHW: {
            Part* p = PartAt(*s, wp);
            if (!p) return 0;
            bool length = msg == SB_GETTEXTLENGTHA || msg == SB_GETTEXTLENGTHW;
            // Handled here because GetText would return the owner's value where a length is
            // expected.
            if (length && (p->type & SBT_OWNERDRAW)) return MAKELONG(0, p->type);
            return GetText(*p, length ? nullptr : reinterpret_cast<void*>(lp),
                           msg == SB_GETTEXTW || msg == SB_GETTEXTLENGTHW);
        }
        case SB_GETRECT: {
            auto* out = reinterpret_cast<RECT*>(lp);
            if (!out || (!s->isSimple && wp >= s->parts.size())) return FALSE;
            *out = PartRect(hwnd, *s, s->isSimple ? 0 : static_cast<int>(wp));
            return TRUE;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// The redraw styles repaint the whole bar on a change of size, which moves the grip and any part
// reaching the right edge.
const ControlClass kStatusClass{STATUSCLASSNAMEW, StatusProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW};

}  // namespace zel::comctl

extern "C" {

void WINAPI DrawStatusTextW(HDC hdc, LPCRECT rect, LPCWSTR text, UINT flags) {
    if (!hdc || !rect) return;
    RECT rc = *rect;
    if (!(flags & SBT_NOBORDERS))
        DrawEdge(hdc, &rc, (flags & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER,
                 BF_RECT | BF_ADJUST);
    // Null text still leaves the border drawn.
    if (!text) return;
    InflateRect(&rc, -2, 0);
    int mode = SetBkMode(hdc, TRANSPARENT);
    COLORREF colour = SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    // Tabs split the text into a left, a centred and a right part.
    std::u16string all(text);
    UINT aligns[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    size_t start = 0;
    // "a\tb\tc" puts a left, b centred and c right, each laid out in the full rectangle; a third
    // tab and what follows it are dropped. After a trailing tab start equals the size, which
    // substr still accepts as an empty piece.
    for (int k = 0; k < 3 && start <= all.size(); ++k) {
        size_t tab = all.find(u'\t', start);
        std::u16string piece = all.substr(start, tab == std::u16string::npos ? tab : tab - start);
        DrawTextW(hdc, piece.c_str(), -1, &rc,
                  aligns[k] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (tab == std::u16string::npos) break;
        start = tab + 1;
    }
    SetTextColor(hdc, colour);
    SetBkMode(hdc, mode);
}

void WINAPI DrawStatusTextA(HDC hdc, LPCRECT rect, LPCSTR text, UINT flags) {
    std::u16string wide = zel::comctl::Widen(text);
    // Null is passed on as null, not as the empty string Widen makes of it; wide must outlive the
    // call.
    DrawStatusTextW(hdc, rect, text ? wide.c_str() : nullptr, flags);
}

// The bar is created with no size and gets its place from Fit during WM_CREATE. The menu argument
// carries the id, which Windows reads as such for a child window, so style needs WS_CHILD.
HWND WINAPI CreateStatusWindowW(LONG style, LPCWSTR text, HWND parent, UINT id) {
    return CreateWindowExW(0, STATUSCLASSNAMEW, text, static_cast<DWORD>(style), 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
}

HWND WINAPI CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id) {
    std::u16string wide = zel::comctl::Widen(text);
    return CreateStatusWindowW(style, text ? wide.c_str() : nullptr, parent, id);
}
}
