// Windows paths on the host: drive C: is the folder "c" under the machine root, Z: is the host's
// root; lookup ignores case; both separators are accepted. Paths are UTF-8 inside the platform.
#pragma once
#include <winnt.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zel::paths {

// An absolute, normalised Windows path ("C:\\WINDOWS\\win.ini") for a path in any accepted
// form: drive-absolute, rooted ("\\x" on the current drive), relative to the current directory,
// with "." and ".." resolved and "\\\\?\\" stripped. nullopt when the path is malformed or names
// a device ("\\\\.\\name"); the Win32 error to report is stored in *error.
ZEL_API std::optional<std::string> Normalize(std::string_view path, DWORD_PTR* error = nullptr);

// The host path of a normalised Windows path. Existing components are matched without case;
// the rest are kept as written. nullopt for a drive that the machine does not have.
ZEL_API std::optional<std::filesystem::path> ToHost(std::string_view normalisedWindowsPath);

// Normalize then ToHost; *error receives ERROR_INVALID_NAME or ERROR_PATH_NOT_FOUND on failure.
ZEL_API std::optional<std::filesystem::path> Resolve(std::string_view path, DWORD_PTR* error = nullptr);

// The Windows path of a host path: under drive C: when inside it, else under Z:.
ZEL_API std::string ToWindows(const std::filesystem::path& host);

// The machine's Windows folders.
ZEL_API std::string WindowsDirectory();  // "C:\\WINDOWS"
ZEL_API std::string SystemDirectory();   // "C:\\WINDOWS\\SYSTEM32"

}  // namespace zel::paths
