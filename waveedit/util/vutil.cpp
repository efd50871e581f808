// Path and text helpers, the free-space record and the exception handler.
#include "vutil.h"

#include <afxwin.h>

#include <cctype>

namespace {

// Gives the last index at which one of `chars` stands, or -1. SplitPath relies on the -1: adding
// one gives 0, an empty folder and the whole text as the name.
int LastOf(const CString& s, const char* chars) {
    for (int i = s.GetLength() - 1; i >= 0; --i)
        if (strchr(chars, s[i])) return i;
    return -1;
}

}  // namespace

HINSTANCE KmResourceModule() {
    // The first answer is kept for good, a null one included, so klangmark.dll must be loaded
    // before the first call.
    static HINSTANCE module = GetModuleHandleA("klangmark.dll");
    return module;
}

namespace {

// The language library, when the program runs with one: the framework's resource handle
// unless that is the editor's own module or the program's.
HINSTANCE LanguageModule() {
    HINSTANCE res = AfxGetResourceHandle();
    // Null here means "no separate library", which keeps KmLoadString from searching the editor's
    // module twice.
    if (!res || res == KmResourceModule() || res == GetModuleHandleA(nullptr)) return nullptr;
    return res;
}

}  // namespace

CString KmLoadString(UINT id) {
    char text[1024];
    // The order gives the translation precedence. A null module is skipped because LoadStringA
    // would then search the program itself. An empty string counts as missing, as both return 0,
    // and the editor's own text is used.
    for (HINSTANCE module : {LanguageModule(), KmResourceModule()}) {
        if (!module) continue;
        int n = LoadStringA(module, id, text, sizeof text);
        if (n > 0) return CString(text, n);
    }
    return CString();
}

HINSTANCE KmFindResourceModule(LPCSTR name, LPCSTR type) {
    HINSTANCE language = LanguageModule();
    if (language && FindResourceA(language, name, type)) return language;
    return KmResourceModule();
}

CString GetFolderOfPath(const CString& path) {
    int slash = LastOf(path, "\\");
    return slash < 0 ? CString("\\") : path.Left(slash + 1);
}

CString GetFileNameOfPath(const CString& path) {
    int at = LastOf(path, "\\:");
    return at < 1 ? path : path.Mid(at + 1);
}

CString GetExtensionOfPath(const CString& path) {
    // The search runs backwards and stops at a separator, so the dot of "C:\dir.x\noext" is not
    // taken for an extension.
    for (int i = path.GetLength() - 1; i >= 0; --i) {
        char c = path[i];
        if (c == '\\' || c == ':') break;
        if (c == '.') return i == 0 ? CString() : path.Mid(i + 1);
    }
    return CString();
}

CString GetModuleFolder(HMODULE module) {
    // The zeroed buffer makes a failed lookup an empty name, for which the result is "\".
    char name[MAX_PATH] = {};
    GetModuleFileNameA(module, name, MAX_PATH);
    return GetFolderOfPath(name);
}

BOOL FileExists(const CString& path) {
    // The file is really opened, so a folder, or a file that another program holds without sharing
    // reads, also gives FALSE.
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(h);
    return TRUE;
}

void AddTrailingBackslash(CString& text) {
    // The test for empty must come first, or the index would be -1.
    if (text.IsEmpty() || text[text.GetLength() - 1] != '\\') text += '\\';
}

BOOL CreateFolderPath(const CString& path, LPSECURITY_ATTRIBUTES security) {
    CString full = path;
    // The loop below creates a folder at each backslash it meets, so the last name needs one
    // behind it too.
    AddTrailingBackslash(full);
    int start = 0;
    if (full.GetLength() >= 2 && full[0] == '\\' && full[1] == '\\') {
        // Skip the server and share names of a network path.
        int slashes = 0;
        // For "\\srv\share\x\" this stops at the x, so neither the server nor the share is taken
        // for a folder to create.
        for (start = 2; start < full.GetLength() && slashes < 2; ++start)
            if (full[start] == '\\') ++slashes;
    } else if (full.GetLength() >= 2 && full[1] == ':') {
        start = 2;
    }
    // Steps over the root's backslash, so that "C:" alone is not tried as a folder.
    if (start < full.GetLength() && full[start] == '\\') ++start;
    for (int i = start; i < full.GetLength(); ++i) {
        if (full[i] != '\\') continue;
        CString folder = full.Left(i);
        if (GetFileAttributesA(folder) != INVALID_FILE_ATTRIBUTES) continue;
        if (!CreateDirectoryA(folder, security)) break;
    }
    // Whether the whole path now exists as a folder, not merely that the walk ended.
    CString whole = full.Left(full.GetLength() - 1);
    DWORD attributes = GetFileAttributesA(whole.IsEmpty() ? CString("\\") : whole);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The parts are worked out in locals before an output is written, so `path` may point into a
// string that also receives a part. Forward slashes separate folders here too, unlike in
// GetFolderOfPath.
void SplitPath(LPCSTR path, CString* drive, CString* folder, CString* name, CString* extension) {
    CString rest = path ? path : "";
    CString d;
    if (rest.GetLength() >= 2 && rest[1] == ':') d = rest.Left(2), rest = rest.Mid(2);
    int slash = LastOf(rest, "\\/");
    CString dir = rest.Left(slash + 1), file = rest.Mid(slash + 1);
    int dot = file.ReverseFind('.');
    CString base = dot < 0 ? file : file.Left(dot), ext = dot < 0 ? CString() : file.Mid(dot);
    if (drive) *drive = d;
    if (folder) *folder = dir;
    if (name) *name = base;
    if (extension) *extension = ext;
}

CFont* GetWindowFont(CWnd* window) {
    HFONT font =
        window ? reinterpret_cast<HFONT>(::SendMessageA(window->GetSafeHwnd(), WM_GETFONT, 0, 0))
               : nullptr;
    // FromHandle may return a temporary object that the framework deletes in idle time, so callers
    // must not keep the pointer.
    return font ? CFont::FromHandle(font) : nullptr;
}

LONG ParseWholeNumber(LPCSTR text) {
    if (!text) return 0;
    while (*text && isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Unsigned arithmetic makes overflow wrap in a defined way: "4294967295" gives -1, and "-42x"
    // gives 0 - 42, which is -42.
    DWORD value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10 + static_cast<DWORD>(*text++ - '0');
    return static_cast<LONG>(negative ? 0u - value : value);
}

void DiskSpace::MeasureFreeBytes() {
    // The first three characters of a path such as "C:\Work\" are the drive's root. When the query
    // fails, freeBytes keeps its old value.
    CString root = path.Left(3);
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        freeBytes = static_cast<ULONGLONG>(freeClusters) * sectorsPerCluster * bytesPerSector;
}

void DiskSpace::AdjustFreeBytes(LONGLONG amount) {
    // A negative amount becomes a huge unsigned number whose addition wraps to a subtraction.
    // Nothing stops at zero, so callers must not take away more than is free.
    freeBytes += static_cast<ULONGLONG>(amount);
}

// Divides by 1024 until the value is at most 1024 or GB is reached, so exactly 1024 stays "1024
// Bytes". The step to KB drops its remainder: 3000 gives "2 KB". Later steps keep the last
// remainder, cut to two digits from 100 up: 1572864 is 1536 KB, then 1 with 512 left, shown as
// "1.51 MB".
CString DiskSpace::FormatFreeBytes() const {
    ULONGLONG v = freeBytes, fraction = 0;
    UINT unit = 100;                      // Bytes
    if (v > 1024) v /= 1024, unit = 101;  // KB
    for (UINT next : {102u, 141u}) {      // MB, GB
        if (v <= 1024) break;
        fraction = v % 1024;
        v /= 1024;
        unit = next;
        if (fraction >= 100) fraction /= 10;
    }
    CString text;
    if (fraction)
        text.Format("%llu.%02llu %s", v, fraction, static_cast<LPCSTR>(KmLoadString(unit)));
    else
        text.Format("%llu %s", v, static_cast<LPCSTR>(KmLoadString(unit)));
    return text;
}

void KmTestHold(LPCSTR point) {
    char wanted[64] = {};
    DWORD n = GetEnvironmentVariableA("KLANGMARK_HOLD", wanted, sizeof wanted);
    // A return of the buffer's size or more means the value did not fit, and it counts as no
    // match. Case is ignored.
    if (n == 0 || n >= sizeof wanted || lstrcmpiA(wanted, point) != 0) return;
    // The handle stays open on purpose: the manual-reset event then remains signalled until the
    // process is killed.
    if (HANDLE held = CreateEventA(nullptr, TRUE, FALSE, "KlangmarkHeld")) SetEvent(held);
    for (;;) Sleep(INFINITE);
}

CVExceptHandler::CVExceptHandler(CException* e, BOOL report) : m_exception(e) {
    if (report && e) e->ReportError(MB_OK);
}

CVExceptHandler::~CVExceptHandler() {
    // Delete, not the operator, lets the framework free just those exceptions that were made to be
    // freed. The handler owns the exception, so the catch block must not delete it as well.
    if (m_exception) m_exception->Delete();
}
