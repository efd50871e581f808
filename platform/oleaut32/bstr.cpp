// BSTR strings: a length-prefixed, null-terminated wide string whose pointer points at the
// first character; the byte length sits in the 32 bits before it.
#include <oleauto.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr size_t kPrefix = sizeof(DWORD);
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

BYTE* Block(BSTR s) {
    return reinterpret_cast<BYTE*>(s) - kPrefix;
}

// A string of `bytes` bytes, copied from `data` when given, else zeroed.
BSTR Allocate(const void* data, UINT bytes) {
    if (bytes > kMaxBytes) return nullptr;
    // Room for the prefix, the bytes and a wide terminator (an odd byte count still ends in one).
    auto* block = static_cast<BYTE*>(malloc(kPrefix + bytes + sizeof(OLECHAR) + 1));
    if (!block) return nullptr;
    DWORD length = bytes;
    memcpy(block, &length, kPrefix);
    if (data)
        memcpy(block + kPrefix, data, bytes);
    else
        memset(block + kPrefix, 0, bytes);
    memset(block + kPrefix + bytes, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

UINT Length(const OLECHAR* s) {
    UINT n = 0;
    while (s[n]) n++;
    return n;
}

}  // namespace

STDAPI_(BSTR) SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return SysAllocStringLen(psz, Length(psz));
}

STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return Allocate(strIn, ui * UINT(sizeof(OLECHAR)));
}

STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return Allocate(psz, len);
}

STDAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr) return FALSE;
    BSTR fresh = SysAllocStringLen(psz, len);
    if (!fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!psz) return FALSE;
    return SysReAllocStringLen(pbstr, psz, Length(psz));
}

STDAPI_(void) SysFreeString(BSTR bstrString) {
    if (bstrString) free(Block(bstrString));
}

STDAPI_(UINT) SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    DWORD length;
    memcpy(&length, Block(bstr), kPrefix);
    return length;
}

STDAPI_(UINT) SysStringLen(BSTR pbstr) {
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}
