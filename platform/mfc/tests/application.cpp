/*
 * Drives the application object through its profile storage, command line, recent files, message
 * boxes and message pump, then repeats part of this inside a loaded library. The tests share one
 * global application, so settings such as the registry key outlive the test that makes them. Modal
 * boxes are answered by a handler installed before the call that opens them, and the fixture
 * removes it after each test. Tests that post a quit message also take it out of the queue, so it
 * can't reach a later test.
 */
#include <afxwin.h>
#include <gtest/gtest.h>

#include "zel/testing_gtest.h"

namespace {

using zel::user::testing::SetModalHandler;

// The name given here reappears below as the last part of the registry path and as the caption of
// message boxes.
class CTestApp : public CWinApp {
  public:
    CTestApp() : CWinApp("Patch Test") {}
    int idleUpdates = 0;
};
CTestApp theApp;

class MfcApplication : public ::testing::Test {
  protected:
    void SetUp() override { zel::user::testing::FailOnUnexpectedModals(); }
    // Handlers installed by the tests capture local variables by reference, so none may stay
    // installed once the test has returned.
    void TearDown() override { SetModalHandler(nullptr); }
};

TEST_F(MfcApplication, ProfileFunctionsUseTheIniFileInTheWindowsFolder) {
    ASSERT_TRUE(AfxWinInit(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL));
    // The name is released with free and replaced by a strdup copy, so the member keeps holding
    // memory from the C allocator.
    free(const_cast<char*>(theApp.m_pszProfileName));
    theApp.m_pszProfileName = strdup("zeltest.ini");
    EXPECT_TRUE(theApp.WriteProfileInt("Settings", "Level", -12));
    EXPECT_TRUE(theApp.WriteProfileString("Settings", "Bank", "rom.zbf"));
    BYTE data[3] = {0x12, 0xAB, 0x00};
    EXPECT_TRUE(theApp.WriteProfileBinary("Settings", "Blob", data, 3));
    // The getter returns an unsigned value; the cast brings back the sign of -12.
    EXPECT_EQ(static_cast<int>(theApp.GetProfileInt("Settings", "Level", 5)), -12);
    EXPECT_EQ(theApp.GetProfileInt("Settings", "Missing", 5), 5u);
    EXPECT_STREQ(theApp.GetProfileString("Settings", "Bank"), "rom.zbf");
    char raw[64] = {};
    GetPrivateProfileStringA("Settings", "Blob", "", raw, 64, "zeltest.ini");
    // Each byte is stored as two letters counted from 'A', low half first. 0x12 gives 2 and 1, so
    // "CB"; 0xAB gives 11 and 10, so "LK"; 0x00 gives "AA".
    EXPECT_STREQ(raw, "CBLKAA");
    BYTE* back = nullptr;
    UINT n = 0;
    ASSERT_TRUE(theApp.GetProfileBinary("Settings", "Blob", &back, &n));
    EXPECT_EQ(std::vector<BYTE>(back, back + n), std::vector<BYTE>(data, data + 3));
    // The buffer returned by GetProfileBinary belongs to the caller.
    delete[] back;
    // The file is a bare name: it lies in the Windows folder.
    CFileStatus st;
    EXPECT_TRUE(CFile::GetStatus("C:\\WINDOWS\\zeltest.ini", st));
}

TEST_F(MfcApplication, WithARegistryKeyTheSettingsGoToTheRegistry) {
    AfxWinInit(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
    // From here on the same profile calls write below HKEY_CURRENT_USER. The test then opens the
    // key directly, so a getter and setter that were wrong in the same way would not go unnoticed.
    theApp.SetRegistryKey("Zelvanor");
    EXPECT_TRUE(theApp.WriteProfileInt("Settings", "Float", 1));
    EXPECT_TRUE(theApp.WriteProfileString("Settings", "TempPath", "C:\\TEMP"));
    HKEY key;
    // The path is made of Software, the registry key, the application's name and the section.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zelvanor\\Patch Test\\Settings", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Float", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 1u);
    RegCloseKey(key);
    EXPECT_EQ(theApp.GetProfileInt("Settings", "Float", 0), 1u);
    EXPECT_STREQ(theApp.GetProfileString("Settings", "TempPath"), "C:\\TEMP");
    // A value that was never written yields the caller's default.
    EXPECT_STREQ(theApp.GetProfileString("Settings", "Nothing", "dflt"), "dflt");
}

// The table covers an empty line, a quoted path with a space, both switch characters, and a switch
// followed by a file. Embedding and automation set their own flags and leave the shell command at
// FileNew.
TEST_F(MfcApplication, CommandLinesParseIntoShellCommands) {
    struct Case {
        const char* line;
        int command;
        const char* file;
        BOOL embedded, automated;
    } cases[] = {
        {"", CCommandLineInfo::FileNew, "", FALSE, FALSE},
        {"\"C:\\My Waves\\a.wav\"", CCommandLineInfo::FileOpen, "C:\\My Waves\\a.wav", FALSE, FALSE},
        {"/Embedding", CCommandLineInfo::FileNew, "", TRUE, FALSE},
        {"-Automation", CCommandLineInfo::FileNew, "", FALSE, TRUE},
        {"/p b.wav", CCommandLineInfo::FilePrint, "b.wav", FALSE, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        theApp.m_lpCmdLine = const_cast<LPSTR>(c.line);
        // A new object for each case keeps flags set by one line from showing up in the next.
        CCommandLineInfo info;
        theApp.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.command);
        EXPECT_STREQ(info.m_strFileName, c.file);
        EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
        EXPECT_EQ(info.m_bRunAutomated, c.automated);
    }
    // The shared application must not keep pointing at this test's command lines.
    theApp.m_lpCmdLine = nullptr;
}

TEST_F(MfcApplication, RecentFilesKeepTheNewestFirstWithoutDuplicates) {
    AfxWinInit(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
    theApp.LoadStdProfileSettings(3);
    // With room for three, the list runs: a; b, a; A, b; c, A, b; d, c, A. "C:\\A.WAV" replaces
    // "C:\\a.wav" because case is ignored, and keeps the newer spelling. Four different names also
    // push out entries loaded from an earlier run.
    for (const char* f : {"C:\\a.wav", "C:\\b.wav", "C:\\A.WAV", "C:\\c.wav", "C:\\d.wav"}) theApp.AddToRecentFileList(f);
    CRecentFileList& list = *theApp.m_pRecentFileList;
    EXPECT_EQ(list.GetSize(), 3);
    EXPECT_STREQ(list[0], "C:\\d.wav");
    EXPECT_STREQ(list[1], "C:\\c.wav");
    EXPECT_STREQ(list[2], "C:\\A.WAV");
    theApp.SaveStdProfileSettings();
    // The stored names count from 1, so File3 is list[2].
    EXPECT_STREQ(theApp.GetProfileString("Recent File List", "File1"), "C:\\d.wav");
    EXPECT_STREQ(theApp.GetProfileString("Recent File List", "File3"), "C:\\A.WAV");
}

TEST_F(MfcApplication, AMessageBoxIsCaptionedWithTheApplicationAndCarriesTheHelpContext) {
    std::string caption;
    DWORD context = 0;
    // Runs while the box is open, the only time the help context is set; that is why it is copied
    // here. Sending IDOK ends the box, and AfxMessageBox then returns that value.
    SetModalHandler([&](HWND box) {
        char text[128] = {};
        GetWindowTextA(box, text, 128);
        caption = text;
        context = AfxGetModuleState()->m_dwPromptContext;
        SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP), IDOK);
    EXPECT_EQ(caption, "Patch Test");
    EXPECT_EQ(context, static_cast<DWORD>(AFX_IDP_FAILED_TO_LAUNCH_HELP));
    // The context is back to zero once the box has closed.
    EXPECT_EQ(AfxGetModuleState()->m_dwPromptContext, 0u);
}

TEST_F(MfcApplication, APumpInsideAnOperationLeavesTheQuitForTheOuterLoop) {
    PostQuitMessage(3);
    // The pump reports the quit by returning FALSE, yet the message must still be in the queue
    // with its exit code 3. Removing it below also clears it for the tests that follow.
    EXPECT_FALSE(AfxPumpMessage());
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

// The library's exports switch to its own module state: its own application, instance and
// resources, while the program's stay as they are.
TEST_F(MfcApplication, ALibraryWithItsOwnApplicationUsesItsOwnStateAndResources) {
    HMODULE lib = LoadLibraryA("MFCTESTLIB.DLL");
    ASSERT_NE(lib, nullptr);
    auto libraryString = reinterpret_cast<BOOL (*)(UINT, LPWSTR, int)>(GetProcAddress(lib, "LibraryString"));
    auto libraryApp = reinterpret_cast<int (*)(LPWSTR, int, HINSTANCE*)>(GetProcAddress(lib, "LibraryApp"));
    auto libraryDialog = reinterpret_cast<INT_PTR (*)(LPWSTR, int)>(GetProcAddress(lib, "LibraryDialog"));
    auto libraryPump = reinterpret_cast<BOOL (*)()>(GetProcAddress(lib, "LibraryPump"));
    ASSERT_TRUE(libraryString && libraryApp && libraryDialog && libraryPump);

    WCHAR text[64] = {};
    // Id 1 exists in both modules with different text, so the string returned shows whose
    // resources were searched.
    ASSERT_TRUE(libraryString(1, text, 64));
    EXPECT_TRUE(CStringW(text) == u"Library string");
    CString mine;
    ASSERT_TRUE(mine.LoadString(1));
    EXPECT_STREQ(mine, "Program string");

    HINSTANCE instance = nullptr;
    EXPECT_EQ(libraryApp(text, 64, &instance), 1);  // InitInstance ran once, at load
    EXPECT_TRUE(CStringW(text) == u"Library App");
    EXPECT_EQ(instance, reinterpret_cast<HINSTANCE>(lib));
    // After the library's calls have returned, the program's own application and instance must be
    // current again.
    EXPECT_EQ(AfxGetApp(), &theApp);
    EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleA(nullptr));

    // The library's dialog template, and its data exchange in the library's own width.
    std::vector<std::string> boxes;
    // Answers two kinds of window, told apart by control 201, which only the dialog has. "toolong"
    // has 7 characters against a limit of 5, so the first IDOK opens a message box and this
    // handler runs again, nested, to record and close it. The second IDOK, with a three-letter
    // text, is accepted and ends the dialog.
    SetModalHandler([&](HWND h) {
        if (!GetDlgItem(h, 201)) {
            WCHAR msg[128] = {};
            // 0xFFFF is the id of a message box's text control.
            GetDlgItemTextW(h, 0xFFFF, msg, 128);
            boxes.push_back(CStringA(msg).GetString());
            SendMessageW(h, WM_COMMAND, IDOK, 0);
            return;
        }
        SetDlgItemTextW(h, 201, u"toolong");
        SendMessageW(h, WM_COMMAND, IDOK, 0);
        SetDlgItemTextW(h, 201, u"\u00e4nd");
        SendMessageW(h, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(libraryDialog(text, 64), IDOK);
    EXPECT_TRUE(CStringW(text) == u"\u00e4nd");
    EXPECT_EQ(boxes, std::vector<std::string>{"Please enter no more than 5 characters."});

    PostQuitMessage(0);
    EXPECT_FALSE(libraryPump());
    MSG msg;
    // As with the program's own pump, the quit is still queued and has to be removed here.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_TRUE(FreeLibrary(lib));
}

}  // namespace
