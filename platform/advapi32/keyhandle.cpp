/*
 * Turns the HKEY values that callers hold into store keys with access rights, and makes new
 * handles. A predefined key is resolved by name and created if missing, with full access; any
 * other handle is looked up in the process handle table. The rights given to NewHandle are mapped
 * once and come back from Resolve for later checks.
 */
#include "keyhandle.h"

#include "zel/text.h"

namespace zel::reg {

LONG Resolve(HKEY hKey, OpenKey* key) {
    const char* fullName = nullptr;
    if (hKey == HKEY_LOCAL_MACHINE)
        fullName = "HKEY_LOCAL_MACHINE";
    else if (hKey == HKEY_USERS)
        fullName = "HKEY_USERS";
    else if (hKey == HKEY_CURRENT_USER)
        fullName = "HKEY_CURRENT_USER";
    else if (hKey == HKEY_CLASSES_ROOT)
        fullName = "HKEY_CLASSES_ROOT";
    else if (hKey == HKEY_CURRENT_CONFIG)
        fullName = "HKEY_CURRENT_CONFIG";
    if (fullName) {
        key->access = KEY_ALL_ACCESS;
        // Looked up first so that using a predefined key does not take the write lock.
        LONG error = OpenFullName(fullName, &key->id);
        if (error == ERROR_FILE_NOT_FOUND) error = CreateFullName(fullName, false, &key->id);
        return error;
    }
    // Predefined keys are negative values; one that matched no name above is refused without a
    // table lookup.
    if (reinterpret_cast<intptr_t>(hKey) < 0) return ERROR_INVALID_HANDLE;
    DWORD access = 0;
    auto object = HandleTable::Get().LookupAs<KeyObject>(reinterpret_cast<HANDLE>(hKey), &access);
    if (!object) return ERROR_INVALID_HANDLE;
    key->id = object->id();
    key->access = access;
    return ERROR_SUCCESS;
}

DWORD MapAccess(REGSAM access) {
    // Generic bits are replaced, not kept, so that Require can compare plain key rights.
    DWORD mapped =
        access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
    if (access & GENERIC_READ) mapped |= KEY_READ;
    if (access & GENERIC_WRITE) mapped |= KEY_WRITE;
    if (access & GENERIC_EXECUTE) mapped |= KEY_EXECUTE;
    if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) mapped |= KEY_ALL_ACCESS;
    return mapped;
}

HKEY NewHandle(KeyId key, REGSAM access) {
    return reinterpret_cast<HKEY>(
        HandleTable::Get().Insert(std::make_shared<KeyObject>(key), MapAccess(access)));
}

std::string NameW(LPCWSTR name) {
    return name ? text::WideToUtf8(name) : std::string();
}
std::string NameA(LPCSTR name) {
    return name ? text::AnsiToUtf8(name) : std::string();
}

}  // namespace zel::reg
