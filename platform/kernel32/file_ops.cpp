// Calls on files and folders by name: delete, copy, move, folders and attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "zel/file_object.h"
#include "zel/machine.h"
#include "zel/text.h"

namespace zel::files {
namespace {

// Carries out file and folder calls by name on the host file system. The exported A and W calls
// only convert their names to one string form and hand over to a shared Core function. Each Core
// resolves the name to a host path with its stat data, applies the Windows rules the host would
// not enforce (read-only files, share modes, which error comes first), and then makes the host
// call. Host failures are turned from errno into a Windows error, and this helper records it and
// yields FALSE in one expression. Copying is shared by CopyFile and by moves that cross host file
// systems.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Resolves a name that must exist; sets the last error when it does not.
bool ResolveExisting(const std::string& name, Resolved* r) {
    *r = ResolvePath(name);
    // The comma records the error and then yields false, so callers simply return their own
    // failure value: FALSE, or INVALID_FILE_ATTRIBUTES for GetAttributesCore.
    if (r->error) return SetLastError(r->error), false;
    if (!r->entry.exists) return SetLastError(MissingError(*r)), false;
    return true;
}

// Asks AttributesOf rather than the mode bits, so the checks here agree with the attributes
// reported to callers.
bool IsReadOnly(const struct stat& st) {
    return AttributesOf(st) & FILE_ATTRIBUTE_READONLY;
}

BOOL DeleteFileCore(const std::string& name) {
    Resolved r;
    if (!ResolveExisting(name, &r)) return FALSE;
    // The host's unlink looks at the folder's permissions, not the file's, so without this test a
    // read-only file would be deleted.
    if (r.entry.directory || IsReadOnly(r.entry.st)) return Fail(ERROR_ACCESS_DENIED);
    // Deleting is an open for DELETE that shares everything.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // CheckShare gives 0 when there is no conflict, so the body runs only with a real error code.
    if (DWORD error = CheckShare(r.entry.st, DELETE, share)) return Fail(error);
    if (::unlink(r.host.c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

// Copies bytes, permission bits and times of a host file.
DWORD CopyHostFile(const std::filesystem::path& from, const std::filesystem::path& to,
                   const struct stat& st) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return ErrorFromErrno(errno);
    // Written first with write permission; the source's bits (read-only included) come after.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        // Saved before close, which may change errno.
        DWORD error = ErrorFromErrno(errno);
        ::close(in);
        return error;
    }
    DWORD error = ERROR_SUCCESS;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a normal finish; only a negative count is an error.
        if (n <= 0) {
            if (n < 0) error = ErrorFromErrno(errno);
            break;
        }
        // A write may take fewer bytes than offered. If 40000 of 65536 go out, the next turn
        // offers the remaining 25536 from that offset.
        for (ssize_t written = 0; written < n;) {
            ssize_t w = ::write(out, buffer + written, size_t(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                error = ErrorFromErrno(errno);
                break;
            }
            written += w;
        }
        // The break above leaves only the inner loop; this one ends the copy.
        if (error) break;
    }
    // Set after the last write, which would otherwise renew the modification time. The order is
    // fixed by futimens: access time first, then modification time. Setting the mode through
    // fchmod also undoes what the umask took away when the file was created.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ::fchmod(out, st.st_mode & 07777);
    ::close(in);
    ::close(out);
    // A partly written target is removed rather than left looking like a finished copy.
    if (error) ::unlink(to.c_str());
    return error;
}

BOOL CopyFileCore(const std::string& source, const std::string& target, BOOL failIfExists) {
    Resolved from;
    if (!ResolveExisting(source, &from)) return FALSE;
    if (from.entry.directory) return Fail(ERROR_ACCESS_DENIED);
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (DWORD error = CheckShare(from.entry.st, GENERIC_READ, share)) return Fail(error);
    Resolved to = ResolvePath(target);
    if (to.error) return Fail(to.error);
    if (!to.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
    if (to.entry.exists) {
        // Tested before the kind of target, so with failIfExists set an existing folder also
        // reports ERROR_FILE_EXISTS.
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        if (to.entry.directory || IsReadOnly(to.entry.st)) return Fail(ERROR_ACCESS_DENIED);
        // Equal device and inode mean one and the same host file, whatever the spelling of the
        // names. Copying it onto itself would truncate the source before a byte was read.
        if (to.entry.st.st_dev == from.entry.st.st_dev &&
            to.entry.st.st_ino == from.entry.st.st_ino)
            return Fail(ERROR_SHARING_VIOLATION);
        // The target is written through an open that shares nothing.
        if (DWORD error = CheckShare(to.entry.st, GENERIC_WRITE, 0)) return Fail(error);
    }
    DWORD error = CopyHostFile(from.host, to.host, from.entry.st);
    return error ? Fail(error) : TRUE;
}

BOOL MoveFileCore(const std::string& source, const std::string& target, DWORD flags) {
    // Nothing here can hold a move back until a restart, so the request is refused before any name
    // is resolved.
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return Fail(ERROR_INVALID_PARAMETER);
    Resolved from;
    if (!ResolveExisting(source, &from)) return FALSE;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // The source's old name goes away, so a move needs the same sharing as a delete.
    if (DWORD error = CheckShare(from.entry.st, DELETE, share)) return Fail(error);
    Resolved to = ResolvePath(target);
    if (to.error) return Fail(to.error);
    if (!to.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
    std::filesystem::path destination = to.host;
    if (to.entry.exists) {
        bool same = to.entry.st.st_dev == from.entry.st.st_dev &&
                    to.entry.st.st_ino == from.entry.st.st_ino;
        // Renaming "C:\Readme.txt" to "C:\README.TXT" comes here: to.host carries the spelling
        // found on disk, so the last part of the requested Windows path replaces it. No replace
        // flag is needed, as nothing else is overwritten.
        if (same) {
            // A change of case only: the lookup found the source itself under the new name.
            destination = to.host.parent_path() / to.windows.substr(to.windows.rfind('\\') + 1);
        } else {
            if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
            // Even with the replace flag, only a file may take the place of a file, and never a
            // read-only one.
            if (to.entry.directory || from.entry.directory || IsReadOnly(to.entry.st))
                return Fail(ERROR_ACCESS_DENIED);
            if (DWORD error = CheckShare(to.entry.st, DELETE, share)) return Fail(error);
        }
    }
    // The host rename silently replaces an existing target file, so all refusals must come before
    // it.
    if (::rename(from.host.c_str(), destination.c_str()) == 0) return TRUE;
    if (errno != EXDEV) return Fail(ErrorFromErrno(errno));
    // Across host file systems a file can be copied then deleted; a folder cannot move.
    if (from.entry.directory || !(flags & MOVEFILE_COPY_ALLOWED))
        return Fail(ERROR_NOT_SAME_DEVICE);
    // The source is unlinked only after the copy has succeeded, so a failed copy leaves it in
    // place.
    if (DWORD error = CopyHostFile(from.host, destination, from.entry.st)) return Fail(error);
    ::unlink(from.host.c_str());
    return TRUE;
}

BOOL CreateDirectoryCore(const std::string& name) {
    Resolved r = ResolvePath(name);
    if (r.error) return Fail(r.error);
    if (r.entry.exists) return Fail(ERROR_ALREADY_EXISTS);
    // Only one level is made; missing parent folders are not created.
    if (!r.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
    // The process umask trims 0777; with 022 the folder gets 0755.
    if (::mkdir(r.host.c_str(), 0777) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL RemoveDirectoryCore(const std::string& name) {
    Resolved r;
    if (!ResolveExisting(name, &r)) return FALSE;
    if (!r.entry.directory) return Fail(ERROR_DIRECTORY);
    // The process's current directory is held open and cannot go.
    if (text::EqualNoCase(r.windows, machine().WorkingDirectory()))
        return Fail(ERROR_SHARING_VIOLATION);
    // The host refuses a folder that still has entries, and that errno becomes the caller's error.
    if (::rmdir(r.host.c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

DWORD GetAttributesCore(const std::string& name) {
    Resolved r;
    if (!ResolveExisting(name, &r)) return INVALID_FILE_ATTRIBUTES;
    return AttributesOf(r.entry.st);
}

// Of the attributes passed in, only the read-only flag reaches the host, as write permission bits;
// the others are accepted without effect.
BOOL SetAttributesCore(const std::string& name, DWORD attributes) {
    Resolved r;
    if (!ResolveExisting(name, &r)) return FALSE;
    // A folder's read-only flag does not stop writing into it, so it is not put on the host.
    if (r.entry.directory) return TRUE;
    // Keeps the permission bits and drops the file type, which chmod does not take.
    mode_t mode = r.entry.st.st_mode & 07777;
    // Takes write permission from owner, group and others alike: 0644 becomes 0444.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (!(mode & S_IWUSR)) {
        // The umask can only be read by setting it, so it is put back at once. Write permission
        // then returns as far as the mask allows: 0444 with mask 022 gains 0200 and becomes 0644.
        // A file its owner can already write keeps its mode as it is.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode |= (S_IWUSR | S_IWGRP | S_IWOTH) & ~mask;
    }
    if (::chmod(r.host.c_str(), mode) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL GetAttributesExCore(const std::string& name, GET_FILEEX_INFO_LEVELS level, void* out) {
    if (level != GetFileExInfoStandard || !out) return Fail(ERROR_INVALID_PARAMETER);
    Resolved r;
    if (!ResolveExisting(name, &r)) return FALSE;
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(out);
    data->dwFileAttributes = AttributesOf(r.entry.st);
    // The stat data used here has no creation time, so the modification time stands in for it.
    data->ftCreationTime = ToFileTime(r.entry.st.st_mtim);
    data->ftLastAccessTime = ToFileTime(r.entry.st.st_atim);
    data->ftLastWriteTime = ToFileTime(r.entry.st.st_mtim);
    // Folders report 0 instead of the host's own figure. The 64-bit size is split in two: 5 GiB
    // (0x140000000) gives high 1 and low 0x40000000.
    ULONGLONG size = r.entry.directory ? 0 : ULONGLONG(r.entry.st.st_size);
    data->nFileSizeHigh = DWORD(size >> 32);
    data->nFileSizeLow = DWORD(size);
    return TRUE;
}

}  // namespace
}  // namespace zel::files

using namespace zel::files;

extern "C" {

BOOL WINAPI DeleteFileA(LPCSTR name) {
    return DeleteFileCore(FromAnsi(name));
}
BOOL WINAPI DeleteFileW(LPCWSTR name) {
    return DeleteFileCore(FromWide(name));
}

BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    return CopyFileCore(FromAnsi(from), FromAnsi(to), failIfExists);
}
BOOL WINAPI CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
    return CopyFileCore(FromWide(from), FromWide(to), failIfExists);
}

// The plain move may copy across host file systems but has no replace flag, so an existing
// different target makes it fail.
BOOL WINAPI MoveFileA(LPCSTR from, LPCSTR to) {
    return MoveFileCore(FromAnsi(from), FromAnsi(to), MOVEFILE_COPY_ALLOWED);
}
BOOL WINAPI MoveFileW(LPCWSTR from, LPCWSTR to) {
    return MoveFileCore(FromWide(from), FromWide(to), MOVEFILE_COPY_ALLOWED);
}
// Flags go through unchanged, so without MOVEFILE_COPY_ALLOWED a move across file systems fails
// with ERROR_NOT_SAME_DEVICE.
BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    return MoveFileCore(FromAnsi(from), FromAnsi(to), flags);
}
BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    return MoveFileCore(FromWide(from), FromWide(to), flags);
}

// The security attributes are ignored; the new folder's permissions come from the mkdir mode and
// the umask.
BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
    return CreateDirectoryCore(FromAnsi(name));
}
BOOL WINAPI CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
    return CreateDirectoryCore(FromWide(name));
}
BOOL WINAPI RemoveDirectoryA(LPCSTR name) {
    return RemoveDirectoryCore(FromAnsi(name));
}
BOOL WINAPI RemoveDirectoryW(LPCWSTR name) {
    return RemoveDirectoryCore(FromWide(name));
}

// Returns INVALID_FILE_ATTRIBUTES for a name that does not resolve or exist, which Locate uses as
// its existence test.
DWORD WINAPI GetFileAttributesA(LPCSTR name) {
    return GetAttributesCore(FromAnsi(name));
}
DWORD WINAPI GetFileAttributesW(LPCWSTR name) {
    return GetAttributesCore(FromWide(name));
}
BOOL WINAPI SetFileAttributesA(LPCSTR name, DWORD attributes) {
    return SetAttributesCore(FromAnsi(name), attributes);
}
BOOL WINAPI SetFileAttributesW(LPCWSTR name, DWORD attributes) {
    return SetAttributesCore(FromWide(name), attributes);
}
BOOL WINAPI GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID out) {
    return GetAttributesExCore(FromAnsi(name), level, out);
}
BOOL WINAPI GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID out) {
    return GetAttributesExCore(FromWide(name), level, out);
}

}  // extern "C"
