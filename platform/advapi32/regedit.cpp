// REGEDIT4 import and export. String data in the format is ANSI: quoted strings, and the
// bytes of hex(1), hex(2) and hex(7) values, are code page 1252 and become UTF-16 when stored.
#include "zel/regedit.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "zel/registry.h"
#include "zel/text.h"

namespace zel::reg {
namespace {

// Import compares this exactly, case included, with the first line that isn't blank.
constexpr std::string_view kHeader = "REGEDIT4";

// Neither this nor StoredToAnsi adds or drops a terminator itself. The quoted-string path in
// ParseData appends one before calling, and hex data carries its own.
std::vector<uint8_t> AnsiToStored(std::string_view ansi) {
    return WideBytes(text::AnsiToWide(ansi));
}

std::string StoredToAnsi(const std::vector<uint8_t>& data) {
    return text::WideToAnsi(BytesToWide(data));
}

// Also takes off the carriage return left at the end when a CRLF text is split at '\n'. The result
// is a view into the caller's text and owns nothing.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One step of an import. The parser fills a list of these and Apply replays it in order. An empty
// name is the key's default value, written @ in the text; type and data count only for kSetValue.
struct Operation {
    enum Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };
    Operation(Kind k, std::string keyName) : kind(k), key(std::move(keyName)) {}
    Kind kind;
    std::string key;  // full name, UTF-8
    std::string name;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

// Turns the whole text into operations before anything touches the registry, so a syntax error on
// the last line leaves the registry as it was. The text is held as a view and must outlive the
// parser, and pos_ only moves forward, so a parser is good for one Parse.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    // The operations of the text, or nothing with error_ set.
    std::optional<std::vector<Operation>> Parse() {
        std::vector<Operation> ops;
        bool sawHeader = false;
        std::string currentKey;
        std::string line;
        while (NextLogicalLine(&line)) {
            // Trimmed again because the text before a continuation backslash keeps its trailing
            // blanks.
            std::string_view l = Trim(line);
            if (!sawHeader) {
                if (l.empty()) continue;
                // Blank lines may come before the header but comments may not, as this test runs
                // before the one for ';'.
                if (l != kHeader) return Fail("not a REGEDIT4 file");
                sawHeader = true;
                continue;
            }
            if (l.empty() || l[0] == ';') continue;
            if (l[0] == '[') {
                // A lone '[' fails here too, since its last character is the '[' itself. The
                // substr below therefore has two brackets to drop.
                if (l.back() != ']') return Fail("key line without ']'");
                l = l.substr(1, l.size() - 2);
                bool remove = !l.empty() && l[0] == '-';
                if (remove) l.remove_prefix(1);
                std::string name;
                if (!CanonicalName(text::AnsiToUtf8(l), &name)) return Fail("unknown root key");
                ops.emplace_back(remove ? Operation::kDeleteKey : Operation::kCreateKey, name);
                // After a deletion no key is current, so a value line that follows is an error.
                // Apply depends on this, because it goes on holding the id of the last key it
                // created.
                currentKey = remove ? std::string() : name;
                continue;
            }
            if (currentKey.empty()) return Fail("value outside a key");
            Operation op{Operation::kSetValue, currentKey};
            if (l[0] == '@') {
                l.remove_prefix(1);
            } else if (l[0] == '"') {
                auto name = Quoted(&l);
                if (!name) return Fail("bad value name");
                op.name = text::AnsiToUtf8(*name);
            } else {
                return Fail("unexpected line");
            }
            l = Trim(l);
            if (l.empty() || l[0] != '=') return Fail("'=' expected");
            l = Trim(l.substr(1));
            if (!ParseData(l, &op)) return Fail("bad value data");
            ops.push_back(std::move(op));
        }
        if (!sawHeader) return Fail("not a REGEDIT4 file");
        return ops;
    }

    const std::string& error() const { return error_; }

  private:
    // The next line with its continuations (a trailing backslash) joined to it.
    bool NextLogicalLine(std::string* out) {
        // False means that no text is left; a blank line returns true with an empty string.
        if (pos_ >= text_.size()) return false;
        out->clear();
        // Errors name the first physical line of a joined line, so this is taken before line_ runs
        // on over the continuations.
        start_ = line_ + 1;
        while (pos_ < text_.size()) {
            size_t end = text_.find('\n', pos_);
            if (end == std::string_view::npos) end = text_.size();
            std::string_view part = text_.substr(pos_, end - pos_);
            // Lands one past the end when the last line has no '\n', which is why pos_ is tested
            // with >= and < and not for equality.
            pos_ = end + 1;
            ++line_;
            part = Trim(part);
            if (!out->empty()) {
                while (!part.empty() && (part[0] == ' ' || part[0] == '\t')) part.remove_prefix(1);
            }
            // A trailing backslash continues the line; key lines never continue.
            bool keyLine = out->empty() && !part.empty() && part[0] == '[';
            if (!part.empty() && part.back() == '\\' && !keyLine) {
                // If the text ends after this backslash, what has been gathered so far is still
                // returned as a line.
                out->append(part.substr(0, part.size() - 1));
                continue;
            }
            out->append(part);
            break;
        }
        return true;
    }

    // Returning nullopt lets a caller store the message and give back an empty optional in one
    // statement.
    std::nullopt_t Fail(const std::string& why) {
        error_ = "line " + std::to_string(start_) + ": " + why;
        return std::nullopt;
    }

    // A quoted string with \\ and \" escapes at the front of *s; consumes it.
    static std::optional<std::string> Quoted(std::string_view* s) {
        std::string out;
        // Starts at 1 because the caller has already seen the opening quote at index 0.
        for (size_t i = 1; i < s->size(); ++i) {
            char c = (*s)[i];
            if (c == '"') {
                s->remove_prefix(i + 1);
                return out;
            }
            if (c == '\\') {
                if (++i >= s->size()) return std::nullopt;
                c = (*s)[i];
                // No other escapes exist, so \n makes the line bad. An accepted character falls
                // through and is appended like any other.
                if (c != '\\' && c != '"') return std::nullopt;
            }
            out += c;
        }
        return std::nullopt;
    }

    // Reads comma-separated items of one or two hex digits: 1,ff gives the bytes 01 and ff.
    // Nothing at all is a valid empty value, but an empty item is an error.
    static bool HexBytes(std::string_view s, std::vector<uint8_t>* out) {
        out->clear();
        while (true) {
            s = Trim(s);
            if (s.empty()) return true;
            size_t comma = s.find(',');
            std::string_view item = Trim(s.substr(0, comma));
            if (item.empty() || item.size() > 2) return false;
            unsigned value = 0;
            for (char c : item) {
                int digit = HexDigit(c);
                if (digit < 0) return false;
                value = value * 16 + digit;
            }
            out->push_back(static_cast<uint8_t>(value));
            if (comma == std::string_view::npos) return true;
            s.remove_prefix(comma + 1);
            // Without this a trailing comma would pass, because the top of the loop takes an empty
            // rest as success.
            if (Trim(s).empty()) return false;
        }
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Fills in op from the text after '=', trying the forms in turn: a lone -, a quoted string,
    // dword:, then hex: or hex(n):. The prefixes match in lower case only.
    static bool ParseData(std::string_view s, Operation* op) {
        if (s == "-") {
            op->kind = Operation::kDeleteValue;
            return true;
        }
        if (s[0] == '"') {
            auto value = Quoted(&s);
            if (!value || !Trim(s).empty()) return false;
            op->type = REG_SZ;
            // The terminator is part of the stored value, so "ab" becomes three UTF-16 units, six
            // bytes.
            op->data = AnsiToStored(*value + '\0');
            return true;
        }
        if (s.substr(0, 6) == "dword:") {
            s = s.substr(6);
            // Eight digits just fill a DWORD, so the loop below cannot overflow. Fewer are
            // allowed: dword:10 is 16 and is stored low byte first, as 10 00 00 00.
            if (s.empty() || s.size() > 8) return false;
            DWORD value = 0;
            for (char c : s) {
                int digit = HexDigit(c);
                if (digit < 0) return false;
                value = value * 16 + digit;
            }
            op->type = REG_DWORD;
            op->data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
            return true;
        }
        if (s.substr(0, 4) != "hex:" && s.substr(0, 4) != "hex(") return false;
        if (s[3] == ':') {
            op->type = REG_BINARY;
            s = s.substr(4);
        } else {
            size_t close = s.find("):");
            // The type's digits begin at index 4, so a close of 5 to 12 means one to eight of
            // them. In hex(7): it is 5.
            if (close == std::string_view::npos || close <= 4 || close > 12) return false;
            DWORD type = 0;
            for (char c : s.substr(4, close - 4)) {
                int digit = HexDigit(c);
                if (digit < 0) return false;
                type = type * 16 + digit;
            }
            op->type = type;
            s = s.substr(close + 2);
        }
        std::vector<uint8_t> bytes;
        if (!HexBytes(s, &bytes)) return false;
        // String types are widened: hex(2):41,00 is stored as 41 00 00 00. Other types are kept
        // byte for byte, with no check that the length suits the type.
        op->data = IsStringType(op->type)
                       ? AnsiToStored(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                       bytes.size()))
                       : std::move(bytes);
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 0;
    int start_ = 0;
    std::string error_;
};

// Stops at the first failure, and what was done before it stays done. Deleting a key or value that
// isn't there counts as success, so an import with deletions can be repeated.
LONG Apply(const std::vector<Operation>& ops) {
    // Set by kCreateKey for the value operations after it. The parser accepts a value only under a
    // key line that creates its key, so a value operation never comes first.
    KeyId current = 0;
    for (const auto& op : ops) {
        LONG error = ERROR_SUCCESS;
        switch (op.kind) {
            case Operation::kCreateKey:
                error = CreateFullName(op.key, false, &current);
                break;
            case Operation::kDeleteKey: {
                KeyId key;
                error = OpenFullName(op.key, &key);
                if (error == ERROR_SUCCESS) error = Registry().DeleteTree(key);
                if (error == ERROR_FILE_NOT_FOUND) error = ERROR_SUCCESS;
                break;
            }
            case Operation::kSetValue:
                error = Registry().SetValue(current, op.name, op.type, op.data);
                break;
            case Operation::kDeleteValue:
                error = Registry().DeleteValue(current, op.name);
                if (error == ERROR_FILE_NOT_FOUND) error = ERROR_SUCCESS;
                break;
        }
        if (error != ERROR_SUCCESS) return error;
    }
    return ERROR_SUCCESS;
}

// The counterpart of Parser::Quoted: C:\a comes out as "C:\\a", quotes included.
std::string Escape(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// A string that a quoted value holds exactly: one terminator, at the end, and nothing odd.
bool IsPlainString(const std::vector<uint8_t>& data) {
    // An odd count is not whole UTF-16 units, and fewer than two bytes cannot hold a terminator.
    // The test also keeps wide from being empty when back() is called.
    if (data.size() < 2 || data.size() % 2) return false;
    auto wide = BytesToWide(data);
    // The first zero must be the last unit. A string without a terminator, or with a zero inside,
    // fails and is written as hex(1), which keeps the difference.
    return wide.back() == 0 && wide.find(u'\0') == wide.size() - 1;
}

// "name"=hex(n):xx,xx,... wrapped with continuation lines as regedit writes it.
void AppendHex(std::string* out, std::string line, const std::vector<uint8_t>& bytes) {
    constexpr size_t kWidth = 77;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char item[4];
        std::snprintf(item, sizeof item, "%02x", bytes[i]);
        line += item;
        // The last byte gets neither comma nor break, since the parser rejects a trailing comma.
        if (i + 1 < bytes.size()) {
            line += ',';
            // Breaks once fewer than three columns are left for the next byte and its comma. A
            // continuation line starts with two blanks and takes 25 bytes: 2 + 25 * 3 = 77, and
            // the backslash follows.
            if (line.size() + 3 > kWidth) {
                *out += line + "\\\r\n";
                line = "  ";
            }
        }
    }
    *out += line + "\r\n";
}

void AppendValue(std::string* out, const Value& value) {
    std::string line = value.name.empty() ? std::string("@") : Escape(text::Utf8ToAnsi(value.name));
    line += '=';
    if (value.type == REG_SZ && IsPlainString(value.data)) {
        std::string s = StoredToAnsi(value.data);
        // The quoted form implies the terminator; ParseData adds it again.
        s.pop_back();
        *out += line + Escape(s) + "\r\n";
        return;
    }
    // A REG_DWORD of another length falls through to hex(4):, as dword: can only stand for four
    // bytes.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        char item[16];
        std::snprintf(item, sizeof item, "dword:%08x",
                      value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                          static_cast<unsigned>(value.data[3]) << 24);
        *out += line + item + "\r\n";
        return;
    }
    if (value.type == REG_BINARY) {
        AppendHex(out, line + "hex:", value.data);
        return;
    }
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
    if (IsStringType(value.type)) {
        std::string ansi = StoredToAnsi(value.data);
        AppendHex(out, line + prefix, std::vector<uint8_t>(ansi.begin(), ansi.end()));
    } else {
        AppendHex(out, line + prefix, value.data);
    }
}

// Writes the key line and the key's values, then does the same for each subkey under the longer
// name. Values must come before subkeys, because the parser gives a value to the last key line it
// has read.
LONG ExportKey(KeyId key, const std::string& name, std::string* out) {
    *out += "\r\n[" + text::Utf8ToAnsi(name) + "]\r\n";
    Value value;
    LONG error;
    for (DWORD i = 0; (error = Registry().EnumValue(key, i, &value)) == ERROR_SUCCESS; ++i)
        AppendValue(out, value);
    if (error != ERROR_NO_MORE_ITEMS) return error;
    std::string child;
    for (DWORD i = 0; (error = Registry().EnumKey(key, i, &child, nullptr)) == ERROR_SUCCESS; ++i) {
        KeyId childKey;
        if (LONG e = Registry().OpenKey(key, child, &childKey)) return e;
        if (LONG e = ExportKey(childKey, name + '\\' + child, out)) return e;
    }
    return error == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : error;
}

}  // namespace

// diagnostic may be null and is written only for a syntax error, which gives ERROR_BAD_FORMAT.
// Registry errors come back from Apply unchanged.
LONG ImportRegedit4(std::string_view text, std::string* diagnostic) {
    try {
        Parser parser(text);
        auto ops = parser.Parse();
        if (!ops) {
            if (diagnostic) *diagnostic = parser.error();
            return ERROR_BAD_FORMAT;
        }
        return Apply(*ops);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

LONG ExportRegedit4(std::string_view fullName, std::string* text) {
    try {
        std::string name;
        if (!CanonicalName(fullName, &name)) return ERROR_BAD_PATHNAME;
        KeyId key;
        if (LONG e = OpenFullName(name, &key)) return e;
        // Built in a local string, so *text keeps its old content when the export fails partway.
        std::string out = std::string(kHeader) + "\r\n";
        if (LONG e = ExportKey(key, name, &out)) return e;
        *text = out + "\r\n";
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace zel::reg
