// The printf-style conversions that wsprintf and FormatMessage share: flags, width, precision,
// size prefixes (h, l, ll, I64, I32, w) and the integer, character and string conversions. No
// floating point, as neither function has it. Everything is formatted as UTF-16; the ANSI
// entry points convert at their edge.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::fmt {

struct Conversion {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    bool widthFromArgument = false, precisionFromArgument = false;
    enum Size { Default, Short, Long, LongLong } size = Default;
    char letter = 0;  // d i u x X o c C s S p

    bool IsInteger() const;
    bool IsString() const { return letter == 's' || letter == 'S'; }
    bool IsChar() const { return letter == 'c' || letter == 'C'; }
    // Whether a string or character argument is wide, given the width of the calling function:
    // plain s/c take the function's own width, S/C the other one, h and l force 8- or 16-bit.
    bool WideArgument(bool wideFunction) const;
    bool Is64Bit() const { return size == LongLong || letter == 'p'; }
};

// The largest width or precision a conversion takes; larger ones, written in the format or
// passed as arguments, are taken as this. No output of either function can use more: wsprintf
// writes at most 1024 characters and a FormatMessage buffer holds at most 64 KB.
constexpr int kMaxField = 32 * 1024;

// A width or precision passed as an argument ('*'): a negative width means left alignment, a
// negative precision none at all.
ZEL_API void SetWidthArgument(Conversion& conv, int64_t width);
ZEL_API void SetPrecisionArgument(Conversion& conv, int64_t precision);

// Parses the conversion that follows a '%' (flags, width, precision, size, conversion
// character). Returns the number of units read, or 0 when there is no valid conversion.
ZEL_API size_t ParseConversion(std::u16string_view text, Conversion& conv);

// One converted value, padded to the conv's width.
ZEL_API std::u16string FormatInteger(const Conversion& conv, uint64_t value);
ZEL_API std::u16string FormatString(const Conversion& conv, std::u16string_view value);
ZEL_API std::u16string FormatChar(const Conversion& conv, char16_t value);
// A string argument as the conv reads it (an 8-bit string is code page 1252); "(null)" for null.
ZEL_API std::u16string StringArgument(const Conversion& conv, bool wideFunction,
                                      const void* pointer);
ZEL_API char16_t CharArgument(const Conversion& conv, bool wideFunction, uint32_t value);

}  // namespace zel::fmt
