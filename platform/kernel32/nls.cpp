// Code pages and locales. The machine is a US English system: ANSI and OEM text are code
// page 1252, and UTF-8 is available as CP_UTF8.
#include <windows.h>

#include <string>

#include "zel/strings.h"
#include "zel/text.h"

namespace zel::nls {
namespace {

// Converts and compares text for the Win32 string calls. Both conversions follow one path: check
// the arguments, resolve the code page, check the flags allowed for it, convert into a temporary
// string, and let StoreResult copy it out or report the size needed. The comparison calls meet in
// CompareStringW, the narrow form widening its input first. The remaining calls answer with
// constants, and nothing here keeps state between calls apart from the last error.
constexpr UINT kAnsiCodePage = 1252;
constexpr LCID kLocale = 0x0409;

// The code page a caller's value stands for; 0 when it is not one this machine has.
UINT Resolve(UINT codePage) {
    // CP_ACP is itself 0, so a 0 passed in is valid and becomes 1252; only a returned 0 means
    // unknown.
    switch (codePage) {
        case CP_ACP:
        case CP_OEMCP:
        case CP_THREAD_ACP:
        case kAnsiCodePage:
            return kAnsiCodePage;
        case CP_UTF8:
            return CP_UTF8;
        default:
            return 0;
    }
}

// Latin Extended-A letters that code page 1252 lacks, written as the nearest 1252 letter
// (mostly the letter without its accent), from U+0100; 0 where 1252 has the letter itself or
// there is no near one.
constexpr char kBestFitLatinA[] =
    "AaAaAaCcCcCcCcDd\xd0"
    "dEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi\0\0JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo"
    "\0\0RrRrRrSsSsSs\0\0TtTtTtUuUuUuUuUuUuWwYy\0ZzZz\0\0s";
// The table is indexed by character minus 0x100, so it needs exactly 128 entries; with the closing
// null that is 0x81 bytes. The embedded nulls count as entries.
static_assert(sizeof(kBestFitLatinA) == 0x81);

// Replaces the characters that have a best fit in code page 1252 by it.
std::u16string BestFit(std::u16string_view w) {
    std::u16string out(w);
    // U+0101 uses index 1 and becomes 'a'; a 0 entry leaves the character as it is. The cast
    // through unsigned char keeps a byte above 0x7F from being sign-extended where char is signed.
    for (auto& c : out)
        if (c >= 0x100 && c < 0x180 && kBestFitLatinA[c - 0x100])
            c = static_cast<unsigned char>(kBestFitLatinA[c - 0x100]);
    return out;
}

template <class Char>
int StoreResult(const std::basic_string<Char>& result, Char* out, int capacity) {
    // Capacity 0 is a size query and writes nothing. A result that does not fit is not copied even
    // in part: 4 units into room for 3 gives 0 and an error.
    if (capacity == 0) return static_cast<int>(result.size());
    if (result.size() > static_cast<size_t>(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(result.begin(), result.end(), out);
    return static_cast<int>(result.size());
}

}  // namespace
}  // namespace zel::nls

using namespace zel::nls;

extern "C" {

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR in, int inLength, LPWSTR out,
                               int outLength) {
    // A null output is accepted only with length 0, as a size query. Input and output must not be
    // the same buffer.
    if (!in || inLength == 0 || inLength < -1 || outLength < 0 || (!out && outLength) ||
        (out && static_cast<const void*>(in) == static_cast<const void*>(out))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cp = Resolve(codePage);
    if (!cp) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // UTF-8 accepts fewer flags than 1252, so the code page has to be resolved before the flags
    // are judged.
    DWORD allowed = cp == CP_UTF8
                        ? MB_ERR_INVALID_CHARS
                        : MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if ((flags & ~allowed) || ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    try {
        // A length of -1 takes in the terminator, so "abc" converts to 4 units and the returned
        // count includes it. An explicit length adds no terminator.
        std::string_view src(in, inLength == -1 ? strlen(in) + 1 : static_cast<size_t>(inLength));
        std::u16string result;
        if (cp == CP_UTF8) {
            bool invalid;
            result = zel::text::Utf8ToWide(src, &invalid);
            // Without this flag invalid input is not an error, and the converter's result is
            // returned as it is.
            if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
        } else {
            result = zel::text::AnsiToWide(src);
        }
        return StoreResult(result, out, outLength);
    } catch (...) {
        // The conversions allocate, and a C++ exception must not leave through this C interface,
        // so it becomes an error code.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR in, int inLength, LPSTR out,
                               int outLength, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (!in || inLength == 0 || inLength < -1 || outLength < 0 || (!out && outLength) ||
        (out && static_cast<const void*>(in) == static_cast<const void*>(out))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cp = Resolve(codePage);
    if (!cp) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cp == CP_UTF8) {
        // UTF-8 has no use for a default character, so passing either argument is an error here,
        // as on Win32.
        if (defaultChar || usedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
    } else if (flags & ~static_cast<DWORD>(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS |
                                           WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    try {
        std::u16string_view src(
            in, inLength == -1 ? zel::text::WideLength(in) + 1 : static_cast<size_t>(inLength));
        std::string result;
        if (cp == CP_UTF8) {
            bool invalid;
            result = zel::text::WideToUtf8(src, &invalid);
            if (invalid && (flags & WC_ERR_INVALID_CHARS)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
        } else {
            bool lossy = false;
            std::u16string fitted;
            // Best fit comes before the conversion, so a letter it replaces does not count as
            // lossy. The view then points into fitted, which must live until the conversion and
            // the loop below are done.
            if (!(flags & WC_NO_BEST_FIT_CHARS)) {
                fitted = BestFit(src);
                src = fitted;
            }
            result = zel::text::WideToAnsi(src, &lossy);
            if (lossy && defaultChar && *defaultChar != '?') {
                // WideToAnsi marks what it could not map with '?'; put the caller's character
                // there instead, telling real question marks apart by the source.
                std::string mapped;
                for (size_t i = 0, k = 0; i < src.size(); ++i, ++k) {
                    bool pair = src[i] >= 0xD800 && src[i] < 0xDC00 && i + 1 < src.size();
                    mapped += (result[k] == '?' && src[i] != u'?') ? *defaultChar : result[k];
                    if (pair) ++i;
                }
                result = mapped;
            }
            // Set on a size query as well, because it is written before StoreResult looks at the
            // capacity.
            if (usedDefaultChar) *usedDefaultChar = lossy ? TRUE : FALSE;
        }
        return StoreResult(result, out, outLength);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

int WINAPI CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int aLength, LPCWSTR b,
                          int bLength) {
    (void)locale;
    if (!a || !b || aLength < -1 || bLength < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & ~static_cast<DWORD>(NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                                    NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | SORT_STRINGSORT)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // Unlike the conversions, -1 here leaves the terminator out, and a length of 0 is a valid
    // empty string.
    std::u16string_view x(a,
                          aLength == -1 ? zel::text::WideLength(a) : static_cast<size_t>(aLength));
    std::u16string_view y(b,
                          bLength == -1 ? zel::text::WideLength(b) : static_cast<size_t>(bLength));
    // Win32 returns 1, 2 and 3 for less, equal and greater and keeps 0 for failure, so equal
    // strings give 0 + 2. Of the accepted flags only NORM_IGNORECASE reaches the comparison.
    return zel::strings::Compare(x, y, flags & NORM_IGNORECASE) + 2;
}

int WINAPI CompareStringA(LCID locale, DWORD flags, LPCSTR a, int aLength, LPCSTR b, int bLength) {
    if (!a || !b || aLength < -1 || bLength < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string x = zel::text::AnsiToWide(
        std::string_view(a, aLength == -1 ? strlen(a) : static_cast<size_t>(aLength)));
    std::u16string y = zel::text::AnsiToWide(
        std::string_view(b, bLength == -1 ? strlen(b) : static_cast<size_t>(bLength)));
    // Flags are checked by the wide call. Explicit lengths keep embedded nulls in the comparison.
    return CompareStringW(locale, flags, x.c_str(), static_cast<int>(x.size()), y.c_str(),
                          static_cast<int>(y.size()));
}

UINT WINAPI GetACP(void) {
    return kAnsiCodePage;
}
UINT WINAPI GetOEMCP(void) {
    return kAnsiCodePage;
}
// Takes actual code page numbers only: CP_ACP gives FALSE here though the conversions accept it.
BOOL WINAPI IsValidCodePage(UINT codePage) {
    return codePage == kAnsiCodePage || codePage == CP_UTF8;
}
// Code page 1252 has one byte per character, so a caller that steps through text with this test
// advances byte by byte.
BOOL WINAPI IsDBCSLeadByte(BYTE) {
    return FALSE;
}
BOOL WINAPI IsDBCSLeadByteEx(UINT, BYTE) {
    return FALSE;
}
LCID WINAPI GetUserDefaultLCID(void) {
    return kLocale;
}
LCID WINAPI GetSystemDefaultLCID(void) {
    return kLocale;
}
LCID WINAPI GetThreadLocale(void) {
    return kLocale;
}
// A language identifier is the low 16 bits of a locale; 0x0409 fits, so the cast loses nothing.
LANGID WINAPI GetUserDefaultLangID(void) {
    return static_cast<LANGID>(kLocale);
}
LANGID WINAPI GetSystemDefaultLangID(void) {
    return static_cast<LANGID>(kLocale);
}

}  // extern "C"
