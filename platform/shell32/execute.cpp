// Opening things: ShellExecute(Ex) starts a program, opens a document with the program its
// class names (HKCR: extension -> class -> shell\<verb>\command) or hands an http: or https:
// address to the program registered for that scheme. The command's "%1" becomes the document
// as one argument; the command line goes to CreateProcess as it stands, never through a
// command interpreter. Failures give the shell's codes at or below 32.
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Turns a request into one command line and starts it. The exported calls, ANSI or wide, fill a
// Request through the Wide overloads and hand it to Execute, which picks one of three routes: an
// address, a program, or a document with its class. The first and last get their line from a
// registry command through Fill, the program route builds its own, and Start runs the result.
// Errors travel as Win32 codes in an Outcome and become shell codes at the end, in Result or
// ExecuteEx.
constexpr UINT_PTR kStarted = 42;  // any value above 32 means success

// The caller's wishes in wide form, where a null string has become an empty one. An empty verb
// means "open", and cls, when set, replaces the class that the scheme or extension would give.
struct Request {
    std::u16string verb, file, params, dir, cls;
    int show = SW_SHOWNORMAL;
    bool keepProcess = false;
    bool expand = false;
};

struct Outcome {
    // A Win32 code, not a shell code. A process handle is set just when the start succeeded and
    // keepProcess was asked for; whoever receives it must close it.
    DWORD error = ERROR_SUCCESS;
    HANDLE process = nullptr;
};

char16_t Lower(char16_t c) {
    // Folds A to Z alone, so other letters must match exactly in SameText and StartsWith.
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool SameText(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsWith(const std::u16string& s, const std::u16string& prefix) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

std::u16string Expand(const std::u16string& s) {
    // The count includes the closing zero, which is why the result is cut to n - 1. If either call
    // fails the text is returned unexpanded.
    DWORD n = ExpandEnvironmentStringsW(s.c_str(), nullptr, 0);
    if (!n) return s;
    std::u16string out(n, u'\0');
    n = ExpandEnvironmentStringsW(s.c_str(), out.data(), n);
    if (!n) return s;
    out.resize(n - 1);
    return out;
}

// The default value of a registry key; empty when there is none.
std::u16string DefaultValue(HKEY root, const std::u16string& key) {
    HKEY k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
    DWORD type = 0, size = 0;
    std::u16string value;
    if (RegQueryValueExW(k, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(WCHAR)) {
        // The size is in bytes and the stored text may lack its closing zero, so one more
        // character is made room for and the text is cut at the first zero. "open" stored with its
        // zero takes 10 bytes: 6 characters are reserved and 4 remain.
        value.resize(size / sizeof(WCHAR) + 1);
        DWORD got = static_cast<DWORD>(value.size() * sizeof(WCHAR));
        if (RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                             &got) != ERROR_SUCCESS)
            value.clear();
        value.resize(value.find(u'\0') == std::u16string::npos ? value.size() : value.find(u'\0'));
        // Expansion comes after the cut, since Expand reads the text as a zero-ended string.
        if (type == REG_EXPAND_SZ) value = Expand(value);
    }
    RegCloseKey(k);
    return value;
}

std::u16string ClassValue(const std::u16string& key) {
    return DefaultValue(HKEY_CLASSES_ROOT, key);
}

// The command a class gives a verb, or empty.
std::u16string VerbCommand(const std::u16string& cls, const std::u16string& verb) {
    // Without this test an empty class would ask for a key that starts with a backslash. "txtfile"
    // and "open" give "txtfile\shell\open\command".
    if (cls.empty()) return {};
    return ClassValue(cls + u"\\shell\\" + verb + u"\\command");
}

bool HasBlank(const std::u16string& s) {
    return s.find_first_of(u" \t") != std::u16string::npos;
}

std::u16string Quoted(const std::u16string& s) {
    // Text already in quotes is left alone, so a caller's own quotes are not doubled. The size
    // test keeps a single quote character from counting as a pair.
    return HasBlank(s) && !(s.size() >= 2 && s.front() == u'"' && s.back() == u'"')
               ? u"\"" + s + u"\""
               : s;
}

// Fills a class's command: %1 and %L are the document (quoted unless the command quotes it),
// %* the parameters, %% a percent sign. A command that never names the document gets it at
// the end.
std::u16string Fill(const std::u16string& command, const std::u16string& document,
                    const std::u16string& params) {
    std::u16string out;
    bool quoted = false, named = false;
    for (size_t i = 0; i < command.size(); ++i) {
        char16_t c = command[i];
        // Follows the quotes of the command itself, not those in inserted text, so the state at
        // "%1" says whether the command has already opened a quote there.
        if (c == u'"') quoted = !quoted;
        // A percent sign at the very end has no letter after it and is copied as it is.
        if (c != u'%' || i + 1 == command.size()) {
            out += c;
            continue;
        }
        char16_t n = command[++i];
        if (n == u'1' || n == u'L' || n == u'l') {
            // With the document "C:\My Docs\a.txt", both view.exe "%1" and view.exe %1 give
            // view.exe "C:\My Docs\a.txt": the first brings its quotes, the second gets them from
            // Quoted.
            out += quoted ? document : Quoted(document);
            named = true;
        } else if (n == u'*') {
            out += params;
        } else if (n == u'%') {
            out += u'%';
        } else if (n >= u'2' && n <= u'9') {
            // Further arguments are not given separately.
        } else {
            // An unknown letter keeps its percent sign, so "%x" comes out as "%x".
            out += c;
            out += n;
        }
    }
    if (!named) out += u" " + Quoted(document);
    return out;
}

bool HasSeparator(const std::u16string& s) {
    return s.find_first_of(u"\\/:") != std::u16string::npos;
}

std::u16string Extension(const std::u16string& file) {
    size_t sep = file.find_last_of(u"\\/:");
    size_t dot = file.find_last_of(u'.');
    // A dot in a folder name does not count: in "C:\a.b\readme" the last dot is at 4 and the last
    // separator at 6, so the extension is empty.
    if (dot == std::u16string::npos || (sep != std::u16string::npos && dot < sep)) return {};
    return file.substr(dot);
}

DWORD Attributes(const std::u16string& path) {
    return GetFileAttributesW(path.c_str());
}

bool IsFile(const std::u16string& path) {
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string InFolder(const std::u16string& folder, const std::u16string& name) {
    // The folder must not be empty, as back() needs a character; FindProgram tests for that before
    // it calls.
    bool separated = folder.back() == u'\\' || folder.back() == u'/';
    return folder + (separated ? u"" : u"\\") + name;
}

template <class Get>
std::u16string FolderFrom(Get get) {
    WCHAR folder[MAX_PATH] = {};
    UINT n = static_cast<UINT>(get(folder, MAX_PATH));
    // These calls return the length without the zero, or the size they need when the buffer is too
    // small, so a count of MAX_PATH or more means the buffer holds no usable path.
    return n && n < MAX_PATH ? std::u16string(folder, n) : std::u16string();
}

// The program a bare name stands for, looked for where the shell looks: the folder given, the
// current folder, the Windows folder, the system folder, the folders of PATH, and last the
// name's App Paths entry. The starting program's own folder is not among them (only
// CreateProcess looks there). Empty when none holds it.
std::u16string FindProgram(const std::u16string& name, const std::u16string& dir) {
    std::u16string file = Extension(name).empty() ? name + u".exe" : name;
    std::vector<std::u16string> folders;
    if (!dir.empty()) folders.push_back(dir);
    // GetCurrentDirectoryW takes its size first, unlike the two calls below, so the lambda swaps
    // the arguments to suit FolderFrom.
    folders.push_back(FolderFrom([](LPWSTR b, UINT n) { return GetCurrentDirectoryW(n, b); }));
    folders.push_back(FolderFrom(GetWindowsDirectoryW));
    folders.push_back(FolderFrom(GetSystemDirectoryW));
    WCHAR path[4096] = {};
    DWORD n = GetEnvironmentVariableW(u"PATH", path, 4096);
    std::u16string list = n && n < 4096 ? std::u16string(path, n) : std::u16string();
    for (size_t start = 0; start < list.size();) {
        // The last entry has no semicolon after it, so min turns "not found" into the end of the
        // list. "C:\A;;C:\B" gives "C:\A", an empty entry and "C:\B"; the empty one is passed over
        // in the search.
        size_t end = std::min(list.find(u';', start), list.size());
        folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    for (const std::u16string& folder : folders)
        if (!folder.empty() && IsFile(InFolder(folder, file))) return InFolder(folder, file);
    std::u16string registered = DefaultValue(
        HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + file);
    // The entry may be stored in quotes, but IsFile needs the bare path. The quotes go back on in
    // Execute if the path has blanks.
    if (registered.size() >= 2 && registered.front() == u'"' && registered.back() == u'"')
        registered = registered.substr(1, registered.size() - 2);
    return !registered.empty() && IsFile(registered) ? registered : std::u16string();
}

Outcome Start(const std::u16string& commandLine, const Request& r) {
    Outcome o;
    // CreateProcessW may write into its command line, so it gets a writable copy with its own
    // closing zero.
    std::vector<WCHAR> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Without this flag wShowWindow is ignored and the caller's show value is lost.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(r.show);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        r.dir.empty() ? nullptr : r.dir.c_str(), &si, &pi)) {
        DWORD e = GetLastError();
        // Both codes are above 32 and would fall into ShellCode's default case, so they are
        // replaced by smaller codes that it passes on or translates.
        o.error = e == ERROR_BAD_EXE_FORMAT ? ERROR_BAD_FORMAT
                  : e == ERROR_DIRECTORY    ? ERROR_PATH_NOT_FOUND
                                            : e;
        return o;
    }
    CloseHandle(pi.hThread);
    // The new process runs on whether or not its handle is closed; the handle is kept for callers
    // who want to wait on it.
    if (r.keepProcess)
        o.process = pi.hProcess;
    else
        CloseHandle(pi.hProcess);
    return o;
}

Outcome Fail(DWORD error) {
    Outcome o;
    o.error = error;
    return o;
}

Outcome Execute(Request r) {
    // Expansion must come before the tests below, which look at the final file and folder. The
    // parameters are not expanded.
    if (r.expand) {
        r.file = Expand(r.file);
        r.dir = Expand(r.dir);
    }
    if (r.file.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    std::u16string verb = r.verb.empty() ? u"open" : r.verb;
    if (!r.dir.empty()) {
        DWORD a = Attributes(r.dir);
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
            return Fail(ERROR_PATH_NOT_FOUND);
    }

    // An address goes to the program registered for its scheme.
    if (StartsWith(r.file, u"http:") || StartsWith(r.file, u"https:")) {
        // The scheme serves as the class name: "HTTP:" is looked up as "http" unless the caller
        // named a class.
        std::u16string scheme = r.file.substr(0, r.file.find(u':'));
        for (auto& c : scheme) c = Lower(c);
        std::u16string command = VerbCommand(r.cls.empty() ? scheme : r.cls, verb);
        if (command.empty()) return Fail(ERROR_NO_ASSOCIATION);
        return Start(Fill(command, r.file, r.params), r);
    }

    std::u16string ext = Extension(r.file);
    // Started directly, without the registry, when the verb is "open" and no class is given. A
    // name without an extension counts as a program; another verb on an .exe, such as "print",
    // goes the document route and needs a class command.
    bool program = r.cls.empty() && SameText(verb, u"open") &&
                   (ext.empty() || SameText(ext, u".exe") || SameText(ext, u".com"));
    if (program) {
        std::u16string name = r.file;
        // A name with a separator already says where the program is, so the folders are not
        // searched for it.
        if (!HasSeparator(name)) {
            name = FindProgram(name, r.dir);
            if (name.empty()) return Fail(ERROR_FILE_NOT_FOUND);
        }
        // CreateProcessW takes the program from the line itself. Unquoted, "C:\Program
        // Files\x.exe" would first be tried as "C:\Program.exe".
        std::u16string line = Quoted(name);
        if (!r.params.empty()) line += u" " + r.params;
        return Start(line, r);
    }

    // A document: it must exist; its class says what opens it.
    std::u16string path = r.file;
    // A bare document name is taken from the request's folder; otherwise GetFullPathNameW resolves
    // it against the current folder.
    if (!HasSeparator(path) && !r.dir.empty())
        path = r.dir + (r.dir.back() == u'\\' ? u"" : u"\\") + path;
    WCHAR full[MAX_PATH];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    if (!n || n >= MAX_PATH) return Fail(ERROR_FILE_NOT_FOUND);
    path = full;
    DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        size_t sep = path.find_last_of(u'\\');
        // Tells a missing file from a missing folder. The backslash is kept so that "C:\a.txt"
        // tests "C:\", the root, and not "C:", which means the current folder of that drive.
        std::u16string folder = sep == std::u16string::npos ? u"" : path.substr(0, sep + 1);
        DWORD fa = folder.empty() ? INVALID_FILE_ATTRIBUTES : Attributes(folder);
        bool folderThere = fa != INVALID_FILE_ATTRIBUTES && (fa & FILE_ATTRIBUTE_DIRECTORY);
        return Fail(folderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    }
    std::u16string command;
    if (!r.cls.empty()) {
        command = VerbCommand(r.cls, verb);
    } else if (!ext.empty() && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
        // The extension's default value names the class: ".txt" may give "txtfile", whose command
        // is tried first. If there is none, a command kept directly under the extension's own key
        // is used.
        command = VerbCommand(ClassValue(ext), verb);
        if (command.empty()) command = VerbCommand(ext, verb);
    }
    if (command.empty()) return Fail(ERROR_NO_ASSOCIATION);
    return Start(Fill(command, path, r.params), r);
}

// The shell's code for a failure.
UINT_PTR ShellCode(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return SE_ERR_FNF;
        case ERROR_PATH_NOT_FOUND:
            return SE_ERR_PNF;
        case ERROR_ACCESS_DENIED:
            return SE_ERR_ACCESSDENIED;
        case ERROR_BAD_FORMAT:
            return ERROR_BAD_FORMAT;
        case ERROR_NO_ASSOCIATION:
            return SE_ERR_NOASSOC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return SE_ERR_OOM;
        default:
            // A result above 32 would read as success, so a larger code such as 206 is reported as
            // access denied, while an unlisted code up to 32 passes unchanged. Callers come here
            // with a nonzero error.
            return error <= 32 ? error : SE_ERR_ACCESSDENIED;
    }
}

std::u16string Wide(LPCSTR s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

std::u16string Wide(LPCWSTR s) {
    // The overload for wide text lets the templates below serve both character types with the same
    // lines.
    return s ? std::u16string(s) : std::u16string();
}

HINSTANCE Result(const Outcome& o) {
    SetLastError(o.error);
    return reinterpret_cast<HINSTANCE>(o.error ? ShellCode(o.error) : kStarted);
}

template <class Info>
BOOL ExecuteEx(Info* info) {
    // The size tells which layout the caller filled in; nothing else in the record is read or
    // written until it matches.
    if (!info || info->cbSize != sizeof(Info)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Outcome o;
    try {
        Request r;
        r.verb = Wide(info->lpVerb);
        r.file = Wide(info->lpFile);
        r.params = Wide(info->lpParameters);
        r.dir = Wide(info->lpDirectory);
        // SEE_MASK_CLASSKEY contains the bit of SEE_MASK_CLASSNAME, so the whole mask is compared
        // and lpClass is read when just the name is meant.
        if ((info->fMask & SEE_MASK_CLASSKEY) == SEE_MASK_CLASSNAME) r.cls = Wide(info->lpClass);
        r.show = info->nShow;
        r.keepProcess = info->fMask & SEE_MASK_NOCLOSEPROCESS;
        r.expand = info->fMask & SEE_MASK_DOENVSUBST;
        o = Execute(r);
    } catch (...) {
        // Exceptions must not leave through the C interface, so they become an out-of-memory
        // result.
        o = Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // Written on failure too, so the caller finds null here and not an old handle.
    info->hProcess = o.process;
    info->hInstApp = reinterpret_cast<HINSTANCE>(o.error ? ShellCode(o.error) : kStarted);
    SetLastError(o.error);
    return o.error == ERROR_SUCCESS;
}

template <class Text>
HINSTANCE ExecuteSimple(Text verb, Text file, Text params, Text dir, INT show) {
    try {
        Request r;
        r.verb = Wide(verb);
        r.file = Wide(file);
        r.params = Wide(params);
        r.dir = Wide(dir);
        r.show = show;
        return Result(Execute(r));
    } catch (...) {
        return Result(Fail(ERROR_NOT_ENOUGH_MEMORY));
    }
}

}  // namespace

extern "C" {

HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR params, LPCWSTR dir,
                               INT show) {
    return ExecuteSimple(verb, file, params, dir, show);
}

HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR dir,
                               INT show) {
    return ExecuteSimple(verb, file, params, dir, show);
}

BOOL WINAPI ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
    return ExecuteEx(info);
}

BOOL WINAPI ShellExecuteExA(LPSHELLEXECUTEINFOA info) {
    return ExecuteEx(info);
}
}
