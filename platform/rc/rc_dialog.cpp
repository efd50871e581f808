// DIALOG and DIALOGEX: DLGTEMPLATE and DLGTEMPLATEEX with their controls.
#include <cstring>

#include "rc_binary.h"
#include "rc_parser.h"

namespace zel::rc {

namespace {

constexpr uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsTabstop = 0x00010000,
                   kWsGroup = 0x00020000, kWsBorder = 0x00800000, kWsCaption = 0x00C00000,
                   kDsSetFont = 0x40;
// The starting style of a dialog without a STYLE statement; a STYLE statement replaces it instead
// of adding to it.
constexpr uint32_t kDefaultDialogStyle = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU

enum Atom : uint32_t {
    kButton = 0x80,
    kEdit = 0x81,
    kStatic = 0x82,
    kListBox = 0x83,
    kScrollBar = 0x84,
    kComboBox = 0x85,
};

// The control statements, their class, default style and whether they take a text.
struct ControlKind {
    const char* keyword;
    Atom atom;
    uint32_t style;
    bool hasText;
};

// The style in a row is just the part added on top of kWsChild | kWsVisible, so DEFPUSHBUTTON ends
// up as 0x40000000 | 0x10000000 | 0x00010000 | 0x1 = 0x50010001. CONTROL has no row because its
// operands come in another order.
constexpr ControlKind kControls[] = {
    {"LTEXT", kStatic, 0x0 | kWsGroup, true},  // SS_LEFT
    {"RTEXT", kStatic, 0x2 | kWsGroup, true},  // SS_RIGHT
    {"CTEXT", kStatic, 0x1 | kWsGroup, true},  // SS_CENTER
    {"PUSHBUTTON", kButton, 0x0 | kWsTabstop, true},
    {"DEFPUSHBUTTON", kButton, 0x1 | kWsTabstop, true},
    {"CHECKBOX", kButton, 0x2 | kWsTabstop, true},
    {"AUTOCHECKBOX", kButton, 0x3 | kWsTabstop, true},
    {"RADIOBUTTON", kButton, 0x4 | kWsTabstop, true},
    {"STATE3", kButton, 0x5 | kWsTabstop, true},
    {"AUTO3STATE", kButton, 0x6 | kWsTabstop, true},
    {"GROUPBOX", kButton, 0x7, true},
    {"AUTORADIOBUTTON", kButton, 0x9 | kWsTabstop, true},
    {"EDITTEXT", kEdit, 0x0 | kWsBorder | kWsTabstop, false},  // ES_LEFT
    {"LISTBOX", kListBox, 0x1 | kWsBorder, false},             // LBS_NOTIFY
    {"COMBOBOX", kComboBox, 0x1 | kWsTabstop, false},          // CBS_SIMPLE
    {"SCROLLBAR", kScrollBar, 0x0, false},                     // SBS_HORZ
    {"ICON", kStatic, 0x3, true},                              // SS_ICON
};

struct Control {
    NameOrId text;  // a string (possibly empty) unless textIsOrdinal
    // Needed because an id of 0 with an empty name could mean ordinal 0 as well as an empty text.
    bool textIsOrdinal = false;
    uint32_t id = 0;
    NameOrId cls;
    uint32_t style = 0, exStyle = 0, helpId = 0;
    uint32_t x = 0, y = 0, cx = 0, cy = 0;
};

// Class names that have predefined atoms, as the window manager registers them.
NameOrId ClassFromName(const std::u16string& name) {
    static const struct {
        const char16_t* name;
        Atom atom;
    } kNames[] = {{u"BUTTON", kButton},   {u"EDIT", kEdit},           {u"STATIC", kStatic},
                  {u"LISTBOX", kListBox}, {u"SCROLLBAR", kScrollBar}, {u"COMBOBOX", kComboBox}};
    // Matching ignores case, so "Button" gives the atom 0x80.
    std::u16string upper = UpperName(name);
    for (const auto& n : kNames)
        if (upper == n.name) return NameOrId{n.atom, {}};
    // A class without an atom keeps the spelling of the script, not the upper-cased copy.
    return NameOrId{0, name};
}

}  // namespace

// Parses the whole dialog into locals before writing the template, because the header holds the
// final style and the control count, which are known only once the options and controls have been
// read.
void Parser::Dialog(const NameOrId& name, bool extended, const Token& at) {
    SkipMemoryFlags();
    uint32_t x = Expr();
    lexer_.Expect(",");
    uint32_t y = Expr();
    lexer_.Expect(",");
    uint32_t cx = Expr();
    lexer_.Expect(",");
    uint32_t cy = Expr();
    uint32_t helpId = 0;
    // In a DIALOG a fifth number is not read; its comma ends the option loop below and fails at
    // Expect("BEGIN").
    if (extended && lexer_.Accept(",")) helpId = Expr();

    uint32_t style = kDefaultDialogStyle, exStyle = 0;
    bool haveCaption = false, haveFont = false;
    std::u16string caption, face;
    uint32_t pointSize = 0, weight = 0, italic = 0, charset = 1;
    NameOrId menu, cls;
    bool haveMenu = false, haveClass = false;
    uint16_t language = language_;
    // Options come in free order, and a repeated STYLE or CAPTION overwrites the earlier one. The
    // first token that is no option ends the loop and has to be BEGIN or an opening brace.
    for (;;) {
        Token opt = lexer_.Peek();
        if (lexer_.Accept("STYLE")) {
            style = StyleExpr(0);
        } else if (lexer_.Accept("EXSTYLE")) {
            exStyle = StyleExpr(0);
        } else if (lexer_.Accept("CAPTION")) {
            caption = ExpectString();
            haveCaption = true;
        } else if (lexer_.Accept("FONT")) {
            pointSize = Expr();
            lexer_.Expect(",");
            face = ExpectString();
            // Weight, italic and character set; a DIALOG template has no room for them, so
            // there they are read and dropped.
            if (lexer_.Accept(",")) {
                // Fields left out keep their current values: in a DIALOGEX, FONT 8, "Face", 700
                // sets the weight to 700 and leaves italic at 0 and the character set at 1.
                uint32_t w = Expr(), i = italic, c = charset;
                if (lexer_.Accept(",")) {
                    i = Expr();
                    if (lexer_.Accept(",")) c = Expr();
                }
                if (extended) {
                    weight = w;
                    italic = i;
                    charset = c;
                }
            }
            haveFont = true;
        } else if (lexer_.Accept("MENU")) {
            menu = ParseName();
            haveMenu = true;
        } else if (lexer_.Accept("CLASS")) {
            // A quoted class stays a name, while a number is an atom, cut to the 16 bits an
            // ordinal has in the template.
            if (lexer_.Peek().kind == TokenKind::String) {
                cls = NameOrId{0, ExpectString()};
            } else {
                cls = NameOrId{Expr() & 0xFFFF, {}};
            }
            haveClass = true;
        } else if (lexer_.Accept("LANGUAGE")) {
            language = ParseLanguage();
        } else if (lexer_.Accept("CHARACTERISTICS") || lexer_.Accept("VERSION")) {
            Expr();
        } else {
            break;
        }
    }
    // Applied after the loop, so that a STYLE statement following CAPTION cannot wipe out the bit.
    if (haveCaption) style |= kWsCaption;
    // The DS_SETFONT bit tells the reader of the template that font fields follow the caption. The
    // bit and haveFont must agree, or what comes after the caption would be read from the wrong
    // bytes.
    if (haveFont) {
        style |= kDsSetFont;
    } else if (style & kDsSetFont) {
        lexer_.Fail(at, "DS_SETFONT needs a FONT statement");
    }

    lexer_.Expect("BEGIN");
    std::vector<Control> controls;
    while (!lexer_.Accept("END")) {
        Token kw = lexer_.Next();
        // The end of the script lands here too, as its token is no identifier, so a missing END is
        // an error and not an endless loop.
        if (kw.kind != TokenKind::Identifier) lexer_.Fail(kw, "expected a control statement");
        Control c;
        auto textParam = [&] {
            const Token& t = lexer_.Peek();
            if (t.kind == TokenKind::String) {
                c.text = NameOrId{0, ExpectString()};
            } else if (t.kind == TokenKind::Identifier && !NextIsExprStart()) {
                // A bare word that does not start an expression is taken as a name and upper-cased
                // the way resource names are stored.
                c.text = NameOrId{0, UpperName(AsciiToUtf16(lexer_.Next().text))};
            } else {  // an ordinal, e.g. the icon of an SS_ICON static
                c.text = NameOrId{Expr() & 0xFFFF, {}};
                c.textIsOrdinal = true;
            }
        };
        auto rect = [&] {
            c.x = Expr();
            lexer_.Expect(",");
            c.y = Expr();
            lexer_.Expect(",");
            c.cx = Expr();
            lexer_.Expect(",");
            c.cy = Expr();
        };
        auto tail = [&] {  // [, exstyle [, helpid]]
            if (lexer_.Accept(",")) {
                c.exStyle = StyleExpr(0);
                // A DIALOG control has no help id: a further comma stays unread and is then
                // rejected as the start of the next control statement.
                if (extended && lexer_.Accept(",")) c.helpId = Expr();
            }
        };
        if (kw.upper == "CONTROL") {
            textParam();
            lexer_.Expect(",");
            c.id = Expr();
            lexer_.Expect(",");
            const Token& t = lexer_.Peek();
            if (t.kind == TokenKind::String) {
                c.cls = ClassFromName(ExpectString());
            } else if (t.kind == TokenKind::Identifier) {
                c.cls = ClassFromName(AsciiToUtf16(lexer_.Next().text));
            } else {
                c.cls = NameOrId{Expr() & 0xFFFF, {}};
            }
            lexer_.Expect(",");
            c.style = StyleExpr(kWsChild | kWsVisible);
            lexer_.Expect(",");
            rect();
            tail();
        } else {
            const ControlKind* kind = nullptr;
            for (const auto& k : kControls)
                if (kw.upper == k.keyword) kind = &k;
            if (!kind) lexer_.Fail(kw, "unknown control statement " + kw.text);
            c.cls = NameOrId{kind->atom, {}};
            c.style = kWsChild | kWsVisible | kind->style;
            if (kind->hasText) {
                textParam();
                lexer_.Expect(",");
            }
            c.id = Expr();
            lexer_.Expect(",");
            c.x = Expr();
            lexer_.Expect(",");
            c.y = Expr();
            bool isIcon = kw.upper == "ICON";
            // ICON may stop after y: ICON 5, 100, 10, 10 gives ordinal 5, id 100, position 10, 10
            // and a size of 0 by 0. A style and an extended style can follow only when the size is
            // given.
            if (!isIcon || lexer_.Peek().text == ",") {
                lexer_.Expect(",");
                c.cx = Expr();
                lexer_.Expect(",");
                c.cy = Expr();
                if (lexer_.Accept(",")) {
                    c.style = StyleExpr(c.style);
                    tail();
                }
            }
        }
        controls.push_back(std::move(c));
    }

    ByteWriter w;
    auto name16 = [&](const NameOrId& n, bool present) {
        if (!present) {
            w.Word(0);
        } else {
            w.OrdOrSz(n);
        }
    };
    // The two headers differ in order as well as in size: DLGTEMPLATEEX opens with 1 and 0xFFFF
    // and puts the extended style before the style, while DLGTEMPLATE starts with the style.
    if (extended) {
        w.Word(1);
        w.Word(0xFFFF);
        w.Dword(helpId);
        w.Dword(exStyle);
        w.Dword(style);
    } else {
        w.Dword(style);
        w.Dword(exStyle);
    }
    w.Word(static_cast<uint32_t>(controls.size()));
    for (uint32_t v : {x, y, cx, cy}) w.Word(v);
    name16(menu, haveMenu);
    name16(cls, haveClass);
    // Written as an empty string when there is no CAPTION statement, because the template has no
    // way to leave this field out.
    w.Sz(caption);
    if (haveFont) {
        w.Word(pointSize);
        if (extended) {
            w.Word(weight);
            w.Byte(static_cast<uint8_t>(italic));
            w.Byte(static_cast<uint8_t>(charset));
        }
        w.Sz(face);
    }
    for (const auto& c : controls) {
        // Class and text vary in length, but each item header has to begin on a 4-byte boundary.
        w.Align4();
        if (extended) {
            w.Dword(c.helpId);
            w.Dword(c.exStyle);
            w.Dword(c.style);
        } else {
            w.Dword(c.style);
            w.Dword(c.exStyle);
        }
        for (uint32_t v : {c.x, c.y, c.cx, c.cy}) w.Word(v);
        // The id takes 32 bits in DLGITEMTEMPLATEEX but 16 in DLGITEMTEMPLATE.
        if (extended) {
            w.Dword(c.id);
        } else {
            w.Word(c.id);
        }
        w.OrdOrSz(c.cls);
        if (c.textIsOrdinal) {
            // An ordinal is the marker 0xFFFF and then its number, so ordinal 5 becomes the words
            // 0xFFFF and 5.
            w.Word(0xFFFF);
            w.Word(c.text.id);
        } else {
            w.Sz(c.text.name);
        }
        w.Word(0);  // no creation data
    }
    Add(NameOrId{kRtDialog, {}}, name, language, std::move(w.Data()), at);
}

}  // namespace zel::rc
