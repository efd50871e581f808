// The module loader's services for other platform modules: the search for a module file, the
// resource image of a loaded module or of a module file on disk.
#pragma once
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::loader {

// Links the built modules into the machine's system folder, once per process (the machine
// starts here, never in the modules' constructors).
ZEL_API void LinkSystemModules();

// A module file found by the search that LoadLibrary uses.
struct FoundModule {
    std::filesystem::path host;  // the file on the host, as found (links are not followed)
    std::string windowsPath;     // its Windows path, through the folder it was found in
};
// `name` is a Windows file name or path in UTF-8; a name without an extension gets ".dll"
// and a trailing dot means no extension. nullopt when no such file exists.
ZEL_API std::optional<FoundModule> SearchModule(std::string_view name);
// The name with the default extension rule applied.
ZEL_API std::string WithDefaultExtension(std::string_view name);

// Reads the compiled resource image of a module file (its ".zelrsrc" section). On failure
// returns false with the Win32 error in *error: ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT
// for a file that is not a module, ERROR_BAD_FORMAT for a module whose sections lie outside
// the file, ERROR_RESOURCE_DATA_NOT_FOUND for a module without resources.
ZEL_API bool ReadResourceImage(const std::filesystem::path& file, std::vector<unsigned char>& image,
                               DWORD* error);

// The resource image of a loaded module (NULL = the program). False when hModule is not a
// module; *data is null when the module has no resources.
ZEL_API bool ModuleResources(HMODULE hModule, const unsigned char** data, size_t* size);

}  // namespace zel::loader
