// The open and save dialogs answered as a user does, on files of the machine: filtering by
// type and by typed wildcards, entering folders, two files chosen at once, names refused with
// the system's messages, a save that asks before replacing, a child template and its hook.
#include <cderr.h>
#include <commdlg.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../user32/tests/dialog_template.h"
#include "zel/filedialog_testing.h"
#include "zel/testing.h"

using namespace zel::comdlg::testing;
using zel::user::testing::SetModalHandler;

namespace {

// The literal's own closing zero follows the written one, and together they make the empty string
// that ends the list.
const char16_t kFilter[] = u"WAV Files (*.WAV)\0*.WAV\0All Files (*.*)\0*.*\0";

void MakeFile(const std::u16string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    // A failed ASSERT returns from this helper only; SetUp would go on without the file.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The file was opened with no sharing, so it must be closed before the dialog or a later call
    // can open it.
    CloseHandle(h);
}

// Every text a message box shows, joined.
std::u16string BoxText(HWND box) {
    std::u16string all;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        WCHAR buf[512] = {};
        GetWindowTextW(c, buf, 512);
        all += buf;
        // The bar keeps a search from matching across the texts of two controls.
        all += u"|";
    }
    return all;
}

// Runs every modal window of a test through one handler. File dialogs go to the test's answer
// function; any other window is taken for a message box, whose text is kept in boxes and which is
// closed with boxAnswer.
struct FileDialogTest : ::testing::Test {
    WCHAR file[260] = {};
    OPENFILENAMEW ofn{};
    std::vector<std::u16string> boxes;  // texts of the message boxes shown
    // Read when a box comes up, so a test sets it before the press that causes the box.
    UINT boxAnswer = IDOK;
    std::function<void(HWND)> answer;

    void SetUp() override {
        // CreateDirectoryW fails when the folder exists, so each test has to start without
        // C:\Samples.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Samples", nullptr));
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Samples\\Sub", nullptr));
        MakeFile(u"C:\\Samples\\one.wav");
        MakeFile(u"C:\\Samples\\two.WAV");
        MakeFile(u"C:\\Samples\\notes.txt");
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = kFilter;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        ofn.lpstrInitialDir = u"C:\\Samples";
        ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
        // Entered again while answer is still running: a press of OK may bring up a message box,
        // and that box is answered before the press returns.
        SetModalHandler([this](HWND modal) {
            if (IsFileDialog(modal)) {
                if (answer) answer(modal);
                // A dialog the test leaves open is cancelled here, since its call would otherwise
                // not return. Such tests therefore expect FALSE from the call.
                if (!FileDialogEnded(modal)) PressCancel(modal);
                return;
            }
            boxes.push_back(BoxText(modal));
            SendMessageW(modal, WM_COMMAND, boxAnswer, 0);
        });
    }
    // The handler holds a pointer to this fixture and has to go before the fixture does.
    void TearDown() override { SetModalHandler(nullptr); }
};

TEST_F(FileDialogTest, OpenShowsTheFolderFilteredByTypeAndReturnsTwoFiles) {
    ofn.Flags |= OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    answer = [&](HWND dlg) {
        EXPECT_EQ(ShownFolder(dlg), u"C:\\Samples");
        EXPECT_EQ(ShownFolders(dlg), std::vector<std::u16string>{u"Sub"});
        EXPECT_EQ(ShownFiles(dlg), (std::vector<std::u16string>{u"one.wav", u"two.WAV"}));
        EXPECT_EQ(FileTypes(dlg),
                  (std::vector<std::u16string>{u"WAV Files (*.WAV)", u"All Files (*.*)"}));
        // Folders are marked as such in the list.
        HWND list = GetDlgItem(dlg, lst1);
        RECT folder{};
        // Item 0 is the folder Sub. The point 8 pixels in, halfway down the row, lies on the
        // folder's mark and has to be its light yellow.
        SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&folder));
        EXPECT_EQ(
            zel::user::testing::PixelAt(list, folder.left + 8, (folder.top + folder.bottom) / 2),
            RGB(255, 255, 128));
        // Index 1 is the second type, "All Files". The caller's nFilterIndex, which counts from 1,
        // must read 2 while the dialog is still open.
        ChooseFileType(dlg, 1);
        EXPECT_EQ(ShownFiles(dlg),
                  (std::vector<std::u16string>{u"notes.txt", u"one.wav", u"two.WAV"}));
        EXPECT_EQ(ofn.nFilterIndex, 2u);
        TypeFileNames(dlg, {u"one.wav", u"two.WAV"});
        PressOk(dlg);
        EXPECT_TRUE(FileDialogEnded(dlg));
    };
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    // The folder's 10 characters and their zero come first, so the first name starts at 11.
    EXPECT_EQ(ofn.nFileOffset, 11);
    // Several files come back as the folder and then each name, all zero-terminated, with one more
    // zero at the end: 11 + 8 + 8 + 1 = 28 characters. The length is given because a plain string
    // would stop at the first zero.
    EXPECT_EQ(std::u16string(file, 28), std::u16string(u"C:\\Samples\0one.wav\0two.WAV\0\0", 28));
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    EXPECT_TRUE(boxes.empty());

    // The same answer does not fit a small buffer: its first two bytes tell the size needed.
    ofn.nMaxFile = 12;
    // The first call left 2 here and its answer in the buffer. Both are reset, because the same
    // answer function runs again and expects to start with the WAV files.
    ofn.nFilterIndex = 1;
    file[0] = 0;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // The size is counted in characters, not bytes, and includes the closing zeros: the same 28 as
    // above.
    EXPECT_EQ(file[0], 28);
}

TEST_F(FileDialogTest, WhatIsTypedIsCheckedBeforeTheDialogCloses) {
    // The first two names close the dialog: "one" gets the default extension as the caller spelled
    // it, and "sub\..\TWO.wav" loses its detour but keeps its typed case. "*.txt" becomes the
    // filter and "Sub" is entered, both without a message. The last three each bring up one
    // message and leave folder and list as they were.
    struct Case {
        const char16_t* typed;
        const char16_t* path;     // the answer, or null when the dialog stays open
        const char16_t* message;  // part of the message shown, or null
        const char16_t* folder;   // the folder shown afterwards
        std::vector<std::u16string> files;
    } cases[] = {
        {u"one", u"C:\\Samples\\one.WAV", nullptr, nullptr, {}},
        {u"sub\\..\\TWO.wav", u"C:\\Samples\\TWO.wav", nullptr, nullptr, {}},
        {u"*.txt", nullptr, nullptr, u"C:\\Samples", {u"notes.txt"}},
        {u"Sub", nullptr, nullptr, u"C:\\Samples\\Sub", {}},
        {u"missing.wav",
         nullptr,
         u"missing.wav\nFile not found.",
         u"C:\\Samples",
         {u"one.wav", u"two.WAV"}},
        {u"Nowhere\\x.wav",
         nullptr,
         u"Path does not exist.",
         u"C:\\Samples",
         {u"one.wav", u"two.WAV"}},
        {u"bad|name.wav",
         nullptr,
         u"The file name is not valid.",
         u"C:\\Samples",
         {u"one.wav", u"two.WAV"}},
    };
    ofn.lpstrDefExt = u"*.WAV";  // as a pattern: the extension it names
    ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    for (const Case& c : cases) {
        // Copies each character into a byte, which is enough for these plain ASCII names, so that
        // a failure tells which case it was.
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        boxes.clear();
        // The buffer also gives the dialog its first name, so the answer of the case before must
        // not stay in it.
        file[0] = 0;
        bool ended = false;
        std::u16string folder;
        std::vector<std::u16string> files;
        answer = [&](HWND dlg) {
            TypeFileName(dlg, c.typed);
            PressOk(dlg);
            // These are read before the handler returns, because the fixture then cancels a dialog
            // that is still open and it would count as ended.
            ended = FileDialogEnded(dlg);
            folder = ShownFolder(dlg);
            files = ShownFiles(dlg);
        };
        BOOL ok = GetOpenFileNameW(&ofn);
        EXPECT_EQ(ok != FALSE, c.path != nullptr);
        EXPECT_EQ(ended, c.path != nullptr);
        if (c.path) {
            EXPECT_EQ(std::u16string(file), c.path);
            // "C:\Samples\" has 11 characters, so substr(11) is the bare name that nFileOffset
            // must point to.
            EXPECT_EQ(std::u16string(file + ofn.nFileOffset), std::u16string(c.path).substr(11));
            // nFileExtension points behind the dot, and one back includes it. Case is ignored
            // because one answer ends in .WAV and the other in .wav.
            EXPECT_EQ(lstrcmpiW(file + ofn.nFileExtension - 1, u".wav"), 0);
        } else {
            EXPECT_EQ(CommDlgExtendedError(), 0u);  // a cancel is no error
            EXPECT_EQ(folder, c.folder);
            EXPECT_EQ(files, c.files);
        }
        if (c.message) {
            // Stops the test before boxes[0] is read if no box came up.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.message), std::u16string::npos);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

// The hook of the save dialog's child: what it heard, and a first CDN_FILEOK it refuses.
std::vector<UINT> g_heard;
// The hook is a plain function and cannot capture, so it shares its state with the test through
// these globals. The test resets the count and the list of codes before it opens the dialog.
int g_refusals = 0;
std::u16string g_folderSeen;
LPARAM g_initParam = 0;

UINT_PTR CALLBACK SaveHook(HWND child, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // The dialog passes the caller's record here; the test compares the address with its own.
        g_initParam = lp;
        return TRUE;
    }
    if (msg != WM_NOTIFY) return FALSE;
    auto* n = reinterpret_cast<OFNOTIFYW*>(lp);
    g_heard.push_back(n->hdr.code);
    if (n->hdr.code == CDN_FILEOK) {
        WCHAR folder[MAX_PATH];
        // The hook gets the child's handle, while the CDM messages belong to the dialog above it.
        // The result counts the closing zero: 10 characters of "C:\Samples" and 1.
        EXPECT_EQ(SendMessageW(GetParent(child), CDM_GETFOLDERPATH, MAX_PATH,
                               reinterpret_cast<LPARAM>(folder)),
                  11);
        g_folderSeen = folder;
        if (g_refusals-- > 0) {
            // A dialog procedure's return value only says that the message was handled; the answer
            // itself travels in DWLP_MSGRESULT. Refusing takes both this nonzero value and the
            // TRUE below.
            SetWindowLongPtrW(child, DWLP_MSGRESULT, 1);
            return TRUE;
        }
    }
    return FALSE;
}

TEST_F(FileDialogTest, SaveAsksBeforeReplacingAndTheChildTemplateHasItsSay) {
    g_heard.clear();
    g_refusals = 1;
    dlgtest::Template child(WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_3DLOOK, 0, 0, 280, 30, u"",
                            u"MS Sans Serif");
    child.Button(u"Include samples", 2000, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 4, 100, 12);
    ofn.Flags |= OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
    // With OFN_ENABLETEMPLATEHANDLE the field carries the template in memory instead of a module,
    // hence the casts.
    ofn.hInstance = reinterpret_cast<HINSTANCE>(const_cast<DLGTEMPLATE*>(child.Get()));
    ofn.lpfnHook = SaveHook;
    ofn.lpstrTitle = u"Save Synth Bank To a File";
    std::vector<bool> endedAfter;
    answer = [&](HWND dlg) {
        WCHAR title[64];
        GetWindowTextW(dlg, title, 64);
        EXPECT_EQ(std::u16string(title), u"Save Synth Bank To a File");
        // The child lies below the standard controls.
        HWND box = nullptr;
        // GetDlgItem looks only at direct children, and the check box is a child of the template's
        // own window, so each child of the dialog is asked for it.
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (GetDlgItem(c, 2000)) box = GetDlgItem(c, 2000);
        ASSERT_TRUE(box);
        RECT boxRect, edit;
        GetWindowRect(box, &boxRect);
        GetWindowRect(GetDlgItem(dlg, edt1), &edit);
        EXPECT_GT(boxRect.top, edit.bottom);
        EXPECT_TRUE(IsWindowVisible(box));
        TypeFileName(dlg, u"one.wav");
        // Three presses follow. The first is stopped by No, before the hook is asked. The second
        // gets Yes but is refused by the hook. The third asks about replacing again, gets Yes, and
        // the hook lets it pass.
        boxAnswer = IDNO;  // do not replace
        PressOk(dlg);
        endedAfter.push_back(FileDialogEnded(dlg));
        boxAnswer = IDYES;  // replace, but the hook refuses once
        PressOk(dlg);
        endedAfter.push_back(FileDialogEnded(dlg));
        PressOk(dlg);
        endedAfter.push_back(FileDialogEnded(dlg));
    };
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(endedAfter, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(std::u16string(file), u"C:\\Samples\\one.wav");
    // Every press asks about replacing, the one after the hook's refusal too.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find(u"one.wav already exists.\nDo you want to replace it?"),
              std::u16string::npos);
    EXPECT_EQ(g_initParam, reinterpret_cast<LPARAM>(&ofn));
    EXPECT_EQ(g_folderSeen, u"C:\\Samples");
    // CDN_FILEOK is heard twice for three presses, since the answer No ends the first one earlier.
    EXPECT_EQ(g_heard, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_FILEOK, CDN_FILEOK}));
}

TEST_F(FileDialogTest, AChildWithThePlaceholderHoldsTheStandardControls) {
    dlgtest::Template child(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 0, 300, 220, u"",
                            u"MS Sans Serif");
    // The static control with the id stc32 marks where the standard controls go, here from 10, 40
    // in dialog units.
    child.Control(u"Static", u"", stc32, 0, 10, 40, 280, 166);
    ofn.Flags |= OFN_ENABLETEMPLATEHANDLE;
    ofn.hInstance = reinterpret_cast<HINSTANCE>(const_cast<DLGTEMPLATE*>(child.Get()));
    answer = [&](HWND dlg) {
        // Only the corner matters: the name field is expected 116 units below the placeholder's
        // top at 40. MapDialogRect turns the units into pixels of this dialog's font.
        RECT edit, place{10, 40 + 116, 0, 0};
        MapDialogRect(dlg, &place);
        GetWindowRect(GetDlgItem(dlg, edt1), &edit);
        // GetWindowRect gives screen coordinates, so both corners are moved into the dialog's
        // before comparing.
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&edit), 2);
        EXPECT_EQ(edit.top, place.top);
        RECT client, whole{0, 0, 300, 220};
        GetClientRect(dlg, &client);
        MapDialogRect(dlg, &whole);
        // The standard controls lie inside the child, so the dialog is as high as the template's
        // 220 units and gains nothing below.
        EXPECT_EQ(client.bottom, whole.bottom);
    };
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
}

TEST_F(FileDialogTest, BadRecordsAndNamesFailWithTheirCodes) {
    OPENFILENAMEW bad = ofn;
    bad.lStructSize = 20;
    EXPECT_FALSE(GetOpenFileNameW(&bad));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    bad = ofn;
    // The older, shorter record is accepted: the dialog opens, is cancelled, and the code goes
    // back to 0 from the size error before it.
    bad.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    answer = [](HWND dlg) { PressCancel(dlg); };
    EXPECT_FALSE(GetOpenFileNameW(&bad));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // 16 bytes are the 7 characters and their zero. The name is the dialog's starting text, and
    // the call fails on it with its own code.
    memcpy(file, u"a|b.wav", 16);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_INVALIDFILENAME));
    ofn.Flags |= OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = u"NoSuchTemplate";
    // The bad name is cleared so that the missing template is what fails.
    file[0] = 0;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_FINDRESFAILURE));
}

TEST_F(FileDialogTest, AnsiCallersGetAnsiAnswers) {
    char name[260] = "two";
    OPENFILENAMEA a{};
    a.lStructSize = sizeof a;
    a.lpstrFilter = "All\0*.*\0";
    a.lpstrFile = name;
    a.nMaxFile = sizeof name;
    char title[32];
    a.lpstrFileTitle = title;
    a.nMaxFileTitle = sizeof title;
    a.lpstrInitialDir = "c:\\samples";
    a.lpstrDefExt = "WAV";
    a.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
    answer = [](HWND dlg) {
        // The starting name reaches the field as the caller gave it, without the default
        // extension.
        EXPECT_EQ(TypedName(dlg), u"two");
        PressOk(dlg);
    };
    ASSERT_TRUE(GetOpenFileNameA(&a));
    // The drive letter comes back as a capital, while the folder keeps the caller's small letters.
    // The file is two.WAV because "two" got the default extension.
    EXPECT_STREQ(name, "C:\\samples\\two.WAV");
    EXPECT_STREQ(name + a.nFileOffset, "two.WAV");
    EXPECT_STREQ(title, "two.WAV");
    // The answer's extension is the default one, so the flag stays clear.
    EXPECT_FALSE(a.Flags & OFN_EXTENSIONDIFFERENT);
}

TEST(FileTitleTest, GivesTheNameOfAPath) {
    // A result of 0 means the title was copied and a negative one that the path names no file: one
    // case ends in a separator, the other holds a wildcard.
    struct Case {
        const char16_t* path;
        short result;
        const char16_t* title;
    } cases[] = {
        {u"C:\\Samples\\one.wav", 0, u"one.wav"},
        {u"one.wav", 0, u"one.wav"},
        {u"C:\\Samples\\", -1, nullptr},
        {u"C:\\a*.wav", -1, nullptr},
    };
    for (const Case& c : cases) {
        WCHAR out[32] = {};
        EXPECT_EQ(GetFileTitleW(c.path, out, 32), c.result);
        if (c.title) {
            EXPECT_EQ(std::u16string(out), c.title);
        }
    }
    WCHAR small[3];
    // A positive result is the room needed: 7 characters of "one.wav" and the zero make 8, more
    // than the 3 offered.
    EXPECT_EQ(GetFileTitleW(u"C:\\one.wav", small, 3), 8);
    char ansi[16];
    EXPECT_EQ(GetFileTitleA("Z:\\tmp\\x.zbf", ansi, 16), 0);
    EXPECT_STREQ(ansi, "x.zbf");
}

}  // namespace

namespace {

std::vector<UINT> g_hookCodes;
UINT g_helpMessages = 0;

UINT_PTR CALLBACK CustomisingHook(HWND child, UINT msg, WPARAM, LPARAM lp) {
    if (msg != WM_NOTIFY) return FALSE;
    auto* n = reinterpret_cast<OFNOTIFYW*>(lp);
    g_hookCodes.push_back(n->hdr.code);
    // By this notice the dialog's controls exist, so their text and visibility can be changed
    // before the test looks at them.
    if (n->hdr.code == CDN_INITDONE) {
        HWND dlg = GetParent(child);
        SendMessageW(dlg, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>(u"&Load"));
        SendMessageW(dlg, CDM_HIDECONTROL, stc2, 0);
    }
    return FALSE;
}

LRESULT CALLBACK HelpOwner(HWND h, UINT m, WPARAM w, LPARAM l) {
    // RegisterWindowMessageW gives the same number for the same text each time, so asking on every
    // message is harmless.
    if (m == RegisterWindowMessageW(HELPMSGSTRINGW)) ++g_helpMessages;
    return DefWindowProcW(h, m, w, l);
}

TEST_F(FileDialogTest, TheHookHearsSelectionTypeAndHelpAndShapesTheDialog) {
    g_hookCodes.clear();
    g_helpMessages = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = HelpOwner;
    wc.lpszClassName = u"HelpOwner";
    RegisterClassW(&wc);
    // The help message goes to the dialog's owner, so this test needs a window of its own to count
    // it.
    HWND owner = CreateWindowExW(0, u"HelpOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ofn.hwndOwner = owner;
    ofn.Flags |= OFN_ENABLEHOOK | OFN_SHOWHELP;
    ofn.lpfnHook = CustomisingHook;
    answer = [&](HWND dlg) {
        WCHAR text[32];
        GetDlgItemTextW(dlg, IDOK, text, 32);
        EXPECT_EQ(std::u16string(text), u"&Load");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, stc2)));
        // Picking a file in the list puts its name in the field.
        HWND list = GetDlgItem(dlg, lst1);
        RECT item{};
        // Item 2 is two.WAV: the folder Sub is 0 and one.wav is 1.
        SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
        zel::user::testing::Click(list, 20, (item.top + item.bottom) / 2);
        zel::user::testing::PumpUntilIdle();
        EXPECT_EQ(TypedName(dlg), u"two.WAV");
        WCHAR path[MAX_PATH];
        // 18 characters of path and the closing zero make 19.
        EXPECT_EQ(SendMessageW(dlg, CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(path)), 19);
        EXPECT_EQ(std::u16string(path), u"C:\\Samples\\two.WAV");
        // The buffer is said to hold 3 characters; the result is still the full need, 7 for
        // "two.WAV" and 1 for the zero.
        EXPECT_EQ(SendMessageW(dlg, CDM_GETSPEC, 3, reinterpret_cast<LPARAM>(path)),
                  8);  // too small
        ChooseFileType(dlg, 1);
        zel::user::testing::Click(GetDlgItem(dlg, pshHelp), 5, 5);
        zel::user::testing::PumpUntilIdle();
    };
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // One code for each step in the order taken: the dialog set up, its first folder shown, the
    // file clicked, the type changed, Help pressed. The cancel by the fixture adds none to the
    // list.
    EXPECT_EQ(g_hookCodes, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_SELCHANGE,
                                              CDN_TYPECHANGE, CDN_HELP}));
    EXPECT_EQ(g_helpMessages, 1u);
    DestroyWindow(owner);
}

}  // namespace

namespace {

std::u16string CurrentFolder() {
    WCHAR buf[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, buf);
    return buf;
}

TEST_F(FileDialogTest, ReadOnlyFilesAreRefusedAndTheCurrentFolderFollowsTheAnswer) {
    MakeFile(u"C:\\Samples\\locked.wav", FILE_ATTRIBUTE_READONLY);
    // Starts away from C:\Samples, so that the checks below can tell whether the dialog changed
    // the current folder.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
    ofn.Flags |= OFN_NOREADONLYRETURN | OFN_NOCHANGEDIR;
    std::vector<bool> ended;
    answer = [&](HWND dlg) {
        TypeFileName(dlg, u"locked.wav");
        PressOk(dlg);
        ended.push_back(FileDialogEnded(dlg));
        // The relative name is joined to the folder shown, not to the current one. The file does
        // not exist, which a save allows here.
        TypeFileName(dlg, u"Sub\\new.wav");
        PressOk(dlg);
        ended.push_back(FileDialogEnded(dlg));
    };
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(ended, (std::vector<bool>{false, true}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"read-only"), std::u16string::npos);
    EXPECT_EQ(std::u16string(file), u"C:\\Samples\\Sub\\new.wav");
    // OFN_NOCHANGEDIR is set, so the folder is still the one chosen above, although the answer
    // lies in Sub.
    EXPECT_EQ(lstrcmpiW(CurrentFolder().c_str(), u"C:\\"), 0);
    // Without OFN_NOCHANGEDIR the current folder becomes the answer's.
    ofn.Flags &= ~OFN_NOCHANGEDIR;
    answer = [](HWND dlg) {
        TypeFileName(dlg, u"Sub\\new.wav");
        PressOk(dlg);
    };
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(lstrcmpiW(CurrentFolder().c_str(), u"C:\\Samples\\Sub"), 0);
}

}  // namespace
