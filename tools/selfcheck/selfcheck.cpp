// The machine self-check: a Windows console program that proves the platform's base services
// work on this machine and prints each step. Exit status 0 when every step passed.
//   selfcheck [--fresh]   --fresh empties the machine root first
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <filesystem>

#include "zel/machine.h"

namespace {

// Four checks run in a fixed order: registry, INI profile, file, library. The first three write
// something under one spelling of its name and read it back under another, and the last one calls
// into a loaded library and reads its resources. The checks share only g_failures, which Report
// raises for a failed step. A failed check does not stop the ones after it, and main turns the
// count into the last line and the exit status.
int g_failures = 0;

void Report(bool ok, const char* what, const char* detail) {
    printf("%-9s %-34s %s\n", ok ? "ok" : "FAILED", what, detail);
    if (!ok) ++g_failures;
}

void CheckRegistry() {
    HKEY key;
    char detail[160];
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zelvanor\\SelfCheck", 0, NULL, 0,
                              KEY_ALL_ACCESS, NULL, &key, NULL);
    if (rc != ERROR_SUCCESS) {
        snprintf(detail, sizeof(detail), "RegCreateKeyEx failed (%ld)", (long)rc);
        Report(false, "registry write and read", detail);
        return;
    }
    const char text[] = "Zelvanor card";
    DWORD count = 0, size = sizeof(count), type = 0;
    // The result is not looked at: on a first run the value is missing, count keeps its 0 and 1 is
    // stored below.
    RegQueryValueExA(key, "Runs", NULL, &type, (BYTE*)&count, &size);
    ++count;
    RegSetValueExA(key, "Runs", 0, REG_DWORD, (const BYTE*)&count, sizeof(count));
    // The size includes the terminating null, which belongs to REG_SZ data.
    RegSetValueExA(key, "Board", 0, REG_SZ, (const BYTE*)text, sizeof(text));
    RegCloseKey(key);

    char read[64] = {};
    // The query for Runs left its own data size here, so the capacity of the new buffer has to be
    // set again.
    size = sizeof(read);
    HKEY again;
    // Registry names ignore case, so the lower-case path must reach the key made above. KEY_READ
    // alone is asked for because the refused write below depends on it.
    bool ok = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\zelvanor\\selfcheck", 0, KEY_READ, &again) ==
              ERROR_SUCCESS;
    ok = ok && RegQueryValueExA(again, "BOARD", NULL, &type, (BYTE*)read, &size) == ERROR_SUCCESS &&
         type == REG_SZ && strcmp(read, text) == 0;
    // Tried only after a good read, so a failed read shows up as two failed steps.
    bool refused = ok && RegSetValueExA(again, "Board", 0, REG_SZ, (const BYTE*)"x", 2) ==
                             ERROR_ACCESS_DENIED;
    if (ok) RegCloseKey(again);
    snprintf(detail, sizeof(detail), "HKLM\\SOFTWARE\\Zelvanor\\SelfCheck Board=\"%s\" Runs=%lu", read,
             (unsigned long)count);
    Report(ok, "registry write and read", detail);
    Report(refused, "read-only key refuses a write", "ERROR_ACCESS_DENIED");
}

void CheckProfile() {
    char detail[160];
    WritePrivateProfileStringA("Card", "Port", "0x220", "zelcheck.ini");
    WritePrivateProfileStringA("Card", "Interrupt", "-5", "zelcheck.ini");
    char port[16];
    // Section, key and file name differ in case from the write. The empty default makes a missing
    // entry fail the comparison.
    GetPrivateProfileStringA("CARD", "port", "", port, sizeof(port), "ZELCHECK.INI");
    // The function returns an unsigned value, and storing it in an int gives the -5 back. A
    // missing entry would give the default 0.
    int irq = GetPrivateProfileIntA("card", "INTERRUPT", 0, "zelcheck.ini");
    // A file name without a directory belongs in the Windows directory, so the full path is looked
    // up to prove where the file went.
    DWORD attrs = GetFileAttributesA("C:\\WINDOWS\\zelcheck.ini");
    snprintf(detail, sizeof(detail), "C:\\WINDOWS\\zelcheck.ini [Card] Port=%s Interrupt=%d", port, irq);
    Report(strcmp(port, "0x220") == 0 && irq == -5 && attrs != INVALID_FILE_ATTRIBUTES,
           "INI file write and read", detail);
}

void CheckFile() {
    char detail[160];
    // The directory may be there from an earlier run, so the result is ignored. A real failure
    // shows when the file is created.
    CreateDirectoryA("C:\\Zelvanor", NULL);
    HANDLE file = CreateFileA("c:/zelvanor/CHECK.TXT", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD done = 0;
    const char data[] = "written through a Windows path\r\n";
    bool ok = file != INVALID_HANDLE_VALUE &&
              WriteFile(file, data, sizeof(data) - 1, &done, NULL) && done == sizeof(data) - 1;
    // The file was opened with share mode 0, so the second open would be refused while this handle
    // is still open.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // The file holds 32 bytes and no terminator. The zeroed 64-byte buffer supplies the null that
    // strcmp needs.
    char back[64] = {};
    file = CreateFileA("C:\\ZELVANOR\\check.txt", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                       0, NULL);
    ok = ok && file != INVALID_HANDLE_VALUE && ReadFile(file, back, sizeof(back), &done, NULL) &&
         strcmp(back, data) == 0;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    snprintf(detail, sizeof(detail), "C:\\ZELVANOR\\check.txt, %lu bytes", (unsigned long)done);
    Report(ok, "file through a Windows path", detail);
}

void CheckLibrary() {
    char detail[MAX_PATH + 64];
    HMODULE module = LoadLibraryA("ZELCHECK.DLL");
    if (!module) {
        snprintf(detail, sizeof(detail), "LoadLibrary failed (%lu)", (unsigned long)GetLastError());
        Report(false, "library by its Windows name", detail);
        return;
    }
    typedef LONG(WINAPI * AddProc)(LONG, LONG);
    // The suffix @8 is the stdcall count of argument bytes, two LONGs of 4 bytes.
    AddProc add = (AddProc)GetProcAddress(module, "_ZelCheckAdd@8");
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, sizeof(path));
    // The library answers -1 until its DllMain has seen the process attach, so 42 also proves that
    // the entry point ran.
    LONG sum = add ? add(40, 2) : 0;
    snprintf(detail, sizeof(detail), "%s _ZelCheckAdd@8(40, 2) = %ld", path, (long)sum);
    Report(sum == 42, "library by its Windows name", detail);

    char text[64] = {};
    int length = LoadStringA(module, 101, text, sizeof(text));
    snprintf(detail, sizeof(detail), "string 101 = \"%s\"", text);
    Report(length > 0 && strcmp(text, "Zelvanor machine self-check") == 0, "string resource", detail);
    FreeLibrary(module);

    // Version information comes from the file on disk, not from the loaded module.
    DWORD ignored = 0, size = GetFileVersionInfoSizeA(path, &ignored);
    char* block = size ? (char*)malloc(size) : NULL;
    VS_FIXEDFILEINFO* fixed = NULL;
    char* description = NULL;
    UINT length2 = 0;
    // Both pointers returned by VerQueryValueA point into block, so block is freed only after the
    // last Report has used them.
    bool ok = block && GetFileVersionInfoA(path, 0, size, block) &&
              VerQueryValueA(block, "\\", (LPVOID*)&fixed, &length2) &&
              VerQueryValueA(block, "\\StringFileInfo\\040904E4\\FileDescription",
                             (LPVOID*)&description, &length2);
    snprintf(detail, sizeof(detail), "%u.%u.%u.%u \"%s\"", ok ? HIWORD(fixed->dwFileVersionMS) : 0,
             ok ? LOWORD(fixed->dwFileVersionMS) : 0, ok ? HIWORD(fixed->dwFileVersionLS) : 0,
             ok ? LOWORD(fixed->dwFileVersionLS) : 0, ok ? description : "");
    // The low version word pair holds the third and fourth parts, so 7 means 0 and 7. The first
    // two parts are printed but not compared.
    Report(ok && fixed->dwFileVersionLS == 7 && strcmp(description, "Zelvanor self-check library") == 0,
           "version information", detail);
    free(block);
}

}  // namespace

int main(int argc, char** argv) {
    bool fresh = argc > 1 && strcmp(argv[1], "--fresh") == 0;
    // Without ZEL_ROOT in the environment, --fresh has no effect.
    if (fresh && getenv("ZEL_ROOT")) {
        std::error_code ec;
        std::filesystem::remove_all(getenv("ZEL_ROOT"), ec);
    }
    printf("machine root %s\n", zel::machine().Root().c_str());
    CheckRegistry();
    CheckProfile();
    CheckFile();
    CheckLibrary();
    printf("%s\n", g_failures ? "self-check FAILED" : "self-check passed");
    return g_failures ? 1 : 0;
}
