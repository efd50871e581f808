// File objects behind the HANDLEs that CreateFile returns. A FileObject is the interface that
// ReadFile, WriteFile and the other handle calls use; disk files implement it over a host file
// descriptor, and device files ("\\.\name") are supplied by the module that owns the devices
// through SetDeviceOpener.
#pragma once
#include <windows.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <string_view>

#include "zel/object.h"

namespace zel::files {

// Every call returns a Win32 error code, ERROR_SUCCESS when it worked.
class ZEL_API FileObject : public KObject {
  public:
    const char* TypeName() const override { return "File"; }

    virtual DWORD FileType() const = 0;
    // offset < 0: at the file pointer, which then moves on.
    virtual DWORD Read(void* buffer, DWORD size, LONGLONG offset, DWORD* done) = 0;
    virtual DWORD Write(const void* buffer, DWORD size, LONGLONG offset, DWORD* done) = 0;
    virtual DWORD Seek(LONGLONG distance, DWORD method, LONGLONG* position);
    virtual DWORD Size(ULONGLONG* size);
    virtual DWORD SetEnd();
    virtual DWORD Flush();
    // Creation, last access and last write times, as FILETIME values.
    virtual DWORD GetTimes(FILETIME* creation, FILETIME* access, FILETIME* write);
    virtual DWORD SetTimes(const FILETIME* creation, const FILETIME* access, const FILETIME* write);
    virtual DWORD Information(BY_HANDLE_FILE_INFORMATION* info);

    // Opened with FILE_FLAG_OVERLAPPED: no file pointer is kept for overlapped calls.
    bool overlapped = false;
};

// Opens "\\.\name" (name without the prefix). Returns a Win32 error, or sets *object.
using DeviceOpener = DWORD (*)(const std::string& name, DWORD access, DWORD share,
                               DWORD flagsAndAttributes, std::shared_ptr<FileObject>* object);
ZEL_API void SetDeviceOpener(DeviceOpener opener);

// Access rights with GENERIC_* mapped onto the file rights.
DWORD MapFileAccess(DWORD access);

// Host facts about a file or folder, used by every path call.
struct HostEntry {
    bool exists = false;
    bool directory = false;
    struct stat st {};
};
HostEntry Stat(const std::filesystem::path& host);
DWORD AttributesOf(const struct stat& st);
FILETIME ToFileTime(const struct timespec& ts);
struct timespec FromFileTime(const FILETIME& ft);
// The Win32 error for an errno value.
DWORD ErrorFromErrno(int error);

// A Windows path resolved to the host. On failure error holds the Win32 error (a missing parent
// folder gives ERROR_PATH_NOT_FOUND when mustExist is set for the leaf).
struct Resolved {
    std::string windows;  // normalised Windows path
    std::filesystem::path host;
    HostEntry entry;
    bool parentExists = false;
    DWORD error = ERROR_SUCCESS;
};
Resolved ResolvePath(const std::string& utf8Path);
// The error for a path that does not exist: ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when
// its folder is missing too.
inline DWORD MissingError(const Resolved& r) {
    return r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Share modes between all open file objects of the machine, keyed by the host file.
// Returns ERROR_SHARING_VIOLATION when an open with this access and share would conflict.
DWORD CheckShare(const struct stat& st, DWORD access, DWORD share);
// Checks and records an open in one step; the open stays recorded while the token lives.
std::shared_ptr<void> RegisterShare(const struct stat& st, DWORD access, DWORD share, DWORD* error);

// Wildcard matching as the file search does it: '*' and '?', case-insensitive, with the
// rules that let "*.*" match names without a dot and "*." match only those.
bool MatchWildcard(std::string_view pattern, std::string_view name);
// Whether a name already has the 8.3 form (and is its own short name).
bool Is8Dot3(std::string_view name);
// The short names of a host folder's entries whose long names are not 8.3, by long name.
std::map<std::string, std::string> ShortNames(const std::filesystem::path& folder);

// Path text in and out of the A and W functions.
std::string FromAnsi(const char* s);
std::string FromWide(const char16_t* s);
// Copies a result string into a caller's buffer, Windows style: the length without the
// terminator when it fits, else the size needed including it (buffer untouched).
DWORD CopyOut(const std::string& utf8, char* buffer, DWORD size);
DWORD CopyOut(const std::string& utf8, char16_t* buffer, DWORD size);

}  // namespace zel::files
