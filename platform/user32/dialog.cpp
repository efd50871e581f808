// The dialog class "#32770" and DefDlgProc: the dialog procedure is asked first, then the
// dialog's default handling (background, focus kept across activation, the default push
// button, WM_NEXTDLGCTL, WM_CLOSE as IDCANCEL).
#include <mutex>
#include <unordered_map>

#include "dialog.h"

namespace zel::user::dialog {

namespace {

// Passes a dialog's messages to the program's dialog procedure and supplies the default behaviour
// for those it declines. A state record is made at WM_NCCREATE, looked up by window handle in a
// table under a mutex, and dropped after WM_NCDESTROY; a window without one gets plain
// DefWindowProc handling. The state remembers the focused control while the dialog is inactive or
// hidden, and focus changes made here go through FocusControl so that the default push button look
// moves along.
struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, std::shared_ptr<State>> states;
};

Registry& States() {
    // Built on first use and never deleted, so it works during static initialisation and still
    // exists for windows destroyed while the process exits.
    static auto* r = new Registry();
    return *r;
}

void Attach(HWND hwnd) {
    std::lock_guard<std::mutex> g(States().mutex);
    States().states.emplace(hwnd, std::make_shared<State>());
}

void Detach(HWND hwnd) {
    std::shared_ptr<State> s;
    {
        std::lock_guard<std::mutex> g(States().mutex);
        auto it = States().states.find(hwnd);
        if (it == States().states.end()) return;
        // This copy keeps the state alive after the erase, so the font can be deleted with the
        // mutex released.
        s = it->second;
        States().states.erase(it);
    }
    if (s->ownsFont && s->font) DeleteObject(s->font);
    // Others may still hold this shared state; clearing the handle keeps them from using a deleted
    // font.
    s->font = nullptr;
}

bool IsCtlColor(UINT msg) {
    // Relies on the seven WM_CTLCOLOR messages being numbered in a row, 0x0132 to 0x0138.
    return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC;
}

// Messages whose answer is the dialog procedure's return value rather than DWLP_MSGRESULT.
bool ReturnsDirectly(UINT msg) {
    return IsCtlColor(msg) || msg == WM_INITDIALOG || msg == WM_COMPAREITEM ||
           msg == WM_VKEYTOITEM || msg == WM_CHARTOITEM || msg == WM_QUERYDRAGICON;
}

bool IsPushButton(UINT code) {
    return code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

HWND FindDefaultLooking(HWND dlg) {
    for (HWND c : Controls(dlg))
        if (DlgCode(c) & DLGC_DEFPUSHBUTTON) return c;
    return nullptr;
}

UINT EffectiveDefId(const State& s) {
    // A DM_SETDEFID of 0 therefore brings back the template's default button.
    return s.defId ? s.defId : s.templateDefId;
}

// Gives the default push button look to `target` (a push button, or null) and takes it from
// whichever button had it.
void MoveDefaultLook(HWND dlg, HWND target) {
    HWND current = FindDefaultLooking(dlg);
    // The old button loses the look before the new one gets it, so two never show it together.
    if (current && current != target) Send(current, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (target && target != current) Send(target, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void RestoreFocus(HWND dlg, State& s) {
    HWND target = s.savedFocus;
    // The saved control may have been destroyed since, or its handle reused by a window outside
    // the dialog.
    if (!target || !IsWindow(target) || !IsChild(dlg, target)) {
        target = GetNextDlgTabItem(dlg, nullptr, FALSE);
    }
    if (target) FocusControl(dlg, target);
}

LRESULT DefaultHandling(HWND hwnd, State& s, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
    switch (msg) {
        case WM_ERASEBKGND: {
            HDC hdc = reinterpret_cast<HDC>(wp);
            // The dialog asks itself, which gives its procedure the chance to pick the background
            // brush.
            auto brush = reinterpret_cast<HBRUSH>(
                Send(hwnd, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(hwnd)));
            if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(hdc, &rc, brush);
            return 1;
        }
        case WM_SHOWWINDOW:
            if (!wp) {
                if (HWND f = FocusInside(hwnd)) s.savedFocus = f;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) {
                // When the focus is already elsewhere, the control saved earlier is kept.
                if (HWND f = FocusInside(hwnd)) s.savedFocus = f;
            } else if (!IsIconic(hwnd)) {
                RestoreFocus(hwnd, s);
            }
            return 0;
        case WM_SETFOCUS:
            RestoreFocus(hwnd, s);
            return 0;
        case DM_SETDEFID: {
            s.defId = static_cast<UINT>(wp);
            // The id is recorded even when no push button carries it; the target then becomes null
            // and the look is only taken away.
            HWND target = wp ? GetDlgItem(hwnd, static_cast<int>(wp)) : nullptr;
            if (target && !IsPushButton(DlgCode(target))) target = nullptr;
            // A push button holding the focus keeps the look until the focus leaves it.
            HWND focus = FocusInside(hwnd);
            if (!(focus && IsPushButton(DlgCode(focus)))) MoveDefaultLook(hwnd, target);
            return TRUE;
        }
        case DM_GETDEFID: {
            // The id goes in the low word and the marker in the high word, so the caller can tell
            // an answer from the plain 0 for none.
            if (UINT id = EffectiveDefId(s)) return MAKELRESULT(id, DC_HASDEFID);
            if (HWND def = FindDefaultLooking(hwnd))
                return MAKELRESULT(GetDlgCtrlID(def), DC_HASDEFID);
            return 0;
        }
        case WM_NEXTDLGCTL: {
            HWND target;
            // With a non-zero low word wp is the control itself; otherwise it is a direction,
            // where non-zero means the previous tab stop.
            if (LOWORD(lp))
                target = reinterpret_cast<HWND>(wp);
            else
                target = GetNextDlgTabItem(hwnd, FocusInside(hwnd), wp != 0);
            if (target && IsChild(hwnd, target)) FocusControl(hwnd, target);
            return 0;
        }
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(hwnd, IDCANCEL);
            SetLastError(0);
            // A disabled Cancel button blocks closing, while a missing one does not. The dialog is
            // not destroyed here; that is left to its WM_COMMAND handler.
            if (!cancel || IsWindowEnabled(cancel))
                PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s.font);
        default:
            break;
    }
    return unicode ? DefWindowProcW(hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT DefDlg(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
    if (msg == WM_NCCREATE) Attach(hwnd);
    // Held for the whole call, because the dialog procedure may destroy the window and with it the
    // table's entry.
    std::shared_ptr<State> s = StateOf(hwnd);
    if (!s) return unicode ? DefWindowProcW(hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);

    auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
    LRESULT result = 0;
    if (proc) {
        // Cleared first so that a value left by an earlier message is not returned for this one.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
        result = CallProc(proc, !s->ansi, hwnd, msg, wp, lp, unicode);
    }
    if (msg == WM_NCDESTROY) {
        LRESULT r = unicode ? DefWindowProcW(hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
        // Comes last, so the dialog procedure and DefWindowProc still find the state during
        // WM_NCDESTROY.
        Detach(hwnd);
        return r;
    }
    // A zero answer to a colour message falls through to the defaults, but FALSE from
    // WM_INITDIALOG is itself an answer.
    if (ReturnsDirectly(msg) && (result || msg == WM_INITDIALOG)) return result;
    if (result) return IsWindow(hwnd) ? GetWindowLongPtrW(hwnd, DWLP_MSGRESULT) : 0;
    if (!IsWindow(hwnd)) return 0;
    return DefaultHandling(hwnd, *s, msg, wp, lp, unicode);
}

LRESULT CALLBACK DialogClassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefDlg(hwnd, msg, wp, lp, true);
}

// DLGWINDOWEXTRA reserves the window bytes behind the DWLP_ slots. CreateFromTemplate uses the
// value 0x8002 when a template names no class.
const bool registered = AddSystemClass({u"#32770", DialogClassProc, CS_DBLCLKS | CS_SAVEBITS,
                                        DLGWINDOWEXTRA, 0x8002, MAKEINTRESOURCEW(32512), nullptr});

}  // namespace

std::shared_ptr<State> StateOf(HWND hwnd) {
    std::lock_guard<std::mutex> g(States().mutex);
    auto it = States().states.find(hwnd);
    return it == States().states.end() ? nullptr : it->second;
}

UINT DlgCode(HWND control, WPARAM vk, const MSG* msg) {
    return static_cast<UINT>(Send(control, WM_GETDLGCODE, vk, reinterpret_cast<LPARAM>(msg)));
}

HWND FocusInside(HWND dlg) {
    HWND f = GetFocus();
    return f && IsChild(dlg, f) ? f : nullptr;
}

void FocusControl(HWND dlg, HWND control) {
    UINT code = DlgCode(control);
    if (IsPushButton(code)) {
        MoveDefaultLook(dlg, control);
    } else if (auto s = StateOf(dlg)) {
        // Focus is going to something other than a push button, so the look returns to the
        // dialog's default. Moving from a focused Help button to an edit field hands it back to OK
        // if that is the default id.
        UINT id = EffectiveDefId(*s);
        HWND def = id ? GetDlgItem(dlg, static_cast<int>(id)) : nullptr;
        if (def && !IsPushButton(DlgCode(def))) def = nullptr;
        if (def || FindDefaultLooking(dlg)) MoveDefaultLook(dlg, def);
    }
    SetFocus(control);
    if (code & DLGC_HASSETSEL) Send(control, EM_SETSEL, 0, -1);
}

}  // namespace zel::user::dialog

using namespace zel::user;

extern "C" {

LRESULT WINAPI DefDlgProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return dialog::DefDlg(hwnd, msg, wp, lp, false);
}

LRESULT WINAPI DefDlgProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return dialog::DefDlg(hwnd, msg, wp, lp, true);
}

}  // extern "C"
