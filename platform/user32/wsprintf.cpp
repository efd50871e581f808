// wsprintf and wvsprintf: printf formatting with the Windows rules (no floating point, a
// 1024-character buffer at most, %s of the function's own width and %S of the other one).
#include <windows.h>

#include <string>

#include "zel/printf.h"
#include "zel/text.h"

namespace {

// Expands the format in UTF-16 for both widths: the ANSI entry widens the format, runs Format and
// narrows the result, while the variadic entries gather their arguments and forward them. The
// output buffer's size is not passed in, so the limit here is the sole bound, and a caller must
// provide room for 1024 characters unless it knows the result is shorter.
constexpr size_t kMaxOutput = 1024;  // characters, with the terminator

std::u16string Format(std::u16string_view t, va_list args, bool wide) {
    std::u16string out;
    for (size_t i = 0; i < t.size() && out.size() < kMaxOutput;) {
        if (t[i] != u'%') {
            out += t[i++];
            continue;
        }
        ++i;
        zel::fmt::Conversion conv;
        size_t used = zel::fmt::ParseConversion(t.substr(i), conv);
        // A lone "%" at the end of the format adds nothing.
        if (!used) {
            // "%%" and any character that starts no conversion stand for themselves.
            if (i < t.size()) out += t[i++];
            continue;
        }
        i += used;
        // Arguments are taken in the order width, precision, value; another order would shift
        // those that follow.
        if (conv.widthFromArgument) zel::fmt::SetWidthArgument(conv, va_arg(args, int));
        if (conv.precisionFromArgument) zel::fmt::SetPrecisionArgument(conv, va_arg(args, int));
        if (conv.IsString()) {
            const void* p = va_arg(args, const void*);
            out += zel::fmt::FormatString(conv, zel::fmt::StringArgument(conv, wide, p));
        } else if (conv.IsChar()) {
            unsigned value = va_arg(args, unsigned);
            out += zel::fmt::FormatChar(conv, zel::fmt::CharArgument(conv, wide, value));
        } else if (conv.Is64Bit()) {
            // A 64-bit value must be read at its full size, or later arguments would be read from
            // the wrong place.
            out += zel::fmt::FormatInteger(conv, va_arg(args, uint64_t));
        } else {
            out += zel::fmt::FormatInteger(conv, va_arg(args, unsigned));
        }
    }
    // The loop checks the length between steps, so one long string can overshoot; this leaves room
    // for the terminator.
    if (out.size() > kMaxOutput - 1) out.resize(kMaxOutput - 1);
    return out;
}

template <class Char>
int Store(const std::basic_string<Char>& text, Char* out) {
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return static_cast<int>(text.size());
}

}  // namespace

extern "C" {

int WINAPI wvsprintfA(LPSTR out, LPCSTR format, va_list args) {
    if (!out || !format) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string text = zel::text::WideToAnsi(Format(zel::text::AnsiToWide(format), args, false));
    // Cut again because narrowing can lengthen the text: 1000 double-byte characters become 2000
    // bytes.
    if (text.size() > kMaxOutput - 1) text.resize(kMaxOutput - 1);
    return Store(text, out);
}

int WINAPI wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) {
    if (!out || !format) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Store(Format(format, args, true), out);
}

int WINAPIV wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(out, format, args);
    va_end(args);
    return n;
}

int WINAPIV wsprintfW(LPWSTR out, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfW(out, format, args);
    va_end(args);
    return n;
}

}  // extern "C"
