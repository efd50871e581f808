// VERSIONINFO: the VS_VERSIONINFO block tree. Every block is a WORD length, a WORD value
// length, a WORD type, a null-terminated key, then its value and its children, each of these
// starting on a 32-bit boundary. A block's length covers its own bytes and its children but
// not the padding after its last byte.
#include "rc_binary.h"
#include "rc_parser.h"

namespace zel::rc {

namespace {

// Builds a version resource in two passes: VersionInfo parses the statement into a tree of these
// blocks, and WriteBlock then serializes the tree depth first. Two passes suit the format because
// a block's length is known only after its children are written. The fixed header fields become
// the binary value of the root, while nested BLOCK and VALUE statements become its descendants.
struct Block {
    std::u16string key;
    uint16_t type = 1;         // 1: text value (or none), 0: binary value
    uint16_t valueLength = 0;  // characters for text, bytes for binary
    std::vector<uint8_t> value;
    std::vector<Block> children;
};

// Aligns before recording the start, so padding between siblings falls outside the earlier one's
// length but inside the parent's. Offsets count from the start of the writer, which must therefore
// hold nothing but this tree.
void WriteBlock(ByteWriter& w, const Block& b) {
    w.Align4();
    size_t start = w.Size();
    // Placeholder for the length, patched once the children are written.
    w.Word(0);
    w.Word(b.valueLength);
    w.Word(b.type);
    w.Sz(b.key);
    w.Align4();
    w.Bytes(b.value.data(), b.value.size());
    for (const auto& child : b.children) WriteBlock(w, child);
    w.PatchWord(start, static_cast<uint32_t>(w.Size() - start));
}

}  // namespace

void Parser::VersionInfo(const NameOrId& name, const Token& at) {
    // Thirteen DWORDs, 52 bytes: a signature and a structure version, then fields that stay zero
    // unless the script sets them.
    uint32_t fixed[13] = {0xFEEF04BD, 0x00010000};
    enum { kFileMS = 2, kFileLS, kProductMS, kProductLS, kFlagsMask, kFlags, kOs, kType, kSubtype };
    uint16_t language = language_;
    // Reads one to four comma-separated parts and packs them in pairs: 1, 2, 3, 4 gives 0x00010002
    // and 0x00030004. Missing parts are zero, so 1, 2 gives 0x00010002 and 0. It fills ms and the
    // slot after it, so each MS index must be followed by its LS index.
    auto version = [&](int ms) {
        uint32_t parts[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && !lexer_.Accept(",")) break;
            parts[i] = Expr() & 0xFFFF;
        }
        fixed[ms] = parts[0] << 16 | parts[1];
        fixed[ms + 1] = parts[2] << 16 | parts[3];
    };
    for (;;) {
        if (lexer_.Accept("FILEVERSION")) {
            version(kFileMS);
        } else if (lexer_.Accept("PRODUCTVERSION")) {
            version(kProductMS);
        } else if (lexer_.Accept("FILEFLAGSMASK")) {
            fixed[kFlagsMask] = Expr();
        } else if (lexer_.Accept("FILEFLAGS")) {
            fixed[kFlags] = Expr();
        } else if (lexer_.Accept("FILEOS")) {
            fixed[kOs] = Expr();
        } else if (lexer_.Accept("FILETYPE")) {
            fixed[kType] = Expr();
        } else if (lexer_.Accept("FILESUBTYPE")) {
            fixed[kSubtype] = Expr();
        } else if (lexer_.Accept("LANGUAGE")) {
            language = ParseLanguage();
        } else {
            break;
        }
    }

    // A lambda cannot name itself, so it receives itself as an argument in order to recurse into
    // nested blocks.
    auto parseChildren = [&](auto& self, Block& parent) -> void {
        lexer_.Expect("BEGIN");
        while (!lexer_.Accept("END")) {
            Token kw = lexer_.Next();
            Block b;
            if (kw.kind == TokenKind::Identifier && kw.upper == "BLOCK") {
                b.key = ExpectString();
                // A BLOCK keeps the defaults: type 1 and a value length of 0.
                self(self, b);
            } else if (kw.kind == TokenKind::Identifier && kw.upper == "VALUE") {
                b.key = ExpectString();
                // All strings: a text value. Any number: a binary value of WORDs (DWORDs
                // with an L suffix), as the Translation list is.
                struct Item {
                    bool isString, isLong;
                    std::u16string text;
                    uint32_t number;
                };
                std::vector<Item> items;
                while (lexer_.Accept(",")) {
                    if (lexer_.Peek().kind == TokenKind::String) {
                        items.push_back({true, false, ExpectString(), 0});
                    } else {
                        bool isLong = false;
                        uint32_t v = Expr(&isLong);
                        items.push_back({false, isLong, {}, v});
                    }
                }
                // A VALUE with no items counts as binary, with length 0.
                bool text = !items.empty();
                for (const auto& i : items) text = text && i.isString;
                ByteWriter v;
                if (text) {
                    std::u16string s;
                    // The pieces join into one string with a single terminator, which the length
                    // counts: "1.2" has length 4.
                    for (const auto& i : items) s += i.text;
                    v.Sz(s);
                    b.type = 1;
                    b.valueLength = static_cast<uint16_t>(s.size() + 1);
                } else {
                    for (const auto& i : items) {
                        if (i.isString) {
                            // In a mixed list each string keeps its own terminator.
                            v.Sz(i.text);
                        } else if (i.isLong) {
                            v.Dword(i.number);
                        } else {
                            v.Word(i.number);
                        }
                    }
                    b.type = 0;
                    // Binary lengths are in bytes, so two WORDs give 4.
                    b.valueLength = static_cast<uint16_t>(v.Size());
                }
                b.value = std::move(v.Data());
            } else if (kw.kind == TokenKind::End) {
                lexer_.Fail(kw, "expected END of VERSIONINFO");
            } else {
                lexer_.Fail(kw, "expected BLOCK or VALUE");
            }
            parent.children.push_back(std::move(b));
        }
    };

    Block root;
    root.key = u"VS_VERSION_INFO";
    root.type = 0;
    // The size of the array in bytes, 52, as the root's value is binary.
    root.valueLength = sizeof fixed;
    ByteWriter fixedBytes;
    for (uint32_t v : fixed) fixedBytes.Dword(v);
    root.value = std::move(fixedBytes.Data());
    parseChildren(parseChildren, root);

    ByteWriter w;
    WriteBlock(w, root);
    Add(NameOrId{kRtVersion, {}}, name, language, std::move(w.Data()), at);
}

}  // namespace zel::rc
