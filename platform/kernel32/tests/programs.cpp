// Starting programs on the machine: how a program is found from a command line, the codes of
// the starts that fail, what the started program is given, and its end, on one machine clock.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "module_test_support.h"
#include "zel/machine.h"
#include "zel/paths.h"
#include "zel/process.h"
#include "zel/session.h"

namespace {

namespace fs = std::filesystem;

fs::path DriveC() {
    return zel::machine().DriveC();
}

// The child program under its Windows names: in the system folder, in a folder whose name
// has blanks, and a text file and a library that only look like programs.
void Install() {
    std::error_code ec;
    fs::create_directories(DriveC() / "WINDOWS/SYSTEM32", ec);
    fs::create_directories(DriveC() / "Program Files/Zel Test", ec);
    fs::create_symlink(ZEL_CHILD_PROGRAM, DriveC() / "WINDOWS/SYSTEM32/zelchild.exe", ec);
    fs::create_symlink(ZEL_CHILD_PROGRAM, DriveC() / "Program Files/Zel Test/child.exe", ec);
    fs::create_symlink(ZEL_CONSOLE_PROGRAM, DriveC() / "WINDOWS/zelconsole.exe", ec);
    std::ofstream(DriveC() / "WINDOWS/notes.exe") << "not a program\n";
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&CreateProcessA), &info);
    fs::create_symlink(info.dli_fname, DriveC() / "WINDOWS/library.exe", ec);
}

class Programs : public ::testing::Test {
  protected:
    void SetUp() override { Install(); }
};

DWORD ExitCodeOf(HANDLE process) {
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    return code;
}

struct StartCase {
    const char* application;
    const char* commandLine;
    DWORD error;        // 0: starts
    DWORD exitCode;     // when it starts
    UINT winExec;       // WinExec's result for the command line (0: not tried)
};

TEST_F(Programs, StartTable) {
    std::string z = "Z:" + std::string(ZEL_CHILD_PROGRAM);
    for (char& c : z)
        if (c == '/') c = '\\';
    std::string byZ = z + " exit 13";
    const StartCase cases[] = {
        {nullptr, "zelchild exit 7", 0, 7, 33},
        {nullptr, "ZELCHILD.EXE exit 8", 0, 8, 33},
        {nullptr, "C:\\WINDOWS\\SYSTEM32\\zelchild.exe exit 9", 0, 9, 33},
        {nullptr, "\"C:\\Program Files\\Zel Test\\child.exe\" exit 10", 0, 10, 33},
        // Unquoted, the name is tried at each blank until one leads to a program; the program
        // then splits its own command line at the first blank and finds no verb it knows.
        {nullptr, "C:\\Program Files\\Zel Test\\child.exe exit 11", 0, 99, 33},
        {"C:\\Program Files\\Zel Test\\child.exe", "child exit 12", 0, 12, 0},
        {nullptr, byZ.c_str(), 0, 13, 33},
        {nullptr, "nosuch exit 1", ERROR_FILE_NOT_FOUND, 0, ERROR_FILE_NOT_FOUND},
        {nullptr, "C:\\nofolder\\nosuch.exe", ERROR_PATH_NOT_FOUND, 0, ERROR_PATH_NOT_FOUND},
        {"C:\\WINDOWS\\SYSTEM32\\zelchild", "zelchild exit 1", ERROR_FILE_NOT_FOUND, 0, 0},
        {nullptr, "notes", ERROR_BAD_EXE_FORMAT, 0, ERROR_BAD_FORMAT},
        {nullptr, "C:\\WINDOWS\\library.exe", ERROR_BAD_EXE_FORMAT, 0, ERROR_BAD_FORMAT},
        {"C:\\WINDOWS", "windows", ERROR_ACCESS_DENIED, 0, 0},
        {nullptr, "   ", ERROR_FILE_NOT_FOUND, 0, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        std::string line = c.commandLine;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        SetLastError(0);
        BOOL ok = CreateProcessA(c.application, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &si, &pi);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), c.error);
        } else {
            ASSERT_TRUE(ok) << GetLastError();
            EXPECT_EQ(pi.dwProcessId, GetProcessId(pi.hProcess));
            EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
            EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
            EXPECT_EQ(ExitCodeOf(pi.hProcess), c.exitCode);
            EXPECT_TRUE(CloseHandle(pi.hThread));
            EXPECT_TRUE(CloseHandle(pi.hProcess));
        }
        if (c.winExec) {
            UINT result = WinExec(c.commandLine, SW_SHOWNORMAL);
            if (c.winExec > 31)
                EXPECT_GT(result, 31u);
            else
                EXPECT_EQ(result, c.winExec);
        }
    }
    EXPECT_FALSE(CreateProcessA(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

std::string ReadWindowsFile(const char* path) {
    auto host = zel::paths::Resolve(path);
    std::ifstream file(*host);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(Programs, StartedProgramGetsItsCommandLineShowCommandFolderAndEnvironment) {
    char environment[] = "ZELTEST=given\0PATH=C:\\WINDOWS\0";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWMINIMIZED;
    PROCESS_INFORMATION pi{};
    char line[] = "zelchild  report C:\\TEMP\\report.txt";
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, environment,
                               "C:\\WINDOWS", &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 0u);
    // The bare name found the program beside this one (the starter's folder comes first).
    std::string self = std::string("Z:") + ZEL_CHILD_PROGRAM;
    for (char& c : self)
        if (c == '/') c = '\\';
    EXPECT_EQ(ReadWindowsFile("C:\\TEMP\\report.txt"),
              "zelchild  report C:\\TEMP\\report.txt\n2\n1\nC:\\WINDOWS\ngiven\n" + self + "\n");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    // Without a show command the program gets SW_SHOWDEFAULT; it inherits the environment.
    SetEnvironmentVariableA("ZELTEST", "inherited");
    si.dwFlags = 0;
    char again[] = "\"C:\\Program Files\\Zel Test\\child.exe\" report C:\\TEMP\\again.txt";
    ASSERT_TRUE(CreateProcessA(nullptr, again, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, INFINITE);
    std::string expected = std::string(again) + "\n10\n0\n" + zel::machine().WorkingDirectory() +
                           "\ninherited\nC:\\Program Files\\Zel Test\\child.exe\n";
    EXPECT_EQ(ReadWindowsFile("C:\\TEMP\\again.txt"), expected);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    // A window shown with SW_SHOWDEFAULT takes the starter's show command.
    for (WORD show : {WORD(SW_SHOWMINIMIZED), WORD(SW_SHOWNORMAL)}) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = show;
        char shown[] = "zelchild showdefault";
        ASSERT_TRUE(CreateProcessA(nullptr, shown, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        WaitForSingleObject(pi.hProcess, INFINITE);
        EXPECT_EQ(ExitCodeOf(pi.hProcess), show == SW_SHOWMINIMIZED ? 1u : 0u) << show;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }

    char badFolder[] = "zelchild exit 1";
    EXPECT_FALSE(CreateProcessA(nullptr, badFolder, nullptr, nullptr, FALSE, 0, nullptr,
                                "C:\\no\\such", &si, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

PROCESS_INFORMATION Start(const char* commandLine) {
    std::string line = commandLine;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi))
        << commandLine << ": " << GetLastError();
    return pi;
}

void Close(const PROCESS_INFORMATION& pi) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST_F(Programs, ChildrenRunOnTheStartersClock) {
    // A child that sleeps 3 s ends within a 5 s wait, exactly 3 s later.
    PROCESS_INFORMATION pi = Start("zelchild sleep 3000 5");
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 3000u);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 5u);
    Close(pi);

    // One that sleeps 8 s is still running when a 5 s wait ends; ended, it gives the code
    // it was ended with.
    pi = Start("zelchild sleep 8000 5");
    start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GetTickCount() - start, 5000u);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 77));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 77u);
    EXPECT_EQ(zel::session::SlotOfProcess(static_cast<pid_t>(pi.dwProcessId)), -1);
    // Ending it again is refused, and so is a handle that may not end it.
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 78));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 77u);
    Close(pi);
    EXPECT_EQ(GetTickCount() - start, 5000u);

    // A host program that never joins the machine ends without holding its clock.
    std::string plain = std::string("Z:") + ZEL_PLAIN_PROGRAM;
    pi = Start(plain.c_str());
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 3u);
    Close(pi);
    start = GetTickCount();
    Sleep(100);
    EXPECT_EQ(GetTickCount() - start, 100u);
}

TEST_F(Programs, ProgramThatCrashesAtStartEndsWithTheExceptionCode) {
    PROCESS_INFORMATION pi = Start("zelchild crash");
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 0xC000001Du);  // STATUS_ILLEGAL_INSTRUCTION
    // Nothing of it is left on the machine, and the clock goes on.
    EXPECT_EQ(zel::session::SlotOfProcess(static_cast<pid_t>(pi.dwProcessId)), -1);
    DWORD start = GetTickCount();
    Sleep(100);
    EXPECT_EQ(GetTickCount() - start, 100u);
    Close(pi);
}

TEST_F(Programs, WaitForInputIdleWaitsUntilTheProgramWaitsForInput) {
    PROCESS_INFORMATION pi = Start("zelchild gui 2000 3");
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForInputIdle(pi.hProcess, 1000), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GetTickCount() - start, 1000u);
    EXPECT_EQ(WaitForInputIdle(pi.hProcess, INFINITE), 0u);
    EXPECT_EQ(GetTickCount() - start, 2000u);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 3000u);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 3u);
    Close(pi);

    // A program without the window system never waits for input: the wait ends at once. Its
    // own main gets the arguments split from the command line.
    pi = Start("zelconsole \"1000\" 4");
    start = GetTickCount();
    EXPECT_EQ(WaitForInputIdle(pi.hProcess, INFINITE), 0u);
    EXPECT_EQ(GetTickCount() - start, 0u);
    SIZE_T low = 0, high = 0;
    EXPECT_TRUE(GetProcessWorkingSetSize(pi.hProcess, &low, &high));
    EXPECT_LT(low, high);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 1000u);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 4u);
    EXPECT_EQ(WaitForInputIdle(pi.hProcess, 0), WAIT_FAILED);
    Close(pi);
}

// Named objects across programs: a mutex one program holds is waited on by another, and is
// abandoned when its owner is killed or ends without releasing it.
TEST_F(Programs, NamedMutexIsSharedAndAbandonedWhenItsOwnerDies) {
    struct Case {
        const char* commandLine;
        bool kill;
        DWORD wait;       // what a wait without time-out on the mutex returns
        DWORD afterMs;    // machine time from the child taking the mutex to the wait's end
    };
    const Case cases[] = {
        {"zelchild hold Zel.Lock 2000 0", false, WAIT_OBJECT_0, 2000},
        {"zelchild hold Zel.Lock 2000 6", false, WAIT_ABANDONED, 2000},
        {"zelchild hold Zel.Lock 100000 0", true, WAIT_ABANDONED, 1000},
    };
    HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, "Zel.Lock.ready");
    ASSERT_NE(ready, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        PROCESS_INFORMATION pi = Start(c.commandLine);
        ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
        DWORD start = GetTickCount();
        HANDLE mutex = CreateMutexA(nullptr, TRUE, "Zel.Lock");
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        // Not given to this process although it asked for it at creation.
        EXPECT_EQ(WaitForSingleObject(mutex, 1000), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
        if (c.kill) {
            EXPECT_TRUE(TerminateProcess(pi.hProcess, 1));
        }
        EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), c.wait);
        EXPECT_EQ(GetTickCount() - start, c.afterMs);
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_TRUE(CloseHandle(mutex));
        WaitForSingleObject(pi.hProcess, INFINITE);
        Close(pi);
    }
    // Every handle closed and every holder gone: the name is free again.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Zel.Lock"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CloseHandle(ready);
}

TEST_F(Programs, NamedEventSignalledByOneProgramReleasesAnother) {
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "Zel.Go");
    PROCESS_INFORMATION pi = Start("zelchild await Zel.Go 21");
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(SetEvent(go));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 500u);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 21u);
    Close(pi);
    // A name that no object has fails in the started program as it would here.
    pi = Start("zelchild await Zel.Missing 21");
    WaitForSingleObject(pi.hProcess, INFINITE);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 96u);
    Close(pi);
    CloseHandle(go);
}

// Top-level windows across programs: found, described and sent to, and gone with their program.
TEST_F(Programs, WindowsOfAnotherProgramAreFoundAndReceiveMessages) {
    PROCESS_INFORMATION pi = Start("zelchild window Zel.Child");
    ASSERT_EQ(WaitForInputIdle(pi.hProcess, INFINITE), 0u);
    HWND hwnd = FindWindowA("zelchildwnd", "ZEL.CHILD");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindow(hwnd));
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), pi.dwThreadId);
    EXPECT_EQ(pid, pi.dwProcessId);
    char title[64] = "";
    EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof title), 9);
    EXPECT_STREQ(title, "Zel.Child");
    struct Seen {
        HWND wanted;
        bool found;
    } seen{hwnd, false};
    EnumWindows(
        [](HWND h, LPARAM lp) {
            auto* s = reinterpret_cast<Seen*>(lp);
            s->found = s->found || h == s->wanted;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    EXPECT_TRUE(seen.found);

    // WM_COPYDATA carries its data over; the sender waits while the receiver takes its time.
    char hello[] = "hello";
    COPYDATASTRUCT cds{7, 5, hello};
    DWORD start = GetTickCount();
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)),
              7 + 'h' + 'e' + 'l' + 'l' + 'o');
    EXPECT_EQ(GetTickCount() - start, 250u);
    EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof title), 5);
    EXPECT_STREQ(title, "hello");

    // Brought forward as a program that must run alone does with its other instance.
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(hwnd));
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(SetForegroundWindow(hwnd));

    // A registered message broadcast to every top-level window reaches the other program.
    UINT programChange = RegisterWindowMessageA("Midi Program Change");
    EXPECT_TRUE(PostMessageA(HWND_BROADCAST, programChange, 42, 0));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 42u);

    // Gone with its program: messages to it fail as IsWindow says.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
    EXPECT_EQ(FindWindowA("ZelChildWnd", nullptr), nullptr);
    Close(pi);
}

TEST_F(Programs, WindowOfAKilledProgramIsGone) {
    PROCESS_INFORMATION pi = Start("zelchild window Zel.Doomed");
    ASSERT_EQ(WaitForInputIdle(pi.hProcess, INFINITE), 0u);
    HWND hwnd = FindWindowA(nullptr, "Zel.Doomed");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER, 0, 0));
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 3));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));
    Close(pi);
}

// The clipboard across programs: what one copies another pastes, promised formats are
// rendered by their owner on request or as it goes, and emptying it tells the old owner.
std::string ClipboardBytes(UINT format) {
    HANDLE h = GetClipboardData(format);
    if (!h) return "<none>";
    std::string bytes(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
    GlobalUnlock(h);
    return bytes;
}

TEST_F(Programs, ClipboardIsSharedByThePrograms) {
    HANDLE copied = CreateEventA(nullptr, FALSE, FALSE, "Zel.Copied");
    UINT clip = RegisterClipboardFormatA("Zel Clip");
    PROCESS_INFORMATION pi = Start("zelchild copy 0");
    ASSERT_EQ(WaitForSingleObject(copied, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_WAVE));
    HWND owner = GetClipboardOwner();
    DWORD pid = 0;
    GetWindowThreadProcessId(owner, &pid);
    EXPECT_EQ(pid, pi.dwProcessId);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(ClipboardBytes(CF_WAVE), std::string("RIFF\x04\0\0\0WAVE", 12));
    EXPECT_EQ(ClipboardBytes(clip), std::string("rendered", 9));
    std::vector<UINT> formats;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
    EXPECT_EQ(formats, (std::vector<UINT>{CF_WAVE, clip}));
    // Emptying it tells the old owner, which then ends.
    EXPECT_TRUE(EmptyClipboard());
    char text[] = "mine";
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    memcpy(GlobalLock(h), text, sizeof text);
    GlobalUnlock(h);
    EXPECT_TRUE(SetClipboardData(CF_TEXT, h));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 5u);
    Close(pi);

    // Pasted by another program.
    pi = Start("zelchild paste");
    WaitForSingleObject(pi.hProcess, INFINITE);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 4u);
    Close(pi);

    // An owner that goes renders what it promised first; what it never rendered is lost
    // with a killed owner.
    pi = Start("zelchild copy 1");
    WaitForSingleObject(copied, INFINITE);
    WaitForSingleObject(pi.hProcess, INFINITE);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 6u);
    Close(pi);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(ClipboardBytes(clip), std::string("all", 4));
    EXPECT_TRUE(CloseClipboard());

    pi = Start("zelchild copy 0");
    WaitForSingleObject(copied, INFINITE);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 1));
    Close(pi);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_WAVE));
    EXPECT_FALSE(IsClipboardFormatAvailable(clip));
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    CloseHandle(copied);
}

// The message socket of a program refuses processes of another machine, and a request that
// its sender abandoned half-way harms nobody.
TEST_F(Programs, MessageSocketRefusesStrangersAndSurvivesAbandonedRequests) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZelListener";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowA("ZelListener", "Listener", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    std::string path = (zel::machine().Root() / "ipc" / std::to_string(zel::session::SelfSlot())).string();

    // A process that is not one of the machine's is disconnected at its first request.
    pid_t stranger = fork();
    if (stranger == 0) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        timeval wait{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // A request of the right length that lacks the machine's secret.
        char request[56] = {}, byte;
        bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    send(fd, request, sizeof request, 0) == ssize_t(sizeof request);
        ssize_t got = sent ? recv(fd, &byte, 1, 0) : -2;
        _exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(stranger, &status, 0), stranger);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    PROCESS_INFORMATION pi = Start(("zelchild partial " + std::to_string(zel::session::SelfSlot())).c_str());
    WaitForSingleObject(pi.hProcess, INFINITE);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 0u);
    Close(pi);

    char line[64];
    snprintf(line, sizeof line, "zelchild post %lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd)));
    pi = Start(line);
    WaitForSingleObject(pi.hProcess, INFINITE);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 0u);
    Close(pi);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, hwnd, WM_USER + 1, WM_USER + 1));
    EXPECT_EQ(msg.wParam, 7u);
    DestroyWindow(hwnd);
}

// Another program tells whether a process of the machine still runs by opening it and asking
// for its working set.
TEST_F(Programs, AnotherProgramSeesWhichProcessesRun) {
    std::string self = "zelchild alive " + std::to_string(GetCurrentProcessId());
    PROCESS_INFORMATION pi = Start(self.c_str());
    WaitForSingleObject(pi.hProcess, INFINITE);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 1u);
    Close(pi);

    pi = Start("zelchild exit 0");
    WaitForSingleObject(pi.hProcess, INFINITE);
    std::string ended = "zelchild alive " + std::to_string(pi.dwProcessId);
    Close(pi);
    pi = Start(ended.c_str());
    WaitForSingleObject(pi.hProcess, INFINITE);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 0u);
    Close(pi);
}

DWORD RunChild(const std::string& commandLine) {
    PROCESS_INFORMATION pi = Start(commandLine.c_str());
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = ExitCodeOf(pi.hProcess);
    Close(pi);
    return code;
}

// Volatile keys are the machine's: every process sees those any of them made, also after
// their maker ended, until the machine stops.
TEST_F(Programs, VolatileKeysAreSharedUntilTheMachineStops) {
    HKEY zel = nullptr, here = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zel", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &zel, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExA(zel, "Here", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &here, nullptr),
              ERROR_SUCCESS);
    DWORD five = 5;
    RegSetValueExA(here, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof five);
    EXPECT_EQ(RunChild("zelchild regread Here"), 5u);
    auto subkeys = [&] {
        std::vector<std::string> names;
        char name[32];
        for (DWORD i = 0; RegEnumKeyA(zel, i, name, sizeof name) == ERROR_SUCCESS; ++i)
            names.push_back(name);
        return names;
    };
    EXPECT_EQ(subkeys(), std::vector<std::string>{"Here"});

    EXPECT_EQ(RunChild("zelchild regwrite There 7"), 0u);
    EXPECT_EQ(RunChild("zelchild regwrite Third 8"), 0u);
    // An enumeration of this process sees the keys the others added since its last one.
    EXPECT_EQ(subkeys(), (std::vector<std::string>{"Here", "There", "Third"}));
    HKEY there = nullptr;
    ASSERT_EQ(RegOpenKeyExA(zel, "There", 0, KEY_READ, &there), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(
        RegQueryValueExA(there, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(there);
    EXPECT_EQ(RunChild("zelchild regread Third"), 8u);
    // Keys made by different processes are different keys.
    EXPECT_EQ(RegDeleteKeyA(zel, "There"), ERROR_SUCCESS);
    EXPECT_EQ(RunChild("zelchild regread There"), 200u + ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RunChild("zelchild regread Third"), 8u);
    HKEY stored = nullptr;
    EXPECT_EQ(
        RegCreateKeyExA(here, "Stored", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stored, nullptr),
        ERROR_CHILD_MUST_BE_VOLATILE);
    RegCloseKey(here);
    RegCloseKey(zel);

    // This process leaves the machine, so the next program starts it afresh: the volatile
    // keys are gone, the stored one stays.
    zel::session::Leave();
    EXPECT_EQ(RunChild("zelchild regread Here"), 200u + ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RunChild("zelchild regread Third"), 200u + ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RunChild("zelchild regwrite Again 9"), 0u);
}

TEST(CommandLine, SplitsAsTheRunTimeDoes) {
    const struct {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"a  b\tc ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"C:\\dir\\x.exe \"arg\"", {"C:\\dir\\x.exe", "arg"}},
        {"\"unclosed arg", {"unclosed arg"}},
    };
    for (const auto& c : cases) EXPECT_EQ(zel::process::SplitCommandLine(c.line), c.args) << c.line;
    EXPECT_EQ(zel::process::ProgramOfCommandLine("  \"C:\\Program Files\\x.exe\" -a"), "C:\\Program Files\\x.exe");
}

// A test holds a program at a named point and ends it there; without the switch the program
// runs through.
TEST_F(Programs, ProgramHeldAtANamedPointIsEndedThere) {
    HANDLE held = CreateEventA(nullptr, FALSE, FALSE, "Zel.Hold.before-save");
    setenv("ZEL_HOLD_AT", "before-save", 1);
    PROCESS_INFORMATION pi = Start("zelchild save C:\\TEMP\\saved");
    unsetenv("ZEL_HOLD_AT");
    ASSERT_EQ(WaitForSingleObject(held, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 9u);
    EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\saved"), INVALID_FILE_ATTRIBUTES);
    Close(pi);

    pi = Start("zelchild save C:\\TEMP\\saved");
    WaitForSingleObject(pi.hProcess, INFINITE);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 0u);
    EXPECT_NE(GetFileAttributesA("C:\\TEMP\\saved"), INVALID_FILE_ATTRIBUTES);
    Close(pi);
    CloseHandle(held);
}

// A program that ends with a library whose process detach waits for the library's own worker
// thread. The end of that thread must not wait for the detach that waits for it: the threads a
// process exit ends get no thread detach, so the program ends with its code.
TEST_F(Programs, ProgramEndsWhileALibraryDetachWaitsForItsThread) {
    zeltest::StartDllMainLog();
    zeltest::LinkIntoSystem("zworker.dll", "zworker.dll");
    PROCESS_INFORMATION pi = Start("zelchild worker zworker.dll 4");
    // A hung child keeps the shared clock from moving, so no time-out of the wait below could
    // fire: a watchdog on the host clock ends it after a bound far beyond any exit.
    std::mutex m;
    std::condition_variable cv;
    bool done = false, killed = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return done; })) {
            killed = true;
            kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
        }
    });
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 600000), WAIT_OBJECT_0);
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    watchdog.join();
    EXPECT_FALSE(killed) << "the program hung at its exit";
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 4u);
    EXPECT_EQ(zeltest::ReadDllMainLog(),
              (std::vector<std::string>{"ZWORKER.DLL attach", "ZWORKER.DLL thread-attach",
                                        "ZWORKER.DLL exit", "ZWORKER.DLL worker joined"}));
    Close(pi);
}

}  // namespace
