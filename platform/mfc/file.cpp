// Binary files over kernel32's file handles. Open reports a failure through the exception
// record it is given; every other operation throws CFileException with the cause taken from
// the system's error.
#include <afx.h>

// Wraps one file handle per object: Open stores the handle with its full path, and the reading,
// writing, seeking and sizing calls work on that handle and put the path into the errors they
// throw. m_hFile equals hFileNull while nothing is open, and m_bCloseOnDelete decides whether the
// destructor closes the handle. The static calls for status, renaming and removal go by name and
// need no open object. Status by handle and status by name both end in FillStatus, so they come
// out alike.
IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

// The masked bits hold one number rather than separate flags, so they are compared as a whole.
// Denying others the right to write leaves them reading, hence the crossed names.
DWORD ShareMode(UINT flags) {
    switch (flags & 0x70) {
        case CFile::shareDenyWrite:
            return FILE_SHARE_READ;
        case CFile::shareDenyRead:
            return FILE_SHARE_WRITE;
        case CFile::shareDenyNone:
            return FILE_SHARE_READ | FILE_SHARE_WRITE;
        default:  // compatibility and exclusive modes share nothing
            return 0;
    }
}

DWORD Access(UINT flags) {
    switch (flags & 3) {
        case CFile::modeWrite:
            return GENERIC_WRITE;
        case CFile::modeReadWrite:
            return GENERIC_READ | GENERIC_WRITE;
        default:
            return GENERIC_READ;
    }
}

DWORD Disposition(UINT flags) {
    // modeNoTruncate counts only together with modeCreate: the pair keeps an existing file's
    // contents, while modeCreate alone empties it. Without modeCreate a missing file is an error.
    if (flags & CFile::modeCreate) return (flags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    return OPEN_EXISTING;
}

void FillStatus(CFileStatus& status, const WIN32_FILE_ATTRIBUTE_DATA& data) {
    status.m_ctime = CTime(data.ftCreationTime);
    status.m_atime = CTime(data.ftLastAccessTime);
    status.m_mtime = CTime(data.ftLastWriteTime);
    // A creation or access time of 0 is replaced by the write time, so m_mtime has to be filled
    // before these checks.
    if (status.m_ctime.GetTime() == 0) status.m_ctime = status.m_mtime;
    if (status.m_atime.GetTime() == 0) status.m_atime = status.m_mtime;
    status.m_size = static_cast<LONG>(data.nFileSizeLow);
    // Only the low eight attribute bits are kept. A plain file's 0x80 then becomes 0, while an
    // archive file's 0x20 stays 0x20; SetStatus turns 0 back into FILE_ATTRIBUTE_NORMAL.
    status.m_attribute = static_cast<BYTE>(data.dwFileAttributes & 0xFF);
    if (status.m_attribute == FILE_ATTRIBUTE_NORMAL) status.m_attribute = 0;
}

}  // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}
// The handle stays the caller's: the destructor leaves it open, though an explicit Close or Abort
// still closes it.
CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(FALSE) {}

// Once the delegated constructor has finished, the object counts as built, so its destructor runs
// if the throw below leaves. A failed Open leaves hFileNull behind, and the destructor then does
// nothing.
CFile::CFile(LPCSTR fileName, UINT flags) : CFile() {
    CFileException e;
    if (!Open(fileName, flags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName.GetString());
}

CFile::CFile(LPCWSTR fileName, UINT flags) : CFile() {
    CFileException e;
    if (!Open(fileName, flags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName.GetString());
}

CFile::~CFile() {
    // Abort ignores a failing close, which keeps the destructor from throwing. Code that has to
    // learn of the failure calls Close first.
    if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCSTR fileName, UINT flags, CFileException* error) {
    return CFile::Open(CStringW(fileName).GetString(), flags, error);
}

BOOL CFile::Open(LPCWSTR fileName, UINT flags, CFileException* error) {
    flags &= ~static_cast<UINT>(typeBinary);
    // The members are reset without closing anything, so an object that holds a handle has to be
    // closed before it is opened again.
    m_bCloseOnDelete = FALSE;
    m_hFile = hFileNull;
    m_strFileName.Empty();
    if (fileName) {
        WCHAR full[MAX_PATH];
        LPWSTR part = nullptr;
        // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too short,
        // so full is filled only for results from 1 to MAX_PATH - 1. Otherwise the name is kept as
        // given.
        DWORD n = GetFullPathNameW(fileName, MAX_PATH, full, &part);
        m_strFileName = (n > 0 && n < MAX_PATH) ? full : fileName;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, (flags & modeNoInherit) == 0};
    HANDLE h = fileName ? CreateFileW(fileName, Access(flags), ShareMode(flags), &sa, Disposition(flags),
                                      FILE_ATTRIBUTE_NORMAL, nullptr)
                        : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) {
        if (error) {
            LONG os = fileName ? static_cast<LONG>(GetLastError()) : ERROR_INVALID_NAME;
            error->m_lOsError = os;
            error->m_cause = CFileException::OsErrorToException(os);
            error->m_strFileName = fileName;
        }
        return FALSE;
    }
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

DWORD CFile::GetPosition() const {
    DWORD pos = SetFilePointer(m_hFile, 0, nullptr, FILE_CURRENT);
    if (pos == INVALID_SET_FILE_POINTER) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.GetString());
    return pos;
}

LONG CFile::Seek(LONG offset, UINT from) {
    // The origin goes to the system unchanged, so the class's seek origins must have the values of
    // FILE_BEGIN, FILE_CURRENT and FILE_END.
    DWORD pos = SetFilePointer(m_hFile, offset, nullptr, from);
    if (pos == INVALID_SET_FILE_POINTER) {
        DWORD err = GetLastError();
        AfxThrowFileException(CFileException::badSeek, static_cast<LONG>(err ? err : ERROR_NEGATIVE_SEEK),
                              m_strFileName.GetString());
    }
    return static_cast<LONG>(pos);
}

void CFile::SetLength(DWORD newLength) {
    // SetEndOfFile cuts or extends the file at the current position, so the seek comes first. The
    // position stays at the new end afterwards.
    Seek(static_cast<LONG>(newLength), begin);
    if (!SetEndOfFile(m_hFile)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.GetString());
}

DWORD CFile::GetLength() const {
    DWORD size = GetFileSize(m_hFile, nullptr);
    if (size == INVALID_FILE_SIZE) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.GetString());
    return size;
}

UINT CFile::Read(void* buffer, UINT count) {
    if (count == 0) return 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so a short or zero result is no
    // error.
    DWORD read = 0;
    if (!ReadFile(m_hFile, buffer, count, &read, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.GetString());
    return read;
}

// A write the system takes only in part means the disk is full.
void CFile::Write(const void* buffer, UINT count) {
    if (count == 0) return;
    DWORD written = 0;
    if (!WriteFile(m_hFile, buffer, count, &written, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.GetString());
    if (written != count) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName.GetString());
}

void CFile::LockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }
void CFile::UnlockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }

void CFile::Flush() {
    if (m_hFile == hFileNull) return;
    if (!FlushFileBuffers(m_hFile)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.GetString());
}

void CFile::Close() {
    BOOL ok = TRUE;
    if (m_hFile != hFileNull) ok = CloseHandle(m_hFile);
    // The object is marked closed before a failure is thrown, so neither the destructor nor a
    // second Close touches the handle again.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
    if (!ok) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()));
}

void CFile::Abort() {
    if (m_hFile != hFileNull) CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

// The caller owns the returned object. Both handles refer to one open file and share its position:
// a Seek or Read through one moves the other.
CFile* CFile::Duplicate() const {
    if (m_hFile == hFileNull) return nullptr;
    HANDLE copy;
    if (!DuplicateHandle(GetCurrentProcess(), m_hFile, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()));
    auto* file = new CFile(copy);
    file->m_bCloseOnDelete = m_bCloseOnDelete;
    file->m_strFileName = m_strFileName;
    return file;
}

BOOL CFile::GetStatus(CFileStatus& status) const {
    status = CFileStatus{};
    CStringA name(m_strFileName);
    lstrcpynA(status.m_szFullName, name, MAX_PATH);
    if (m_hFile == hFileNull) return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(m_hFile, &info)) return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA data{info.dwFileAttributes, info.ftCreationTime, info.ftLastAccessTime,
                                   info.ftLastWriteTime, info.nFileSizeHigh, info.nFileSizeLow};
    FillStatus(status, data);
    return TRUE;
}

BOOL CFile::GetStatus(LPCSTR fileName, CFileStatus& status) {
    BOOL ok = GetStatus(CStringW(fileName).GetString(), status);
    return ok;
}

BOOL CFile::GetStatus(LPCWSTR fileName, CFileStatus& status) {
    status = CFileStatus{};
    WCHAR full[MAX_PATH];
    LPWSTR part = nullptr;
    DWORD n = fileName ? GetFullPathNameW(fileName, MAX_PATH, full, &part) : 0;
    if (n == 0 || n >= MAX_PATH) return FALSE;
    lstrcpynA(status.m_szFullName, CStringA(full), MAX_PATH);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(full, GetFileExInfoStandard, &data)) return FALSE;
    FillStatus(status, data);
    return TRUE;
}

void CFile::SetStatus(LPCSTR fileName, const CFileStatus& status) {
    CFileStatus current;
    if (!GetStatus(fileName, current)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
    // An m_mtime of 0 means the time is left alone. The time goes before the attributes because a
    // read-only attribute set first would make the open for writing fail.
    if (status.m_mtime.GetTime() != 0 && status.m_mtime != current.m_mtime) {
        HANDLE h = CreateFileA(fileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
        // FILETIME counts steps of 100 nanoseconds from 1601 and GetTime counts seconds from 1970;
        // the addend is the distance between them. A time of 1 gives 116444736010000000.
        ULONGLONG ticks = static_cast<ULONGLONG>(status.m_mtime.GetTime()) * 10000000ULL + 116444736000000000ULL;
        FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
        // CloseHandle may change the last error, so it is read before the handle is closed.
        DWORD err = GetLastError();
        CloseHandle(h);
        if (!ok) CFileException::ThrowOsError(static_cast<LONG>(err), fileName);
    }
    if (status.m_attribute != current.m_attribute &&
        !SetFileAttributesA(fileName, status.m_attribute ? status.m_attribute : FILE_ATTRIBUTE_NORMAL))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
}

void CFile::Rename(LPCSTR oldName, LPCSTR newName) {
    if (!MoveFileA(oldName, newName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), oldName);
}
void CFile::Rename(LPCWSTR oldName, LPCWSTR newName) {
    if (!MoveFileW(oldName, newName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), oldName);
}
void CFile::Remove(LPCSTR fileName) {
    if (!DeleteFileA(fileName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
}
void CFile::Remove(LPCWSTR fileName) {
    if (!DeleteFileW(fileName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
}

