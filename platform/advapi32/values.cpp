// Reg* functions on values. Strings are kept as UTF-16; the A functions convert string data
// from and to code page 1252 and count sizes in those bytes.
#include <windows.h>

#include <cstring>

#include "keyhandle.h"

namespace zel::reg {
namespace {

// String data of the A functions: one byte per character.
std::vector<uint8_t> ToAnsiBytes(const std::vector<uint8_t>& wide) {
    std::string ansi = text::WideToAnsi(BytesToWide(wide));
    return std::vector<uint8_t>(ansi.begin(), ansi.end());
}

LONG QueryCore(const OpenKey& key, const std::string& name, bool ansi, LPDWORD type, LPBYTE data,
               LPDWORD size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    if (LONG e = Require(key, KEY_QUERY_VALUE)) return e;
    DWORD storedType;
    std::vector<uint8_t> bytes;
    if (LONG e = Registry().QueryValue(key.id, name, &storedType, &bytes)) return e;
    bool isString = IsStringType(storedType);
    if (ansi && isString) bytes = ToAnsiBytes(bytes);
    if (type) *type = storedType;
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, bytes.data(), needed);
    // A string stored without its terminator gets one when the caller's buffer has room.
    if (ansi && isString && *size > needed && (needed == 0 || bytes.back() != 0)) data[needed] = 0;
    *size = needed;
    return ERROR_SUCCESS;
}

LONG SetCore(const OpenKey& key, const std::string& name, DWORD type, const BYTE* data, DWORD size,
             bool ansi) {
    if (LONG e = Require(key, KEY_SET_VALUE)) return e;
    if (!data && size) return ERROR_NOACCESS;
    std::vector<uint8_t> bytes(data, data + size);
    if (ansi && IsStringType(type)) {
        // The A form supplies a missing terminator.
        if (!bytes.empty() && bytes.back() != 0) bytes.push_back(0);
        bytes = WideBytes(text::AnsiToWide(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
    return Registry().SetValue(key.id, name, type, bytes);
}

template <class C>
LONG QueryExCore(HKEY hKey, const C* valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                 LPDWORD size) {
    if (reserved) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG e = Resolve(hKey, &key)) return e;
    return QueryCore(key, Chars<C>::In(valueName), Chars<C>::kAnsi, type, data, size);
}

template <class C>
LONG SetExCore(HKEY hKey, const C* valueName, DWORD type, const BYTE* data, DWORD size) {
    OpenKey key;
    if (LONG e = Resolve(hKey, &key)) return e;
    return SetCore(key, Chars<C>::In(valueName), type, data, size, Chars<C>::kAnsi);
}

// The old form reads a subkey's default value; a key without one reads as an empty string.
template <class C>
LONG QueryOldCore(HKEY hKey, const C* subKey, C* data, PLONG size) {
    OpenKey base;
    if (LONG e = Resolve(hKey, &base)) return e;
    OpenKey key{base.id, KEY_QUERY_VALUE};
    if (subKey && *subKey) {
        if (LONG e = Registry().OpenKey(base.id, Chars<C>::In(subKey), &key.id)) return e;
    }
    DWORD bytes = size ? static_cast<DWORD>(*size) : 0;
    LONG e = QueryCore(key, std::string(), Chars<C>::kAnsi, nullptr, reinterpret_cast<LPBYTE>(data),
                       size ? &bytes : nullptr);
    if (e == ERROR_FILE_NOT_FOUND) {
        bytes = sizeof(C);
        e = ERROR_SUCCESS;
        if (data && size && static_cast<DWORD>(*size) < bytes)
            e = ERROR_MORE_DATA;
        else if (data)
            data[0] = 0;
    }
    if (size) *size = static_cast<LONG>(bytes);
    return e;
}

template <class C>
LONG SetOldCore(HKEY hKey, const C* subKey, DWORD type, const C* data) {
    if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
    OpenKey base;
    if (LONG e = Resolve(hKey, &base)) return e;
    OpenKey key = base;
    if (subKey && *subKey) {
        if (LONG e = CreateSubKey(base, Chars<C>::In(subKey), &key.id)) return e;
        key.access = KEY_SET_VALUE;
    }
    // The length comes from the string; the caller's size is not used.
    size_t length = std::char_traits<C>::length(data) + 1;
    return SetCore(key, std::string(), REG_SZ, reinterpret_cast<const BYTE*>(data),
                   static_cast<DWORD>(length * sizeof(C)), Chars<C>::kAnsi);
}

template <class C>
LONG EnumValueCore(HKEY hKey, DWORD index, C* name, LPDWORD nameLen, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
    if (!name || !nameLen || (data && !size)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG e = Resolve(hKey, &key)) return e;
    if (LONG e = Require(key, KEY_QUERY_VALUE)) return e;
    Value value;
    if (LONG e = Registry().EnumValue(key.id, index, &value)) return e;
    auto converted = Chars<C>::Out(value.name);
    if (converted.size() >= *nameLen) return ERROR_MORE_DATA;
    std::memcpy(name, converted.c_str(), (converted.size() + 1) * sizeof(C));
    *nameLen = static_cast<DWORD>(converted.size());
    if (Chars<C>::kAnsi && IsStringType(value.type)) value.data = ToAnsiBytes(value.data);
    if (type) *type = value.type;
    DWORD needed = static_cast<DWORD>(value.data.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, value.data.data(), needed);
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

template <class C>
LONG DeleteValueCore(HKEY hKey, const C* valueName) {
    OpenKey key;
    if (LONG e = Resolve(hKey, &key)) return e;
    if (LONG e = Require(key, KEY_SET_VALUE)) return e;
    return Registry().DeleteValue(key.id, Chars<C>::In(valueName));
}

}  // namespace
}  // namespace zel::reg

using namespace zel::reg;

extern "C" {

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData) {
    return Guarded(
        [&] { return QueryExCore(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData); });
}
LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData) {
    return Guarded(
        [&] { return QueryExCore(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData); });
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
    return Guarded([&] { return SetExCore(hKey, lpValueName, dwType, lpData, cbData); });
}
LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
    return Guarded([&] { return SetExCore(hKey, lpValueName, dwType, lpData, cbData); });
}

LONG WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
    return Guarded([&] { return QueryOldCore(hKey, lpSubKey, lpData, lpcbData); });
}
LONG WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData) {
    return Guarded([&] { return QueryOldCore(hKey, lpSubKey, lpData, lpcbData); });
}

LONG WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
    return Guarded([&] { return SetOldCore(hKey, lpSubKey, dwType, lpData); });
}
LONG WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD) {
    return Guarded([&] { return SetOldCore(hKey, lpSubKey, dwType, lpData); });
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return Guarded([&] {
        return EnumValueCore(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
    });
}
LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return Guarded([&] {
        return EnumValueCore(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
    });
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return Guarded([&] { return DeleteValueCore(hKey, lpValueName); });
}
LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    return Guarded([&] { return DeleteValueCore(hKey, lpValueName); });
}

}  // extern "C"
