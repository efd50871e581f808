// Start-up in process: the main window, the recovery check before the named file opens, the
// default format from the profile, and the exit removing this instance's record.
#include <afxext.h>

#include "children.h"
#include "mainfrm.h"
#include "support.h"
#include "tempfile.h"
#include "wavapp.h"
#include "zel/testing.h"

namespace kmtest {
namespace {

CWavorin32App theApp;

class Startup : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(RegisterPlaybackFilters());
    }
    void TearDown() override {
        if (theApp.m_pMainWnd) theApp.m_pMainWnd->DestroyWindow();
        theApp.m_pMainWnd = nullptr;
        StreamTest::TearDown();
    }
    BOOL Start(const char* commandLine) {
        line = commandLine;
        theApp.m_lpCmdLine = line.data();
        AfxWinInit(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
        return theApp.InitInstance();
    }
    std::string line;
};

TEST_F(Startup, OpensTheNamedFileAfterTheRecoveryCheck) {
    Bytes data(441 * 4, 0x22);
    CString user = UserFile("take.wav", PcmFile(44100, 16, 2, data));
    // A crashed editor's work file in the temporary folder.
    {
        VSectionBase recovery("RECOVERY");
        ASSERT_TRUE(recovery.GetStorage()->SetString("9", "2147483632"));
    }
    std::ofstream(TempFolder() / "PCM9@000.tmp") << "x";
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Quorvel\\Klangmark\\DefaultWaveFormat", &key),
        ERROR_SUCCESS);
    DWORD rate = 22050;
    RegSetValueExA(key, "SampSec", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&rate), sizeof rate);
    RegCloseKey(key);

    ASSERT_TRUE(Start("\"C:\\Sounds\\take.wav\""));
    auto* frame = dynamic_cast<CMainFrame*>(theApp.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsWindowVisible());
    char title[128] = {};
    frame->GetWindowText(title, sizeof title);
    EXPECT_EQ(std::string(title).rfind("Audio Editor", 0), 0u) << title;

    EXPECT_FALSE(std::filesystem::exists(TempFolder() / "PCM9@000.tmp"));
    CWavorin32Doc* doc = CWavorin32Doc::GetActiveWaveDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->GetPathName(), user);
    EXPECT_EQ(doc->GetStream()->GetLength(), 441u);
    zel::user::testing::PumpUntilIdle();
    CStatusBar& status = frame->GetStatusBar();
    EXPECT_EQ(status.GetPaneText(1), "44100 Hz");
    EXPECT_EQ(status.GetPaneText(2), "16 bit");
    EXPECT_EQ(status.GetPaneText(3), "Stereo");
    VWaveFormat format = CWavorin32Doc::GetDefaultFormat();
    EXPECT_EQ(format->nSamplesPerSec, 22050u);
    EXPECT_EQ(format->nChannels, 2);
    EXPECT_EQ(format->nBlockAlign, 4);

    WORD own = GetInstanceNumber();
    theApp.ExitInstance();
    VSectionRecovery recovery;
    VSectionRecovery::RECOVERY_DATA entry;
    for (DWORD i = 0; recovery.ReadRecoveryEntry(i, entry); ++i) EXPECT_NE(entry.instance, own);
}

TEST_F(Startup, WithoutAFileNoDocumentAndTheProfilesDefaultFormat) {
    ASSERT_TRUE(Start(""));
    EXPECT_EQ(CWavorin32Doc::GetActiveWaveDoc(), nullptr);
    VWaveFormat format = CWavorin32Doc::GetDefaultFormat();
    EXPECT_EQ(format->nSamplesPerSec, 44000u);
    EXPECT_EQ(format->nAvgBytesPerSec, 176000u);
    EXPECT_EQ(format->wBitsPerSample, 16);
}

TEST_F(Startup, FileNewAsksTheCompressionManagersChooserAndMakesADocumentOnOk) {
    ASSERT_TRUE(Start(""));
    // The chooser starts from the profile's format, read again for every File New.
    theApp.WriteProfileInt("DefaultWaveFormat", "SampSec", 22050);
    for (int answer : {IDCANCEL, IDOK}) {
        std::vector<std::string> titles;
        zel::user::testing::SetModalHandler([&](HWND modal) {
            char title[128] = {};
            GetWindowTextA(modal, title, sizeof title);
            titles.push_back(title);
            SendMessageA(modal, WM_COMMAND, answer, 0);
        });
        theApp.m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_NEW);
        zel::user::testing::SetModalHandler(nullptr);
        ASSERT_EQ(titles, std::vector<std::string>{"Sound Selection"}) << answer;
        CWavorin32Doc* doc = CWavorin32Doc::GetActiveWaveDoc();
        if (answer == IDCANCEL) {
            EXPECT_EQ(doc, nullptr);
            continue;
        }
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(doc->GetStream()->GetFile(), nullptr);
        VWaveFormat format;
        doc->GetStream()->GetFile()->GetFormat(format);
        EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format->nChannels, 2);
        EXPECT_EQ(format->nSamplesPerSec, 22050u);
        EXPECT_EQ(format->wBitsPerSample, 16);
        EXPECT_EQ(format->nBlockAlign, 4);
        EXPECT_EQ(doc->GetStream()->GetLength(), 0u);
        doc->SetModifiedFlag(FALSE);
    }
}

// The built editor linked into C:\\Prog, with its language library beside it when asked, and
// started there as a program of its own; returns once it waits for input.
void StartProgram(bool withLanguage, PROCESS_INFORMATION* pi) {
    std::filesystem::path c = zel::machine().DriveC();
    std::error_code ec;
    std::filesystem::create_directories(c / "Prog", ec);
    std::filesystem::create_symlink(QKLANGMARK, c / "Prog/QKlangmark.exe", ec);
    if (withLanguage) std::filesystem::create_symlink(KGMLANG, c / "Prog/KgmLang.dll", ec);
    ASSERT_FALSE(ec) << ec.message();
    char command[] = "C:\\Prog\\QKlangmark.exe";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    ASSERT_TRUE(
        CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi));
    ASSERT_EQ(WaitForInputIdle(pi->hProcess, INFINITE), 0u);
}

// One editor per machine when multiple instances are not allowed: a second start finds the
// running program's main window, restores it, brings it forward and ends. (The foreground
// belongs to the other process then: this one's GetForegroundWindow does not see it.)
TEST_F(Startup, WithoutMultipleInstancesASecondStartBringsTheRunningEditorForward) {
    PROCESS_INFORMATION pi = {};
    ASSERT_NO_FATAL_FAILURE(StartProgram(false, &pi));
    HWND running = VisibleWindowOf(pi.dwProcessId);
    ASSERT_NE(running, nullptr);
    ShowWindow(running, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(running));

    {
        VSectionBase global("GLOBALSETTINGS");
        ASSERT_TRUE(global.GetStorage() &&
                    global.GetStorage()->SetInt("AllowMultipleInstances", 0));
    }
    EXPECT_FALSE(Start(""));
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_FALSE(IsIconic(running));
    // The framework ends a failed start with the exit.
    theApp.ExitInstance();
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 1));
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// KgmLang.dll beside the program gives it its texts: the main window's title is the German one.
TEST_F(Startup, TheLanguageLibraryBesideTheProgramGivesItsTexts) {
    PROCESS_INFORMATION pi = {};
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, &pi));
    char title[128] = {};
    if (HWND window = VisibleWindowOf(pi.dwProcessId)) GetWindowTextA(window, title, sizeof title);
    const std::string shown = title;
    EXPECT_EQ(shown.rfind("Audio-Editor", 0), 0u) << shown;
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 1));
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace
}  // namespace kmtest
