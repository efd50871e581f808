// Path names and drives: full, short and long names, the current and temporary folders,
// temporary file names, drive types and free space.
#include "zel/machine.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "zel/clock.h"
#include "zel/drive_space.h"
#include "zel/file_object.h"
#include "zel/paths.h"
#include "zel/text.h"

namespace zel::files {
namespace {

// Either slash is accepted on input, while separators added by this code are backslashes.
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The character type alone picks the ANSI or the UTF-16 form, so one template body serves both the
// A and the W entry point. In between, names are held as UTF-8.
template <class Char>
std::basic_string<Char> Encode(const std::string& utf8) {
    if constexpr (sizeof(Char) == 1)
        return text::Utf8ToAnsi(utf8);
    else
        return text::Utf8ToWide(utf8);
}

template <class Char>
std::string Decode(const Char* s) {
    if constexpr (sizeof(Char) == 1)
        return FromAnsi(s);
    else
        return FromWide(s);
}

// Returns the length without the terminating zero on success, and the size needed with it when the
// buffer is null or too small. "C:\A" has 4 characters: size 5 copies it and returns 4, size 4
// writes nothing and returns 5. A result of 0 means failure, with the last error set.
template <class Char>
DWORD FullPathName(const Char* name, DWORD size, Char* buffer, Char** filePart) {
    if (!name) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    std::string in = Decode(name);
    if (in.empty()) return SetLastError(ERROR_INVALID_NAME), 0;
    std::string full;
    // The test runs on a copy with its slashes turned, so "//./NAME" counts as a device name too.
    // Device names skip Normalize and only get backslashes.
    std::string head = in.substr(0, 4);
    for (auto& c : head)
        if (c == '/') c = '\\';
    if (head == "\\\\.\\") {
        full = in;
        for (auto& c : full)
            if (c == '/') c = '\\';
    } else {
        DWORD_PTR error = ERROR_INVALID_NAME;
        auto normal = paths::Normalize(in, &error);
        if (!normal) return SetLastError(DWORD(error)), 0;
        full = *normal;
        // A trailing separator stays: the name is a folder and has no file part.
        if (IsSeparator(in.back()) && full.back() != '\\') full += '\\';
    }
    // Encoded before the size check, because the caller's size counts units of Char and the UTF-8
    // length may differ.
    std::basic_string<Char> out = Encode<Char>(full);
    if (!buffer || size <= out.size()) return DWORD(out.size() + 1);
    std::copy(out.begin(), out.end(), buffer);
    buffer[out.size()] = 0;
    // The pointer leads into the caller's buffer, so it is set only after a successful copy. For
    // "C:\A" the last backslash is at 2 and the file part starts at 3.
    if (filePart) {
        size_t slash = out.find_last_of(Char('\\'));
        *filePart = (slash == out.size() - 1) ? nullptr : buffer + slash + 1;
    }
    return DWORD(out.size());
}

// Rewrites each component of an existing path into its short or its long form; the
// separators, the drive and "." or ".." stay as written.
DWORD RewritePath(const std::string& in, bool toShort, std::string* out) {
    if (in.empty()) return ERROR_INVALID_PARAMETER;
    size_t pos = 0;
    // The "\\?\" prefix and the drive are no folder entries, so they are copied as they stand: for
    // "\\?\C:\A" the walk starts at position 6.
    if (in.rfind("\\\\?\\", 0) == 0) pos = 4;
    if (in.size() >= pos + 2 && in[pos + 1] == ':') pos += 2;
    std::string result = in.substr(0, pos);
    // Two paths grow side by side: result is what the caller gets, longSoFar is the same path in
    // long names and serves the lookups on the host.
    std::string longSoFar = result;
    while (pos < in.size()) {
        if (IsSeparator(in[pos])) {
            result += in[pos];
            longSoFar += in[pos];
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < in.size() && !IsSeparator(in[end])) ++end;
        std::string component = in.substr(pos, end - pos);
        pos = end;
        if (component == "." || component == "..") {
            result += component;
            longSoFar += component;
            continue;
        }
        // Looked up below the long form of everything before it, so a short name earlier in the
        // path has already been replaced here.
        Resolved r = ResolvePath(longSoFar + component);
        std::string longName;
        std::filesystem::path folder;
        if (!r.error && r.entry.exists) {
            longName = r.host.filename().string();
            folder = r.host.parent_path();
        } else {
            // Perhaps a short name: find the entry that carries it.
            Resolved parent = ResolvePath(longSoFar.empty() ? "." : longSoFar);
            if (parent.error || !parent.entry.directory) return ERROR_FILE_NOT_FOUND;
            folder = parent.host;
            // Short names are compared without regard to case. If none matches, the whole call
            // fails and *out keeps its old value.
            for (const auto& [name, shortName] : ShortNames(folder))
                if (text::EqualNoCase(shortName, component)) longName = name;
            if (longName.empty()) return ERROR_FILE_NOT_FOUND;
        }
        longSoFar += longName;
        if (!toShort) {
            // A component that differs from the long name only in case keeps the caller's
            // spelling; only a real short name is replaced.
            result += text::EqualNoCase(longName, component) ? component : longName;
        } else if (Is8Dot3(longName)) {
            // A name that already fits 8.3 has no separate short form, so what the caller wrote is
            // kept.
            result += component;
        } else {
            result += ShortNames(folder)[longName];
        }
    }
    *out = result;
    return ERROR_SUCCESS;
}

template <class Char>
DWORD PathForm(const Char* in, Char* buffer, DWORD size, bool toShort) {
    if (!in) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    std::string out;
    // RewritePath hands back an error code and leaves the last error alone; zero is success, so a
    // non-zero value takes this branch.
    if (DWORD error = RewritePath(Decode(in), toShort, &out)) return SetLastError(error), 0;
    return CopyOut(out, buffer, size);
}

template <class Char>
BOOL SetCurrent(const Char* path) {
    if (!path) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    Resolved r = ResolvePath(Decode(path));
    if (r.error) return SetLastError(r.error), FALSE;
    if (!r.entry.exists) return SetLastError(MissingError(r)), FALSE;
    if (!r.entry.directory) return SetLastError(ERROR_DIRECTORY), FALSE;
    // Reached only after every check has passed, so a failed call leaves the working directory as
    // it was. The Windows form of the resolved path is stored, not the caller's text.
    machine().SetWorkingDirectory(r.windows);
    return TRUE;
}

// Creates the folder on the host at each call, so that callers can write there at once. A failure
// to create it is ignored and the path is returned all the same.
std::string TempPath() {
    std::string path = "C:\\TEMP\\";
    if (auto host = paths::ToHost(path)) {
        std::error_code ec;
        std::filesystem::create_directories(*host, ec);
    }
    return path;
}

// A non-zero unique only builds a name and creates nothing. Zero searches for a free number and
// leaves an empty file behind to keep the name taken. Returns the number used, or 0 on failure.
template <class Char>
UINT TempFileName(const Char* path, const Char* prefix, UINT unique, Char* out) {
    if (!path || !out) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    std::string folder = Decode(path);
    Resolved r = ResolvePath(folder);
    if (r.error || !r.entry.directory) return SetLastError(ERROR_DIRECTORY), 0;
    if (folder.empty() || !IsSeparator(folder.back())) folder += '\\';
    std::string stem = prefix ? Decode(prefix) : std::string();
    // The prefix is cut to three UTF-16 units, not three UTF-8 bytes, so an accented letter is not
    // split in the middle.
    std::u16string stem16 = text::Utf8ToWide(stem);
    stem = text::WideToUtf8(stem16.substr(0, 3));

    auto nameFor = [&](UINT number) {
        // Numbers are masked to 16 bits, so the text is at most "FFFF" and its zero. Prefix "abcd"
        // and number 0x1A below "C:\TEMP\" give "C:\TEMP\abc1A.TMP".
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number);
        return folder + stem + hex + ".TMP";
    };
    auto put = [&](const std::string& name) {
        std::basic_string<Char> s = Encode<Char>(name);
        // The caller passes no size, so out must have room for MAX_PATH characters. With MAX_PATH
        // at 260 the longest name accepted is 259 plus the zero.
        if (s.size() >= MAX_PATH) return false;
        std::copy(s.begin(), s.end(), out);
        out[s.size()] = 0;
        return true;
    };
    // Masked before the test: 0x10000 becomes 0 and so takes the branch that creates a file.
    unique &= 0xFFFF;
    if (unique) {
        if (!put(nameFor(unique))) return SetLastError(ERROR_BUFFER_OVERFLOW), 0;
        return unique;
    }
    // A new file: numbers from the clock onwards until one is free.
    UINT start = UINT(machine().clock().Now() / kTicksPerMs) & 0xFFFF;
    for (UINT i = 0; i < 0xFFFF; ++i) {
        UINT number = (start + i) & 0xFFFF;
        // Zero is the failure result, so it cannot be a file's number. A start of 0xFFFF tries
        // FFFF, passes over 0 and goes on with 1.
        if (!number) continue;
        std::string name = nameFor(number);
        Resolved file = ResolvePath(name);
        if (file.error) return SetLastError(file.error), 0;
        // O_CREAT with O_EXCL checks and creates in one step, so two processes searching at the
        // same time cannot both get the same name.
        int fd = ::open(file.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a name already taken is worth another number; any other error ends the search.
            if (errno == EEXIST) continue;
            return SetLastError(ErrorFromErrno(errno)), 0;
        }
        ::close(fd);
        // The file exists by now, so a name too long for the caller's buffer has to take its file
        // away again.
        if (!put(name)) {
            ::unlink(file.host.c_str());
            return SetLastError(ERROR_BUFFER_OVERFLOW), 0;
        }
        return number;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

// The drive letter named by a root ("C:\", "c:", or null for the current drive); 0 when the
// string is not a drive root.
char DriveOf(const std::string* root) {
    std::string s = root ? *root : machine().WorkingDirectory().substr(0, 3);
    // Just "X:" or "X:" with one separator passes. The character before the colon is not checked
    // here; HasDrive turns down what is no drive of this machine.
    if (s.size() < 2 || s[1] != ':' || s.size() > 3 || (s.size() == 3 && !IsSeparator(s[2])))
        return 0;
    char c = s[0];
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

// Must name the same drives as the mask in GetLogicalDrives.
bool HasDrive(char drive) {
    return drive == 'C' || drive == 'Z';
}

template <class Char>
UINT DriveType(const Char* root) {
    std::string s = root ? Decode(root) : std::string();
    char drive = DriveOf(root ? &s : nullptr);
    // DriveOf gives 0 for a string that is no root, and HasDrive rejects it, so a malformed root
    // and an absent drive get the same answer.
    return HasDrive(drive) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

// The error goes to the caller's variable, not to the last error, and vfs is filled only when the
// result is true.
bool VolumeOf(const std::string& path, struct statvfs* vfs, DWORD* error) {
    Resolved r = ResolvePath(path);
    if (r.error || !r.entry.exists || !r.entry.directory) {
        *error = r.error == ERROR_INVALID_NAME ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (::statvfs(r.host.c_str(), vfs) != 0) {
        *error = ErrorFromErrno(errno);
        return false;
    }
    return true;
}

template <class Char>
BOOL DiskFreeSpace(const Char* root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                   LPDWORD freeClusters, LPDWORD totalClusters) {
    std::string s = root ? Decode(root) : std::string();
    char drive = DriveOf(root ? &s : nullptr);
    // A string that is no root and a proper root without a drive are told apart by their error
    // codes.
    if (!drive) return SetLastError(ERROR_INVALID_NAME), FALSE;
    if (!HasDrive(drive)) return SetLastError(ERROR_PATH_NOT_FOUND), FALSE;
    struct statvfs vfs {};
    DWORD error = 0;
    if (!VolumeOf(std::string{drive, ':', '\\'}, &vfs, &error)) return SetLastError(error), FALSE;
    // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is zero.
    ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // A unit of 4096 gives 8 sectors and a cluster of 4096 bytes. The minimum of 1 keeps the
    // cluster size, a divisor below, from becoming zero.
    DWORD sectors = DWORD(std::max<ULONGLONG>(1, unit / 512));
    ULONGLONG cluster = ULONGLONG(sectors) * 512;
    // Cluster counts beyond 32 bits stay at 0xFFFFFFFF instead of wrapping round to a small
    // number.
    auto clamp = [](ULONGLONG v) { return DWORD(std::min<ULONGLONG>(v, 0xFFFFFFFF)); };
    if (sectorsPerCluster) *sectorsPerCluster = sectors;
    if (bytesPerSector) *bytesPerSector = 512;
    ULONGLONG freeBytes = vfs.f_bavail * unit;
    // A limit set for the drive can lower the free space but not raise it above what the host has;
    // the total is not affected.
    if (auto limit = DriveFreeSpace(drive)) freeBytes = std::min(freeBytes, *limit);
    if (freeClusters) *freeClusters = clamp(freeBytes / cluster);
    if (totalClusters) *totalClusters = clamp(vfs.f_blocks * unit / cluster);
    return TRUE;
}

template <class Char>
BOOL DiskFreeSpaceEx(const Char* folder, PULARGE_INTEGER available, PULARGE_INTEGER total,
                     PULARGE_INTEGER free) {
    std::string path = folder ? Decode(folder) : machine().WorkingDirectory();
    struct statvfs vfs {};
    DWORD error = 0;
    if (!VolumeOf(path, &vfs, &error)) return SetLastError(error), FALSE;
    ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // f_bavail leaves out the blocks reserved for privileged users, f_bfree includes them.
    ULONGLONG avail = ULONGLONG(vfs.f_bavail) * unit, freeBytes = ULONGLONG(vfs.f_bfree) * unit;
    DWORD_PTR ignored = 0;
    // Normalized only to learn the drive letter for the limit. Without one, the host's figures
    // stand.
    auto full = paths::Normalize(path, &ignored);
    if (full && full->size() >= 2 && (*full)[1] == ':') {
        if (auto limit = DriveFreeSpace((*full)[0])) {
            avail = std::min(avail, *limit);
            freeBytes = std::min(freeBytes, *limit);
        }
    }
    if (available) available->QuadPart = avail;
    if (total) total->QuadPart = ULONGLONG(vfs.f_blocks) * unit;
    if (free) free->QuadPart = freeBytes;
    return TRUE;
}

}  // namespace
}  // namespace zel::files

using namespace zel::files;

extern "C" {

DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
    return FullPathName(name, size, buffer, filePart);
}
DWORD WINAPI GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
    return FullPathName(name, size, buffer, filePart);
}
DWORD WINAPI GetShortPathNameA(LPCSTR in, LPSTR out, DWORD size) {
    return PathForm(in, out, size, true);
}
DWORD WINAPI GetShortPathNameW(LPCWSTR in, LPWSTR out, DWORD size) {
    return PathForm(in, out, size, true);
}
DWORD WINAPI GetLongPathNameA(LPCSTR in, LPSTR out, DWORD size) {
    return PathForm(in, out, size, false);
}
DWORD WINAPI GetLongPathNameW(LPCWSTR in, LPWSTR out, DWORD size) {
    return PathForm(in, out, size, false);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    return CopyOut(zel::machine().WorkingDirectory(), buffer, size);
}
DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    return CopyOut(zel::machine().WorkingDirectory(), buffer, size);
}
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
    return SetCurrent(path);
}
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path) {
    return SetCurrent(path);
}

// The folder is created even when the caller only asks for the length.
DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
    return CopyOut(TempPath(), buffer, size);
}
DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer) {
    return CopyOut(TempPath(), buffer, size);
}
UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
    return TempFileName(path, prefix, unique, out);
}
UINT WINAPI GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR out) {
    return TempFileName(path, prefix, unique, out);
}

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD spc, LPDWORD bps, LPDWORD freeClusters,
                              LPDWORD totalClusters) {
    return DiskFreeSpace(root, spc, bps, freeClusters, totalClusters);
}
BOOL WINAPI GetDiskFreeSpaceW(LPCWSTR root, LPDWORD spc, LPDWORD bps, LPDWORD freeClusters,
                              LPDWORD totalClusters) {
    return DiskFreeSpace(root, spc, bps, freeClusters, totalClusters);
}
BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                PULARGE_INTEGER free) {
    return DiskFreeSpaceEx(folder, available, total, free);
}
BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                PULARGE_INTEGER free) {
    return DiskFreeSpaceEx(folder, available, total, free);
}

UINT WINAPI GetDriveTypeA(LPCSTR root) {
    return DriveType(root);
}
UINT WINAPI GetDriveTypeW(LPCWSTR root) {
    return DriveType(root);
}
DWORD WINAPI GetLogicalDrives(void) {
    // Bit 0 stands for A, so C is bit 2 and Z bit 25: 0x2000004.
    return (1u << ('C' - 'A')) | (1u << ('Z' - 'A'));
}

}  // extern "C"
