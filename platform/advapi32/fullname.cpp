// Full key names ("HKEY_CLASSES_ROOT\CLSID", "\Registry\Machine\System") and the stored keys
// that the predefined roots stand for.
#include <string>

#include "zel/registry.h"
#include "zel/text.h"

namespace zel::reg {
namespace {

// One accepted spelling of a root. Several spellings may share a longName, and a root that is
// really a branch of another has that branch's path in prefix.
struct RootName {
    const char* name;
    const char* longName;
    KeyId root;
    const char* prefix;  // path below the stored root
};

// Splits fullName into its stored root, the path that the root name stands for and the rest.
bool SplitRoot(std::string_view fullName, KeyId* root, std::string_view* prefix,
               std::string_view* rest, const char** longName = nullptr) {
    // The order of the entries does not matter: a name must be followed by a backslash or the end
    // of the text, so no input matches two of them.
    static const RootName kRoots[] = {
        {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE", kMachineRoot, ""},
        {"HKLM", "HKEY_LOCAL_MACHINE", kMachineRoot, ""},
        {"\\Registry\\Machine", "HKEY_LOCAL_MACHINE", kMachineRoot, ""},
        {"HKEY_USERS", "HKEY_USERS", kUsersRoot, ""},
        {"HKU", "HKEY_USERS", kUsersRoot, ""},
        {"\\Registry\\User", "HKEY_USERS", kUsersRoot, ""},
        {"HKEY_CURRENT_USER", "HKEY_CURRENT_USER", kUsersRoot, kCurrentUserSid},
        {"HKCU", "HKEY_CURRENT_USER", kUsersRoot, kCurrentUserSid},
        {"HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT", kMachineRoot, "Software\\Classes"},
        {"HKCR", "HKEY_CLASSES_ROOT", kMachineRoot, "Software\\Classes"},
        {"HKEY_CURRENT_CONFIG", "HKEY_CURRENT_CONFIG", kMachineRoot,
         "System\\CurrentControlSet\\Hardware Profiles\\Current"},
        {"HKCC", "HKEY_CURRENT_CONFIG", kMachineRoot,
         "System\\CurrentControlSet\\Hardware Profiles\\Current"},
    };
    for (const auto& r : kRoots) {
        std::string_view name = r.name;
        if (fullName.size() < name.size() ||
            !text::EqualNoCase(fullName.substr(0, name.size()), name))
            continue;
        std::string_view tail = fullName.substr(name.size());
        // Rejects names that merely begin like a root, such as HKLMX\Software, where the tail
        // starts with X.
        if (!tail.empty() && tail[0] != '\\') continue;
        while (!tail.empty() && tail[0] == '\\') tail.remove_prefix(1);
        *root = r.root;
        *prefix = r.prefix;
        if (longName) *longName = r.longName;
        *rest = tail;
        return true;
    }
    return false;
}

}  // namespace

// Gives one path below the stored root: HKCR\CLSID becomes kMachineRoot with
// Software\Classes\CLSID, and HKLM alone gives an empty path. For an unknown root it returns false
// and leaves both outputs as they were.
bool SplitFullName(std::string_view fullName, KeyId* root, std::string* path) {
    std::string_view prefix, rest;
    if (!SplitRoot(fullName, root, &prefix, &rest)) return false;
    *path = prefix;
    if (!rest.empty()) {
        if (!path->empty()) *path += '\\';
        *path += rest;
    }
    return true;
}

bool CanonicalName(std::string_view fullName, std::string* canonical) {
    KeyId root;
    std::string_view prefix, rest;
    const char* longName;
    if (!SplitRoot(fullName, &root, &prefix, &rest, &longName)) return false;
    *canonical = longName;
    while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    if (!rest.empty()) *canonical += "\\" + std::string(rest);
    return true;
}

LONG OpenFullName(std::string_view fullName, KeyId* key) {
    KeyId root;
    std::string path;
    if (!SplitFullName(fullName, &root, &path)) return ERROR_BAD_PATHNAME;
    return Registry().OpenKey(root, path, key);
}

// Works in two steps so that isVolatile reaches only the part after the root name. For a volatile
// HKCU\Temp, the user's own key is created as a stored one if missing, and just Temp is volatile.
LONG CreateFullName(std::string_view fullName, bool isVolatile, KeyId* key, bool* created) {
    KeyId root;
    std::string_view prefix, rest;
    if (!SplitRoot(fullName, &root, &prefix, &rest)) return ERROR_BAD_PATHNAME;
    // The keys that a root name stands for are always stored ones.
    KeyId base = root;
    bool made = false;
    if (!prefix.empty()) {
        LONG error = Registry().CreateKey(root, prefix, false, &base, &made);
        if (error != ERROR_SUCCESS) return error;
    }
    if (rest.empty()) {
        *key = base;
        // With nothing after the root name, created tells whether the prefix had to be made; for a
        // root without a prefix it is false.
        if (created) *created = made;
        return ERROR_SUCCESS;
    }
    return Registry().CreateKey(base, rest, isVolatile, key, created);
}

}  // namespace zel::reg
