// Text conversions shared by the platform modules: the ANSI code page (1252), UTF-16 and the
// UTF-8 that the host file system and the platform's internals use.
#pragma once
#include <winnt.h>

#include <string>
#include <string_view>

namespace zel::text {

ZEL_API std::u16string AnsiToWide(std::string_view ansi);
// Characters that code page 1252 cannot hold become '?'; *lossy is set when that happens.
ZEL_API std::string WideToAnsi(std::u16string_view wide, bool* lossy = nullptr);
// Ill-formed input (a lone surrogate; an invalid, overlong or truncated UTF-8 sequence)
// becomes U+FFFD, one for each bad unit or byte; *invalid tells whether that happened.
ZEL_API std::string WideToUtf8(std::u16string_view wide, bool* invalid = nullptr);
ZEL_API std::u16string Utf8ToWide(std::string_view utf8, bool* invalid = nullptr);
ZEL_API std::string AnsiToUtf8(std::string_view ansi);
ZEL_API std::string Utf8ToAnsi(std::string_view utf8);

// Length of a zero-terminated wide string.
ZEL_API size_t WideLength(const char16_t* s);

// Case folding as Windows does it for names (registry keys, paths, INI sections): simple
// upper-casing of each UTF-16 unit, which covers ASCII and Latin-1.
ZEL_API char16_t FoldUpper(char16_t c);
ZEL_API std::u16string FoldUpper(std::u16string_view s);
ZEL_API std::string FoldUpperUtf8(std::string_view utf8);
ZEL_API bool EqualNoCase(std::string_view utf8a, std::string_view utf8b);
ZEL_API int CompareNoCase(std::string_view utf8a, std::string_view utf8b);

}  // namespace zel::text
