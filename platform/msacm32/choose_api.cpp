// The format chooser: a modal dialog with the format tags in one list ("Format") and the formats
// of the selected tag in the other ("Attributes"). It can start at the caller's format, be
// limited to formats that match or convert from a given one, and show a help button that
// sends the owner the registered help message. OK gives the chosen format and its names.
#include <cstring>
#include <string>
#include <vector>

#include "manager.h"
#include "text.h"

using namespace zel::msacm;

namespace {

// Runs the chooser around one Chooser object that lives on the stack of Choose for as long as the
// modal dialog is open. Choose checks the request, collects the tags that have formats and builds
// an empty dialog template; Init then creates the controls, and FillFormats reloads the second
// list when the tag changes. Positions in the two lists are used as indexes into the tags and
// formats vectors, so lists and vectors must keep the same order. Accept writes to the caller's
// structure and leaves the outcome in Chooser::result. The ANSI entry point converts the strings
// and uses the same path.
struct Entry {
    std::u16string name;
    std::vector<BYTE> format;
};

// State shared by the dialog procedure and its helpers. It must outlive the dialog, whose window
// property points at it.
struct Chooser {
    // Borrowed from the caller, read for the options and written when a format is accepted.
    ACMFORMATCHOOSEW* fc = nullptr;
    // In the order of the tag list, which is created without sorting, so a selection index is also
    // an index here.
    std::vector<std::pair<DWORD, std::u16string>> tags;
    std::vector<Entry> formats;  // of the selected tag
    std::vector<BYTE> initial;   // the caller's format when the dialog starts at it
    // Starts as cancelled, so a dialog that ends without Accept being run reports that.
    MMRESULT result = ACMERR_CANCELED;
};

// Name of the window property under which the dialog keeps its Chooser pointer.
const WCHAR kProp[] = u"ZelAcmChooser";

// The formats of `tag`, under the caller's enumeration restrictions.
std::vector<Entry> FormatsOf(const Chooser& c, DWORD tag) {
    DWORD size = 0;
    // The formats of installed drivers differ in length, so the buffer takes the largest size the
    // manager reports. If that cannot be had, the tag is treated as having no formats.
    if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size) || size < sizeof(WAVEFORMATEX))
        return {};
    std::vector<BYTE> buf(size);
    DWORD flags = ACM_FORMATENUMF_WFORMATTAG;
    if (c.fc->pwfxEnum) {
        // Copies no more than the buffer holds. The rest of the buffer is already zero.
        memcpy(buf.data(), c.fc->pwfxEnum, std::min<DWORD>(size, FormatSize(c.fc->pwfxEnum)));
        // The tag restriction is taken out of the caller's flags because this function sets its
        // own. Other restrictions, such as the channel count, remain and are read from the copied
        // record.
        flags |= c.fc->fdwEnum & ~ACM_FORMATENUMF_WFORMATTAG;
        if (c.fc->fdwEnum & (ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_SUGGEST)) {
            // Conversions from the given format: its record stays the source, the tag filters.
            flags &= ~ACM_FORMATENUMF_WFORMATTAG;
        }
    }
    auto* w = reinterpret_cast<WAVEFORMATEX*>(buf.data());
    // Overwrites the tag only when it acts as the filter. In a conversion query the record
    // describes the source, and a changed tag would ask about a different one.
    if (flags & ACM_FORMATENUMF_WFORMATTAG) w->wFormatTag = static_cast<WORD>(tag);
    ACMFORMATDETAILSW d{};
    d.cbStruct = sizeof d;
    d.pwfx = w;
    d.cbwfx = size;
    d.dwFormatTag = tag;
    // The callback must be a plain function pointer and so cannot capture anything. The wanted tag
    // and the result list travel through the instance value.
    struct Out {
        DWORD tag;
        std::vector<Entry> list;
    } out{tag, {}};
    acmFormatEnumW(
        nullptr, &d,
        [](HACMDRIVERID, LPACMFORMATDETAILSW fd, DWORD_PTR inst, DWORD) -> BOOL {
            auto& o = *reinterpret_cast<Out*>(inst);
            // Needed for conversion queries, which run without the tag restriction and can report
            // formats of other tags. Returning TRUE continues the enumeration.
            if (fd->pwfx->wFormatTag != o.tag) return TRUE;
            auto* p = reinterpret_cast<BYTE*>(fd->pwfx);
            // The record is copied with its extra bytes, since the enumeration reuses the
            // structure it points to.
            o.list.push_back({fd->szFormat, std::vector<BYTE>(p, p + FormatSize(fd->pwfx))});
            return TRUE;
        },
        reinterpret_cast<DWORD_PTR>(&out), flags);
    return out.list;
}

// Collects the tags first and checks them afterwards, so that one enumeration is not started
// inside another's callback. The check lists a tag's formats in full, and FillFormats does so
// again when the tag is selected.
std::vector<std::pair<DWORD, std::u16string>> TagsOf(const Chooser& c) {
    std::vector<std::pair<DWORD, std::u16string>> all, out;
    ACMFORMATTAGDETAILSW t{};
    t.cbStruct = sizeof t;
    acmFormatTagEnumW(
        nullptr, &t,
        [](HACMDRIVERID, LPACMFORMATTAGDETAILSW td, DWORD_PTR inst, DWORD) -> BOOL {
            reinterpret_cast<decltype(all)*>(inst)->emplace_back(td->dwFormatTag, td->szFormatTag);
            return TRUE;
        },
        reinterpret_cast<DWORD_PTR>(&all), 0);
    for (auto& tag : all)  // only tags with something to choose
        if (!FormatsOf(c, tag.first).empty()) out.push_back(tag);
    return out;
}

HWND Make(HWND dlg, LPCWSTR cls, LPCWSTR text, int id, DWORD style, int x, int y, int cx, int cy) {
    RECT r{x, y, x + cx, y + cy};
    // Positions are given in dialog units and converted to pixels for the dialog's font, so the
    // layout grows with that font.
    MapDialogRect(dlg, &r);
    HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, dlg,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    // Controls made by hand do not take over the dialog's font as those from a template do.
    SendMessageW(h, WM_SETFONT, SendMessageW(dlg, WM_GETFONT, 0, 0), FALSE);
    return h;
}

// Null until WM_INITDIALOG has stored the pointer. Earlier messages reach the dialog procedure
// too, which leaves them to the default handling.
Chooser* Of(HWND dlg) {
    return static_cast<Chooser*>(GetPropW(dlg, kProp));
}

// Fills the attribute list for the selected tag, selecting the caller's format when it is there.
void FillFormats(HWND dlg, Chooser& c) {
    HWND tags = GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG);
    HWND list = GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    LRESULT sel = SendMessageW(tags, CB_GETCURSEL, 0, 0);
    // Cleared before the selection is checked, so that an early return leaves both the list and
    // the vector empty.
    c.formats.clear();
    if (sel < 0 || static_cast<size_t>(sel) >= c.tags.size()) return;
    c.formats = FormatsOf(c, c.tags[static_cast<size_t>(sel)].first);
    int pick = 0;
    for (size_t i = 0; i < c.formats.size(); ++i) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.formats[i].name.c_str()));
        // Compares whole records, extra bytes included, so a format differing in any field is not
        // preselected. Without a match the first entry is chosen.
        if (!c.initial.empty() && c.formats[i].format == c.initial) pick = static_cast<int>(i);
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(pick), 0);
}

void Init(HWND dlg, Chooser& c) {
    auto* fc = c.fc;
    if (fc->pszTitle) SetWindowTextW(dlg, fc->pszTitle);
    // The order of creation is the tab order. It also makes the mnemonic of a label lead to the
    // list created right after it.
    Make(dlg, u"STATIC", u"&Format:", -1, SS_LEFT, 7, 9, 40, 8);
    // The height of 90 covers the opened list as well as the closed box.
    HWND tags = Make(dlg, u"COMBOBOX", nullptr, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG,
                     CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 50, 7, 150, 90);
    Make(dlg, u"STATIC", u"&Attributes:", -1, SS_LEFT, 7, 27, 40, 8);
    Make(dlg, u"COMBOBOX", nullptr, IDD_ACMFORMATCHOOSE_CMB_FORMAT,
         CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 50, 25, 150, 90);
    Make(dlg, u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 46, 50, 14);
    Make(dlg, u"BUTTON", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 62, 46, 50, 14);
    if (fc->fdwStyle & ACMFORMATCHOOSE_STYLEF_SHOWHELP)
        Make(dlg, u"BUTTON", u"&Help", IDD_ACMFORMATCHOOSE_BTN_HELP, BS_PUSHBUTTON | WS_TABSTOP,
             150, 46, 50, 14);
    int pick = 0;
    for (size_t i = 0; i < c.tags.size(); ++i) {
        SendMessageW(tags, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.tags[i].second.c_str()));
        // The caller's format decides the first tag shown, and FillFormats then looks for the
        // exact format within it.
        if (!c.initial.empty() &&
            c.tags[i].first == reinterpret_cast<WAVEFORMATEX*>(c.initial.data())->wFormatTag)
            pick = static_cast<int>(i);
    }
    SendMessageW(tags, CB_SETCURSEL, static_cast<WPARAM>(pick), 0);
    // Selecting an entry by message sends no CBN_SELCHANGE, so the second list has to be filled
    // here.
    FillFormats(dlg, c);
}

// Reads both selections and copies the chosen format and names to the caller. The structure is
// left untouched when nothing can be given.
void Accept(HWND dlg, Chooser& c) {
    LRESULT tag =
        SendMessageW(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMATTAG), CB_GETCURSEL, 0, 0);
    LRESULT sel = SendMessageW(GetDlgItem(dlg, IDD_ACMFORMATCHOOSE_CMB_FORMAT), CB_GETCURSEL, 0, 0);
    if (tag < 0 || sel < 0 || static_cast<size_t>(sel) >= c.formats.size()) {
        c.result = ACMERR_NOTPOSSIBLE;
    } else {
        const Entry& e = c.formats[static_cast<size_t>(sel)];
        if (e.format.size() > c.fc->cbwfx) {
            c.result = ACMERR_NOTPOSSIBLE;  // the caller's buffer cannot hold it
        } else {
            memcpy(c.fc->pwfx, e.format.data(), e.format.size());
            // The capacity includes the terminating null. With 48 places, a name of 60 characters
            // is cut to 47.
            auto copy = [](WCHAR* dst, size_t cap, const std::u16string& s) {
                size_t n = std::min(cap - 1, s.size());
                memcpy(dst, s.data(), n * sizeof(WCHAR));
                dst[n] = 0;
            };
            copy(c.fc->szFormatTag, ACMFORMATTAGDETAILS_FORMATTAG_CHARS,
                 c.tags[static_cast<size_t>(tag)].second);
            copy(c.fc->szFormat, ACMFORMATDETAILS_FORMAT_CHARS, e.name);
            c.result = MMSYSERR_NOERROR;
        }
    }
    // The dialog also closes when no format could be given. The caller learns the difference from
    // result, not from the value passed here.
    EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK ChooserProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_INITDIALOG brings the pointer in lParam, as the property is not set until later in this
    // procedure.
    Chooser* c = msg == WM_INITDIALOG ? reinterpret_cast<Chooser*>(lp) : Of(dlg);
    if (!c) return FALSE;
    bool hooked = (c->fc->fdwStyle & ACMFORMATCHOOSE_STYLEF_ENABLEHOOK) && c->fc->pfnHook;
    if (msg == WM_INITDIALOG) {
        SetPropW(dlg, kProp, c);
        Init(dlg, *c);
        // The hook is called after the controls exist, so it can change them, and gets the
        // caller's own data in place of the Chooser pointer. Its return value is not used for this
        // message.
        if (hooked) c->fc->pfnHook(dlg, msg, wp, c->fc->lCustData);
        return TRUE;
    }
    // A nonzero answer from the hook ends the handling. If it takes the OK command, for instance,
    // Accept does not run and the dialog stays open unless the hook closes it.
    if (hooked && c->fc->pfnHook(dlg, msg, wp, lp)) return TRUE;
    switch (msg) {
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDD_ACMFORMATCHOOSE_CMB_FORMATTAG:
                    // Other notifications of the tag list need no action and are reported as
                    // handled.
                    if (HIWORD(wp) == CBN_SELCHANGE) FillFormats(dlg, *c);
                    return TRUE;
                case IDD_ACMFORMATCHOOSE_BTN_HELP:
                    if (c->fc->hwndOwner)
                        SendMessageW(c->fc->hwndOwner, RegisterWindowMessageW(ACMHELPMSGSTRINGW),
                                     reinterpret_cast<WPARAM>(dlg), 0);
                    return TRUE;
                case IDOK:
                    Accept(dlg, *c);
                    return TRUE;
                case IDCANCEL:
                    c->result = ACMERR_CANCELED;
                    EndDialog(dlg, IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_NCDESTROY:
            // A window property must be removed before its window is gone, and this is the last
            // message the window receives.
            RemovePropW(dlg, kProp);
            return FALSE;
        default:
            return FALSE;
    }
}

MMRESULT Choose(ACMFORMATCHOOSEW* fc) {
    // The caller must provide at least room for a plain PCM format. Whether the chosen format fits
    // is checked again in Accept.
    if (!fc || fc->cbStruct < sizeof *fc || !fc->pwfx || fc->cbwfx < sizeof(PCMWAVEFORMAT))
        return MMSYSERR_INVALPARAM;
    const DWORD styles =
        ACMFORMATCHOOSE_STYLEF_SHOWHELP | ACMFORMATCHOOSE_STYLEF_ENABLEHOOK |
        ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE | ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATEHANDLE |
        ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT | ACMFORMATCHOOSE_STYLEF_CONTEXTHELP;
    if (fc->fdwStyle & ~styles) return MMSYSERR_INVALFLAG;
    if ((fc->fdwStyle & ACMFORMATCHOOSE_STYLEF_ENABLEHOOK) && !fc->pfnHook)
        return MMSYSERR_INVALPARAM;
    // The dialog is this library's own; caller templates are not offered.
    if (fc->fdwStyle &
        (ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE | ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATEHANDLE))
        return MMSYSERR_NOTSUPPORTED;
    // Enumeration flags refer to fields of a given format, so they make no sense without one.
    if (fc->fdwEnum && !fc->pwfxEnum) return MMSYSERR_INVALPARAM;
    Chooser c;
    c.fc = fc;
    if (fc->fdwStyle & ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT) {
        // The record's own size is checked against the caller's buffer before it is copied, so
        // that a large extra-byte count does not lead to reading past the end.
        if (!Plausible(fc->pwfx) || FormatSize(fc->pwfx) > fc->cbwfx) return MMSYSERR_INVALPARAM;
        auto* p = reinterpret_cast<BYTE*>(fc->pwfx);
        c.initial.assign(p, p + FormatSize(fc->pwfx));
    }
    c.tags = TagsOf(c);
    // With nothing to choose from, the dialog is not shown at all.
    if (c.tags.empty()) return ACMERR_NOTPOSSIBLE;
    // Builds the dialog template in memory as a run of 16-bit words. The order of the pushes is
    // the layout that DialogBoxIndirectParamW reads.
    std::vector<WORD> t;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT;
    t.push_back(LOWORD(style)), t.push_back(HIWORD(style));
    t.push_back(0), t.push_back(0);
    // The template lists no controls, since Init creates them.
    t.push_back(0);
    // Position and size in dialog units. The controls reach 50 + 150 = 200 across and 46 + 14 = 60
    // down, and a margin of 7 gives 207 by 67.
    t.push_back(0), t.push_back(0), t.push_back(207), t.push_back(67);
    // No menu, and the standard dialog class.
    t.push_back(0), t.push_back(0);
    for (char16_t ch : std::u16string(u"Sound Selection")) t.push_back(ch);
    t.push_back(0);
    // Point size and font name are part of the template because the style includes DS_SETFONT.
    t.push_back(8);
    for (char16_t ch : std::u16string(u"MS Sans Serif")) t.push_back(ch);
    t.push_back(0);
    INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(t.data()),
                                        fc->hwndOwner, ChooserProc, reinterpret_cast<LPARAM>(&c));
    // -1 means that the dialog could not be created. Any other value is ignored in favour of the
    // result the dialog procedure stored.
    if (r == -1) return MMSYSERR_ERROR;
    return c.result;
}

}  // namespace

// C++ exceptions must not cross into the calling program, so a failed allocation in the vectors or
// strings comes back as an error code.
MMRESULT WINAPI acmFormatChooseW(LPACMFORMATCHOOSEW pafmtc) {
    try {
        return Choose(pafmtc);
    } catch (...) {
        return MMSYSERR_NOMEM;
    }
}

MMRESULT WINAPI acmFormatChooseA(LPACMFORMATCHOOSEA pafmtc) {
    try {
        if (!pafmtc || pafmtc->cbStruct < sizeof *pafmtc) return MMSYSERR_INVALPARAM;
        ACMFORMATCHOOSEW w{};
        w.cbStruct = sizeof w;
        w.fdwStyle = pafmtc->fdwStyle;
        w.hwndOwner = pafmtc->hwndOwner;
        // The format has no text in it, so the wide version writes directly into the caller's
        // buffer. Only the two names need converting afterwards.
        w.pwfx = pafmtc->pwfx;
        w.cbwfx = pafmtc->cbwfx;
        // Must stay alive until Choose returns, because the wide structure only points to it.
        std::u16string title = pafmtc->pszTitle ? FromAnsi(pafmtc->pszTitle) : std::u16string();
        // A missing title stays null, which keeps the template's own caption. An empty string
        // would replace it.
        w.pszTitle = pafmtc->pszTitle ? title.c_str() : nullptr;
        w.fdwEnum = pafmtc->fdwEnum;
        w.pwfxEnum = pafmtc->pwfxEnum;
        w.hInstance = pafmtc->hInstance;
        w.lCustData = pafmtc->lCustData;
        w.pfnHook = pafmtc->pfnHook;
        if (pafmtc->fdwStyle &
            (ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE | ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATEHANDLE))
            return MMSYSERR_NOTSUPPORTED;
        MMRESULT rc = Choose(&w);
        // The names are copied back on success alone, so a cancelled dialog leaves the caller's
        // strings as they were.
        if (rc == MMSYSERR_NOERROR) {
            ToAnsi(w.szFormatTag, pafmtc->szFormatTag, sizeof pafmtc->szFormatTag);
            ToAnsi(w.szFormat, pafmtc->szFormat, sizeof pafmtc->szFormat);
        }
        return rc;
    } catch (...) {
        return MMSYSERR_NOMEM;
    }
}
