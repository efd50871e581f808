// The 16-bit style file calls (OpenFile and the _l family) over CreateFile and its friends,
// and the run-time's path splitting.
#include <cstring>
#include <string>

#include "zel/file_object.h"
#include "zel/paths.h"
#include "zel/text.h"

namespace {

// Carries old file calls that use an HFILE over to the handle-based calls: an HFILE here is the
// handle's own value narrowed to an int and widened again before use. One mode word holds both
// access and sharing, and AccessOf and ShareOf pick it apart for OpenFile and _lopen. OpenFile
// first settles the path, records it in the caller's OFSTRUCT, and only then parses, deletes,
// tests or opens. The read, write, seek and close calls keep no state of their own. The path
// splitting and joining at the end is plain string work and touches no file.
HANDLE ToHandle(HFILE file) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
}
// Keeps only what fits an int, so a handle survives the round trip only while its value fits.
// ToHandle sign-extends, so -1 comes back as INVALID_HANDLE_VALUE.
HFILE ToHFile(HANDLE handle) {
    return HFILE(reinterpret_cast<intptr_t>(handle));
}

// Only the low two bits count. Plain reading is 0 and lands in the default case, as does the
// unused value 3.
DWORD AccessOf(UINT style) {
    switch (style & 3) {
        case OF_WRITE:
            return GENERIC_WRITE;
        case OF_READWRITE:
            return GENERIC_READ | GENERIC_WRITE;
        default:
            return GENERIC_READ;
    }
}

// The style names what others are denied while the result names what they are allowed, so the two
// look reversed. A style of 0x22 (read-write, deny write) gives FILE_SHARE_READ. Compatibility
// mode (0) and deny-none share both ways through the default.
DWORD ShareOf(UINT style) {
    switch (style & 0x70) {
        case OF_SHARE_EXCLUSIVE:
            return 0;
        case OF_SHARE_DENY_WRITE:
            return FILE_SHARE_READ;
        case OF_SHARE_DENY_READ:
            return FILE_SHARE_WRITE;
        default:
            return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

std::string FullPath(const std::string& ansi) {
    char buffer[MAX_PATH];
    DWORD n = GetFullPathNameA(ansi.c_str(), MAX_PATH, buffer, nullptr);
    // A result of MAX_PATH or more is the size that would be needed, not a length written, so the
    // buffer must not be used then; the name goes on unresolved.
    return (n && n < MAX_PATH) ? std::string(buffer) : ansi;
}

// OpenFile looks for a bare name in the current folder, then the Windows and system folders.
std::string Locate(const std::string& ansi) {
    // A separator or a drive colon already says where the file is, so no folders are searched.
    if (ansi.find_first_of("\\/:") != std::string::npos) return FullPath(ansi);
    std::string here = FullPath(ansi);
    if (GetFileAttributesA(here.c_str()) != INVALID_FILE_ATTRIBUTES) return here;
    for (const std::string& folder :
         {zel::paths::WindowsDirectory(), zel::paths::SystemDirectory()}) {
        std::string candidate = folder + "\\" + ansi;
        if (GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
    }
    // Found nowhere: the current-folder path is returned, so a later open fails on that name and
    // the caller sees it in szPathName.
    return here;
}

}  // namespace

extern "C" {

HFILE WINAPI OpenFile(LPCSTR name, LPOFSTRUCT ofs, UINT style) {
    if (!name || !ofs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    ofs->cBytes = sizeof(OFSTRUCT);
    ofs->fFixedDisk = 1;
    ofs->nErrCode = 0;
    // Creating skips the search. Otherwise a bare name that also exists in the Windows folder
    // would be emptied there instead of being created in the current folder.
    std::string path = (style & OF_CREATE) ? FullPath(name) : Locate(name);
    // strncpy leaves no terminator when the path fills the count, hence the explicit zero. Only
    // this reported copy is cut; the open below uses the full path.
    std::strncpy(ofs->szPathName, path.c_str(), OFS_MAXPATHNAME - 1);
    ofs->szPathName[OFS_MAXPATHNAME - 1] = 0;
    if (style & OF_PARSE) return 0;

    // Must run straight after the failing call, before anything else can change the last error.
    auto fail = [&]() {
        ofs->nErrCode = WORD(GetLastError());
        return HFILE_ERROR;
    };
    if (style & OF_DELETE) return DeleteFileA(path.c_str()) ? 1 : fail();

    DWORD disposition = (style & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
    // An existence test ignores the access and share bits in the style and asks for as little as
    // it can, so it conflicts with as few other opens as possible.
    DWORD access = (style & OF_EXIST) ? GENERIC_READ : AccessOf(style);
    DWORD share = (style & OF_EXIST) ? FILE_SHARE_READ | FILE_SHARE_WRITE : ShareOf(style);
    HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail();
    // OF_EXIST only tests: the file is closed again and its handle value reported.
    if (style & OF_EXIST) CloseHandle(handle);
    return ToHFile(handle);
}

HFILE WINAPI _lopen(LPCSTR path, int mode) {
    HANDLE handle = CreateFileA(path, AccessOf(UINT(mode)), ShareOf(UINT(mode)), nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? HFILE_ERROR : ToHFile(handle);
}

// The mask 7 lets through only read-only (1), hidden (2) and system (4); 0x21 becomes 1.
HFILE WINAPI _lcreat(LPCSTR path, int attributes) {
    HANDLE handle =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    CREATE_ALWAYS, DWORD(attributes) & 7, nullptr);
    return handle == INVALID_HANDLE_VALUE ? HFILE_ERROR : ToHFile(handle);
}

HFILE WINAPI _lclose(HFILE file) {
    return CloseHandle(ToHandle(file)) ? 0 : HFILE_ERROR;
}

// A count below size is not an error, and 0 means the end of the file. Failure is HFILE_ERROR as
// unsigned, 0xFFFFFFFF.
UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT size) {
    DWORD done = 0;
    return ReadFile(ToHandle(file), buffer, size, &done, nullptr) ? done : UINT(HFILE_ERROR);
}

UINT WINAPI _lwrite(HFILE file, LPCCH buffer, UINT size) {
    // Writing nothing cuts the file at the file pointer.
    if (size == 0) return SetEndOfFile(ToHandle(file)) ? 0 : UINT(HFILE_ERROR);
    DWORD done = 0;
    return WriteFile(ToHandle(file), buffer, size, &done, nullptr) ? done : UINT(HFILE_ERROR);
}

LONG WINAPI _llseek(HFILE file, LONG offset, int origin) {
    DWORD position = SetFilePointer(ToHandle(file), offset, nullptr, DWORD(origin));
    // 0xFFFFFFFF can also be the low half of a real position, so the last error decides whether
    // the seek failed.
    if (position == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return HFILE_ERROR;
    return LONG(position);
}

// Peels parts off a working copy in order: drive, folder, extension; what remains is the name.
// "C:\dir\a.tar.gz" gives "C:", "\dir\", "a.tar" and ".gz". Null outputs are skipped, and a null
// path gives empty parts.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
    std::string p = path ? path : "";
    std::string d, folder, name, extension;
    if (p.size() >= 2 && p[1] == ':') {
        d = p.substr(0, 2);
        p.erase(0, 2);
    }
    size_t slash = p.find_last_of("\\/");
    if (slash != std::string::npos) {
        folder = p.substr(0, slash + 1);
        p.erase(0, slash + 1);
    }
    // Searched only after the folder is removed, so the dot in "C:\v1.2\readme" is not taken for
    // an extension.
    size_t dot = p.rfind('.');
    if (dot != std::string::npos) {
        extension = p.substr(dot);
        p.erase(dot);
    }
    name = p;
    auto put = [](char* out, const std::string& s, size_t max) {
        if (!out) return;
        // No sizes are passed in, so each output must have room for its _MAX_ constant, terminator
        // included.
        size_t n = std::min(s.size(), max - 1);
        std::memcpy(out, s.data(), n);
        out[n] = 0;
    };
    put(drive, d, _MAX_DRIVE);
    put(dir, folder, _MAX_DIR);
    put(fname, name, _MAX_FNAME);
    put(ext, extension, _MAX_EXT);
}

// Joins the parts, adding separators only where they are lacking: "c", "\a", "b" and "txt" give
// "c:\a\b.txt". The text is built apart from path, so path may be the same buffer as one of the
// inputs.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
    if (!path) return;
    std::string out;
    // Only the first character is used, so "C" and "C:" give the same result.
    if (drive && *drive) {
        out += drive[0];
        out += ':';
    }
    if (dir && *dir) {
        out += dir;
        if (out.back() != '\\' && out.back() != '/') out += '\\';
    }
    if (fname) out += fname;
    if (ext && *ext) {
        if (*ext != '.') out += '.';
        out += ext;
    }
    size_t n = std::min<size_t>(out.size(), _MAX_PATH - 1);
    std::memcpy(path, out.data(), n);
    path[n] = 0;
}

}  // extern "C"
