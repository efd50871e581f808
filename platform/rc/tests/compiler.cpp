// The resource compiler: the bytes of every resource kind, laid out by hand here, and its
// errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "rc_compiler.h"
#include "zel/resource_reader.h"

using zel::resources::ImageReader;
using zel::resources::Key;

namespace {

// Checks the compiler from three sides. The fixture tests compile one script that holds many
// resource kinds, build an image, read resources back through ImageReader and compare them with
// bytes assembled by hand. The error tests compile small scripts written into the ZEL_ROOT
// directory and match the reported position and cause. The program tests run the executable itself
// and inspect its exit status and output files.
const std::string kFixtures = ZELRC_FIXTURES;

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds expected bytes field by field.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& B(uint32_t x) {
        v.push_back(static_cast<uint8_t>(x));
        return *this;
    }
    // Low byte first: W(0x1234) appends 34 12. B keeps the low 8 bits, so the shifted value needs
    // no mask.
    Bytes& W(uint32_t x) { return B(x).B(x >> 8); }
    Bytes& D(uint32_t x) { return W(x & 0xFFFF).W(x >> 16); }
    Bytes& Chars(std::u16string_view s) {
        for (char16_t c : s) W(c);
        return *this;
    }
    Bytes& S(std::u16string_view s) { return Chars(s).W(0); }
    Bytes& Raw(const std::vector<uint8_t>& r) {
        v.insert(v.end(), r.begin(), r.end());
        return *this;
    }
    // Pads relative to the start of v, so the expected bytes must begin where the resource begins.
    Bytes& Align() {
        while (v.size() % 4) v.push_back(0);
        return *this;
    }
};

class CompiledFixture : public testing::Test {
  protected:
    // Runs before each test, so the fixture script is compiled afresh every time.
    void SetUp() override {
        zel::rc::Options options;
        options.preprocessor = ZELRC_CC;
        compiled_ = zel::rc::CompileFile(kFixtures + "/all.rc", options);
        image_ = zel::rc::BuildImage(compiled_.resources);
    }

    // Returns a copy, so the result does not depend on the local reader. ADD_FAILURE is used
    // because the fatal assertions cannot appear in a function that returns a value. A missing
    // resource gives an empty vector, and the caller's comparison then fails as well.
    std::vector<uint8_t> Data(Key type, Key name, uint16_t language = 0x0409) {
        ImageReader reader(image_.data(), image_.size());
        EXPECT_TRUE(reader.Valid());
        auto found = reader.Find(type, name, language);
        if (!found) {
            ADD_FAILURE() << "resource not found";
            return {};
        }
        return std::vector<uint8_t>(found->data, found->data + found->size);
    }

    zel::rc::Compiled compiled_;
    std::vector<uint8_t> image_;
};

TEST_F(CompiledFixture, StringTableBlocksHoldSixteenCountedStringsPerLanguage) {
    // Ids 17 and 19 live in block 2 at indexes 1 and 3; "" inside a string is a quote.
    Bytes english;
    // Index 0 is empty, 1 is Hello, 2 is empty and 3 has five characters, the tab and the quote
    // counting as one each.
    english.W(0).W(5).Chars(u"Hello").W(0).W(5).Chars(u"a\tb\"q");
    // Indexes 4 to 15 are unused, yet each still takes a zero count.
    for (int i = 4; i < 16; ++i) english.W(0);
    EXPECT_EQ(Data(Key::Id(6), Key::Id(2)), english.v);

    Bytes german;
    // Same block number as the English table but a separate resource, because the language is part
    // of the key.
    german.W(0).W(5).Chars(u"Hallo");
    for (int i = 2; i < 16; ++i) german.W(0);
    EXPECT_EQ(Data(Key::Id(6), Key::Id(2), 0x0407), german.v);
}

TEST_F(CompiledFixture, DialogTemplateWithFontAndTwoControls) {
    Bytes b;
    // WS_POPUP | WS_CAPTION (from CAPTION) | DS_MODALFRAME | DS_SETFONT (from FONT)
    b.D(0x80C000C0).D(0).W(2).W(10).W(20).W(100).W(50);
    // The two zero words mean no menu and the default window class. The caption follows, then the
    // point size and the face name.
    b.W(0).W(0).S(u"About").W(8).S(u"MS Sans Serif");
    b.Align();  // LTEXT: WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT
    // 0xFFFF says that a class atom follows instead of a class name, and the closing zero word
    // means no creation data.
    b.D(0x50020000).D(0).W(5).W(6).W(40).W(8).W(1001).W(0xFFFF).W(0x82).S(u"Hi").W(0);
    b.Align();  // DEFPUSHBUTTON with NOT WS_TABSTOP
    b.D(0x50000001).D(0).W(50).W(30).W(40).W(14).W(1).W(0xFFFF).W(0x80).S(u"OK").W(0);
    EXPECT_EQ(Data(Key::Id(5), Key::Id(100)), b.v);
}

TEST_F(CompiledFixture, DialogExTemplateWithCustomClassAndMenu) {
    Bytes b;
    // The extended header opens with version 1 and the 0xFFFF signature, then the help id. The
    // extended style comes before the style, the reverse of the plain template.
    b.W(1).W(0xFFFF).D(77).D(0x200).D(0x40000040).W(2).W(0).W(0).W(80).W(40);
    // The menu is given by number, so 0xFFFF comes before 200. The class is a name, and the
    // caption is empty but still terminated.
    b.W(0xFFFF).W(200).S(u"MyClass").S(u"");
    // Point size, weight, italic and character set come before the face name. The plain template
    // has just the size.
    b.W(9).W(700).B(1).B(0).S(u"Tahoma");
    b.Align();  // CONTROL: WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS, help id 5
    // In an extended item the help id comes first and the control id is 32 bits wide, where a
    // plain item uses 16.
    b.D(5).D(0x20000).D(0x50010001).W(1).W(2).W(30).W(10).D(1002);
    b.S(u"msctls_trackbar32").S(u"").W(0);
    b.Align();  // EDITTEXT: WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
    b.D(0).D(0).D(0x50810080).W(1).W(20).W(30).W(12).D(1003).W(0xFFFF).W(0x81).S(u"").W(0);
    // Names are found whatever their case.
    EXPECT_EQ(Data(Key::Id(5), Key::Name(u"exdialog")), b.v);
}

TEST_F(CompiledFixture, MenuWithPopupSeparatorAndEndFlags) {
    Bytes b;
    b.W(0).W(0);
    // A popup has no id, so its text directly follows the flags.
    b.W(0x10).S(u"&File");
    b.W(0).W(201).S(u"&Open\tCtrl+O");
    b.W(0).W(0).S(u"");              // separator
    b.W(0x81).W(202).S(u"E&xit");    // GRAYED | MF_END
    b.W(0x4080).W(203).S(u"&Help");  // HELP | MF_END
    EXPECT_EQ(Data(Key::Id(4), Key::Id(200)), b.v);
}

TEST_F(CompiledFixture, MenuExItemsAreAlignedWithPopupHelpIds) {
    Bytes b;
    // The header holds version 1, the offset 4 to the first item and a help id of 0.
    b.W(1).W(4).D(0);
    // The order is type, state, id, then a word where 1 means a submenu and 0x80 the last item at
    // this level. A popup's help id comes after the padded text.
    b.D(0).D(0).D(210).W(0x81).S(u"&View").Align().D(9);
    b.D(0x200).D(0x8).D(211).W(0).S(u"Big").Align();
    // The separator closes the submenu, so it carries 0x80, and even its empty text is terminated
    // and padded.
    b.D(0x800).D(0).D(0).W(0x80).S(u"").Align();
    EXPECT_EQ(Data(Key::Id(4), Key::Name(u"VIEWMENU")), b.v);
}

TEST_F(CompiledFixture, AcceleratorTableEntries) {
    Bytes b;
    b.W(0x00).W(0x0F).W(201).W(0);  // "^O": control character 15
    // The key keeps its lower-case code here, since letters are folded for virtual keys and
    // control characters but not for plain ASCII.
    b.W(0x10).W('x').W(202).W(0);   // ASCII, ALT
    b.W(0x01).W(0x70).W(203).W(0);  // VK_F1
    b.W(0x8F).W('S').W(204).W(0);   // VIRTKEY | NOINVERT | SHIFT | CONTROL, last entry
    EXPECT_EQ(Data(Key::Id(9), Key::Id(300)), b.v);
}

TEST_F(CompiledFixture, VersionInfoBlocksAndAlignment) {
    Bytes b;
    // A block's length stops at its last byte; the padding after it belongs to the parent.
    b.W(304).W(52).W(0).S(u"VS_VERSION_INFO").Align();
    // The first two DWORDs are constant. File version 1, 2, 3, 4 packs into two DWORDs, and a
    // product version with two parts leaves its second DWORD zero.
    b.D(0xFEEF04BD).D(0x00010000).D(0x00010002).D(0x00030004).D(0x00010002).D(0);
    b.D(0x3F).D(0).D(0x00040004).D(2).D(0).D(0).D(0);
    // 144 is this block's padded 36-byte header and key plus its 108-byte child. The root adds up
    // in the same way: 92 + 144 + 68 = 304.
    b.W(144).W(0).W(1).S(u"StringFileInfo").Align();
    b.W(108).W(0).W(1).S(u"040904E4").Align();
    // The value length 5 counts the four characters of Zelv and the terminator. The block is 42
    // bytes, and the 2 bytes of padding after it are not in that number.
    b.W(42).W(5).W(1).S(u"CompanyName").Align().S(u"Zelv");
    b.Align().W(40).W(4).W(1).S(u"FileVersion").Align().S(u"1.2");
    b.Align().W(68).W(0).W(1).S(u"VarFileInfo").Align();
    // The value is binary, so the type is 0 and the length 4 is in bytes.
    b.W(36).W(4).W(0).S(u"Translation").Align().W(0x409).W(1252);
    // Checks the hand-written root length against the bytes actually built.
    ASSERT_EQ(b.v.size(), 304u);
    EXPECT_EQ(Data(Key::Id(16), Key::Id(1)), b.v);
}

TEST_F(CompiledFixture, IconAndCursorFilesSplitIntoImagesAndGroups) {
    std::vector<uint8_t> ico = ReadAll(kFixtures + "/app.ico");
    // A one-image icon file has a 6-byte header and a 16-byte directory entry, so the image starts
    // at offset 22.
    std::vector<uint8_t> icoImage(ico.begin() + 22, ico.end());
    EXPECT_EQ(Data(Key::Id(3), Key::Id(1)), icoImage);
    Bytes group;  // planes and bit count come from the image header, not the file directory
    group.W(0).W(1).W(1).B(1).B(1).B(0).B(0).W(1).W(32).D(48).W(1);
    EXPECT_EQ(Data(Key::Id(14), Key::Id(400)), group.v);

    std::vector<uint8_t> cur = ReadAll(kFixtures + "/arrow.cur");
    std::vector<uint8_t> curImage(cur.begin() + 22, cur.end());
    EXPECT_EQ(Data(Key::Id(1), Key::Id(1)), Bytes().W(3).W(4).Raw(curImage).v);  // hotspot first
    Bytes cursors;
    // A cursor group has type 2 and word-sized width and height. The size is 4 more than the image
    // because the stored data starts with the two hotspot words.
    cursors.W(0).W(2).W(1).W(1).W(2).W(1).W(1).D(static_cast<uint32_t>(curImage.size() + 4)).W(1);
    EXPECT_EQ(Data(Key::Id(12), Key::Id(401)), cursors.v);

    std::vector<uint8_t> bmp = ReadAll(kFixtures + "/tiny.bmp");
    // The resource leaves out the 14-byte file header that starts a bitmap file.
    EXPECT_EQ(Data(Key::Id(2), Key::Id(402)), std::vector<uint8_t>(bmp.begin() + 14, bmp.end()));
}

TEST_F(CompiledFixture, RawDataInlineAndFromFiles) {
    Bytes inline_;
    // One item of each width: a WORD, a DWORD, two narrow characters, a wide character and another
    // WORD. No string is terminated.
    inline_.W(1).D(2).B('a').B('b').W('c').W(0x1234);
    EXPECT_EQ(Data(Key::Id(10), Key::Id(500)), inline_.v);
    EXPECT_EQ(Data(Key::Name(u"BlobType"), Key::Name(u"blob")), ReadAll(kFixtures + "/blob.bin"));
    EXPECT_EQ(Data(Key::Id(300), Key::Id(7)), Bytes().W(7).v);
}

TEST_F(CompiledFixture, DependenciesNameIncludesAndDataFiles) {
    // Compares file names alone, since the directory part depends on where the tests run.
    auto has = [&](const std::string& leaf) {
        for (const auto& d : compiled_.dependencies)
            if (std::filesystem::path(d).filename() == leaf) return true;
        return false;
    };
    for (const char* leaf :
         {"all.rc", "resource.h", "app.ico", "arrow.cur", "tiny.bmp", "blob.bin"})
        EXPECT_TRUE(has(leaf)) << leaf;
}

// ---- errors -------------------------------------------------------------------------------

std::string WriteScript(const std::string& name, const std::string& text) {
    std::filesystem::path dir = getenv("ZEL_ROOT");
    std::ofstream(dir / "ids.h") << "#define ID_ONE 1\n#define ID_TWO 2\n\n\n";
    std::ofstream(dir / name) << text;
    return (dir / name).string();
}

TEST(DialogControls, DefaultStylesAndClassAtoms) {
    struct Case {
        const char* statement;
        uint32_t style;
        uint16_t atom;
    } cases[] = {
        {"LTEXT \"t\", 1, 0, 0, 1, 1", 0x50020000, 0x82},
        {"RTEXT \"t\", 1, 0, 0, 1, 1", 0x50020002, 0x82},
        {"CTEXT \"t\", 1, 0, 0, 1, 1", 0x50020001, 0x82},
        {"PUSHBUTTON \"t\", 1, 0, 0, 1, 1", 0x50010000, 0x80},
        {"DEFPUSHBUTTON \"t\", 1, 0, 0, 1, 1", 0x50010001, 0x80},
        {"CHECKBOX \"t\", 1, 0, 0, 1, 1", 0x50010002, 0x80},
        {"AUTOCHECKBOX \"t\", 1, 0, 0, 1, 1", 0x50010003, 0x80},
        {"RADIOBUTTON \"t\", 1, 0, 0, 1, 1", 0x50010004, 0x80},
        {"STATE3 \"t\", 1, 0, 0, 1, 1", 0x50010005, 0x80},
        {"AUTO3STATE \"t\", 1, 0, 0, 1, 1", 0x50010006, 0x80},
        {"GROUPBOX \"t\", 1, 0, 0, 1, 1", 0x50000007, 0x80},
        {"AUTORADIOBUTTON \"t\", 1, 0, 0, 1, 1", 0x50010009, 0x80},
        {"EDITTEXT 1, 0, 0, 1, 1", 0x50810000, 0x81},
        {"LISTBOX 1, 0, 0, 1, 1, LBS_SORT | WS_VSCROLL", 0x50A00003, 0x83},
        {"COMBOBOX 1, 0, 0, 1, 1, CBS_DROPDOWNLIST | NOT WS_TABSTOP", 0x50000003, 0x85},
        {"SCROLLBAR 1, 0, 0, 1, 1, SBS_VERT", 0x50000001, 0x84},
        {"ICON 7, 1, 0, 0", 0x50000003, 0x82},
        {"CONTROL \"t\", 1, \"button\", BS_AUTOCHECKBOX | NOT WS_VISIBLE, 0, 0, 1, 1", 0x40000003,
         0x80},
        {"CONTROL \"t\", 1, ComboBox, CBS_DROPDOWN, 0, 0, 1, 1", 0x50000002, 0x85},
    };
    std::string script;
    int id = 1;
    // Each statement gets a dialog of its own, numbered from 1 in table order. The lookup loop
    // below restarts the count and must walk the table in the same order.
    for (const auto& c : cases)
        script += std::to_string(id++) + " DIALOG 0, 0, 1, 1\nBEGIN\n  " + c.statement + "\nEND\n";
    zel::rc::Options options;
    options.preprocessor = ZELRC_CC;
    auto compiled = zel::rc::CompileFile(WriteScript("controls.rc", script), options);
    std::vector<uint8_t> image = zel::rc::BuildImage(compiled.resources);
    ImageReader reader(image.data(), image.size());
    id = 1;
    for (const auto& c : cases) {
        auto found = reader.Find(Key::Id(5), Key::Id(id++), 0x0409);
        ASSERT_TRUE(found) << c.statement;
        // The only item follows the 24-byte header (no menu, class, caption or font).
        const unsigned char* item = found->data + 24;
        // The top byte is widened to unsigned first, because shifting a set high bit into the sign
        // of an int is best avoided.
        uint32_t style =
            item[0] | item[1] << 8 | item[2] << 16 | static_cast<uint32_t>(item[3]) << 24;
        EXPECT_EQ(style, c.style) << c.statement;
        // Offset 18 lies past the style and extended style, 8 bytes, and five words for position,
        // size and id, 10 bytes. The class marker and atom sit there.
        EXPECT_EQ(item[18] | item[19] << 8, 0xFFFF) << c.statement;
        EXPECT_EQ(item[20] | item[21] << 8, c.atom) << c.statement;
    }
}

// Returns the error text, or "compiled" when nothing was thrown. That word matches none of the
// expected positions, so an unexpected success fails the test.
std::string CompileError(const std::string& text) {
    zel::rc::Options options;
    options.preprocessor = ZELRC_CC;
    try {
        zel::rc::CompileFile(WriteScript("bad.rc", text), options);
    } catch (const zel::rc::CompileError& e) {
        return e.what();
    }
    return "compiled";
}

TEST(CompilerErrors, ReportFileLineAndCause) {
    struct Case {
        const char* script;
        const char* where;
        const char* message;
    } cases[] = {
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER 1, 2\nEND\n", "bad.rc:3:", "unknown control"},
        {"#include \"ids.h\"\nSTRINGTABLE\nBEGIN\n  IDS_NOPE \"x\"\nEND\n",
         "bad.rc:4:", "undefined symbol 'IDS_NOPE'"},
        {"#include \"ids.h\"\nSTRINGTABLE\nBEGIN\n  ID_ONE, 5\nEND\n",
         "bad.rc:4:", "expected a string"},
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", "bad.rc:4:", "duplicate string id 1"},
        {"1 RCDATA { 1 }\n\n1 RCDATA { 2 }\n", "bad.rc:3:", "duplicate resource"},
        {"\n1 ICON \"missing.ico\"\n", "bad.rc:2:", "cannot open file 'missing.ico'"},
        {"1 ICON \"ids.h\"\n", "bad.rc:1:", "not an icon file"},
        {"1 MENU\nBEGIN\n  MENUITEM \"x\" 1\nEND\n", "bad.rc:3:", "expected ,"},
        {"1 MENU\nBEGIN\nEND\n", "bad.rc:1:", "empty menu"},
        {"1 ACCELERATORS\nBEGIN\n \"ab\", 1\nEND\n", "bad.rc:3:", "one character"},
        {"1 VERSIONINFO\nBEGIN\n  BLOCK \"x\"\n", "bad.rc:3:", "expected BEGIN, found end of file"},
        {"STRINGTABLE\nBEGIN\n 1 \"open\nEND\n", "bad.rc:3:", "unterminated string"},
        {"1 DIALOG 0, 0, 1, 1 STYLE DS_SETFONT\nBEGIN\nEND\n", "bad.rc:1:", "needs a FONT"},
        {"1 FONT \"x.fnt\"\n", "bad.rc:1:", "unsupported resource type"},
        {"\n#pragma code_page(99999999999)\n", "bad.rc:2:", "code page out of range"},
    };
    for (const auto& c : cases) {
        std::string message = CompileError(c.script);
        // Substring checks are needed because the message starts with the full path of the script.
        EXPECT_NE(message.find(c.where), std::string::npos) << c.script << "\n-> " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.script << "\n-> " << message;
    }
}

TEST(CompilerErrors, LineMarkerNumberTooLargeIsAnError) {
    try {
        zel::rc::CompilePreprocessed("# 1 \"a.rc\"\n\n# 99999999999 \"b.rc\"\n", "a.rc", {});
        ADD_FAILURE() << "compiled";
    } catch (const zel::rc::CompileError& e) {
        EXPECT_STREQ(e.what(), "a.rc:2: error: line number out of range");
    }
}

TEST(CompilerErrors, PreprocessorFailureIsAnError) {
    // #error makes the preprocessor exit with a non-zero status, which CompileFile turns into its
    // own message.
    EXPECT_NE(CompileError("#error stop\n").find("preprocessor failed"), std::string::npos);
}

TEST(CompilerProgram, ExitsNonZeroWithTheMessageAndWritesNoOutput) {
    std::string script = WriteScript("cli.rc", "STRINGTABLE\nBEGIN\n  1 2\nEND\n");
    std::filesystem::path dir = getenv("ZEL_ROOT");
    std::string out = (dir / "out.inc").string(), err = (dir / "err.txt").string();
    // The shell redirects the error stream to a file so that the message can be read back.
    std::string command =
        std::string(ZELRC_EXE) + " --cc " + ZELRC_CC + " -o " + out + " " + script + " 2>" + err;
    int status = std::system(command.c_str());
    // The exit status has meaning only if the program ended normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    std::string message((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(message.find("cli.rc:3: error: expected a string"), std::string::npos) << message;
    // Holds only if no earlier run left a file under this name.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CompilerProgram, WritesImageSourceAndDepfile) {
    std::filesystem::path dir = getenv("ZEL_ROOT");
    // 0x0201 is stored low byte first, which gives the bytes 1, 2 expected below. ID_TWO comes
    // from the header, so the resource has id 2.
    std::string script = WriteScript("ok.rc", "#include \"ids.h\"\nID_TWO RCDATA { 0x0201 }\n");
    std::string out = (dir / "ok.inc").string(), dep = (dir / "ok.d").string(),
                img = (dir / "ok.bin").string();
    std::string command = std::string(ZELRC_EXE) + " --cc " + ZELRC_CC + " -o " + out +
                          " --depfile " + dep + " --image " + img + " " + script;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<uint8_t> image = ReadAll(img);
    ImageReader reader(image.data(), image.size());
    auto found = reader.Find(Key::Id(10), Key::Id(2), 0x0409);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::vector<uint8_t>(found->data, found->data + found->size),
              (std::vector<uint8_t>{1, 2}));
    std::ifstream depIn(dep);
    std::string deps((std::istreambuf_iterator<char>(depIn)), {});
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // rule begins with the output file as its target.
    EXPECT_EQ(deps.rfind(out + ":", 0), 0u) << deps;
    EXPECT_NE(deps.find((dir / "ids.h").string()), std::string::npos) << deps;
    std::ifstream srcIn(out);
    std::string source((std::istreambuf_iterator<char>(srcIn)), {});
    EXPECT_NE(source.find("section(\".zelrsrc\")"), std::string::npos);
}

}  // namespace
