// Small shared facilities of the wave editor: path and text helpers, the free-space record
// and the handler that reports and disposes of a framework exception.
#pragma once
#include <afx.h>

#include "kmapi.h"

// A string of the editor's string table: the language library's text when it is loaded and has
// one, else the editor's own.
KM_API CString KmLoadString(UINT id);
// The module to take a resource from: the language library when it is loaded and has the
// resource, else the editor's own module.
KM_API HINSTANCE KmFindResourceModule(LPCSTR name, LPCSTR type);

// The folder of a path with a trailing backslash ("\" when it has none).
KM_API CString GetFolderOfPath(const CString& path);
// The text after the last backslash or colon; the whole path when there is none.
KM_API CString GetFileNameOfPath(const CString& path);
// The text after the last dot of the file name; empty without one or for a leading dot only.
KM_API CString GetExtensionOfPath(const CString& path);
// The folder of a module's file (the editor's own when none is given).
KM_API CString GetModuleFolder(HMODULE module = nullptr);
KM_API BOOL FileExists(const CString& path);
KM_API void AddTrailingBackslash(CString& text);
// Creates every missing folder of `path`; true when the folder exists afterwards.
KM_API BOOL CreateFolderPath(const CString& path, LPSECURITY_ATTRIBUTES security = nullptr);
// The runtime's path split into those of the parts that are given: drive ("C:"), folder
// ("\\Sounds\\"), name ("take") and extension with its dot (".wav").
KM_API void SplitPath(LPCSTR path, CString* drive, CString* folder, CString* name,
                      CString* extension);
// The font a window reports (WM_GETFONT) as a framework object; none for the system font.
class CFont;
class CWnd;
KM_API CFont* GetWindowFont(CWnd* window);
// Decimal value: leading white space, one optional sign, digits up to the first other
// character; 0 without digits. Wraps as 32-bit arithmetic would.
KM_API LONG ParseWholeNumber(LPCSTR text);

// For crash tests only: when the environment variable KLANGMARK_HOLD names `point`, the
// process signals the named event "KlangmarkHeld" and stops there for good, so that a test can
// kill it at a known step. Without the variable it returns at once.
KM_API void KmTestHold(LPCSTR point);

// The free space of the drive that holds the temporary files.
class KM_API DiskSpace {
  public:
    CString path;
    // Bytes free; 64 bits, so drives above 4 GB are counted whole.
    ULONGLONG freeBytes = 0;

    void MeasureFreeBytes();
    void AdjustFreeBytes(LONGLONG amount);
    // "1.51 MB", "2 KB", "1024 Bytes": the size with its unit from the string table.
    CString FormatFreeBytes() const;
};

// Keeps a framework exception, optionally reports it at once, and deletes it when destroyed.
class KM_API CVExceptHandler : public CObject {
  public:
    CVExceptHandler(CException* e, BOOL report);
    ~CVExceptHandler() override;
    CVExceptHandler(const CVExceptHandler&) = delete;
    CVExceptHandler& operator=(const CVExceptHandler&) = delete;

  private:
    CException* m_exception;
};
