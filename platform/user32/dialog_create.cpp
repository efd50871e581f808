// Dialogs from templates: DLGTEMPLATE and DLGTEMPLATEEX parsing, dialog base units, the
// creation of the dialog and its controls, WM_INITDIALOG, and the modal loop of DialogBox.
#include <optional>

#include "dialog.h"
#include "zel/testing.h"

namespace zel::user::dialog {

namespace {

// A class or menu named by a string or by an ordinal.
struct NameOrOrd {
    std::u16string name;
    // Non-zero means the ordinal is used and the name ignored; see ClassArg.
    WORD ord = 0;
    // False when the template holds a single zero word here, which means no menu for a dialog and
    // the standard class for its window.
    bool present = false;
};

// One control as the template describes it, still in dialog units. The data pointer leads into the
// template's memory, which must therefore stay valid until the control has been created.
struct ItemTemplate {
    DWORD style = 0, exStyle = 0, helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    NameOrOrd cls;
    NameOrOrd title;
    const void* data = nullptr;  // the creation data, starting with its WORD size
};

// Both template formats end up in this one form. The defaults for weight, italic and charset stand
// in for fields that the older format does not have.
struct DialogTemplate {
    bool extended = false;
    DWORD style = 0, exStyle = 0, helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrd menu, cls;
    std::u16string title;
    WORD pointSize = 0, weight = FW_NORMAL;
    BYTE italic = 0, charset = DEFAULT_CHARSET;
    std::u16string face;
    std::vector<ItemTemplate> items;
};

// A read position moving over a template in memory. It is given no size: the template's own counts
// and terminators decide how far it goes, so the data has to be a complete template.
class Reader {
  public:
    explicit Reader(const void* base) : base_(static_cast<const uint8_t*>(base)) {}
    WORD Word() {
        WORD v;
        // Copied because a value may sit at an address that is not a multiple of its size; a DWORD
        // can follow a single WORD.
        memcpy(&v, base_ + pos_, 2);
        pos_ += 2;
        return v;
    }
    DWORD Dword() {
        DWORD v;
        memcpy(&v, base_ + pos_, 4);
        pos_ += 4;
        return v;
    }
    BYTE Byte() { return base_[pos_++]; }
    short Short() { return static_cast<short>(Word()); }
    // Rounds the offset from the template's start, not the address: 18 becomes 20 and 20 stays.
    void Align4() { pos_ = (pos_ + 3) & ~size_t{3}; }
    std::u16string Sz() {
        // The terminating zero is consumed as well, which leaves the position at the next field.
        std::u16string s;
        while (WORD c = Word()) s.push_back(static_cast<char16_t>(c));
        return s;
    }
    NameOrOrd SzOrOrd() {
        NameOrOrd n;
        // The first word decides the form: 0 is absent, 0xFFFF announces an ordinal in the next
        // word, and anything else is already the first character of a string. FFFF 0080 gives
        // ordinal 0x80.
        WORD first = Word();
        if (first == 0) return n;
        n.present = true;
        if (first == 0xFFFF) {
            n.ord = Word();
            return n;
        }
        // This character has been read already, so it goes in ahead of the rest.
        n.name.push_back(static_cast<char16_t>(first));
        n.name += Sz();
        return n;
    }
    const void* Here() const { return base_ + pos_; }
    void Skip(size_t n) { pos_ += n; }

  private:
    const uint8_t* base_;
    size_t pos_ = 0;
};

// Reads strictly in sequence: each field's position depends on the lengths before it, so skipping
// or reordering a read shifts everything after it.
DialogTemplate Parse(const void* data) {
    DialogTemplate t;
    Reader r(data);
    WORD version = r.Word(), signature = r.Word();
    // An older template has no version; its first DWORD is the style. A style of 0x80C800C4 reads
    // as 0x00C4 and 0x80C8, fails this test and is put back together by MAKELONG.
    if (version == 1 && signature == 0xFFFF) {
        t.extended = true;
        t.helpId = r.Dword();
        t.exStyle = r.Dword();
        t.style = r.Dword();
    } else {
        t.style = MAKELONG(version, signature);
        t.exStyle = r.Dword();
    }
    WORD count = r.Word();
    // The comma operator runs left to right, so the four reads follow the order of the data. As
    // function arguments they would have no fixed order.
    t.x = r.Short(), t.y = r.Short(), t.cx = r.Short(), t.cy = r.Short();
    t.menu = r.SzOrOrd();
    t.cls = r.SzOrOrd();
    t.title = r.Sz();
    // The font fields are there only with DS_SETFONT; reading them without it would eat into the
    // first control.
    if (t.style & DS_SETFONT) {
        t.pointSize = r.Word();
        if (t.extended) {
            t.weight = r.Word();
            t.italic = r.Byte();
            t.charset = r.Byte();
        }
        t.face = r.Sz();
    }
    for (WORD i = 0; i < count; ++i) {
        ItemTemplate it;
        // Every control starts on a 4-byte boundary, whatever length the strings or creation data
        // before it had.
        r.Align4();
        if (t.extended) {
            it.helpId = r.Dword();
            it.exStyle = r.Dword();
            it.style = r.Dword();
        } else {
            it.style = r.Dword();
            it.exStyle = r.Dword();
        }
        it.x = r.Short(), it.y = r.Short(), it.cx = r.Short(), it.cy = r.Short();
        it.id = t.extended ? r.Dword() : r.Word();
        it.cls = r.SzOrOrd();
        it.title = r.SzOrOrd();
        // Creation data starts with a WORD size; the control gets a pointer to that WORD. In a
        // DLGITEMTEMPLATE the size counts the WORD itself, in a DLGITEMTEMPLATEEX only the
        // bytes that follow it.
        const void* extra = r.Here();
        WORD size = r.Word();
        if (size) {
            it.data = extra;
            // A size of 6 skips 6 more bytes in the extended format but 4 in the older one, where
            // 2 means the WORD stands alone.
            if (t.extended) {
                r.Skip(size);
            } else if (size > 2) {
                r.Skip(size - 2);
            }
        }
        t.items.push_back(std::move(it));
    }
    return t;
}

// Makes the font the template asks for. owns tells the caller whether it has to delete the result;
// null means the system font is to be used.
HFONT TemplateFont(const DialogTemplate& t, bool* owns) {
    *owns = false;
    if (!(t.style & DS_SETFONT)) return nullptr;
    // A stock font must not be deleted, so owns stays false.
    if (t.pointSize == 0x7FFF) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW lf{};
    HDC dc = CreateCompatibleDC(nullptr);
    // A negative height asks for the character height without internal leading. 8 points at 96 dpi
    // is 8 * 96 / 72 = 10.67, rounded to -11.
    lf.lfHeight = -MulDiv(t.pointSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
    DeleteDC(dc);
    lf.lfWeight = t.weight;
    lf.lfItalic = t.italic;
    lf.lfCharSet = t.charset;
    // At most 31 characters are copied, and the zeroed structure supplies the terminator.
    size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
    std::copy_n(t.face.data(), n, lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    *owns = font != nullptr;
    return font;
}

// The class or menu name as the API takes it: a string, or an ordinal in MAKEINTRESOURCE form.
LPCWSTR ClassArg(const NameOrOrd& n) {
    // The string pointer belongs to n, so n has to outlive the call it is passed to.
    return n.ord ? reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(n.ord)) : n.name.c_str();
}

// Moves a top-level dialog fully onto the screen.
void KeepOnScreen(int* x, int* y, int w, int h) {
    // The lower bound is applied last. On a screen 1024 wide, a dialog of 300 at 900 moves to 724,
    // while one of 1200 would get -176 and is put at 0, keeping its left edge in view.
    int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    *x = std::max(0, std::min(*x, sx - w));
    *y = std::max(0, std::min(*y, sy - h));
}

}  // namespace

// The system font's units are those of Windows' own System font, 8 x 16, on which programs lay
// out their pixels; the packaged face that draws it here averages a little wider.
constexpr LONG kSystemFontUnitWidth = 8;

SIZE BaseUnitsOf(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SIZE extent{};
    static const char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32W(dc, kAlphabet, 52, &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!font) return SIZE{kSystemFontUnitWidth, tm.tmHeight};
    // The 52 letters' width over 26 is twice the average, so adding 1 before halving rounds it:
    // 390 / 26 = 15, and 16 / 2 = 8 for an average of 7.5.
    return SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
}

HWND ModalOwner(HWND parent) {
    // A modal dialog disables its owner, and that has to be the whole top-level window even when
    // the caller passes one of its children.
    return parent ? GetAncestor(parent, GA_ROOT) : nullptr;
}

// Turns a template into a live dialog. The window is made first, then its state, procedure and
// font are set, then come the controls, and last WM_INITDIALOG and the first focus. Program code
// can run at many of these points and destroy the dialog, hence the repeated IsWindow checks,
// which end in null.
HWND CreateFromTemplate(HINSTANCE instance, const void* data, HWND parent, DLGPROC proc,
                        LPARAM param, bool ansi, bool modal) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (parent && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    DialogTemplate t = Parse(data);
    bool ownsFont = false;
    HFONT font = TemplateFont(t, &ownsFont);
    SIZE units = BaseUnitsOf(font);

    DWORD style = t.style, exStyle = t.exStyle;
    if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    // Such a dialog serves as a page inside another one: it loses its title bar, and tabbing looks
    // through it to its controls.
    if (style & DS_CONTROL) {
        style &= ~(WS_CAPTION | WS_SYSMENU);
        exStyle |= WS_EX_CONTROLPARENT;
    }
    if (style & DS_SYSMODAL) exStyle |= WS_EX_TOPMOST;
    // Visibility is held back so that the controls and WM_INITDIALOG are done before anything
    // appears. A modeless dialog is shown at the end here, a modal one by RunModal.
    bool visible = style & WS_VISIBLE;
    style &= ~WS_VISIBLE;

    // A template's menu becomes the dialog's menu bar (a child dialog cannot have one); the
    // window owns it from then on and destroys it with itself.
    HMENU menu = nullptr;
    if (t.menu.present && !(style & WS_CHILD)) {
        menu = LoadMenuW(instance, ClassArg(t.menu));
        if (!menu) {
            // No dialog state owns the font yet, so failures up to this point have to delete it
            // here.
            if (ownsFont) DeleteObject(font);
            return nullptr;
        }
    }

    // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base
    // height. With 6 x 13 pixel units, 200 x 100 becomes 300 x 163. The result is the client size,
    // which the next call enlarges by the frame and menu.
    RECT rc{0, 0, MulDiv(t.cx, units.cx, 4), MulDiv(t.cy, units.cy, 8)};
    AdjustWindowRectEx(&rc, style, menu != nullptr, exStyle);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    int x = MulDiv(t.x, units.cx, 4), y = MulDiv(t.y, units.cy, 8);
    if (style & WS_CHILD) {
        if (style & DS_CENTER) {
            RECT pc{};
            GetClientRect(parent, &pc);
            x = (pc.right - w) / 2, y = (pc.bottom - h) / 2;
        }
    } else if (style & DS_CENTER) {
        x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    } else {
        POINT origin{x, y};
        // A top-level dialog's position counts from the parent's client corner. A child's needs no
        // conversion, since child windows are placed in those coordinates anyway.
        if (parent) ClientToScreen(parent, &origin);
        x = origin.x, y = origin.y;
        KeepOnScreen(&x, &y, w, h);
    }

    LPCWSTR cls = t.cls.present ? ClassArg(t.cls) : MAKEINTRESOURCEW(0x8002);
    HWND dlg = CreateWindowExW(exStyle, cls, t.title.c_str(), style, x, y, w, h, parent, menu,
                               instance, reinterpret_cast<LPVOID>(param));
    if (!dlg) {
        if (menu) {
            // DestroyMenu may change the last error, and the caller should see the one from
            // CreateWindowExW.
            DWORD error = GetLastError();
            DestroyMenu(menu);
            SetLastError(error);
        }
        if (ownsFont) DeleteObject(font);
        return nullptr;
    }
    // The state exists by now because DefDlg attached it while CreateWindowExW was sending
    // WM_NCCREATE.
    std::shared_ptr<State> s = StateOf(dlg);
    if (s) {
        s->ansi = ansi;
        s->font = font;
        s->ownsFont = ownsFont;
        s->baseUnits = units;
        s->modal = modal;
    } else if (ownsFont) {
        // A class that does not use DefDlgProc cannot keep the font; controls use their own.
        DeleteObject(font);
        font = nullptr;
    }
    // Set only after creation, so the dialog procedure does not see WM_NCCREATE or WM_CREATE. With
    // a template font, WM_SETFONT reaches it before WM_INITDIALOG.
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (font) Send(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    for (const ItemTemplate& it : t.items) {
        if (!IsWindow(dlg)) return nullptr;
        std::u16string title = it.title.name;
        // A numbered title is passed as 0xFFFF followed by the number, the form in which a static
        // control takes the resource id of its icon.
        if (it.title.ord) title = {char16_t{0xFFFF}, static_cast<char16_t>(it.title.ord)};
        // Dialogs give their controls the three-dimensional look: a plain border becomes a
        // sunken client edge.
        DWORD itemStyle = it.style | WS_CHILD, itemExStyle = it.exStyle | WS_EX_NOPARENTNOTIFY;
        // WS_CAPTION includes the WS_BORDER bit, so this matches a border alone and leaves
        // controls with a real caption as they are.
        if ((itemStyle & WS_CAPTION) == WS_BORDER) {
            itemStyle &= ~WS_BORDER;
            itemExStyle |= WS_EX_CLIENTEDGE;
        }
        HWND ctl = CreateWindowExW(itemExStyle, ClassArg(it.cls), title.c_str(), itemStyle,
                                   MulDiv(it.x, units.cx, 4), MulDiv(it.y, units.cy, 8),
                                   MulDiv(it.cx, units.cx, 4), MulDiv(it.cy, units.cy, 8), dlg,
                                   reinterpret_cast<HMENU>(static_cast<uintptr_t>(it.id)), instance,
                                   const_cast<void*>(it.data));
        if (!ctl) {
            // With this style a control that cannot be created is left out; without it, one
            // failure gives up the whole dialog.
            if (t.style & DS_NOFAILCREATE) continue;
            DWORD error = GetLastError();
            // Destroying the window also releases the font through Detach, and its menu, so
            // neither is freed here.
            DestroyWindow(dlg);
            SetLastError(error);
            return nullptr;
        }
        if (font) Send(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The first control to report itself as the default push button wins; later ones do not
        // replace it.
        if (s && !s->templateDefId && (DlgCode(ctl) & DLGC_DEFPUSHBUTTON))
            s->templateDefId = static_cast<UINT>(it.id);
    }
    if (!IsWindow(dlg)) return nullptr;

    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // A FALSE answer means the procedure has set the focus itself, so it is left alone.
    if (Send(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg)) {
        // The handler may have removed the chosen control, or enabled one where there was none, so
        // the choice is made again.
        if (!first || !IsChild(dlg, first)) first = GetNextDlgTabItem(dlg, nullptr, FALSE);
        if (first) FocusControl(dlg, first);
    }
    if (!IsWindow(dlg)) return nullptr;
    if (visible && !modal) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
    }
    return dlg;
}

// Runs messages until EndDialog marks the state as ended, the window disappears or WM_QUIT
// arrives. The shared state outlives the window, so it can still be read after the loop. Without
// an EndDialog the result is -1.
INT_PTR RunModal(HWND dlg, HWND owner) {
    std::shared_ptr<State> s = StateOf(dlg);
    if (!s) {
        // EndDialog works through the state, so a dialog of a class without one could never be
        // ended by it.
        DestroyWindow(dlg);
        SetLastError(ERROR_WINDOW_NOT_DIALOG);
        return -1;
    }
    // An owner that was disabled beforehand is not recorded, so it stays disabled afterwards.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        s->disabledOwner = owner;
    }
    // WM_INITDIALOG may already have called EndDialog; such a dialog is never shown.
    if (!s->ended) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
        if (!s->ended && IsWindow(dlg) && !testing::ModalWindowAppeared(dlg))
            EndDialog(dlg, IDCANCEL);
    }
    bool idle = false;
    bool idleMessages = !(GetWindowLongW(dlg, GWL_STYLE) & DS_NOIDLEMSG);
    while (!s->ended && IsWindow(dlg)) {
        MSG msg;
        // Takes messages for all of the thread's windows, so the others keep painting and working
        // while the dialog is up.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            idle = false;
            if (msg.message == WM_QUIT) {
                // Posted again so that the program's outer message loop sees it too and ends.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (!IsDialogMessageW(dlg, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            continue;
        }
        // The first empty look at the queue tells the owner once, then the queue is checked again,
        // since the owner's handler may have posted something. Only a second empty look leads to
        // waiting.
        if (!idle) {
            idle = true;
            if (owner && idleMessages)
                SendMessageW(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dlg));
            continue;
        }
        WaitMessage();
    }
    // EndDialog has usually done this already; it is needed here after WM_QUIT or direct
    // destruction. It comes before DestroyWindow because a disabled owner could not take over the
    // activation.
    if (s->disabledOwner) {
        EnableWindow(s->disabledOwner, TRUE);
        s->disabledOwner = nullptr;
    }
    INT_PTR result = s->ended ? s->result : -1;
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (owner && IsWindow(owner) && GetActiveWindow() != owner) SetActiveWindow(owner);
    return result;
}

}  // namespace zel::user::dialog

using namespace zel::user;

namespace {

const void* LoadTemplate(HINSTANCE instance, const void* name, bool ansi) {
    HRSRC res = ansi ? FindResourceA(instance, static_cast<LPCSTR>(name), MAKEINTRESOURCEA(5))
                     : FindResourceW(instance, static_cast<LPCWSTR>(name), MAKEINTRESOURCEW(5));
    if (!res) return nullptr;
    HGLOBAL mem = LoadResource(instance, res);
    // The memory belongs to the loaded module, so the caller has nothing to free.
    return mem ? LockResource(mem) : nullptr;
}

INT_PTR Modal(HINSTANCE instance, const void* tmpl, HWND parent, DLGPROC proc, LPARAM param,
              bool ansi) {
    // Failure is -1 because 0 is a value that a program may pass to EndDialog.
    if (!tmpl) return -1;
    HWND dlg = dialog::CreateFromTemplate(instance, tmpl, parent, proc, param, ansi, true);
    if (!dlg) return -1;
    return dialog::RunModal(dlg, dialog::ModalOwner(parent));
}

}  // namespace

extern "C" {

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc,
                               LPARAM param) {
    const void* tmpl = LoadTemplate(instance, name, true);
    if (!tmpl) return nullptr;
    return dialog::CreateFromTemplate(instance, tmpl, parent, proc, param, true, false);
}

HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc,
                               LPARAM param) {
    const void* tmpl = LoadTemplate(instance, name, false);
    if (!tmpl) return nullptr;
    return dialog::CreateFromTemplate(instance, tmpl, parent, proc, param, false, false);
}

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent,
                                       DLGPROC proc, LPARAM param) {
    return dialog::CreateFromTemplate(instance, tmpl, parent, proc, param, true, false);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent,
                                       DLGPROC proc, LPARAM param) {
    return dialog::CreateFromTemplate(instance, tmpl, parent, proc, param, false, false);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc,
                               LPARAM param) {
    return Modal(instance, LoadTemplate(instance, name, true), parent, proc, param, true);
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc,
                               LPARAM param) {
    return Modal(instance, LoadTemplate(instance, name, false), parent, proc, param, false);
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent,
                                       DLGPROC proc, LPARAM param) {
    // Modal returns before CreateFromTemplate could report a null template, so the error is set
    // here. The modeless calls leave that to CreateFromTemplate.
    if (!tmpl) SetLastError(ERROR_INVALID_PARAMETER);
    return Modal(instance, tmpl, parent, proc, param, true);
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent,
                                       DLGPROC proc, LPARAM param) {
    if (!tmpl) SetLastError(ERROR_INVALID_PARAMETER);
    return Modal(instance, tmpl, parent, proc, param, false);
}

// Only marks the dialog as ended and hides it; RunModal destroys the window once its loop notices.
// This lets a dialog procedure call it while still handling a message.
BOOL WINAPI EndDialog(HWND hwnd, INT_PTR result) {
    auto s = dialog::StateOf(hwnd);
    if (!s) {
        SetLastError(IsWindow(hwnd) ? ERROR_WINDOW_NOT_DIALOG : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    s->ended = true;
    s->result = result;
    if (s->disabledOwner) {
        // Done before hiding, so that the owner can be activated when the dialog disappears.
        EnableWindow(s->disabledOwner, TRUE);
        s->disabledOwner = nullptr;
    }
    ShowWindow(hwnd, SW_HIDE);
    PostMessageW(hwnd, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
}

LONG WINAPI GetDialogBaseUnits(void) {
    // Measured on the first call and kept, as the system font's units are the same for every
    // caller.
    static const SIZE units = dialog::BaseUnitsOf(nullptr);
    return MAKELONG(units.cx, units.cy);
}

BOOL WINAPI MapDialogRect(HWND hwnd, LPRECT rc) {
    auto s = dialog::StateOf(hwnd);
    if (!s) {
        SetLastError(IsWindow(hwnd) ? ERROR_WINDOW_NOT_DIALOG : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Uses the same scale as the placing of the controls: with units of 8 x 16, the point 4, 8
    // becomes 8, 16.
    rc->left = MulDiv(rc->left, s->baseUnits.cx, 4);
    rc->right = MulDiv(rc->right, s->baseUnits.cx, 4);
    rc->top = MulDiv(rc->top, s->baseUnits.cy, 8);
    rc->bottom = MulDiv(rc->bottom, s->baseUnits.cy, 8);
    return TRUE;
}

}  // extern "C"
