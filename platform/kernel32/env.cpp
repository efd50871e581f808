// The process environment as a Windows process sees it: its own variable table (seeded with
// the machine's defaults, not the host's environment), the Windows folders, the computer
// name, the command line and the system description.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zel/paths.h"
#include "zel/text.h"

namespace zel::env {
namespace {

// Answers Win32 calls from UTF-8 text held inside the process and converts at the edge: an A or W
// entry point turns its arguments into UTF-8, and its result into ANSI or UTF-16 before the length
// is measured. The variable calls share one table, built on first use, which takes its own lock
// for each lookup, change or listing. The copy helpers hold the size rules that the entry points
// return to callers.
constexpr const char* kComputerName = "ZELVANOR";

// Orders the map so that names differing only in case are the same key: "Path" and "PATH" reach
// one entry.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return text::CompareNoCase(a, b) < 0;
    }
};

// Names and values in UTF-8; lookup ignores case, the name keeps the case it was set with.
class Table {
  public:
    Table() {
        // A started program inherits its starter's Windows environment.
        if (const char* given = std::getenv("ZEL_WINDOWS_ENVIRONMENT")) {
            std::string block = given;
            // Entries are separated by 0x1F: "A=1", the separator and "B=2" are read at 0 and 4.
            // The last entry needs no separator, because its end is then the block's size and the
            // next start lies past it.
            for (size_t start = 0; start < block.size();) {
                size_t end = block.find('\x1f', start);
                if (end == std::string::npos) end = block.size();
                std::string entry = block.substr(start, end - start);
                // "=C:=C:\x" entries name drives' folders: the name may start with '='.
                size_t eq = entry.find('=', 1);
                // The search from position 1 splits "=C:=C:\x" at 3, into the name "=C:" and the
                // value "C:\x". An entry without such a '=' is dropped, an empty one included.
                if (eq != std::string::npos)
                    vars_[entry.substr(0, eq)] = {entry.substr(0, eq), entry.substr(eq + 1)};
                start = end + 1;
            }
            // An inherited block replaces the defaults below entirely, even when it is empty, so a
            // variable the starter removed does not come back.
            return;
        }
        std::string windows = paths::WindowsDirectory(), system = paths::SystemDirectory();
        for (auto [name, value] : std::initializer_list<std::pair<std::string, std::string>>{
                 {"ComSpec", system + "\\cmd.exe"},
                 {"COMPUTERNAME", kComputerName},
                 {"NUMBER_OF_PROCESSORS", "1"},
                 {"OS", "Windows_NT"},
                 {"Path", system + ";" + windows},
                 {"PATHEXT", ".COM;.EXE;.BAT;.CMD"},
                 {"PROCESSOR_ARCHITECTURE", "x86"},
                 {"SystemDrive", "C:"},
                 {"SystemRoot", windows},
                 {"TEMP", "C:\\TEMP"},
                 {"TMP", "C:\\TEMP"},
                 {"windir", windows},
             })
            vars_[name] = {name, value};
    }

    // Returns a copy, so the caller can use the value after the lock is released and another
    // thread changes the variable.
    std::optional<std::string> Get(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = vars_.find(name);
        if (it == vars_.end()) return std::nullopt;
        return it->second.second;
    }
    // No value removes the variable, and removing an absent one does nothing. An empty string is a
    // value and is kept.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!value)
            vars_.erase(name);
        else
            vars_[name] = {name, *value};
    }

    // "name=value" for each variable, sorted by name without case.
    std::vector<std::string> Block() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> block;
        for (const auto& [key, entry] : vars_) block.push_back(entry.first + "=" + entry.second);
        return block;
    }

  private:
    std::mutex mutex_;
    // The name is stored twice because assigning to an existing key leaves the key's spelling
    // alone. After "Path" is set again as "PATH", the key is still "Path", but the pair holds
    // "PATH", which Block lists.
    std::map<std::string, std::pair<std::string, std::string>, NoCase> vars_;
};

Table& table() {
    // Never deleted, so code that runs during the process's exit can still read variables.
    static Table* t = new Table();
    return *t;
}

std::string Expand(const std::string& source) {
    std::string out;
    for (size_t i = 0; i < source.size();) {
        size_t end;
        // A '%' with no partner, or directly followed by another, fails this test and is copied as
        // plain text below. In "%%" the second one is then tried as the start of a name.
        if (source[i] == '%' && (end = source.find('%', i + 1)) != std::string::npos &&
            end > i + 1) {
            if (auto value = table().Get(source.substr(i + 1, end - i - 1))) {
                // The value is appended without being scanned again, so percent signs inside it
                // stay as they are and a variable that names itself cannot loop.
                out += *value;
                i = end + 1;
                continue;
            }
            // An unknown name stays as written; its closing '%' may open the next one.
            out.append(source, i, end - i);
            // Resumes on the closing '%' itself: in "%no%TEMP%" with "no" unknown, "%no" is
            // copied, then "%TEMP%" is expanded from position 3.
            i = end;
            continue;
        }
        out += source[i++];
    }
    return out;
}

// The Windows command line of this process: the program as a Windows path, then the
// arguments, quoted where they hold spaces.
std::string CommandLine() {
    // A program started by CreateProcess sees the command line its starter gave.
    if (const char* given = std::getenv("ZEL_COMMAND_LINE")) return given;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t start = 0; start < raw.size();) {
        // Each argument ends with a zero, so two zeros in a row yield an empty argument, which is
        // kept.
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (i == 0) {
            std::error_code ec;
            // The program comes from the running executable's link, since the first argument is
            // whatever the starter chose to pass. That argument is used only when the link cannot
            // be resolved.
            auto program = std::filesystem::weakly_canonical("/proc/self/exe", ec);
            arg = paths::ToWindows(ec ? std::filesystem::path(arg) : program);
        }
        if (!line.empty()) line += ' ';
        // An empty argument needs quotes too, or it would vanish between two spaces.
        bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + arg + "\"" : arg;
    }
    return line;
}

// The environment block: each "name=value" ends with a zero, and one more zero ends the block.
// It lives on the process heap until FreeEnvironmentStrings.
template <class Char, class Convert>
Char* EnvironmentBlock(Convert convert) {
    // The block is built whole first, so its size is known before allocating. "A=1" and "B=2" take
    // 4 + 4 + 1 = 9 characters, and an empty table gives a single zero.
    std::basic_string<Char> block;
    for (const auto& entry : table().Block()) {
        block += convert(entry);
        block += Char(0);
    }
    block += Char(0);
    // The heap counts bytes, not characters: those 9 characters need 18 bytes in the wide form.
    auto* memory = static_cast<Char*>(HeapAlloc(GetProcessHeap(), 0, block.size() * sizeof(Char)));
    if (memory) std::copy(block.begin(), block.end(), memory);
    return memory;
}

// Copies a result that fits, with its terminator, and returns its length; otherwise returns
// the size needed including the terminator.
template <class Char>
DWORD CopyOrSize(const std::basic_string<Char>& value, Char* buffer, DWORD size) {
    // For a value of 10 characters, a size of 10 writes nothing and returns 11, while a size of 11
    // copies it and returns 10. A result below the given size therefore means success.
    if (!buffer || value.size() + 1 > size) return static_cast<DWORD>(value.size() + 1);
    std::copy(value.begin(), value.end(), buffer);
    buffer[value.size()] = 0;
    return static_cast<DWORD>(value.size());
}

// Expansion reports the size with the terminator whether or not the result fits.
template <class Char>
DWORD CopyExpanded(const std::basic_string<Char>& value, Char* buffer, DWORD size) {
    // The result is ignored on purpose: when the value does not fit, the buffer stays untouched
    // and only the size below tells the caller.
    CopyOrSize(value, buffer, size);
    return static_cast<DWORD>(value.size() + 1);
}

std::string FromAnsi(LPCSTR s) {
    return text::AnsiToUtf8(s);
}
std::string FromWide(LPCWSTR s) {
    return text::WideToUtf8(s);
}

// Refusing '=' anywhere means the drive-folder entries such as "=C:" can be inherited from a
// starter but not set or removed through the API.
bool ValidName(const std::string& name) {
    return !name.empty() && name.find('=') == std::string::npos;
}

template <class Char>
BOOL ComputerName(const std::basic_string<Char>& name, Char* buffer, LPDWORD size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size goes in as capacity and comes back as length: an eight-letter name needs 9, and
    // success reports 8. A null buffer counts as too small, so it can be used to ask for the size.
    if (!buffer || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

}  // namespace
}  // namespace zel::env

using namespace zel::env;
namespace text = zel::text;

extern "C" {

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    return CopyOrSize(text::Utf8ToAnsi(zel::paths::WindowsDirectory()), buffer, size);
}
UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
    return CopyOrSize(text::Utf8ToWide(zel::paths::WindowsDirectory()), buffer, size);
}
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
    return CopyOrSize(text::Utf8ToAnsi(zel::paths::SystemDirectory()), buffer, size);
}
UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    return CopyOrSize(text::Utf8ToWide(zel::paths::SystemDirectory()), buffer, size);
}

BOOL WINAPI GetComputerNameA(LPSTR buffer, LPDWORD size) {
    return ComputerName(std::string(kComputerName), buffer, size);
}
BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    return ComputerName(text::Utf8ToWide(kComputerName), buffer, size);
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    // A null name is reported like an unknown one. A variable holding an empty string can also
    // return 0, but without this error being set.
    auto value = name ? table().Get(FromAnsi(name)) : std::nullopt;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return CopyOrSize(text::Utf8ToAnsi(*value), buffer, size);
}
DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    auto value = name ? table().Get(FromWide(name)) : std::nullopt;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return CopyOrSize(text::Utf8ToWide(*value), buffer, size);
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    // A null name becomes an empty one, which ValidName refuses.
    std::string n = name ? FromAnsi(name) : std::string();
    if (!ValidName(n)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null value deletes the variable, while "" stores an empty one.
    table().Set(n, value ? std::optional<std::string>(FromAnsi(value)) : std::nullopt);
    return TRUE;
}
BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    std::string n = name ? FromWide(name) : std::string();
    if (!ValidName(n)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    table().Set(n, value ? std::optional<std::string>(FromWide(value)) : std::nullopt);
    return TRUE;
}

DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR source, LPSTR buffer, DWORD size) {
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Expansion runs in UTF-8 and conversion comes last, so the returned size counts ANSI bytes.
    return CopyExpanded(text::Utf8ToAnsi(Expand(FromAnsi(source))), buffer, size);
}
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR buffer, DWORD size) {
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyExpanded(text::Utf8ToWide(Expand(FromWide(source))), buffer, size);
}

LPCH WINAPI GetEnvironmentStringsA(void) {
    return EnvironmentBlock<char>([](const std::string& s) { return text::Utf8ToAnsi(s); });
}
LPWCH WINAPI GetEnvironmentStringsW(void) {
    return EnvironmentBlock<char16_t>([](const std::string& s) { return text::Utf8ToWide(s); });
}
BOOL WINAPI FreeEnvironmentStringsA(LPCH block) {
    // The block must come from the matching Get call, which allocates it on this same heap.
    return HeapFree(GetProcessHeap(), 0, block);
}
BOOL WINAPI FreeEnvironmentStringsW(LPWCH block) {
    return HeapFree(GetProcessHeap(), 0, block);
}

LPSTR WINAPI GetCommandLineA(void) {
    // Built once and never freed, so every call returns the same pointer and it stays valid until
    // the process ends. The wide form has its own separate copy.
    static std::string* line = new std::string(text::Utf8ToAnsi(CommandLine()));
    return line->data();
}
LPWSTR WINAPI GetCommandLineW(void) {
    static std::u16string* line = new std::u16string(text::Utf8ToWide(CommandLine()));
    return line->data();
}

int WINAPI MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // Widened before multiplying: two 32-bit factors give at most 2^62 in size, which leaves room
    // to add half the denominator.
    int64_t product = static_cast<int64_t>(number) * numerator;
    // Widened before negating as well, since the lowest int has no positive counterpart. For 5 * 1
    // / 2, half is 1 and 6 / 2 gives 3; for -5 it is -6 / 2, or -3.
    int64_t half = (denominator < 0 ? -static_cast<int64_t>(denominator) : denominator) / 2;
    // Rounds half away from zero: the division truncates toward zero.
    int64_t result = (product + ((product < 0) ? -half : half)) / denominator;
    // Checked before narrowing, so an overflow returns -1 rather than a wrapped number. A true
    // result of -1 looks the same to the caller.
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int>(result);
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
    if (!info) return;
    *info = {};
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwPageSize = 4096;
    // Leaves out the first 64 KB, one allocation granule; the upper bound below likewise stops 64
    // KB short of 2 GB.
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x00010000);
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFEFFFF);
    // One processor: bit 0 of the mask, the count below and the default NUMBER_OF_PROCESSORS
    // variable agree, so they should change together.
    info->dwActiveProcessorMask = 1;
    info->dwNumberOfProcessors = 1;
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
    info->wProcessorRevision = 0;
}

}  // extern "C"
