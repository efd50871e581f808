// ChooseColor: the basic colours and the caller's sixteen custom colours as cells to click,
// and, opened fully (CC_FULLOPEN, or the "Define Custom Colors" button unless
// CC_PREVENTFULLOPEN), red, green and blue fields and "Add to Custom Colors", which writes the
// caller's custom colour array. A hook sees the dialog's messages first and may refuse OK
// through the registered COLOROKSTRING message.
#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <string>

#include "filedlg.h"

namespace zel::comdlg {

namespace {

// The dialog's controls, with the numbers hooks know them by.
constexpr int kRed = 706, kGreen = 707, kBlue = 708, kCurrent = 709, kAdd = 712, kMix = 719;
// A cell's control id is its group's base plus its index, so WM_DRAWITEM and WM_COMMAND recover
// the index by subtraction. The groups must stay apart from each other and from the numbers above.
constexpr int kBasic = 0x1000, kCustom = 0x1100;
constexpr int kColumns = 8, kBasicCount = 48, kCustomCount = 16;

// Listed row by row as shown, kColumns to a row, so two source lines make one row of cells.
// RGB(64, 0, 64) occurs twice, and both cells are framed when it is the current colour.
const COLORREF kBasicColours[kBasicCount] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

// Lives on the stack of Choose for as long as the modal dialog runs; the window only borrows a
// pointer to it through kProp.
struct ColorDialog {
    // Written through directly: adding a custom colour changes the caller's array at once and
    // stays even after Cancel, whereas rgbResult changes only on OK.
    CHOOSECOLORW* cc = nullptr;  // the caller's record (the A record has the same layout here)
    COLORREF current = 0;
    // The custom slot that "Add to Custom Colors" fills next, always 0 to 15. Clicking a custom
    // cell moves it there, and the cell is drawn with a frame.
    int nextCustom = 0;
    bool full = false;
    // Set while ShowFields writes the edit fields, so that their EN_CHANGE messages are not taken
    // for typing.
    bool updating = false;
    HWND dlg = nullptr;
};

const WCHAR kProp[] = u"ZelColorDialog";

// Null before WM_INITDIALOG has stored the property and after WM_NCDESTROY has removed it;
// ColorProc leaves such messages to the dialog manager.
ColorDialog* Of(HWND dlg) {
    return static_cast<ColorDialog*>(GetPropW(dlg, kProp));
}

HWND Make(HWND dlg, LPCWSTR cls, LPCWSTR text, int id, DWORD style, int x, int y, int cx, int cy) {
    // Positions are in dialog units, which depend on the dialog's font. The far corner is
    // converted along with the near one, and the pixel size is taken from their difference.
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(dlg, &r);
    HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, dlg,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    // A window created by hand starts with the system font, so the dialog's own is passed on;
    // otherwise the texts would not match the dialog units they were laid out in.
    SendMessageW(h, WM_SETFONT, SendMessageW(dlg, WM_GETFONT, 0, 0), FALSE);
    return h;
}

void ShowFields(ColorDialog& d) {
    // SetDlgItemInt sends EN_CHANGE before it returns. Without the flag, going from black to
    // RGB(10, 20, 30) would fail after the first field: the handler would read 10, 0, 0 back into
    // current, and the next two lines would then write zeros.
    d.updating = true;
    SetDlgItemInt(d.dlg, kRed, GetRValue(d.current), FALSE);
    SetDlgItemInt(d.dlg, kGreen, GetGValue(d.current), FALSE);
    SetDlgItemInt(d.dlg, kBlue, GetBValue(d.current), FALSE);
    d.updating = false;
    InvalidateRect(d.dlg, nullptr, FALSE);
    // The cells and the colour sample are separate child windows, and invalidating the dialog does
    // not by itself repaint them all, so each child is invalidated to refresh its frame or colour.
    for (HWND c = GetWindow(d.dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        InvalidateRect(c, nullptr, FALSE);
}

void OpenFull(ColorDialog& d) {
    d.full = true;
    // The controls already exist, hidden by Build, and the window is wide enough from the start,
    // so showing them is enough. A label's id is its field's id plus 100.
    for (int id : {kRed, kGreen, kBlue, kAdd, kRed + 100, kGreen + 100, kBlue + 100})
        ShowWindow(GetDlgItem(d.dlg, id), SW_SHOW);
    EnableWindow(GetDlgItem(d.dlg, kMix), FALSE);
}

void Build(ColorDialog& d) {
    // Cells run left to right, then down, 18 units apart across and 14 down. Basic cell 10 is in
    // column 2 of row 1, at x = 6 + 36 = 42 and y = 14 + 14 = 28.
    for (int i = 0; i < kBasicCount; ++i)
        Make(d.dlg, u"Button", u"", kBasic + i, BS_OWNERDRAW | WS_TABSTOP, 6 + (i % kColumns) * 18,
             14 + (i / kColumns) * 14, 16, 12);
    for (int i = 0; i < kCustomCount; ++i)
        Make(d.dlg, u"Button", u"", kCustom + i, BS_OWNERDRAW | WS_TABSTOP, 6 + (i % kColumns) * 18,
             112 + (i / kColumns) * 14, 16, 12);
    Make(d.dlg, u"Static", u"&Basic colors:", 0, SS_LEFT, 6, 4, 140, 8);
    Make(d.dlg, u"Static", u"&Custom colors:", 0, SS_LEFT, 6, 102, 140, 8);
    HWND mix = Make(d.dlg, u"Button", u"&Define Custom Colors >>", kMix, BS_PUSHBUTTON | WS_TABSTOP,
                    6, 146, 142, 14);
    if (d.cc->Flags & CC_PREVENTFULLOPEN) EnableWindow(mix, FALSE);
    Make(d.dlg, u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 6, 166, 44, 14);
    Make(d.dlg, u"Button", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 55, 166, 44, 14);
    if (d.cc->Flags & CC_SHOWHELP)
        Make(d.dlg, u"Button", u"&Help", 1038, BS_PUSHBUTTON | WS_TABSTOP, 104, 166, 44, 14);
    // The part a full opening shows: the current colour and its components.
    Make(d.dlg, u"Static", u"", kCurrent, SS_OWNERDRAW, 160, 14, 60, 40);
    const char16_t* labels[] = {u"&Red:", u"&Green:", u"Bl&ue:"};
    int ids[] = {kRed, kGreen, kBlue};
    for (int k = 0; k < 3; ++k) {
        ShowWindow(
            Make(d.dlg, u"Static", labels[k], ids[k] + 100, SS_RIGHT, 160, 62 + k * 16, 30, 8),
            SW_HIDE);
        ShowWindow(Make(d.dlg, u"Edit", u"", ids[k], ES_NUMBER | WS_BORDER | WS_TABSTOP, 194,
                        60 + k * 16, 26, 12),
                   SW_HIDE);
    }
    ShowWindow(Make(d.dlg, u"Button", u"&Add to Custom Colors", kAdd, BS_PUSHBUTTON | WS_TABSTOP,
                    160, 146, 100, 14),
               SW_HIDE);
}

INT_PTR CALLBACK ColorProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_INITDIALOG brings the state in lp, before the property exists; later messages find it
    // through the property.
    ColorDialog* d = msg == WM_INITDIALOG ? reinterpret_cast<ColorDialog*>(lp) : Of(dlg);
    if (!d) return FALSE;
    bool hooked = (d->cc->Flags & CC_ENABLEHOOK) && d->cc->lpfnHook;
    if (msg == WM_INITDIALOG) {
        // The handle and the property are stored before Build, because creating and filling
        // controls sends messages back to this procedure, and Build itself creates its children in
        // d.dlg.
        d->dlg = dlg;
        SetPropW(dlg, kProp, d);
        Build(*d);
        if (d->cc->Flags & CC_FULLOPEN && !(d->cc->Flags & CC_PREVENTFULLOPEN)) OpenFull(*d);
        ShowFields(*d);
        // At start the hook gets the caller's own record in lp instead of the internal state,
        // after the controls exist, so that it can find and change them. Its answer decides
        // whether the dialog manager sets the default focus.
        if (hooked) return d->cc->lpfnHook(dlg, msg, wp, reinterpret_cast<LPARAM>(d->cc));
        return TRUE;
    }
    // The hook has the first word on every message.
    if (hooked && d->cc->lpfnHook(dlg, msg, wp, lp)) return TRUE;
    // The hook may have destroyed the dialog, so the state is looked up again before it is used.
    if (!(d = Of(dlg))) return FALSE;
    // The number of a registered message is known only at run time, so it cannot be a case label
    // below. The mask keeps the three colour bytes of lp.
    if (msg == RegisterWindowMessageW(SETRGBSTRINGW)) {
        d->current = static_cast<COLORREF>(lp) & 0xFFFFFF;
        ShowFields(*d);
        return TRUE;
    }
    switch (msg) {
        case WM_DRAWITEM: {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            int id = static_cast<int>(dis->CtlID);
            COLORREF colour;
            bool selected = false;
            if (id == kCurrent) {
                colour = d->current;
            } else if (id >= kBasic && id < kBasic + kBasicCount) {
                colour = kBasicColours[id - kBasic];
                selected = colour == d->current;
            } else if (id >= kCustom && id < kCustom + kCustomCount) {
                colour = d->cc->lpCustColors[id - kCustom];
                // A custom cell is framed for being the next slot to fill, not for matching the
                // current colour as a basic cell is.
                selected = id - kCustom == d->nextCustom;
            } else {
                return FALSE;
            }
            RECT r = dis->rcItem;
            FillRect(dis->hDC, &r, GetSysColorBrush(COLOR_3DFACE));
            if (selected) FrameRect(dis->hDC, &r, GetSysColorBrush(COLOR_WINDOWTEXT));
            InflateRect(&r, -2, -2);
            // BF_ADJUST shrinks r to the inside of the sunken edge, so the fill that follows does
            // not paint over it.
            DrawEdge(dis->hDC, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            HBRUSH b = CreateSolidBrush(colour);
            FillRect(dis->hDC, &r, b);
            DeleteObject(b);
            return TRUE;
        }
        case WM_COMMAND: {
            int id = LOWORD(wp);
            if (id >= kBasic && id < kBasic + kBasicCount) {
                d->current = kBasicColours[id - kBasic];
                ShowFields(*d);
                return TRUE;
            }
            if (id >= kCustom && id < kCustom + kCustomCount) {
                d->nextCustom = id - kCustom;
                d->current = d->cc->lpCustColors[d->nextCustom];
                ShowFields(*d);
                return TRUE;
            }
            switch (id) {
                case kRed:
                case kGreen:
                case kBlue:
                    if (HIWORD(wp) == EN_CHANGE && !d->updating) {
                        auto part = [&](int ctl) {
                            // Values above 255 are capped before the cast, which would otherwise
                            // turn 300 into 44. An empty field reads as 0.
                            return static_cast<BYTE>(
                                std::min(255u, GetDlgItemInt(dlg, ctl, nullptr, FALSE)));
                        };
                        d->current = RGB(part(kRed), part(kGreen), part(kBlue));
                        // Only the sample is repainted. Calling ShowFields here would rewrite the
                        // field while the user is typing in it.
                        InvalidateRect(GetDlgItem(dlg, kCurrent), nullptr, FALSE);
                    }
                    return TRUE;
                case kMix:
                    OpenFull(*d);
                    return TRUE;
                case kAdd:
                    d->cc->lpCustColors[d->nextCustom] = d->current;
                    InvalidateRect(GetDlgItem(dlg, kCustom + d->nextCustom), nullptr, FALSE);
                    // The slot after 15 is 0, so repeated adding goes round and overwrites the
                    // earliest slots.
                    d->nextCustom = (d->nextCustom + 1) % kCustomCount;
                    return TRUE;
                case IDOK:
                    // A nonzero answer from the hook keeps the dialog open and leaves rgbResult
                    // alone.
                    if (hooked && d->cc->lpfnHook(dlg, RegisterWindowMessageW(COLOROKSTRINGW), 0,
                                                  reinterpret_cast<LPARAM>(d->cc)))
                        return TRUE;
                    d->cc->rgbResult = d->current;
                    EndDialog(dlg, IDOK);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dlg, IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        case WM_NCDESTROY:
            RemovePropW(dlg, kProp);
            return FALSE;
        default:
            return FALSE;
    }
}

BOOL Choose(CHOOSECOLORW* cc) {
    // Clears the error first, so a caller that gets FALSE can tell Cancel, with error 0, from a
    // failure by asking CommDlgExtendedError.
    SetDialogError(0);
    if (!cc) {
        SetDialogError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if (cc->lStructSize != sizeof(CHOOSECOLORW)) {
        SetDialogError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    // The array is required even if the user never adds a colour, because drawing the custom cells
    // reads it.
    if (!cc->lpCustColors) {
        SetDialogError(CDERR_INITIALIZATION);
        return FALSE;
    }
    ColorDialog d;
    d.cc = cc;
    d.current = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0xFFFFFF) : RGB(0, 0, 0);
    // A dialog template built in memory as 16-bit words, whose order is fixed: style, extended
    // style, control count, position and size, menu, class, title, then font size and face. The
    // count is zero because Build creates the controls.
    std::vector<WORD> t;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT;
    t.push_back(LOWORD(style)), t.push_back(HIWORD(style));
    t.push_back(0), t.push_back(0);
    t.push_back(0);
    // The size in dialog units covers the fields from x = 160 on as well, so a full opening needs
    // no resize.
    t.push_back(0), t.push_back(0), t.push_back(270), t.push_back(186);
    t.push_back(0), t.push_back(0);
    for (char16_t c : std::u16string(u"Color")) t.push_back(c);
    t.push_back(0);
    // DS_SETFONT in the style makes the point size and face name part of the template; without
    // that flag these words must not follow the title.
    t.push_back(8);
    for (char16_t c : std::u16string(u"MS Sans Serif")) t.push_back(c);
    t.push_back(0);
    INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(t.data()),
                                        cc->hwndOwner, ColorProc, reinterpret_cast<LPARAM>(&d));
    if (r == -1) {
        SetDialogError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return r == IDOK;
}

}  // namespace

}  // namespace zel::comdlg

extern "C" {

BOOL WINAPI ChooseColorW(LPCHOOSECOLORW cc) {
    return zel::comdlg::Choose(cc);
}

BOOL WINAPI ChooseColorA(LPCHOOSECOLORA cc) {
    // The records differ only in the template name's type, which this dialog does not use.
    static_assert(sizeof(CHOOSECOLORA) == sizeof(CHOOSECOLORW));
    return zel::comdlg::Choose(reinterpret_cast<LPCHOOSECOLORW>(cc));
}
}
