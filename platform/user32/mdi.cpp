// Multiple-document windows: the "MDICLIENT" class that creates, activates, arranges and
// destroys its document windows and lists them in the frame's Window menu; the default
// procedures of the frame (DefFrameProc) and of the document windows (DefMDIChildProc); and
// the document-window keys (Ctrl+F4, Ctrl+F6, Ctrl+Tab).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "wm.h"

namespace zel::user {

namespace {

// The menu entries use the digits 1 to 9 as their access keys, which sets this limit. FrameProc
// applies the same limit when it turns a command id back into a document window.
constexpr int kMaxMenuEntries = 9;

// One per MDICLIENT window: allocated in WM_NCCREATE, kept as a pointer in the window's own bytes,
// freed in WM_NCDESTROY. The frame's and the document windows' procedures read and change it too,
// through StateOf.
struct MdiClient {
    HMENU windowMenu = nullptr;
    UINT idFirst = 0;
    std::vector<HWND> children;  // in creation order: their ids are idFirst + index
    HWND active = nullptr;
    // The mode, not the state of one window: while it is set, Create opens new windows maximised
    // and Activate passes the maximised state on. ChildProc keeps it in step through WM_SIZE.
    bool maximized = false;
    // Counts the windows placed by default; Create uses it modulo 8.
    int cascadeStep = 0;
};

// Meaningful only for a window of the MDICLIENT class, so callers holding some other handle check
// IsMdiClient or ClientOf first. The result is null before WM_NCCREATE has stored the state and
// after WM_NCDESTROY has cleared it.
MdiClient* StateOf(HWND client) { return reinterpret_cast<MdiClient*>(GetWindowLongPtrW(client, 0)); }

// Goes by class name, ignoring case. A longer name is cut to fifteen characters and still cannot
// match the nine of MDICLIENT.
bool IsMdiClient(HWND h) {
    WCHAR name[16] = {};
    GetClassNameW(h, name, 16);
    return lstrcmpiW(name, u"MDICLIENT") == 0;
}

// The document windows that can take part in arranging: visible, not minimised.
std::vector<HWND> Arrangeable(MdiClient* s) {
    // The result keeps creation order, which Tile uses to fill its cells; Cascade sorts again by
    // stacking order.
    std::vector<HWND> out;
    for (HWND c : s->children)
        if (IsWindowVisible(c) && !IsIconic(c)) out.push_back(c);
    return out;
}

// The Window menu lists up to nine document windows after a separator, the active one checked.
void RefreshWindowMenu(HWND client, MdiClient* s) {
    if (!s->windowMenu || !IsMenu(s->windowMenu)) return;
    // Old entries are removed by id, whatever their position in the menu. Ids that are not there
    // just make DeleteMenu fail, so a first call with no entries is fine.
    for (UINT i = 0; i < kMaxMenuEntries + 1; ++i) DeleteMenu(s->windowMenu, s->idFirst + i, MF_BYCOMMAND);
    int count = GetMenuItemCount(s->windowMenu);
    // A separator left at the very end is taken for the one appended by the previous refresh.
    // Without this step each refresh would add another. The count has to be read after the
    // deletions above, because they shift the positions.
    if (count > 0 && (GetMenuState(s->windowMenu, count - 1, MF_BYPOSITION) & MF_SEPARATOR) &&
        GetMenuItemID(s->windowMenu, count - 1) == 0)
        DeleteMenu(s->windowMenu, count - 1, MF_BYPOSITION);
    if (s->children.empty()) return;
    AppendMenuW(s->windowMenu, MF_SEPARATOR, 0, nullptr);
    for (size_t i = 0; i < s->children.size() && i < kMaxMenuEntries; ++i) {
        WCHAR title[256] = {};
        GetWindowTextW(s->children[i], title, 256);
        // The first window, titled "Report", becomes "&1 Report". Titles are cut to 255 characters
        // by the buffer.
        std::u16string text = u"&" + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u" " + title;
        UINT flags = MF_STRING | (s->children[i] == s->active ? MF_CHECKED : MF_UNCHECKED);
        // The command id repeats the window's index in children, which is how FrameProc finds the
        // window again.
        AppendMenuW(s->windowMenu, flags, s->idFirst + static_cast<UINT>(i), text.c_str());
    }
    (void)client;
}

// Switches the active document window: the old one is told first, then the new one is raised, told
// and given the focus. WM_MDIACTIVATE carries the window losing activation in wParam and the one
// gaining it in lParam, for both receivers. A null child only deactivates the old window.
void Activate(HWND client, MdiClient* s, HWND child) {
    if (child == s->active) {
        // The focus stays where it is when a control inside the document window already has it;
        // otherwise activating the window again would take the caret out of that control.
        if (child && GetFocus() != child && !IsChild(child, GetFocus())) SetFocus(child);
        return;
    }
    HWND old = s->active;
    // Recorded before any message goes out. Raising and focusing the child below can bring
    // ChildProc back here, and it must then find the child already active instead of starting a
    // second switch.
    s->active = child;
    if (old && IsWindow(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    if (child) {
        // A maximised document window hands its state on to the one that takes its place.
        if (s->maximized && old && IsWindow(old) && IsZoomed(old)) {
            // The restore sends the old window a WM_SIZE, but ChildProc clears the maximised mode
            // only for the active window, and that is already the new one. So the mode survives
            // the hand-over.
            ShowWindow(old, SW_RESTORE);
            ShowWindow(child, SW_SHOWMAXIMIZED);
        }
        // Only the stacking changes. Neighbour and Remove rely on it, as they read the order of
        // use from the stacking order.
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageW(child, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        HWND focus = GetFocus();
        // The focus moves only while the client's top-level window is the active one, so that a
        // switch made in the background does not pull the keyboard away from another window.
        if (GetActiveWindow() == GetAncestor(client, GA_ROOT) && focus != child && !IsChild(child, focus)) SetFocus(child);
    }
    RefreshWindowMenu(client, s);
}

// The next document window after (or before) the given one, in stacking order.
HWND Neighbour(HWND client, HWND from, bool previous) {
    std::vector<HWND> order;
    for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c) && IsWindowEnabled(c)) order.push_back(c);
    if (order.empty()) return nullptr;
    auto it = std::find(order.begin(), order.end(), from);
    // A starting window that is null, hidden or disabled is not in the list, so the topmost
    // candidate is taken.
    if (it == order.end()) return order.front();
    // Stacking order puts the active window first: "next" is the bottom one, which is then
    // brought up, and the old one goes to the bottom.
    return previous ? (it + 1 == order.end() ? order.front() : *(it + 1)) : order.back();
}

// Takes a window out of the client's records and picks its successor, but does not destroy it:
// WM_MDIDESTROY does that afterwards, so the window can still receive its deactivation messages
// here.
void Remove(HWND client, MdiClient* s, HWND child) {
    auto it = std::find(s->children.begin(), s->children.end(), child);
    if (it == s->children.end()) return;
    bool wasActive = s->active == child;
    // Read before Activate runs, because Activate may restore the window and IsZoomed would then
    // say no.
    bool wasMaximized = IsZoomed(child);
    if (wasActive) {
        HWND next = nullptr;
        // The walk runs from the top down, so the successor is the uppermost visible document
        // window left. Children of the client that are not in the list are passed over.
        for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (c != child && std::find(s->children.begin(), s->children.end(), c) != s->children.end() && IsWindowVisible(c)) {
                next = c;
                break;
            }
        if (next) {
            Activate(client, s, next);
            if (wasMaximized) ShowWindow(next, SW_SHOWMAXIMIZED);
        } else {
            // With no successor, the window is told that it loses activation to nobody: lParam is
            // null.
            SendMessageW(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
            s->active = nullptr;
        }
    }
    // Looked up again because the messages sent above run window procedures that may add or remove
    // document windows, which would invalidate the first iterator.
    it = std::find(s->children.begin(), s->children.end(), child);
    // With idFirst 100 and three windows, removing index 1 leaves ids 100 and 102; the loop below
    // turns 102 into 101, matching its new index.
    size_t index = static_cast<size_t>(it - s->children.begin());
    s->children.erase(it);
    // The ids stay dense: the windows after it move down by one.
    for (size_t i = index; i < s->children.size(); ++i)
        SetWindowLongPtrW(s->children[i], GWLP_ID, static_cast<LONG_PTR>(s->idFirst + i));
    // The mode outlives the removal only if the window now active is itself maximised.
    if (s->children.empty() || !s->active || !IsZoomed(s->active)) s->maximized = false;
    RefreshWindowMenu(client, s);
}

// The structure in cs supplies position, size, style and owner. For an ANSI caller its class and
// title are null, and both are read from original instead. The original structure also goes along
// as the creation parameter, so the new window sees it in the caller's character set. Returns null
// if creation fails or the window is gone again by the end.
HWND Create(HWND client, MdiClient* s, const MDICREATESTRUCTW& cs, bool ansiCaller, const void* original) {
    RECT area;
    GetClientRect(client, &area);
    int x = cs.x, y = cs.y, cx = cs.cx, cy = cs.cy;
    // One default coordinate is enough to replace both. The first window goes to 0, the third to
    // twice the step, and the ninth starts again at 0.
    if (x == CW_USEDEFAULT || y == CW_USEDEFAULT) {
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        int n = s->cascadeStep++ % 8;
        x = y = n * step;
    }
    if (cx == CW_USEDEFAULT || cy == CW_USEDEFAULT) {
        // Three quarters of the client area, but at least 100 by 60: an 800 by 600 client gives
        // 600 by 450. As with the position, one default value replaces both.
        cx = std::max(area.right * 3 / 4, 100);
        cy = std::max(area.bottom * 3 / 4, 60);
    }
    DWORD style = cs.style | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                  WS_MAXIMIZEBOX;
    // Worked out before the next line strips the bit. The window is created hidden and at normal
    // size, then shown maximised once it is in the list.
    bool maximize = (style & WS_MAXIMIZE) || s->maximized;
    style &= ~(WS_MAXIMIZE | WS_MINIMIZE | WS_POPUP);
    // The new window is appended at the end of children, so the current count is its index.
    UINT id = s->idFirst + static_cast<UINT>(s->children.size());
    HWND child = ansiCaller
                     ? CreateWindowExA(WS_EX_MDICHILD, static_cast<const MDICREATESTRUCTA*>(original)->szClass,
                                       static_cast<const MDICREATESTRUCTA*>(original)->szTitle, style & ~WS_VISIBLE, x, y,
                                       cx, cy, client, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                       static_cast<HINSTANCE>(cs.hOwner), const_cast<void*>(original))
                     : CreateWindowExW(WS_EX_MDICHILD, cs.szClass, cs.szTitle, style & ~WS_VISIBLE, x, y, cx, cy, client,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                       static_cast<HINSTANCE>(cs.hOwner), const_cast<MDICREATESTRUCTW*>(&cs));
    if (!child) return nullptr;
    s->children.push_back(child);
    if (maximize) {
        if (s->active && IsZoomed(s->active)) ShowWindow(s->active, SW_RESTORE);
        ShowWindow(child, SW_SHOWMAXIMIZED);
        // Set after the two calls above, since restoring the active window sends it a WM_SIZE that
        // makes ChildProc clear the mode.
        s->maximized = true;
    } else if (cs.style & WS_VISIBLE) {
        ShowWindow(child, SW_SHOW);
    }
    // Showing the window runs its procedure, which may already have destroyed it; hence the test
    // here and again after activation.
    if (IsWindow(child)) Activate(client, s, child);
    return IsWindow(child) ? child : nullptr;
}

// Lays the windows out in a near-square grid. Each line is a row when tiling horizontally and a
// column otherwise, and only the horizontal bit of the argument matters.
void Tile(HWND client, MdiClient* s, WPARAM how) {
    std::vector<HWND> list = Arrangeable(s);
    if (list.empty()) return;
    // A maximised window has to be restored first, so that the size set below applies to a normal
    // window.
    if (s->maximized && s->active) ShowWindow(s->active, SW_RESTORE), s->maximized = false;
    RECT area;
    GetClientRect(client, &area);
    int n = static_cast<int>(list.size());
    // Vertical tiling puts columns side by side, horizontal tiling rows one above another; with
    // many windows each column (row) holds several, the last one what is left.
    int minor = 1;
    while ((minor + 1) * (minor + 1) <= n) ++minor;
    // The loop leaves the whole square root of n in minor, and this rounds n / minor up. Seven
    // windows give minor 2 and major 4, so the lines hold 2, 2, 2 and 1.
    int major = (n + minor - 1) / minor;
    bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
    for (int i = 0; i < n; ++i) {
        int line = i / minor, pos = i % minor;
        // The last line shares its full length among the windows left over. Rounding up above
        // guarantees at least one, so the divisions below never divide by zero.
        int inLine = line == major - 1 ? n - minor * (major - 1) : minor;
        RECT r;
        if (horizontal) {
            int h = area.bottom / major, w = area.right / inLine;
            r = {pos * w, line * h, (pos + 1) * w, (line + 1) * h};
        } else {
            // For the seventh of seven windows in an 800 by 600 client, line is 3, pos 0 and
            // inLine 1, giving the column from x 600 to 800 at full height. Pixels lost to integer
            // division stay free at the right and bottom edges.
            int w = area.right / major, h = area.bottom / inLine;
            r = {line * w, pos * h, (line + 1) * w, (pos + 1) * h};
        }
        SetWindowPos(list[static_cast<size_t>(i)], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Cascade(HWND client, MdiClient* s) {
    std::vector<HWND> list = Arrangeable(s);
    if (list.empty()) return;
    if (s->maximized && s->active) ShowWindow(s->active, SW_RESTORE), s->maximized = false;
    RECT area;
    GetClientRect(client, &area);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int w = std::max(area.right * 3 / 4, 100), h = std::max(area.bottom * 3 / 4, 60);
    // The active window ends on top, at the last position.
    std::vector<HWND> order;
    // Inserting at the front reverses the top-down walk, so the bottom window comes first. Raising
    // each in turn below then rebuilds the same stacking order.
    for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (std::find(list.begin(), list.end(), c) != list.end()) order.insert(order.begin(), c);
    for (size_t i = 0; i < order.size(); ++i) {
        // The offset starts over after eight windows: the tenth, with i 9, sits one step in, like
        // the second.
        int offset = static_cast<int>(i % 8) * step;
        SetWindowPos(order[i], HWND_TOP, offset, offset, w, h, SWP_NOACTIVATE);
    }
}

// Serves both character sets; ansi decides only how WM_MDICREATE reads its structure and which
// default procedure takes the remaining messages.
LRESULT ClientProc(HWND client, UINT msg, WPARAM wp, LPARAM lp, bool ansi) {
    MdiClient* s = StateOf(client);
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            auto* state = new MdiClient();
            // Without creation parameters the client works with no Window menu and ids from 0.
            if (auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams)) {
                state->windowMenu = static_cast<HMENU>(ccs->hWindowMenu);
                state->idFirst = ccs->idFirstChild;
            }
            SetWindowLongPtrW(client, 0, reinterpret_cast<LONG_PTR>(state));
            return DefWindowProcW(client, msg, wp, lp);
        }
        case WM_NCDESTROY:
            delete s;
            SetWindowLongPtrW(client, 0, 0);
            return DefWindowProcW(client, msg, wp, lp);
        case WM_MDICREATE: {
            if (!s || !lp) return 0;
            if (ansi) {
                auto* a = reinterpret_cast<const MDICREATESTRUCTA*>(lp);
                // Class and title stay null here because they are ANSI strings; Create takes them
                // from the original structure.
                MDICREATESTRUCTW w{nullptr, nullptr, a->hOwner, a->x, a->y, a->cx, a->cy, a->style, a->lParam};
                return reinterpret_cast<LRESULT>(Create(client, s, w, true, a));
            }
            auto* w = reinterpret_cast<const MDICREATESTRUCTW*>(lp);
            return reinterpret_cast<LRESULT>(Create(client, s, *w, false, w));
        }
        case WM_MDIDESTROY: {
            HWND child = reinterpret_cast<HWND>(wp);
            if (!s || std::find(s->children.begin(), s->children.end(), child) == s->children.end()) return 0;
            // Removal comes first, so the successor is active and the ids are renumbered before
            // the window disappears.
            Remove(client, s, child);
            DestroyWindow(child);
            return 0;
        }
        case WM_MDIACTIVATE: {
            HWND child = reinterpret_cast<HWND>(wp);
            if (s && std::find(s->children.begin(), s->children.end(), child) != s->children.end()) {
                if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
                Activate(client, s, child);
            }
            return 0;
        }
        case WM_MDIGETACTIVE:
            // Reports the actual state of the active window, not the stored mode; lParam may be
            // null if the caller does not want it.
            if (lp) *reinterpret_cast<BOOL*>(lp) = s && s->active && IsZoomed(s->active);
            return s ? reinterpret_cast<LRESULT>(s->active) : 0;
        case WM_MDINEXT: {
            if (!s) return 0;
            // A null wParam starts from the active window; a non-zero lParam asks for the previous
            // window instead of the next.
            HWND from = wp ? reinterpret_cast<HWND>(wp) : s->active;
            HWND next = Neighbour(client, from, lp != 0);
            if (next && next != from) {
                Activate(client, s, next);
                if (lp == 0 && from) SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            }
            return 0;
        }
        case WM_MDIMAXIMIZE: {
            HWND child = reinterpret_cast<HWND>(wp);
            if (!s || !child) return 0;
            ShowWindow(child, SW_SHOWMAXIMIZED);
            // Must precede Activate, which restores another maximised window only while the mode
            // is set.
            s->maximized = true;
            Activate(client, s, child);
            return 0;
        }
        case WM_MDIRESTORE: {
            HWND child = reinterpret_cast<HWND>(wp);
            if (!child) return 0;
            ShowWindow(child, SW_RESTORE);
            if (s) s->maximized = false;
            return 0;
        }
        case WM_MDITILE:
            if (s) Tile(client, s, wp);
            return TRUE;
        case WM_MDICASCADE:
            if (s) Cascade(client, s);
            return TRUE;
        case WM_MDIICONARRANGE:
            return 0;
        case WM_MDISETMENU: {
            HWND frame = GetParent(client);
            HMENU old = GetMenu(frame);
            // A null lParam keeps the present Window menu, just as a null wParam keeps the frame's
            // menu bar.
            if (s && lp) s->windowMenu = reinterpret_cast<HMENU>(lp);
            if (wp && reinterpret_cast<HMENU>(wp) != old) {
                SetMenu(frame, reinterpret_cast<HMENU>(wp));
            }
            if (s) RefreshWindowMenu(client, s);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_MDIREFRESHMENU:
            if (s) RefreshWindowMenu(client, s);
            return reinterpret_cast<LRESULT>(GetMenu(GetParent(client)));
        case WM_SIZE:
            // The maximised size derives from the client's area, as ChildProc reports it in
            // WM_GETMINMAXINFO, so it is applied afresh when that area changes.
            if (s && s->active && IsZoomed(s->active)) ShowWindow(s->active, SW_SHOWMAXIMIZED);
            return DefWindowProcW(client, msg, wp, lp);
        case WM_SETFOCUS:
            // The second link of a chain: FrameProc hands the focus to the client, and the client
            // to the active document window.
            if (s && s->active) SetFocus(s->active);
            return 0;
        case WM_PARENTNOTIFY:
            // Reports a click in any descendant, so a document window is activated even when one
            // of its controls takes the click. The casts to short keep negative coordinates.
            if (LOWORD(wp) == WM_LBUTTONDOWN && s) {
                POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
                HWND hit = ChildWindowFromPoint(client, p);
                if (hit && hit != client && hit != s->active) Activate(client, s, hit);
            }
            return 0;
        default:
            return ansi ? DefWindowProcA(client, msg, wp, lp) : DefWindowProcW(client, msg, wp, lp);
    }
}

LRESULT CALLBACK MdiClientProcW(HWND h, UINT m, WPARAM w, LPARAM l) { return ClientProc(h, m, w, l, false); }
LRESULT CALLBACK MdiClientProcA(HWND h, UINT m, WPARAM w, LPARAM l) { return ClientProc(h, m, w, l, true); }

// The initialiser registers the class during static initialisation; the constant exists only to
// run it. The pointer-sized entry makes room for the state that StateOf reads at offset 0.
const bool registered = AddSystemClass({u"MDICLIENT", MdiClientProcW, 0, static_cast<int>(sizeof(void*)), 0,
                                        MAKEINTRESOURCEW(32512), reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1),
                                        MdiClientProcA});

HWND ClientOf(HWND child) {
    HWND parent = GetParent(child);
    return parent && IsMdiClient(parent) ? parent : nullptr;
}

LRESULT FrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp, bool ansi) {
    auto def = [&] { return ansi ? DefWindowProcA(frame, msg, wp, lp) : DefWindowProcW(frame, msg, wp, lp); };
    // The state is read only from a real MDICLIENT window. For any other handle s stays null and
    // commands go to the default procedure.
    MdiClient* s = client && IsMdiClient(client) ? StateOf(client) : nullptr;
    switch (msg) {
        case WM_COMMAND: {
            if (!s) return def();
            UINT id = LOWORD(wp);
            // With idFirst 100 and three documents, ids 100 to 102 are taken; every other id falls
            // through to the checks below.
            if (id >= s->idFirst && id < s->idFirst + s->children.size() && id < s->idFirst + kMaxMenuEntries) {
                // Sent to the client rather than calling Activate, because the client also
                // restores a minimised window first.
                SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(s->children[id - s->idFirst]), 0);
                return 0;
            }
            // System commands of a maximised document window come through the frame's menu.
            if (id >= 0xF000 && s->active && IsZoomed(s->active))
                return SendMessageW(s->active, WM_SYSCOMMAND, wp, lp);
            return def();
        }
        case WM_SIZE:
            if (client && IsWindow(client)) {
                RECT r;
                GetClientRect(frame, &r);
                MoveWindow(client, 0, 0, r.right, r.bottom, TRUE);
            }
            return 0;
        case WM_SETFOCUS:
            if (client && IsWindow(client)) SetFocus(client);
            return 0;
        case WM_NCACTIVATE:
            // The active document window's title bar follows the frame's, drawn active or inactive
            // together with it.
            if (s && s->active) SendMessageW(s->active, WM_NCACTIVATE, wp, 0);
            return def();
        default:
            return def();
    }
}

LRESULT ChildProc(HWND child, UINT msg, WPARAM wp, LPARAM lp, bool ansi) {
    auto def = [&] { return ansi ? DefWindowProcA(child, msg, wp, lp) : DefWindowProcW(child, msg, wp, lp); };
    HWND client = ClientOf(child);
    MdiClient* s = client ? StateOf(client) : nullptr;
    switch (msg) {
        case WM_SETFOCUS:
        case WM_CHILDACTIVATE:
        case WM_MOUSEACTIVATE:
            // Catches activation by focus, stacking or mouse. The test ends the recursion, since
            // Activate itself sets the focus and raises the window.
            if (s && s->active != child) Activate(client, s, child);
            return msg == WM_MOUSEACTIVATE ? MA_ACTIVATE : def();
        case WM_CLOSE:
            // Closing goes through the client, which updates its list and activates a successor
            // before destroying the window.
            if (client) SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
            return 0;
        case WM_GETMINMAXINFO: {
            LRESULT r = def();
            if (client) {
                // Maximised, the window's client area covers the MDI client's.
                RECT area, frame;
                GetClientRect(client, &area);
                frame = area;
                // Grows the client's area by the window's borders. With an 800 by 600 area, a
                // 4-pixel frame and a 20-pixel caption, the result is position (-4, -24) and size
                // 808 by 628, which puts the borders outside the visible area.
                AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)), FALSE,
                                   static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE)));
                auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
                mmi->ptMaxPosition = {frame.left, frame.top};
                mmi->ptMaxSize = {frame.right - frame.left, frame.bottom - frame.top};
                // Raised but never lowered, so the tracking limit cannot cut the maximised size
                // short.
                mmi->ptMaxTrackSize.x = std::max(mmi->ptMaxTrackSize.x, mmi->ptMaxSize.x);
                mmi->ptMaxTrackSize.y = std::max(mmi->ptMaxTrackSize.y, mmi->ptMaxSize.y);
            }
            return r;
        }
        case WM_SYSCOMMAND:
            if (!client) return def();
            // The low four bits of a system command are reserved for the system and must be masked
            // off before comparing.
            switch (wp & 0xFFF0) {
                case SC_NEXTWINDOW:
                    SendMessageW(client, WM_MDINEXT, reinterpret_cast<WPARAM>(child), 0);
                    return 0;
                case SC_PREVWINDOW:
                    SendMessageW(client, WM_MDINEXT, reinterpret_cast<WPARAM>(child), 1);
                    return 0;
                case SC_MAXIMIZE:
                    // Goes through the client so that its mode and active window change along with
                    // the size.
                    SendMessageW(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0);
                    return 0;
                case SC_RESTORE:
                    SendMessageW(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
                    return 0;
                default:
                    return def();
            }
        case WM_SETTEXT: {
            // The default procedure stores the new title first, because the menu refresh reads it
            // back from the window.
            LRESULT r = def();
            if (s) RefreshWindowMenu(client, s);
            return r;
        }
        case WM_SIZE:
            // Keeps the mode right whichever way the size changed. A restore counts only for the
            // active window, as Activate also restores the one it has just replaced.
            if (s && wp == SIZE_MAXIMIZED) s->maximized = true;
            else if (s && wp == SIZE_RESTORED && s->active == child) s->maximized = false;
            return def();
        default:
            return def();
    }
}

}  // namespace

}  // namespace zel::user

using namespace zel::user;

extern "C" {

LRESULT WINAPI DefFrameProcA(HWND hWnd, HWND hWndMDIClient, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return FrameProc(hWnd, hWndMDIClient, uMsg, wParam, lParam, true);
}
LRESULT WINAPI DefFrameProcW(HWND hWnd, HWND hWndMDIClient, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return FrameProc(hWnd, hWndMDIClient, uMsg, wParam, lParam, false);
}
LRESULT WINAPI DefMDIChildProcA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ChildProc(hWnd, uMsg, wParam, lParam, true);
}
LRESULT WINAPI DefMDIChildProcW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ChildProc(hWnd, uMsg, wParam, lParam, false);
}

// Ctrl+F4 closes the active document window, Ctrl+F6 and Ctrl+Tab go to the next one (with Shift
// the previous one).
BOOL WINAPI TranslateMDISysAccel(HWND hWndClient, LPMSG lpMsg) {
    if (!hWndClient || !lpMsg || !IsMdiClient(hWndClient)) return FALSE;
    if (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN) return FALSE;
    // Ctrl must be down and Alt up; the high bit of the key state means pressed.
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return FALSE;
    MdiClient* s = StateOf(hWndClient);
    // A disabled active window, such as one blocked by a dialog, leaves the key to normal
    // handling.
    if (!s || !s->active || !IsWindowEnabled(s->active)) return FALSE;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (lpMsg->wParam) {
        case VK_F4:
            // Posted, so the window is closed from a later turn of the message loop and not inside
            // this call.
            PostMessageW(s->active, WM_SYSCOMMAND, SC_CLOSE, 0);
            return TRUE;
        case VK_F6:
        case VK_TAB:
            SendMessageW(s->active, WM_SYSCOMMAND, shift ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

HWND WINAPI CreateMDIWindowA(LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int cx, int cy, HWND parent,
                             HINSTANCE instance, LPARAM lParam) {
    MDICREATESTRUCTA cs{cls, title, instance, x, y, cx, cy, style, lParam};
    // SendMessageA marks the structure's strings as ANSI for the client. The structure can live on
    // the stack because the call returns only after the window has been created.
    return reinterpret_cast<HWND>(SendMessageA(parent, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
}

HWND WINAPI CreateMDIWindowW(LPCWSTR cls, LPCWSTR title, DWORD style, int x, int y, int cx, int cy, HWND parent,
                             HINSTANCE instance, LPARAM lParam) {
    MDICREATESTRUCTW cs{cls, title, instance, x, y, cx, cy, style, lParam};
    return reinterpret_cast<HWND>(SendMessageW(parent, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
}

}  // extern "C"
