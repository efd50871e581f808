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

struct Spec {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    bool widthFromArgument = false, precisionFromArgument = false;
    enum Size { Default, Short, Long, LongLong } size = Default;
    char conversion = 0;  // d i u x X o c C s S p

    bool IsInteger() const;
    bool IsString() const { return conversion == 's' || conversion == 'S'; }
    bool IsChar() const { return conversion == 'c' || conversion == 'C'; }
    // Whether a string or character argument is wide, given the width of the calling function:
    // plain s/c take the function's own width, S/C the other one, h and l force 8- or 16-bit.
    bool WideArgument(bool wideFunction) const;
    bool Is64Bit() const { return size == LongLong || conversion == 'p'; }
};

// Parses the conversion that follows a '%' (flags, width, precision, size, conversion
// character). Returns the number of units read, or 0 when there is no valid conversion.
ZEL_API size_t ParseSpec(std::u16string_view text, Spec& spec);

// One converted value, padded to the spec's width.
ZEL_API std::u16string FormatInteger(const Spec& spec, uint64_t value);
ZEL_API std::u16string FormatString(const Spec& spec, std::u16string_view value);
ZEL_API std::u16string FormatChar(const Spec& spec, char16_t value);
// A string argument as the spec reads it (an 8-bit string is code page 1252); "(null)" for null.
ZEL_API std::u16string StringArgument(const Spec& spec, bool wideFunction, const void* pointer);
ZEL_API char16_t CharArgument(const Spec& spec, bool wideFunction, uint32_t value);

}  // namespace zel::fmt
