// Reg* functions on keys: open, create, delete, enumerate, describe, close.
#include <windows.h>

#include <cstring>

#include "keyhandle.h"

namespace zel::reg {
namespace {

// The predefined values are 32-bit numbers sign-extended to pointer size, so the limits go through
// LONG to compare correctly on 64-bit as well. The range is wider than the five keys Resolve
// knows: a value inside it can count as predefined here and still be an invalid handle there.
bool IsPredefined(HKEY hKey) {
    auto v = reinterpret_cast<intptr_t>(hKey);
    return v >= static_cast<LONG>(0x80000000) && v <= static_cast<LONG>(0x80000006);
}

// The result is nulled before anything can fail, and the handle is made last, so an error leaves
// the caller with a null key and no handle to close.
LONG OpenCore(HKEY hKey, const std::string& subKey, REGSAM sam, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey base;
    // ERROR_SUCCESS is 0, so these conditions are true only for an error, which is passed on as it
    // is.
    if (LONG e = Resolve(hKey, &base)) return e;
    KeyId id;
    if (LONG e = Registry().OpenKey(base.id, subKey, &id)) return e;
    *result = NewHandle(id, sam);
    return ERROR_SUCCESS;
}

// Opens subKey below base, creating it when missing; creating needs KEY_CREATE_SUB_KEY on
// base, opening an existing key needs nothing.
// With the right to create, the store opens or creates in one step.
LONG CreateIn(const OpenKey& base, const std::string& subKey, bool isVolatile, KeyId* id,
              bool* created) {
    *created = false;
    LONG denied = Require(base, KEY_CREATE_SUB_KEY);
    if (!denied) return Registry().CreateKey(base.id, subKey, isVolatile, id, created);
    LONG e = Registry().OpenKey(base.id, subKey, id);
    // Without the right to create, a missing key is reported as access denied, since creating it
    // is what was refused. Other errors from the lookup are passed on unchanged.
    return e == ERROR_FILE_NOT_FOUND ? denied : e;
}

LONG CreateCore(HKEY hKey, const std::string& subKey, DWORD options, REGSAM sam, PHKEY result,
                LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Unknown option bits are refused before the handle is even looked at.
    if (options & ~REG_LEGAL_OPTION) return ERROR_INVALID_PARAMETER;
    OpenKey base;
    if (LONG e = Resolve(hKey, &base)) return e;
    KeyId id;
    bool created;
    if (LONG e = CreateIn(base, subKey, (options & REG_OPTION_VOLATILE) != 0, &id, &created))
        return e;
    *result = NewHandle(id, sam);
    // The disposition is optional and is written only on success.
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// The old forms hand back the same handle when there is no subkey to go to.
template <class C>
LONG OpenOrCreateOld(HKEY hKey, const C* subKey, PHKEY result, bool create) {
    if (!result) return ERROR_INVALID_PARAMETER;
    // The handle is still checked, but no new one is made. Closing the result in this case closes
    // the caller's hKey too, unless it is a predefined key.
    if (!subKey || !*subKey) {
        OpenKey base;
        if (LONG e = Resolve(hKey, &base)) return e;
        *result = hKey;
        return ERROR_SUCCESS;
    }
    auto name = Chars<C>::In(subKey);
    // The old forms take no access argument. They ask for MAXIMUM_ALLOWED, which NewHandle maps to
    // KEY_ALL_ACCESS.
    return create ? CreateCore(hKey, name, 0, MAXIMUM_ALLOWED, result, nullptr)
                  : OpenCore(hKey, name, MAXIMUM_ALLOWED, result);
}

template <class C>
LONG DeleteCore(HKEY hKey, const C* subKey) {
    // A null name is an error here, unlike in the Ex open and create functions, where it counts as
    // the empty name.
    if (!subKey) return ERROR_INVALID_PARAMETER;
    OpenKey base;
    if (LONG e = Resolve(hKey, &base)) return e;
    auto name = Chars<C>::In(subKey);
    // An empty name together with a predefined key is refused, so the roots cannot be deleted this
    // way.
    if (name.empty() && IsPredefined(hKey)) return ERROR_ACCESS_DENIED;
    KeyId id;
    if (LONG e = Registry().OpenKey(base.id, name, &id)) return e;
    return Registry().DeleteKey(id);
}

// Copies name with a terminator into a buffer of *size characters; *size becomes its length.
template <class C>
LONG CopyName(const std::basic_string<C>& name, C* buffer, DWORD* size) {
    // The buffer must have room for the terminator: a name of 5 characters needs *size to be at
    // least 6, and *size is 5 afterwards. When it does not fit, the buffer and *size are left
    // unchanged.
    if (name.size() >= *size) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(C));
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Splits the 64-bit time into its halves: 0x0123456789ABCDEF gives low 0x89ABCDEF and high
// 0x01234567. A null out is allowed because callers may not want the time.
void SetFileTime(PFILETIME out, int64_t value) {
    if (!out) return;
    out->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFF);
    out->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
}

// Reports an empty class name. The terminator is written unless the caller gave a length of 0,
// which means there is no room even for that; a missing length is taken as room for one character.
template <class C>
void EmptyClass(C* cls, LPDWORD clsLen) {
    if (cls && (!clsLen || *clsLen > 0)) cls[0] = 0;
    if (clsLen) *clsLen = 0;
}

template <class C>
LONG EnumKeyCore(HKEY hKey, DWORD index, C* name, LPDWORD nameLen, C* cls, LPDWORD clsLen,
                 PFILETIME lastWrite) {
    if (!name || !nameLen) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG e = Resolve(hKey, &key)) return e;
    if (LONG e = Require(key, KEY_ENUMERATE_SUB_KEYS)) return e;
    std::string found;
    int64_t time = 0;
    if (LONG e = Registry().EnumKey(key.id, index, &found, &time)) return e;
    // The name is converted before its size is checked, so the caller's length is compared in the
    // caller's own characters. If it does not fit, the class and time outputs are not touched.
    if (LONG e = CopyName(Chars<C>::Out(found), name, nameLen)) return e;
    EmptyClass(cls, clsLen);
    SetFileTime(lastWrite, time);
    return ERROR_SUCCESS;
}

// Each output pointer may be null. Nothing is written until the handle, the access right and the
// store query have all succeeded. Class and security descriptor sizes are reported as 0.
template <class C>
LONG QueryInfoCore(HKEY hKey, C* cls, LPDWORD clsLen, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                   LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                   LPDWORD maxValueLen, LPDWORD securityDescriptor, PFILETIME lastWrite) {
    OpenKey key;
    if (LONG e = Resolve(hKey, &key)) return e;
    if (LONG e = Require(key, KEY_QUERY_VALUE)) return e;
    KeyInfo info;
    if (LONG e = Registry().QueryInfo(key.id, &info)) return e;
    EmptyClass(cls, clsLen);
    // Name lengths are in characters, which code page 1252 keeps one for one; data sizes are
    // the stored sizes, enough for either form of a string.
    if (subKeys) *subKeys = info.subKeys;
    if (maxSubKeyLen) *maxSubKeyLen = info.maxSubKeyLen;
    if (maxClassLen) *maxClassLen = 0;
    if (values) *values = info.values;
    if (maxValueNameLen) *maxValueNameLen = info.maxValueNameLen;
    if (maxValueLen) *maxValueLen = info.maxValueData;
    if (securityDescriptor) *securityDescriptor = 0;
    SetFileTime(lastWrite, info.lastWrite);
    return ERROR_SUCCESS;
}

}  // namespace

// Used by the value functions' RegSetValue, which creates its subkey as RegCreateKey does.
LONG CreateSubKey(const OpenKey& base, const std::string& subKey, KeyId* id) {
    bool created;
    return CreateIn(base, subKey, false, id, &created);
}

}  // namespace zel::reg

using namespace zel::reg;

extern "C" {

// Closing a predefined key succeeds without doing anything, as it has no entry in the handle
// table.
LONG WINAPI RegCloseKey(HKEY hKey) {
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    auto handle = reinterpret_cast<HANDLE>(hKey);
    // The type is checked first so that a handle to some other kind of object is reported as
    // invalid instead of being closed.
    if (!zel::HandleTable::Get().LookupAs<KeyObject>(handle)) return ERROR_INVALID_HANDLE;
    return zel::HandleTable::Get().Close(handle) ? LONG(ERROR_SUCCESS) : LONG(ERROR_INVALID_HANDLE);
}

// Nothing is left to write, so the result only says whether hKey is valid.
LONG WINAPI RegFlushKey(HKEY hKey) {
    // Every change is committed to the database when it is made.
    OpenKey key;
    return Guarded([&] { return Resolve(hKey, &key); });
}

// The type of lpSubKey selects the template's character type, so the A and W forms share one body.
// In OpenOrCreateOld, false means open only and true means create if missing.
LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return Guarded([&] { return OpenOrCreateOld(hKey, lpSubKey, phkResult, false); });
}
LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    return Guarded([&] { return OpenOrCreateOld(hKey, lpSubKey, phkResult, false); });
}

// The name is converted inside the lambda, so a failed allocation there also becomes an error code
// and does not escape as an exception. The unnamed reserved argument is ignored.
LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return Guarded([&] { return OpenCore(hKey, NameA(lpSubKey), samDesired, phkResult); });
}
LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return Guarded([&] { return OpenCore(hKey, NameW(lpSubKey), samDesired, phkResult); });
}

LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return Guarded([&] { return OpenOrCreateOld(hKey, lpSubKey, phkResult, true); });
}
LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    return Guarded([&] { return OpenOrCreateOld(hKey, lpSubKey, phkResult, true); });
}

// The reserved argument, the class name and the security attributes are accepted but have no
// effect.
LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD dwOptions,
                            REGSAM samDesired, const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
    return Guarded([&] {
        return CreateCore(hKey, NameA(lpSubKey), dwOptions, samDesired, phkResult, lpdwDisposition);
    });
}
LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions,
                            REGSAM samDesired, const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
    return Guarded([&] {
        return CreateCore(hKey, NameW(lpSubKey), dwOptions, samDesired, phkResult, lpdwDisposition);
    });
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    return Guarded([&] { return DeleteCore(hKey, lpSubKey); });
}
LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    return Guarded([&] { return DeleteCore(hKey, lpSubKey); });
}

// The character type is written out because it cannot be deduced from the null class pointer.
// cchName is this function's own copy, so the length stored through its address is lost; the
// caller relies on the terminator.
LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    return Guarded([&] {
        return EnumKeyCore<char>(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr);
    });
}
LONG WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
    return Guarded([&] {
        return EnumKeyCore<char16_t>(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr);
    });
}

// Unlike RegEnumKeyA, this hands the caller's own length pointer on, so the name's length without
// terminator comes back through it.
LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD,
                          LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    return Guarded([&] {
        return EnumKeyCore(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass,
                           lpftLastWriteTime);
    });
}
LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
                          LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    return Guarded([&] {
        return EnumKeyCore(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass,
                           lpftLastWriteTime);
    });
}

// The type of lpClass selects the character form, and a null LPSTR still does so. The reserved
// argument between the class length and the subkey count is dropped here.
LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                             LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
    return Guarded([&] {
        return QueryInfoCore(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen,
                             lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                             lpcbSecurityDescriptor, lpftLastWriteTime);
    });
}
LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                             LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
    return Guarded([&] {
        return QueryInfoCore(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen,
                             lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                             lpcbSecurityDescriptor, lpftLastWriteTime);
    });
}

}  // extern "C"
