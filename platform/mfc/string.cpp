// The string class's helpers: printf-style formatting for both character widths (numbers
// through the C library, strings and characters converted between widths as Windows does),
// conversions, case and comparison, and strings from the resource modules.
#include <afx.h>
#include <stdio.h>
#include <string.h>

#include <cwctype>

namespace zel::afx {
namespace {

// A plain range test serves both character widths and, unlike isdigit, is defined for negative
// char values.
template <typename T>
bool IsDigit(T c) {
    return c >= '0' && c <= '9';
}

template <typename T>
void AppendAscii(std::basic_string<T>& out, const char* text) {
    // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended when T
    // is char16_t: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; *text; ++text) out += static_cast<T>(static_cast<unsigned char>(*text));
}

// Pads with spaces up to width and never cuts: "ab" at width 5 gets three spaces, before it or,
// with left set, after it. A width of -1 (none given) or one no larger than the value adds
// nothing.
template <typename T>
void AppendPadded(std::basic_string<T>& out, const std::basic_string<T>& value, int width, bool left) {
    size_t pad = width > 0 && static_cast<size_t>(width) > value.size() ? width - value.size() : 0;
    if (!left) out.append(pad, static_cast<T>(' '));
    out += value;
    if (left) out.append(pad, static_cast<T>(' '));
}

// The unnamed first pointer is never read. Its type picks the overload by the wanted result, so
// the Format template can call Convert the same way for either width.
std::basic_string<char> Convert(std::basic_string<char>*, const char16_t* s, size_t n) {
    return Narrow(s, n);
}
std::basic_string<char16_t> Convert(std::basic_string<char16_t>*, const char* s, size_t n) {
    return Widen(s, n);
}

// Walks the format once, copying plain text and rebuilding each numeric specification as a narrow
// one for snprintf. For "%05d" conversion becomes "%05", and "lld" is added at the call.
// Characters and strings bypass snprintf: their width and precision are applied here, so for them
// the 0 flag still pads with spaces. A null format gives an empty result.
template <typename T>
void Format(std::basic_string<T>& out, const T* f, va_list args) {
    using Other = std::conditional_t<std::is_same_v<T, char>, char16_t, char>;
    constexpr bool wideFunction = std::is_same_v<T, char16_t>;
    va_list ap;
    // Reading from a copy leaves the caller's va_list where it was.
    va_copy(ap, args);
    // The output is emptied before anything is read, so neither the format nor a string argument
    // may point into out.
    out.clear();
    while (f && *f) {
        if (*f != '%') {
            out += *f++;
            continue;
        }
        const T* start = f++;
        if (*f == '%') {
            out += *f++;
            continue;
        }
        std::string conversion = "%";
        bool left = false;
        while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '0') {
            if (*f == '-') left = true;
            conversion += static_cast<char>(*f++);
        }
        int width = -1, precision = -1;
        if (*f == '*') {
            width = va_arg(ap, int);
            // A negative width from the argument list means left alignment: "%*d" with -8
            // continues as "%-8". Both left and conversion must learn of it, since strings use the
            // one and numbers the other.
            if (width < 0) left = true, width = -width, conversion += '-';
            ++f;
        } else if (IsDigit(*f)) {
            width = 0;
            while (IsDigit(*f)) width = width * 10 + (*f++ - '0');
        }
        if (width >= 0) conversion += std::to_string(width);
        if (*f == '.') {
            ++f;
            // A point without digits means precision 0. A negative precision taken from the
            // arguments counts as none, because the checks below ask for at least 0.
            precision = 0;
            if (*f == '*') {
                precision = va_arg(ap, int);
                ++f;
            } else {
                while (IsDigit(*f)) precision = precision * 10 + (*f++ - '0');
            }
            if (precision >= 0) conversion += "." + std::to_string(precision);
        }
        // The size prefix decides how much to take from the argument list and is not copied into
        // conversion. "%I64x" therefore reaches snprintf as "%llx".
        enum { Default, Short, Long, LongLong, LongDouble } size = Default;
        if (*f == 'h') {
            size = Short, ++f;
        } else if (*f == 'l') {
            ++f;
            size = Long;
            if (*f == 'l') size = LongLong, ++f;
        } else if (*f == 'w') {
            size = Long, ++f;
        } else if (*f == 'L') {
            size = LongDouble, ++f;
        } else if (*f == 'I' && f[1] == '6' && f[2] == '4') {
            // The tests for "I64" stop at the first mismatch, so they don't read past the format's
            // terminator.
            size = LongLong, f += 3;
        } else if (*f == 'I' && f[1] == '3' && f[2] == '2') {
            size = Default, f += 3;
        } else if (*f == 'z' || *f == 'j' || *f == 't') {
            size = LongLong, ++f;
        }
        T conv = *f;
        // The format ended inside a specification. What was read of it is copied as text, so "50%"
        // comes out unchanged.
        if (!conv) {
            out.append(start, f);
            break;
        }
        ++f;
        char buffer[512];
        switch (conv) {
            case 'd':
            case 'i': {
                // Only LongLong takes 64 bits; Long is read as an int, the 32 bits Windows gives a
                // long. The value is then widened, which is why the conversion is "lld" for every
                // size.
                long long v = size == LongLong ? va_arg(ap, long long) : va_arg(ap, int);
                // A short arrives promoted to int, so the cast restores its range: 65537 under
                // "%hd" prints as 1.
                if (size == Short) v = static_cast<short>(v);
                snprintf(buffer, sizeof buffer, (conversion + "lld").c_str(), v);
                AppendAscii(out, buffer);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                unsigned long long v = size == LongLong ? va_arg(ap, unsigned long long) : va_arg(ap, unsigned);
                if (size == Short) v = static_cast<unsigned short>(v);
                snprintf(buffer, sizeof buffer, (conversion + "ll" + static_cast<char>(conv)).c_str(), v);
                AppendAscii(out, buffer);
                break;
            }
            case 'p': {
                // Flags, width and precision from the format are ignored here. A pointer prints as
                // upper-case hex, zero-filled to two digits per byte: 8 digits with 32-bit
                // pointers, 16 with 64-bit ones.
                auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
                snprintf(buffer, sizeof buffer, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                         static_cast<unsigned long long>(v));
                AppendAscii(out, buffer);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                // A long double must be fetched as such to keep the argument list in step. It is
                // then narrowed, because the rebuilt conversion carries no L.
                double v = size == LongDouble ? static_cast<double>(va_arg(ap, long double)) : va_arg(ap, double);
                snprintf(buffer, sizeof buffer, (conversion + static_cast<char>(conv)).c_str(), v);
                AppendAscii(out, buffer);
                break;
            }
            case 'c':
            case 'C': {
                // Without a prefix, the lower-case letter means the function's own width and the
                // upper-case one the other width. In the narrow function "%c" gives true == false,
                // so narrow, and "%C" gives false == false, so wide. An h or l prefix overrides
                // the letter.
                bool wide = size == Short ? false : size == Long ? true : (conv == 'c') == wideFunction;
                unsigned v = va_arg(ap, unsigned);
                std::basic_string<T> value;
                if (wide == wideFunction) {
                    value.assign(1, static_cast<T>(v));
                } else if (wide) {
                    char16_t c = static_cast<char16_t>(v);
                    // Both converting branches are compiled for both values of T, though only one
                    // can run for each. The cast lets the other one compile; in the branch that
                    // runs it changes nothing.
                    value = Convert(&value, reinterpret_cast<const Other*>(&c), 1);
                } else {
                    char c = static_cast<char>(v);
                    value = Convert(&value, reinterpret_cast<const Other*>(&c), 1);
                }
                AppendPadded(out, value, width, left);
                break;
            }
            case 's':
            case 'S': {
                bool wide = size == Short ? false : size == Long ? true : (conv == 's') == wideFunction;
                const void* p = va_arg(ap, const void*);
                std::basic_string<T> value;
                // A null string prints as "(null)" and still obeys precision and width.
                if (!p) {
                    AppendAscii(value, "(null)");
                } else if (wide == wideFunction) {
                    value = static_cast<const T*>(p);
                } else {
                    auto o = static_cast<const Other*>(p);
                    value = Convert(&value, o, std::char_traits<Other>::length(o));
                }
                // Precision is applied after conversion, so it counts units of the output width:
                // "%.3s" with "abcdef" gives "abc". Padding comes later and works on the shortened
                // text.
                if (precision >= 0 && static_cast<size_t>(precision) < value.size()) value.resize(precision);
                AppendPadded(out, value, width, left);
                break;
            }
            // Nothing is written through the pointer or to the output. The argument is still
            // consumed so that the following ones line up.
            case 'n':
                (void)va_arg(ap, void*);
                break;
            default:
                // An unknown conversion is copied as it stands, from its percent sign on, and
                // takes no value argument.
                out.append(start, f);
                break;
        }
    }
    va_end(ap);
}

// Leaves out untouched on failure, which lets Load try a second module with the same string. An
// empty result counts as not found.
template <typename T>
bool LoadFrom(HINSTANCE module, UINT id, std::basic_string<T>& out) {
    if (!module) return false;
    std::basic_string<T> buffer(4096, 0);
    int n;
    if constexpr (std::is_same_v<T, char>)
        n = LoadStringA(module, id, buffer.data(), static_cast<int>(buffer.size()));
    else
        n = LoadStringW(module, id, buffer.data(), static_cast<int>(buffer.size()));
    if (n <= 0) return false;
    // The returned count excludes the terminator, so the spare part of the buffer is dropped here.
    buffer.resize(static_cast<size_t>(n));
    out = std::move(buffer);
    return true;
}

template <typename T>
bool Load(UINT id, std::basic_string<T>& out) {
    // The resource module is asked first, so its string wins over a framework string with the same
    // id.
    return LoadFrom(AfxGetResourceHandle(), id, out) || LoadFrom(AfxGetFrameworkHandle(), id, out);
}

}  // namespace

void FormatV(std::string& out, const char* format, va_list args) { Format(out, format, args); }
void FormatV(std::u16string& out, const char16_t* format, va_list args) { Format(out, format, args); }

std::string Narrow(const char16_t* text, size_t length) {
    // Returning early matters because the Windows conversion treats a length of zero as an error.
    if (!text || !length) return {};
    // The first call only measures. As the length is explicit, embedded nulls are converted too
    // and no terminator is counted in n. A failed measurement yields an empty string.
    int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string Widen(const char* text, size_t length) {
    if (!text || !length) return {};
    // Measures, then converts, in the same way as Narrow.
    int n = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out.data(), n);
    return out;
}

void Upper(char* text, size_t length) { CharUpperBuffA(text, static_cast<DWORD>(length)); }
void Upper(char16_t* text, size_t length) { CharUpperBuffW(text, static_cast<DWORD>(length)); }
void Lower(char* text, size_t length) { CharLowerBuffA(text, static_cast<DWORD>(length)); }
void Lower(char16_t* text, size_t length) { CharLowerBuffW(text, static_cast<DWORD>(length)); }
int CompareNoCase(const char* a, const char* b) { return lstrcmpiA(a, b); }
int CompareNoCase(const char16_t* a, const char16_t* b) { return lstrcmpiW(a, b); }
// Compares in the user's locale order with case as a tie-breaker, not by character code: "a" sorts
// before "B" although its code is higher.
int Collate(const char* a, const char* b) { return lstrcmpA(a, b); }
int Collate(const char16_t* a, const char16_t* b) { return lstrcmpW(a, b); }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The wide form also accepts the no-break space (0xA0) and the ideographic space (0x3000). The
// narrow form leaves 0xA0 out, since its meaning there depends on the code page.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0 || c == 0x3000; }

bool LoadResourceString(UINT id, std::string& out) { return Load(id, out); }
bool LoadResourceString(UINT id, std::u16string& out) { return Load(id, out); }

bool FormatMessageV(std::string& out, const char* format, va_list* args) {
    LPSTR buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to memory it allocates, so the address of
    // buffer is passed, cast to the declared type. The memory must go back through LocalFree once
    // copied. On failure out keeps its old text.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                             reinterpret_cast<LPSTR>(&buffer), 0, args);
    if (!n || !buffer) return false;
    out.assign(buffer, n);
    LocalFree(buffer);
    return true;
}

bool FormatMessageV(std::u16string& out, const char16_t* format, va_list* args) {
    LPWSTR buffer = nullptr;
    // The cast has the same reason as in the narrow overload: the call fills in buffer itself.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                             reinterpret_cast<LPWSTR>(&buffer), 0, args);
    if (!n || !buffer) return false;
    out.assign(buffer, n);
    LocalFree(buffer);
    return true;
}

}  // namespace zel::afx
