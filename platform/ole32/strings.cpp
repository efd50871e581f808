// Identifier strings: GUIDs in braces, ProgIDs, and the registry reads behind them.
#include <stdlib.h>

#include <random>

#include "apartment.h"
#include "classreg.h"

namespace zel::ole32 {
namespace {

// Converts GUIDs to and from their 38-character braced text and resolves ProgIDs through the
// default values of keys under HKEY_CLASSES_ROOT. The exported functions check their pointers,
// then go through shared helpers: one formatter, one strict parser and one registry reader, whose
// failures they turn into their own result codes. Strings handed back through an LPOLESTR* come
// from the task allocator, so the caller releases them with CoTaskMemFree. Where a parse or lookup
// fails, the exported function sets its GUID output to GUID_NULL.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Does no bounds check, so the caller must already know that at + digits lies within the text.
// *out stays unchanged when a character is not a hex digit.
bool Hex(std::u16string_view text, size_t at, size_t digits, uint64_t* out) {
    uint64_t v = 0;
    for (size_t i = 0; i < digits; ++i) {
        int d = HexDigit(text[at + i]);
        if (d < 0) return false;
        v = (v << 4) | unsigned(d);
    }
    *out = v;
    return true;
}

}  // namespace

std::u16string GuidText(REFGUID g) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string s = u"{";
    auto put = [&](uint64_t v, int digits) {
        // Takes the highest nibble first and keeps leading zeros: put(0x1F, 4) appends 001F.
        for (int i = digits - 1; i >= 0; --i) s += kDigits[(v >> (4 * i)) & 0xF];
    };
    put(g.Data1, 8);
    s += u'-';
    put(g.Data2, 4);
    s += u'-';
    put(g.Data3, 4);
    s += u'-';
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    s += u'-';
    for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
    s += u'}';
    return s;
}

bool ParseGuid(std::u16string_view t, GUID* out) {
    // The length test must come first, because the indexing after it and in Hex relies on 38
    // characters being there.
    if (t.size() != 38 || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' ||
        t[19] != u'-' || t[24] != u'-')
        return false;
    uint64_t d1, d2, d3, b;
    // Fields collect in a local, so a bad digit near the end cannot leave *out half written.
    GUID g{};
    if (!Hex(t, 1, 8, &d1) || !Hex(t, 10, 4, &d2) || !Hex(t, 15, 4, &d3)) return false;
    g.Data1 = ULONG(d1);
    g.Data2 = USHORT(d2);
    g.Data3 = USHORT(d3);
    // Text offsets of the Data4 bytes; the step from 22 to 25 jumps the dash at 24.
    static const size_t kBytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!Hex(t, kBytes[i], 2, &b)) return false;
        g.Data4[i] = UCHAR(b);
    }
    *out = g;
    return true;
}

// Yields the key's default value as non-empty text, and writes *value only on success. A key that
// cannot be opened is told apart from a value that cannot be used.
HRESULT ReadClassesString(const std::u16string& subkey, std::u16string* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return REGDB_E_KEYMISSING;
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
    std::u16string text;
    if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size >= 2) {
        // The registry counts bytes: a stored braced GUID with its terminator is 78 bytes, so 39
        // units, and the terminator is stripped further down.
        text.resize(size / 2);
        r = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                             &size);
        text.resize(size / 2);
    } else {
        r = ERROR_INVALID_DATA;
    }
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return REGDB_E_READREGDB;
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    if (type == REG_EXPAND_SZ) {
        // The count includes the terminating null, hence n - 1 below. If expansion fails, the
        // unexpanded text is kept.
        DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
        std::u16string expanded(n, u'\0');
        if (n && ExpandEnvironmentStringsW(text.c_str(), expanded.data(), n)) {
            expanded.resize(n - 1);
            text = expanded;
        }
    }
    if (text.empty()) return REGDB_E_READREGDB;
    *value = std::move(text);
    return S_OK;
}

namespace {

HRESULT CoTaskString(const std::u16string& text, LPOLESTR* out) {
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!p) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = u'\0';
    *out = p;
    return S_OK;
}

HRESULT ProgIdToClsid(std::u16string_view progId, LPCLSID clsid) {
    if (progId.empty() || progId.size() > 39) return CO_E_CLASSSTRING;
    std::u16string value;
    // Leaves clsid untouched on failure, so the callers clear it themselves.
    if (FAILED(ReadClassesString(std::u16string(progId) + u"\\CLSID", &value)) ||
        !ParseGuid(value, clsid))
        return CO_E_CLASSSTRING;
    return S_OK;
}

}  // namespace
}  // namespace zel::ole32

using namespace zel::ole32;

STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < 39) return 0;
    std::u16string s = GuidText(rguid);
    std::copy(s.begin(), s.end(), lpsz);
    lpsz[38] = u'\0';
    return 39;
}

STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    if (!lplpsz) return E_INVALIDARG;
    *lplpsz = nullptr;
    return Guarded([&] { return CoTaskString(GuidText(rclsid), lplpsz); });
}

STDAPI StringFromIID(REFIID riid, LPOLESTR* lplpsz) {
    return StringFromCLSID(riid, lplpsz);
}

STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz || !*lpsz) {
        *pclsid = GUID_NULL;
        return S_OK;
    }
    return Guarded([&]() -> HRESULT {
        std::u16string_view text(lpsz);
        // A leading brace settles the form: a malformed GUID is never retried as a ProgID.
        if (text[0] == u'{') {
            if (ParseGuid(text, pclsid)) return S_OK;
            *pclsid = GUID_NULL;
            return CO_E_CLASSSTRING;
        }
        HRESULT hr = ProgIdToClsid(text, pclsid);
        if (FAILED(hr)) *pclsid = GUID_NULL;
        return hr;
    });
}

STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (!lpiid) return E_INVALIDARG;
    if (!lpsz) {
        *lpiid = GUID_NULL;
        return S_OK;
    }
    if (ParseGuid(lpsz, lpiid)) return S_OK;
    *lpiid = GUID_NULL;
    return E_INVALIDARG;
}

STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    return Guarded([&] {
        HRESULT hr = ProgIdToClsid(lpszProgID, lpclsid);
        if (FAILED(hr)) *lpclsid = GUID_NULL;
        return hr;
    });
}

STDAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    return Guarded([&]() -> HRESULT {
        std::u16string value;
        HRESULT hr = ReadClassesString(u"CLSID\\" + GuidText(clsid) + u"\\ProgID", &value);
        // A registered class that merely lacks a ProgID gets this same result.
        if (FAILED(hr)) return REGDB_E_CLASSNOTREG;
        return CoTaskString(value, lplpszProgID);
    });
}

STDAPI CoCreateGuid(GUID* pguid) {
    if (!pguid) return E_INVALIDARG;
    return Guarded([&] {
        static thread_local std::mt19937_64 engine{std::random_device{}()};
        uint64_t a = engine(), b = engine();
        memcpy(pguid, &a, 8);
        memcpy(reinterpret_cast<BYTE*>(pguid) + 8, &b, 8);
        // For example, 0xABCD becomes 0x4BCD here, and 0xFF becomes 0xBF in the next line.
        pguid->Data3 = USHORT((pguid->Data3 & 0x0FFF) | 0x4000);   // version 4: random
        pguid->Data4[0] = UCHAR((pguid->Data4[0] & 0x3F) | 0x80);  // the standard variant
        return S_OK;
    });
}
