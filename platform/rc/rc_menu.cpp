// MENU and MENUEX: menu templates, with the end flag on the last item of every level.
#include "rc_binary.h"
#include "rc_parser.h"

namespace zel::rc {

namespace {

constexpr uint16_t kMfPopup = 0x10, kMfEnd = 0x80;
constexpr uint32_t kMftSeparator = 0x800;

struct MenuItem {
    bool popup = false;
    std::u16string text;
    uint32_t id = 0, type = 0, state = 0, helpId = 0;
    uint16_t flags = 0;
    std::vector<MenuItem> children;
};

// Writes depth first: the children of a popup follow its text directly, and the end flag on the
// last of them closes the level. A popup has no id in this format. A lone popup holding two plain
// items gives the flags 0x90, then 0 and 0x80.
void WriteItems(ByteWriter& w, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        uint16_t flags = item.flags | (i + 1 == items.size() ? kMfEnd : 0);
        if (item.popup) {
            w.Word(flags | kMfPopup);
            w.Sz(item.text);
            WriteItems(w, item.children);
        } else {
            w.Word(flags);
            w.Word(item.id);
            w.Sz(item.text);
        }
    }
}

void WriteItemsEx(ByteWriter& w, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        // Items vary in size with their text, but each has to start on a 4-byte boundary.
        w.Align4();
        w.Dword(item.type);
        w.Dword(item.state);
        w.Dword(item.id);
        // MENUEX has its own bits here: 0x80 for the last item and 0x01, not kMfPopup, for a
        // popup, so a popup in last place gets 0x81.
        w.Word((i + 1 == items.size() ? 0x80 : 0) | (item.popup ? 0x01 : 0));
        w.Sz(item.text);
        w.Align4();
        if (item.popup) {
            w.Dword(item.helpId);
            WriteItemsEx(w, item.children);
        }
    }
}

}  // namespace

// The item tree is built before a byte is written, since an item can get its end flag only once it
// is known that none follows.
void Parser::Menu(const NameOrId& name, bool extended, const Token& at) {
    SkipMemoryFlags();
    uint16_t language = ResourceOptions();

    // Options of a MENU item; commas between them are optional.
    auto options = [&](MenuItem& item) {
        // Each round adds one more flag; the first token that is no option stays unread for the
        // caller.
        for (;;) {
            lexer_.Accept(",");
            if (lexer_.Accept("GRAYED")) {
                item.flags |= 0x0001;
            } else if (lexer_.Accept("INACTIVE")) {
                item.flags |= 0x0002;
            } else if (lexer_.Accept("CHECKED")) {
                item.flags |= 0x0008;
            } else if (lexer_.Accept("MENUBARBREAK")) {
                item.flags |= 0x0020;
            } else if (lexer_.Accept("MENUBREAK")) {
                item.flags |= 0x0040;
            } else if (lexer_.Accept("HELP")) {
                item.flags |= 0x4000;
            } else {
                return;
            }
        }
    };
    // The optional numbers after a MENUEX item's text; a field may be left empty.
    auto numbers = [&](std::initializer_list<uint32_t*> fields) {
        for (uint32_t* f : fields) {
            if (!lexer_.Accept(",")) return;
            const Token& t = lexer_.Peek();
            // The comma is left for the next field: in "Text", 10, , 8 the id is 10, the type
            // keeps its 0 and the state is 8.
            if (t.kind == TokenKind::Punct && t.text == ",") continue;
            if (!NextIsExprStart()) return;
            *f = Expr();
        }
    };

    // The lambda receives itself as a parameter, because it cannot call itself by name while its
    // type is being deduced. open is the token blamed if the level is empty.
    auto parseLevel = [&](auto& self, const Token& open) -> std::vector<MenuItem> {
        lexer_.Expect("BEGIN");
        std::vector<MenuItem> items;
        while (!lexer_.Accept("END")) {
            Token kw = lexer_.Next();
            MenuItem item;
            if (kw.kind == TokenKind::Identifier && kw.upper == "MENUITEM") {
                if (lexer_.Accept("SEPARATOR")) {
                    // In a MENU, a separator is an item left with no flags of its own, id 0 and an
                    // empty text.
                    if (extended) item.type = kMftSeparator;
                } else {
                    item.text = ExpectString();
                    if (extended) {
                        numbers({&item.id, &item.type, &item.state});
                    } else {
                        lexer_.Expect(",");
                        item.id = Expr();
                        options(item);
                    }
                }
            } else if (kw.kind == TokenKind::Identifier && kw.upper == "POPUP") {
                item.popup = true;
                item.text = ExpectString();
                if (extended) {
                    numbers({&item.id, &item.type, &item.state, &item.helpId});
                } else {
                    options(item);
                }
                item.children = self(self, kw);
            } else if (kw.kind == TokenKind::End) {
                // Accept("END") matches the keyword or a closing brace, not the end of the script.
                lexer_.Fail(kw, "expected END of menu");
            } else {
                lexer_.Fail(kw, "expected MENUITEM or POPUP");
            }
            items.push_back(std::move(item));
        }
        // An empty level would have no last item to carry the end flag.
        if (items.empty()) lexer_.Fail(open, "empty menu");
        return items;
    };
    std::vector<MenuItem> items = parseLevel(parseLevel, at);

    ByteWriter w;
    if (extended) {
        w.Word(1);  // version
        w.Word(4);  // offset of the items after this field
        // These are the 4 bytes that the offset skips; the first item then starts at byte 8.
        w.Dword(0);
        WriteItemsEx(w, items);
    } else {
        w.Word(0);
        w.Word(0);
        WriteItems(w, items);
    }
    Add(NameOrId{kRtMenu, {}}, name, language, std::move(w.Data()), at);
}

}  // namespace zel::rc
