// Top-level statements, expressions, and the simple resource kinds: string tables,
// accelerators and raw data.
#include "rc_parser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "rc_binary.h"
#include "rc_symbols.h"
#include "zel/text.h"

namespace zel::rc {

namespace {

// Turns the tokens of a preprocessed script into resource records. Run reads one statement at a
// time, works out its name and type, and hands the body to a handler such as Accelerators or
// RawData, which finishes with Add. Strings differ: they collect in strings_ across statements and
// become resources after the last token. Expressions use recursive descent over unsigned 32-bit
// values, with one method per binary precedence level. Errors stop the parse through the lexer's
// Fail. CompilePreprocessed builds the lexer and parser and merges the dependency lists.
bool IsMemoryFlag(const std::string& upper) {
    static const char* const kFlags[] = {"PRELOAD",  "LOADONCALL",  "FIXED",
                                         "MOVEABLE", "DISCARDABLE", "PURE",
                                         "IMPURE",   "SHARED",      "NONSHARED"};
    return std::any_of(std::begin(kFlags), std::end(kFlags),
                       [&](const char* f) { return upper == f; });
}

}  // namespace

// The lexer is held by reference and must outlive the parser.
Parser::Parser(Lexer& lexer, std::vector<std::string> includeDirs)
    : lexer_(lexer), includeDirs_(std::move(includeDirs)) {}

// ---- expressions -----------------------------------------------------------------------

bool Parser::NextIsExprStart() {
    const Token& t = lexer_.Peek();
    if (t.kind == TokenKind::Number) return true;
    if (t.kind == TokenKind::Punct)
        return t.text == "(" || t.text == "-" || t.text == "~" || t.text == "+";
    if (t.kind == TokenKind::Identifier) {
        uint32_t v;
        return t.upper == "NOT" || LookupSymbol(t.text, v);
    }
    return false;
}

uint32_t Parser::Expr(bool* isLong) {
    return OrExpr(isLong);
}

// The lowest precedence level. Since AndExpr binds tighter, 4 | 2 & 3 is 4 | 2, which gives 6.
uint32_t Parser::OrExpr(bool* isLong) {
    uint32_t v = AndExpr(isLong);
    while (lexer_.Accept("|")) v |= AndExpr(isLong);
    return v;
}

uint32_t Parser::AndExpr(bool* isLong) {
    uint32_t v = AddExpr(isLong);
    while (lexer_.Accept("&")) v &= AddExpr(isLong);
    return v;
}

// Looping rather than recursing makes the operators group to the left: 10 - 3 - 2 is 5, not 9.
// Results wrap modulo 2^32.
uint32_t Parser::AddExpr(bool* isLong) {
    uint32_t v = MulExpr(isLong);
    for (;;) {
        if (lexer_.Accept("+")) {
            v += MulExpr(isLong);
        } else if (lexer_.Accept("-")) {
            v -= MulExpr(isLong);
        } else {
            return v;
        }
    }
}

uint32_t Parser::MulExpr(bool* isLong) {
    uint32_t v = Unary(isLong);
    for (;;) {
        // Copied before an operator is accepted, because it later tells / from % and marks the
        // place for the zero-divisor error.
        Token at = lexer_.Peek();
        if (lexer_.Accept("*")) {
            v *= Unary(isLong);
        } else if (lexer_.Accept("/") || lexer_.Accept("%")) {
            uint32_t d = Unary(isLong);
            if (d == 0) lexer_.Fail(at, "division by zero");
            v = at.text == "/"
                    ? static_cast<uint32_t>(static_cast<int32_t>(v) / static_cast<int32_t>(d))
                    : static_cast<uint32_t>(static_cast<int32_t>(v) % static_cast<int32_t>(d));
        } else {
            return v;
        }
    }
}

// Prefix operators recurse, so they stack, and they bind tighter than any binary operator.
// Negation wraps: -1 becomes 0xFFFFFFFF. NOT is a plain complement here, unlike in StyleExpr,
// where it clears bits from the running value.
uint32_t Parser::Unary(bool* isLong) {
    if (lexer_.Accept("-")) return 0u - Unary(isLong);
    if (lexer_.Accept("+")) return Unary(isLong);
    if (lexer_.Accept("~") || lexer_.Accept("NOT")) return ~Unary(isLong);
    if (lexer_.Accept("(")) {
        uint32_t v = Expr(isLong);
        lexer_.Expect(")");
        return v;
    }
    Token t = lexer_.Next();
    if (t.kind == TokenKind::Number) {
        // The flag is set but never cleared, so one L suffix marks the whole expression and the
        // caller must start it at false.
        if (t.isLong && isLong) *isLong = true;
        return t.value;
    }
    if (t.kind == TokenKind::Identifier) {
        uint32_t v;
        if (LookupSymbol(t.text, v)) return v;
        lexer_.Fail(t, "undefined symbol '" + t.text + "'");
    }
    if (t.kind == TokenKind::End) lexer_.Fail(t, "expected a number, found end of file");
    if (t.kind == TokenKind::String) lexer_.Fail(t, "expected a number, found a string");
    lexer_.Fail(t, "expected a number, found '" + t.text + "'");
}

// Terms are read with AndExpr so that the '|' between them is left for this loop, and they apply
// from left to right. Starting from 0x50010000, "3 | NOT 0x10000" first gives 0x50010003 and then
// 0x50000003.
uint32_t Parser::StyleExpr(uint32_t initial) {
    uint32_t v = initial;
    do {
        if (lexer_.Accept("NOT")) {
            v &= ~AndExpr(nullptr);
        } else {
            v |= AndExpr(nullptr);
        }
    } while (lexer_.Accept("|"));
    return v;
}

std::u16string Parser::ExpectString() {
    if (lexer_.Peek().kind != TokenKind::String) lexer_.Fail("expected a string");
    std::u16string s;
    while (lexer_.Peek().kind == TokenKind::String) s += lexer_.Next().str;
    return s;
}

// An identifier that is a known constant is read as a number, and any other identifier is itself
// the name. Names are upper-cased, so spellings that differ in case collide in Add.
NameOrId Parser::ParseName() {
    const Token& t = lexer_.Peek();
    NameOrId n;
    uint32_t known;
    if (t.kind == TokenKind::Identifier && !LookupSymbol(t.text, known)) {
        n.name = UpperName(AsciiToUtf16(lexer_.Next().text));
    } else if (t.kind == TokenKind::String) {
        n.name = UpperName(lexer_.Next().str);
        if (n.name.empty()) lexer_.Fail("empty resource name");
    } else {
        // Ids keep their low 16 bits, so 65537 becomes 1.
        n.id = Expr() & 0xFFFF;
    }
    return n;
}

// ---- statements -------------------------------------------------------------------------

uint16_t Parser::ParseLanguage() {
    uint32_t primary = Expr();
    lexer_.Expect(",");
    uint32_t sub = Expr();
    // The primary language takes the low 10 bits and the sublanguage the bits above them: 9, 1
    // gives 1 << 10 | 9 = 0x0409.
    return static_cast<uint16_t>((sub << 10) | (primary & 0x3FF));
}

void Parser::SkipMemoryFlags() {
    while (lexer_.Peek().kind == TokenKind::Identifier && IsMemoryFlag(lexer_.Peek().upper))
        lexer_.Next();
}

// Starts from the script-wide language and leaves language_ untouched, so a LANGUAGE found here
// affects one resource. The last one wins. CHARACTERISTICS and VERSION values are parsed to get
// past them and then dropped.
uint16_t Parser::ResourceOptions() {
    uint16_t language = language_;
    for (;;) {
        if (lexer_.Accept("LANGUAGE")) {
            language = ParseLanguage();
        } else if (lexer_.Accept("CHARACTERISTICS") || lexer_.Accept("VERSION")) {
            Expr();
        } else {
            return language;
        }
    }
}

// Type, name and language together identify a resource, so the same name may appear once per
// language. The caller passes the first token of the statement, which puts a duplicate error where
// the later resource starts.
void Parser::Add(NameOrId type, NameOrId name, uint16_t language, std::vector<uint8_t> data,
                 const Token& at) {
    for (const auto& r : resources_) {
        if (r.type == type && r.name == name && r.language == language)
            lexer_.Fail(at, "duplicate resource");
    }
    resources_.push_back({std::move(type), std::move(name), language, std::move(data)});
}

Compiled Parser::Run() {
    while (!lexer_.AtEnd()) {
        Token at = lexer_.Peek();
        if (lexer_.Accept("LANGUAGE")) {
            // Becomes the default for the statements that follow, until the next top-level
            // LANGUAGE.
            language_ = ParseLanguage();
            continue;
        }
        if (lexer_.Accept("STRINGTABLE")) {
            StringTable();
            continue;
        }
        if (lexer_.Accept("CHARACTERISTICS") || lexer_.Accept("VERSION")) {
            Expr();
            continue;
        }
        NameOrId name = ParseName();
        Token type = lexer_.Next();
        if (type.kind == TokenKind::Identifier) {
            const std::string& k = type.upper;
            if (k == "DIALOG" || k == "DIALOGEX") {
                Dialog(name, k == "DIALOGEX", at);
            } else if (k == "MENU" || k == "MENUEX") {
                Menu(name, k == "MENUEX", at);
            } else if (k == "ACCELERATORS") {
                Accelerators(name, at);
            } else if (k == "VERSIONINFO") {
                VersionInfo(name, at);
            } else if (k == "BITMAP") {
                Bitmap(name, at);
            } else if (k == "ICON" || k == "CURSOR") {
                IconOrCursor(name, k == "CURSOR", at);
            } else if (k == "RCDATA") {
                RawData(NameOrId{kRtRcdata, {}}, name, at);
            } else if (k == "FONT" || k == "MESSAGETABLE" || k == "HTML" || k == "DLGINIT" ||
                       k == "TOOLBAR" || k == "ANICURSOR" || k == "ANIICON" || k == "FONTDIR") {
                // These types are refused by name. Otherwise they would fall into the branch below
                // and be stored as custom types.
                lexer_.Fail(type, "unsupported resource type " + type.text);
            } else {
                // Any other word is a custom type name whose body is raw data or a file.
                RawData(NameOrId{0, AsciiToUtf16(type.upper)}, name, at);
            }
        } else if (type.kind == TokenKind::Number) {
            RawData(NameOrId{type.value & 0xFFFF, {}}, name, at);
        } else if (type.kind == TokenKind::String && !type.str.empty()) {
            RawData(NameOrId{0, UpperName(type.str)}, name, at);
        } else {
            lexer_.Fail(type, "expected a resource type");
        }
    }

    // String blocks wait until the whole script is read, because several STRINGTABLE statements
    // may fill the same block. The map has one entry per language and block number, and its order
    // fixes the output order.
    for (const auto& [key, strings] : strings_) {
        ByteWriter w;
        for (const auto& s : strings) {
            // A block has 16 counted strings without terminators. A missing one still writes a
            // zero count, since a string is found by its position.
            w.Word(s ? static_cast<uint32_t>(s->size()) : 0);
            if (s)
                for (char16_t c : *s) w.Word(c);
        }
        resources_.push_back(
            {NameOrId{kRtString, {}}, NameOrId{key.second, {}}, key.first, std::move(w.Data())});
    }

    Compiled out;
    out.resources = std::move(resources_);
    out.dependencies = dataFiles_;
    return out;
}

void Parser::StringTable() {
    SkipMemoryFlags();
    uint16_t language = ResourceOptions();
    lexer_.Expect("BEGIN");
    while (!lexer_.Accept("END")) {
        Token at = lexer_.Peek();
        if (at.kind == TokenKind::End) lexer_.Fail(at, "expected END of STRINGTABLE");
        uint32_t id = Expr() & 0xFFFF;
        lexer_.Accept(",");
        std::u16string text = ExpectString();
        // Ids are grouped by 16, with blocks numbered from 1: id 17 goes to block 2, index 1, and
        // id 0 to block 1, index 0.
        auto& slot = strings_[{language, id / 16 + 1}][id % 16];
        // The slot is an optional, so an empty string still occupies its id and a second
        // definition is rejected.
        if (slot) lexer_.Fail(at, "duplicate string id " + std::to_string(id));
        slot = std::move(text);
    }
}

void Parser::Accelerators(const NameOrId& name, const Token& at) {
    SkipMemoryFlags();
    uint16_t language = ResourceOptions();
    lexer_.Expect("BEGIN");
    struct Entry {
        uint16_t flags, key, id;
    };
    std::vector<Entry> entries;
    while (!lexer_.Accept("END")) {
        Token event = lexer_.Peek();
        if (event.kind == TokenKind::End) lexer_.Fail(event, "expected END of ACCELERATORS");
        std::u16string keyText;
        uint32_t key = 0;
        bool quoted = event.kind == TokenKind::String;
        // Quoted text is kept as it is for now, because its meaning depends on the flags that come
        // after the id.
        if (quoted) {
            keyText = lexer_.Next().str;
        } else {
            key = Expr();
        }
        lexer_.Expect(",");
        uint32_t id = Expr();
        uint16_t flags = 0;
        bool ascii = false;
        // Flags may come in any order, with or without commas between them.
        for (;;) {
            lexer_.Accept(",");
            if (lexer_.Accept("VIRTKEY")) {
                flags |= 0x01;
            } else if (lexer_.Accept("ASCII")) {
                ascii = true;
            } else if (lexer_.Accept("NOINVERT")) {
                flags |= 0x02;
            } else if (lexer_.Accept("SHIFT")) {
                flags |= 0x04;
            } else if (lexer_.Accept("CONTROL")) {
                flags |= 0x08;
            } else if (lexer_.Accept("ALT")) {
                flags |= 0x10;
            } else {
                break;
            }
        }
        if (ascii && (flags & 0x01)) lexer_.Fail(event, "accelerator is both ASCII and VIRTKEY");
        if (quoted) {
            if (keyText.size() == 2 && keyText[0] == u'^') {
                // ^X stands for a control code: the letter is folded to upper case and 0x40 is
                // taken off, so "^o" becomes 0x4F - 0x40 = 0x0F. The range @ to _ covers codes 0
                // to 31. A virtual key cannot be written this way.
                char16_t c = keyText[1];
                if (c >= u'a' && c <= u'z') c -= 0x20;
                if (c < u'@' || c > u'_' || (flags & 0x01))
                    lexer_.Fail(event, "invalid control character in accelerator");
                key = c - 0x40;
            } else if (keyText.size() == 1) {
                key = keyText[0];
                // Virtual keys of letters are their upper-case codes.
                if ((flags & 0x01) && key >= u'a' && key <= u'z') key -= 0x20;
            } else {
                lexer_.Fail(event, "accelerator key must be one character or ^character");
            }
        }
        entries.push_back({flags, static_cast<uint16_t>(key), static_cast<uint16_t>(id)});
    }
    ByteWriter w;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Bit 0x80 marks the last entry, so flags of 0x0F are written as 0x8F there. The entries
        // are gathered first because the last one is known only at END.
        w.Word(entries[i].flags | (i + 1 == entries.size() ? 0x80 : 0));
        w.Word(entries[i].key);
        w.Word(entries[i].id);
        w.Word(0);
    }
    Add(NameOrId{kRtAccelerator, {}}, name, language, std::move(w.Data()), at);
}

std::vector<uint8_t> Parser::RawDataBlock() {
    lexer_.Expect("BEGIN");
    ByteWriter w;
    while (!lexer_.Accept("END")) {
        const Token& t = lexer_.Peek();
        if (t.kind == TokenKind::End) lexer_.Fail(t, "expected END of data");
        if (t.kind == TokenKind::String) {
            Token s = lexer_.Next();
            // Wide strings write 16-bit units and narrow ones their bytes. Neither gets a
            // terminator, so a script that needs one must write it out.
            if (s.wide) {
                for (char16_t c : s.str) w.Word(c);
            } else {
                w.Bytes(s.bytes.data(), s.bytes.size());
            }
        } else {
            // Reset for each item, so the L suffix sizes that item alone: "1, 2L" gives a 2-byte 1
            // and a 4-byte 2.
            bool isLong = false;
            uint32_t v = Expr(&isLong);
            if (isLong) {
                w.Dword(v);
            } else {
                w.Word(v);
            }
        }
        lexer_.Accept(",");
    }
    return std::move(w.Data());
}

void Parser::RawData(const NameOrId& type, const NameOrId& name, const Token& at) {
    SkipMemoryFlags();
    uint16_t language = ResourceOptions();
    const Token& t = lexer_.Peek();
    // Either opening form means inline data, and anything else is taken as a file name.
    bool block = (t.kind == TokenKind::Identifier && t.upper == "BEGIN") ||
                 (t.kind == TokenKind::Punct && t.text == "{");
    std::vector<uint8_t> data = block ? RawDataBlock() : ReadNamedFile();
    Add(type, name, language, std::move(data), at);
}

std::vector<uint8_t> Parser::ReadNamedFile() {
    Token at = lexer_.Peek();
    std::string name;
    if (at.kind == TokenKind::String) {
        name = zel::text::WideToUtf8(lexer_.Next().str);
    } else if (at.kind == TokenKind::End) {
        lexer_.Fail(at, "expected a file name");
    } else {
        name = lexer_.RawWord();
    }
    // Scripts may write Windows separators, which would not split directories on other platforms.
    std::replace(name.begin(), name.end(), '\\', '/');
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    fs::path given(name);
    if (given.is_absolute()) {
        candidates.push_back(given);
    } else {
        // Search order matters when a name exists in several places: first the directory of the
        // file holding the statement, then the include directories in order, then the path
        // relative to the working directory.
        candidates.push_back(fs::path(lexer_.FileOf(at)).parent_path() / given);
        for (const auto& dir : includeDirs_) candidates.push_back(fs::path(dir) / given);
        candidates.push_back(given);
    }
    for (const auto& p : candidates) {
        std::error_code ec;
        // The error_code overload makes a missing candidate move on to the next one instead of
        // throwing.
        if (!fs::is_regular_file(p, ec)) continue;
        std::ifstream in(p, std::ios::binary);
        if (!in) continue;
        // Recorded once the file has opened, so candidates that failed never become dependencies.
        dataFiles_.push_back(fs::absolute(p).lexically_normal().string());
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    lexer_.Fail(at, "cannot open file '" + name + "'");
}

Compiled CompilePreprocessed(const std::string& text, const std::string& mainFile,
                             const std::vector<std::string>& includeDirs) {
    Source source = PrepareSource(text, mainFile);
    // Copied out because the source is moved into the lexer on the next line.
    std::vector<std::string> files = source.files;
    Lexer lexer(std::move(source));
    Parser parser(lexer, includeDirs);
    Compiled out = parser.Run();
    std::vector<std::string> deps;
    for (const auto& f : files) {
        // Preprocessors use pseudo-files such as <built-in> in line markers, and these cannot be
        // dependencies.
        if (!f.empty() && f[0] != '<') deps.push_back(f);
    }
    deps.insert(deps.end(), out.dependencies.begin(), out.dependencies.end());
    out.dependencies = std::move(deps);
    return out;
}

}  // namespace zel::rc
