// The machine's registry as one storage interface. advapi32's Reg* functions, the kernel host's
// Zw*/Rtl* registry functions, the service control manager and the .reg tool all go through
// it, so they see one registry. Keys are named by ids; names are UTF-8 and compared without
// case; string data is stored as UTF-16, as NT keeps it. Every call returns a Windows error
// code and never throws.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel::reg {

// A key's identity for as long as it exists; never reused for a later key, so that a handle
// to a deleted key stays deleted even when a key of the same name is created again.
using KeyId = int64_t;

// The two stored roots: \Registry\Machine (HKEY_LOCAL_MACHINE) and \Registry\User (HKEY_USERS).
constexpr KeyId kMachineRoot = 1;
constexpr KeyId kUsersRoot = 2;

// The key under HKEY_USERS that is HKEY_CURRENT_USER.
constexpr const char* kCurrentUserSid = "S-1-5-21-1000-1000-1000-1000";

struct KeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyLen = 0;  // UTF-16 units, without terminator
    DWORD values = 0;
    DWORD maxValueNameLen = 0;  // UTF-16 units, without terminator
    DWORD maxValueData = 0;     // bytes as stored
    int64_t lastWrite = 0;      // FILETIME
    bool isVolatile = false;
};

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

class Store {
  public:
    virtual ~Store() = default;

    // Paths are relative to base, components separated by backslashes; an empty path names
    // base itself. Missing key: ERROR_FILE_NOT_FOUND; base gone: ERROR_KEY_DELETED.
    virtual LONG OpenKey(KeyId base, std::string_view path, KeyId* key) = 0;
    // Creates the missing keys of path (volatile ones when isVolatile). *created tells whether
    // the last one was new. A stored key under a volatile one: ERROR_CHILD_MUST_BE_VOLATILE.
    virtual LONG CreateKey(KeyId base, std::string_view path, bool isVolatile, KeyId* key,
                           bool* created) = 0;
    // Deletes a key without subkeys (else ERROR_ACCESS_DENIED), with its values.
    virtual LONG DeleteKey(KeyId key) = 0;
    // Deletes a key with everything below it.
    virtual LONG DeleteTree(KeyId key) = 0;
    // The key's own name as it was written when created.
    virtual LONG KeyName(KeyId key, std::string* name) = 0;
    virtual LONG QueryInfo(KeyId key, KeyInfo* info) = 0;
    // Subkeys in order of their upper-cased names, stored and volatile together.
    // Past the end: ERROR_NO_MORE_ITEMS.
    virtual LONG EnumKey(KeyId key, DWORD index, std::string* name, int64_t* lastWrite) = 0;

    // The empty name is the key's default value.
    virtual LONG QueryValue(KeyId key, std::string_view name, DWORD* type,
                            std::vector<uint8_t>* data) = 0;
    // Replacing a value keeps its place and the case of its name.
    virtual LONG SetValue(KeyId key, std::string_view name, DWORD type,
                          std::span<const uint8_t> data) = 0;
    virtual LONG DeleteValue(KeyId key, std::string_view name) = 0;
    // Values in the order they were first set. Past the end: ERROR_NO_MORE_ITEMS.
    virtual LONG EnumValue(KeyId key, DWORD index, Value* value) = 0;
};

// The registry of this process's machine: stored keys in <root>/registry.db, shared with every
// process that uses the same root; volatile keys in the machine, gone when it stops.
ZEL_API Store& Registry();

// Splits a full key name into its stored root and the path below it. Accepts the root names
// HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_CURRENT_CONFIG,
// their short forms (HKLM, HKU, HKCU, HKCR, HKCC) and the native \Registry\Machine and
// \Registry\User. False for anything else.
ZEL_API bool SplitFullName(std::string_view fullName, KeyId* root, std::string* path);

// The full name with its root spelled out ("HKLM\\x" -> "HKEY_LOCAL_MACHINE\\x"), as .reg
// files write it. False for an unknown root.
ZEL_API bool CanonicalName(std::string_view fullName, std::string* canonical);

// Opens or creates a key by full name (see SplitFullName): ERROR_BAD_PATHNAME for an unknown
// root.
ZEL_API LONG OpenFullName(std::string_view fullName, KeyId* key);
ZEL_API LONG CreateFullName(std::string_view fullName, bool isVolatile, KeyId* key,
                            bool* created = nullptr);

// Strings in value data: UTF-16 code units as stored.
ZEL_API std::vector<uint8_t> WideBytes(std::u16string_view text);
ZEL_API std::u16string BytesToWide(std::span<const uint8_t> data);
inline bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace zel::reg
