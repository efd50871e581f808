// The shell's special folders: each is named under the user's "Shell Folders" key (and the
// "User Shell Folders" key beside it), or the machine's CurrentVersion key for the program
// folders, with the places a fresh system has as defaults; asking with the create flag makes
// the folder and records it.
#include <shlobj.h>

#include <string>

namespace {

// Finds a special folder's path, makes sure that it exists and remembers it in the registry. A
// lookup takes the table row for the id, reads the recorded path if there is one and otherwise
// falls back to the row's default. The folder is then checked, or created on request, and a
// default is recorded after that check succeeds, so the registry is not given a default path that
// could not be made. The ANSI call wraps the wide one.
struct Folder {
    int csidl;
    const char16_t* value;  // the value under Shell Folders, or null
    const char16_t* path;   // where a fresh system keeps it
};

// Both desktop ids share one registry value. A row with a null value has no entry under Shell
// Folders: the two program folders are looked up by id in the function below, and the Windows and
// system folders come straight from here.
const Folder kFolders[] = {
    {CSIDL_DESKTOP, u"Desktop", u"C:\\WINDOWS\\Desktop"},
    {CSIDL_DESKTOPDIRECTORY, u"Desktop", u"C:\\WINDOWS\\Desktop"},
    {CSIDL_PROGRAMS, u"Programs", u"C:\\WINDOWS\\Start Menu\\Programs"},
    {CSIDL_PERSONAL, u"Personal", u"C:\\My Documents"},
    {CSIDL_FAVORITES, u"Favorites", u"C:\\WINDOWS\\Favorites"},
    {CSIDL_STARTUP, u"Startup", u"C:\\WINDOWS\\Start Menu\\Programs\\Startup"},
    {CSIDL_RECENT, u"Recent", u"C:\\WINDOWS\\Recent"},
    {CSIDL_SENDTO, u"SendTo", u"C:\\WINDOWS\\SendTo"},
    {CSIDL_STARTMENU, u"Start Menu", u"C:\\WINDOWS\\Start Menu"},
    {CSIDL_FONTS, u"Fonts", u"C:\\WINDOWS\\Fonts"},
    {CSIDL_TEMPLATES, u"Templates", u"C:\\WINDOWS\\ShellNew"},
    {CSIDL_APPDATA, u"AppData", u"C:\\WINDOWS\\Application Data"},
    {CSIDL_WINDOWS, nullptr, u"C:\\WINDOWS"},
    {CSIDL_SYSTEM, nullptr, u"C:\\WINDOWS\\SYSTEM"},
    {CSIDL_PROGRAM_FILES, nullptr, u"C:\\Program Files"},
    {CSIDL_PROGRAM_FILES_COMMON, nullptr, u"C:\\Program Files\\Common Files"},
};

const char16_t kShellFolders[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char16_t kUserShellFolders[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char16_t kCurrentVersion[] = u"Software\\Microsoft\\Windows\\CurrentVersion";

std::u16string Read(HKEY root, LPCWSTR key, LPCWSTR value) {
    HKEY k;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
    WCHAR buf[MAX_PATH] = {};
    // One character less than the buffer is offered, and the buffer starts zeroed, so the text
    // ends in a zero even if the stored value has none. A value longer than 259 characters fails
    // to read and counts as absent.
    DWORD size = sizeof buf - sizeof(WCHAR), type = 0;
    LONG r = RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) ? std::u16string(buf)
                                                                           : u"";
}

void Write(HKEY root, LPCWSTR key, LPCWSTR value, const std::u16string& path) {
    HKEY k;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return;
    // The size is in bytes and includes the zero: "C:\My Documents" has 15 characters and is
    // stored as 32 bytes.
    RegSetValueExW(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(k);
}

// Makes a folder and the folders above it.
bool MakeFolders(const std::u16string& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    // Something already there settles it: a folder is success, a file of that name is failure.
    if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t sep = path.find_last_of(u'\\');
    // Parents come first, since CreateDirectoryW makes one level. For "C:\WINDOWS\Start
    // Menu\Programs" the calls go up to "C:\WINDOWS", whose separator at 2 stops them before "C:",
    // and the folders are made on the way back.
    if (sep != std::u16string::npos && sep > 2 && !MakeFolders(path.substr(0, sep))) return false;
    // Another process may make the folder between the test above and this call; that still counts
    // as success.
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

extern "C" {

BOOL WINAPI SHGetSpecialFolderPathW(HWND, LPWSTR out, int csidl, BOOL create) {
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    create = create || (csidl & CSIDL_FLAG_CREATE);
    // The create flag is part of the same number, so it must be taken off before the id is
    // compared with the table.
    csidl &= ~CSIDL_FLAG_CREATE;
    const Folder* folder = nullptr;
    for (const Folder& f : kFolders)
        if (f.csidl == csidl) folder = &f;
    if (!folder) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string path;
    if (folder->value) {
        path = Read(HKEY_CURRENT_USER, kShellFolders, folder->value);
    } else if (csidl == CSIDL_PROGRAM_FILES) {
        path = Read(HKEY_LOCAL_MACHINE, kCurrentVersion, u"ProgramFilesDir");
    } else if (csidl == CSIDL_PROGRAM_FILES_COMMON) {
        path = Read(HKEY_LOCAL_MACHINE, kCurrentVersion, u"CommonFilesDir");
    }
    // Noted before the default fills path, as nothing later could tell the two apart.
    bool recorded = !path.empty();
    if (!recorded) path = folder->path;
    DWORD a = GetFileAttributesW(path.c_str());
    bool exists = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    if (!exists) {
        if (!create || !MakeFolders(path)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
    }
    // This happens without the create flag too, if the default folder already exists. A path read
    // from the registry is not written back.
    if (!recorded && folder->value) {
        Write(HKEY_CURRENT_USER, kShellFolders, folder->value, path);
        Write(HKEY_CURRENT_USER, kUserShellFolders, folder->value, path);
    } else if (!recorded && csidl == CSIDL_PROGRAM_FILES) {
        Write(HKEY_LOCAL_MACHINE, kCurrentVersion, u"ProgramFilesDir", path);
    } else if (!recorded && csidl == CSIDL_PROGRAM_FILES_COMMON) {
        Write(HKEY_LOCAL_MACHINE, kCurrentVersion, u"CommonFilesDir", path);
    }
    // The caller gives no size; the buffer is taken to hold MAX_PATH characters, so 259 and the
    // zero are the most written.
    if (path.size() >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(path.begin(), path.end(), out);
    out[path.size()] = 0;
    return TRUE;
}

BOOL WINAPI SHGetSpecialFolderPathA(HWND hwnd, LPSTR out, int csidl, BOOL create) {
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WCHAR wide[MAX_PATH];
    // The wide call has set the last error on failure, so it is left as it is.
    if (!SHGetSpecialFolderPathW(hwnd, wide, csidl, create)) return FALSE;
    WideCharToMultiByte(CP_ACP, 0, wide, -1, out, MAX_PATH, nullptr, nullptr);
    return TRUE;
}
}
