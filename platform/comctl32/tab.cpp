// The tab control: a row of tabs (scrolled with a pair of arrow buttons when they do not fit)
// or several rows (the selected tab's row kept next to the display area), selected by the
// mouse and the arrow keys with TCN_SELCHANGING (which the parent may veto) and
// TCN_SELCHANGE. TCM_ADJUSTRECT converts between the control's rectangle and the display area
// where the owner places the pages.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"

namespace zel::comctl {

namespace {

constexpr int kPadX = 6;  // text to tab edge
constexpr int kPadY = 3;
constexpr int kFirstX = 2;  // the first tab's left edge
constexpr int kLift = 2;    // the selected tab stands out by this much
constexpr int kInset = 4;   // display area inside the frame
constexpr int kArrowWidth = 16;
constexpr int kFrameEdge = 2;  // the raised frame's edge

struct Item {
    std::u16string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
};

struct Tab {
    std::vector<Item> items;
    int sel = -1;
    int firstVisible = 0;  // single line: the first tab shown
    HFONT font = nullptr;
    SIZE fixed{};  // TCM_SETITEMSIZE
    int extra = sizeof(LPARAM);
    // The font's text height and each item's text width, measured when first needed after a
    // change of the texts or the font (every layout, hit test and paint needs them).
    mutable bool measured = false;
    mutable int textHeight = 0;
    mutable std::vector<int> textWidths;
};

struct Layout {
    std::vector<RECT> rects;  // per item, empty rect when scrolled out of view
    int rows = 1;
    int tabHeight = 0;
    bool arrows = false;   // single line that does not fit
    RECT left{}, right{};  // the scroll arrows
};

Tab* Of(HWND hwnd) {
    return StateOf<Tab>(hwnd);
}

HFONT FontOf(const Tab& t) {
    return t.font ? t.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

Layout Compute(HWND hwnd, const Tab& t) {
    Layout l;
    RECT rc;
    GetClientRect(hwnd, &rc);
    if (!t.measured) {
        HDC hdc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(hdc, FontOf(t));
        TEXTMETRICW tm{};
        GetTextMetricsW(hdc, &tm);
        t.textHeight = tm.tmHeight;
        t.textWidths.clear();
        for (const Item& it : t.items) {
            SIZE size{};
            GetTextExtentPoint32W(hdc, it.text.c_str(), static_cast<int>(it.text.size()), &size);
            t.textWidths.push_back(size.cx);
        }
        SelectObject(hdc, old);
        ReleaseDC(hwnd, hdc);
        t.measured = true;
    }
    l.tabHeight = t.fixed.cy > 0 ? t.fixed.cy : t.textHeight + 2 * kPadY;
    std::vector<int> widths;
    for (int w : t.textWidths) widths.push_back(t.fixed.cx > 0 ? t.fixed.cx : w + 2 * kPadX);
    int n = static_cast<int>(t.items.size());
    l.rects.assign(n, RECT{0, 0, 0, 0});
    int limit = rc.right - kFirstX;
    bool multi = StyleOf(hwnd) & TCS_MULTILINE;
    if (!multi) {
        int total = 0;
        for (int w : widths) total += w;
        l.arrows = total > limit && n > 0;
        int right = l.arrows ? rc.right - 2 * kArrowWidth : rc.right;
        int first = l.arrows ? std::clamp(t.firstVisible, 0, n - 1) : 0;
        int x = kFirstX;
        for (int i = first; i < n; ++i) {
            if (l.arrows && x + widths[i] > right && i > first) break;
            l.rects[i] = {x, kLift, x + widths[i], kLift + l.tabHeight};
            x += widths[i];
        }
        if (l.arrows) {
            l.left = {rc.right - 2 * kArrowWidth, 0, rc.right - kArrowWidth, l.tabHeight};
            l.right = {rc.right - kArrowWidth, 0, rc.right, l.tabHeight};
        }
        return l;
    }
    // Several rows: fill each row left to right, then put the selected tab's row last, next
    // to the display area.
    std::vector<int> rowOf(n, 0);
    int x = kFirstX, row = 0;
    for (int i = 0; i < n; ++i) {
        if (x + widths[i] > limit && x > kFirstX) {
            ++row;
            x = kFirstX;
        }
        rowOf[i] = row;
        x += widths[i];
    }
    l.rows = row + 1;
    int selRow = t.sel >= 0 && t.sel < n ? rowOf[t.sel] : l.rows - 1;
    x = kFirstX;
    int current = -1;
    for (int i = 0; i < n; ++i) {
        if (rowOf[i] != current) {
            current = rowOf[i];
            x = kFirstX;
        }
        // Rows after the selected one move up by one; the selected row goes to the bottom.
        int shown = rowOf[i] == selRow ? l.rows - 1 : (rowOf[i] > selRow ? rowOf[i] - 1 : rowOf[i]);
        int top = kLift + shown * l.tabHeight;
        l.rects[i] = {x, top, x + widths[i], top + l.tabHeight};
        x += widths[i];
    }
    return l;
}

// The display area of a control whose window rectangle (or client rectangle) is rc.
RECT Display(const RECT& rc, const Layout& l) {
    return {rc.left + kInset, rc.top + kLift + l.rows * l.tabHeight + kInset, rc.right - kInset,
            rc.bottom - kInset};
}

int HitItem(HWND hwnd, const Tab& t, POINT pt) {
    Layout l = Compute(hwnd, t);
    for (int i = 0; i < static_cast<int>(l.rects.size()); ++i) {
        RECT r = l.rects[i];
        if (i == t.sel) InflateRect(&r, kLift, kLift);
        if (PtInRect(&r, pt)) return i;
    }
    return -1;
}

void EnsureVisible(HWND hwnd, Tab& t) {
    if (t.sel < 0) return;
    for (int guard = 0; guard < static_cast<int>(t.items.size()); ++guard) {
        Layout l = Compute(hwnd, t);
        if (!l.arrows) {
            t.firstVisible = 0;
            return;
        }
        if (t.sel < t.firstVisible) {
            t.firstVisible = t.sel;
        } else if (IsRectEmpty(&l.rects[t.sel])) {
            ++t.firstVisible;
        } else {
            return;
        }
    }
}

// Marks the rows of tabs and the frame's top edge beneath them for repainting: all that a new
// selection, focus or scroll position changes. The display area below keeps its pixels (the
// owner's page usually covers it), so it is not painted again.
void InvalidateTabs(HWND hwnd, const Tab& t) {
    RECT r;
    GetClientRect(hwnd, &r);
    Layout l = Compute(hwnd, t);
    r.bottom = std::min<LONG>(r.bottom, kLift + l.rows * l.tabHeight + kFrameEdge);
    InvalidateRect(hwnd, &r, TRUE);
}

// Marks what a new selection changes. With one row that did not scroll, only the tab that was
// selected and the one that is: each with the margin by which a selected tab stands out over
// its neighbours and the frame's edge it joins. Otherwise the rows.
void InvalidateSelection(HWND hwnd, const Tab& t, int old, int oldFirst) {
    Layout l = Compute(hwnd, t);
    if (l.rows != 1 || t.firstVisible != oldFirst) {
        InvalidateTabs(hwnd, t);
        return;
    }
    for (int i : {old, t.sel}) {
        if (i < 0 || i >= static_cast<int>(l.rects.size()) || IsRectEmpty(&l.rects[i])) continue;
        RECT r = l.rects[i];
        InflateRect(&r, kLift, 0);
        r.top = 0;
        r.bottom = kLift + l.tabHeight + kFrameEdge;
        InvalidateRect(hwnd, &r, TRUE);
    }
}

// A change of selection made by the user: asks the parent first.
bool Select(HWND hwnd, int index) {
    Tab* t = Of(hwnd);
    if (!t || index < 0 || index >= static_cast<int>(t->items.size()) || index == t->sel)
        return false;
    if (Notify(hwnd, TCN_SELCHANGING)) return false;
    if (!(t = Of(hwnd)) || index >= static_cast<int>(t->items.size())) return false;
    int old = t->sel, oldFirst = t->firstVisible;
    t->sel = index;
    EnsureVisible(hwnd, *t);
    InvalidateSelection(hwnd, *t, old, oldFirst);
    Notify(hwnd, TCN_SELCHANGE);
    return true;
}

void Paint(HWND hwnd, const Tab& t, HDC hdc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_3DFACE));
    Layout l = Compute(hwnd, t);
    RECT frame = rc;
    frame.top = kLift + l.rows * l.tabHeight;
    DrawEdge(hdc, &frame, EDGE_RAISED, BF_RECT);
    HGDIOBJ old = SelectObject(hdc, FontOf(t));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    auto draw = [&](int i) {
        RECT r = l.rects[i];
        if (IsRectEmpty(&r)) return;
        if (i == t.sel) {
            InflateRect(&r, kLift, 0);
            r.top -= kLift;
            r.bottom += 1;  // joins the frame below
        }
        // A tab outside what is being painted would draw nothing.
        if (!RectVisible(hdc, &r)) return;
        FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
        DrawEdge(hdc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
        RECT text = r;
        DrawTextW(hdc, t.items[i].text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (i == t.sel && GetFocus() == hwnd) {
            InflateRect(&text, -3, -3);
            DrawFocusRect(hdc, &text);
        }
    };
    for (int i = 0; i < static_cast<int>(t.items.size()); ++i)
        if (i != t.sel) draw(i);
    if (t.sel >= 0 && t.sel < static_cast<int>(t.items.size())) draw(t.sel);
    SelectObject(hdc, old);
    if (l.arrows) {
        int n = static_cast<int>(t.items.size());
        DrawArrowButton(hdc, l.left, Arrow::Left, false, t.firstVisible == 0);
        DrawArrowButton(hdc, l.right, Arrow::Right, false, n == 0 || !IsRectEmpty(&l.rects[n - 1]));
    }
}

// Applies TCITEM fields; the A and W records differ only in the text's type.
template <class Rec>
void Apply(Item& it, const Rec& rec, bool wide) {
    if (rec.mask & TCIF_TEXT) {
        if (wide) {
            auto* text = reinterpret_cast<LPCWSTR>(rec.pszText);
            it.text = text ? std::u16string(text) : std::u16string();
        } else {
            it.text = Widen(reinterpret_cast<const char*>(rec.pszText));
        }
    }
    if (rec.mask & TCIF_IMAGE) it.image = rec.iImage;
    if (rec.mask & TCIF_PARAM) it.param = rec.lParam;
    if (rec.mask & TCIF_STATE)
        it.state = (it.state & ~rec.dwStateMask) | (rec.dwState & rec.dwStateMask);
}

template <class Rec>
BOOL Fetch(const Item& it, Rec* rec, bool wide) {
    if (rec->mask & TCIF_TEXT) {
        if (!rec->pszText || rec->cchTextMax <= 0) return FALSE;
        CopyText(it.text, rec->pszText, rec->cchTextMax, wide);
    }
    if (rec->mask & TCIF_IMAGE) rec->iImage = it.image;
    if (rec->mask & TCIF_PARAM) rec->lParam = it.param;
    if (rec->mask & TCIF_STATE) rec->dwState = it.state & rec->dwStateMask;
    return TRUE;
}

LRESULT ItemMessage(HWND hwnd, Tab& t, UINT msg, WPARAM wp, LPARAM lp) {
    int n = static_cast<int>(t.items.size());
    int index = static_cast<int>(wp);
    bool wide = msg == TCM_INSERTITEMW || msg == TCM_SETITEMW || msg == TCM_GETITEMW;
    switch (msg) {
        case TCM_INSERTITEMA:
        case TCM_INSERTITEMW: {
            if (!lp || index < 0) return -1;
            Item it;
            if (wide)
                Apply(it, *reinterpret_cast<const TCITEMW*>(lp), true);
            else
                Apply(it, *reinterpret_cast<const TCITEMA*>(lp), false);
            index = std::min(index, n);
            t.items.insert(t.items.begin() + index, it);
            t.measured = false;
            if (t.sel < 0)
                t.sel = 0;
            else if (index <= t.sel)
                ++t.sel;
            InvalidateRect(hwnd, nullptr, TRUE);
            return index;
        }
        case TCM_SETITEMA:
        case TCM_SETITEMW:
            if (!lp || index < 0 || index >= n) return FALSE;
            if (wide)
                Apply(t.items[index], *reinterpret_cast<const TCITEMW*>(lp), true);
            else
                Apply(t.items[index], *reinterpret_cast<const TCITEMA*>(lp), false);
            t.measured = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMA:
        case TCM_GETITEMW:
            if (!lp || index < 0 || index >= n) return FALSE;
            return wide ? Fetch(t.items[index], reinterpret_cast<TCITEMW*>(lp), true)
                        : Fetch(t.items[index], reinterpret_cast<TCITEMA*>(lp), false);
        default:
            return 0;
    }
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Tab* t = Lifetime<Tab>(hwnd, msg);
    if (!t) return DefWindowProcW(hwnd, msg, wp, lp);
    int n = static_cast<int>(t->items.size());
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintWith(hwnd, msg, wp, [&](HDC hdc) { Paint(hwnd, *t, hdc); });
        case WM_SETFONT:
            t->font = reinterpret_cast<HFONT>(wp);
            t->measured = false;
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(t->font);
        case WM_SIZE:
        case WM_STYLECHANGED:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateTabs(hwnd, *t);
            return 0;
        case WM_NCHITTEST: {
            // Only the tabs and their scroll arrows take the mouse: the rest of the control
            // lets it through to the page shown beneath it.
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            ScreenToClient(hwnd, &pt);
            Layout l = Compute(hwnd, *t);
            if (HitItem(hwnd, *t, pt) >= 0 ||
                (l.arrows && (PtInRect(&l.left, pt) || PtInRect(&l.right, pt))))
                return HTCLIENT;
            return HTTRANSPARENT;
        }
        case WM_GETDLGCODE: {
            // Ctrl+Tab turns the tabs rather than moving the focus on.
            auto* m = reinterpret_cast<const MSG*>(lp);
            bool ctrlTab =
                m && m->message == WM_KEYDOWN && m->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0;
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (ctrlTab ? DLGC_WANTTAB : 0);
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN: {
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            Layout l = Compute(hwnd, *t);
            if (msg != WM_RBUTTONDOWN && l.arrows &&
                (PtInRect(&l.left, pt) || PtInRect(&l.right, pt))) {
                bool forward = PtInRect(&l.right, pt);
                if (!forward && t->firstVisible > 0) --t->firstVisible;
                if (forward && IsRectEmpty(&l.rects[n - 1])) ++t->firstVisible;
                InvalidateTabs(hwnd, *t);
                return 0;
            }
            int hit = HitItem(hwnd, *t, pt);
            if (msg == WM_RBUTTONDOWN) {
                Notify(hwnd, NM_RCLICK);
                return 0;
            }
            if (hit >= 0 && (StyleOf(hwnd) & TCS_FOCUSONBUTTONDOWN)) SetFocus(hwnd);
            if (hit >= 0) Select(hwnd, hit);
            if (IsWindow(hwnd)) Notify(hwnd, NM_CLICK);
            return 0;
        }
        case WM_KEYDOWN: {
            NMTCKEYDOWN kd{};
            kd.wVKey = static_cast<WORD>(wp);
            kd.flags = static_cast<UINT>(HIWORD(lp));
            Notify(hwnd, TCN_KEYDOWN, &kd.hdr);
            if (!(t = Of(hwnd))) return 0;
            if (wp == VK_TAB && GetKeyState(VK_CONTROL) < 0 && n > 0) {
                bool back = GetKeyState(VK_SHIFT) < 0;
                Select(hwnd, (t->sel + (back ? n - 1 : 1)) % n);
            } else if (wp == VK_LEFT || wp == VK_UP) {
                Select(hwnd, t->sel - 1);
            } else if (wp == VK_RIGHT || wp == VK_DOWN) {
                Select(hwnd, t->sel + 1);
            } else if (wp == VK_HOME) {
                Select(hwnd, 0);
            } else if (wp == VK_END) {
                Select(hwnd, n - 1);
            }
            return 0;
        }
        case TCM_GETITEMCOUNT:
            return n;
        case TCM_INSERTITEMA:
        case TCM_INSERTITEMW:
        case TCM_SETITEMA:
        case TCM_SETITEMW:
        case TCM_GETITEMA:
        case TCM_GETITEMW:
            return ItemMessage(hwnd, *t, msg, wp, lp);
        case TCM_DELETEITEM: {
            int index = static_cast<int>(wp);
            if (index < 0 || index >= n) return FALSE;
            t->items.erase(t->items.begin() + index);
            t->measured = false;
            if (index == t->sel)
                t->sel = -1;
            else if (index < t->sel)
                --t->sel;
            t->firstVisible = std::min(t->firstVisible, std::max(0, n - 2));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TCM_DELETEALLITEMS:
            t->items.clear();
            t->measured = false;
            t->sel = -1;
            t->firstVisible = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_GETCURSEL:
        case TCM_GETCURFOCUS:
            return t->sel;
        case TCM_SETCURSEL:
        case TCM_SETCURFOCUS: {
            int index = static_cast<int>(wp);
            if (index < 0 || index >= n) return -1;
            int old = t->sel, oldFirst = t->firstVisible;
            t->sel = index;
            EnsureVisible(hwnd, *t);
            InvalidateSelection(hwnd, *t, old, oldFirst);
            return msg == TCM_SETCURSEL ? old : 0;
        }
        case TCM_GETITEMRECT: {
            int index = static_cast<int>(wp);
            auto* out = reinterpret_cast<RECT*>(lp);
            if (!out || index < 0 || index >= n) return FALSE;
            *out = Compute(hwnd, *t).rects[index];
            return TRUE;
        }
        case TCM_HITTEST: {
            auto* info = reinterpret_cast<TCHITTESTINFO*>(lp);
            if (!info) return -1;
            int hit = HitItem(hwnd, *t, info->pt);
            info->flags = hit >= 0 ? TCHT_ONITEMLABEL : TCHT_NOWHERE;
            return hit;
        }
        case TCM_GETROWCOUNT:
            return Compute(hwnd, *t).rows;
        case TCM_SETITEMSIZE: {
            LRESULT old = 0;
            if (n > 0) {
                Layout l = Compute(hwnd, *t);
                old = MAKELONG(l.rects[0].right - l.rects[0].left, l.tabHeight);
            }
            t->fixed = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case TCM_SETITEMEXTRA:
            if (n > 0 || static_cast<int>(wp) < 0) return FALSE;
            t->extra = static_cast<int>(wp);
            return TRUE;
        case TCM_ADJUSTRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (!rc) return 0;
            Layout l = Compute(hwnd, *t);
            RECT shape = Display(RECT{0, 0, 0, 0}, l);  // the insets as offsets
            if (wp) {
                rc->left -= shape.left, rc->top -= shape.top;
                rc->right -= shape.right, rc->bottom -= shape.bottom;
            } else {
                rc->left += shape.left, rc->top += shape.top;
                rc->right += shape.right, rc->bottom += shape.bottom;
            }
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

const ControlClass kTabClass{WC_TABCONTROLW, TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW};

}  // namespace zel::comctl
