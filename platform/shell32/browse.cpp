// Browse for Folder: a modal dialog listing folders under the one selected, starting at the
// computer (the drives) or the caller's root. Opening a folder (a double click in the list)
// selects it; OK returns the selection as an item list. The caller's callback hears
// BFFM_INITIALIZED and BFFM_SELCHANGED and may answer with BFFM_SETSELECTION, BFFM_ENABLEOK
// and BFFM_SETSTATUSTEXT. With BIF_RETURNONLYFSDIRS, OK is off while the computer is selected.
#include <algorithm>
#include <string>
#include <vector>

#include "pidl.h"
#include "zel/browse_testing.h"

namespace {

using zel::shell::Item;
using zel::shell::ItemKind;

// Runs a modal folder picker. The two exported functions copy the caller's record into a Browse on
// their stack, Run settles the root and shows a dialog without controls, and Handle adds the
// controls and answers messages. The Browse hangs on the window as a property from WM_INITDIALOG
// to WM_NCDESTROY, which is how Of and the testing functions find it. The selection changes only
// in Select, which refills the list, sets OK and then tells the callback. After OK, Run turns the
// selection into the returned item list.
constexpr int kListId = 0x3741;
constexpr int kTitleId = 0x3742;
constexpr int kStatusId = 0x3743;
constexpr int kCx = 212, kCy = 188;  // dialog units
const WCHAR kProp[] = u"ZelBrowseForFolder";

// Lives on the stack of the exported function, which is enough because the dialog is modal and
// gone before that function returns. `ansi` tells which record type `caller` points to. For an
// ANSI caller, `info` holds just the owner, root, flags, callback and its parameter.
struct Browse {
    BROWSEINFOW info{};  // the caller's record, its strings widened
    bool ansi = false;
    void* caller = nullptr;  // the caller's record, to fill in at the end
    std::u16string title;
    Item root;
    Item selected;
    // The list box is unsorted, so its index for a line is also the index here; Open relies on
    // that.
    std::vector<std::u16string> listed;  // what the list shows, in its order
    HWND dlg = nullptr;
};

// Null for a window without the property, which includes this dialog before WM_INITDIALOG and
// after WM_NCDESTROY.
Browse* Of(HWND dlg) {
    return dlg ? static_cast<Browse*>(GetPropW(dlg, kProp)) : nullptr;
}

// The lengths must match as well, since a linguistic comparison can call strings of different
// length equal, and UnderRoot cuts paths by length.
bool SameText(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.c_str(),
                                                  -1, b.c_str(), -1) == CSTR_EQUAL;
}

bool IsFolder(const std::u16string& path) {
    // The failure value has every bit set, so the directory bit alone would take a missing path
    // for a folder.
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder's path without a trailing separator, except a drive's root ("C:\").
std::u16string Normal(std::u16string path) {
    while (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
    // A bare "C:" means the current folder of that drive, so it gets its separator. Going up from
    // "C:\Games" depends on this: the cut leaves "C:", which becomes "C:\".
    if (path.size() == 2 && path[1] == u':') path += u'\\';
    return path;
}

// The folder must not be empty. "C:\" and "Games" give "C:\Games", without a doubled separator.
std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    return folder.back() == u'\\' ? folder + name : folder + u'\\' + name;
}

// A full path of an existing folder as the file system spells it (the names are case-blind),
// so the list and the result show the folder's own names.
std::u16string Spelled(const std::u16string& full) {
    // A path without a drive letter, such as a network path, is returned unchanged.
    if (full.size() < 3 || full[1] != u':') return full;
    char16_t drive = full[0] >= u'a' && full[0] <= u'z' ? char16_t(full[0] - u'a' + u'A') : full[0];
    std::u16string out{drive, u':', u'\\'};
    size_t at = 3;
    // Each part is looked up inside the prefix already spelled: "c:\games\SAVES" becomes "C:\",
    // then "C:\Games", then "C:\Games\Saves" if those are the stored names. A part that isn't
    // found keeps the spelling given.
    while (at < full.size()) {
        size_t end = full.find(u'\\', at);
        if (end == std::u16string::npos) end = full.size();
        std::u16string name = full.substr(at, end - at);
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW(Join(out, name).c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            name = fd.cFileName;
            FindClose(find);
        }
        out = Join(out, name);
        at = end + 1;
    }
    return out;
}

// What a user sees for a folder: its name, or a drive's letter and colon.
std::u16string DisplayName(const Item& item) {
    if (item.kind == ItemKind::Computer) return u"My Computer";
    if (item.kind == ItemKind::Desktop) return u"Desktop";
    // "C:\" shows as "C:"; the cut after the last separator would leave nothing.
    if (item.path.size() == 3 && item.path[1] == u':') return item.path.substr(0, 2);
    size_t sep = item.path.find_last_of(u'\\');
    return sep == std::u16string::npos ? item.path : item.path.substr(sep + 1);
}

// Tells whether there is anything to go up to. With a folder as root that folder is the top,
// otherwise the computer is.
bool IsRoot(const Browse& b) {
    if (b.root.kind == ItemKind::Folder)
        return b.selected.kind == ItemKind::Folder && SameText(b.selected.path, b.root.path);
    return b.selected.kind == ItemKind::Computer;
}

// True when the folder lies inside the root (or is it).
bool UnderRoot(const Browse& b, const std::u16string& path) {
    if (b.root.kind != ItemKind::Folder) return true;
    const std::u16string& r = b.root.path;
    if (path.size() < r.size() || !SameText(path.substr(0, r.size()), r)) return false;
    // The prefix must end at a separator, so "C:\GamesOld" isn't inside "C:\Games". A root such as
    // "C:\" already ends with one.
    return path.size() == r.size() || r.back() == u'\\' || path[r.size()] == u'\\';
}

// Rebuilds both `listed` and the list box from the selection. The ".." line goes in first and
// apart from the names, so sorting can't move it. A folder that can't be read shows no names but
// still offers the way up.
void Fill(Browse& b) {
    b.listed.clear();
    if (!IsRoot(b)) b.listed.push_back(u"..");
    std::vector<std::u16string> names;
    if (b.selected.kind == ItemKind::Computer) {
        // Bit 0 stands for A, so a mask of 0xC lists "C:" and "D:", already in order.
        DWORD drives = GetLogicalDrives();
        for (int i = 0; i < 26; ++i)
            if (drives & (1u << i)) names.push_back(std::u16string{char16_t(u'A' + i), u':'});
    } else {
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW(Join(b.selected.path, u"*").c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::u16string name = fd.cFileName;
                if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && name != u"." && name != u"..")
                    names.push_back(name);
            } while (FindNextFileW(find, &fd));
            FindClose(find);
        }
        std::sort(names.begin(), names.end(), [](const auto& x, const auto& y) {
            return CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, x.c_str(), -1, y.c_str(),
                                  -1) == CSTR_LESS_THAN;
        });
    }
    b.listed.insert(b.listed.end(), names.begin(), names.end());
    HWND list = GetDlgItem(b.dlg, kListId);
    // Drawing is off while the lines are replaced, so the list is painted once at the end.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const auto& n : b.listed)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// The callback may send messages back to the dialog, so Handle, and even Select, can run again
// before this returns. Without a callback the answer is 0.
int Tell(Browse& b, UINT msg, LPARAM lp) {
    return b.info.lpfn ? b.info.lpfn(b.dlg, msg, lp, b.info.lParam) : 0;
}

// Makes the item the selection: the list, OK, and the caller's callback.
void Select(Browse& b, const Item& item) {
    // The selection, list and OK are all up to date before the callback runs, so a BFFM_ENABLEOK
    // or BFFM_SETSELECTION it sends has the last word.
    b.selected = item;
    Fill(b);
    bool ok = !(b.info.ulFlags & BIF_RETURNONLYFSDIRS) || item.kind == ItemKind::Folder;
    EnableWindow(GetDlgItem(b.dlg, IDOK), ok);
    LPITEMIDLIST pidl = zel::shell::MakeItem(item);
    if (pidl) {
        Tell(b, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(pidl));
        // The item list belongs to this function and lasts only for the call, so a callback that
        // wants to keep it must copy it.
        CoTaskMemFree(pidl);
    }
}

// The index comes from the list box, where no current line is LB_ERR, a negative value, and is
// ignored.
void Open(Browse& b, int index) {
    if (index < 0 || index >= static_cast<int>(b.listed.size())) return;
    // This refers into `listed`, which Select clears, so the next path is complete before Select
    // is called.
    const std::u16string& name = b.listed[static_cast<size_t>(index)];
    Item next;
    next.kind = ItemKind::Folder;
    if (name == u"..") {
        size_t sep = b.selected.path.find_last_of(u'\\');
        // Going up from a drive's root, three characters long, leads to the computer.
        // "C:\Games\Saves" is cut at its last separator to "C:\Games".
        if (b.selected.path.size() <= 3) {
            next.kind = ItemKind::Computer;
        } else {
            next.path = Normal(b.selected.path.substr(0, sep));
        }
    } else if (b.selected.kind == ItemKind::Computer) {
        next.path = name + u"\\";
    } else {
        next.path = Join(b.selected.path, name);
    }
    Select(b, next);
}

// BFFM_SETSELECTION: a path or an item list naming a folder under the root.
void SelectFromCaller(Browse& b, bool isPath, LPARAM lp, bool ansiPath) {
    Item item;
    if (isPath) {
        // A request that can't be met, here or further down, returns without touching the
        // selection or calling the callback.
        if (!lp) return;
        std::u16string path;
        if (ansiPath) {
            auto* a = reinterpret_cast<const char*>(lp);
            // With a length of -1 the count includes the terminator: "C:\Games" gives 9, and the
            // string is cut back to 8 after the conversion.
            int n = MultiByteToWideChar(CP_ACP, 0, a, -1, nullptr, 0);
            if (n <= 0) return;
            path.resize(static_cast<size_t>(n));
            MultiByteToWideChar(CP_ACP, 0, a, -1, path.data(), n);
            path.resize(static_cast<size_t>(n - 1));
        } else {
            path = reinterpret_cast<LPCWSTR>(lp);
        }
        item.kind = ItemKind::Folder;
        item.path = path;
    } else {
        item = zel::shell::ReadItem(reinterpret_cast<LPCITEMIDLIST>(lp));
        if (item.kind == ItemKind::Desktop) item.kind = ItemKind::Computer;
    }
    if (item.kind == ItemKind::Folder) {
        WCHAR full[MAX_PATH];
        DWORD n = GetFullPathNameW(item.path.c_str(), MAX_PATH, full, nullptr);
        // Zero is a failure, and a result of MAX_PATH or more is the size needed for a path that
        // didn't fit.
        if (!n || n >= MAX_PATH) return;
        item.path = Normal(full);
        if (!IsFolder(item.path)) return;
        // The root was spelled the same way in Run, so both sides of the UnderRoot check have the
        // same form. The folder is known to exist by now, as Spelled expects.
        item.path = Spelled(item.path);
        if (!UnderRoot(b, item.path)) return;
    } else if (item.kind != ItemKind::Computer || b.root.kind == ItemKind::Folder) {
        // The computer lies above a folder root, so it can be chosen only when the root is the
        // computer itself.
        return;
    }
    Select(b, item);
}

void SetStatus(Browse& b, LPARAM lp, bool ansi) {
    // The status line is created only with this flag.
    if (!(b.info.ulFlags & BIF_STATUSTEXT)) return;
    HWND status = GetDlgItem(b.dlg, kStatusId);
    if (ansi)
        SetWindowTextA(status, reinterpret_cast<LPCSTR>(lp));
    else
        SetWindowTextW(status, reinterpret_cast<LPCWSTR>(lp));
}

// Position and size are in dialog units, which MapDialogRect turns into pixels by the dialog's
// font. A new control doesn't take over that font by itself, so it is sent on.
HWND Control(HWND dlg, LPCWSTR cls, LPCWSTR text, int id, DWORD style, int x, int y, int cx,
             int cy) {
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(dlg, &r);
    HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, dlg,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    SendMessageW(h, WM_SETFONT, SendMessageW(dlg, WM_GETFONT, 0, 0), FALSE);
    return h;
}

INT_PTR Handle(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* b = reinterpret_cast<Browse*>(lp);
        b->dlg = dlg;
        // The property has to be set before Select runs, because messages the callback sends find
        // the Browse through it.
        SetPropW(dlg, kProp, b);
        Control(dlg, u"Static", b->title.c_str(), kTitleId, SS_LEFT, 7, 5, kCx - 14, 20);
        // The list takes what height is left: from 27 it is 188 - 27 - 28 = 133 units high, and
        // with a status line it starts at 39 and is 121 high.
        int top = 27;
        if (b->info.ulFlags & BIF_STATUSTEXT) {
            Control(dlg, u"Static", u"", kStatusId, SS_LEFT, 7, top, kCx - 14, 10);
            top += 12;
        }
        Control(dlg, u"ListBox", u"", kListId,
                WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 7, top,
                kCx - 14, kCy - top - 28);
        // OK runs from 101 to 151 and Cancel from 155 to 205, which leaves 4 units between them
        // and 7 at the edge.
        Control(dlg, u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, kCx - 7 - 100 - 4,
                kCy - 21, 50, 14);
        Control(dlg, u"Button", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, kCx - 7 - 50,
                kCy - 21, 50, 14);
        // The root is selected before BFFM_INITIALIZED, so a selection the callback makes in
        // answer to that message isn't replaced by the root. The first BFFM_SELCHANGED therefore
        // comes earlier.
        Select(*b, b->root);
        Tell(*b, BFFM_INITIALIZED, 0);
        // The callback may have closed the dialog. Returning FALSE afterwards keeps the system
        // from moving the focus off the list.
        if (Of(dlg) && IsWindow(dlg)) SetFocus(GetDlgItem(dlg, kListId));
        return FALSE;
    }
    Browse* b = Of(dlg);
    if (!b) return FALSE;
    switch (msg) {
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case kListId:
                    // A single click changes just the highlighted line, not the selection that OK
                    // returns.
                    if (HIWORD(wp) == LBN_DBLCLK)
                        Open(*b, static_cast<int>(
                                     SendDlgItemMessageW(dlg, kListId, LB_GETCURSEL, 0, 0)));
                    return TRUE;
                case IDOK:
                    // The command can arrive without a click on the button, so a disabled OK is
                    // checked for here too.
                    if (IsWindowEnabled(GetDlgItem(dlg, IDOK))) EndDialog(dlg, IDOK);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dlg, IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        case BFFM_SETSELECTIONA:
        case BFFM_SETSELECTIONW:
            // A nonzero wParam means lParam is a path, zero means it is an item list. The A or W
            // form matters only for a path.
            SelectFromCaller(*b, wp != 0, lp, msg == BFFM_SETSELECTIONA);
            return TRUE;
        case BFFM_ENABLEOK:
            // This holds until the next Select, which works the state out again from the flags and
            // the item.
            EnableWindow(GetDlgItem(dlg, IDOK), lp != 0);
            return TRUE;
        case BFFM_SETSTATUSTEXTA:
        case BFFM_SETSTATUSTEXTW:
            if (lp) SetStatus(*b, lp, msg == BFFM_SETSTATUSTEXTA);
            return TRUE;
        case WM_NCDESTROY:
            RemovePropW(dlg, kProp);
            return FALSE;
        default:
            return FALSE;
    }
}

// No exception leaves the dialog procedure: a failure to build the list leaves the dialog as
// it was.
INT_PTR CALLBACK BrowseProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        return Handle(dlg, msg, wp, lp);
    } catch (...) {
        return FALSE;
    }
}

// Returns an item list, or null on cancel, on a bad root and when the dialog or the item can't be
// made. The caller's record is written only after OK.
LPITEMIDLIST Run(Browse& b) {
    if (b.info.pidlRoot) {
        b.root = zel::shell::ReadItem(b.info.pidlRoot);
        // The desktop is treated as the computer, the top of what this dialog can list.
        if (b.root.kind == ItemKind::Desktop) b.root.kind = ItemKind::Computer;
        if (b.root.kind == ItemKind::Unknown ||
            (b.root.kind == ItemKind::Folder && !IsFolder(b.root.path))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (b.root.kind == ItemKind::Folder) b.root.path = Spelled(Normal(b.root.path));
    } else {
        b.root.kind = ItemKind::Computer;
    }
    // The template is built as 16-bit words in the order the dialog manager reads them: style,
    // extended style, control count, position and size, menu, class, title, font.
    std::vector<WORD> t;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT;
    t.push_back(LOWORD(style)), t.push_back(HIWORD(style));
    t.push_back(LOWORD(WS_EX_CONTROLPARENT)), t.push_back(HIWORD(WS_EX_CONTROLPARENT));
    t.push_back(0);  // no items: the controls are made at WM_INITDIALOG
    t.push_back(0), t.push_back(0), t.push_back(kCx), t.push_back(kCy);
    // Two zero words: no menu, and the standard dialog class.
    t.push_back(0), t.push_back(0);
    for (char16_t c : std::u16string(u"Browse for Folder")) t.push_back(c);
    t.push_back(0);
    // DS_SETFONT makes the point size and the face name a required part after the title.
    t.push_back(8);
    for (char16_t c : std::u16string(u"MS Sans Serif")) t.push_back(c);
    t.push_back(0);
    INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(t.data()),
                                        b.info.hwndOwner, BrowseProc, reinterpret_cast<LPARAM>(&b));
    if (r != IDOK) return nullptr;
    // Made before anything is stored in the caller's record, so a failure here leaves the record
    // as it was.
    LPITEMIDLIST pidl = zel::shell::MakeItem(b.selected);
    if (!pidl) return nullptr;
    std::u16string name = DisplayName(b.selected);
    if (b.ansi) {
        auto* a = static_cast<BROWSEINFOA*>(b.caller);
        a->iImage = 0;
        // A name that doesn't fit in MAX_PATH bytes gives an empty string, whereas the wide branch
        // below cuts it to MAX_PATH - 1 units.
        if (a->pszDisplayName &&
            !WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, a->pszDisplayName, MAX_PATH, nullptr,
                                 nullptr))
            a->pszDisplayName[0] = 0;
    } else {
        auto* w = static_cast<BROWSEINFOW*>(b.caller);
        w->iImage = 0;
        if (w->pszDisplayName) {
            size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
            std::copy_n(name.c_str(), n, w->pszDisplayName);
            w->pszDisplayName[n] = 0;
        }
    }
    return pidl;
}

}  // namespace

extern "C" {

LPITEMIDLIST WINAPI SHBrowseForFolderW(LPBROWSEINFOW bi) {
    if (!bi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        Browse b;
        b.info = *bi;
        b.caller = bi;
        if (bi->lpszTitle) b.title = bi->lpszTitle;
        return Run(b);
    } catch (...) {
        // Exceptions stop at this C interface and reach the caller as null with an error code.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Widens the title and copies the other inputs; the display name buffer is reached later through
// `caller`, as Run has to write it in the ANSI code page.
LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA bi) {
    if (!bi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        Browse b;
        b.ansi = true;
        b.caller = bi;
        b.info.hwndOwner = bi->hwndOwner;
        b.info.pidlRoot = bi->pidlRoot;
        b.info.ulFlags = bi->ulFlags;
        b.info.lpfn = bi->lpfn;
        b.info.lParam = bi->lParam;
        if (bi->lpszTitle) {
            int n = MultiByteToWideChar(CP_ACP, 0, bi->lpszTitle, -1, nullptr, 0);
            // A title that can't be converted is left empty and the dialog still opens.
            if (n > 0) {
                b.title.resize(static_cast<size_t>(n));
                MultiByteToWideChar(CP_ACP, 0, bi->lpszTitle, -1, b.title.data(), n);
                b.title.resize(static_cast<size_t>(n - 1));
            }
        }
        return Run(b);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}
}

namespace zel::shell::testing {

bool IsBrowseDialog(HWND hwnd) {
    return Of(hwnd) != nullptr;
}

std::u16string BrowseTitle(HWND dialog) {
    Browse* b = Of(dialog);
    if (!b) return {};
    // Read from the control, not from the Browse, so it is what the user sees, up to 511
    // characters.
    WCHAR buf[512] = {};
    GetDlgItemTextW(dialog, kTitleId, buf, 512);
    return buf;
}

std::u16string SelectedFolder(HWND dialog) {
    Browse* b = Of(dialog);
    return b && b->selected.kind == ItemKind::Folder ? b->selected.path : u"";
}

// Reads the list box itself and so shows what Fill really put there, ".." included. For a window
// without the list the count isn't positive and the result is empty.
std::vector<std::u16string> ListedFolders(HWND dialog) {
    std::vector<std::u16string> out;
    HWND list = GetDlgItem(dialog, kListId);
    int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        auto len = SendMessageW(list, LB_GETTEXTLEN, i, 0);
        // LB_GETTEXT also writes a terminator, which the length leaves out; the extra unit is
        // dropped again below.
        std::u16string s(static_cast<size_t>(len) + 1, u'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(len));
        out.push_back(s);
    }
    return out;
}

bool OpenFolder(HWND dialog, const std::u16string& name) {
    auto shown = ListedFolders(dialog);
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!SameText(shown[i], name)) continue;
        HWND list = GetDlgItem(dialog, kListId);
        SendMessageW(list, LB_SETCURSEL, i, 0);
        // Setting the current line by message sends no notification, so the double click is sent
        // separately. It is handled before SendMessageW returns, so the new selection can be read
        // at once.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kListId, LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(list));
        return true;
    }
    return false;
}

// Clicks the real button, so the result passes through the same WM_COMMAND handling as a user's
// click.
void PressBrowseOk(HWND dialog) {
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

void PressBrowseCancel(HWND dialog) {
    SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
}

}  // namespace zel::shell::testing
