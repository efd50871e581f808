// Message boxes: a modal dialog of the dialog class with an icon, the text (a static with id
// 0xFFFF) and a row of push buttons, laid out from the text's word-broken size.
#include "dialog.h"

namespace zel::user::msgbox {

namespace {

constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 0x14;
constexpr int kMargin = 12, kGap = 6, kIcon = 32, kButtonHeight = 23, kButtonMinWidth = 75;

struct Button {
    int id;
    const char16_t* label;
};

struct Box {
    std::u16string text, caption;
    UINT style = 0;
    HWND owner = nullptr;
    HICON icon = nullptr;
    DWORD_PTR helpId = 0;
    MSGBOXCALLBACK callback = nullptr;
    std::vector<Button> buttons;
};

bool ButtonsOf(UINT type, std::vector<Button>* out) {
    static const Button kOk{IDOK, u"OK"}, kCancel{IDCANCEL, u"Cancel"}, kAbort{IDABORT, u"&Abort"},
        kRetry{IDRETRY, u"&Retry"}, kIgnore{IDIGNORE, u"&Ignore"}, kYes{IDYES, u"&Yes"},
        kNo{IDNO, u"&No"}, kTryAgain{IDTRYAGAIN, u"&Try Again"},
        kContinue{IDCONTINUE, u"&Continue"};
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            *out = {kOk};
            return true;
        case MB_OKCANCEL:
            *out = {kOk, kCancel};
            return true;
        case MB_ABORTRETRYIGNORE:
            *out = {kAbort, kRetry, kIgnore};
            return true;
        case MB_YESNOCANCEL:
            *out = {kYes, kNo, kCancel};
            return true;
        case MB_YESNO:
            *out = {kYes, kNo};
            return true;
        case MB_RETRYCANCEL:
            *out = {kRetry, kCancel};
            return true;
        case MB_CANCELTRYCONTINUE:
            *out = {kCancel, kTryAgain, kContinue};
            return true;
        default:
            return false;
    }
}

bool Has(const Box& box, int id) {
    for (const Button& b : box.buttons)
        if (b.id == id) return true;
    return false;
}

SIZE TextSize(HWND hwnd, HFONT font, const std::u16string& text, const RECT& bounds, UINT flags) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rc = bounds;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, flags | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

HWND Control(HWND dlg, LPCWSTR cls, LPCWSTR text, DWORD style, int id, HFONT font) {
    HWND c =
        CreateWindowExW(WS_EX_NOPARENTNOTIFY, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                        dlg, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    if (c && font) Send(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

bool Build(HWND dlg, Box& box) {
    auto font = reinterpret_cast<HFONT>(Send(dlg, WM_GETFONT, 0, 0));
    int screen = GetSystemMetrics(SM_CXSCREEN);

    // The icon, then the text beside it, word-broken within about five eighths of the screen.
    int textLeft = kMargin;
    if (box.icon) {
        HWND icon = Control(dlg, u"Static", nullptr, SS_ICON, kIconId, nullptr);
        if (!icon) return false;
        Send(icon, STM_SETICON, reinterpret_cast<WPARAM>(box.icon), 0);
        MoveWindow(icon, kMargin, kMargin, kIcon, kIcon, FALSE);
        textLeft += kIcon + kMargin;
    }
    UINT textFlags = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
    if (box.style & MB_RIGHT) textFlags |= DT_RIGHT;
    RECT bounds{0, 0, screen * 5 / 8 - textLeft - kMargin, 0};
    SIZE text = TextSize(dlg, font, box.text, bounds, textFlags);
    int textTop = kMargin;
    if (box.icon && text.cy < kIcon) textTop += (kIcon - text.cy) / 2;
    HWND label = Control(dlg, u"Static", box.text.c_str(),
                         SS_NOPREFIX | ((box.style & MB_RIGHT) ? 0x2 : 0x0), kTextId, font);
    if (!label) return false;
    MoveWindow(label, textLeft, textTop, text.cx + 1, text.cy, FALSE);

    if (box.style & MB_HELP) box.buttons.push_back({IDHELP, u"Help"});
    size_t def = (box.style & MB_DEFMASK) >> 8;
    if (def >= box.buttons.size()) def = 0;
    int buttonWidth = kButtonMinWidth;
    for (const Button& b : box.buttons)
        buttonWidth = std::max<int>(
            buttonWidth, TextSize(dlg, font, b.label, RECT{0, 0, 0, 0}, DT_SINGLELINE).cx + 16);
    int n = static_cast<int>(box.buttons.size());
    int row = n * buttonWidth + (n - 1) * kGap;
    int contentBottom = std::max(textTop + text.cy, box.icon ? kMargin + kIcon : 0);
    int clientWidth = std::max(textLeft + text.cx + kMargin, row + 2 * kMargin);
    int buttonTop = contentBottom + kMargin;
    int clientHeight = buttonTop + kButtonHeight + kMargin;
    int x = (clientWidth - row) / 2;
    HWND defButton = nullptr;
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        const Button& b = box.buttons[i];
        DWORD style = WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        if (i == 0) style |= WS_GROUP;
        HWND button = Control(dlg, u"Button", b.label, style, b.id, font);
        if (!button) return false;
        MoveWindow(button, x, buttonTop, buttonWidth, kButtonHeight, FALSE);
        x += buttonWidth + kGap;
        if (i == def) defButton = button;
    }

    DWORD style = static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongW(dlg, GWL_EXSTYLE));
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    int w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (box.owner && IsWindowVisible(box.owner) && !IsIconic(box.owner))
        GetWindowRect(box.owner, &area);
    int left = std::max(0, area.left + (area.right - area.left - w) / 2);
    int top = std::max(0, area.top + (area.bottom - area.top - h) / 2);
    SetWindowPos(dlg, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);

    Send(dlg, DM_SETDEFID, box.buttons[def].id, 0);
    if (!(box.style & MB_NOFOCUS)) dialog::FocusControl(dlg, defButton);
    UINT icon = box.style & MB_ICONMASK;
    MessageBeep(icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION ||
                        icon == MB_ICONASTERISK
                    ? icon
                    : MB_OK);
    return true;
}

void Help(HWND dlg, const Box& box) {
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = IDHELP;
    info.hItemHandle = dlg;
    info.dwContextId = box.helpId;
    GetCursorPos(&info.MousePos);
    if (box.callback)
        box.callback(&info);
    else if (box.owner)
        Send(box.owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

INT_PTR CALLBACK BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dlg, DWLP_USER, lp);
            if (!Build(dlg, *reinterpret_cast<Box*>(lp))) EndDialog(dlg, 0);
            return FALSE;
        case WM_COMMAND: {
            if (!box || HIWORD(wp) != BN_CLICKED) return FALSE;
            int id = LOWORD(wp);
            if (id == IDHELP) {
                Help(dlg, *box);
            } else if (Has(*box, id)) {
                EndDialog(dlg, id);
            } else if (id == IDCANCEL && box->buttons.size() == 1 && box->buttons[0].id == IDOK) {
                EndDialog(dlg, IDOK);  // Escape answers a lone OK
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// The box's own template: a caption and the message font; the controls are made at
// WM_INITDIALOG once the text has been measured.
std::vector<WORD> Template(const Box& box) {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    DWORD exStyle = WS_EX_DLGMODALFRAME;
    if (box.style & (MB_SYSTEMMODAL | MB_TOPMOST)) exStyle |= WS_EX_TOPMOST;
    std::vector<WORD> t = {
        LOWORD(style), HIWORD(style), LOWORD(exStyle), HIWORD(exStyle), 0, 0, 0, 0, 0, 0, 0};
    t.insert(t.end(), box.caption.begin(), box.caption.end());
    t.push_back(0);
    t.push_back(8);
    for (char16_t c : std::u16string(u"MS Sans Serif")) t.push_back(c);
    t.push_back(0);
    return t;
}

int Show(Box box, HINSTANCE instance, LPCWSTR iconName) {
    if (box.owner && !IsWindow(box.owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!ButtonsOf(box.style, &box.buttons)) {
        SetLastError(ERROR_INVALID_MSGBOX_STYLE);
        return 0;
    }
    switch (box.style & MB_ICONMASK) {
        case MB_ICONHAND:
            box.icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32513));
            break;
        case MB_ICONQUESTION:
            box.icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32514));
            break;
        case MB_ICONEXCLAMATION:
            box.icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32515));
            break;
        case MB_ICONASTERISK:
            box.icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32516));
            break;
        case MB_USERICON:
            box.icon = LoadIconW(instance, iconName);
            break;
        default:
            break;
    }
    // A task-modal box without an owner disables every window of the thread while it is up.
    std::vector<HWND> disabled;
    if ((box.style & MB_TASKMODAL) && !box.owner) {
        auto guard = Lock();
        uint32_t me = GetCurrentThreadId();
        for (HWND h : Find(Desktop())->children)
            if (Window* w = Find(h); w && w->tid == me && !(w->style & WS_DISABLED))
                disabled.push_back(h);
    }
    for (HWND h : disabled) EnableWindow(h, FALSE);
    std::vector<WORD> tmpl = Template(box);
    INT_PTR r = DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()),
                                        box.owner, BoxProc, reinterpret_cast<LPARAM>(&box));
    for (HWND h : disabled)
        if (IsWindow(h)) EnableWindow(h, TRUE);
    return r < 0 ? 0 : static_cast<int>(r);
}

Box Make(HWND owner, const std::u16string& text, LPCWSTR caption, UINT style) {
    Box box;
    box.owner = owner;
    box.text = text;
    box.caption = caption ? caption : u"Error";
    box.style = style;
    return box;
}

}  // namespace

}  // namespace zel::user::msgbox

using namespace zel::user;
using namespace zel::user::msgbox;

extern "C" {

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return Show(Make(owner, text ? text : u"", caption, type), nullptr, nullptr);
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::u16string c = caption ? Wide(caption) : u"Error";
    return Show(Make(owner, text ? Wide(text) : u"", c.c_str(), type), nullptr, nullptr);
}

int WINAPI MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD) {
    return MessageBoxW(owner, text, caption, type);
}

int WINAPI MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD) {
    return MessageBoxA(owner, text, caption, type);
}

int WINAPI MessageBoxIndirectW(const MSGBOXPARAMSW* p) {
    if (!p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Box box = Make(p->hwndOwner, p->lpszText ? p->lpszText : u"", p->lpszCaption, p->dwStyle);
    box.helpId = p->dwContextHelpId;
    box.callback = p->lpfnMsgBoxCallback;
    return Show(std::move(box), p->hInstance, p->lpszIcon);
}

int WINAPI MessageBoxIndirectA(const MSGBOXPARAMSA* p) {
    if (!p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string caption = p->lpszCaption ? Wide(p->lpszCaption) : u"Error";
    Box box =
        Make(p->hwndOwner, p->lpszText ? Wide(p->lpszText) : u"", caption.c_str(), p->dwStyle);
    box.helpId = p->dwContextHelpId;
    box.callback = p->lpfnMsgBoxCallback;
    std::u16string icon;
    LPCWSTR iconName = reinterpret_cast<LPCWSTR>(p->lpszIcon);
    if (p->lpszIcon && !IS_INTRESOURCE(p->lpszIcon)) {
        icon = Wide(p->lpszIcon);
        iconName = icon.c_str();
    }
    return Show(std::move(box), p->hInstance, iconName);
}

}  // extern "C"
