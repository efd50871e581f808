// Starting programs: CreateProcess, WinExec, TerminateProcess and the start-up information a
// started program reads. A program is a Linux executable of our build that the machine's paths
// reach; it is started with the machine's root and clock mode, a slot in the machine's process
// table reserved for it, and its Windows command line, environment and start-up information
// passed in its host environment (read back by GetCommandLine, the environment functions and
// GetStartupInfo).
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "zel/machine.h"
#include "zel/paths.h"
#include "zel/process.h"
#include "zel/sched.h"
#include "zel/session.h"
#include "zel/text.h"

extern char** environ;

namespace zel::process {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// The program named by the start of a command line: a quoted name runs to its closing quote;
// an unquoted one to the first blank (the caller also tries the longer candidates).
std::string QuotedProgram(const std::string& line, size_t* end) {
    size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i < line.size() && line[i] == '"') {
        size_t close = line.find('"', i + 1);
        if (close == std::string::npos) close = line.size();
        *end = close + (close < line.size() ? 1 : 0);
        return line.substr(i + 1, close - i - 1);
    }
    size_t stop = i;
    while (stop < line.size() && !IsSpace(line[stop])) ++stop;
    *end = stop;
    return line.substr(i, stop - i);
}

enum class Found { Program, Missing, MissingFolder, BadFormat, Folder };

// What a host file is: a program of our build (an ELF file with an interpreter, executable),
// something else, or nothing.
Found Classify(const std::filesystem::path& host) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return Found::Missing;
    if (S_ISDIR(st.st_mode)) return Found::Folder;
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Found::BadFormat;
    Elf64_Ehdr header{};
    bool ok = ::read(fd, &header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
              std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
              header.e_ident[EI_CLASS] == ELFCLASS64 &&
              (header.e_type == ET_EXEC || header.e_type == ET_DYN);
    bool interpreter = false;
    for (int i = 0; ok && i < header.e_phnum && !interpreter; ++i) {
        Elf64_Phdr ph{};
        off_t at = static_cast<off_t>(header.e_phoff + static_cast<uint64_t>(i) * header.e_phentsize);
        if (::pread(fd, &ph, sizeof ph, at) != static_cast<ssize_t>(sizeof ph)) break;
        interpreter = ph.p_type == PT_INTERP;
    }
    ::close(fd);
    // A shared library is ELF too, but has no interpreter: it cannot be started.
    if (!ok || !interpreter || (st.st_mode & S_IXUSR) == 0) return Found::BadFormat;
    return Found::Program;
}

struct Resolved {
    Found found = Found::Missing;
    std::filesystem::path host;
    std::string windows;
};

bool HasSeparator(const std::string& name) {
    return name.find_first_of("\\/:") != std::string::npos;
}

// ".exe" is added to a name whose last part has no extension (a trailing dot means none).
std::string WithExtension(std::string name) {
    size_t slash = name.find_last_of("\\/:");
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!last.empty() && last.back() == '.') {
        name.pop_back();
        return name;
    }
    if (last.find('.') == std::string::npos) name += ".exe";
    return name;
}

Resolved Try(const std::string& windowsPath) {
    Resolved r;
    DWORD_PTR error = 0;
    auto normal = paths::Normalize(windowsPath, &error);
    if (!normal) return r;
    auto host = paths::ToHost(*normal);
    if (!host) return r;
    r.found = Classify(*host);
    if (r.found == Found::Missing && !std::filesystem::is_directory(host->parent_path()))
        r.found = Found::MissingFolder;
    r.host = *host;
    r.windows = *normal;
    return r;
}

std::string ProgramFolder() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    return paths::ToWindows(self.parent_path());
}

std::string EnvValue(const char* name) {
    char buffer[4096];
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? text::AnsiToUtf8(std::string(buffer, n)) : std::string();
}

// Finds a program as Windows does: a name with a path is taken as it stands (relative to
// the current folder); a bare name is looked for in the starter's folder, the current folder,
// the system folders, the Windows folder and the folders of PATH.
Resolved Search(const std::string& name, bool searchPath) {
    // An application name is taken as it stands, extension and all.
    if (!searchPath) return Try(name);
    std::string file = WithExtension(name);
    if (HasSeparator(file)) {
        Resolved r = Try(file);
        // A host program has no extension: a path that names one as it stands starts it.
        if (r.found == Found::Missing && file != name) {
            Resolved exact = Try(name);
            if (exact.found == Found::Program) return exact;
        }
        return r;
    }
    std::vector<std::string> folders{ProgramFolder(), zel::machine().WorkingDirectory(),
                                     paths::SystemDirectory(), paths::WindowsDirectory() + "\\SYSTEM",
                                     paths::WindowsDirectory()};
    std::string path = EnvValue("PATH");
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    Resolved best;
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        Resolved r = Try(folder + "\\" + file);
        if (r.found == Found::Program || r.found == Found::BadFormat) return r;
    }
    return best;
}

// The program of a command line without an application name. An unquoted name with blanks
// is tried at each blank in turn ("C:\Program Files\x.exe" finds "C:\Program.exe" first).
Resolved FromCommandLine(const std::string& line) {
    size_t end = 0;
    std::string first = QuotedProgram(line, &end);
    size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && line[start] != '"') {
        for (size_t blank = end; blank < line.size(); ++blank) {
            if (!IsSpace(line[blank])) continue;
            Resolved shorter = Search(line.substr(start, blank - start), true);
            if (shorter.found == Found::Program || shorter.found == Found::BadFormat)
                return shorter;
            // Only the first word counts unless the longer names lead somewhere.
            while (blank + 1 < line.size() && IsSpace(line[blank + 1])) ++blank;
        }
        Resolved r = Search(first, true);
        if (r.found == Found::Program || r.found == Found::BadFormat) return r;
        // Without success, the whole line as one name is the last candidate.
        std::string whole = line.substr(start);
        while (!whole.empty() && IsSpace(whole.back())) whole.pop_back();
        if (whole != first) {
            Resolved longest = Search(whole, true);
            if (longest.found == Found::Program || longest.found == Found::BadFormat) return longest;
        }
        return r;
    }
    return Search(first, true);
}

// Splits a Windows command line into arguments by the C run-time's rules: blanks separate,
// quotes group, 2n backslashes before a quote give n and open or close, 2n+1 give n and a
// literal quote.
std::vector<std::string> SplitArguments(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsSpace(line[i]))) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, '\\');
                if (i < line.size() && (quoted || !IsSpace(line[i]))) arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

std::string Quote(const std::string& s) {
    return s.find_first_of(" \t") == std::string::npos ? s : "\"" + s + "\"";
}

struct Start {
    std::optional<std::string> application;  // UTF-8
    std::optional<std::string> commandLine;  // UTF-8
    std::optional<std::vector<std::string>> environment;  // "name=value", UTF-8
    std::optional<std::string> currentDirectory;
    DWORD flags = 0;
    DWORD startFlags = 0;
    WORD show = 0;
    DWORD x = 0, y = 0, cx = 0, cy = 0;
    std::optional<std::string> title;
};

DWORD ErrorOf(Found found) {
    switch (found) {
        case Found::Program: return ERROR_SUCCESS;
        case Found::Missing: return ERROR_FILE_NOT_FOUND;
        case Found::MissingFolder: return ERROR_PATH_NOT_FOUND;
        case Found::BadFormat: return ERROR_BAD_EXE_FORMAT;
        case Found::Folder: return ERROR_ACCESS_DENIED;
    }
    return ERROR_FILE_NOT_FOUND;
}

std::string WindowsEnvironmentBlock(const std::vector<std::string>& entries) {
    std::string joined;
    for (const auto& e : entries) {
        if (e.find('\x1f') != std::string::npos) continue;
        if (!joined.empty()) joined += '\x1f';
        joined += e;
    }
    return joined;
}

std::vector<std::string> CurrentWindowsEnvironment() {
    std::vector<std::string> entries;
    LPCH block = GetEnvironmentStringsA();
    if (!block) return entries;
    for (const char* p = block; *p; p += std::strlen(p) + 1) entries.push_back(text::AnsiToUtf8(p));
    FreeEnvironmentStringsA(block);
    return entries;
}

// Starts the program; returns the process object or null with the last error set.
BOOL StartProcess(const Start& start, LPPROCESS_INFORMATION info) {
    if (!info || (!start.application && !start.commandLine)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Resolved program = start.application ? Search(*start.application, false)
                                         : FromCommandLine(*start.commandLine);
    if (program.found != Found::Program) {
        SetLastError(ErrorOf(program.found));
        return FALSE;
    }
    std::string commandLine = start.commandLine ? *start.commandLine : Quote(program.windows);
    std::filesystem::path hostDirectory;
    if (start.currentDirectory) {
        auto host = paths::Resolve(*start.currentDirectory);
        if (!host || !std::filesystem::is_directory(*host)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        hostDirectory = *host;
    } else if (auto host = paths::Resolve(zel::machine().WorkingDirectory())) {
        hostDirectory = *host;
    }

    // Everything the child needs is built before fork: after it only exec may run.
    std::vector<std::string> args = SplitArguments(commandLine);
    if (args.empty()) args.push_back(program.windows);
    args[0] = program.host.string();
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (name.rfind("ZEL_", 0) == 0 &&
            (name == "ZEL_ROOT" || name == "ZEL_CLOCK" || name == "ZEL_SLOT" ||
             name == "ZEL_COMMAND_LINE" || name == "ZEL_STARTUP" || name == "ZEL_STARTUP_TITLE" ||
             name == "ZEL_WINDOWS_ENVIRONMENT" || name == "ZEL_IMAGE"))
            continue;
        env.push_back(entry);
    }
    Machine& m = zel::machine();
    uint64_t ticket = 0;
    int slot = session::Reserve(&ticket);
    env.push_back("ZEL_ROOT=" + m.Root().string());
    env.push_back(std::string("ZEL_CLOCK=") + (m.clock().IsVirtual() ? "virtual" : "real"));
    if (slot >= 0)
        env.push_back("ZEL_SLOT=" + std::to_string(slot) + ":" + std::to_string(ticket));
    env.push_back("ZEL_COMMAND_LINE=" + commandLine);
    // The program file as it was started: a link into the machine reports its own path, as
    // GetModuleFileName does on Windows, not the build file it leads to.
    env.push_back("ZEL_IMAGE=" + paths::ToWindows(program.host));
    env.push_back("ZEL_STARTUP=" + std::to_string(start.startFlags) + "," +
                  std::to_string(start.show) + "," + std::to_string(start.x) + "," +
                  std::to_string(start.y) + "," + std::to_string(start.cx) + "," +
                  std::to_string(start.cy));
    if (start.title) env.push_back("ZEL_STARTUP_TITLE=" + *start.title);
    env.push_back("ZEL_WINDOWS_ENVIRONMENT=" +
                  WindowsEnvironmentBlock(start.environment ? *start.environment
                                                            : CurrentWindowsEnvironment()));
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = program.host.string(), dir = hostDirectory.string();

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        session::Unreserve(slot, ticket);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) {
        }
        execve(exe.c_str(), argv.data(), envp.data());
        int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        _exit(127);
    }
    ::close(report[1]);
    int childError = 0;
    ssize_t got = -1;
    // Until exec the child is the starter's work: the clock waits for it.
    if (pid > 0) {
        do {
            got = ::read(report[0], &childError, sizeof childError);
        } while (got < 0 && errno == EINTR);
    }
    ::close(report[0]);
    if (pid < 0 || got > 0) {
        if (pid > 0) waitpid(pid, nullptr, 0);
        session::Unreserve(slot, ticket);
        SetLastError(pid < 0 ? ERROR_NOT_ENOUGH_MEMORY
                             : childError == ENOEXEC ? ERROR_BAD_EXE_FORMAT
                             : childError == ENOENT ? ERROR_FILE_NOT_FOUND
                                                    : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto object = StartedChild(static_cast<DWORD>(pid), slot, ticket);
    info->hProcess = HandleTable::Get().Insert(object, PROCESS_ALL_ACCESS);
    info->hThread = HandleTable::Get().Insert(std::make_shared<MainThreadObject>(object),
                                              THREAD_ALL_ACCESS);
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = MainThreadId(static_cast<DWORD>(pid));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

template <class Char>
std::optional<std::string> Utf8(const Char* s) {
    if (!s) return std::nullopt;
    if constexpr (sizeof(Char) == 1)
        return text::AnsiToUtf8(s);
    else
        return text::WideToUtf8(s);
}

template <class Info>
void FillStart(Start& start, const Info* si) {
    if (!si) return;
    start.startFlags = si->dwFlags;
    start.show = si->wShowWindow;
    start.x = si->dwX;
    start.y = si->dwY;
    start.cx = si->dwXSize;
    start.cy = si->dwYSize;
    start.title = Utf8(si->lpTitle);
}

std::vector<std::string> EnvironmentFrom(LPVOID block, bool wide) {
    std::vector<std::string> entries;
    if (wide) {
        for (auto* p = static_cast<const char16_t*>(block); *p; p += text::WideLength(p) + 1)
            entries.push_back(text::WideToUtf8(p));
    } else {
        for (auto* p = static_cast<const char*>(block); *p; p += std::strlen(p) + 1)
            entries.push_back(text::AnsiToUtf8(p));
    }
    return entries;
}

// The start-up information this process was given by its starter.
struct StartupRecord {
    DWORD flags = 0;
    WORD show = 10 /* SW_SHOWDEFAULT */;
    DWORD x = 0, y = 0, cx = 0, cy = 0;
    std::optional<std::string> title;
};

const StartupRecord& OwnStartup() {
    static StartupRecord* record = [] {
        auto* r = new StartupRecord();
        if (const char* v = std::getenv("ZEL_STARTUP")) {
            unsigned long f[6] = {};
            if (std::sscanf(v, "%lu,%lu,%lu,%lu,%lu,%lu", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) == 6) {
                r->flags = static_cast<DWORD>(f[0]);
                r->show = static_cast<WORD>(f[1]);
                r->x = static_cast<DWORD>(f[2]);
                r->y = static_cast<DWORD>(f[3]);
                r->cx = static_cast<DWORD>(f[4]);
                r->cy = static_cast<DWORD>(f[5]);
            }
        }
        if (const char* t = std::getenv("ZEL_STARTUP_TITLE")) r->title = t;
        return r;
    }();
    return *record;
}

template <class Info, class Char>
void FillInfo(Info* info, std::basic_string<Char>* title) {
    const StartupRecord& r = OwnStartup();
    *info = {};
    info->cb = sizeof(Info);
    info->dwFlags = r.flags;
    info->wShowWindow = (r.flags & STARTF_USESHOWWINDOW) ? r.show : 0;
    info->dwX = r.x;
    info->dwY = r.y;
    info->dwXSize = r.cx;
    info->dwYSize = r.cy;
    if (r.title) {
        if constexpr (sizeof(Char) == 1)
            *title = text::Utf8ToAnsi(*r.title);
        else
            *title = text::Utf8ToWide(*r.title);
        info->lpTitle = title->data();
    }
}

template <class Char, class Info>
BOOL CreateProcessT(const Char* application, Char* commandLine, DWORD flags, LPVOID environment,
                    const Char* directory, const Info* startup, LPPROCESS_INFORMATION info) {
    try {
        Start start;
        start.application = Utf8(application);
        start.commandLine = Utf8(static_cast<const Char*>(commandLine));
        if (start.commandLine && start.commandLine->find_first_not_of(" \t") == std::string::npos &&
            !start.application) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        if (environment)
            start.environment = EnvironmentFrom(environment, (flags & CREATE_UNICODE_ENVIRONMENT) != 0);
        start.currentDirectory = Utf8(directory);
        start.flags = flags;
        FillStart(start, startup);
        return StartProcess(start, info);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
    return SplitArguments(line);
}

std::string ProgramOfCommandLine(const std::string& line) {
    size_t end = 0;
    return QuotedProgram(line, &end);
}

WORD StartupShowCommand() {
    const StartupRecord& r = OwnStartup();
    return (r.flags & STARTF_USESHOWWINDOW) ? r.show : static_cast<WORD>(10 /* SW_SHOWDEFAULT */);
}

}  // namespace zel::process

extern "C" {

BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD flags, LPVOID environment,
                           LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
    return zel::process::CreateProcessT(application, commandLine, flags, environment, directory,
                                        startup, info);
}

BOOL WINAPI CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD flags, LPVOID environment,
                           LPCWSTR directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
    return zel::process::CreateProcessT(reinterpret_cast<const char16_t*>(application),
                                        reinterpret_cast<char16_t*>(commandLine), flags,
                                        environment, reinterpret_cast<const char16_t*>(directory),
                                        startup, info);
}

UINT WINAPI WinExec(LPCSTR commandLine, UINT show) {
    if (!commandLine) return 0;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION info{};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        // The old codes: a missing file or folder as they are, any bad format as 11.
        switch (GetLastError()) {
            case ERROR_FILE_NOT_FOUND: return ERROR_FILE_NOT_FOUND;
            case ERROR_PATH_NOT_FOUND: return ERROR_PATH_NOT_FOUND;
            case ERROR_BAD_EXE_FORMAT: return ERROR_BAD_FORMAT;
            case ERROR_ACCESS_DENIED: return ERROR_ACCESS_DENIED;
            default: return 0;
        }
    }
    // Returns once the program waits for input (at most 30 seconds), as Windows does.
    zel::process::WaitInputIdle(info.hProcess, 30000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 33;
}

VOID WINAPI GetStartupInfoA(LPSTARTUPINFOA info) {
    static std::string* title = new std::string();
    if (info) zel::process::FillInfo(info, title);
}

VOID WINAPI GetStartupInfoW(LPSTARTUPINFOW info) {
    static std::u16string* title = new std::u16string();
    if (info) zel::process::FillInfo(info, title);
}

}  // extern "C"
