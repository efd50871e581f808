// The application framework's core: the root object class with run-time classes, the
// diagnostic macros, strings, exceptions, times, files and archives, and the module state
// that tells each module (program or library) its own application object and resources.
#pragma once
#include <windows.h>

#include <afxstr.h>

#include <vector>

#ifndef AFX_API
#define AFX_API ZEL_API
#endif
#define AFXAPI
#define AFX_CDECL
#define AFX_DATA
#define AFX_NOVTABLE

struct __POSITION {};
typedef __POSITION* POSITION;
#define BEFORE_START_POSITION ((POSITION)-1L)

class CObject;
class CArchive;
class CFile;
class CWinApp;
class CException;
struct CRuntimeClass;
struct CHandleMapSet;

// ---- Diagnostics ----------------------------------------------------------------------------

AFX_API BOOL AFXAPI AfxAssertFailedLine(LPCSTR file, int line);
AFX_API void AFX_CDECL AfxTrace(LPCSTR format, ...);
AFX_API void AFX_CDECL AfxTrace(LPCWSTR format, ...);
// Whether the memory of the given size at the address can be read (and written).
AFX_API BOOL AFXAPI AfxIsValidAddress(const void* p, UINT_PTR bytes, BOOL readWrite = TRUE);
AFX_API BOOL AFXAPI AfxIsValidString(LPCSTR s, int length = -1);
AFX_API BOOL AFXAPI AfxIsValidString(LPCWSTR s, int length = -1);

#ifdef _DEBUG
#define ASSERT(f) ((void)((f) || AfxAssertFailedLine(__FILE__, __LINE__)))
#define VERIFY(f) ASSERT(f)
#define TRACE ::AfxTrace
#define ASSERT_VALID(p) ::AfxAssertValidObject(p, __FILE__, __LINE__)
#define DEBUG_ONLY(f) (f)
#else
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define TRACE 1 ? (void)0 : ::AfxTrace
#define ASSERT_VALID(p) ((void)0)
#define DEBUG_ONLY(f) ((void)0)
#endif
#define TRACE0(s) TRACE(s)
#define TRACE1(s, a) TRACE(s, a)
#define TRACE2(s, a, b) TRACE(s, a, b)
#define TRACE3(s, a, b, c) TRACE(s, a, b, c)
#define ASSERT_KINDOF(cls, p) ASSERT((p)->IsKindOf(RUNTIME_CLASS(cls)))
#define UNUSED(x)
#ifndef UNUSED_ALWAYS  // the filter base classes define it too
#define UNUSED_ALWAYS(x) ((void)(x))
#endif

// ---- Run-time classes -----------------------------------------------------------------------

struct AFX_API CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;  // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();
    // The base class through a function: a module's copy of another module's data would
    // not be the class record that module registered.
    CRuntimeClass* (*m_pfnGetBaseClass)();
    CRuntimeClass* m_pNextClass;  // the list of every class registered

    CObject* CreateObject();
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    void Store(CArchive& ar) const;
    static CRuntimeClass* Load(CArchive& ar, UINT* schema);
    // A registered class by its name (classes register through their IMPLEMENT_ macro).
    static CRuntimeClass* FromName(LPCSTR name);
};

struct AFX_API AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* newClass);
};

#define RUNTIME_CLASS(cls) (cls::GetThisClass())

#define DECLARE_DYNAMIC(cls)                                                                   \
  public:                                                                                      \
    static CRuntimeClass class##cls;                                                           \
    static CRuntimeClass* PASCAL GetThisClass();                                               \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls)                                                                 \
    DECLARE_DYNAMIC(cls)                                                                       \
    static CObject* CreateObject();

#define DECLARE_SERIAL(cls)                                                                    \
    DECLARE_DYNCREATE(cls)                                                                     \
    friend CArchive& operator>>(CArchive& ar, cls*& pOb);

#define IMPLEMENT_RUNTIMECLASS(cls, base, schema, create)                                      \
    CRuntimeClass cls::class##cls = {#cls, sizeof(class cls), schema, create,                  \
                                     &base::GetThisClass, nullptr};                            \
    static const AFX_CLASSINIT _init_##cls(&cls::class##cls);                                  \
    __attribute__((unused)) CRuntimeClass* PASCAL cls::GetThisClass() { return &cls::class##cls; } \
    CRuntimeClass* cls::GetRuntimeClass() const { return &cls::class##cls; }

#define IMPLEMENT_DYNAMIC(cls, base) IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(cls, base)                                                         \
    CObject* cls::CreateObject() { return new cls; }                                           \
    IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, cls::CreateObject)

#define IMPLEMENT_SERIAL(cls, base, schema)                                                    \
    CObject* cls::CreateObject() { return new cls; }                                           \
    IMPLEMENT_RUNTIMECLASS(cls, base, schema, cls::CreateObject)                               \
    __attribute__((unused)) CArchive& operator>>(CArchive& ar, cls*& pOb) {                    \
        pOb = static_cast<cls*>(ar.ReadObject(RUNTIME_CLASS(cls)));                            \
        return ar;                                                                             \
    }

// Versionable schemas: the object reads the schema of the stored data itself.
#define VERSIONABLE_SCHEMA (0x80000000)

class AFX_API CObject {
  public:
    static CRuntimeClass classCObject;
    static CRuntimeClass* PASCAL GetThisClass();
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();

    BOOL IsKindOf(const CRuntimeClass* cls) const;
    BOOL IsSerializable() const;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(class CDumpContext& dc) const;

    void* operator new(size_t size);
    void* operator new(size_t, void* where) { return where; }
    void operator delete(void* p);
    void operator delete(void*, void*) {}

  protected:
    CObject();

  private:
    CObject(const CObject&) = delete;
    void operator=(const CObject&) = delete;
};

// The dump context of the diagnostic Dump functions: it writes to the debug output.
class AFX_API CDumpContext {
  public:
    CDumpContext& operator<<(LPCSTR s);
    CDumpContext& operator<<(int n);
    CDumpContext& operator<<(const void* p);
};
AFX_API void AFXAPI AfxAssertValidObject(const CObject* p, LPCSTR file, int line);

// ---- Module state ---------------------------------------------------------------------------

// What a module (the program or a library with its own application object) knows of itself:
// its application object, instance and resource handles and its window handle maps. The
// current module state is per thread; AFX_MANAGE_STATE switches to a module's own for the
// length of a block.
struct AFX_API AFX_MODULE_STATE {
    explicit AFX_MODULE_STATE(BOOL dll);
    ~AFX_MODULE_STATE();
    AFX_MODULE_STATE(const AFX_MODULE_STATE&) = delete;
    AFX_MODULE_STATE& operator=(const AFX_MODULE_STATE&) = delete;

    CWinApp* m_pCurrentWinApp = nullptr;
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    LPCSTR m_lpszCurrentAppName = nullptr;
    BOOL m_bDLL;
    DWORD m_dwPromptContext = 0;  // help context of the message box being shown
    int m_nWaitCursorCount = 0;
    HCURSOR m_hcurWaitCursorRestore = nullptr;
    CHandleMapSet* m_pHandleMaps = nullptr;  // window and GDI handle maps of this module
    void* m_pReserved[8] = {};
};

AFX_API AFX_MODULE_STATE* AFXAPI AfxGetModuleState();
// The module state of the program (and of every module that has none of its own).
AFX_API AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState();
AFX_API AFX_MODULE_STATE* AFXAPI AfxSetModuleState(AFX_MODULE_STATE* state);

// A library with its own application object links the framework's library start-up, which
// defines this function; in the program (and in libraries without it) it stays null.
extern "C" AFX_MODULE_STATE* _AfxDllModuleState() __attribute__((weak, visibility("hidden")));
// The module state of the module whose code calls this.
inline __attribute__((visibility("hidden"))) AFX_MODULE_STATE* AfxGetStaticModuleState() {
    return _AfxDllModuleState ? _AfxDllModuleState() : AfxGetAppModuleState();
}

struct AFX_MAINTAIN_STATE {
    explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state) : saved_(AfxSetModuleState(state)) {}
    ~AFX_MAINTAIN_STATE() { AfxSetModuleState(saved_); }
    AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE&) = delete;
    AFX_MAINTAIN_STATE& operator=(const AFX_MAINTAIN_STATE&) = delete;

  private:
    AFX_MODULE_STATE* saved_;
};
typedef AFX_MAINTAIN_STATE AFX_MAINTAIN_STATE2;
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p);

inline CWinApp* AFXAPI AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }
inline HINSTANCE AFXAPI AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
inline HINSTANCE AFXAPI AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }
inline void AFXAPI AfxSetResourceHandle(HINSTANCE h) { AfxGetModuleState()->m_hCurrentResourceHandle = h; }
inline LPCSTR AFXAPI AfxGetAppName() { return AfxGetModuleState()->m_lpszCurrentAppName; }
// The framework's own module, whose resources hold its strings.
AFX_API HINSTANCE AFXAPI AfxGetFrameworkHandle();

// ---- Exceptions -----------------------------------------------------------------------------

class AFX_API CException : public CObject {
    DECLARE_DYNAMIC(CException)
  public:
    explicit CException(BOOL autoDelete = TRUE);
    ~CException() override;
    // Deletes the exception when it was made on the heap for throwing (the usual case).
    void Delete();
    virtual BOOL GetErrorMessage(LPSTR text, UINT maxChars, PUINT helpContext = nullptr);
    virtual BOOL GetErrorMessage(LPWSTR text, UINT maxChars, PUINT helpContext = nullptr);
    // Shows the message in a message box; without one, the given string or a general text.
    virtual int ReportError(UINT type = MB_OK, UINT messageId = 0);

    BOOL m_bAutoDelete;

  protected:
    // The message of this exception, or false when it has none.
    virtual BOOL MessageText(CStringW& text, UINT* helpContext);
};

class AFX_API CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
  public:
    CMemoryException() = default;
    explicit CMemoryException(BOOL autoDelete) : CException(autoDelete) {}

  protected:
    BOOL MessageText(CStringW& text, UINT* helpContext) override;
};

class AFX_API CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
  public:
    CNotSupportedException() = default;
    explicit CNotSupportedException(BOOL autoDelete) : CException(autoDelete) {}

  protected:
    BOOL MessageText(CStringW& text, UINT* helpContext) override;
};

class AFX_API CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
  public:
    CResourceException() = default;
    explicit CResourceException(BOOL autoDelete) : CException(autoDelete) {}

  protected:
    BOOL MessageText(CStringW& text, UINT* helpContext) override;
};

// Thrown to end an operation whose user was already told why (a message box was shown).
class AFX_API CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
  public:
    CUserException() = default;
    explicit CUserException(BOOL autoDelete) : CException(autoDelete) {}
};

class AFX_API CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
  public:
    enum {
        none,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };
    explicit CFileException(int cause = none, LONG osError = -1, LPCSTR fileName = nullptr);
    CFileException(int cause, LONG osError, LPCWSTR fileName);

    static int PASCAL OsErrorToException(LONG osError);
    static int PASCAL ErrnoToException(int errnoValue);
    static void PASCAL ThrowOsError(LONG osError, LPCSTR fileName = nullptr);
    static void PASCAL ThrowOsError(LONG osError, LPCWSTR fileName);
    static void PASCAL ThrowErrno(int errnoValue, LPCSTR fileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    CStringW m_strFileName;

  protected:
    BOOL MessageText(CStringW& text, UINT* helpContext) override;
};

class AFX_API CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
  public:
    enum { none, generic, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
    explicit CArchiveException(int cause = none, LPCSTR fileName = nullptr);
    CArchiveException(int cause, LPCWSTR fileName);

    int m_cause;
    CStringW m_strFileName;

  protected:
    BOOL MessageText(CStringW& text, UINT* helpContext) override;
};

[[noreturn]] AFX_API void AFXAPI AfxThrowMemoryException();
[[noreturn]] AFX_API void AFXAPI AfxThrowNotSupportedException();
[[noreturn]] AFX_API void AFXAPI AfxThrowResourceException();
[[noreturn]] AFX_API void AFXAPI AfxThrowUserException();
[[noreturn]] AFX_API void AFXAPI AfxThrowFileException(int cause, LONG osError = -1,
                                                       LPCSTR fileName = nullptr);
[[noreturn]] AFX_API void AFXAPI AfxThrowFileException(int cause, LONG osError, LPCWSTR fileName);
[[noreturn]] AFX_API void AFXAPI AfxThrowArchiveException(int cause, LPCSTR fileName = nullptr);
[[noreturn]] AFX_API void AFXAPI AfxThrowArchiveException(int cause, LPCWSTR fileName);

// The framework's exception macros over C++ exceptions. An exception caught by CATCH is
// deleted at the end of the handler unless THROW_LAST passes it on.
namespace zel::afx {
class ExceptionLink {
  public:
    ExceptionLink() = default;
    ~ExceptionLink() {
        if (held_) held_->Delete();
    }
    ExceptionLink(const ExceptionLink&) = delete;
    ExceptionLink& operator=(const ExceptionLink&) = delete;
    void Hold(CException* e) { held_ = e; }
    void Release() { held_ = nullptr; }

  private:
    CException* held_ = nullptr;
};
}  // namespace zel::afx

#define TRY                                                                                    \
    {                                                                                          \
        ::zel::afx::ExceptionLink _afxExceptionLink;                                           \
        try {
#define CATCH(cls, e)                                                                          \
    }                                                                                          \
    catch (cls * e) {                                                                          \
        _afxExceptionLink.Hold(e);
#define AND_CATCH(cls, e) CATCH(cls, e)
#define END_CATCH                                                                              \
    }                                                                                          \
    }
#define CATCH_ALL(e) CATCH(CException, e)
#define AND_CATCH_ALL(e) CATCH(CException, e)
#define END_CATCH_ALL END_CATCH
#define THROW(e) throw e
#define THROW_LAST()                                                                           \
    do {                                                                                       \
        _afxExceptionLink.Release();                                                           \
        throw;                                                                                 \
    } while (0)

// ---- Times ----------------------------------------------------------------------------------

class AFX_API CTimeSpan {
  public:
    CTimeSpan() = default;
    CTimeSpan(time_t seconds) : m_timeSpan(seconds) {}
    CTimeSpan(LONG days, int hours, int minutes, int seconds)
        : m_timeSpan(seconds + 60 * (minutes + 60 * (hours + 24 * static_cast<time_t>(days)))) {}
    LONG GetDays() const { return static_cast<LONG>(m_timeSpan / (24 * 3600)); }
    LONG GetTotalHours() const { return static_cast<LONG>(m_timeSpan / 3600); }
    int GetHours() const { return static_cast<int>(GetTotalHours() - GetDays() * 24); }
    LONG GetTotalMinutes() const { return static_cast<LONG>(m_timeSpan / 60); }
    int GetMinutes() const { return static_cast<int>(GetTotalMinutes() - GetTotalHours() * 60); }
    LONG GetTotalSeconds() const { return static_cast<LONG>(m_timeSpan); }
    int GetSeconds() const { return static_cast<int>(m_timeSpan - GetTotalMinutes() * 60); }
    friend bool operator==(CTimeSpan a, CTimeSpan b) { return a.m_timeSpan == b.m_timeSpan; }

    time_t m_timeSpan = 0;
};

// A moment, in seconds since 1 January 1970 UTC; the broken-down parts are local time.
class AFX_API CTime {
  public:
    CTime() = default;
    CTime(time_t t) : m_time(t) {}
    CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
    CTime(const SYSTEMTIME& localTime, int dst = -1);
    CTime(const FILETIME& fileTime, int dst = -1);
    static CTime PASCAL GetCurrentTime();

    time_t GetTime() const { return m_time; }
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday
    BOOL GetAsSystemTime(SYSTEMTIME& localTime) const;
    CStringA Format(LPCSTR format) const;
    CStringW Format(LPCWSTR format) const;

    friend bool operator==(CTime a, CTime b) { return a.m_time == b.m_time; }
    friend bool operator!=(CTime a, CTime b) { return a.m_time != b.m_time; }
    friend bool operator<(CTime a, CTime b) { return a.m_time < b.m_time; }
    friend bool operator>(CTime a, CTime b) { return a.m_time > b.m_time; }
    friend CTimeSpan operator-(CTime a, CTime b) { return CTimeSpan(a.m_time - b.m_time); }
    friend CTime operator+(CTime a, CTimeSpan s) { return CTime(a.m_time + s.m_timeSpan); }

    time_t m_time = 0;
};

// ---- Files ----------------------------------------------------------------------------------

struct CFileStatus {
    CTime m_ctime;
    CTime m_mtime;
    CTime m_atime;
    LONG m_size;
    BYTE m_attribute;
    BYTE _m_padding;
    char m_szFullName[MAX_PATH];
};

class AFX_API CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
  public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = static_cast<int>(0x8000)
    };
    enum Attribute { normal = 0x00, readOnly = 0x01, hidden = 0x02, system = 0x04, volume = 0x08, directory = 0x10, archive = 0x20 };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };
    static const HANDLE hFileNull;

    CFile();
    explicit CFile(HANDLE file);
    CFile(LPCSTR fileName, UINT openFlags);  // throws CFileException
    CFile(LPCWSTR fileName, UINT openFlags);
    ~CFile() override;

    virtual BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
    virtual BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr);
    virtual DWORD GetPosition() const;
    virtual LONG Seek(LONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    DWORD SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }
    virtual void SetLength(DWORD newLength);
    virtual DWORD GetLength() const;
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual void LockRange(DWORD position, DWORD count);
    virtual void UnlockRange(DWORD position, DWORD count);
    virtual void Abort();  // closes without throwing
    virtual void Flush();
    virtual void Close();
    virtual CFile* Duplicate() const;

    BOOL GetStatus(CFileStatus& status) const;
    static BOOL PASCAL GetStatus(LPCSTR fileName, CFileStatus& status);
    static BOOL PASCAL GetStatus(LPCWSTR fileName, CFileStatus& status);
    static void PASCAL SetStatus(LPCSTR fileName, const CFileStatus& status);
    static void PASCAL Rename(LPCSTR oldName, LPCSTR newName);
    static void PASCAL Rename(LPCWSTR oldName, LPCWSTR newName);
    static void PASCAL Remove(LPCSTR fileName);
    static void PASCAL Remove(LPCWSTR fileName);

    CString GetFilePath() const { return CString(m_strFileName); }
    // The name after the last separator, and that name without its extension.
    CString GetFileName() const {
        int slash = std::max(m_strFileName.ReverseFind(u'\\'), m_strFileName.ReverseFind(u'/'));
        return CString(m_strFileName.Mid(slash + 1));
    }
    CString GetFileTitle() const {
        CStringW name = m_strFileName.Mid(std::max(m_strFileName.ReverseFind(u'\\'), m_strFileName.ReverseFind(u'/')) + 1);
        int dot = name.ReverseFind(u'.');
        return CString(dot >= 0 ? name.Left(dot) : name);
    }
    void SetFilePath(LPCSTR path) { m_strFileName = path; }
    void SetFilePath(LPCWSTR path) { m_strFileName = path; }

    HANDLE m_hFile;
    operator HANDLE() const { return m_hFile; }

  protected:
    BOOL m_bCloseOnDelete;
    CStringW m_strFileName;
};

// A file read and written as lines of text: "\r\n" on disk, "\n" in memory.
class AFX_API CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
  public:
    CStdioFile();
    CStdioFile(LPCSTR fileName, UINT openFlags);
    CStdioFile(LPCWSTR fileName, UINT openFlags);
    ~CStdioFile() override;

    BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
    BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
    // Reads up to maxChars - 1 characters, through the end of the line (kept); null at the end.
    virtual LPSTR ReadString(LPSTR buffer, UINT maxChars);
    // One line without its end; false at the end of the file.
    virtual BOOL ReadString(CStringA& line);
    virtual BOOL ReadString(CStringW& line);
    virtual void WriteString(LPCSTR text);
    virtual void WriteString(LPCWSTR text);

    DWORD GetPosition() const override;
    LONG Seek(LONG offset, UINT from) override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    FILE* m_pStream;  // not a C stream here: non-null while the file is open

  private:
    int NextChar();
    BOOL text_;
    std::string pending_;  // read ahead from the file, not yet consumed
    size_t pendingAt_;
};

// A file in memory that grows by a step as it is written.
class AFX_API CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
  public:
    explicit CMemFile(UINT growBytes = 1024);
    CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);
    ~CMemFile() override;

    void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);
    BYTE* Detach();

    DWORD GetPosition() const override;
    LONG Seek(LONG offset, UINT from) override;
    void SetLength(DWORD newLength) override;
    DWORD GetLength() const override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void LockRange(DWORD position, DWORD count) override;
    void UnlockRange(DWORD position, DWORD count) override;
    void Abort() override;
    void Flush() override;
    void Close() override;
    CFile* Duplicate() const override;

  protected:
    virtual BYTE* Alloc(DWORD bytes);
    virtual BYTE* Realloc(BYTE* memory, DWORD bytes);
    virtual void Free(BYTE* memory);
    void GrowFile(DWORD newLength);

    UINT m_nGrowBytes;
    DWORD m_nPosition;
    DWORD m_nBufferSize;
    DWORD m_nFileSize;
    BYTE* m_lpBuffer;
    BOOL m_bAutoDelete;
};

// ---- Archives -------------------------------------------------------------------------------

class CDocument;

// Binary serialisation through a file: numbers little-endian, strings with a length prefix,
// objects with their class written the first time and referred to by index afterwards.
class AFX_API CArchive {
  public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };
    CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsBufferEmpty() const { return pos_ >= buffer_.size(); }
    CFile* GetFile() const { return m_pFile; }
    UINT GetObjectSchema();
    void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

    UINT Read(void* buffer, UINT max);
    void Write(const void* buffer, UINT count);
    // Loading: throws the end-of-file exception when the file cannot hold that many more bytes
    // (a corrupt length must not make the reader allocate what is not there).
    void EnsureAvailable(ULONGLONG bytes);
    void Flush();
    void Close();
    void Abort();

    // Text lines: ReadString stops after "\n" (the "\r\n" is dropped in the CString form).
    LPSTR ReadString(LPSTR buffer, UINT max);
    BOOL ReadString(CStringA& line);
    void WriteString(LPCSTR text);

    CObject* ReadObject(const CRuntimeClass* expected);
    void WriteObject(const CObject* object);
    CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr, UINT* schema = nullptr, DWORD* objectTag = nullptr);
    void WriteClass(const CRuntimeClass* cls);
    void SerializeClass(const CRuntimeClass* cls);

    CArchive& operator<<(BYTE b) { return Put(b); }
    CArchive& operator<<(WORD w) { return Put(w); }
    CArchive& operator<<(LONG l) { return Put(l); }
    CArchive& operator<<(DWORD d) { return Put(d); }
    CArchive& operator<<(float f) { return Put(f); }
    CArchive& operator<<(double d) { return Put(d); }
    CArchive& operator<<(short s) { return Put(s); }
    CArchive& operator<<(char c) { return Put(c); }
    CArchive& operator<<(const CObject* object) {
        WriteObject(object);
        return *this;
    }
    CArchive& operator<<(const CStringA& s);
    CArchive& operator<<(const CStringW& s);

    CArchive& operator>>(BYTE& b) { return Get(b); }
    CArchive& operator>>(WORD& w) { return Get(w); }
    CArchive& operator>>(LONG& l) { return Get(l); }
    CArchive& operator>>(DWORD& d) { return Get(d); }
    CArchive& operator>>(float& f) { return Get(f); }
    CArchive& operator>>(double& d) { return Get(d); }
    CArchive& operator>>(short& s) { return Get(s); }
    CArchive& operator>>(char& c) { return Get(c); }
    CArchive& operator>>(CObject*& object) {
        object = ReadObject(nullptr);
        return *this;
    }
    CArchive& operator>>(CStringA& s);
    CArchive& operator>>(CStringW& s);

    CDocument* m_pDocument = nullptr;

  protected:
    template <typename V>
    CArchive& Put(V v) {
        Write(&v, sizeof v);
        return *this;
    }
    template <typename V>
    CArchive& Get(V& v) {
        if (Read(&v, sizeof v) != sizeof v) ThrowEnd();
        return *this;
    }
    [[noreturn]] void ThrowEnd();
    [[noreturn]] void Throw(int cause);
    void FillBuffer();
    // Reads a string's length prefix; wide tells whether the characters are 16-bit.
    DWORD ReadStringLength(bool& wide);
    void WriteStringLength(DWORD length, bool wide);

    CFile* m_pFile;
    UINT m_nMode;
    UINT m_nObjectSchema = static_cast<UINT>(-1);
    std::vector<BYTE> buffer_;
    size_t pos_ = 0;
    size_t bufferSize_;
    // Loading: index -> class or object; storing: pointer -> index.
    std::vector<std::pair<bool, void*>> loaded_;
    std::vector<std::pair<const void*, DWORD>> stored_;
    std::vector<std::pair<const CRuntimeClass*, UINT>> classSchemas_;
    DWORD nextIndex_ = 1;
};

// ---- Messages and the wait cursor -----------------------------------------------------------

// A message box owned by the program's active window, with the application's name as caption.
// The help context (the string id for the second form) serves a help request while it shows.
AFX_API int AFXAPI AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpContext = 0);
AFX_API int AFXAPI AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpContext = 0);
AFX_API int AFXAPI AfxMessageBox(UINT idPrompt, UINT type = MB_OK, UINT helpContext = static_cast<UINT>(-1));


#include <afxcoll.h>
