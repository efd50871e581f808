// What the file calls share: host facts about paths, errno to Win32 errors, share modes, and
// the text conversions at the A and W edges.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <mutex>

#include "zel/file_object.h"
#include "zel/paths.h"
#include "zel/text.h"

namespace zel::files {

// Unix epoch in FILETIME units (100 ns since 1601-01-01).
constexpr int64_t kEpochDelta = 116444736000000000LL;

// Generic bits are swapped for the specific rights they stand for, and specific bits pass through.
// Mapping an already mapped mask changes nothing, so OpenDisk can hand mapped rights to
// RegisterShare, which maps again.
DWORD MapFileAccess(DWORD access) {
    DWORD mapped =
        access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
    if (access & GENERIC_READ) mapped |= FILE_GENERIC_READ;
    if (access & GENERIC_WRITE) mapped |= FILE_GENERIC_WRITE;
    if (access & GENERIC_EXECUTE) mapped |= FILE_GENERIC_EXECUTE;
    if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) mapped |= FILE_ALL_ACCESS;
    return mapped;
}

HostEntry Stat(const std::filesystem::path& host) {
    HostEntry e;
    // stat follows symbolic links, so a link whose target is gone counts as missing. Any failure,
    // not just a missing name, leaves the entry as constructed.
    if (::stat(host.c_str(), &e.st) == 0) {
        e.exists = true;
        e.directory = S_ISDIR(e.st.st_mode);
    }
    return e;
}

namespace {
bool HostWritable(const struct stat& st) {
    uid_t me = geteuid();
    if (st.st_uid == me) return st.st_mode & S_IWUSR;
    // Mode bits do not stop root from writing, so a file that belongs to someone else counts as
    // read-only for root only when no write bit is set at all.
    if (me == 0) return st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
    return st.st_mode & S_IWOTH;
}
}  // namespace

DWORD AttributesOf(const struct stat& st) {
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!HostWritable(st)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME ToFileTime(const struct timespec& ts) {
    // Anything finer than 100 ns is dropped. The Unix epoch itself gives 116444736000000000, and
    // times before 1601 are clamped to 0 below.
    int64_t value = int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + kEpochDelta;
    if (value < 0) value = 0;
    return {DWORD(uint64_t(value) & 0xFFFFFFFF), DWORD(uint64_t(value) >> 32)};
}

struct timespec FromFileTime(const FILETIME& ft) {
    int64_t value = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) - kEpochDelta;
    struct timespec ts {};
    ts.tv_sec = value / 10000000;
    ts.tv_nsec = (value % 10000000) * 100;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder, which a
    // timespec may not hold. A value of -1 gives 0 s and -100 ns, which becomes -1 s and 999999900
    // ns.
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        ts.tv_sec -= 1;
    }
    return ts;
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// A missing file is no error here: callers look at entry.exists and parentExists. The error field
// is set only when the name cannot be turned into a host path.
Resolved ResolvePath(const std::string& path) {
    Resolved r;
    DWORD_PTR error = ERROR_PATH_NOT_FOUND;
    auto normal = paths::Normalize(path, &error);
    if (!normal) {
        r.error = DWORD(error);
        return r;
    }
    r.windows = *normal;
    // Characters that no Windows name may hold; wildcards included.
    for (size_t i = 2; i < r.windows.size(); ++i) {
        // Unsigned, so that UTF-8 bytes above 127 do not turn negative and count as control
        // characters. The loop starts at 2 to pass over the drive's own colon.
        unsigned char c = r.windows[i];
        if (c < 32 || std::strchr("<>:\"|?*", c)) {
            r.error = ERROR_INVALID_NAME;
            return r;
        }
    }
    auto host = paths::ToHost(r.windows);
    if (!host) {
        r.error = ERROR_PATH_NOT_FOUND;
        return r;
    }
    r.host = *host;
    r.entry = Stat(r.host);
    // Three characters or fewer is a drive root such as C:\, which has no parent to look for.
    r.parentExists = r.windows.size() <= 3 || Stat(r.host.parent_path()).directory;
    return r;
}

namespace {

constexpr DWORD kReadRights = FILE_READ_DATA | FILE_EXECUTE;
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kDataRights = kReadRights | kWriteRights | DELETE;

struct OpenRecord {
    DWORD access;
    DWORD share;
};

// Process-wide and never destroyed, so that handles closed during exit still find it.
struct ShareTable {
    std::mutex mutex;
    // Keyed by device and inode, so two spellings or hard links of one file share a list.
    // RegisterShare's token drops a list once it is empty.
    std::map<std::pair<dev_t, ino_t>, std::list<OpenRecord>> opens;

    static ShareTable& Get() {
        static ShareTable* table = new ShareTable();
        return *table;
    }

    // Windows only weighs opens that ask for data or delete rights; an open for attributes
    // neither conflicts nor constrains later ones.
    DWORD Check(const std::pair<dev_t, ino_t>& key, DWORD access, DWORD share) {
        if (!(access & kDataRights)) return ERROR_SUCCESS;
        auto it = opens.find(key);
        if (it == opens.end()) return ERROR_SUCCESS;
        for (const auto& o : it->second) {
            if (!(o.access & kDataRights)) continue;
            // Sharing is weighed both ways: the new access against what earlier opens share, and
            // their access against what the new one shares. If the first open reads and shares
            // only reading, a second that asks to write fails whatever it shares itself.
            bool conflict = ((access & kReadRights) && !(o.share & FILE_SHARE_READ)) ||
                            ((access & kWriteRights) && !(o.share & FILE_SHARE_WRITE)) ||
                            ((access & DELETE) && !(o.share & FILE_SHARE_DELETE)) ||
                            ((o.access & kReadRights) && !(share & FILE_SHARE_READ)) ||
                            ((o.access & kWriteRights) && !(share & FILE_SHARE_WRITE)) ||
                            ((o.access & DELETE) && !(share & FILE_SHARE_DELETE));
            if (conflict) return ERROR_SHARING_VIOLATION;
        }
        return ERROR_SUCCESS;
    }
};

}  // namespace

// Only a probe: nothing is recorded, so the answer may be out of date once the lock is released.
DWORD CheckShare(const struct stat& st, DWORD access, DWORD share) {
    auto& table = ShareTable::Get();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.Check({st.st_dev, st.st_ino}, MapFileAccess(access), share);
}

// The returned token holds a null pointer even on success, so callers must judge by *error. The
// record lasts until the last copy of the token goes, because a shared_ptr runs its deleter for a
// null pointer too.
std::shared_ptr<void> RegisterShare(const struct stat& st, DWORD access, DWORD share,
                                    DWORD* error) {
    auto& table = ShareTable::Get();
    std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
    access = MapFileAccess(access);
    // Check and insert stay under one lock; otherwise two conflicting opens could both pass.
    std::lock_guard<std::mutex> lock(table.mutex);
    *error = table.Check(key, access, share);
    if (*error != ERROR_SUCCESS) return nullptr;
    auto& list = table.opens[key];
    auto record = list.insert(list.end(), OpenRecord{access, share});
    return std::shared_ptr<void>(nullptr, [key, record](void*) {
        auto& t = ShareTable::Get();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.opens.find(key);
        if (it == t.opens.end()) return;
        // List iterators survive the insertion and removal of other records, so the one captured
        // at registration still points at this open.
        it->second.erase(record);
        if (it->second.empty()) t.opens.erase(it);
    });
}

std::string FromAnsi(const char* s) {
    return s ? text::AnsiToUtf8(s) : std::string();
}
std::string FromWide(const char16_t* s) {
    return s ? text::WideToUtf8(s) : std::string();
}

namespace {
template <class Char>
DWORD CopyChars(const std::basic_string<Char>& s, Char* buffer, DWORD size) {
    // Success returns the length without the terminator; a missing or short buffer is left
    // untouched and the return is the size needed with it. For "abc", size 4 returns 3 and size 3
    // returns 4. Sizes count characters of the converted text, not of the UTF-8.
    if (buffer && size > s.size()) {
        std::copy(s.begin(), s.end(), buffer);
        buffer[s.size()] = 0;
        return DWORD(s.size());
    }
    return DWORD(s.size() + 1);
}
}  // namespace

DWORD CopyOut(const std::string& utf8, char* buffer, DWORD size) {
    return CopyChars(text::Utf8ToAnsi(utf8), buffer, size);
}
DWORD CopyOut(const std::string& utf8, char16_t* buffer, DWORD size) {
    return CopyChars(text::Utf8ToWide(utf8), buffer, size);
}

}  // namespace zel::files
