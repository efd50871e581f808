// CreateFile and the calls on file handles, with disk files kept as host file descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "zel/device.h"
#include "zel/drive_space.h"
#include "zel/file_object.h"
#include "zel/machine.h"
#include "zel/text.h"

namespace zel::files {

// Defaults for objects that lack an operation: they refuse it with ERROR_INVALID_FUNCTION, and
// subclasses override what they support.
DWORD FileObject::Seek(LONGLONG, DWORD, LONGLONG*) {
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::Size(ULONGLONG*) {
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::SetEnd() {
    return ERROR_INVALID_FUNCTION;
}
// Unlike the other defaults this succeeds, so flushing an object that does not override it is
// harmless.
DWORD FileObject::Flush() {
    return ERROR_SUCCESS;
}
DWORD FileObject::GetTimes(FILETIME*, FILETIME*, FILETIME*) {
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::SetTimes(const FILETIME*, const FILETIME*, const FILETIME*) {
    return ERROR_INVALID_FUNCTION;
}
DWORD FileObject::Information(BY_HANDLE_FILE_INFORMATION*) {
    return ERROR_INVALID_FUNCTION;
}

namespace {

// Null until SetDeviceOpener is called; until then CreateFileCore reports device names as not
// found.
DeviceOpener g_deviceOpener = nullptr;

// A file or, with FILE_FLAG_BACKUP_SEMANTICS, a folder on the host.
class DiskFile final : public FileObject {
  public:
    // Takes ownership of fd, which the destructor closes.
    DiskFile(int fd, std::filesystem::path host, bool directory)
        : fd_(fd), host_(std::move(host)), directory_(directory) {}

    ~DiskFile() override {
        if (deleteOnClose) {
            // Only when the name still names this file: it may have been renamed or replaced.
            struct stat mine {
            }, named{};
            // The descriptor is still open here, so the host cannot have given its inode to
            // another file, and equal device and inode numbers mean the same file.
            if (::fstat(fd_, &mine) == 0 && ::stat(host_.c_str(), &named) == 0 &&
                mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
                // rmdir removes only an empty folder. The results of both calls are ignored, as a
                // destructor has nowhere to report them.
                if (directory_)
                    ::rmdir(host_.c_str());
                else
                    ::unlink(host_.c_str());
            }
        }
        ::close(fd_);
    }

    DWORD FileType() const override { return FILE_TYPE_DISK; }

    // The machine drive the file lies on: C: under the machine root, else Z:.
    char Drive() const {
        auto c = zel::machine().DriveC().string();
        return host_.string().compare(0, c.size(), c) == 0 ? 'C' : 'Z';
    }

    // Uses pread with the object's own position_, so the host's file offset plays no part. A
    // negative offset means the file pointer. If a host read fails midway, *done stays 0 and the
    // pointer does not move.
    DWORD Read(void* buffer, DWORD size, LONGLONG offset, DWORD* done) override {
        *done = 0;
        if (directory_) return ERROR_INVALID_FUNCTION;
        std::lock_guard<std::mutex> lock(mutex_);
        LONGLONG at = offset < 0 ? position_ : offset;
        DWORD total = 0;
        // The host may return less than asked, so reading goes on until the buffer is full or the
        // file ends.
        while (total < size) {
            ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + total, size - total, at + total);
            if (n < 0) {
                if (errno == EINTR) continue;
                return ErrorFromErrno(errno);
            }
            // End of file is a success with a short count; ReadFile decides when an empty read
            // becomes an error.
            if (n == 0) break;
            total += DWORD(n);
        }
        *done = total;
        // Without FILE_FLAG_OVERLAPPED even a read at an explicit offset moves the file pointer.
        // On an overlapped handle explicit offsets leave it alone.
        if (offset < 0 || !overlapped) position_ = at + total;
        return ERROR_SUCCESS;
    }

    DWORD Write(const void* buffer, DWORD size, LONGLONG offset, DWORD* done) override {
        *done = 0;
        if (directory_) return ERROR_INVALID_FUNCTION;
        std::lock_guard<std::mutex> lock(mutex_);
        LONGLONG at = offset < 0 ? position_ : offset;
        // kAtEnd is negative too, so the line above picked the file pointer; the current size
        // replaces it here.
        if (offset == kAtEnd) {
            struct stat st {};
            if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
            at = st.st_size;
        }
        // Growing the file takes from the drive's free space; what does not fit is not written.
        DWORD allowed = size;
        bool full = false;
        if (zel::files::DriveFreeSpace(Drive())) {
            struct stat st {};
            if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
            LONGLONG end = at + LONGLONG(size);
            if (end > st.st_size) {
                // Only bytes past the present end count as growth. Writing 100 bytes at 950 in a
                // file of 1000 grows it by 50. When the write starts beyond the end, the gap
                // before it is not counted.
                ULONGLONG growth = ULONGLONG(end - std::max<LONGLONG>(st.st_size, at));
                ULONGLONG granted = zel::files::TakeDriveSpace(Drive(), growth);
                if (granted < growth) {
                    full = true;
                    // Bytes that overwrite existing content need no space and are kept. In the
                    // example, a grant of 20 out of 50 leaves 100 - 30 = 70 bytes to write.
                    allowed = DWORD(size - (growth - granted));
                }
            }
        }
        DWORD total = 0;
        // Short writes are continued. If the host fails midway, *done tells how much was written,
        // but the file pointer stays where it was.
        while (total < allowed) {
            ssize_t n = ::pwrite(fd_, static_cast<const char*>(buffer) + total, allowed - total,
                                 at + total);
            if (n < 0) {
                if (errno == EINTR) continue;
                *done = total;
                return ErrorFromErrno(errno);
            }
            total += DWORD(n);
        }
        *done = total;
        if (offset == -1 || !overlapped) position_ = at + total;
        // A write cut short by the drive's limit still stores and counts the allowed part, then
        // reports the full disk.
        return full ? ERROR_DISK_FULL : ERROR_SUCCESS;
    }

    // The target may lie past the end of the file; the file does not grow until something is
    // written or SetEnd is called. On failure neither the pointer nor *position changes.
    DWORD Seek(LONGLONG distance, DWORD method, LONGLONG* position) override {
        std::lock_guard<std::mutex> lock(mutex_);
        LONGLONG base;
        switch (method) {
            case FILE_BEGIN:
                base = 0;
                break;
            case FILE_CURRENT:
                base = position_;
                break;
            case FILE_END: {
                struct stat st {};
                if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
                base = st.st_size;
                break;
            }
            default:
                return ERROR_INVALID_PARAMETER;
        }
        LONGLONG target = base + distance;
        if (target < 0) return ERROR_NEGATIVE_SEEK;
        position_ = target;
        *position = target;
        return ERROR_SUCCESS;
    }

    DWORD Size(ULONGLONG* size) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
        *size = directory_ ? 0 : ULONGLONG(st.st_size);
        return ERROR_SUCCESS;
    }

    // Cuts or extends the file to the file pointer, so callers seek first. An extended part reads
    // as zeros.
    DWORD SetEnd() override {
        if (directory_) return ERROR_INVALID_FUNCTION;
        std::lock_guard<std::mutex> lock(mutex_);
        return ::ftruncate(fd_, position_) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
    }

    DWORD Flush() override {
        // fsync gives EINVAL for objects that cannot be synchronized, which counts as nothing to
        // flush.
        return ::fsync(fd_) == 0 || errno == EINVAL ? ERROR_SUCCESS : ErrorFromErrno(errno);
    }

    DWORD GetTimes(FILETIME* creation, FILETIME* access, FILETIME* write) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
        // The host keeps no creation time that can be set; the last write time stands in.
        if (creation) *creation = ToFileTime(st.st_mtim);
        if (access) *access = ToFileTime(st.st_atim);
        if (write) *write = ToFileTime(st.st_mtim);
        return ERROR_SUCCESS;
    }

    // The creation time is accepted and ignored, in line with GetTimes, which reports the last
    // write time in its place.
    DWORD SetTimes(const FILETIME*, const FILETIME* access, const FILETIME* write) override {
        auto convert = [](const FILETIME* ft) {
            // A null pointer, all zeros or all ones leaves that time as it is; UTIME_OMIT makes
            // futimens skip it.
            if (!ft || (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF) ||
                (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0)) {
                struct timespec omit {};
                omit.tv_nsec = UTIME_OMIT;
                return omit;
            }
            return FromFileTime(*ft);
        };
        // futimens expects access time first, then modification time.
        struct timespec times[2] = {convert(access), convert(write)};
        return ::futimens(fd_, times) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
    }

    DWORD Information(BY_HANDLE_FILE_INFORMATION* info) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
        info->dwFileAttributes = AttributesOf(st);
        GetTimes(&info->ftCreationTime, &info->ftLastAccessTime, &info->ftLastWriteTime);
        info->dwVolumeSerialNumber = DWORD(st.st_dev);
        ULONGLONG size = directory_ ? 0 : ULONGLONG(st.st_size);
        info->nFileSizeHigh = DWORD(size >> 32);
        info->nFileSizeLow = DWORD(size);
        info->nNumberOfLinks = DWORD(st.st_nlink);
        // The inode is split over the two index halves. Together with the volume number taken from
        // st_dev, it lets a caller tell whether two handles name the same file.
        info->nFileIndexHigh = DWORD(uint64_t(st.st_ino) >> 32);
        info->nFileIndexLow = DWORD(st.st_ino);
        return ERROR_SUCCESS;
    }

    // Offset value that asks Write for the end of the file; WriteFile passes the same number as a
    // literal -2. The value -1 is taken by the file pointer.
    static constexpr LONGLONG kAtEnd = -2;
    // Keeps this open in the share table. Members are destroyed after the destructor body, so the
    // record goes only once the descriptor is closed.
    std::shared_ptr<void> shareToken;
    bool deleteOnClose = false;

  private:
    int fd_;
    std::filesystem::path host_;
    bool directory_;
    std::mutex mutex_;
    // Guarded by mutex_, which Read and Write hold for the whole transfer, so calls on one object
    // cannot interleave.
    LONGLONG position_ = 0;
};

// On failure object stays empty and error says why. The existed flag lets CreateFileCore report
// ERROR_ALREADY_EXISTS on an open that succeeded.
struct OpenResult {
    std::shared_ptr<FileObject> object;
    DWORD error = ERROR_SUCCESS;
    bool existed = false;
};

// Checks run from the name to the entry to the host open, then to the share modes, and existing
// content is cut off last. A refused open therefore leaves an existing file's data alone.
OpenResult OpenDisk(const std::string& name, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags) {
    OpenResult out;
    Resolved r = ResolvePath(name);
    if (r.error) {
        out.error = r.error;
        return out;
    }
    if (!r.parentExists) {
        out.error = ERROR_PATH_NOT_FOUND;
        return out;
    }
    DWORD rights = MapFileAccess(access);
    bool wantsWrite = rights & (FILE_WRITE_DATA | FILE_APPEND_DATA);
    bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    out.existed = r.entry.exists;

    if (r.entry.exists) {
        if (disposition == CREATE_NEW) {
            out.error = ERROR_FILE_EXISTS;
            return out;
        }
        if (r.entry.directory) {
            bool open = disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS;
            // Folders open only with FILE_FLAG_BACKUP_SEMANTICS and a disposition that neither
            // creates nor truncates.
            if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || !open) {
                out.error = ERROR_ACCESS_DENIED;
                return out;
            }
        } else if ((AttributesOf(r.entry.st) & FILE_ATTRIBUTE_READONLY) &&
                   (wantsWrite || truncate || (rights & DELETE))) {
            out.error = ERROR_ACCESS_DENIED;
            return out;
        }
    } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        out.error = ERROR_FILE_NOT_FOUND;
        return out;
    }

    // Opened for reading as well even when only writing is asked for; the access kept with the
    // handle is what ReadFile checks.
    int oflags = O_CLOEXEC | (wantsWrite ? O_RDWR : O_RDONLY);
    bool created = false;
    int fd;
    if (r.entry.exists) {
        // Replaces the flags altogether: the host refuses to open a folder for writing, whatever
        // rights were asked for.
        if (r.entry.directory) oflags = O_CLOEXEC | O_RDONLY | O_DIRECTORY;
        fd = ::open(r.host.c_str(), oflags);
        // An open that wants neither to read nor to write data, such as one for attributes, should
        // not need read permission. O_PATH yields a descriptor that fstat accepts but that cannot
        // transfer data.
        if (fd < 0 && errno == EACCES && !(rights & (FILE_READ_DATA | FILE_WRITE_DATA)))
            fd = ::open(r.host.c_str(), O_PATH | O_CLOEXEC);
    } else {
        // The flags argument carries file attributes in the same DWORD. Mode 0444 binds later
        // opens only, so the descriptor that creates a read-only file can still write to it.
        mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
        // O_EXCL makes the open fail if the name has appeared since ResolvePath looked, so created
        // is true only for a file made by this very call.
        fd = ::open(r.host.c_str(), oflags | O_CREAT | O_EXCL, mode);
        created = fd >= 0;
    }
    if (fd < 0) {
        out.error = ErrorFromErrno(errno);
        return out;
    }
    struct stat st {};
    ::fstat(fd, &st);
    DWORD error = ERROR_SUCCESS;
    // The share table needs device and inode, which a new file has only after it is opened, so
    // registration comes after the open and is undone on conflict.
    auto token = RegisterShare(st, rights, share, &error);
    if (error != ERROR_SUCCESS) {
        ::close(fd);
        if (created) ::unlink(r.host.c_str());
        out.error = error;
        return out;
    }
    // Must come after RegisterShare, or an open refused for sharing would already have emptied the
    // file. If it fails, the local token takes the share record away again on return.
    if (r.entry.exists && truncate) {
        // CREATE_ALWAYS does not require write access, and a read-only descriptor cannot be
        // truncated, so that case goes by name.
        int rc = wantsWrite ? ::ftruncate(fd, 0) : ::truncate(r.host.c_str(), 0);
        if (rc != 0) {
            out.error = ErrorFromErrno(errno);
            ::close(fd);
            return out;
        }
    }
    auto file = std::make_shared<DiskFile>(fd, r.host, r.entry.directory);
    file->shareToken = std::move(token);
    file->deleteOnClose = flags & FILE_FLAG_DELETE_ON_CLOSE;
    file->overlapped = flags & FILE_FLAG_OVERLAPPED;
    out.object = file;
    return out;
}

// Shared by the A and W calls. Each path sets the last error, on success too, as callers may read
// it to learn whether the file was already there.
HANDLE CreateFileCore(const std::string& name, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) {
    // Truncating needs the right to write data. The access is mapped first so that GENERIC_WRITE
    // counts as well.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (share & ~DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) ||
        (disposition == TRUNCATE_EXISTING && !(MapFileAccess(access) & FILE_WRITE_DATA))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (name.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Closing the handle deletes the file, so the open needs the right to delete it.
    if (flags & FILE_FLAG_DELETE_ON_CLOSE) access |= DELETE;

    OpenResult result;
    // Slashes are turned only in this copy, so //./X is recognized as a device while the opener
    // gets the rest of the name as written. Names shorter than four characters simply do not
    // match.
    std::string prefix = name.substr(0, 4);
    for (auto& c : prefix)
        if (c == '/') c = '\\';
    if (prefix == "\\\\.\\") {
        // Device names: served by the module that owns the devices once it registers.
        if (!g_deviceOpener) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        // The disposition is not passed on, and existed stays false, so a device open never
        // reports ERROR_ALREADY_EXISTS.
        result.error = g_deviceOpener(name.substr(4), access, share, flags, &result.object);
    } else {
        result = OpenDisk(name, access, share, disposition, flags);
    }
    if (result.error != ERROR_SUCCESS || !result.object) {
        SetLastError(result.error ? result.error : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The mapped access is stored with the handle, because later calls test specific bits such as
    // FILE_READ_DATA and would miss a generic one.
    HANDLE handle = HandleTable::Get().Insert(result.object, MapFileAccess(access));
    bool reportExisting =
        result.existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Sets ERROR_INVALID_HANDLE when the handle is unknown or of another kind. The shared_ptr keeps
// the object alive for the rest of the call even if another thread closes the handle meanwhile.
std::shared_ptr<FileObject> Lookup(HANDLE handle, DWORD* access = nullptr) {
    auto file = HandleTable::Get().LookupAs<FileObject>(handle, access);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// An overlapped call that completed at once still reports through its record and event.
void Complete(OVERLAPPED* ov, DWORD status, DWORD done) {
    // Status and count are filled in before the event is set, since a waiting thread may read them
    // as soon as it wakes.
    ov->Internal = status;
    ov->InternalHigh = done;
    if (ov->hEvent) SetEvent(ov->hEvent);
}

constexpr DWORD kStatusEndOfFile = 0xC0000011;

}  // namespace

void SetDeviceOpener(DeviceOpener opener) {
    g_deviceOpener = opener;
}

}  // namespace zel::files

using namespace zel::files;

extern "C" {

// Security attributes and the template handle are accepted and ignored.
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                          DWORD disposition, DWORD flags, HANDLE) {
    if (!name) return SetLastError(ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE;
    return CreateFileCore(FromAnsi(name), access, share, disposition, flags);
}

HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                          DWORD disposition, DWORD flags, HANDLE) {
    if (!name) return SetLastError(ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE;
    return CreateFileCore(FromWide(name), access, share, disposition, flags);
}

// Checks the handle, then its access, then the buffer; a null buffer passes only with size 0.
// These early failures leave the OVERLAPPED record untouched. Disk reads finish before the call
// returns, even on overlapped handles.
BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED ov) {
    if (read) *read = 0;
    DWORD access = 0;
    auto file = Lookup(handle, &access);
    if (!file) return FALSE;
    if (!(access & FILE_READ_DATA)) return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && size) return Fail(ERROR_NOACCESS);
    // Device files leave here, so Transfer gets the count pointer and the OVERLAPPED record and
    // the code below does not run for them.
    if (auto* device = dynamic_cast<zel::devio::DeviceFile*>(file.get()))
        return zel::devio::Transfer(*device, false, buffer, size, read, ov);
    // OffsetHigh 1 with Offset 0x10 gives 0x100000010. Without a record, -1 selects the file
    // pointer.
    LONGLONG offset = ov ? LONGLONG((ULONGLONG(ov->OffsetHigh) << 32) | ov->Offset) : -1;
    DWORD done = 0;
    DWORD error = file->Read(buffer, size, offset, &done);
    // With an offset, reading at or past the end is an error rather than an empty read.
    if (ov && !error && done == 0 && size > 0 && file->FileType() == FILE_TYPE_DISK)
        error = ERROR_HANDLE_EOF;
    // The record receives a status code for end of file, while the last error is ERROR_HANDLE_EOF.
    // Other errors go into the record unchanged.
    if (ov) Complete(ov, error == ERROR_HANDLE_EOF ? kStatusEndOfFile : error, done);
    if (read) *read = done;
    return error ? Fail(error) : TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED ov) {
    if (written) *written = 0;
    DWORD access = 0;
    auto file = Lookup(handle, &access);
    if (!file) return FALSE;
    // Either right is enough here, unlike SetEndOfFile, which insists on FILE_WRITE_DATA.
    if (!(access & (FILE_WRITE_DATA | FILE_APPEND_DATA))) return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && size) return Fail(ERROR_NOACCESS);
    // Transfer takes one buffer type for both directions, hence the cast; the true argument marks
    // a write.
    if (auto* device = dynamic_cast<zel::devio::DeviceFile*>(file.get()))
        return zel::devio::Transfer(*device, true, const_cast<LPVOID>(buffer), size, written, ov);
    LONGLONG offset = -1;
    if (ov) {
        // Offset 0xFFFFFFFF:0xFFFFFFFF writes at the end of the file.
        bool atEnd = ov->Offset == 0xFFFFFFFF && ov->OffsetHigh == 0xFFFFFFFF;
        offset = atEnd ? -2 : LONGLONG((ULONGLONG(ov->OffsetHigh) << 32) | ov->Offset);
    }
    DWORD done = 0;
    DWORD error = file->Write(buffer, size, offset, &done);
    if (ov) Complete(ov, error, done);
    // Set on failure too: after a write cut short by a full disk the caller sees how many bytes
    // got through.
    if (written) *written = done;
    return error ? Fail(error) : TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, PLONG high, DWORD method) {
    auto file = Lookup(handle);
    if (!file) return INVALID_SET_FILE_POINTER;
    // With a high part, the low one is unsigned and must not be sign-extended. High -1 and
    // distance -10 combine to 0xFFFFFFFFFFFFFFF6, again -10. Without it, distance is a signed
    // 32-bit value.
    LONGLONG move =
        high ? LONGLONG((ULONGLONG(DWORD(*high)) << 32) | DWORD(distance)) : LONGLONG(distance);
    LONGLONG position = 0;
    if (!high) {
        // Without a high part the result must fit 32 bits; check before moving.
        LONGLONG probe = 0;
        // A move by 0 reads the position without changing it, and also finds out whether the
        // object can seek at all.
        DWORD error = file->Seek(0, FILE_CURRENT, &probe);
        if (error) return SetLastError(error), INVALID_SET_FILE_POINTER;
        LONGLONG base = probe;
        if (method == FILE_BEGIN) base = 0;
        if (method == FILE_END) {
            ULONGLONG size = 0;
            file->Size(&size);
            base = LONGLONG(size);
        }
        // The largest result allowed is 0xFFFFFFFE, since 0xFFFFFFFF is the failure value. A
        // negative target passes through so that Seek can report ERROR_NEGATIVE_SEEK.
        if (base + move > LONGLONG(0xFFFFFFFE) && base + move >= 0)
            return SetLastError(ERROR_INVALID_PARAMETER), INVALID_SET_FILE_POINTER;
    }
    DWORD error = file->Seek(move, method, &position);
    if (error) return SetLastError(error), INVALID_SET_FILE_POINTER;
    if (high) *high = LONG(ULONGLONG(position) >> 32);
    DWORD low = DWORD(position);
    // With a high part, a valid position may have 0xFFFFFFFF as its low half, for example
    // 0x1FFFFFFFF. Clearing the last error lets the caller tell it from a failure.
    if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
    return low;
}

// The result has its own 64-bit output, so neither the 32-bit limit nor the ambiguous return value
// of SetFilePointer arises.
BOOL WINAPI SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                             DWORD method) {
    auto file = Lookup(handle);
    if (!file) return FALSE;
    LONGLONG position = 0;
    DWORD error = file->Seek(distance.QuadPart, method, &position);
    if (error) return Fail(error);
    if (newPosition) newPosition->QuadPart = position;
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD high) {
    auto file = Lookup(handle);
    if (!file) return INVALID_FILE_SIZE;
    ULONGLONG size = 0;
    if (DWORD error = file->Size(&size)) return SetLastError(error), INVALID_FILE_SIZE;
    if (high) *high = DWORD(size >> 32);
    // A low half of 0xFFFFFFFF can be a real size, so the last error is cleared to set it apart
    // from a failure.
    if (DWORD(size) == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return DWORD(size);
}

BOOL WINAPI GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
    auto file = Lookup(handle);
    if (!file) return FALSE;
    ULONGLONG value = 0;
    if (DWORD error = file->Size(&value)) return Fail(error);
    if (size) size->QuadPart = LONGLONG(value);
    return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE handle) {
    DWORD access = 0;
    auto file = Lookup(handle, &access);
    if (!file) return FALSE;
    // The right to append is not enough, because moving the end can also cut data off.
    if (!(access & FILE_WRITE_DATA)) return Fail(ERROR_ACCESS_DENIED);
    DWORD error = file->SetEnd();
    return error ? Fail(error) : TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE handle) {
    DWORD access = 0;
    auto file = Lookup(handle, &access);
    if (!file) return FALSE;
    if (!(access & (FILE_WRITE_DATA | FILE_APPEND_DATA))) return Fail(ERROR_ACCESS_DENIED);
    DWORD error = file->Flush();
    return error ? Fail(error) : TRUE;
}

// Each of the three pointers may be null for a disk file; GetTimes fills only those given.
BOOL WINAPI GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME lastAccess,
                        LPFILETIME lastWrite) {
    auto file = Lookup(handle);
    if (!file) return FALSE;
    DWORD error = file->GetTimes(creation, lastAccess, lastWrite);
    return error ? Fail(error) : TRUE;
}

BOOL WINAPI SetFileTime(HANDLE handle, const FILETIME* creation, const FILETIME* lastAccess,
                        const FILETIME* lastWrite) {
    DWORD access = 0;
    auto file = Lookup(handle, &access);
    if (!file) return FALSE;
    // Times are attributes, so a handle opened without the right to write data can still set them.
    if (!(access & FILE_WRITE_ATTRIBUTES)) return Fail(ERROR_ACCESS_DENIED);
    DWORD error = file->SetTimes(creation, lastAccess, lastWrite);
    return error ? Fail(error) : TRUE;
}

DWORD WINAPI GetFileType(HANDLE handle) {
    auto file = Lookup(handle);
    if (!file) return FILE_TYPE_UNKNOWN;
    // An object may itself report FILE_TYPE_UNKNOWN; the cleared last error separates that from
    // the bad handle above.
    SetLastError(ERROR_SUCCESS);
    return file->FileType();
}

BOOL WINAPI GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
    auto file = Lookup(handle);
    if (!file) return FALSE;
    // Tested after the handle, so a call with both a bad handle and a null pointer reports
    // ERROR_INVALID_HANDLE.
    if (!info) return Fail(ERROR_INVALID_PARAMETER);
    DWORD error = file->Information(info);
    return error ? Fail(error) : TRUE;
}

}  // extern "C"
