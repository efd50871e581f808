// ShellExecute as programs call it: a program by name, a document through its class's
// command, an address through its scheme's handler, and the failures with their codes and
// texts; the started program's command line shows what it was given.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zel/machine.h"

namespace {

namespace fs = std::filesystem;

// The started program writes this file, and the tests read it back. The command lines below spell
// out the same path, so they must change together.
const char16_t kReport[] = u"C:\\report.txt";

// The null value name selects the key's default value, where classes and App Paths entries keep
// their text. The byte count includes the terminating zero, as REG_SZ data should.
void SetDefaultValue(HKEY root, const std::u16string& key, const std::u16string& value) {
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(k);
}

void SetClassValue(const std::u16string& key, const std::u16string& value) {
    SetDefaultValue(HKEY_CLASSES_ROOT, key, value);
}

// Replaces an existing file, so SetUp can run before each test. The four bytes written are no
// program image, which is what makes notes.exe fail to start.
void MakeFile(const char16_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD n;
    WriteFile(h, "RIFF", 4, &n, nullptr);
    CloseHandle(h);
}

// The started program's report: command line, show command, start-up flags, folder.
std::vector<std::string> Report() {
    std::vector<std::string> lines;
    HANDLE h = CreateFileW(kReport, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // No report means no lines, which the caller's check on the line count then turns into a
    // failure.
    if (h == INVALID_HANDLE_VALUE) return lines;
    char buf[2048];
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    std::string text(buf, n);
    // Splits at line feeds and keeps a last line without one. For "a\nb" it takes "a", moves to 2,
    // takes "b" up to the end at 3, and stops at 4. A closing line feed adds no empty line.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Builds the programs, files and registry entries that both tests look up. It runs before each
// test, so it also restores the zelchild.exe link that the failure test removes.
struct ShellExecuteTest : ::testing::Test {
    void SetUp() override {
        fs::path c = zel::machine().DriveC();
        // Collects the errors from links left by an earlier test, which would otherwise throw;
        // they are not checked.
        std::error_code ec;
        fs::create_directories(c / "WINDOWS/SYSTEM32", ec);
        fs::create_symlink(ZEL_CHILD_PROGRAM, c / "WINDOWS/SYSTEM32/zelchild.exe", ec);
        fs::create_directories(c / "Tools", ec);
        fs::create_symlink(ZEL_CHILD_PROGRAM, c / "Tools/registered.exe", ec);
        // The entry's name differs from the program's, so a start under zelpath.exe can only have
        // come through this entry. The quotes around the path are not part of it, and the expected
        // command line has none.
        SetDefaultValue(HKEY_LOCAL_MACHINE,
                        u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zelpath.exe",
                        u"\"C:\\Tools\\registered.exe\"");
        ASSERT_TRUE(CreateDirectoryW(u"C:\\My Takes", nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        // A folder with a program's name, for the case that must end in access denied.
        CreateDirectoryW(u"C:\\My Takes\\folder.exe", nullptr);
        MakeFile(u"C:\\My Takes\\take one.ztk");
        MakeFile(u"C:\\My Takes\\lonely.zno");
        MakeFile(u"C:\\notes.exe");  // not a program
        // The lookup takes two steps: the extension's default value names a class, and the class's
        // open command names the program.
        SetClassValue(u".ztk", u"ZelTake");
        // The placeholder has no quotes here, yet the expected command lines quote the document's
        // path, which contains a space.
        SetClassValue(u"ZelTake\\shell\\open\\command",
                      u"C:\\WINDOWS\\SYSTEM32\\zelchild.exe report C:\\report.txt %1");
        // This extension has a class but the class has no command, so the lookup fails at its
        // second step.
        SetClassValue(u".zno", u"ZelNothing");
        SetClassValue(u"ZelNothing", u"A class without commands");
        // The program is named without a folder, and the expected command line keeps it just as
        // written, unlike a program started by its bare name.
        SetClassValue(u"http\\shell\\open\\command", u"zelchild.exe report C:\\report.txt %1");
    }
};

// Each case starts the child, waits for it to end and compares the report it wrote with the
// expected command line.
TEST_F(ShellExecuteTest, StartsProgramsDocumentsAndAddresses) {
    struct Case {
        const char16_t* verb;
        const char16_t* file;
        const char16_t* params;
        const char16_t* dir;
        const char* commandLine;
        const char* folder;  // the started program's current folder, or null to skip
    } cases[] = {
        // A bare program name becomes the program's full path: here the system folder's, not
        // the one beside the starting program; without an extension ".exe" is meant.
        {nullptr, u"zelchild.exe", u"report C:\\report.txt", nullptr,
         "C:\\WINDOWS\\SYSTEM32\\zelchild.exe report C:\\report.txt", nullptr},
        {nullptr, u"ZELCHILD", u"report C:\\report.txt", nullptr,
         "C:\\WINDOWS\\SYSTEM32\\ZELCHILD.exe report C:\\report.txt", nullptr},
        // A name no folder holds is found through its App Paths entry.
        {u"open", u"zelpath.exe", u"report C:\\report.txt", nullptr,
         "C:\\Tools\\registered.exe report C:\\report.txt", nullptr},
        {u"open", u"C:\\My Takes\\take one.ztk", nullptr, nullptr,
         "C:\\WINDOWS\\SYSTEM32\\zelchild.exe report C:\\report.txt \"C:\\My Takes\\take one.ztk\"",
         nullptr},
        // A bare document name is found in the folder given, which the program starts in.
        {nullptr, u"TAKE ONE.ZTK", nullptr, u"C:\\My Takes",
         "C:\\WINDOWS\\SYSTEM32\\zelchild.exe report C:\\report.txt \"C:\\My Takes\\TAKE ONE.ZTK\"",
         "C:\\My Takes"},
        // Characters a command interpreter would act on reach the program untouched.
        {nullptr, u"http://zel.example/find?a=1&b=%22x%22|more", nullptr, nullptr,
         "zelchild.exe report C:\\report.txt http://zel.example/find?a=1&b=%22x%22|more", nullptr},
    };
    for (const Case& c : cases) {
        // A report left by the case before could otherwise pass for this one's.
        DeleteFileW(kReport);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // Asks for the process handle, which the test needs for waiting and must close itself.
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = c.verb;
        info.lpFile = c.file;
        info.lpParameters = c.params;
        info.lpDirectory = c.dir;
        info.nShow = SW_SHOWMINIMIZED;
        ASSERT_TRUE(ShellExecuteExW(&info)) << c.commandLine;
        // Values up to 32 are error codes; a successful start gives a larger one.
        EXPECT_GT(reinterpret_cast<UINT_PTR>(info.hInstApp), 32u);
        ASSERT_NE(nullptr, info.hProcess);
        // The report is complete only once the child has ended, so this wait must come before
        // reading it.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
        DWORD code = 1;
        GetExitCodeProcess(info.hProcess, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(info.hProcess);
        auto report = Report();
        // Stops the test here if lines are missing, since the checks below index up to the fourth.
        ASSERT_GE(report.size(), 4u) << c.commandLine;
        EXPECT_EQ(c.commandLine, report[0]);
        // Minimized rather than normal, so that a show command lost on the way would be noticed.
        EXPECT_EQ(std::to_string(SW_SHOWMINIMIZED), report[1]);
        if (c.folder) {
            EXPECT_EQ(c.folder, report[3]);
        }
    }
}

// Runs each failing name through ShellExecuteW and ShellExecuteExW, which must agree on the code,
// and then checks that no report was written.
TEST_F(ShellExecuteTest, FailuresGiveTheShellsCodesAndStartNothing) {
    struct Case {
        const char16_t* file;
        const char16_t* dir;
        // ShellExecute returns this in place of an instance handle, and ShellExecuteEx stores it
        // in hInstApp.
        UINT_PTR code;
        // Often the same number as the code, but not for a missing association: SE_ERR_NOASSOC is
        // 31, while ERROR_NO_ASSOCIATION is 1155.
        DWORD error;  // ShellExecuteEx's last error
    } cases[] = {
        {u"C:\\My Takes\\missing.ztk", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {u"C:\\No Folder\\x.ztk", nullptr, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {u"take one.ztk", u"C:\\No Folder", SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {u"nosuch.exe", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {u"C:\\My Takes\\folder.exe", nullptr, SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
        {u"C:\\notes.exe", nullptr, ERROR_BAD_FORMAT, ERROR_BAD_FORMAT},
        {u"C:\\My Takes\\lonely.zno", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {u"https://zel.example/", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {u"", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        DeleteFileW(kReport);
        HINSTANCE r =
            ShellExecuteW(nullptr, nullptr, c.file, u"report C:\\report.txt", c.dir, SW_SHOWNORMAL);
        EXPECT_EQ(c.code, reinterpret_cast<UINT_PTR>(r)) << std::string(c.file, c.file + 1);
        // Each code has the system's text.
        WCHAR text[256] = {};
        // The returned code is looked up directly as a system message number, as programs do when
        // they show the failure to the user.
        EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                                 static_cast<DWORD>(reinterpret_cast<UINT_PTR>(r)), 0, text, 256,
                                 nullptr),
                  0u);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpFile = c.file;
        info.lpDirectory = c.dir;
        EXPECT_FALSE(ShellExecuteExW(&info));
        EXPECT_EQ(c.error, GetLastError());
        EXPECT_EQ(c.code, reinterpret_cast<UINT_PTR>(info.hInstApp));
        EXPECT_EQ(nullptr, info.hProcess);
        // Checked after both calls, so a child started by either one and already finished would
        // show.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(kReport));
    }
    // A program that only lies beside the starting program is not found: the shell does not
    // look there.
    fs::remove(zel::machine().DriveC() / "WINDOWS/SYSTEM32/zelchild.exe");
    EXPECT_EQ(SE_ERR_FNF, reinterpret_cast<UINT_PTR>(ShellExecuteW(
                              nullptr, nullptr, u"zelchild.exe", nullptr, nullptr, SW_SHOWNORMAL)));
    // Proves that the case above means something: a zelchild.exe does exist in that other folder
    // and was still not found.
    EXPECT_TRUE(fs::exists(fs::path(ZEL_CHILD_PROGRAM).parent_path() / "zelchild.exe"));

    // The ANSI forms take the same path.
    EXPECT_EQ(SE_ERR_NOASSOC,
              reinterpret_cast<UINT_PTR>(ShellExecuteA(nullptr, "open", "C:\\My Takes\\lonely.zno",
                                                       nullptr, nullptr, SW_SHOWNORMAL)));
    SHELLEXECUTEINFOA bad{};
    // One byte short of the real size, which must be refused before any file is looked up.
    bad.cbSize = sizeof bad - 1;
    EXPECT_FALSE(ShellExecuteExA(&bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    WCHAR text[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, SE_ERR_NOASSOC, 0, text, 256, nullptr);
    // The text has nothing to do with associations because SE_ERR_NOASSOC is 31, and system
    // message 31 is the one for a general device failure.
    EXPECT_EQ(std::u16string(u"A device attached to the system is not functioning.\r\n"), text);
}

}  // namespace
