// Open keys as handles: each open key is a kernel object in the process handle table that
// remembers its key and the access it was opened for; the predefined keys are resolved to
// the stored keys they stand for.
#pragma once
#include <windows.h>

#include <string>

#include "zel/object.h"
#include "zel/registry.h"
#include "zel/text.h"

namespace zel::reg {

class KeyObject final : public KObject {
  public:
    explicit KeyObject(KeyId id) : id_(id) {}
    const char* TypeName() const override { return "Key"; }
    KeyId id() const { return id_; }

  private:
    KeyId id_;
};

struct OpenKey {
    KeyId id = 0;
    DWORD access = 0;
};

// The key behind hKey: ERROR_INVALID_HANDLE for anything that is not an open key or a
// predefined key.
LONG Resolve(HKEY hKey, OpenKey* key);
// A new handle to key with the given access (generic rights mapped to key rights).
HKEY NewHandle(KeyId key, REGSAM access);
// Requested rights as key rights.
DWORD MapAccess(REGSAM access);
// ERROR_ACCESS_DENIED unless the key was opened with every right in needed.
inline LONG Require(const OpenKey& key, DWORD needed) {
    return (key.access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Opens subKey below base, creating missing keys (needs KEY_CREATE_SUB_KEY on base then).
LONG CreateSubKey(const OpenKey& base, const std::string& subKey, KeyId* id);

// Runs the body of an entry point: no C++ exception crosses the API, an allocation failure
// is reported as Windows reports it.
template <class F>
LONG Guarded(F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Names as the platform keeps them (UTF-8); a null name is the empty name.
std::string NameW(LPCWSTR name);
std::string NameA(LPCSTR name);

}  // namespace zel::reg

namespace zel::reg {

// The name conversions of the A (code page 1252) and W (UTF-16) entry points.
template <class C>
struct Chars;
template <>
struct Chars<char> {
    static std::string In(const char* s) { return NameA(s); }
    static std::string Out(const std::string& utf8) { return text::Utf8ToAnsi(utf8); }
    static constexpr bool kAnsi = true;
};
template <>
struct Chars<char16_t> {
    static std::string In(const char16_t* s) { return NameW(s); }
    static std::u16string Out(const std::string& utf8) { return text::Utf8ToWide(utf8); }
    static constexpr bool kAnsi = false;
};

}  // namespace zel::reg
