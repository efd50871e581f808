// FormatMessage: finds the message text (a caller's string or the system message table),
// expands its inserts and escape sequences, applies the line-width rule and stores the
// result in the caller's buffer or in one it allocates with LocalAlloc.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "zel/messages.h"
#include "zel/printf.h"
#include "zel/text.h"

namespace zel::format {
namespace {

// The arguments of the inserts: a DWORD_PTR array, or a va_list read one pointer-sized slot
// per argument, as Windows reads it.
class Arguments {
  public:
    Arguments(va_list* list, bool isArray) {
        if (!list) return;
        if (isArray) {
            array_ = reinterpret_cast<const DWORD_PTR*>(list);
        } else {
            va_copy(list_, *list);
            hasList_ = true;
        }
    }
    ~Arguments() {
        if (hasList_) va_end(list_);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    bool Present() const { return array_ || hasList_; }

    // Argument number n, counted from 1.
    DWORD_PTR Get(size_t n) {
        if (array_) return array_[n - 1];
        while (read_.size() < n) read_.push_back(va_arg(list_, DWORD_PTR));
        return read_[n - 1];
    }

  private:
    const DWORD_PTR* array_ = nullptr;
    va_list list_;
    bool hasList_ = false;
    std::vector<DWORD_PTR> read_;
};

bool IsEnglishOrNeutral(DWORD language) {
    WORD primary = PRIMARYLANGID(language);
    return language == 0 || primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

// One insert "%n" or "%n!fmt!" starting after the '%'. Appends its text; false when the
// insert is malformed.
bool ExpandInsert(std::u16string_view t, size_t& i, Arguments& args, bool wide,
                  std::u16string& out) {
    size_t number = t[i] - u'0';
    ++i;
    if (i < t.size() && t[i] >= u'0' && t[i] <= u'9') number = number * 10 + (t[i++] - u'0');
    std::u16string_view format = u"s";
    if (i < t.size() && t[i] == u'!') {
        size_t end = t.find(u'!', i + 1);
        if (end == std::u16string_view::npos) return false;
        format = t.substr(i + 1, end - i - 1);
        i = end + 1;
    }
    fmt::Conversion conv;
    if (fmt::ParseConversion(format, conv) != format.size()) return false;
    size_t slot = number;
    if (conv.widthFromArgument) fmt::SetWidthArgument(conv, static_cast<int>(args.Get(slot++)));
    if (conv.precisionFromArgument)
        fmt::SetPrecisionArgument(conv, static_cast<int>(args.Get(slot++)));
    DWORD_PTR value = args.Get(slot);
    if (conv.IsString())
        out += fmt::FormatString(
            conv, fmt::StringArgument(conv, wide, reinterpret_cast<const void*>(value)));
    else if (conv.IsChar())
        out += fmt::FormatChar(conv, fmt::CharArgument(conv, wide, static_cast<uint32_t>(value)));
    else
        out += fmt::FormatInteger(conv, value);
    return true;
}

// Breaks each line longer than width at its last space, or at the width if it has none.
std::u16string Wrap(const std::u16string& text, size_t width) {
    std::u16string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u"\r\n", start);
        std::u16string_view line(text.data() + start,
                                 (end == std::u16string::npos ? text.size() : end) - start);
        while (line.size() > width) {
            size_t cut = line.substr(0, width + 1).rfind(u' ');
            if (cut == std::u16string_view::npos || cut == 0) {
                out.append(line.substr(0, width));
                line.remove_prefix(width);
            } else {
                out.append(line.substr(0, cut));
                line.remove_prefix(cut + 1);
            }
            out += u"\r\n";
        }
        out.append(line);
        if (end == std::u16string::npos) break;
        out += u"\r\n";
        start = end + 2;
    }
    return out;
}

// Expands a message text. Returns the Windows error on failure.
DWORD Expand(std::u16string_view t, DWORD flags, Arguments& args, bool wide, std::u16string& out) {
    size_t width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    bool ignoreInserts = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
    for (size_t i = 0; i < t.size();) {
        char16_t c = t[i];
        if (c == u'\r' || c == u'\n') {
            size_t len = (c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ? 2 : 1;
            // With a width limit the text's own line breaks become spaces; only %n breaks.
            if (width)
                out += u' ';
            else
                out.append(t.substr(i, len));
            i += len;
            continue;
        }
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        if (++i >= t.size()) return ERROR_INVALID_PARAMETER;  // a lone '%' ends nothing
        char16_t e = t[i];
        if (e >= u'1' && e <= u'9') {
            if (ignoreInserts) {
                // Passed through unchanged, with its format.
                size_t from = i - 1;
                ++i;
                if (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
                if (i < t.size() && t[i] == u'!') {
                    size_t end = t.find(u'!', i + 1);
                    i = end == std::u16string_view::npos ? t.size() : end + 1;
                }
                out.append(t.substr(from, i - from));
                continue;
            }
            if (!args.Present()) return ERROR_INVALID_PARAMETER;
            if (!ExpandInsert(t, i, args, wide, out)) return ERROR_INVALID_PARAMETER;
            continue;
        }
        ++i;
        switch (e) {
            case u'0':
                t = t.substr(0, i);
                break;  // ends the message, without a line break
            case u'n':
                out += u"\r\n";
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            default:
                out += e;
                break;  // %% %. %! %space %\ and the like give the character
        }
    }
    if (width && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) out = Wrap(out, width);
    return NO_ERROR;
}

// The message text for the flags, or the error that says why there is none.
DWORD FindText(DWORD flags, LPCVOID source, DWORD id, DWORD language, bool wide,
               std::u16string& text) {
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (!source) return ERROR_INVALID_PARAMETER;
        text = wide ? std::u16string(static_cast<const char16_t*>(source))
                    : zel::text::AnsiToWide(static_cast<const char*>(source));
        return NO_ERROR;
    }
    if (!(flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE)))
        return ERROR_INVALID_PARAMETER;
    if (!IsEnglishOrNeutral(language)) return ERROR_RESOURCE_LANG_NOT_FOUND;
    // Modules carry no message tables here; with the system flag as well the system table
    // is searched next, as Windows does when a module lacks the message.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    const char* message = messages::SystemMessage(id);
    if (!message) return ERROR_MR_MID_NOT_FOUND;
    text = zel::text::AnsiToWide(message);
    return NO_ERROR;
}

template <class Char>
DWORD Store(const std::basic_string<Char>& result, DWORD flags, Char* buffer, DWORD size) {
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        size_t count = std::max<size_t>(size, result.size() + 1);
        auto* memory = static_cast<Char*>(LocalAlloc(LMEM_FIXED, count * sizeof(Char)));
        if (!memory) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::copy(result.begin(), result.end(), memory);
        memory[result.size()] = 0;
        *reinterpret_cast<Char**>(buffer) = memory;
        return static_cast<DWORD>(result.size());
    }
    if (result.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(result.begin(), result.end(), buffer);
    buffer[result.size()] = 0;
    return static_cast<DWORD>(result.size());
}

std::optional<std::u16string> Format(DWORD flags, LPCVOID source, DWORD id, DWORD language,
                                     va_list* arguments, bool wide) {
    std::u16string text;
    DWORD error = FindText(flags, source, id, language, wide, text);
    if (error == NO_ERROR) {
        Arguments args(arguments, flags & FORMAT_MESSAGE_ARGUMENT_ARRAY);
        std::u16string out;
        error = Expand(text, flags, args, wide, out);
        if (error == NO_ERROR) return out;
    }
    SetLastError(error);
    return std::nullopt;
}

}  // namespace
}  // namespace zel::format

extern "C" {

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPSTR buffer,
                            DWORD size, va_list* arguments) {
    try {
        auto result = zel::format::Format(flags, source, id, language, arguments, false);
        if (!result) return 0;
        return zel::format::Store(zel::text::WideToAnsi(*result), flags, buffer, size);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPWSTR buffer,
                            DWORD size, va_list* arguments) {
    try {
        auto result = zel::format::Format(flags, source, id, language, arguments, true);
        if (!result) return 0;
        return zel::format::Store(*result, flags, buffer, size);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

}  // extern "C"
