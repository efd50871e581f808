/*
 * Checks the calls that tell a process about itself and its system: folders, environment
 * variables, computer name, version, MulDiv, system information and command line. Several take a
 * caller's buffer and are tried both with enough room and without, because the result then changes
 * meaning: the length without the terminator on success, the size needed including it otherwise.
 * Variables set here belong to the running test process, so one that is not removed stays visible
 * to later tests in it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(Environment, WindowsAndSystemDirectories) {
    char buffer[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    EXPECT_EQ(GetWindowsDirectoryA(buffer, 10), 11u);  // needs room for the terminator
    WCHAR wide[MAX_PATH];
    EXPECT_EQ(GetSystemDirectoryW(wide, MAX_PATH), 19u);
    EXPECT_EQ(std::u16string(wide), u"C:\\WINDOWS\\SYSTEM32");
    // No buffer and size zero is the way to ask for the size: 19 characters and the terminator
    // make 20.
    EXPECT_EQ(GetSystemDirectoryW(nullptr, 0), 20u);
}

TEST(Environment, VariablesAreTheProcessOwn) {
    char buffer[64];
    // The variable is found although its name is given in lower case.
    EXPECT_EQ(GetEnvironmentVariableA("systemroot", buffer, sizeof(buffer)), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    // "C:\TEMP" has 7 characters, so a buffer of 3 is too small and the call answers 8.
    EXPECT_EQ(GetEnvironmentVariableA("TEMP", buffer, 3), 8u);
    // The host's environment is not the Windows process's.
    EXPECT_EQ(GetEnvironmentVariableA("ZEL_ROOT", buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));

    EXPECT_TRUE(SetEnvironmentVariableA("MyVar", "value"));
    WCHAR wide[16];
    EXPECT_EQ(GetEnvironmentVariableW(u"MYVAR", wide, 16), 5u);
    EXPECT_EQ(std::u16string(wide), u"value");
    // A null value removes the variable, and spelling the name in another case still hits the one
    // set above.
    EXPECT_TRUE(SetEnvironmentVariableW(u"myvar", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("MyVar", buffer, sizeof(buffer)), 0u);
    // An equals sign separates name from value in the block, so a name may not contain one.
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Environment, BlockListsEveryVariableSorted) {
    // The name starts with Z to sort behind the other variables; the check of the last entry
    // relies on that.
    SetEnvironmentVariableA("Zel_Card", "1");
    LPCH block = GetEnvironmentStringsA();
    ASSERT_NE(block, nullptr);
    std::vector<std::string> entries;
    // Strings follow each other, each with its own terminator, and an empty string ends the list.
    // The extra 1 steps over the terminator.
    for (const char* p = block; *p; p += strlen(p) + 1) entries.push_back(p);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "SystemRoot=C:\\WINDOWS"), entries.end());
    EXPECT_EQ(entries.back(), "Zel_Card=1");  // sorted without regard to case
    EXPECT_TRUE(FreeEnvironmentStringsA(block));
}

TEST(Environment, ExpandEnvironmentStrings) {
    char buffer[128];
    // An unknown name keeps its percent signs, and a lone percent sign is copied as it is.
    const char* source = "%SystemRoot%\\x;%windir%;%TEMP%;%NOPE%;100%";
    const char* expected = "C:\\WINDOWS\\x;C:\\WINDOWS;C:\\TEMP;%NOPE%;100%";
    EXPECT_EQ(ExpandEnvironmentStringsA(source, buffer, sizeof(buffer)), strlen(expected) + 1);
    EXPECT_STREQ(buffer, expected);
    // Too small a buffer still yields the full size needed.
    EXPECT_EQ(ExpandEnvironmentStringsA(source, buffer, 5), strlen(expected) + 1);
    WCHAR wide[32];
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%TMP%\\a", wide, 32), 10u);
    EXPECT_EQ(std::u16string(wide), u"C:\\TEMP\\a");
}

TEST(Environment, ComputerName) {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof(name);
    EXPECT_TRUE(GetComputerNameA(name, &size));
    EXPECT_STREQ(name, "ZELVANOR");
    EXPECT_EQ(size, 8u);
    // The size is capacity on the way in and length on the way out. On failure it becomes the room
    // needed, 8 letters plus the terminator.
    size = 3;
    EXPECT_FALSE(GetComputerNameA(name, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, 9u);
}

TEST(Environment, Version) {
    // The low byte holds the major version, the next the minor, the high word the build; a clear
    // top bit marks the NT family. Version 4.0 build 1381 is thus 0x05650004.
    DWORD version = GetVersion();
    EXPECT_EQ(LOBYTE(LOWORD(version)), 4);
    EXPECT_EQ(HIBYTE(LOWORD(version)), 0);
    EXPECT_EQ(HIWORD(version), 1381);
    EXPECT_EQ(version & 0x80000000u, 0u);

    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwBuildNumber, 1381u);
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 6");

    OSVERSIONINFOEXW ex = {};
    ex.dwOSVersionInfoSize = sizeof(ex);
    // The size field tells the call that the longer structure is behind the cast pointer.
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)));
    EXPECT_EQ(ex.wServicePackMajor, 6);
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(std::u16string(ex.szCSDVersion), u"Service Pack 6");

    info.dwOSVersionInfoSize = sizeof(info) - 4;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Environment, MulDiv) {
    struct Case {
        // A result of -1 is also the failure value, given for a quotient that does not fit and for
        // a zero denominator.
        int number, numerator, denominator, result;
    } cases[] = {
        {10, 3, 4, 8},    // 7.5 rounds up
        {-10, 3, 4, -8},  // -7.5 rounds away from zero
        {10, 3, -4, -8},
        {5, 1, 4, 1},                                      // 1.25
        {7, 1, 4, 2},                                      // 1.75
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},  // the product may exceed 32 bits
        {0x7FFFFFFF, 2, 1, -1},                            // the result may not
        {1, 1, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << "*" << c.numerator << "/" << c.denominator;
}

TEST(Environment, SystemInfoAndCommandLine) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwPageSize, 4096u);
    EXPECT_EQ(info.dwAllocationGranularity, 65536u);
    // The processor count may differ between hosts, so only a lower bound is checked.
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    // The program is named by its Windows path.
    std::string line = GetCommandLineA();
    EXPECT_TRUE(line.starts_with("Z:\\") || line.starts_with("\"Z:\\") || line.starts_with("C:\\"))
        << line;
}
