/*
 * Turns preprocessed script text into tokens that can be traced back to a file and line.
 * PrepareSource drops directives and header lines and records the start offset, origin and code
 * page of each line it keeps. The Lexer owns that result and walks it with pos_. Tokens pass
 * through a buffer of one, peek_, so that Accept and Expect can look before they consume and
 * RawWord can go back. ScanString finds the code page through the token's lineIndex, which Scan
 * must set first.
 */
#include "rc_lexer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "rc_compiler.h"
#include "zel/text.h"

namespace zel::rc {

namespace {

bool EndsWithHeaderExtension(const std::string& file) {
    auto dot = file.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = file.substr(dot + 1);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "h" || ext == "c";
}

std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Length of a valid multi-byte UTF-8 sequence at `p`, or 0.
size_t Utf8Length(const std::string& s, size_t p, uint32_t& cp) {
    unsigned char c = static_cast<unsigned char>(s[p]);
    // Bytes 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only encode ASCII in two
    // bytes, so none of them starts a sequence. Plain ASCII gives 0 as well and is left to the
    // caller.
    size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || c >= 0xF5 || p + n > s.size()) return 0;
    // Keeps the payload bits of the lead byte. For the bytes C3 A9, n is 2 and the mask 0x1F, so
    // cp starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    cp = c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        unsigned char d = static_cast<unsigned char>(s[p + i]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong forms, such as E0 80 80 for zero, and values beyond U+10FFFF.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    return n;
}

void AppendUtf16(std::u16string& out, uint32_t cp) {
    // Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, which gives 0xD800
    // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// The decimal number that `s` starts with (it starts with a digit). A number too large for
// a line or code page is an error at the line that carries it.
int LeadingNumber(const std::string& s, const std::string& file, int line, const char* what) {
    long long value = 0;
    for (size_t i = 0; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        value = value * 10 + (s[i] - '0');
        // Tested after each digit, so value stays far below the limit of long long however many
        // digits follow.
        if (value > 0x7FFFFFFF)
            throw CompileError(file + ":" + std::to_string(line) + ": error: " + what +
                               " out of range");
    }
    return static_cast<int>(value);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

char16_t Cp1252ToUnicode(unsigned char c) {
    char byte = static_cast<char>(c);
    return zel::text::AnsiToWide(std::string_view(&byte, 1))[0];
}

unsigned char UnicodeToCp1252(char16_t c) {
    return static_cast<unsigned char>(zel::text::WideToAnsi(std::u16string_view(&c, 1))[0]);
}

std::u16string UpperName(const std::u16string& name) {
    std::u16string out = name;
    for (auto& c : out) {
        // 0xF7 is the division sign, not a letter; subtracting 0x20 would turn it into the
        // multiplication sign 0xD7. 0xFF is left alone because its capital, U+0178, lies outside
        // Latin-1.
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = static_cast<char16_t>(c - 0x20);
    }
    return out;
}

std::u16string AsciiToUtf16(const std::string& s) { return zel::text::AnsiToWide(s); }

Source PrepareSource(const std::string& preprocessed, const std::string& mainFile) {
    Source src;
    std::string file = mainFile;
    int line = 1;
    int codePage = 0;
    src.files.push_back(mainFile);
    size_t p = 0;
    while (p < preprocessed.size()) {
        size_t e = preprocessed.find('\n', p);
        if (e == std::string::npos) e = preprocessed.size();
        std::string raw = preprocessed.substr(p, e - p);
        p = e + 1;
        std::string t = Trimmed(raw);
        if (!t.empty() && t[0] == '#') {
            std::string rest = Trimmed(t.substr(1));
            if (rest.rfind("line", 0) == 0) rest = Trimmed(rest.substr(4));
            if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) {
                // A marker gives the number of the line that follows it, so this branch continues
                // without the ++line that other directives get.
                line = LeadingNumber(rest, file, line, "line number");
                auto q = rest.find('"');
                if (q != std::string::npos) {
                    std::string name;
                    for (size_t i = q + 1; i < rest.size() && rest[i] != '"'; ++i) {
                        // Backslashes are escaped in a marker: "a\\b.rc" names a\b.rc.
                        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
                        name.push_back(rest[i]);
                    }
                    file = name;
                    if (name.empty() || name[0] != '<') {
                        if (std::find(src.files.begin(), src.files.end(), name) == src.files.end())
                            src.files.push_back(name);
                    }
                }
                continue;
            }
            if (rest.rfind("pragma", 0) == 0) {
                std::string pragma = Trimmed(rest.substr(6));
                if (pragma.rfind("code_page", 0) == 0) {
                    auto open = pragma.find('(');
                    std::string arg =
                        open == std::string::npos ? "" : Trimmed(pragma.substr(open + 1));
                    // An argument that does not start with a digit, such as DEFAULT, goes back to
                    // 0. The 'x' gives isdigit something to reject when the argument is empty.
                    codePage = std::isdigit(static_cast<unsigned char>(arg.empty() ? 'x' : arg[0]))
                                   ? LeadingNumber(arg, file, line, "code page")
                                   : 0;
                }
            }
            ++line;
            continue;
        }
        if (!EndsWithHeaderExtension(file)) {
            src.lines.push_back({src.text.size(), file, line, codePage});
            src.text += raw;
            src.text += '\n';
        }
        ++line;
    }
    return src;
}

Lexer::Lexer(Source source) : source_(std::move(source)) {}

size_t Lexer::LineAt(size_t offset) const {
    // Relies on the lines being stored by rising offset. With starts 0, 10 and 25, offset 12 finds
    // 25 as the first start beyond it, and the line before that, index 1, holds the character.
    auto it = std::upper_bound(source_.lines.begin(), source_.lines.end(), offset,
                               [](size_t o, const Source::Line& l) { return o < l.offset; });
    return it == source_.lines.begin() ? 0 : static_cast<size_t>(it - source_.lines.begin() - 1);
}

std::string Lexer::FileOf(const Token& token) const {
    return source_.lines.empty() ? std::string() : source_.lines[token.lineIndex].file;
}

void Lexer::Fail(const Token& at, const std::string& message) const {
    std::string where = "<input>:1";
    if (!source_.lines.empty()) {
        const auto& l = source_.lines[std::min(at.lineIndex, source_.lines.size() - 1)];
        where = l.file + ":" + std::to_string(l.line);
    }
    throw CompileError(where + ": error: " + message);
}

const Token& Lexer::Peek() {
    if (!havePeek_) {
        peek_ = Scan();
        havePeek_ = true;
    }
    return peek_;
}

Token Lexer::Next() {
    Peek();
    havePeek_ = false;
    // Moves the buffered token out, so a reference obtained from Peek must not be used once Next,
    // Accept or Expect has consumed the token.
    return std::move(peek_);
}

bool Lexer::Accept(const char* word) {
    const Token& t = Peek();
    std::string w = word;
    // Strings and numbers do not match, so the quoted text "END" does not close a block.
    // Identifiers are compared by their upper-case form, so word has to be passed in upper case.
    bool match = (t.kind == TokenKind::Identifier && t.upper == w) ||
                 (t.kind == TokenKind::Punct && t.text == w) ||
                 (t.kind == TokenKind::Punct && t.text == "{" && w == "BEGIN") ||
                 (t.kind == TokenKind::Punct && t.text == "}" && w == "END");
    if (match) Next();
    return match;
}

void Lexer::Expect(const char* word) {
    if (!Accept(word)) {
        const Token& t = Peek();
        std::string got = t.kind == TokenKind::End      ? "end of file"
                          : t.kind == TokenKind::String ? "a string"
                          : t.kind == TokenKind::Number ? std::to_string(t.value)
                                                        : "'" + t.text + "'";
        Fail(t, std::string("expected ") + word + ", found " + got);
    }
}

std::string Lexer::RawWord() {
    // When a token is already buffered, pos_ stands behind it. Going back to its offset recovers
    // the whole word: for res\app.ico the peek has taken just res.
    size_t p = havePeek_ ? peek_.offset : pos_;
    havePeek_ = false;
    const std::string& s = source_.text;
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    size_t b = p;
    while (p < s.size() && !std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    pos_ = p;
    return s.substr(b, p - b);
}

Token Lexer::Scan() {
    const std::string& s = source_.text;
    for (;;) {
        while (pos_ < s.size() && std::isspace(static_cast<unsigned char>(s[pos_]))) ++pos_;
        if (pos_ + 1 < s.size() && s[pos_] == '/' && s[pos_ + 1] == '/') {
            while (pos_ < s.size() && s[pos_] != '\n') ++pos_;
        } else if (pos_ + 1 < s.size() && s[pos_] == '/' && s[pos_ + 1] == '*') {
            // The search starts behind the opening mark, so that its star is not taken as part of
            // the closing one. An unclosed comment runs to the end of the text.
            auto e = s.find("*/", pos_ + 2);
            pos_ = e == std::string::npos ? s.size() : e + 2;
        } else {
            break;
        }
    }
    Token t;
    t.offset = pos_;
    t.lineIndex = LineAt(pos_ == s.size() && pos_ > 0 ? pos_ - 1 : pos_);
    if (pos_ >= s.size()) return t;
    char c = s[pos_];
    // An L is a prefix only directly before the quote; otherwise it starts an identifier. pos_
    // moves on by one because ScanString expects to stand on the quote.
    if (c == 'L' && pos_ + 1 < s.size() && s[pos_ + 1] == '"') {
        pos_ += 1;
        ScanString(t, true);
    } else if (c == '"') {
        ScanString(t, false);
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t b = pos_;
        while (pos_ < s.size() &&
               (std::isalnum(static_cast<unsigned char>(s[pos_])) || s[pos_] == '_'))
            ++pos_;
        t.kind = TokenKind::Identifier;
        t.text = s.substr(b, pos_ - b);
        t.upper = t.text;
        for (auto& ch : t.upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
        t.kind = TokenKind::Number;
        uint64_t v = 0;
        if (c == '0' && pos_ + 1 < s.size() && (s[pos_ + 1] == 'x' || s[pos_ + 1] == 'X')) {
            pos_ += 2;
            size_t b = pos_;
            while (pos_ < s.size() && HexDigit(s[pos_]) >= 0) v = v * 16 + HexDigit(s[pos_++]);
            if (b == pos_) Fail(t, "malformed number");
        } else {
            // A leading zero does not mean octal: 010 is ten.
            while (pos_ < s.size() && std::isdigit(static_cast<unsigned char>(s[pos_])))
                v = v * 10 + (s[pos_++] - '0');
        }
        while (pos_ < s.size() && std::strchr("LlUu", s[pos_])) {
            if (s[pos_] == 'L' || s[pos_] == 'l') t.isLong = true;
            ++pos_;
        }
        if (pos_ < s.size() &&
            (std::isalnum(static_cast<unsigned char>(s[pos_])) || s[pos_] == '_'))
            Fail(t, "malformed number");
        t.value = static_cast<uint32_t>(v);
        t.text = s.substr(t.offset, pos_ - t.offset);
    } else {
        t.kind = TokenKind::Punct;
        // Punctuation is taken one character at a time, so an operator of two characters reaches
        // the parser as two tokens.
        t.text = std::string(1, c);
        ++pos_;
    }
    return t;
}

// Works in three modes. Wide strings collect UTF-16 in t.str; narrow ones under code page 65001
// fill t.str and t.bytes side by side; other narrow ones collect 1252 bytes and derive t.str from
// them at the end.
void Lexer::ScanString(Token& t, bool wide) {
    const std::string& s = source_.text;
    int codePage = source_.lines.empty() ? 0 : source_.lines[t.lineIndex].codePage;
    bool utf8Narrow = !wide && codePage == 65001;
    t.kind = TokenKind::String;
    t.wide = wide;
    ++pos_;                        // opening quote
    auto unit = [&](uint32_t v) {  // a character from an escape
        if (wide || utf8Narrow) {
            t.str.push_back(static_cast<char16_t>(v));
            if (utf8Narrow) t.bytes.push_back(static_cast<char>(v));
        } else {
            // An escape gives the byte itself, with no code page conversion.
            t.bytes.push_back(static_cast<char>(v));
        }
    };
    auto character = [&](uint32_t cp) {  // a character of the source text
        if (wide) {
            AppendUtf16(t.str, cp);
        } else if (utf8Narrow) {
            AppendUtf16(t.str, cp);
            if (cp < 0x80) {
                t.bytes.push_back(static_cast<char>(cp));
            } else {
                int n = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
                // The low byte of 0xF00 >> n is the lead mark: 0xC0 for 2 bytes, 0xE0 for 3 and
                // 0xF0 for 4. For U+00E9, n is 2 and the result is C3 A9.
                t.bytes.push_back(static_cast<char>((0xF00 >> n) | (cp >> (6 * (n - 1)))));
                for (int i = n - 2; i >= 0; --i)
                    t.bytes.push_back(static_cast<char>(0x80 | ((cp >> (6 * i)) & 0x3F)));
            }
        } else {
            t.bytes.push_back(
                static_cast<char>(cp < 0x10000 ? UnicodeToCp1252(static_cast<char16_t>(cp)) : '?'));
        }
    };
    for (;;) {
        if (pos_ >= s.size() || s[pos_] == '\n') Fail(t, "unterminated string");
        char c = s[pos_];
        if (c == '"') {
            if (pos_ + 1 < s.size() && s[pos_ + 1] == '"') {
                character('"');
                pos_ += 2;
                continue;
            }
            ++pos_;
            break;
        }
        if (c == '\\' && pos_ + 1 < s.size()) {
            char e = s[pos_ + 1];
            pos_ += 2;
            switch (e) {
                case 'n':
                    unit('\n');
                    break;
                case 'r':
                    unit('\r');
                    break;
                case 't':
                    unit('\t');
                    break;
                case 'a':
                    unit(0x08);
                    break;  // right-aligns the rest of a menu item
                case 'b':
                    unit(0x08);
                    break;
                case '\\':
                    unit('\\');
                    break;
                case '"':
                    unit('"');
                    break;
                case '\'':
                    unit('\'');
                    break;
                case 'x':
                case 'X': {
                    uint32_t v = 0;
                    // A wide escape takes up to four digits and a narrow one up to two, so a
                    // narrow "\x414" is the byte 0x41 followed by the character 4.
                    int n = 0, max = wide ? 4 : 2;
                    while (n < max && pos_ < s.size() && HexDigit(s[pos_]) >= 0) {
                        v = v * 16 + HexDigit(s[pos_++]);
                        ++n;
                    }
                    unit(v);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        uint32_t v = e - '0';
                        for (int n = 1;
                             n < 3 && pos_ < s.size() && s[pos_] >= '0' && s[pos_] <= '7'; ++n)
                            v = v * 8 + (s[pos_++] - '0');
                        unit(v);
                    } else {  // unknown escapes keep their backslash
                        character('\\');
                        // Steps back onto the character after the backslash, so that the next
                        // round reads it, in full if it is a multi-byte sequence.
                        pos_ -= 1;
                    }
            }
            continue;
        }
        uint32_t cp = 0;
        // Under code page 1252 each byte is a character; otherwise a UTF-8 sequence is tried
        // first. The bytes C3 A9 are one character, U+00E9, by default but two under 1252.
        size_t n = codePage == 1252 ? 0 : Utf8Length(s, pos_, cp);
        if (n > 0) {
            character(cp);
            pos_ += n;
        } else {
            character(Cp1252ToUnicode(static_cast<unsigned char>(c)));
            pos_ += 1;
        }
    }
    if (!wide && !utf8Narrow) {
        // The text comes from the finished bytes, so the escape \x80 turns into the 1252 character
        // U+20AC.
        for (unsigned char b : t.bytes) t.str.push_back(Cp1252ToUnicode(b));
    }
}

}  // namespace zel::rc
