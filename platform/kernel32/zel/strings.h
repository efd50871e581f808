// String comparison shared by lstrcmp, CompareString and the user32 helpers.
#pragma once
#include <windows.h>

#include <string_view>

namespace zel::strings {

// Compares as Windows word order does for plain text, simplified: characters first without
// regard to case, then, at the first place that differs only in case, lower case first.
// With ignoreCase the second step is skipped. Returns -1, 0 or 1.
ZEL_API int Compare(std::u16string_view a, std::u16string_view b, bool ignoreCase);

// Case mapping of one UTF-16 unit for Latin-1 and Latin Extended-A.
ZEL_API char16_t ToUpper(char16_t c);
ZEL_API char16_t ToLower(char16_t c);

}  // namespace zel::strings
