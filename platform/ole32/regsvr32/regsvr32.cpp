// regsvr32: registers or unregisters an in-process COM server by calling its
// DllRegisterServer or DllUnregisterServer.
//   regsvr32 [/s] [/u] MODULE
// Exit codes: 0 done, 1 bad arguments, 2 COM not initialised, 3 module not loaded, 4 entry
// point missing, 5 the entry point failed.
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// FormatMessageA returns the number of characters stored, or 0 when it has no text for the code,
// so an unknown code gives an empty string. System messages end in a line break, which is cut
// because the caller adds its own.
std::string MessageText(HRESULT hr) {
    char buffer[512] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             DWORD(hr), 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The letter must be passed in lower case: subtracting 32 gives the ASCII capital, so 's' (115)
// also matches 'S' (83). The tests run left to right and stop at the terminator, so an empty
// argument is not read past its end.
bool IsSwitch(const char* arg, char letter) {
    return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == (letter - 32)) &&
           arg[2] == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    bool silent = false, unregister = false;
    const char* module = nullptr;
    // A second module name or an unknown slash option clears module and sets i to argc, which ends
    // the loop and leads to the usage text.
    for (int i = 1; i < argc; ++i) {
        if (IsSwitch(argv[i], 's'))
            silent = true;
        else if (IsSwitch(argv[i], 'u'))
            unregister = true;
        else if (!module && argv[i][0] != '/')
            module = argv[i];
        else
            module = nullptr, i = argc;
    }
    // Silent mode drops the text only; the exit code still tells the result.
    auto report = [&](FILE* to, const std::string& text) {
        if (!silent) std::fprintf(to, "%s\n", text.c_str());
    };
    if (!module) {
        report(stderr, "Usage: regsvr32 [/u] [/s] dllname\n/u - Unregister server\n/s - Silent");
        return 1;
    }
    if (FAILED(CoInitialize(nullptr))) {
        report(stderr, "OleInitialize failed.");
        return 2;
    }
    int code = 0;
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    HMODULE h = LoadLibraryExA(module, nullptr, 0);
    if (!h) {
        report(stderr, std::string("LoadLibrary(\"") + module + "\") failed - " +
                           MessageText(HRESULT_FROM_WIN32(GetLastError())));
        code = 3;
    } else if (auto proc = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, entry)); !proc) {
        report(stderr, std::string(module) + " was loaded, but the " + entry +
                           " entry point was not found.");
        // Success codes other than S_OK, such as S_FALSE, also count as done.
        code = 4;
    } else if (HRESULT hr = proc(); FAILED(hr)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", unsigned(hr));
        report(stderr,
               std::string(entry) + " in " + module + " failed.\nReturn code was: 0x" + hex);
        code = 5;
    } else {
        report(stdout, std::string(entry) + " in " + module + " succeeded.");
    }
    // The failure branches above fall through to here, so a loaded module is freed before COM is
    // shut down, whatever the code.
    if (h) FreeLibrary(h);
    CoUninitialize();
    return code;
}
