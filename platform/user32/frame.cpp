// The classic non-client frame: its parts for hit testing and its drawing (borders, caption
// with its buttons, client and static edges, scroll bar areas).
#include "frame.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "draw.h"
#include "menu.h"
#include "paint.h"
#include "scrollbar.h"

namespace zel::user {

namespace {

// Border width, with the widest kind checked first. WS_CAPTION contains the WS_DLGFRAME bit, so a
// captioned window without a sizing border gets the dialog border. The one value is used for all
// four sides.
int BorderOf(DWORD style, DWORD exStyle) {
    if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

// Draws a raised button with its symbol placed around the centre of r. Any code other than the
// three hit-test values below leaves a blank button.
void Button(HDC hdc, RECT r, UINT which) {
    FillSysColor(hdc, r, COLOR_BTNFACE);
    RECT e = r;
    DrawEdge(hdc, &e, EDGE_RAISED, BF_RECT);
    COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    switch (which) {
        case HTCLOSE:
            // Draws both diagonals twice, one pixel apart, to make the cross two pixels thick.
            for (int d = 0; d < 2; ++d) {
                DrawLine(hdc, cx - 4 + d, cy - 3, cx + 3 + d, cy + 4, ink);
                DrawLine(hdc, cx - 4 + d, cy + 3, cx + 3 + d, cy - 4, ink);
            }
            break;
        case HTMAXBUTTON: {
            RECT box{cx - 4, cy - 4, cx + 5, cy + 4};
            FrameRect(hdc, &box, GetSysColorBrush(COLOR_BTNTEXT));
            // A second line under the top edge makes the box look like a window with a title.
            DrawLine(hdc, box.left, box.top + 1, box.right, box.top + 1, ink);
            break;
        }
        case HTMINBUTTON:
            DrawLine(hdc, cx - 4, cy + 3, cx + 2, cy + 3, ink);
            DrawLine(hdc, cx - 4, cy + 4, cx + 2, cy + 4, ink);
            break;
    }
}

}  // namespace

// Works out the rectangles relative to the window's top left corner, not the screen: with the
// window at (100, 50) and the client area at (104, 70), the client rectangle starts at (4, 20).
// Parts the window does not have stay all zero, which HitTest and DrawFrame rely on, since an
// empty rectangle contains no point. Both use this function, so clicks match what is drawn.
FrameParts Parts(const Window& w) {
    FrameParts p{};
    RECT win = ScreenWindowRect(w);
    RECT client = ScreenClientRect(w);
    p.window = {0, 0, win.right - win.left, win.bottom - win.top};
    p.client = client;
    OffsetRect(&p.client, -win.left, -win.top);
    p.border = BorderOf(w.style, w.exStyle);
    RECT inner = p.window;
    InflateRect(&inner, -p.border, -p.border);
    // WS_CAPTION is two bits, and both must be set; a plain test for nonzero would also accept a
    // window that just has a border.
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
        int h = (w.exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION)
                                               : GetSystemMetrics(SM_CYCAPTION);
        // The caption is one row shorter than its metric. DrawFrame paints that last row
        // separately as a line beneath it.
        p.caption = {inner.left, inner.top, inner.right, inner.top + h - 1};
        int bw = GetSystemMetrics(SM_CXSIZE) - 2, bh = GetSystemMetrics(SM_CYSIZE) - 4;
        // Centres the buttons vertically: with h = 20 and bh = 14, they start (19 - 14) / 2 = 2
        // rows down.
        int top = p.caption.top + (h - 1 - bh) / 2;
        int right = p.caption.right - 2;
        if (w.style & WS_SYSMENU) {
            p.close = {right - bw, top, right, top + bh};
            // Buttons are placed from right to left, with a gap of 2 after the close button. With
            // caption.right = 200 and bw = 16, close spans 182 to 198, maximize 164 to 180 and
            // minimize 148 to 164.
            right -= bw + 2;
            p.sysmenu = {p.caption.left + 2, top, p.caption.left + 2 + bh, top + bh};
        }
        // Either style bit brings both buttons, so they appear and disappear as a pair. Tool
        // windows and windows without a system menu get neither.
        if (w.style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX) && (w.style & WS_SYSMENU) &&
            !(w.exStyle & WS_EX_TOOLWINDOW)) {
            p.max = {right - bw, top, right, top + bh};
            p.min = {right - 2 * bw, top, right - bw, top + bh};
        }
    }
    // The scroll bars lie just outside the client rectangle, which already leaves them out.
    if (w.style & WS_VSCROLL)
        p.vscroll = {p.client.right, p.client.top, p.client.right + GetSystemMetrics(SM_CXVSCROLL),
                     p.client.bottom};
    if (w.style & WS_HSCROLL)
        p.hscroll = {p.client.left, p.client.bottom, p.client.right,
                     p.client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    return p;
}

// Tests run from the most specific area to the most general one. The lock is held throughout
// because Parts reads the window's fields.
LRESULT HitTest(HWND hwnd, POINT screen) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    if (!w) return HTERROR;
    RECT win = ScreenWindowRect(*w);
    if (!PtInRect(&win, screen)) return HTNOWHERE;
    POINT pt{screen.x - win.left, screen.y - win.top};
    FrameParts p = Parts(*w);
    if (PtInRect(&p.client, pt)) return HTCLIENT;
    RECT inner = p.window;
    InflateRect(&inner, -p.border, -p.border);
    // Inside the window but outside the inner rectangle means on the border. Without WS_THICKFRAME
    // it cannot be dragged, so it is reported as HTBORDER.
    if (!PtInRect(&inner, pt)) {
        if (!(w->style & WS_THICKFRAME)) return HTBORDER;
        // Corners reach along the edges by a caption height plus the border, so they are easier to
        // grab. With a caption of 19 and a border of 4 that is 23 pixels: a point on the top
        // border at x = 10 gives HTTOPLEFT and one at x = 30 gives HTTOP, if the right corner is
        // further off.
        int corner = GetSystemMetrics(SM_CYCAPTION) + p.border;
        bool left = pt.x < p.border, right = pt.x >= p.window.right - p.border;
        bool top = pt.y < p.border, bottom = pt.y >= p.window.bottom - p.border;
        bool nearLeft = pt.x < corner, nearRight = pt.x >= p.window.right - corner;
        bool nearTop = pt.y < corner, nearBottom = pt.y >= p.window.bottom - corner;
        if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        return HTBOTTOM;
    }
    // The buttons and the system-menu box lie inside the caption, so they have to be tested before
    // it.
    if (PtInRect(&p.close, pt)) return HTCLOSE;
    if (PtInRect(&p.max, pt)) return HTMAXBUTTON;
    if (PtInRect(&p.min, pt)) return HTMINBUTTON;
    if (PtInRect(&p.sysmenu, pt)) return HTSYSMENU;
    if (PtInRect(&p.caption, pt)) return HTCAPTION;
    if (PtInRect(&p.vscroll, pt)) return HTVSCROLL;
    if (PtInRect(&p.hscroll, pt)) return HTHSCROLL;
    // The square where the two scroll bars meet resizes the window if it has a sizing border and
    // is not a child; otherwise it does nothing.
    if (!IsRectEmpty(&p.vscroll) && !IsRectEmpty(&p.hscroll) && pt.x >= p.vscroll.left &&
        pt.y >= p.hscroll.top)
        return (w->style & WS_THICKFRAME) && !(w->style & WS_CHILD) ? HTGROWBOX : HTNOWHERE;
    if (!IsTopLevel(*w) || (w->style & WS_CHILD)) return HTNOWHERE;
    // The menu bar has no rectangle in FrameParts. Whatever is left above the client area of a
    // top-level window counts as the menu.
    return pt.y < p.client.top ? HTMENU : HTNOWHERE;
}

namespace {

// The caption font: bold "MS Sans Serif" at the caption's size (smaller for tool windows).
// Made once and owned by the system, so it never counts as a caller's leak.
HFONT CaptionFont(bool small) {
    static HFONT fonts[2] = {};
    static std::once_flag once[2];
    // Each of the two sizes is created once, even if several threads draw captions at the same
    // time.
    std::call_once(once[small], [small] {
        LOGFONTW lf{};
        lf.lfHeight = small ? -10 : -11;
        lf.lfWeight = FW_BOLD;
        lf.lfCharSet = ANSI_CHARSET;
        const char16_t face[] = u"MS Sans Serif";
        // The array includes its terminating zero, so the copied name is terminated as well.
        std::copy(std::begin(face), std::end(face), lf.lfFaceName);
        fonts[small] = CreateFontIndirectW(&lf);
        zel::gdi::MarkStockObject(fonts[small]);
    });
    return fonts[small];
}

// The window's title, left of the caption buttons and right of the system-menu box, cut
// with an ellipsis when it does not fit.
void DrawCaptionText(HDC hdc, const FrameParts& p, const std::u16string& title, bool active,
                     bool small) {
    if (title.empty()) return;
    RECT r = p.caption;
    r.left = IsRectEmpty(&p.sysmenu) ? r.left + 2 : p.sysmenu.right + 3;
    // Moves the right limit to the leftmost button present, less a gap of 2. Missing buttons have
    // empty rectangles and are skipped, as their left edge of 0 would leave no room for the title.
    for (const RECT* b : {&p.min, &p.max, &p.close})
        if (!IsRectEmpty(b)) r.right = std::min(r.right, b->left - 2);
    if (r.right <= r.left) return;
    HGDIOBJ oldFont = SelectObject(hdc, CaptionFont(small));
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    COLORREF oldColor =
        SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    // DT_NOPREFIX shows an ampersand in a title as it is instead of underlining the next
    // character.
    DrawTextW(hdc, title.c_str(), static_cast<int>(title.size()), &r,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    SetTextColor(hdc, oldColor);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

}  // namespace

// Copies what it needs under the lock and draws after releasing it. The border comes first, then
// the caption, the client edge, the menu bar and the scroll bars.
void DrawFrame(HWND hwnd, HDC hdc) {
    FrameParts p;
    DWORD style, exStyle;
    bool active;
    std::u16string title;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return;
        p = Parts(*w);
        style = w->style, exStyle = w->exStyle;
        active = w->active;
        title = w->text;
    }
    RECT r = p.window;
    if (style & WS_THICKFRAME) {
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        int color = active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER;
        // BF_ADJUST has shrunk r by the 2-pixel raised edge, so the rest of the border is filled
        // inside it: a border of 4 leaves bands 2 pixels wide.
        int rest = p.border - 2;
        FillSysColor(hdc, {r.left, r.top, r.right, r.top + rest}, color);
        FillSysColor(hdc, {r.left, r.bottom - rest, r.right, r.bottom}, color);
        FillSysColor(hdc, {r.left, r.top, r.left + rest, r.bottom}, color);
        FillSysColor(hdc, {r.right - rest, r.top, r.right, r.bottom}, color);
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        int rest = p.border - 2;
        FillSysColor(hdc, {r.left, r.top, r.right, r.top + rest}, COLOR_BTNFACE);
        FillSysColor(hdc, {r.left, r.bottom - rest, r.right, r.bottom}, COLOR_BTNFACE);
        FillSysColor(hdc, {r.left, r.top, r.left + rest, r.bottom}, COLOR_BTNFACE);
        FillSysColor(hdc, {r.right - rest, r.top, r.right, r.bottom}, COLOR_BTNFACE);
    } else if (style & WS_BORDER) {
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    if (!IsRectEmpty(&p.caption)) {
        FillSysColor(hdc, p.caption, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        FillSysColor(hdc, {p.caption.left, p.caption.bottom, p.caption.right, p.caption.bottom + 1},
                     COLOR_BTNFACE);
        if (!IsRectEmpty(&p.close)) Button(hdc, p.close, HTCLOSE);
        if (!IsRectEmpty(&p.max)) Button(hdc, p.max, HTMAXBUTTON);
        if (!IsRectEmpty(&p.min)) Button(hdc, p.min, HTMINBUTTON);
        DrawCaptionText(hdc, p, title, active, (exStyle & WS_EX_TOOLWINDOW) != 0);
    }
    if (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) {
        RECT e = p.client;
        // The edge surrounds the client area together with its scroll bars, so the rectangle is
        // first extended over them and then grown outwards by the edge's own width. Drawn this
        // way, it does not cover any client pixels.
        if (style & WS_VSCROLL) e.right += GetSystemMetrics(SM_CXVSCROLL);
        if (style & WS_HSCROLL) e.bottom += GetSystemMetrics(SM_CYHSCROLL);
        int width = (exStyle & WS_EX_CLIENTEDGE) ? 2 : 1;
        InflateRect(&e, width, width);
        DrawEdge(hdc, &e, (exStyle & WS_EX_CLIENTEDGE) ? EDGE_SUNKEN : BDR_SUNKENOUTER, BF_RECT);
    }
    menu::DrawBar(hwnd, hdc);
    DrawWindowScrollBars(hwnd, hdc, p.vscroll, p.hscroll);
    // Fills the square between the two scroll bars, which belongs to neither of them.
    if (!IsRectEmpty(&p.vscroll) && !IsRectEmpty(&p.hscroll))
        FillSysColor(hdc, {p.vscroll.left, p.hscroll.top, p.vscroll.right, p.hscroll.bottom},
                     COLOR_BTNFACE);
}

}  // namespace zel::user
