#include "zel/printf.h"

#include "zel/text.h"

namespace zel::fmt {

bool Spec::IsInteger() const {
    switch (conversion) {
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

bool Spec::WideArgument(bool wideFunction) const {
    if (size == Short) return false;
    if (size == Long) return true;
    bool own = conversion == 's' || conversion == 'c';
    return own ? wideFunction : !wideFunction;
}

size_t ParseSpec(std::u16string_view t, Spec& spec) {
    spec = Spec{};
    size_t i = 0;
    for (; i < t.size(); ++i) {
        char16_t c = t[i];
        if (c == u'-')
            spec.left = true;
        else if (c == u'+')
            spec.plus = true;
        else if (c == u' ')
            spec.space = true;
        else if (c == u'#')
            spec.alternate = true;
        else if (c == u'0')
            spec.zero = true;
        else
            break;
    }
    if (i < t.size() && t[i] == u'*') {
        spec.widthFromArgument = true;
        ++i;
    } else {
        for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i)
            spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + (t[i] - u'0');
    }
    if (i < t.size() && t[i] == u'.') {
        ++i;
        spec.precision = 0;
        if (i < t.size() && t[i] == u'*') {
            spec.precisionFromArgument = true;
            ++i;
        } else {
            for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i)
                spec.precision = spec.precision * 10 + (t[i] - u'0');
        }
    }
    std::u16string_view rest = t.substr(i);
    if (rest.starts_with(u"I64") || rest.starts_with(u"ll")) {
        spec.size = Spec::LongLong;
        i += rest[0] == u'I' ? 3 : 2;
    } else if (rest.starts_with(u"I32")) {
        i += 3;
    } else if (!rest.empty() && (rest[0] == u'l' || rest[0] == u'w')) {
        spec.size = Spec::Long;
        ++i;
    } else if (!rest.empty() && rest[0] == u'h') {
        spec.size = Spec::Short;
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
            spec.conversion = static_cast<char>(t[i]);
            return i + 1;
        default:
            return 0;
    }
}

namespace {

std::u16string Pad(const Spec& spec, std::u16string body, size_t signLength = 0) {
    if (spec.width < 0 || body.size() >= static_cast<size_t>(spec.width)) return body;
    size_t fill = spec.width - body.size();
    if (spec.left) return body + std::u16string(fill, u' ');
    bool zeros = spec.zero && !(spec.IsInteger() && spec.precision >= 0);
    if (zeros) return body.insert(signLength, std::u16string(fill, u'0'));
    return std::u16string(fill, u' ') + body;
}

}  // namespace

std::u16string FormatInteger(const Spec& spec, uint64_t value) {
    bool is64 = spec.Is64Bit();
    bool negative = false;
    uint64_t magnitude;
    switch (spec.conversion) {
        case 'd':
        case 'i': {
            int64_t v = is64 ? static_cast<int64_t>(value)
                             : (spec.size == Spec::Short ? static_cast<int16_t>(value)
                                                         : static_cast<int32_t>(value));
            negative = v < 0;
            magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            break;
        }
        default:
            magnitude = is64 ? value
                             : (spec.size == Spec::Short ? static_cast<uint16_t>(value)
                                                         : static_cast<uint32_t>(value));
    }
    unsigned base = 10;
    const char16_t* digits = u"0123456789abcdef";
    if (spec.conversion == 'x') base = 16;
    if (spec.conversion == 'X' || spec.conversion == 'p') {
        base = 16;
        digits = u"0123456789ABCDEF";
    }
    if (spec.conversion == 'o') base = 8;
    std::u16string number;
    for (uint64_t v = magnitude; v; v /= base) number.insert(number.begin(), digits[v % base]);
    int minimum = spec.conversion == 'p' ? 16 : (spec.precision >= 0 ? spec.precision : 1);
    if (number.size() < static_cast<size_t>(minimum))
        number.insert(0, minimum - number.size(), u'0');
    std::u16string prefix;
    if (negative)
        prefix = u"-";
    else if ((spec.conversion == 'd' || spec.conversion == 'i') && spec.plus)
        prefix = u"+";
    else if ((spec.conversion == 'd' || spec.conversion == 'i') && spec.space)
        prefix = u" ";
    if (spec.alternate && magnitude) {
        if (spec.conversion == 'x') prefix = u"0x";
        if (spec.conversion == 'X') prefix = u"0X";
        if (spec.conversion == 'o' && number[0] != u'0') prefix = u"0";
    }
    return Pad(spec, prefix + number, prefix.size());
}

std::u16string FormatString(const Spec& spec, std::u16string_view value) {
    if (spec.precision >= 0 && value.size() > static_cast<size_t>(spec.precision))
        value = value.substr(0, spec.precision);
    return Pad(spec, std::u16string(value));
}

std::u16string FormatChar(const Spec& spec, char16_t value) {
    return Pad(spec, std::u16string(1, value));
}

std::u16string StringArgument(const Spec& spec, bool wideFunction, const void* pointer) {
    if (!pointer) return u"(null)";
    if (spec.WideArgument(wideFunction))
        return std::u16string(static_cast<const char16_t*>(pointer));
    return text::AnsiToWide(static_cast<const char*>(pointer));
}

char16_t CharArgument(const Spec& spec, bool wideFunction, uint32_t value) {
    if (spec.WideArgument(wideFunction)) return static_cast<char16_t>(value);
    char c = static_cast<char>(value);
    return text::AnsiToWide(std::string_view(&c, 1))[0];
}

}  // namespace zel::fmt
