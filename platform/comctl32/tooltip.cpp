// Tool tips: tools are windows (TTF_IDISHWND) or rectangles of a window, fed mouse messages by
// the program (TTM_RELAYEVENT) or by subclassing the tool's window (TTF_SUBCLASS). Resting the
// pointer on a tool for the initial delay on the machine clock shows its text (asked of the
// tool's window with TTN_GETDISPINFO, ANSI or wide as that window takes its notifications,
// when the text is a callback) beside the pointer or centred below the tool; the tip goes
// after the auto-pop delay, on a press, or when the pointer leaves.
#include <algorithm>
#include <string>
#include <vector>

#include "common.h"

namespace zel::comctl {

namespace {

// Timer ids on the tip's own window, told apart by wParam in WM_TIMER. Setting a timer under an id
// already running replaces it, so a fresh SetTimer restarts that delay.
constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2, kLeaveTimer = 3;
constexpr UINT kLeaveCheckMs = 100;
// Property names under which a tool's window keeps its former window procedure and the tip to
// relay to. A window has one such pair, however many tools lie on it.
const WCHAR kSubclassProc[] = u"ZelToolTipProc";
const WCHAR kSubclassTip[] = u"ZelToolTipWindow";
// A marker value in place of a text pointer; it is only compared, never read through.
const LPWSTR kCallback = LPSTR_TEXTCALLBACKW;

// A tool is identified by hwnd and id together. With TTF_IDISHWND the id is itself a window handle
// and rect plays no part in hit testing.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE hinst = nullptr;
    bool callback = false;
    bool ansi = false;
    std::u16string text;  // or a string resource id in `resource`
    UINT resource = 0;
    LPARAM lParam = 0;
};

struct ToolTip {
    std::vector<Tool> tools;
    bool active = true;
    // An index into tools, or -1 for none. It stays set after the tip is popped by a press or by
    // the auto-pop delay, which keeps the tip from returning until the pointer has left the tool.
    int current = -1;  // the tool under the pointer
    bool shown = false;
    UINT initial = 0, autopop = 0, reshow = 0;  // 0: from the double-click time
    // Above zero it is the width at which text wraps; otherwise the text is kept on one line.
    int maxWidth = -1;
    HFONT font = nullptr;
    // What Paint draws, so that repainting does not ask the tool for its text again.
    std::u16string shownText;
};

ToolTip* Of(HWND hwnd) {
    return StateOf<ToolTip>(hwnd);
}

// With a double-click time of 500 ms the three defaults are 500 ms to show, 5000 ms to stay and
// 100 ms to show again.
UINT Initial(const ToolTip& t) {
    return t.initial ? t.initial : GetDoubleClickTime();
}
UINT AutoPop(const ToolTip& t) {
    return t.autopop ? t.autopop : GetDoubleClickTime() * 10;
}
UINT Reshow(const ToolTip& t) {
    // The lower bound of 1 keeps the delay from becoming zero when the double-click time is under
    // 5 ms.
    return t.reshow ? t.reshow : std::max(1u, GetDoubleClickTime() / 5);
}

std::u16string Widen(const char* s) {
    if (!s) return {};
    // The first call only measures, and its count includes the terminator. For "abc" n is 4, four
    // characters are written and the last is cut to leave 3. A failed conversion gives n = 0 and
    // ends as an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 1)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    out.resize(static_cast<size_t>(std::max(n - 1, 0)));
    return out;
}

// The tool record the program passes, with its text read as ANSI or wide.
template <class Info>
bool Read(const Info* in, bool ansi, Tool* out) {
    // Callers built for an older, shorter structure that ends before lParam are accepted; anything
    // shorter is refused.
    if (!in || in->cbSize < offsetof(Info, lParam)) return false;
    out->flags = in->uFlags;
    out->hwnd = in->hwnd;
    out->id = in->uId;
    out->rect = in->rect;
    out->hinst = in->hinst;
    out->ansi = ansi;
    // lParam is read only when the caller's size says the field is there, since reading it from a
    // short structure would run past its end.
    out->lParam = in->cbSize >= offsetof(Info, lpReserved) ? in->lParam : 0;
    // The field can hold the callback marker, null, a resource id or a pointer, so it is judged as
    // a number before it is followed. The marker and null must be dealt with first: null would
    // also pass the resource test.
    auto text = reinterpret_cast<ULONG_PTR>(in->lpszText);
    out->callback = text == reinterpret_cast<ULONG_PTR>(kCallback);
    out->text.clear();
    out->resource = 0;
    // A null text is accepted and leaves the tool with an empty text, for which Show displays
    // nothing.
    if (out->callback || !text) return true;
    if (IS_INTRESOURCE(in->lpszText)) {
        out->resource = static_cast<UINT>(text);
    } else if (ansi) {
        out->text = Widen(reinterpret_cast<const char*>(in->lpszText));
    } else {
        out->text = reinterpret_cast<LPCWSTR>(in->lpszText);
    }
    return true;
}

// AddTool looks here before adding, so a pair of window and id occurs once in the list. The result
// is an index that holds only until the list next changes.
int Find(const ToolTip& t, HWND hwnd, UINT_PTR id) {
    for (size_t i = 0; i < t.tools.size(); ++i)
        if (t.tools[i].hwnd == hwnd && t.tools[i].id == id) return static_cast<int>(i);
    return -1;
}

// The window whose mouse messages concern the tool. It can differ from tool.hwnd, which is the
// window that gets the notifications.
HWND ToolWindow(const Tool& tool) {
    return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
}

// The tool under a point of a window's client area.
int HitTool(const ToolTip& t, HWND hwnd, POINT pt) {
    // The first match in list order wins, so of two overlapping rectangles the one added earlier
    // is found. PtInRect leaves out the right and bottom edges.
    for (size_t i = 0; i < t.tools.size(); ++i) {
        const Tool& tool = t.tools[i];
        if (tool.flags & TTF_IDISHWND) {
            // A whole-window tool matches on the handle alone, wherever the point lies.
            if (reinterpret_cast<HWND>(tool.id) == hwnd) return static_cast<int>(i);
        } else if (tool.hwnd == hwnd && PtInRect(&tool.rect, pt)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM);

// Whether the pointer is still over the current tool.
bool StillOver(const ToolTip& t) {
    // The index is checked first because the leave timer can fire when no tool is current.
    if (t.current < 0 || t.current >= static_cast<int>(t.tools.size())) return false;
    const Tool& tool = t.tools[t.current];
    POINT pt;
    // The real cursor position is used instead of the last message, since a window hears nothing
    // more once the pointer has moved off it.
    if (!GetCursorPos(&pt)) return false;
    HWND under = WindowFromPoint(pt);
    HWND w = ToolWindow(tool);
    // Another window covering the tool, a child included, counts as having left it.
    if (under != w) return false;
    if (tool.flags & TTF_IDISHWND) return true;
    ScreenToClient(w, &pt);
    return PtInRect(&tool.rect, pt) != FALSE;
}

void Subclass(HWND tip, const Tool& tool) {
    HWND w = ToolWindow(tool);
    // The property check keeps a second tool on the same window from subclassing it again.
    // SubclassProc would then be stored as its own predecessor and call itself without end.
    if (!(tool.flags & TTF_SUBCLASS) || !w || !IsWindow(w) || GetPropW(w, kSubclassProc)) return;
    LONG_PTR old = SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
    SetPropW(w, kSubclassProc, reinterpret_cast<HANDLE>(old));
    SetPropW(w, kSubclassTip, tip);
}

void Unsubclass(HWND w) {
    if (!w || !IsWindow(w) || !GetPropW(w, kSubclassProc)) return;
    // The former procedure is put back only if SubclassProc is still the outermost one. If someone
    // else has subclassed the window since, writing here would cut out their procedure.
    if (GetWindowLongPtrW(w, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(SubclassProc))
        SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropW(w, kSubclassProc)));
    RemovePropW(w, kSubclassProc);
    RemovePropW(w, kSubclassTip);
}

void Pop(HWND hwnd, ToolTip& t) {
    // Both timers go even when nothing is shown, so this also cancels a tip still waiting to
    // appear. The leave timer is left running, because it is what later clears current.
    KillTimer(hwnd, kShowTimer);
    KillTimer(hwnd, kPopTimer);
    if (!t.shown) return;
    // Cleared before the notification goes out, so a handler that pops the tip again finds nothing
    // to do and TTN_POP is sent once.
    t.shown = false;
    ShowWindow(hwnd, SW_HIDE);
    if (t.current >= 0 && t.current < static_cast<int>(t.tools.size())) {
        NMHDR h{};
        Notify(hwnd, TTN_POP, &h, t.tools[t.current].hwnd);
    }
}

// The text of a tool, asking its window when it is a callback.
std::u16string TextOf(HWND hwnd, ToolTip& t, int index) {
    // A copy, because the messages below run the program's code, which may add or delete tools and
    // so move or free the entry a reference would point at.
    Tool tool = t.tools[index];
    if (!tool.callback) {
        if (tool.resource) {
            // The zeroed buffer gives an empty text when the string cannot be loaded; one longer
            // than 511 characters is cut.
            WCHAR buf[512] = {};
            LoadStringW(tool.hinst, tool.resource, buf, 512);
            return buf;
        }
        return tool.text;
    }
    LRESULT format =
        SendMessageW(tool.hwnd, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(hwnd), NF_QUERY);
    // An explicit answer decides. With any other answer the form used to add the tool does: one
    // added by TTM_ADDTOOLA is then asked with the ANSI notification.
    bool wide = format == NFR_UNICODE || (format != NFR_ANSI && !tool.ansi);
    std::u16string text;
    UINT flags = 0;
    if (wide) {
        NMTTDISPINFOW di{};
        di.uFlags = tool.flags;
        di.lParam = tool.lParam;
        // The text starts out pointing at the built-in buffer, so the handler can write into
        // szText or set the pointer to a string or a resource id of its own.
        di.lpszText = di.szText;
        di.hdr.hwndFrom = hwnd;
        di.hdr.idFrom = tool.id;
        di.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&di));
        // Null has to be ruled out first, as it would pass for a resource id.
        if (di.lpszText && IS_INTRESOURCE(di.lpszText)) {
            WCHAR buf[512] = {};
            LoadStringW(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText)), buf,
                        512);
            text = buf;
        } else if (di.lpszText && di.lpszText != kCallback) {
            // Text that fills all 80 characters of szText has no terminator, so the search is held
            // to the array. A pointer of the handler's own is read up to its terminator.
            text = di.lpszText == di.szText
                       ? std::u16string(di.szText, std::find(di.szText, di.szText + 80, u'\0'))
                       : std::u16string(di.lpszText);
        }
        flags = di.uFlags;
    } else {
        // The same exchange in ANSI. A string from resources is loaded as wide directly, while the
        // other answers are gathered as bytes and then widened.
        NMTTDISPINFOA di{};
        di.uFlags = tool.flags;
        di.lParam = tool.lParam;
        di.lpszText = di.szText;
        di.hdr.hwndFrom = hwnd;
        di.hdr.idFrom = tool.id;
        di.hdr.code = TTN_GETDISPINFOA;
        SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&di));
        if (di.lpszText && IS_INTRESOURCE(di.lpszText)) {
            WCHAR buf[512] = {};
            LoadStringW(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText)), buf,
                        512);
            text = buf;
        } else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKA) {
            std::string a = di.lpszText == di.szText
                                ? std::string(di.szText, std::find(di.szText, di.szText + 80, '\0'))
                                : std::string(di.lpszText);
            text = Widen(a.c_str());
        }
        flags = di.uFlags;
    }
    // The answer may be kept, so the tool is not asked again.
    if ((flags & TTF_DI_SETITEM) && index < static_cast<int>(t.tools.size())) {
        t.tools[index].callback = false;
        t.tools[index].text = text;
    }
    return text;
}

// Run by the show timer, and by TTM_UPDATE for a tip already on screen. It fetches the text,
// measures it, places the window and then starts the auto-pop delay.
void Show(HWND hwnd, ToolTip& t) {
    if (t.current < 0 || t.current >= static_cast<int>(t.tools.size())) return;
    std::u16string text = TextOf(hwnd, t, t.current);
    // The active flag is tested after the text is fetched, since the handler may have switched the
    // tip off meanwhile.
    if (text.empty() || !t.active) return;
    const Tool& tool = t.tools[t.current];
    t.shownText = text;
    SetWindowTextW(hwnd, text.c_str());
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, t.font ? t.font : GetStockObject(SYSTEM_FONT));
    // DT_CALCRECT wraps at the width given here and then sets the true extent. Without a maximum
    // width the 10000 is only a wide starting value for one line.
    RECT measure{0, 0, t.maxWidth > 0 ? t.maxWidth : 10000, 0};
    UINT format = DT_CALCRECT | (t.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE) |
                  ((StyleOf(hwnd) & TTS_NOPREFIX) ? DT_NOPREFIX : 0);
    DrawTextW(hdc, text.c_str(), -1, &measure, format);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    // Room for the margins that Paint takes off again: text measuring 100 by 16 makes a window of
    // 108 by 20.
    int cx = measure.right + 8, cy = measure.bottom + 4;
    POINT at;
    if (tool.flags & TTF_CENTERTIP) {
        RECT r = tool.rect;
        HWND w = ToolWindow(tool);
        // A whole-window tool is centred under its client area, since its stored rectangle is not
        // used.
        if (tool.flags & TTF_IDISHWND) GetClientRect(w, &r);
        // The rectangle goes from client to screen coordinates. With left 100, right 200 and
        // bottom 50 on screen, a tip 60 wide is placed at x = 150 - 30 = 120 and y = 52.
        MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
        at = {(r.left + r.right) / 2 - cx / 2, r.bottom + 2};
    } else {
        GetCursorPos(&at);
        // Set lower than the hot spot so that the tip does not open right under it.
        at.y += 20;
    }
    // SWP_NOACTIVATE leaves the activation and the keyboard focus where they were.
    SetWindowPos(hwnd, HWND_TOPMOST, at.x, at.y, cx, cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(hwnd, nullptr, TRUE);
    t.shown = true;
    NMHDR h{};
    Notify(hwnd, TTN_SHOW, &h, tool.hwnd);
    // For an update of a visible tip this replaces the running timer, so the full delay starts
    // over.
    SetTimer(hwnd, kPopTimer, AutoPop(t), nullptr);
}

// A mouse message of a tool's window.
void Relay(HWND hwnd, const MSG& msg) {
    ToolTip* t = Of(hwnd);
    if (!t || !t->active) return;
    switch (msg.message) {
        case WM_MOUSEMOVE: {
            // The halves are signed, because a window holding the capture gets coordinates left of
            // or above itself: 0xFFFB is -5.
            POINT pt{static_cast<short>(LOWORD(msg.lParam)),
                     static_cast<short>(HIWORD(msg.lParam))};
            int hit = HitTool(*t, msg.hwnd, pt);
            // Moves within one tool change nothing, so the delay runs from entering the tool and
            // is not restarted by each move.
            if (hit == t->current) return;
            // Noted before Pop clears it. Going straight from a visible tip to another tool uses
            // the shorter reshow delay.
            bool wasShown = t->shown;
            // Must come before current changes, since Pop sends TTN_POP to the window of the tool
            // being left.
            Pop(hwnd, *t);
            t->current = hit;
            if (hit >= 0) {
                SetTimer(hwnd, kShowTimer, wasShown ? Reshow(*t) : Initial(*t), nullptr);
                // Relayed messages stop when the pointer leaves the tool's window, so the
                // pointer is watched until it has left the tool.
                SetTimer(hwnd, kLeaveTimer, kLeaveCheckMs, nullptr);
            }
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            // The current tool is kept, so further moves over it return early above and do not
            // bring the tip back.
            Pop(hwnd, *t);
            KillTimer(hwnd, kShowTimer);
            return;
        default:
            return;
    }
}

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Both properties are read up front because WM_NCDESTROY removes them below, while the former
    // procedure must still get that message.
    auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kSubclassProc));
    auto tip = static_cast<HWND>(GetPropW(hwnd, kSubclassTip));
    if (tip && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
        // Time and position are left zero; Relay uses only the window, the message and lParam.
        MSG m{hwnd, msg, wp, lp, 0, {}};
        Relay(tip, m);
    }
    // WM_NCDESTROY is the last message a window gets, so the properties must be taken off here.
    if (msg == WM_NCDESTROY) Unsubclass(hwnd);
    return old ? CallWindowProcW(old, hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

template <class Info>
LRESULT AddTool(HWND hwnd, ToolTip& t, const Info* info, bool ansi) {
    Tool tool;
    if (!Read(info, ansi, &tool)) return FALSE;
    // Adding a known pair of window and id replaces that entry in place, which leaves the other
    // indexes and current valid.
    int at = Find(t, tool.hwnd, tool.id);
    if (at >= 0)
        t.tools[at] = tool;
    else
        t.tools.push_back(tool);
    Subclass(hwnd, tool);
    return TRUE;
}

template <class Info>
LRESULT ToolMessage(HWND hwnd, ToolTip& t, UINT msg, const Info* info, bool ansi) {
    if (!info || info->cbSize < offsetof(Info, lParam)) return 0;
    int at = Find(t, info->hwnd, info->uId);
    switch (msg) {
        case TTM_DELTOOLA:
        case TTM_DELTOOLW:
            if (at < 0) return 0;
            if (at == t.current) {
                // Popped while the tool is still listed, so that TTN_POP can be addressed to its
                // window.
                Pop(hwnd, t);
                t.current = -1;
            } else if (at < t.current) {
                // Entries behind the deleted one move down by one: with current at 3, deleting
                // tool 1 makes it 2.
                --t.current;
            }
            if (t.tools[at].flags & TTF_SUBCLASS) {
                // Taken before the erase, after which this index means another tool or none.
                HWND w = ToolWindow(t.tools[at]);
                t.tools.erase(t.tools.begin() + at);
                // Tools on one window share a single subclass, so it is left in place while
                // another listed tool lies on that window.
                bool still = std::any_of(t.tools.begin(), t.tools.end(),
                                         [&](const Tool& o) { return ToolWindow(o) == w; });
                if (!still) Unsubclass(w);
            } else {
                t.tools.erase(t.tools.begin() + at);
            }
            return 0;
        case TTM_NEWTOOLRECTA:
        case TTM_NEWTOOLRECTW:
            if (at >= 0) t.tools[at].rect = info->rect;
            return 0;
        case TTM_UPDATETIPTEXTA:
        case TTM_UPDATETIPTEXTW:
            if (at >= 0) {
                // Only the text, its kind and its character form are replaced; flags, rectangle
                // and lParam stay as added. A visible tip keeps its old text until it is shown
                // again or TTM_UPDATE is sent.
                Tool updated = t.tools[at];
                Tool read;
                if (Read(info, ansi, &read)) {
                    updated.text = read.text;
                    updated.resource = read.resource;
                    updated.callback = read.callback;
                    updated.ansi = ansi;
                    t.tools[at] = updated;
                }
            }
            return 0;
        default:
            return 0;
    }
}

template <class Info>
BOOL GetToolInfo(const ToolTip& t, Info* info, int index) {
    // A failed Find arrives here as -1 and gives FALSE. The program must set cbSize beforehand, as
    // it decides how much is written.
    if (!info || index < 0 || index >= static_cast<int>(t.tools.size()) ||
        info->cbSize < offsetof(Info, lParam))
        return FALSE;
    const Tool& tool = t.tools[index];
    info->uFlags = tool.flags;
    info->hwnd = tool.hwnd;
    info->uId = tool.id;
    info->rect = tool.rect;
    info->hinst = tool.hinst;
    if (info->cbSize >= offsetof(Info, lpReserved)) info->lParam = tool.lParam;
    return TRUE;
}

void Paint(HWND hwnd, const ToolTip& t, HDC hdc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_INFOBK));
    FrameRect(hdc, &rc, GetSysColorBrush(COLOR_INFOTEXT));
    // Font, wrapping and prefix handling must match those in Show, or the text would not fit the
    // window measured for it.
    HGDIOBJ old = SelectObject(hdc, t.font ? t.font : GetStockObject(SYSTEM_FONT));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_INFOTEXT));
    RECT text = rc;
    // The same margins Show added: 4 on the left and right, 2 at the top and bottom.
    InflateRect(&text, -4, -2);
    DrawTextW(hdc, t.shownText.c_str(), -1, &text,
              (t.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE) |
                  ((StyleOf(hwnd) & TTS_NOPREFIX) ? DT_NOPREFIX : 0));
    SelectObject(hdc, old);
}

LRESULT CALLBACK ToolTipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ToolTip* t = Lifetime<ToolTip>(hwnd, msg);
    if (!t) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_DESTROY:
            // Without this the tools' windows would go on relaying mouse messages to a tip that no
            // longer exists. Windows that were not subclassed are passed over.
            for (const Tool& tool : t->tools) Unsubclass(ToolWindow(tool));
            return 0;
        case WM_NCHITTEST:
            // Mouse input goes through to the window below, so a tip lying over its own tool does
            // not count as the pointer leaving it.
            return HTTRANSPARENT;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_ERASEBKGND:
            // Paint fills the whole client area itself, so erasing first would only add flicker.
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintWith(hwnd, msg, wp, [&](HDC hdc) { Paint(hwnd, *t, hdc); });
        case WM_SETFONT:
            t->font = reinterpret_cast<HFONT>(wp);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(t->font);
        case WM_TIMER:
            if (wp == kShowTimer) {
                // Windows timers repeat until killed, and this one is meant to fire once.
                KillTimer(hwnd, kShowTimer);
                Show(hwnd, *t);
            } else if (wp == kPopTimer) {
                Pop(hwnd, *t);
            } else if (wp == kLeaveTimer) {
                // Runs on even after the tip has been popped. Clearing current lets the next move
                // over the same tool count as entering it again.
                if (!StillOver(*t)) {
                    Pop(hwnd, *t);
                    t->current = -1;
                    KillTimer(hwnd, kLeaveTimer);
                }
            }
            return 0;
        case TTM_ACTIVATE:
            t->active = wp != 0;
            if (!t->active) {
                Pop(hwnd, *t);
                t->current = -1;
                KillTimer(hwnd, kLeaveTimer);
            }
            return 0;
        case TTM_POP:
            Pop(hwnd, *t);
            return 0;
        case TTM_RELAYEVENT:
            if (auto* m = reinterpret_cast<const MSG*>(lp)) Relay(hwnd, *m);
            return 0;
        case TTM_SETDELAYTIME: {
            // Read as a signed 16-bit value. A negative one, such as 0xFFFF for -1, becomes 0,
            // which brings back the default based on the double-click time.
            int ms = static_cast<int>(static_cast<short>(LOWORD(lp)));
            UINT v = ms < 0 ? 0 : static_cast<UINT>(ms);
            switch (wp) {
                case TTDT_AUTOMATIC:
                    // One value sets the three delays in the proportions of the defaults: 600
                    // gives 600 to show, 6000 to stay and 120 to show again.
                    t->initial = v, t->autopop = v * 10, t->reshow = v / 5;
                    break;
                case TTDT_INITIAL:
                    t->initial = v;
                    break;
                case TTDT_AUTOPOP:
                    t->autopop = v;
                    break;
                case TTDT_RESHOW:
                    t->reshow = v;
                    break;
            }
            return 0;
        }
        case TTM_GETDELAYTIME:
            switch (wp) {
                case TTDT_INITIAL:
                // The effective delay is returned, so the program sees the derived default and not
                // the stored 0.
                case TTDT_AUTOMATIC:
                    return Initial(*t);
                case TTDT_AUTOPOP:
                    return AutoPop(*t);
                case TTDT_RESHOW:
                    return Reshow(*t);
                default:
                    return 0;
            }
        case TTM_ADDTOOLA:
            return AddTool(hwnd, *t, reinterpret_cast<const TTTOOLINFOA*>(lp), true);
        case TTM_ADDTOOLW:
            return AddTool(hwnd, *t, reinterpret_cast<const TTTOOLINFOW*>(lp), false);
        case TTM_DELTOOLA:
        case TTM_NEWTOOLRECTA:
        case TTM_UPDATETIPTEXTA:
            return ToolMessage(hwnd, *t, msg, reinterpret_cast<const TTTOOLINFOA*>(lp), true);
        case TTM_DELTOOLW:
        case TTM_NEWTOOLRECTW:
        case TTM_UPDATETIPTEXTW:
            return ToolMessage(hwnd, *t, msg, reinterpret_cast<const TTTOOLINFOW*>(lp), false);
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(t->tools.size());
        case TTM_GETTOOLINFOA: {
            auto* info = reinterpret_cast<TTTOOLINFOA*>(lp);
            return info ? GetToolInfo(*t, info, Find(*t, info->hwnd, info->uId)) : FALSE;
        }
        case TTM_GETTOOLINFOW: {
            auto* info = reinterpret_cast<TTTOOLINFOW*>(lp);
            return info ? GetToolInfo(*t, info, Find(*t, info->hwnd, info->uId)) : FALSE;
        }
        case TTM_GETCURRENTTOOLA:
            if (!t->shown) return FALSE;
            // With no structure the message only asks whether a tip is showing.
            return lp ? GetToolInfo(*t, reinterpret_cast<TTTOOLINFOA*>(lp), t->current) : TRUE;
        case TTM_GETCURRENTTOOLW:
            if (!t->shown) return FALSE;
            return lp ? GetToolInfo(*t, reinterpret_cast<TTTOOLINFOW*>(lp), t->current) : TRUE;
        case TTM_GETTEXTW: {
            auto* info = reinterpret_cast<TTTOOLINFOW*>(lp);
            if (!info || !info->lpszText) return 0;
            int at = Find(*t, info->hwnd, info->uId);
            // A callback tool yields an empty text here; its window is not asked.
            std::u16string text = at >= 0 && !t->tools[at].callback ? TextOf(hwnd, *t, at) : u"";
            std::copy(text.begin(), text.end(), info->lpszText);
            info->lpszText[text.size()] = 0;
            return static_cast<LRESULT>(text.size());
        }
        case TTM_HITTESTW: {
            auto* hit = reinterpret_cast<TTHITTESTINFOW*>(lp);
            if (!hit) return FALSE;
            int at = HitTool(*t, hit->hwnd, hit->pt);
            if (at < 0) return FALSE;
            // Filled in on the program's behalf, so GetToolInfo accepts the structure and writes
            // lParam too.
            hit->ti.cbSize = sizeof(TTTOOLINFOW);
            return GetToolInfo(*t, &hit->ti, at);
        }
        case TTM_SETMAXTIPWIDTH: {
            int old = t->maxWidth;
            t->maxWidth = static_cast<int>(lp);
            return old;
        }
        case TTM_GETMAXTIPWIDTH:
            return t->maxWidth;
        case TTM_UPDATE:
            // Fetches and measures the text afresh; a hidden tip is not brought up by this.
            if (t->shown) Show(hwnd, *t);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// CS_SAVEBITS lets the system keep the pixels beneath the tip and restore them when it hides,
// which can spare the windows below a repaint.
const ControlClass kToolTipClass{TOOLTIPS_CLASSW, ToolTipProc, CS_DBLCLKS | CS_SAVEBITS};

}  // namespace zel::comctl
