// control.exe: runs one control panel applet, "control <library>.cpl,<applet name>,<page>":
// the applet library is loaded, the applet found by its name and opened at the page.
#include <cpl.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The first call, given length -1, counts the terminator too, so "abc" gives n = 4; the second
// fills those 4 units and the resize drops the last one, leaving 3. When the conversion fails, n
// is 0 and the result is an empty string.
std::u16string Widen(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::u16string w(static_cast<size_t>(n > 0 ? n : 1), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}

// Strips spaces, tabs and double quotes from both ends only; a string made of nothing else comes
// back empty.
std::string Trim(const std::string& s) {
    size_t first = s.find_first_not_of(" \t\"");
    if (first == std::string::npos) return {};
    size_t last = s.find_last_not_of(" \t\"");
    return s.substr(first, last - first + 1);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR cmdLine, int) {
    std::vector<std::string> parts;
    std::string line = cmdLine ? cmdLine : "";
    for (size_t start = 0;;) {
        size_t comma = line.find(',', start);
        parts.push_back(Trim(
            line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        // Stops after three parts, so in "a.cpl,Name,2,x" the "x" is dropped. Quotes do not
        // protect a comma.
        if (comma == std::string::npos || parts.size() == 3) break;
        start = comma + 1;
    }
    if (parts.empty() || parts[0].empty()) return 1;
    HMODULE applets = LoadLibraryW(Widen(parts[0]).c_str());
    if (!applets) return 1;
    auto proc = reinterpret_cast<APPLET_PROC>(GetProcAddress(applets, "CPlApplet"));
    int exitCode = 1;
    // An applet library that answers 0 to CPL_INIT gets no further message, not even CPL_EXIT.
    if (proc && proc(nullptr, CPL_INIT, 0, 0)) {
        std::u16string wanted = parts.size() > 1 ? Widen(parts[1]) : std::u16string();
        LONG count = proc(nullptr, CPL_GETCOUNT, 0, 0);
        for (LONG i = 0; i < count; ++i) {
            NEWCPLINFOW info{};
            info.dwSize = sizeof info;
            proc(nullptr, CPL_NEWINQUIRE, i, reinterpret_cast<LPARAM>(&info));
            // Without a name on the command line the first applet is taken.
            if (!wanted.empty() && lstrcmpiW(info.szName, wanted.c_str()) != 0) continue;
            std::u16string page = parts.size() > 2 ? Widen(parts[2]) : std::u16string();
            // An applet that answers 0 to the start message is opened by the plain double-click
            // message instead.
            if (page.empty() ||
                !proc(nullptr, CPL_STARTWPARMSW, i, reinterpret_cast<LPARAM>(page.c_str())))
                proc(nullptr, CPL_DBLCLK, i, info.lData);
            proc(nullptr, CPL_STOP, i, info.lData);
            exitCode = 0;
            break;
        }
        proc(nullptr, CPL_EXIT, 0, 0);
    }
    FreeLibrary(applets);
    return exitCode;
}
