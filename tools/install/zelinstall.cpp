// zelinstall: makes a machine root an installed system. It gives the root what Windows itself
// provides (the platform's modules, the shell folders), then installs the system's files from
// the build under their Windows names, the registry keys an installation writes, the COM
// registration of its libraries and the hardware set-up. It only adds what is missing: a
// user's registry values, INI files and banks stay, and a second run changes nothing. Each
// step prints one line: "installed", "present" or "not built", then what it concerns.
//   zelinstall            installs into the root of ZEL_ROOT (or the per-user default)
#include <stdio.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "zel/machine.h"
#include "zel/paths.h"

namespace {

namespace fs = std::filesystem;

int g_failures = 0;

void Report(const char* action, const std::string& what) {
    printf("%-10s %s\n", action, what.c_str());
}
void Failed(const std::string& what, DWORD error) {
    printf("%-10s %s (error %lu)\n", "FAILED", what.c_str(), static_cast<unsigned long>(error));
    ++g_failures;
}

// The folder of the build's modules and programs: the one this tool was built into.
fs::path BuildFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// A file of the build and where an installation puts it. Each piece of the system adds its
// files here as it is built; a file the build does not have yet is reported and passed over.
struct InstalledFile {
    const char* built;
    const char* windowsPath;
};

// What Windows provides: the platform's own modules in the system folder.
const InstalledFile kWindowsFiles[] = {
    {"kernel32.dll", "C:\\WINDOWS\\SYSTEM32\\kernel32.dll"},
    {"user32.dll", "C:\\WINDOWS\\SYSTEM32\\user32.dll"},
    {"gdi32.dll", "C:\\WINDOWS\\SYSTEM32\\gdi32.dll"},
    {"advapi32.dll", "C:\\WINDOWS\\SYSTEM32\\advapi32.dll"},
    {"winmm.dll", "C:\\WINDOWS\\SYSTEM32\\winmm.dll"},
    {"version.dll", "C:\\WINDOWS\\SYSTEM32\\version.dll"},
    {"ntoskrnl.exe", "C:\\WINDOWS\\SYSTEM32\\ntoskrnl.exe"},
    {"mmsys.cpl", "C:\\WINDOWS\\SYSTEM32\\mmsys.cpl"},
    {"../outside/control/program/control.exe", "C:\\WINDOWS\\control.exe"},
    {"zelhelp.exe", "C:\\WINDOWS\\zelhelp.exe"},
};

// The system: the kernel driver, the shared libraries, the programs with their own files.
const InstalledFile kSystemFiles[] = {
    {"zelvanor.sys", "C:\\WINDOWS\\SYSTEM32\\drivers\\zelvanor.sys"},
    {"tessvox.dll", "C:\\WINDOWS\\SYSTEM32\\tessvox.dll"},
    {"zelcfg.dll", "C:\\WINDOWS\\SYSTEM32\\zelcfg.dll"},
    {"setuphelp32.dll", "C:\\WINDOWS\\SYSTEM32\\setuphelp32.dll"},
    {"zelvanor.hlp", "C:\\WINDOWS\\HELP\\zelvanor.hlp"},
    {"QCTL32.DLL", "C:\\WINDOWS\\SYSTEM32\\QCTL32.DLL"},
    {"zelcom32.dll", "C:\\WINDOWS\\SYSTEM32\\zelcom32.dll"},
    // The patch editor, with its zeledit.ini beside it.
    {"zeledit.exe", "C:\\Program Files\\Zelvanor\\zeledit.exe"},
    {"zeledit.dll", "C:\\Program Files\\Zelvanor\\zeledit.dll"},
    {"zeledit.hlp", "C:\\Program Files\\Zelvanor\\zeledit.hlp"},
    // The wave editor, where a bare "QKlangmark.exe" (the patch editor's default) is found.
    {"QKlangmark.exe", "C:\\WINDOWS\\QKlangmark.exe"},
};

// Libraries whose DllRegisterServer writes their COM and filter registration, each with one
// class it registers: a library whose class is registered already is left as it is.
struct RegisteredLibrary {
    const char* name;
    const char* clsid;
};
const RegisteredLibrary kRegisteredLibraries[] = {
    // The DirectShow filters the wave editor creates that no deliverable provides.
    {"wavewrt.ax", "{F8154661-E025-11D0-B111-444553540000}"},
    {"peakread.ax", "{BA885A81-3238-11D0-9E05-008048B9AA2A}"},
    {"silence.ax", "{2367E301-EED5-11D0-9E05-008048B9AA2A}"},
    {"impconv.ax", "{FA34DA00-C234-11D0-A417-008048B81FE5}"},
    {"reverse.ax", "{2D4ECD61-A03E-11D0-BAF6-008048B8252B}"},
    {"cmd32779.ax", "{34D12D80-2118-11D0-A8BC-00A0C9008A48}"},
    // The system's own filter libraries.
    {"qblockrender.ax", "{18E7CE41-E309-11D0-9E05-008048B9AA2A}"},
    {"qwavecapture.ax", "{834FA241-0CC1-11D0-9E05-008048B9AA2A}"},
    {"qfxdcoffset.ax", "{EE29D1A0-16C9-11D0-A8BC-00A0C9008A48}"},
    {"qfxdelay.ax", "{7CE795C0-E093-11CF-9E05-008048B9AA2A}"},
    {"qfxdistort.ax", "{996014E0-0D50-11D0-BAF6-008048B8252B}"},
    {"qfxfade.ax", "{54644EE1-9F7E-11D0-BAF6-008048B8252B}"},
    {"qfilesource.ax", "{8FD7B541-F184-11D0-B111-444553540000}"},
    {"qfxgrapheq.ax", "{49069880-22AD-11D0-A8BC-00A0C9008A48}"},
    {"qfxinvert.ax", "{C1588140-16E1-11D0-A8BC-00A0C9008A48}"},
    {"qlevelwatch.ax", "{0E85A380-7B00-11D0-A637-444553540000}"},
    {"qfxmixer.ax", "{B9DB48A1-9B96-11D0-B111-444553540000}"},
    {"qfxnoisegate.ax", "{98565000-1DF9-11D0-A8BC-00A0C9008A48}"},
    {"qfxvolume.ax", "{DAFD1161-0FC0-11D0-B50B-008048B9AA2A}"},
};

// The audio compression manager's drivers, under their NT aliases.
const std::pair<const char*, const char*> kAcmDrivers[] = {
    {"msacm.imaadpcm", "imaadp32.acm"},
    {"msacm.msg711", "msg711.acm"},
    {"msacm.pcmconv", "pcmconv.acm"},
};

// The folders of the shell.
const char* const kShellFolders[] = {
    "C:\\Program Files",
    "C:\\Program Files\\Common Files",
    "C:\\Program Files\\Zelvanor",
    "C:\\WINDOWS\\Favorites",
    "C:\\WINDOWS\\Fonts",
    "C:\\WINDOWS\\Help",
    "C:\\WINDOWS\\Start Menu\\Programs",
};

void InstallFile(const InstalledFile& file) {
    fs::path source = BuildFolder() / file.built;
    auto target = zel::paths::Resolve(file.windowsPath);
    if (!target) {
        Failed(file.windowsPath, ERROR_PATH_NOT_FOUND);
        return;
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(*target, ec))) {
        Report("present", file.windowsPath);
        return;
    }
    if (!fs::exists(source, ec)) {
        Report("not built", file.windowsPath);
        return;
    }
    fs::create_directories(target->parent_path(), ec);
    // Linked, not copied: the installed system follows the build.
    fs::create_symlink(fs::absolute(source, ec), *target, ec);
    if (ec)
        Failed(file.windowsPath, ERROR_ACCESS_DENIED);
    else
        Report("installed", file.windowsPath);
}

void InstallFolder(const char* windowsPath) {
    if (GetFileAttributesA(windowsPath) != INVALID_FILE_ATTRIBUTES) {
        Report("present", windowsPath);
        return;
    }
    auto host = zel::paths::Resolve(windowsPath);
    std::error_code ec;
    if (!host || !fs::create_directories(*host, ec))
        Failed(windowsPath, ERROR_PATH_NOT_FOUND);
    else
        Report("installed", windowsPath);
}

std::string KeyName(HKEY root, const std::string& path) {
    return std::string(root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") +
           path;
}

// A value an installation writes. A value that exists already is the user's and stays.
struct Value {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
};

Value Dword(const char* name, DWORD v) {
    return {name, REG_DWORD, std::vector<BYTE>(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4)};
}
Value Text(const char* name, const std::string& s, DWORD type = REG_SZ) {
    return {name, type, std::vector<BYTE>(s.c_str(), s.c_str() + s.size() + 1)};
}

void InstallValues(HKEY root, const std::string& path, const std::vector<Value>& values) {
    HKEY key;
    LONG rc = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        Failed(KeyName(root, path), static_cast<DWORD>(rc));
        return;
    }
    bool wrote = false;
    for (const auto& v : values) {
        if (RegQueryValueExA(key, v.name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) continue;
        rc = RegSetValueExA(key, v.name, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        if (rc != ERROR_SUCCESS) Failed(KeyName(root, path) + " " + v.name, static_cast<DWORD>(rc));
        wrote = true;
    }
    RegCloseKey(key);
    Report(wrote ? "installed" : "present", KeyName(root, path));
}

void InstallShellKeys() {
    InstallValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                  {Text("ProgramFilesDir", "C:\\Program Files"),
                   Text("CommonFilesDir", "C:\\Program Files\\Common Files")});
    // The shell keeps each folder under both keys: "User Shell Folders" is what the user chose,
    // "Shell Folders" what programs read.
    for (const char* key : {"Shell Folders", "User Shell Folders"})
        InstallValues(HKEY_CURRENT_USER,
                      std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\") + key,
                      {Text("Favorites", "C:\\WINDOWS\\Favorites"), Text("Fonts", "C:\\WINDOWS\\Fonts"),
                       Text("Programs", "C:\\WINDOWS\\Start Menu\\Programs")});
}

// The kernel driver's service, as the configuration library creates it.
void InstallDriverService() {
    const std::string what = "service zelvanor";
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        Failed(what, GetLastError());
        return;
    }
    SC_HANDLE service = OpenServiceA(manager, "zelvanor", SERVICE_QUERY_STATUS);
    if (service) {
        Report("present", what);
    } else {
        service = CreateServiceA(manager, "zelvanor", nullptr, SERVICE_ALL_ACCESS,
                                 SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                 "\\SystemRoot\\System32\\drivers\\zelvanor.SYS", "Base", nullptr,
                                 "\0", nullptr, nullptr);
        if (service)
            Report("installed", what);
        else
            Failed(what, GetLastError());
    }
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

// The first card's key at the configuration library's installation defaults, unless a card
// is configured already.
void InstallCardKey() {
    const std::string parameters = "SYSTEM\\CurrentControlSet\\Services\\zelvanor\\Parameters";
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parameters.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD subkeys = 0;
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
        if (subkeys > 0) {
            Report("present", KeyName(HKEY_LOCAL_MACHINE, parameters) + "\\Device0");
            return;
        }
    }
    InstallValues(HKEY_LOCAL_MACHINE, parameters + "\\Device0",
                  {Dword("Port", 0x290), Dword("PnP Port", 0x260), Dword("MPU Port", 0x330),
                   Dword("Interrupt", 10), Dword("MPU IRQ", 5), Dword("Bus Address", 0xD0000),
                   Dword("BitMode", 16), Dword("WaitState", 0), Dword("Patchbay", 0),
                   Dword("Type", 1), Dword("Load Type", 0)});
}

// The user-mode driver under WinMM's aliases: the first free one of each kind ("wave",
// "wave1", ...) unless it is named already.
void InstallDrivers32(const char* driver) {
    const std::string path = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
    HKEY key;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        Failed(KeyName(HKEY_LOCAL_MACHINE, path), static_cast<DWORD>(rc));
        return;
    }
    for (const char* kind : {"wave", "midi", "mixer", "aux"}) {
        std::string free;
        bool named = false;
        for (int n = 0; n < 10 && !named; ++n) {
            std::string alias = n ? kind + std::to_string(n) : kind;
            char data[MAX_PATH] = "";
            DWORD size = sizeof data, type = 0;
            rc = RegQueryValueExA(key, alias.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
            if (rc == ERROR_SUCCESS && type == REG_SZ && lstrcmpiA(data, driver) == 0)
                named = true;
            else if (rc == ERROR_FILE_NOT_FOUND && free.empty())
                free = alias;
        }
        std::string what = KeyName(HKEY_LOCAL_MACHINE, path) + " " + kind;
        if (named) {
            Report("present", what);
        } else if (free.empty()) {
            Failed(what, ERROR_ALREADY_EXISTS);
        } else {
            RegSetValueExA(key, free.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(driver),
                           static_cast<DWORD>(strlen(driver) + 1));
            Report("installed", what + " = " + free);
        }
    }
    RegCloseKey(key);
}

void RegisterLibrary(const RegisteredLibrary& library) {
    const char* name = library.name;
    HKEY key;
    std::string server = std::string("CLSID\\") + library.clsid + "\\InprocServer32";
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        Report("present", std::string("registration of ") + name);
        return;
    }
    HMODULE module = LoadLibraryA(name);
    auto entry = module ? reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module, "DllRegisterServer"))
                        : nullptr;
    if (!entry) {
        Report("not built", std::string("registration of ") + name);
    } else if (HRESULT hr = entry(); hr < 0) {
        Failed(std::string("registration of ") + name, static_cast<DWORD>(hr));
    } else {
        Report("installed", std::string("registration of ") + name);
    }
    if (module) FreeLibrary(module);
}

// One card at its default resources, unless the root has its own set-up.
void InstallHardware() {
    fs::path file = zel::machine().Root() / "hardware.ini";
    std::error_code ec;
    if (fs::exists(file, ec)) {
        Report("present", "hardware set-up");
        return;
    }
    HANDLE h = CreateFileA(("Z:" + file.string()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    const char text[] = "[card]\n";
    DWORD written = 0;
    bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, text, sizeof text - 1, &written, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (ok)
        Report("installed", "hardware set-up");
    else
        Failed("hardware set-up", GetLastError());
}

}  // namespace

int main(int argc, char** argv) {
    (void)argv;
    if (argc != 1) {
        fprintf(stderr, "usage: zelinstall   (the root is ZEL_ROOT's)\n");
        return 2;
    }
    printf("Installing into %s\n", zel::machine().Root().string().c_str());
    for (const auto& file : kWindowsFiles) InstallFile(file);
    for (const char* folder : kShellFolders) InstallFolder(folder);
    InstallShellKeys();
    for (const auto& file : kSystemFiles) InstallFile(file);
    InstallDriverService();
    InstallCardKey();
    InstallDrivers32("tessvox.dll");
    std::vector<Value> acm;
    for (const auto& [alias, file] : kAcmDrivers) acm.push_back(Text(alias, file));
    InstallValues(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", acm);
    for (const auto& library : kRegisteredLibraries) RegisterLibrary(library);
    InstallHardware();
    return g_failures ? 1 : 0;
}
