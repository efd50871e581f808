// The open and save dialog's window: the folder combo and its Up button, the list of folders
// and matching files, the name field, the type list, the read-only box and the buttons, with
// a program's child template and hook beside them. Pressing OK checks what was typed the way
// the system does (wildcards filter the list, a folder is entered, names that cannot be are
// refused with the system's message) before the hook may still refuse it with CDN_FILEOK.
#include <algorithm>
#include <cstring>

#include "filedlg.h"

namespace zel::comdlg {

namespace {

// This id is compared with LOWORD(wp) in FileDialogProc, so it has to fit in 16 bits and differ
// from the ids of the other controls.
constexpr int kUpId = 0xA001;
// The window property that ties the dialog to its FileDialog: Init sets it, DialogOf reads it and
// WM_NCDESTROY removes it. It holds a bare pointer and owns nothing.
const WCHAR kProp[] = u"ZelFileDialog";

DWORD Attributes(const std::u16string& path) {
    return GetFileAttributesW(path.c_str());
}
bool IsFolder(const std::u16string& path) {
    DWORD a = Attributes(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit among them, so without the
    // first test a missing path would count as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool Exists(const std::u16string& path) {
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

// Makes a path absolute and drops one trailing separator, so "C:\Music\" becomes "C:\Music". A
// drive root is three characters long and keeps its separator, because "C:" alone means the
// current folder on that drive. When the call fails or the result does not fit the buffer, the
// path comes back as it was given.
std::u16string Full(const std::u16string& path) {
    WCHAR buf[MAX_PATH * 2];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, buf, nullptr);
    if (n == 0 || n >= MAX_PATH * 2) return path;
    std::u16string out(buf, n);
    if (out.size() > 3 && (out.back() == u'\\' || out.back() == u'/')) out.pop_back();
    return out;
}

// Serves list boxes and combos alike, since the caller passes the pair of length and text
// messages. A bad index makes the length message answer -1, which becomes an empty string.
std::u16string ItemText(HWND list, int i, UINT lenMsg, UINT textMsg) {
    LRESULT n = SendMessageW(list, lenMsg, i, 0);
    if (n < 0) return {};
    // One unit more than the length, because the control also writes a terminator; the resize
    // below takes it off again.
    std::u16string s(static_cast<size_t>(n) + 1, u'\0');
    SendMessageW(list, textMsg, i, reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}

std::u16string WindowText(HWND h) {
    int n = GetWindowTextLengthW(h);
    std::u16string s(static_cast<size_t>(std::max(n, 0)) + 1, u'\0');
    // The reported length may be larger than the real one, so the string is cut to the count that
    // was really copied.
    s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), n + 1)));
    return s;
}

int Message(FileDialog& d, const std::u16string& text, UINT type) {
    return MessageBoxW(d.dlg, text.c_str(), WindowText(d.dlg).c_str(), type);
}

// Typed wildcards win over the chosen type, and "*.*" stands in when the type is outside the
// filters, as with no filters or no selection (-1). The result is a reference into d or to the
// static list, so it must not be kept across a change of typedPatterns or filters.
const std::vector<std::u16string>& Patterns(const FileDialog& d) {
    static const std::vector<std::u16string> all{u"*.*"};
    if (!d.typedPatterns.empty()) return d.typedPatterns;
    if (d.type >= 0 && d.type < static_cast<int>(d.filters.size()))
        return d.filters[d.type].patterns;
    return all;
}

// Rebuilds the list from d.folder and Patterns(d), so both must be set before the call. Folders
// come first and are not filtered, which lets the user walk through folders while a pattern hides
// files. A folder that cannot be read leaves the list empty.
void FillList(FileDialog& d) {
    HWND list = GetDlgItem(d.dlg, lst1);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    std::vector<std::u16string> folders, files;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(Join(d.folder, u"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::u16string name(fd.cFileName);
            if (name == u"." || name == u"..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                folders.push_back(name);
            else if (MatchesAny(Patterns(d), name))
                files.push_back(name);
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    auto byName = [](const std::u16string& a, const std::u16string& b) {
        return lstrcmpiW(a.c_str(), b.c_str()) < 0;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    for (const auto& f : folders) {
        auto i = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
        // Item data 1 marks a folder and files keep the default 0. SelectionChanged,
        // SelectedFolderItem and DrawEntry tell the two apart by this value alone.
        SendMessageW(list, LB_SETITEMDATA, i, 1);
    }
    for (const auto& f : files)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
}

// The folder combo: the drives, and the current folder's chain below its drive.
void FillFolders(FileDialog& d) {
    HWND combo = GetDlgItem(d.dlg, cmb2);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    std::vector<std::u16string> chain;
    // Climbs from the current folder with FolderOf, putting each parent in front, so the chain
    // runs from the topmost folder down. The climb ends when FolderOf gives nothing or the same
    // path again; without that test a root that is its own parent would loop for ever.
    for (std::u16string f = d.folder; !f.empty();) {
        chain.insert(chain.begin(), f);
        std::u16string up = FolderOf(f);
        if (up == f || up.empty()) break;
        f = up;
    }
    int select = 0;
    for (const char16_t* drive : {u"C:\\", u"Z:\\"}) {
        // Clearing bit 0x20 folds ASCII case: 'c' (0x63) and 'C' (0x43) both give 0x43, so a
        // folder typed as "c:\music" still matches the C drive.
        bool ours = !chain.empty() && (chain[0][0] & ~0x20) == (drive[0] & ~0x20);
        if (!ours) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(drive));
            continue;
        }
        for (const auto& f : chain) {
            auto i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
            // Each chain entry overwrites the last index, so the selection ends on the deepest
            // one, the current folder. The entries are full paths, which lets the cmb2 handler
            // pass the chosen text straight to ChangeFolder.
            select = static_cast<int>(i);
        }
    }
    SendMessageW(combo, CB_SETCURSEL, select, 0);
}

// The folder is stored first because both fills read it, and the hook is told last, so a hook that
// asks for the folder or looks at the list finds the new state. Typed wildcards stay in force
// across the change.
void ChangeFolder(FileDialog& d, const std::u16string& folder) {
    d.folder = Full(folder);
    FillFolders(d);
    FillList(d);
    NotifyHook(d, CDN_FOLDERCHANGE);
}

bool Multi(const FileDialog& d) {
    return d.ofn.Flags & OFN_ALLOWMULTISELECT;
}

// The list's selection into the name field.
void SelectionChanged(FileDialog& d) {
    HWND list = GetDlgItem(d.dlg, lst1);
    std::vector<std::u16string> names;
    int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // A multiple-selection list has to be asked item by item; a single-selection one has just
        // its current item.
        bool selected = Multi(d) ? SendMessageW(list, LB_GETSEL, i, 0) > 0
                                 : SendMessageW(list, LB_GETCURSEL, 0, 0) == i;
        // Folders are passed over, so a name field the user has filled stays as it is when only a
        // folder is selected.
        if (selected && !SendMessageW(list, LB_GETITEMDATA, i, 0))
            names.push_back(ItemText(list, i, LB_GETTEXTLEN, LB_GETTEXT));
    }
    if (!names.empty()) {
        std::u16string text;
        if (names.size() == 1) {
            text = names[0];
        } else {
            // Several names are each put in quotes with a space between, as in "a.wav" "b.wav", so
            // names that hold spaces stay apart. Accept later hands this text to SplitNames.
            for (const auto& name : names) text += (text.empty() ? u"\"" : u" \"") + name + u"\"";
        }
        SetDlgItemTextW(d.dlg, edt1, text.c_str());
    }
    NotifyHook(d, CDN_SELCHANGE);
}

// The index of the folder the user means to enter, or -1 for a file or no selection.
int SelectedFolderItem(FileDialog& d) {
    HWND list = GetDlgItem(d.dlg, lst1);
    int i = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
    if (!Multi(d)) i = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    if (i < 0 || !SendMessageW(list, LB_GETITEMDATA, i, 0)) return -1;
    // In a multiple-selection list the caret stays on an item even after it is deselected, so the
    // selection is checked too. The comparison with <= 0 also catches the error answer of an empty
    // list, whose item data reads as -1 and so passes the test above.
    if (Multi(d) && SendMessageW(list, LB_GETSEL, i, 0) <= 0) return -1;
    return i;
}

std::u16string DefaultExtension(const FileDialog& d) {
    return DefaultExtensionOf(d.defExt);
}

// Checks one typed name; its full path, or nothing when the user was told why not.
bool CheckName(FileDialog& d, const std::u16string& name, std::u16string* out) {
    if (HasInvalidCharacters(name)) {
        Message(d, name + u"\nThe file name is not valid.", MB_OK | MB_ICONWARNING);
        return false;
    }
    std::u16string full = Join(d.folder, name);
    std::u16string ext = DefaultExtension(d);
    // The extension is added before any test on the disk, so those tests look at the path that
    // will be returned: "kick" with the default "wav" is checked as "kick.wav". A name that
    // already has an extension, or that is an existing folder, is left alone.
    if (ExtensionAt(name) == std::u16string::npos && !ext.empty() && !IsFolder(full))
        full += u"." + ext;
    full = Full(full);
    DWORD flags = d.ofn.Flags;
    bool exists = Exists(full);
    // Requiring the file implies requiring its folder, so either flag brings this test. It comes
    // before the file test so that the user hears about the wrong folder rather than a missing
    // file.
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(FolderOf(full))) {
        Message(d, name + u"\nPath does not exist.\nCheck the path and try again.",
                MB_OK | MB_ICONWARNING);
        return false;
    }
    if ((flags & OFN_FILEMUSTEXIST) && !exists) {
        Message(d, name + u"\nFile not found.\nCheck the file name and try again.",
                MB_OK | MB_ICONWARNING);
        return false;
    }
    // The question is the last operand, so it is asked only when all the other conditions hold.
    // Any answer but Yes refuses the name.
    if (!d.save && (flags & OFN_CREATEPROMPT) && !exists &&
        Message(d, name + u"\nThis file does not exist.\nDo you want to create it?",
                MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (exists && (flags & OFN_NOREADONLYRETURN) && (Attributes(full) & FILE_ATTRIBUTE_READONLY)) {
        Message(d,
                name + u"\nThis file is set to read-only.\nTry again with a different file name.",
                MB_OK | MB_ICONWARNING);
        return false;
    }
    // Asked after the read-only test, so nobody is asked to replace a file that would then be
    // refused. The out path is written only once every test has passed.
    if (d.save && exists && (flags & OFN_OVERWRITEPROMPT) &&
        Message(d, NameOf(full) + u" already exists.\nDo you want to replace it?",
                MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    *out = full;
    return true;
}

// Handles OK, and a double click that is not on a folder. It may show a message, enter a folder,
// filter the list or end the dialog; only the last stores an answer, and every other way out
// leaves the dialog open.
void Accept(FileDialog& d) {
    std::u16string typed = WindowText(GetDlgItem(d.dlg, edt1));
    std::vector<std::u16string> names;
    if (!SplitNames(typed, &names) || (names.size() > 1 && !Multi(d))) {
        Message(d, typed + u"\nThe file name is not valid.", MB_OK | MB_ICONWARNING);
        return;
    }
    // With nothing typed, OK enters the selected folder, or does nothing if there is none.
    if (names.empty()) {
        int i = SelectedFolderItem(d);
        if (i >= 0)
            ChangeFolder(
                d, Join(d.folder, ItemText(GetDlgItem(d.dlg, lst1), i, LB_GETTEXTLEN, LB_GETTEXT)));
        return;
    }
    if (names.size() == 1) {
        const std::u16string& one = names[0];
        // Wildcards are dealt with before CheckName, which judges names of real files. Only the
        // folder part is tested for bad characters here.
        if (HasWildcards(one) && !HasInvalidCharacters(FolderOf(one))) {
            // A pattern filters the list (in its folder, when it names one).
            std::u16string folder = FolderOf(one);
            // For "Loops\*.wav" the dialog moves to Loops and lists "*.wav" there. If Loops is not
            // a folder, the pattern is applied to the current folder instead.
            if (!folder.empty() && IsFolder(Join(d.folder, folder)))
                d.folder = Full(Join(d.folder, folder));
            // Replaces the patterns of the chosen type until the user picks a type again, which
            // clears this list.
            d.typedPatterns = {NameOf(one)};
            FillFolders(d);
            FillList(d);
            return;
        }
        std::u16string full = Join(d.folder, one);
        if (!HasInvalidCharacters(one) && IsFolder(full)) {
            ChangeFolder(d, full);
            // The name has been used up; left in the field, it would be looked up again inside the
            // new folder at the next OK.
            SetDlgItemTextW(d.dlg, edt1, u"");
            return;
        }
    }
    std::vector<std::u16string> paths;
    // All names are checked before any result is stored, and the first refusal stops the loop, so
    // a list with one bad name returns nothing.
    for (const auto& name : names) {
        std::u16string full;
        if (!CheckName(d, name, &full)) return;
        paths.push_back(full);
    }
    d.resultNames.clear();
    // The answer has two shapes. One name is stored as a full path; several are stored as bare
    // names with the dialog's folder beside them, such as "C:\Music" with "a.wav" and "b.wav".
    if (paths.size() == 1) {
        d.resultFolder = FolderOf(paths[0]);
        d.resultNames = {paths[0]};
    } else {
        d.resultFolder = d.folder;
        for (const auto& p : paths) d.resultNames.push_back(NameOf(p));
    }
    d.readOnly = IsDlgButtonChecked(d.dlg, chx1) == BST_CHECKED;
    // The answer is complete before the hook is asked. A nonzero reply keeps the dialog open, and
    // the next successful OK overwrites what was stored here.
    if (NotifyHook(d, CDN_FILEOK)) return;
    d.ended = true;
    EndDialog(d.dlg, IDOK);
}

// Creates one control from a place given in dialog units, which MapDialogRect turns into pixels
// for the dialog's font. A window made this way does not take over the dialog's font, so it is
// sent on by hand.
HWND Make(FileDialog& d, LPCWSTR cls, LPCWSTR text, int id, DWORD style, int x, int y, int cx,
          int cy, DWORD ex = 0) {
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(d.dlg, &r);
    HWND h = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, d.dlg,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    SendMessageW(h, WM_SETFONT, SendMessageW(d.dlg, WM_GETFONT, 0, 0), FALSE);
    return h;
}

// The size of the standard area in dialog units, used both for the window's template and for
// placing the child in MakeChild. It must cover all that MakeControls makes: the list ends at 7 +
// 266 = 273 across, and the Help button at 148 + 14 = 162 down.
constexpr int kStdCx = 280, kStdCy = 166;

// The order of creation is the Tab order. Each label is made just before its control, because a
// label's & key moves the focus to the next control that can take it.
void MakeControls(FileDialog& d) {
    DWORD tab = WS_TABSTOP;
    Make(d, u"Static", u"Look &in:", stc4, SS_LEFT, 7, 6, 40, 8);
    Make(d, u"ComboBox", u"", cmb2, CBS_DROPDOWNLIST | WS_VSCROLL | tab, 50, 4, 150, 100);
    Make(d, u"Button", u"Up", kUpId, BS_PUSHBUTTON | tab, 205, 4, 30, 13);
    // Owner drawing lets DrawEntry paint the folder mark, and LBS_HASSTRINGS makes the list still
    // keep the texts that ItemText reads. LBS_SORT is left out, since sorting would mix the
    // folders with the files.
    DWORD listStyle = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                      WS_VSCROLL | WS_BORDER | tab;
    if (Multi(d)) listStyle |= LBS_EXTENDEDSEL;
    Make(d, u"ListBox", u"", lst1, listStyle, 7, 22, 266, 90);
    Make(d, u"Static", u"File &name:", stc3, SS_LEFT, 7, 118, 50, 8);
    Make(d, u"Edit", u"", edt1, ES_AUTOHSCROLL | WS_BORDER | tab, 60, 116, 150, 12);
    Make(d, u"Button", d.save ? u"&Save" : u"&Open", IDOK, BS_DEFPUSHBUTTON | tab, 218, 116, 55,
         14);
    Make(d, u"Static", d.save ? u"Save as &type:" : u"Files of &type:", stc2, SS_LEFT, 7, 134, 50,
         8);
    Make(d, u"ComboBox", u"", cmb1, CBS_DROPDOWNLIST | WS_VSCROLL | tab, 60, 132, 150, 100);
    Make(d, u"Button", u"Cancel", IDCANCEL, BS_PUSHBUTTON | tab, 218, 132, 55, 14);
    HWND readOnly =
        Make(d, u"Button", u"Open as &read-only", chx1, BS_AUTOCHECKBOX | tab, 60, 148, 100, 10);
    // The box is hidden rather than left out, so Accept can still read it, and a check set by
    // OFN_READONLY counts even when the box is not seen.
    if (d.ofn.Flags & OFN_HIDEREADONLY) ShowWindow(readOnly, SW_HIDE);
    if (d.ofn.Flags & OFN_READONLY) CheckDlgButton(d.dlg, chx1, BST_CHECKED);
    HWND help = Make(d, u"Button", u"&Help", pshHelp, BS_PUSHBUTTON | tab, 218, 148, 55, 14);
    if (!(d.ofn.Flags & OFN_SHOWHELP)) ShowWindow(help, SW_HIDE);
    HWND types = GetDlgItem(d.dlg, cmb1);
    // Labels go in with the same order as d.filters, so the combo's index can be used directly as
    // d.type.
    for (const auto& f : d.filters)
        SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.label.c_str()));
    SendMessageW(types, CB_SETCURSEL, d.type, 0);
}

// Stands in when the program gives a template without a hook; FALSE leaves each message to the
// default handling.
INT_PTR CALLBACK NoHook(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The program's template and hook: a child dialog beside the standard controls, below them or,
// when it holds control stc32, round them at that control's place.
void MakeChild(FileDialog& d) {
    // A dialog template without items, for a hook that comes without a template of its own. After
    // the two style words, the zeros give no extended style, no items, an empty rectangle, no
    // menu, the standard class and no title.
    static const WORD empty[] = {LOWORD(WS_CHILD | DS_CONTROL),
                                 HIWORD(WS_CHILD | DS_CONTROL),
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0};
    const void* tmpl = d.childTemplate;
    bool hook = (d.ofn.Flags & OFN_ENABLEHOOK) && d.ofn.lpfnHook;
    if (!tmpl && !hook) return;
    if (!tmpl) tmpl = empty;
    auto proc = hook ? reinterpret_cast<DLGPROC>(d.ofn.lpfnHook) : NoHook;
    // The hook gets the caller's own record at WM_INITDIALOG, not the widened copy in d.ofn.
    auto param = reinterpret_cast<LPARAM>(d.caller);
    auto t = static_cast<LPCDLGTEMPLATE>(tmpl);
    // The A or W call decides whether the hook's window receives its text messages in ANSI or wide
    // form, so it has to follow the caller's record.
    d.child = d.ansi ? CreateDialogIndirectParamA(d.ofn.hInstance, t, d.dlg, proc, param)
                     : CreateDialogIndirectParamW(d.ofn.hInstance, t, d.dlg, proc, param);
    if (!d.child) return;
    // Lets Tab and the access keys reach the controls inside the child as if they belonged to the
    // dialog.
    SetWindowLongW(d.child, GWL_EXSTYLE,
                   GetWindowLongW(d.child, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    RECT std{0, 0, kStdCx, kStdCy};
    MapDialogRect(d.dlg, &std);
    RECT child;
    GetWindowRect(d.child, &child);
    int cx = child.right - child.left, cy = child.bottom - child.top;
    int width, height;
    // With stc32 present, the child spans the whole window from its corner and the standard
    // controls move by the placeholder's offset. If stc32 lies at (100, 20) in pixels, each one
    // shifts right by 100 and down by 20, and the window becomes at least 100 + std.right wide.
    if (HWND place = GetDlgItem(d.child, stc32)) {
        RECT at;
        GetWindowRect(place, &at);
        MapWindowPoints(nullptr, d.child, reinterpret_cast<POINT*>(&at), 2);
        for (HWND c = GetWindow(d.dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            // The child is itself among the dialog's children, and it must stay at the origin for
            // the offsets to hold.
            if (c == d.child) continue;
            RECT r;
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, d.dlg, reinterpret_cast<POINT*>(&r), 2);
            SetWindowPos(c, nullptr, r.left + at.left, r.top + at.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // The child now lies under the standard controls' area, so it goes to the bottom of the Z
        // order; above them it would cover them and take their clicks.
        SetWindowPos(d.child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        width = std::max<int>(cx, at.left + std.right);
        height = std::max<int>(cy, at.top + std.bottom);
    } else {
        SetWindowPos(d.child, nullptr, 0, std.bottom, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        width = std::max<int>(cx, std.right);
        height = std.bottom + cy;
    }
    // The sizes so far are of the client area; the caption and borders are added before the window
    // is resized.
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(d.dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(d.dlg, GWL_EXSTYLE)));
    SetWindowPos(d.dlg, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(d.child, SW_SHOWNA);
}

// The order matters: the property comes first so that messages find their state, the controls
// exist before they are filled, and the child comes after them because MakeChild may move them.
// The hook hears CDN_INITDONE only when everything is in place, then CDN_FOLDERCHANGE for the
// starting folder.
void Init(HWND dlg, FileDialog& d) {
    d.dlg = dlg;
    SetPropW(dlg, kProp, &d);
    SetWindowTextW(dlg, d.title.c_str());
    MakeControls(d);
    d.folder = Full(d.folder);
    FillFolders(d);
    FillList(d);
    SetDlgItemTextW(dlg, edt1, d.initialName.c_str());
    MakeChild(d);
    NotifyHook(d, CDN_INITDONE);
    NotifyHook(d, CDN_FOLDERCHANGE);
}

// Copies a text to a CDM_ caller's buffer (ANSI for an ANSI dialog); the size it needs.
LRESULT Give(const FileDialog& d, const std::u16string& text, WPARAM size, LPARAM buffer) {
    if (d.ansi) {
        // The length -1 makes the count include the terminator, so n is the full size needed.
        int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string a(static_cast<size_t>(std::max(n, 1)), '\0');
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, a.data(), n, nullptr, nullptr);
        if (buffer && size >= static_cast<WPARAM>(n))
            memcpy(reinterpret_cast<char*>(buffer), a.data(), n);
        return n;
    }
    // Room for the terminator is required: "kick.wav" has 8 units, so the size must be at least 9,
    // and 9 is returned. A buffer that is null or too small is left untouched, and the caller
    // still learns the size.
    if (buffer && size > text.size())
        memcpy(reinterpret_cast<WCHAR*>(buffer), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return static_cast<LRESULT>(text.size() + 1);
}

// A list entry: a folder gets a small folder mark before its name, so it stands out from the
// files.
void DrawEntry(const DRAWITEMSTRUCT& dis) {
    // An empty list that has the focus asks for item -1 to be drawn; there is no text to fetch for
    // it.
    if (dis.itemID == static_cast<UINT>(-1)) return;
    bool selected = dis.itemState & ODS_SELECTED;
    RECT r = dis.rcItem;
    FillRect(dis.hDC, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    bool folder = dis.itemData != 0;
    RECT mark{r.left + 2, r.top + 3, r.left + 14, r.bottom - 3};
    if (folder) {
        HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 128));
        FillRect(dis.hDC, &mark, yellow);
        // This brush was created here and must be freed at each draw, while those from
        // GetSysColorBrush belong to the system and must not be.
        DeleteObject(yellow);
        FrameRect(dis.hDC, &mark, GetSysColorBrush(COLOR_BTNTEXT));
    }
    std::u16string text =
        ItemText(dis.hwndItem, static_cast<int>(dis.itemID), LB_GETTEXTLEN, LB_GETTEXT);
    RECT t = r;
    // Files are indented as well, so all names line up to the right of the 12-pixel mark.
    t.left += 18;
    SetBkMode(dis.hDC, TRANSPARENT);
    SetTextColor(dis.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // DT_NOPREFIX draws an & in a file name as it is instead of underlining the next letter.
    DrawTextW(dis.hDC, text.c_str(), -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (dis.itemState & ODS_FOCUS) DrawFocusRect(dis.hDC, &r);
}

// A dialog procedure's return value only says whether the message was handled. The answer the
// sender sees has to be put in DWLP_MSGRESULT, with TRUE returned.
INT_PTR Result(HWND dlg, LRESULT value) {
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR CALLBACK FileDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        Init(dlg, *reinterpret_cast<FileDialog*>(lp));
        SetFocus(GetDlgItem(dlg, edt1));
        // FALSE keeps the focus just set on the name field; TRUE would let the system choose a
        // control.
        return FALSE;
    }
    // Messages arrive before WM_INITDIALOG has stored the state, and these go to the default
    // handling.
    FileDialog* d = DialogOf(dlg);
    if (!d) return FALSE;
    switch (msg) {
        case WM_DRAWITEM:
            if (wp != lst1) return FALSE;
            DrawEntry(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK:
                    Accept(*d);
                    return TRUE;
                case IDCANCEL:
                    d->ended = true;
                    EndDialog(dlg, IDCANCEL);
                    return TRUE;
                case pshHelp:
                    NotifyHook(*d, CDN_HELP);
                    if (d->ofn.hwndOwner)
                        SendMessageW(d->ofn.hwndOwner, RegisterWindowMessageW(HELPMSGSTRINGW),
                                     reinterpret_cast<WPARAM>(dlg),
                                     reinterpret_cast<LPARAM>(d->caller));
                    return TRUE;
                case kUpId: {
                    std::u16string up = FolderOf(d->folder);
                    // At a root the parent is empty or the folder itself, and the button does
                    // nothing.
                    if (!up.empty() && up != d->folder) ChangeFolder(*d, up);
                    return TRUE;
                }
                case lst1:
                    if (HIWORD(wp) == LBN_SELCHANGE) {
                        SelectionChanged(*d);
                    } else if (HIWORD(wp) == LBN_DBLCLK) {
                        // A double click on a folder enters it; on a file it acts as OK, with the
                        // name the selection has put in the field.
                        int i = SelectedFolderItem(*d);
                        if (i >= 0)
                            ChangeFolder(*d, Join(d->folder, ItemText(GetDlgItem(dlg, lst1), i,
                                                                      LB_GETTEXTLEN, LB_GETTEXT)));
                        else
                            Accept(*d);
                    }
                    return TRUE;
                case cmb1:
                    if (HIWORD(wp) == CBN_SELCHANGE) {
                        d->type = static_cast<int>(
                            SendMessageW(GetDlgItem(dlg, cmb1), CB_GETCURSEL, 0, 0));
                        d->typedPatterns.clear();
                        // The record counts filters from 1, so type 0 is stored as 1. It is
                        // written to the caller's record before CDN_TYPECHANGE, so the hook can
                        // read the new choice there.
                        DWORD index = static_cast<DWORD>(d->type + 1);
                        if (d->ansi)
                            static_cast<OPENFILENAMEA*>(d->caller)->nFilterIndex = index;
                        else
                            static_cast<OPENFILENAMEW*>(d->caller)->nFilterIndex = index;
                        FillList(*d);
                        NotifyHook(*d, CDN_TYPECHANGE);
                    }
                    return TRUE;
                case cmb2:
                    if (HIWORD(wp) == CBN_SELCHANGE) {
                        HWND combo = GetDlgItem(dlg, cmb2);
                        int i = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
                        std::u16string to = ItemText(combo, i, CB_GETLBTEXTLEN, CB_GETLBTEXT);
                        // With no selection the text comes back empty and the folder stays.
                        if (!to.empty()) ChangeFolder(*d, to);
                    }
                    return TRUE;
                default:
                    return FALSE;
            }
        // In the CDM_ messages that fetch a text, wp is the buffer's size in characters and lp the
        // buffer; Give answers with the size needed.
        case CDM_GETSPEC:
            return Result(dlg, Give(*d, WindowText(GetDlgItem(dlg, edt1)), wp, lp));
        case CDM_GETFILEPATH: {
            std::vector<std::u16string> names;
            std::u16string typed = WindowText(GetDlgItem(dlg, edt1));
            if (!SplitNames(typed, &names)) return Result(dlg, -1);
            // One typed name gives its full path; none or several give the folder alone.
            std::u16string path = names.size() == 1 ? Join(d->folder, names[0]) : d->folder;
            return Result(dlg, Give(*d, path, wp, lp));
        }
        case CDM_GETFOLDERPATH:
            return Result(dlg, Give(*d, d->folder, wp, lp));
        case CDM_SETCONTROLTEXT:
            if (d->ansi)
                SetDlgItemTextA(dlg, static_cast<int>(wp), reinterpret_cast<LPCSTR>(lp));
            else
                SetDlgItemTextW(dlg, static_cast<int>(wp), reinterpret_cast<LPCWSTR>(lp));
            return Result(dlg, 0);
        case CDM_HIDECONTROL:
            ShowWindow(GetDlgItem(dlg, static_cast<int>(wp)), SW_HIDE);
            return Result(dlg, 0);
        case CDM_SETDEFEXT:
            if (!lp)
                d->defExt.clear();
            else if (d->ansi) {
                const char* a = reinterpret_cast<const char*>(lp);
                d->defExt.assign(a, a + strlen(a));
            } else
                d->defExt = reinterpret_cast<LPCWSTR>(lp);
            return Result(dlg, 0);
        case WM_NCDESTROY:
            // From here on DialogOf answers null for this window, so a late message cannot reach a
            // FileDialog that may be gone.
            RemovePropW(dlg, kProp);
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

// Strips leading stars and dots only. "*.*" comes down to nothing, in which case CheckName adds no
// extension.
std::u16string DefaultExtensionOf(const std::u16string& defExt) {
    // A default extension given as a pattern ("*.WAV") means the extension it names, not a
    // name ending in ".*.WAV".
    std::u16string ext = defExt;
    while (!ext.empty() && (ext[0] == u'*' || ext[0] == u'.')) ext.erase(ext.begin());
    return ext;
}

FileDialog* DialogOf(HWND hwnd) {
    return hwnd ? static_cast<FileDialog*>(GetPropW(hwnd, kProp)) : nullptr;
}

// Without a living child the answer is 0, which Accept takes as consent. The call returns only
// after the hook has answered, so the record can live on the stack.
LRESULT NotifyHook(FileDialog& d, UINT code) {
    if (!d.child || !IsWindow(d.child)) return 0;
    // The A and W records differ only in their pointers' types.
    OFNOTIFYW n{};
    n.hdr.hwndFrom = d.dlg;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    // The hook sees the caller's own record, so what it changes there does not reach the copy in
    // d.ofn.
    n.lpOFN = static_cast<OPENFILENAMEW*>(d.caller);
    return SendMessageW(d.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Builds a dialog template in memory, word by word in the order the system reads it, and runs it
// modally. The call returns when EndDialog has been called, so d outlives the window that points
// to it.
INT_PTR RunFileDialog(FileDialog& d) {
    std::vector<WORD> t;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT |
                  WS_CLIPCHILDREN;
    t.push_back(LOWORD(style)), t.push_back(HIWORD(style));
    t.push_back(LOWORD(WS_EX_CONTROLPARENT)), t.push_back(HIWORD(WS_EX_CONTROLPARENT));
    t.push_back(0);  // no items: the controls are made at WM_INITDIALOG
    t.push_back(0), t.push_back(0), t.push_back(kStdCx), t.push_back(kStdCy);
    // No menu, the standard class and an empty title; Init sets the real title.
    t.push_back(0), t.push_back(0), t.push_back(0);
    // DS_SETFONT makes the system expect a point size and a face name here. This font also sets
    // the scale of all dialog units used in this window.
    t.push_back(8);
    for (char16_t c : std::u16string(u"MS Sans Serif")) t.push_back(c);
    t.push_back(0);
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(t.data()),
                                   d.ofn.hwndOwner, FileDialogProc, reinterpret_cast<LPARAM>(&d));
}

}  // namespace zel::comdlg
