// lstr functions and the case-aware comparison behind them.
#include <windows.h>

#include "zel/strings.h"
#include "zel/text.h"

namespace zel::strings {

// Compare folds both sides through this, so what counts as a case pair is decided by FoldUpper
// alone.
char16_t ToUpper(char16_t c) {
    return text::FoldUpper(c);
}

// Works by range: A to Z and 0xC0 to 0xDE lie 32 below their small letters, except 0xD7, the
// multiplication sign, which has no case. 0x178 pairs with 0xFF outside its block.
char16_t ToLower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    // From 0x100 to 0x17F capitals sit just before their small letters, so c is a capital when its
    // successor folds back to it: 0x100 gives 0x101.
    if (c >= 0x100 && c < 0x180 && c + 1 < 0x180 && ToUpper(static_cast<char16_t>(c + 1)) == c)
        return c + 1;
    return c;
}

// Letters decide first, then length, then case. "A" against "ab" is -1 by length, although the
// capital alone would have given 1.
int Compare(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    size_t n = std::min(a.size(), b.size());
    int caseOrder = 0;
    for (size_t i = 0; i < n; ++i) {
        char16_t x = ToUpper(a[i]), y = ToUpper(b[i]);
        if (x != y) return x < y ? -1 : 1;
        // Only the first case difference is kept, and the small letter sorts first: "a" against
        // "A" gives -1.
        if (!caseOrder && a[i] != b[i]) caseOrder = (a[i] == ToLower(a[i])) ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return ignoreCase ? 0 : caseOrder;
}

}  // namespace zel::strings

namespace {

// Null reads as empty, so a null string compares equal to "" and below any longer one.
std::u16string_view Wide(LPCWSTR s) {
    return s ? std::u16string_view(s) : std::u16string_view();
}
std::u16string Ansi(LPCSTR s) {
    return s ? zel::text::AnsiToWide(s) : std::u16string();
}

template <class Char>
Char* CopyN(Char* dst, const Char* src, int max) {
    if (!dst || !src) return nullptr;
    // There is no room even for the terminator, so dst is left untouched.
    if (max <= 0) return dst;
    int i = 0;
    // The limit counts the terminator: "hello" with max 4 leaves "hel".
    for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

template <class Char>
Char* Copy(Char* dst, const Char* src) {
    if (!dst || !src) return nullptr;
    Char* d = dst;
    while ((*d++ = *src++)) {
    }
    return dst;
}

template <class Char>
Char* Cat(Char* dst, const Char* src) {
    if (!dst || !src) return nullptr;
    Char* d = dst;
    while (*d) ++d;
    // The copy starts on the old terminator and brings its own.
    Copy(d, src);
    return dst;
}

}  // namespace

extern "C" {

int WINAPI lstrlenA(LPCSTR s) {
    return s ? static_cast<int>(strlen(s)) : 0;
}
int WINAPI lstrlenW(LPCWSTR s) {
    return static_cast<int>(zel::text::WideLength(s));
}
LPSTR WINAPI lstrcpyA(LPSTR dst, LPCSTR src) {
    return Copy(dst, src);
}
LPWSTR WINAPI lstrcpyW(LPWSTR dst, LPCWSTR src) {
    return Copy(dst, src);
}
LPSTR WINAPI lstrcpynA(LPSTR dst, LPCSTR src, int max) {
    return CopyN(dst, src, max);
}
LPWSTR WINAPI lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
    return CopyN(dst, src, max);
}
LPSTR WINAPI lstrcatA(LPSTR dst, LPCSTR src) {
    return Cat(dst, src);
}
LPWSTR WINAPI lstrcatW(LPWSTR dst, LPCWSTR src) {
    return Cat(dst, src);
}

int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
    return zel::strings::Compare(Ansi(a), Ansi(b), false);
}
int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) {
    return zel::strings::Compare(Wide(a), Wide(b), false);
}
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
    return zel::strings::Compare(Ansi(a), Ansi(b), true);
}
int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) {
    return zel::strings::Compare(Wide(a), Wide(b), true);
}

}  // extern "C"
