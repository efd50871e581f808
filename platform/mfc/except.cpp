// The framework's exceptions: their messages from the framework's string table and their
// report through the framework's message box.
#include <afx.h>
#include <afxres.h>

// Errors travel as heap objects thrown by pointer, and the handler ends their life with Delete. A
// system error or errno value is first mapped to one of the cause codes, and the AfxThrow
// functions wrap that cause with the file's name. For display, GetErrorMessage and ReportError
// both ask the virtual MessageText for the text, so a new exception class only has to override
// that one method. File and archive exceptions compute their string id from the cause, which ties
// the order of the causes to the order of the strings.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// Converts the message to the caller's character type and copies what fits, always with a closing
// zero. "Disk full" into a buffer of 5 copies min(9, 4) = 4 characters and gives "Disk". A cut
// text still returns TRUE; only a missing or zero-sized buffer gives FALSE.
template <typename T>
BOOL CopyMessage(const CStringW& text, T* out, UINT max) {
    if (!out || !max) return FALSE;
    CStringT<T> converted(text);
    UINT n = std::min<UINT>(static_cast<UINT>(converted.GetLength()), max - 1);
    std::char_traits<T>::copy(out, converted.GetString(), n);
    out[n] = 0;
    return TRUE;
}

// The string's id doubles as the help context, and is set only when the string was found.
BOOL LoadPrompt(CStringW& text, UINT id, UINT* help) {
    if (!text.LoadString(id)) return FALSE;
    if (help) *help = id;
    return TRUE;
}

}  // namespace

CException::CException(BOOL autoDelete) : m_bAutoDelete(autoDelete) {}
CException::~CException() = default;

// Handlers call this instead of delete, so that an exception which is not on the heap can be
// passed through the same code with its flag at 0.
void CException::Delete() {
    if (m_bAutoDelete > 0) delete this;
}

// The base class has no text of its own. FALSE makes ReportError use the caller's message and
// GetErrorMessage return an empty text.
BOOL CException::MessageText(CStringW&, UINT*) { return FALSE; }

// Both outputs are set even on failure: help becomes 0 and the text empty, so a caller that
// ignores the result does not read an unset buffer.
BOOL CException::GetErrorMessage(LPSTR text, UINT max, PUINT help) {
    if (help) *help = 0;
    CStringW message;
    if (!MessageText(message, help)) {
        if (text && max) *text = 0;
        return FALSE;
    }
    return CopyMessage(message, text, max);
}

BOOL CException::GetErrorMessage(LPWSTR text, UINT max, PUINT help) {
    if (help) *help = 0;
    CStringW message;
    if (!MessageText(message, help)) {
        if (text && max) *text = 0;
        return FALSE;
    }
    return CopyMessage(message, text, max);
}

// The exception's own text comes first, then the caller's messageId, and last the general "no
// error available" message. Returns the button chosen in the box.
int CException::ReportError(UINT type, UINT messageId) {
    CStringW message;
    UINT help = 0;
    if (MessageText(message, &help)) return AfxMessageBox(message, type, help);
    if (messageId == 0) messageId = AFX_IDP_NO_ERROR_AVAILABLE;
    return AfxMessageBox(messageId, type, 0);
}

// This and the next two classes carry no data, so one fixed string each is enough.
BOOL CMemoryException::MessageText(CStringW& text, UINT* help) {
    return LoadPrompt(text, AFX_IDS_MEMORY_EXCEPTION, help);
}
BOOL CNotSupportedException::MessageText(CStringW& text, UINT* help) {
    return LoadPrompt(text, AFX_IDS_NOT_SUPPORTED_EXCEPTION, help);
}
BOOL CResourceException::MessageText(CStringW& text, UINT* help) {
    return LoadPrompt(text, AFX_IDS_RESOURCE_EXCEPTION, help);
}

// ---- File exceptions ----

CFileException::CFileException(int cause, LONG osError, LPCSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
CFileException::CFileException(int cause, LONG osError, LPCWSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

// Folds many system errors into few causes. The mapping cannot be reversed, so exceptions also
// keep the original number in m_lOsError. ERROR_DISK_FULL, 112, becomes diskFull, for which a
// document's save report has a message of its own.
int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
        case NO_ERROR:
            return none;
        case ERROR_FILE_NOT_FOUND:
            return fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_PATHNAME:
            return badPath;
        case ERROR_TOO_MANY_OPEN_FILES:
            return tooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        // A file that exists already counts as denied access, in line with EEXIST in the errno
        // mapping below.
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return accessDenied;
        case ERROR_INVALID_HANDLE:
        case ERROR_BAD_FORMAT:
        case ERROR_INVALID_ACCESS:
            return invalidFile;
        case ERROR_CURRENT_DIRECTORY:
        case ERROR_DIR_NOT_EMPTY:
            return removeCurrentDir;
        case ERROR_CANNOT_MAKE:
            return directoryFull;
        case ERROR_SEEK:
        case ERROR_NEGATIVE_SEEK:
        case ERROR_SEEK_ON_DEVICE:
            return badSeek;
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT:
        case ERROR_CRC:
        case ERROR_GEN_FAILURE:
        case ERROR_NOT_READY:
        case ERROR_IO_DEVICE:
            return hardIO;
        case ERROR_SHARING_VIOLATION:
            return sharingViolation;
        case ERROR_LOCK_VIOLATION:
            return lockViolation;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return diskFull;
        case ERROR_HANDLE_EOF:
            return endOfFile;
        default:
            return generic;
    }
}

// The same mapping for C library errors. The values are Linux errno numbers written as literals,
// because another platform's errno.h may number the later ones differently: ENAMETOOLONG is 36 on
// Linux.
int CFileException::ErrnoToException(int errnoValue) {
    switch (errnoValue) {
        case 0:
            return none;
        case 2:  // ENOENT
            return fileNotFound;
        case 13:  // EACCES
        case 1:   // EPERM
        case 17:  // EEXIST
        case 30:  // EROFS
            return accessDenied;
        case 24:  // EMFILE
        case 23:  // ENFILE
            return tooManyOpenFiles;
        case 9:  // EBADF
            return invalidFile;
        case 22:  // EINVAL
        case 29:  // ESPIPE
            return badSeek;
        case 28:  // ENOSPC
            return diskFull;
        case 5:  // EIO
            return hardIO;
        case 36:  // ENAMETOOLONG
        case 20:  // ENOTDIR
            return badPath;
        default:
            return generic;
    }
}

// An error of 0 returns normally, so a caller can pass on a result without testing it first.
void CFileException::ThrowOsError(LONG osError, LPCSTR fileName) {
    if (osError != 0) AfxThrowFileException(OsErrorToException(osError), osError, fileName);
}
void CFileException::ThrowOsError(LONG osError, LPCWSTR fileName) {
    if (osError != 0) AfxThrowFileException(OsErrorToException(osError), osError, fileName);
}
void CFileException::ThrowErrno(int errnoValue, LPCSTR fileName) {
    // The errno value is stored in the field that otherwise holds a system error, so the number
    // alone does not tell which of the two it is.
    if (errnoValue != 0) AfxThrowFileException(ErrnoToException(errnoValue), errnoValue, fileName);
}

// The text of the cause, with the file's name (or the framework's name for an unnamed file).
BOOL CFileException::MessageText(CStringW& text, UINT* help) {
    // The cause is added to a base string id below, so a value outside the range would pick an
    // unrelated string. This needs the file strings to be numbered in the order of the causes,
    // with none first.
    if (m_cause < none || m_cause > endOfFile) return FALSE;
    CStringW name = m_strFileName;
    if (name.IsEmpty()) name.LoadString(AFX_IDS_UNNAMED_FILE);
    AfxFormatString1(text, AFX_IDP_FILE_NONE + m_cause, name.GetString());
    if (help) *help = AFX_IDP_FILE_NONE + m_cause;
    return !text.IsEmpty();
}

// ---- Archive exceptions ----

CArchiveException::CArchiveException(int cause, LPCSTR fileName) : m_cause(cause), m_strFileName(fileName) {}
CArchiveException::CArchiveException(int cause, LPCWSTR fileName) : m_cause(cause), m_strFileName(fileName) {}

BOOL CArchiveException::MessageText(CStringW& text, UINT* help) {
    // The same scheme as for files, with the archive strings' own base id and badSchema as the
    // last cause.
    if (m_cause < none || m_cause > badSchema) return FALSE;
    CStringW name = m_strFileName;
    if (name.IsEmpty()) name.LoadString(AFX_IDS_UNNAMED_FILE);
    AfxFormatString1(text, AFX_IDP_ARCH_NONE + m_cause, name.GetString());
    if (help) *help = AFX_IDP_ARCH_NONE + m_cause;
    return !text.IsEmpty();
}

// ---- Throwing ----

void AfxThrowMemoryException() { throw new CMemoryException(); }
// These functions do not return. The object is created with new, so a handler catches a pointer
// and calls Delete on it, or rethrows it.
void AfxThrowNotSupportedException() { throw new CNotSupportedException(); }
void AfxThrowResourceException() { throw new CResourceException(); }
void AfxThrowUserException() { throw new CUserException(); }
// The cause is taken as given. Code that has only a system error goes through ThrowOsError, which
// works out the cause first.
void AfxThrowFileException(int cause, LONG osError, LPCSTR fileName) {
    throw new CFileException(cause, osError, fileName);
}
void AfxThrowFileException(int cause, LONG osError, LPCWSTR fileName) {
    throw new CFileException(cause, osError, fileName);
}
void AfxThrowArchiveException(int cause, LPCSTR fileName) { throw new CArchiveException(cause, fileName); }
void AfxThrowArchiveException(int cause, LPCWSTR fileName) { throw new CArchiveException(cause, fileName); }
