// Tokens of a preprocessed resource script, with the file and line each one came from.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::rc {

enum class TokenKind { End, Number, String, Identifier, Punct };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;     // identifier or punctuation as written
    std::string upper;    // identifier upper-cased, for keywords
    uint32_t value = 0;   // number
    bool isLong = false;  // number with an L suffix
    bool wide = false;    // L"..." string
    std::u16string str;   // string as UTF-16
    std::string bytes;    // narrow string in code page 1252 (or UTF-8 under code_page(65001))
    size_t offset = 0;
    size_t lineIndex = 0;
};

// The preprocessed text minus preprocessor lines and minus the non-directive lines of C
// headers (.h and .c files contribute only their #defines, which the preprocessor applied).
struct Source {
    struct Line {
        size_t offset;
        std::string file;
        int line;
        int codePage;  // 0: UTF-8 when valid, else 1252
    };
    std::string text;
    std::vector<Line> lines;
    std::vector<std::string> files;  // every file named by a line marker, in order
};

Source PrepareSource(const std::string& preprocessed, const std::string& mainFile);

class Lexer {
  public:
    explicit Lexer(Source source);

    const Token& Peek();
    Token Next();
    bool AtEnd() { return Peek().kind == TokenKind::End; }
    // True (and consumed) when the next token is the keyword or punctuation `word`.
    bool Accept(const char* word);
    void Expect(const char* word);
    // A file name given without quotes: the characters up to the next blank.
    std::string RawWord();

    std::string FileOf(const Token& token) const;
    [[noreturn]] void Fail(const Token& at, const std::string& message) const;
    [[noreturn]] void Fail(const std::string& message) { Fail(Peek(), message); }

  private:
    Token Scan();
    void ScanString(Token& token, bool wide);
    size_t LineAt(size_t offset) const;

    Source source_;
    size_t pos_ = 0;
    bool havePeek_ = false;
    Token peek_;
};

// Code page 1252 conversions used for narrow strings.
char16_t Cp1252ToUnicode(unsigned char c);
unsigned char UnicodeToCp1252(char16_t c);
// Upper-cases a name as resource names are stored (ASCII and Latin-1 letters).
std::u16string UpperName(const std::u16string& name);
std::u16string AsciiToUtf16(const std::string& s);

}  // namespace zel::rc
