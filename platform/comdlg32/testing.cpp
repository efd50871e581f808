// The test harness's hands on the file dialogs.
#include "zel/filedialog_testing.h"

#include "filedlg.h"

namespace zel::comdlg::testing {

namespace {

std::u16string Text(HWND h) {
    int n = GetWindowTextLengthW(h);
    // One character more than the length, because GetWindowTextW also writes a closing zero; the
    // resize then cuts to what was really copied.
    std::u16string s(static_cast<size_t>(std::max(n, 0)) + 1, u'\0');
    s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), n + 1)));
    return s;
}

std::vector<std::u16string> Listed(HWND dialog, bool folders) {
    std::vector<std::u16string> out;
    HWND list = GetDlgItem(dialog, lst1);
    int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // Folders and files share one list box, and an item's data tells them apart: nonzero marks
        // a folder.
        if ((SendMessageW(list, LB_GETITEMDATA, i, 0) != 0) != folders) continue;
        LRESULT len = SendMessageW(list, LB_GETTEXTLEN, i, 0);
        // LB_GETTEXT writes a closing zero after the text, so the buffer has room for it until the
        // resize.
        std::u16string s(static_cast<size_t>(len) + 1, u'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(len));
        out.push_back(s);
    }
    return out;
}

// Sends what the control itself would send to its parent. SendMessageW returns only when the
// dialog has dealt with it, so a test can read the new state on its next line.
void Command(HWND dialog, int id, WORD code = BN_CLICKED) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

bool IsFileDialog(HWND hwnd) {
    return DialogOf(hwnd) != nullptr;
}

std::u16string ShownFolder(HWND dialog) {
    FileDialog* d = DialogOf(dialog);
    // Read from the dialog's own state, not from a control; empty when the window is no file
    // dialog.
    return d ? d->folder : u"";
}

std::vector<std::u16string> ShownFolders(HWND dialog) {
    return Listed(dialog, true);
}

std::vector<std::u16string> ShownFiles(HWND dialog) {
    return Listed(dialog, false);
}

std::vector<std::u16string> FileTypes(HWND dialog) {
    std::vector<std::u16string> out;
    HWND combo = GetDlgItem(dialog, cmb1);
    int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        LRESULT len = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
        std::u16string s(static_cast<size_t>(len) + 1, u'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(len));
        out.push_back(s);
    }
    return out;
}

// Counts from 0, and is CB_ERR (-1) when nothing is chosen; nFilterIndex in the caller's record
// counts from 1.
int ChosenFileType(HWND dialog) {
    return static_cast<int>(SendMessageW(GetDlgItem(dialog, cmb1), CB_GETCURSEL, 0, 0));
}

std::u16string TypedName(HWND dialog) {
    return Text(GetDlgItem(dialog, edt1));
}

void TypeFileName(HWND dialog, const std::u16string& text) {
    SetDlgItemTextW(dialog, edt1, text.c_str());
}

void TypeFileNames(HWND dialog, const std::vector<std::u16string>& names) {
    std::u16string text;
    // Builds the form SplitNames reads: one.wav and two.WAV become "one.wav" "two.WAV", with a
    // space between the pairs of quotes.
    for (const auto& n : names) text += (text.empty() ? u"\"" : u" \"") + n + u"\"";
    TypeFileName(dialog, text);
}

void ChooseFileType(HWND dialog, int index) {
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would cause is
    // sent by hand.
    SendMessageW(GetDlgItem(dialog, cmb1), CB_SETCURSEL, index, 0);
    Command(dialog, cmb1, CBN_SELCHANGE);
}

void PressOk(HWND dialog) {
    Command(dialog, IDOK);
}

void PressCancel(HWND dialog) {
    Command(dialog, IDCANCEL);
}

bool FileDialogEnded(HWND dialog) {
    FileDialog* d = DialogOf(dialog);
    // A window that no longer has a dialog behind it counts as ended too.
    return !d || d->ended;
}

}  // namespace zel::comdlg::testing
