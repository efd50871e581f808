// Character helpers: stepping through strings and case conversion. ANSI text is code page
// 1252, one byte per character; case follows the Latin letters of 1252 and Unicode.
#include <windows.h>

#include <string>

#include "zel/strings.h"
#include "zel/text.h"

namespace {

using zel::strings::ToLower;
using zel::strings::ToUpper;

// Maps and classifies characters one unit at a time, so a string never changes its length and can
// be converted in place. The ANSI functions widen each byte, use the same wide tables as the
// Unicode ones and, for case mapping, narrow the result again.
char16_t Widen(char c) {
    return zel::text::AnsiToWide(std::string_view(&c, 1))[0];
}

// A case mapping that stays within code page 1252 (every 1252 letter's partner is in 1252).
char MapAnsi(char c, char16_t (*map)(char16_t)) {
    std::string back = zel::text::WideToAnsi(std::u16string(1, map(Widen(c))));
    // A result that has no single byte in the code page comes back as '?', and then the original
    // character is kept.
    return back.size() == 1 && back[0] != '?' ? back[0] : c;
}

// A pointer argument whose high word is zero carries a single character instead of a string.
bool IsCharacter(const void* p) {
    // Null also counts as a character, with value 0, so the case functions return it without
    // looking for a string.
    return (reinterpret_cast<uintptr_t>(p) >> 16) == 0;
}

template <class Char, class Map>
DWORD MapBuffer(Char* s, DWORD count, Map map) {
    if (!s) return 0;
    // The count alone decides the end, so zero characters inside the buffer do not stop the
    // conversion.
    for (DWORD i = 0; i < count; ++i) s[i] = map(s[i]);
    return count;
}

char UpperA(char c) {
    return MapAnsi(c, ToUpper);
}
char LowerA(char c) {
    return MapAnsi(c, ToLower);
}

bool IsAlpha(char16_t c) {
    if (ToUpper(c) != c || ToLower(c) != c) return true;
    // These code points count as letters even where both case mappings leave them unchanged.
    return c == 0xAA || c == 0xB5 || c == 0xBA || c == 0xDF || c == 0x138 || c == 0x149;
}

bool IsLower(char16_t c) {
    return ToUpper(c) != c || c == 0xDF || c == 0xAA || c == 0xBA;
}

}  // namespace

extern "C" {

LPSTR WINAPI CharNextA(LPCSTR s) {
    // Stays on the terminator instead of stepping past it, and a null pointer stays null.
    return const_cast<LPSTR>(s && *s ? s + 1 : s);
}
LPWSTR WINAPI CharNextW(LPCWSTR s) {
    return const_cast<LPWSTR>(s && *s ? s + 1 : s);
}
LPSTR WINAPI CharPrevA(LPCSTR start, LPCSTR current) {
    // Never moves before the start of the string.
    return const_cast<LPSTR>(current > start ? current - 1 : start);
}
LPWSTR WINAPI CharPrevW(LPCWSTR start, LPCWSTR current) {
    return const_cast<LPWSTR>(current > start ? current - 1 : start);
}

LPSTR WINAPI CharUpperA(LPSTR s) {
    // The result passes through unsigned char so that a byte such as 0xC9 comes back as 0xC9 and
    // is not sign-extended into the upper bits.
    if (IsCharacter(s))
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(
            static_cast<unsigned char>(UpperA(static_cast<char>(reinterpret_cast<uintptr_t>(s))))));
    MapBuffer(s, static_cast<DWORD>(strlen(s)), UpperA);
    return s;
}
LPSTR WINAPI CharLowerA(LPSTR s) {
    if (IsCharacter(s))
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(
            static_cast<unsigned char>(LowerA(static_cast<char>(reinterpret_cast<uintptr_t>(s))))));
    MapBuffer(s, static_cast<DWORD>(strlen(s)), LowerA);
    return s;
}
LPWSTR WINAPI CharUpperW(LPWSTR s) {
    if (IsCharacter(s))
        return reinterpret_cast<LPWSTR>(
            static_cast<uintptr_t>(ToUpper(static_cast<char16_t>(reinterpret_cast<uintptr_t>(s)))));
    MapBuffer(s, static_cast<DWORD>(zel::text::WideLength(s)), ToUpper);
    return s;
}
LPWSTR WINAPI CharLowerW(LPWSTR s) {
    if (IsCharacter(s))
        return reinterpret_cast<LPWSTR>(
            static_cast<uintptr_t>(ToLower(static_cast<char16_t>(reinterpret_cast<uintptr_t>(s)))));
    MapBuffer(s, static_cast<DWORD>(zel::text::WideLength(s)), ToLower);
    return s;
}

DWORD WINAPI CharUpperBuffA(LPSTR s, DWORD n) {
    return MapBuffer(s, n, UpperA);
}
DWORD WINAPI CharLowerBuffA(LPSTR s, DWORD n) {
    return MapBuffer(s, n, LowerA);
}
DWORD WINAPI CharUpperBuffW(LPWSTR s, DWORD n) {
    return MapBuffer(s, n, ToUpper);
}
DWORD WINAPI CharLowerBuffW(LPWSTR s, DWORD n) {
    return MapBuffer(s, n, ToLower);
}

BOOL WINAPI IsCharAlphaW(WCHAR c) {
    return IsAlpha(c);
}
BOOL WINAPI IsCharAlphaA(CHAR c) {
    return IsAlpha(Widen(c));
}
BOOL WINAPI IsCharAlphaNumericW(WCHAR c) {
    // Only the digits 0 to 9 are added to the letters; other Unicode digits do not count.
    return IsAlpha(c) || (c >= u'0' && c <= u'9');
}
BOOL WINAPI IsCharAlphaNumericA(CHAR c) {
    return IsCharAlphaNumericW(Widen(c));
}
BOOL WINAPI IsCharUpperW(WCHAR c) {
    // A character is upper case when it has a different lower-case form, so digits and signs are
    // not.
    return ToLower(c) != c;
}
BOOL WINAPI IsCharUpperA(CHAR c) {
    return IsCharUpperW(Widen(c));
}
BOOL WINAPI IsCharLowerW(WCHAR c) {
    return IsLower(c);
}
BOOL WINAPI IsCharLowerA(CHAR c) {
    return IsCharLowerW(Widen(c));
}

}  // extern "C"
