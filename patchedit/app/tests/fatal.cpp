// The installed editor started as a program of its own on a machine whose control library
// cannot be loaded: it shows the fatal box without an owner before any other window, and
// ends once the box is answered.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zel/machine.h"

namespace {

namespace fs = std::filesystem;

// Every window the process owns, with the visible ones first in the window system's order.
std::vector<HWND> WindowsOf(DWORD process) {
    struct Found {
        DWORD process;
        std::vector<HWND> windows;
    } found{process, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* f = reinterpret_cast<Found*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == f->process) f->windows.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

TEST(Fatal, AnUnloadableControlLibraryShowsTheBoxAloneAndEndsTheEditor) {
    // The program is a copy in its installed folder, so that the folder it runs from holds no
    // control library; the system folder holds a damaged one, which the loader finds instead.
    const fs::path c = zel::machine().DriveC();
    fs::create_directories(c / "Program Files/Zelvanor");
    fs::create_directories(c / "WINDOWS/SYSTEM32");
    fs::copy_file(ZELEDIT_PROGRAM, c / "Program Files/Zelvanor/zeledit.exe",
                  fs::copy_options::overwrite_existing);
    fs::remove(c / "WINDOWS/SYSTEM32/QCTL32.DLL");
    std::ofstream(c / "WINDOWS/SYSTEM32/QCTL32.DLL") << "not a library\n";

    char command[] = "\"C:\\Program Files\\Zelvanor\\zeledit.exe\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                               &pi));
    EXPECT_EQ(WaitForInputIdle(pi.hProcess, INFINITE), 0u);

    const std::vector<HWND> windows = WindowsOf(pi.dwProcessId);
    ASSERT_EQ(windows.size(), 1u);
    HWND box = windows.front();
    // Another process's window shows only its title; the box's text stays inside it.
    char caption[128] = {};
    GetWindowTextA(box, caption, sizeof caption);
    EXPECT_STREQ(caption, "Zelvanor Patch Editor Fatal Error");
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    EXPECT_TRUE(IsWindowVisible(box));

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace
