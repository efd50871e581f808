/*
 * Turns single printf conversions and their arguments into UTF-16 text. ParseConversion reads what
 * follows the percent sign into a Conversion, which the other functions take as their
 * instructions. Where it reports a star, the caller passes the argument to SetWidthArgument or
 * SetPrecisionArgument before formatting. StringArgument and CharArgument bring ANSI or wide text
 * to UTF-16, ready for FormatString and FormatChar. The formatters end in Pad, which fills up to
 * the width.
 */
#include "zel/printf.h"

#include <algorithm>

#include "zel/text.h"

namespace zel::fmt {

bool Conversion::IsInteger() const {
    switch (letter) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'p':
            return true;
        default:
            return false;
    }
}

// A size prefix decides first. Without one, 's' and 'c' follow the function's own width and the
// capitals take the opposite, so %S in a wide function reads ANSI text.
bool Conversion::WideArgument(bool wideFunction) const {
    if (size == Short) return false;
    if (size == Long) return true;
    bool own = letter == 's' || letter == 'c';
    return own ? wideFunction : !wideFunction;
}

// Returns the number of units read, or 0 for an unknown letter or a text that ends too soon.
// "-08.3d" gives left, zero, width 8, precision 3 and letter d, and returns 6.
size_t ParseConversion(std::u16string_view t, Conversion& conv) {
    conv = Conversion{};
    size_t i = 0;
    for (; i < t.size(); ++i) {
        char16_t c = t[i];
        if (c == u'-')
            conv.left = true;
        else if (c == u'+')
            conv.plus = true;
        else if (c == u' ')
            conv.space = true;
        else if (c == u'#')
            conv.alternate = true;
        else if (c == u'0')
            conv.zero = true;
        else
            break;
    }
    if (i < t.size() && t[i] == u'*') {
        conv.widthFromArgument = true;
        ++i;
    } else {
        // A negative width means none was given. The cap applies after each digit, so a long row
        // of digits cannot overflow.
        for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i)
            conv.width =
                std::min(kMaxField, (conv.width < 0 ? 0 : conv.width) * 10 + (t[i] - u'0'));
    }
    if (i < t.size() && t[i] == u'.') {
        ++i;
        // A point without digits means precision 0, which is different from no precision.
        conv.precision = 0;
        if (i < t.size() && t[i] == u'*') {
            conv.precisionFromArgument = true;
            ++i;
        } else {
            for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i)
                conv.precision = std::min(kMaxField, conv.precision * 10 + (t[i] - u'0'));
        }
    }
    std::u16string_view rest = t.substr(i);
    // "ll" has to be tested before "l", or its second l would be taken for the letter.
    if (rest.starts_with(u"I64") || rest.starts_with(u"ll")) {
        conv.size = Conversion::LongLong;
        i += rest[0] == u'I' ? 3 : 2;
    } else if (rest.starts_with(u"I32")) {
        i += 3;
    } else if (!rest.empty() && (rest[0] == u'l' || rest[0] == u'w')) {
        conv.size = Conversion::Long;
        ++i;
    } else if (!rest.empty() && rest[0] == u'h') {
        conv.size = Conversion::Short;
        ++i;
    }
    if (i >= t.size()) return 0;
    switch (t[i]) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
        case u'c':
        case u'C':
        case u's':
        case u'S':
        case u'p':
            conv.letter = static_cast<char>(t[i]);
            return i + 1;
        default:
            return 0;
    }
}

// A negative argument means left alignment: -5 sets left and width 5. The 64-bit type lets even
// the lowest 32-bit value be negated.
void SetWidthArgument(Conversion& conv, int64_t width) {
    if (width < 0) {
        conv.left = true;
        width = -width;
    }
    conv.width = static_cast<int>(std::min<int64_t>(width, kMaxField));
}

void SetPrecisionArgument(Conversion& conv, int64_t precision) {
    conv.precision = precision < 0 ? -1 : static_cast<int>(std::min<int64_t>(precision, kMaxField));
}

namespace {

// signLength counts the leading sign or "0x", which zeros must follow: "-42" at width 6 becomes
// "-00042". A body longer than the width is not cut.
std::u16string Pad(const Conversion& conv, std::u16string body, size_t signLength = 0) {
    if (conv.width < 0 || body.size() >= static_cast<size_t>(conv.width)) return body;
    size_t fill = conv.width - body.size();
    if (conv.left) return body + std::u16string(fill, u' ');
    // For integers a given precision already sets the number of digits, so the zero flag then
    // gives way to spaces.
    bool zeros = conv.zero && !(conv.IsInteger() && conv.precision >= 0);
    if (zeros) return body.insert(signLength, std::u16string(fill, u'0'));
    return std::u16string(fill, u' ') + body;
}

}  // namespace

// The value arrives in 64 bits and is cut to the conversion's size first: %hd of 0x1FFFF prints
// -1.
std::u16string FormatInteger(const Conversion& conv, uint64_t value) {
    bool is64 = conv.Is64Bit();
    bool negative = false;
    uint64_t magnitude;
    switch (conv.letter) {
        case 'd':
        case 'i': {
            int64_t v = is64 ? static_cast<int64_t>(value)
                             : (conv.size == Conversion::Short ? static_cast<int16_t>(value)
                                                               : static_cast<int32_t>(value));
            negative = v < 0;
            // Subtracting as unsigned also gives the right magnitude for the lowest 64-bit value,
            // whose negation would overflow.
            magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            break;
        }
        default:
            magnitude = is64 ? value
                             : (conv.size == Conversion::Short ? static_cast<uint16_t>(value)
                                                               : static_cast<uint32_t>(value));
    }
    unsigned base = 10;
    const char16_t* digits = u"0123456789abcdef";
    if (conv.letter == 'x') base = 16;
    if (conv.letter == 'X' || conv.letter == 'p') {
        base = 16;
        digits = u"0123456789ABCDEF";
    }
    if (conv.letter == 'o') base = 8;
    std::u16string number;
    for (uint64_t v = magnitude; v; v /= base) number.insert(number.begin(), digits[v % base]);
    // The loop above yields no digits for zero. The default minimum of 1 makes it "0", while
    // precision 0 leaves it empty.
    int minimum = conv.letter == 'p' ? 16 : (conv.precision >= 0 ? conv.precision : 1);
    if (number.size() < static_cast<size_t>(minimum))
        number.insert(0, minimum - number.size(), u'0');
    std::u16string prefix;
    if (negative)
        prefix = u"-";
    else if ((conv.letter == 'd' || conv.letter == 'i') && conv.plus)
        prefix = u"+";
    else if ((conv.letter == 'd' || conv.letter == 'i') && conv.space)
        prefix = u" ";
    // Zero gets no base prefix. Octal adds its 0 only if the precision has not already put one in
    // front.
    if (conv.alternate && magnitude) {
        if (conv.letter == 'x') prefix = u"0x";
        if (conv.letter == 'X') prefix = u"0X";
        if (conv.letter == 'o' && number[0] != u'0') prefix = u"0";
    }
    return Pad(conv, prefix + number, prefix.size());
}

// Precision is an upper limit here, counted in UTF-16 units: %.3s of "abcdef" gives "abc".
std::u16string FormatString(const Conversion& conv, std::u16string_view value) {
    if (conv.precision >= 0 && value.size() > static_cast<size_t>(conv.precision))
        value = value.substr(0, conv.precision);
    return Pad(conv, std::u16string(value));
}

std::u16string FormatChar(const Conversion& conv, char16_t value) {
    return Pad(conv, std::u16string(1, value));
}

// A null pointer yields ordinary text, which FormatString then cuts and pads like any other.
std::u16string StringArgument(const Conversion& conv, bool wideFunction, const void* pointer) {
    if (!pointer) return u"(null)";
    if (conv.WideArgument(wideFunction))
        return std::u16string(static_cast<const char16_t*>(pointer));
    return text::AnsiToWide(static_cast<const char*>(pointer));
}

char16_t CharArgument(const Conversion& conv, bool wideFunction, uint32_t value) {
    if (conv.WideArgument(wideFunction)) return static_cast<char16_t>(value);
    char c = static_cast<char>(value);
    return text::AnsiToWide(std::string_view(&c, 1))[0];
}

}  // namespace zel::fmt
