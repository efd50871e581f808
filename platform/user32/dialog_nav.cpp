// Keyboard navigation in dialogs: the tab and group order of controls (looking through nested
// control parents), IsDialogMessage with Tab, arrows, Enter, Escape and mnemonics, as each
// control's WM_GETDLGCODE answer allows.
#include "dialog.h"

namespace zel::user::dialog {

namespace {

// One control in navigation order, as it was when the list was built. Lists are rebuilt for each
// query and not kept, so changes to styles or children need no notification.
struct Entry {
    HWND hwnd;
    DWORD style;
    bool usable;  // visible and enabled, itself and every control parent above it
};

// Walks the children in sibling order, depth first. A control parent is not listed itself: its
// children take its place, so a panel between two buttons puts its controls between them.
void Collect(HWND parent, bool usable, std::vector<Entry>* out) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        DWORD style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
        DWORD ex = static_cast<DWORD>(GetWindowLongW(c, GWL_EXSTYLE));
        // Passed down through the recursion, so a visible, enabled button on a hidden or disabled
        // panel still counts as unusable.
        bool ok = usable && (style & WS_VISIBLE) && !(style & WS_DISABLED);
        if (ex & WS_EX_CONTROLPARENT) {
            Collect(c, ok, out);
        } else {
            // Unusable controls stay in the list because their positions and WS_GROUP styles still
            // matter: a disabled control can begin a group.
            out->push_back({c, style, ok});
        }
    }
}

std::vector<Entry> AllControls(HWND dlg) {
    std::vector<Entry> all;
    Collect(dlg, true, &all);
    return all;
}

int IndexOf(const std::vector<Entry>& all, HWND hwnd) {
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].hwnd == hwnd) return static_cast<int>(i);
    return -1;
}

// The outermost dialog a control parent is nested in: navigation spans all of it.
HWND NavigationRoot(HWND dlg) {
    HWND root = dlg;
    for (;;) {
        LONG style = GetWindowLongW(root, GWL_STYLE);
        LONG ex = GetWindowLongW(root, GWL_EXSTYLE);
        HWND parent = GetParent(root);
        // Climbs only while the window is a child, is marked as a control parent and has a parent;
        // the first one to miss a condition is the root.
        if (!(style & WS_CHILD) || !(ex & WS_EX_CONTROLPARENT) || !parent) return root;
        root = parent;
    }
}

// The character a control's text marks with '&', or 0.
char16_t MnemonicOf(const std::u16string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        // Skips both characters of "&&", so "A && &B" yields 'B'. The loop stops one short of the
        // end, so a trailing '&' marks nothing.
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1];
    }
    return 0;
}

char16_t Upper(char16_t c) {
    // CharUpperW changes a zero-terminated string in place, hence the two-element buffer.
    WCHAR buf[2] = {c, 0};
    CharUpperW(buf);
    return buf[0];
}

// Finds the next usable control whose text marks ch, compared without regard to case, and
// activates it. Returns false when there is none, which lets the caller dispatch the character
// normally.
bool Mnemonic(HWND root, char16_t ch) {
    std::vector<Entry> all = AllControls(root);
    int n = static_cast<int>(all.size());
    if (n == 0) return false;
    int start = IndexOf(all, GetFocus());
    for (int k = 1; k <= n; ++k) {
        // Starts after the focused control and reaches it last: with n = 4 and start = 2 the order
        // is 3, 0, 1, 2, so a letter shared by several controls does not stick to the focused one.
        // Without a focused control start is -1 and the search begins at 0.
        const Entry& e = all[(start + k + n) % n];
        if (!e.usable) continue;
        UINT code = DlgCode(e.hwnd);
        // For controls that take typed characters the window text is content and not a label, so
        // an '&' in it marks nothing.
        if (code & (DLGC_HASSETSEL | DLGC_WANTCHARS)) continue;
        if ((code & DLGC_STATIC) && (e.style & SS_NOPREFIX)) continue;
        WCHAR buf[256] = {};
        GetWindowTextW(e.hwnd, buf, 256);
        char16_t m = MnemonicOf(buf);
        if (!m || Upper(m) != Upper(ch)) continue;
        // A label cannot act itself; it hands the focus to the next tab stop after it, usually the
        // field it describes.
        if (code & DLGC_STATIC) {
            HWND next = GetNextDlgTabItem(root, e.hwnd, FALSE);
            if (next && next != e.hwnd) FocusControl(root, next);
        } else if (code &
                   (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)) {
            // Push buttons are clicked without moving the focus; other buttons, such as radio
            // buttons, take the focus before the click.
            if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) FocusControl(root, e.hwnd);
            Send(e.hwnd, BM_CLICK, 0, 0);
        } else {
            FocusControl(root, e.hwnd);
        }
        return true;
    }
    return false;
}

void Command(HWND dlg, int id, HWND control) {
    Send(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Picks the button that Enter stands for: a focused default push button, then the id the dialog
// reports through DM_GETDEFID, then IDOK.
void Enter(HWND dlg) {
    HWND focus = FocusInside(dlg);
    if (focus && (DlgCode(focus) & DLGC_DEFPUSHBUTTON)) {
        Command(dlg, GetDlgCtrlID(focus), focus);
        return;
    }
    LRESULT def = Send(dlg, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID) {
        HWND button = GetDlgItem(dlg, LOWORD(def));
        // A disabled default button swallows Enter with no fallback to IDOK. An id without a
        // control still sends its command, with a null handle.
        if (!button || IsWindowEnabled(button)) Command(dlg, LOWORD(def), button);
        return;
    }
    Command(dlg, IDOK, GetDlgItem(dlg, IDOK));
}

// Returns true when the key is used up; false sends it on to TranslateMessage and DispatchMessage.
// Tab and arrows move within root, so they can leave a nested dialog, while Enter and Escape send
// their commands to dlg itself.
bool KeyDown(HWND dlg, HWND root, MSG* msg) {
    UINT code = DlgCode(msg->hwnd, msg->wParam, msg);
    if (code & DLGC_WANTALLKEYS) return false;
    switch (msg->wParam) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB) return false;
            // A negative state has the high bit set, meaning that the key is down.
            bool back = GetKeyState(VK_SHIFT) < 0;
            HWND next = GetNextDlgTabItem(root, FocusInside(root), back);
            if (next) FocusControl(root, next);
            return true;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS) return false;
            bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND focus = FocusInside(root);
            HWND next = GetNextDlgGroupItem(root, focus, back);
            // Without another usable control in the group the arrow key is still used up, but the
            // focus stays put.
            if (next && next != focus) FocusControl(root, next);
            return true;
        }
        case VK_RETURN:
        case VK_EXECUTE:
            Enter(dlg);
            return true;
        case VK_ESCAPE:
        case VK_CANCEL:
            Command(dlg, IDCANCEL, GetDlgItem(dlg, IDCANCEL));
            return true;
        default:
            return false;
    }
}

bool Char(HWND root, MSG* msg, bool sys, bool unicode) {
    UINT code = DlgCode(msg->hwnd, msg->wParam, msg);
    if (code & DLGC_WANTALLKEYS) return false;
    char16_t ch = static_cast<char16_t>(msg->wParam);
    // An ANSI message carries a byte, which must be converted before it can be compared with the
    // UTF-16 mnemonics.
    if (!unicode) {
        char c = static_cast<char>(msg->wParam & 0xFF);
        std::u16string w = Wide(std::string(1, c).c_str());
        if (!w.empty()) ch = w[0];
    }
    // WM_SYSCHAR skips these checks, so Alt with a letter reaches mnemonics even from a control
    // that wants characters.
    if (!sys) {
        if (ch == u'\t' && (code & DLGC_WANTTAB)) return false;
        if (code & DLGC_WANTCHARS) return false;
        // Tab, Enter and Escape act on WM_KEYDOWN; their characters are swallowed here so that
        // they are neither matched as mnemonics nor dispatched.
        if (ch == u'\t' || ch == u'\r' || ch == 27) return true;
    }
    return Mnemonic(root, ch);
}

}  // namespace

std::vector<HWND> Controls(HWND dlg) {
    std::vector<HWND> out;
    for (const Entry& e : AllControls(dlg))
        if (e.usable) out.push_back(e.hwnd);
    return out;
}

}  // namespace zel::user::dialog

using namespace zel::user;
using namespace zel::user::dialog;

namespace {

// TRUE means the message has been dealt with, whether by a hook, by navigation or by being
// dispatched here, so the caller must not dispatch it again. FALSE means it does not belong to
// this dialog.
BOOL IsDialogMsg(HWND dlg, MSG* msg, bool unicode) {
    if (!dlg || !msg || !IsWindow(dlg)) return FALSE;
    if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
    // The message filter hooks run before any navigation and can take the message away entirely.
    if (unicode ? CallMsgFilterW(msg, MSGF_DIALOGBOX) : CallMsgFilterA(msg, MSGF_DIALOGBOX))
        return TRUE;
    HWND root = NavigationRoot(dlg);
    bool handled = false;
    switch (msg->message) {
        case WM_KEYDOWN:
            handled = KeyDown(dlg, root, msg);
            break;
        case WM_CHAR:
            handled = Char(root, msg, false, unicode);
            break;
        case WM_SYSCHAR:
            handled = Char(root, msg, true, unicode);
            break;
        default:
            break;
    }
    if (!handled) {
        TranslateMessage(msg);
        if (unicode)
            DispatchMessageW(msg);
        else
            DispatchMessageA(msg);
    }
    return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI IsDialogMessageA(HWND dlg, LPMSG msg) {
    return IsDialogMsg(dlg, msg, false);
}

BOOL WINAPI IsDialogMessageW(HWND dlg, LPMSG msg) {
    return IsDialogMsg(dlg, msg, true);
}

HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    if (!IsWindow(dlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::vector<Entry> all = AllControls(dlg);
    int n = static_cast<int>(all.size());
    int start = IndexOf(all, ctl);
    // An unknown or null ctl starts just outside the list, so the first step lands on index 0
    // going forward or n - 1 going back.
    if (start < 0) start = previous ? n : -1;
    for (int k = 1; k <= n; ++k) {
        // The second "+ n" and "% n" fix C++'s negative remainders: with n = 5, start 0 and k = 1
        // backwards, -1 becomes 4. At k = n the search is back at ctl itself.
        int i = ((start + (previous ? -k : k)) % n + n) % n;
        if (all[i].usable && (all[i].style & WS_TABSTOP)) return all[i].hwnd;
    }
    return ctl;
}

HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    if (!IsWindow(dlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::vector<Entry> all = AllControls(dlg);
    int n = static_cast<int>(all.size());
    if (n == 0) return nullptr;
    int p = IndexOf(all, ctl);
    // Without a known starting control there is no group to stay in, so the first usable control
    // of the dialog is taken.
    if (p < 0) {
        for (const Entry& e : all)
            if (e.usable) return e.hwnd;
        return nullptr;
    }
    // A group runs from a WS_GROUP control up to the one before the next WS_GROUP; the list's ends
    // close it as well. With WS_GROUP at 0 and 3 and p = 4 of 6, the group is 3 to 5.
    int first = p;
    while (first > 0 && !(all[first].style & WS_GROUP)) --first;
    int last = p;
    while (last + 1 < n && !(all[last + 1].style & WS_GROUP)) ++last;
    int size = last - first + 1;
    for (int k = 1; k < size; ++k) {
        // Wraps inside the group: first 3, size 3, p 5 going forward gives offset 3 % 3 = 0, so
        // control 3.
        int offset = ((p - first + (previous ? -k : k)) % size + size) % size;
        const Entry& e = all[first + offset];
        if (e.usable) return e.hwnd;
    }
    return ctl;
}

}  // extern "C"
