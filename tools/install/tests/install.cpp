// The install tool on a fresh machine root: what it reports, that a second run changes
// nothing, that a user's values stay, and that the installed system starts.
#include <gtest/gtest.h>
#include <mmsystem.h>
#include <stdio.h>
#include <windows.h>
#include <zel/ntos.h>

#include <filesystem>
#include <map>
#include <string>

#include "zel/machine.h"
#include "zel/regedit.h"

namespace {

namespace fs = std::filesystem;

// status is what pclose returned, or -1 if the pipe could not be opened; output holds stdout and
// stderr together.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs the tool on this test's root, as scripts/run does.
ToolRun Install() {
    ToolRun run;
    // popen captures stdout alone, so 2>&1 folds in stderr. ZEL_INSTALL_TOOL must be a string
    // literal, since it is joined to the rest at compile time.
    FILE* pipe = popen(ZEL_INSTALL_TOOL " 2>&1", "r");
    if (!pipe) return run;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    // The output is read to its end first, so the tool cannot block on a full pipe. This is a wait
    // status, not an exit code: exit 0 gives 0, but exit 1 gives 256.
    run.status = pclose(pipe);
    return run;
}

// The registry keys an installation writes, as REGEDIT4 text.
std::string Export() {
    // The keys are joined in a fixed order, so two exports can be compared as plain strings.
    std::string all;
    for (const char* key :
         {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\zelvanor",
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32",
          "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
          "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"}) {
        std::string text;
        // EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(zel::reg::ExportRegedit4(key, &text), ERROR_SUCCESS) << key;
        all += text;
    }
    return all;
}

// Every file and folder of drive C: with what a link points at.
std::map<std::string, std::string> Files() {
    // Keyed by the path relative to drive C and sorted by the map, so the order in which folders
    // are walked does not matter.
    std::map<std::string, std::string> files;
    fs::path c = zel::machine().DriveC();
    std::error_code ec;
    // Links to folders are listed but not entered. With ec, a folder that cannot be read ends the
    // walk instead of throwing.
    for (auto it = fs::recursive_directory_iterator(c, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The tool installs its files as links, so a changed target shows. Regular files and
        // folders get an empty string; their contents are not compared.
        std::string target = it->is_symlink() ? fs::read_symlink(it->path(), ec).string() : "";
        files[fs::relative(it->path(), c).string()] = target;
    }
    return files;
}

// Opens under HKEY_LOCAL_MACHINE and does not create, so a key the tool failed to write is
// reported here. The caller closes the handle.
HKEY Open(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS) << path;
    return key;
}

// A value of another type or longer than four bytes fails the test here, before the caller
// compares the number.
DWORD ReadDword(const char* path, const char* name) {
    DWORD value = 0, size = sizeof value, type = 0;
    HKEY key = Open(path);
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    RegCloseKey(key);
    return value;
}

constexpr const char* kCard = "SYSTEM\\CurrentControlSet\\Services\\zelvanor\\Parameters\\Device0";

// Needs a root without an installation: the first run must print "installed" for each listed item,
// not "present".
TEST(Install, SecondRunChangesNothing) {
    ToolRun first = Install();
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.output.find("FAILED"), std::string::npos) << first.output;
    // The tool pads the action to ten characters and adds a space, so "installed" is followed by
    // two spaces. The closing newline makes the whole name match.
    for (const char* line : {"installed  C:\\WINDOWS\\SYSTEM32\\drivers\\zelvanor.sys\n",
                             "installed  C:\\WINDOWS\\SYSTEM32\\tessvox.dll\n",
                             "installed  C:\\WINDOWS\\SYSTEM32\\zelcfg.dll\n",
                             "installed  C:\\WINDOWS\\control.exe\n",
                             "installed  C:\\WINDOWS\\HELP\\zelvanor.hlp\n",
                             "installed  C:\\Program Files\\Zelvanor\\zeledit.hlp\n",
                             "installed  C:\\WINDOWS\\SYSTEM32\\setuphelp32.dll\n",
                             "installed  C:\\WINDOWS\\SYSTEM32\\QCTL32.DLL\n",
                             "installed  service zelvanor\n", "installed  hardware set-up\n"})
        EXPECT_NE(first.output.find(line), std::string::npos) << line << first.output;
    // Both snapshots must be taken before the second run, which is compared against them.
    std::string registry = Export();
    auto files = Files();
    EXPECT_EQ(ReadDword(kCard, "Port"), 0x290u);
    EXPECT_EQ(ReadDword(kCard, "MPU IRQ"), 5u);

    ToolRun second = Install();
    EXPECT_EQ(second.status, 0) << second.output;
    // The search is case-sensitive, so the heading "Installing into" does not match. Lines with
    // "present" or "not built" are accepted.
    EXPECT_EQ(second.output.find("installed"), std::string::npos) << second.output;
    EXPECT_EQ(Export(), registry);
    EXPECT_EQ(Files(), files);
}

// Changes one value, deletes another and removes one file between two runs, then checks that the
// first stays and the other two come back.
TEST(Install, KeepsTheUsersValuesAndAddsWhatIsMissing) {
    ASSERT_EQ(Install().status, 0);
    // Differs from the default 0x290, so an overwrite by the second run would show.
    DWORD port = 0x2A0;
    HKEY card = Open(kCard);
    ASSERT_EQ(RegSetValueExA(card, "Port", 0, REG_DWORD, reinterpret_cast<BYTE*>(&port), 4), ERROR_SUCCESS);
    RegCloseKey(card);
    HKEY drivers = Open("Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32");
    ASSERT_EQ(RegDeleteValueA(drivers, "aux"), ERROR_SUCCESS);
    RegCloseKey(drivers);
    // Removes the link itself, not the build's file it points at.
    fs::remove(zel::machine().DriveC() / "WINDOWS/SYSTEM32/tessvox.dll");

    ToolRun again = Install();
    EXPECT_EQ(again.status, 0) << again.output;
    // InstallCardKey stops as soon as Parameters has a subkey, so it does not even look at the
    // values of Device0.
    EXPECT_EQ(ReadDword(kCard, "Port"), 0x2A0u);
    EXPECT_NE(again.output.find("installed  C:\\WINDOWS\\SYSTEM32\\tessvox.dll\n"), std::string::npos)
        << again.output;
    // With the alias deleted, none of aux, aux1 to aux9 names the driver, and the first free one
    // is the bare "aux", which is written again.
    EXPECT_NE(again.output.find("Drivers32 aux = aux\n"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("present    service zelvanor\n"), std::string::npos) << again.output;
}

TEST(Install, ShellFoldersAreRecordedAndPresent) {
    ASSERT_EQ(Install().status, 0);
    const char* const keys[] = {
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"};
    const std::pair<const char*, const char*> folders[] = {
        {"Favorites", "C:\\WINDOWS\\Favorites"},
        {"Fonts", "C:\\WINDOWS\\Fonts"},
        {"Programs", "C:\\WINDOWS\\Start Menu\\Programs"}};
    for (const char* key : keys) {
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k), ERROR_SUCCESS) << key;
        for (const auto& [name, path] : folders) {
            // Starts empty, so a failed query compares as an empty string and not as stray bytes.
            char value[MAX_PATH] = "";
            DWORD size = sizeof value;
            EXPECT_EQ(RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
                      ERROR_SUCCESS) << key << " " << name;
            EXPECT_STREQ(value, path);
            DWORD a = GetFileAttributesA(path);
            // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included: 0xFFFFFFFF &
            // 0x10 is 0x10. Without the first test a missing folder would pass.
            EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) << path;
        }
        RegCloseKey(k);
    }
    DWORD a = GetFileAttributesA("C:\\Program Files\\Common Files");
    EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY));
}

// The compression manager finds its drivers, and every outside and system filter's class is
// registered to its own library.
TEST(Install, RegistersTheCompressionDriversAndTheOutsideFilters) {
    ToolRun run = Install();
    ASSERT_EQ(run.status, 0) << run.output;
    HKEY drivers = Open("Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32");
    for (const auto& [alias, file] : std::map<std::string, std::string>{
             {"msacm.imaadpcm", "imaadp32.acm"}, {"msacm.msg711", "msg711.acm"},
             {"msacm.pcmconv", "pcmconv.acm"}}) {
        char value[MAX_PATH] = "";
        DWORD size = sizeof value;
        EXPECT_EQ(RegQueryValueExA(drivers, alias.c_str(), nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(value), &size),
                  ERROR_SUCCESS) << alias;
        // Compares text, because file is a std::string; two plain char pointers would be compared
        // by address.
        EXPECT_EQ(file, value);
    }
    RegCloseKey(drivers);
    HMODULE acm = LoadLibraryA("msacm32.dll");
    ASSERT_NE(acm, nullptr);
    // The type must match acmMetrics exactly, calling convention included, as the compiler cannot
    // check a cast from GetProcAddress.
    auto metrics = reinterpret_cast<MMRESULT(WINAPI*)(HANDLE, UINT, LPVOID)>(
        GetProcAddress(acm, "acmMetrics"));
    ASSERT_NE(metrics, nullptr);
    DWORD count = 0;
    EXPECT_EQ(metrics(nullptr, 1 /* ACM_METRIC_COUNT_DRIVERS */, &count), 0u);
    // One for each msacm alias above. A driver added to the tool's kAcmDrivers changes this count
    // and needs an entry in that map.
    EXPECT_EQ(count, 3u);

    for (const auto& [clsid, library] : std::map<std::string, std::string>{
             {"{F8154661-E025-11D0-B111-444553540000}", "wavewrt.ax"},
             {"{BA885A81-3238-11D0-9E05-008048B9AA2A}", "peakread.ax"},
             {"{2367E301-EED5-11D0-9E05-008048B9AA2A}", "silence.ax"},
             {"{FA34DA00-C234-11D0-A417-008048B81FE5}", "impconv.ax"},
             {"{2D4ECD61-A03E-11D0-BAF6-008048B8252B}", "reverse.ax"},
             {"{34D12D80-2118-11D0-A8BC-00A0C9008A48}", "cmd32779.ax"},
             {"{18E7CE41-E309-11D0-9E05-008048B9AA2A}", "qblockrender.ax"},
             {"{834FA241-0CC1-11D0-9E05-008048B9AA2A}", "qwavecapture.ax"},
             {"{EE29D1A0-16C9-11D0-A8BC-00A0C9008A48}", "qfxdcoffset.ax"},
             {"{7CE795C0-E093-11CF-9E05-008048B9AA2A}", "qfxdelay.ax"},
             {"{996014E0-0D50-11D0-BAF6-008048B8252B}", "qfxdistort.ax"},
             {"{54644EE1-9F7E-11D0-BAF6-008048B8252B}", "qfxfade.ax"},
             {"{8FD7B541-F184-11D0-B111-444553540000}", "qfilesource.ax"},
             {"{49069880-22AD-11D0-A8BC-00A0C9008A48}", "qfxgrapheq.ax"},
             {"{C1588140-16E1-11D0-A8BC-00A0C9008A48}", "qfxinvert.ax"},
             {"{0E85A380-7B00-11D0-A637-444553540000}", "qlevelwatch.ax"},
             {"{B9DB48A1-9B96-11D0-B111-444553540000}", "qfxmixer.ax"},
             {"{98565000-1DF9-11D0-A8BC-00A0C9008A48}", "qfxnoisegate.ax"},
             {"{DAFD1161-0FC0-11D0-B50B-008048B9AA2A}", "qfxvolume.ax"}}) {
        // Printed only after DllRegisterServer has succeeded; a library that does not load is
        // reported as "not built" and fails here.
        EXPECT_NE(run.output.find("installed  registration of " + library + "\n"),
                  std::string::npos) << run.output;
        std::string key = "CLSID\\" + clsid + "\\InprocServer32";
        char path[MAX_PATH] = "";
        // RegQueryValueA reads the key's unnamed value and takes its size as a LONG, unlike the
        // DWORD of RegQueryValueExA.
        LONG size = sizeof path;
        EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), path, &size), ERROR_SUCCESS)
            << key;
        std::string server = path;
        // Keeps what follows the last separator. Without one, find_last_of gives npos, and npos +
        // 1 wraps to 0, so a bare "silence.ax" stays whole.
        std::string name = server.substr(server.find_last_of("\\/") + 1);
        EXPECT_EQ(lstrcmpiA(name.c_str(), library.c_str()), 0) << server;
    }
}

TEST(Install, InstalledSystemStarts) {
    ASSERT_EQ(Install().status, 0);
    // The kernel host loads the driver from its installed image and WinMM finds the card
    // through the installed user-mode driver.
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
    // The tool sets up one card and names its driver under one wave alias, hence one device.
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
}

}  // namespace
