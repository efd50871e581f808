// Font resources: AddFontResource and RemoveFontResource change the font table at run time;
// CreateScalableFontResource writes a small font resource file (.FOT) that names a TrueType
// file, and adding that resource file adds the TrueType font it names.
#include <fstream>
#include <sstream>

#include "internal.h"
#include "zel/font.h"
#include "zel/paths.h"
#include "zel/text.h"

namespace zel::gdi {

namespace {

// First line of the resource files we write; the second holds the hidden flag and the third
// the TrueType file's Windows path.
constexpr const char kFotMagic[] = "ZEL SCALABLE FONT RESOURCE 1";

// The host path of an existing font file. A bare name is looked for in the current folder,
// then in the Windows fonts and system folders, as the font loader does.
std::optional<std::filesystem::path> Locate(const std::string& name) {
    std::vector<std::string> tries{name};
    if (name.find_first_of("\\/:") == std::string::npos) {
        tries.push_back(zel::paths::WindowsDirectory() + "\\FONTS\\" + name);
        tries.push_back(zel::paths::SystemDirectory() + "\\" + name);
    }
    for (const auto& t : tries) {
        auto host = zel::paths::Resolve(t);
        std::error_code ec;
        if (host && std::filesystem::is_regular_file(*host, ec)) return host;
    }
    return std::nullopt;
}

// The TrueType file a .FOT file names, if host is one of ours.
std::optional<std::filesystem::path> FotTarget(const std::filesystem::path& host) {
    std::ifstream in(host, std::ios::binary);
    std::string magic, hidden, target;
    if (!std::getline(in, magic) || magic != kFotMagic) return std::nullopt;
    if (!std::getline(in, hidden) || !std::getline(in, target)) return std::nullopt;
    return zel::paths::Resolve(target);
}

int AddResource(const std::string& name) {
    auto host = Locate(name);
    if (!host) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::filesystem::path file = *host;
    if (auto target = FotTarget(*host)) file = *target;
    int n = font::AddFile(file);
    if (n == 0) SetLastError(ERROR_INVALID_DATA);
    return n;
}

BOOL RemoveResource(const std::string& name) {
    auto host = Locate(name);
    if (!host) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::filesystem::path file = *host;
    if (auto target = FotTarget(*host)) file = *target;
    if (!font::RemoveFile(file)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateScalable(DWORD hidden, const char* fot, const std::string& file, const char* path) {
    if (!fot || !*fot || file.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string ttf = file;
    if (path && *path) {
        ttf = path;
        if (ttf.back() != '\\' && ttf.back() != '/') ttf += '\\';
        ttf += file;
    }
    auto ttfWindows = zel::paths::Normalize(ttf);
    auto ttfHost = ttfWindows ? zel::paths::ToHost(*ttfWindows) : std::nullopt;
    std::error_code ec;
    if (!ttfHost || !std::filesystem::is_regular_file(*ttfHost, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!font::IsFontFile(*ttfHost)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    DWORD_PTR err = 0;
    auto fotHost = zel::paths::Resolve(fot, &err);
    if (!fotHost) {
        SetLastError(DWORD(err ? err : ERROR_PATH_NOT_FOUND));
        return FALSE;
    }
    if (std::filesystem::exists(*fotHost, ec)) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    std::ofstream out(*fotHost, std::ios::binary);
    if (!out) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    out << kFotMagic << '\n' << (hidden ? 1 : 0) << '\n' << *ttfWindows << '\n';
    out.close();
    if (!out) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

std::string Utf8(LPCWSTR s) {
    return s ? zel::text::WideToUtf8(std::u16string_view(s, zel::text::WideLength(s))) : "";
}

std::string Utf8(LPCSTR s) {
    return s ? zel::text::AnsiToUtf8(s) : "";
}

}  // namespace

extern "C" {

ZEL_API int WINAPI AddFontResourceA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return AddResource(Utf8(name));
}

ZEL_API int WINAPI AddFontResourceW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return AddResource(Utf8(name));
}

ZEL_API BOOL WINAPI RemoveFontResourceA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return RemoveResource(Utf8(name));
}

ZEL_API BOOL WINAPI RemoveFontResourceW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return RemoveResource(Utf8(name));
}

ZEL_API BOOL WINAPI CreateScalableFontResourceA(DWORD hidden, LPCSTR fot, LPCSTR file,
                                                LPCSTR path) {
    std::string f = Utf8(fot), p = Utf8(path);
    return CreateScalable(hidden, fot ? f.c_str() : nullptr, Utf8(file),
                          path ? p.c_str() : nullptr);
}

ZEL_API BOOL WINAPI CreateScalableFontResourceW(DWORD hidden, LPCWSTR fot, LPCWSTR file,
                                                LPCWSTR path) {
    std::string f = Utf8(fot), p = Utf8(path);
    return CreateScalable(hidden, fot ? f.c_str() : nullptr, Utf8(file),
                          path ? p.c_str() : nullptr);
}

}  // extern "C"

}  // namespace zel::gdi
