/*
 * Checks that REGEDIT4 text survives a trip into the registry and back, first through zel::reg in
 * this process, then through the zelreg tool. The shared kFixture is imported, read back with the
 * registry API to see how values are stored, then exported and compared with the same text. The
 * exporter ends lines with CRLF and the fixture with LF, so whole texts are compared after
 * WithoutCr. Other tests apply deletions on top of the fixture and feed in malformed text, which
 * must leave no key behind.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zel/machine.h"
#include "zel/regedit.h"

namespace {

// Every kind of value, in the form the exporter writes (ANSI text, \x.. are code page 1252).
const char kFixture[] =
    "REGEDIT4\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Fixture]\n"
    "@=\"default value\"\n"
    "\"Path\"=\"C:\\\\Program Files\\\\\\\"quoted\\\"\"\n"
    "\"Count\"=dword:0000000a\n"
    "\"Blob\"=hex:00,01,02,ff\n"
    "\"Expand\"=hex(2):25,53,59,53,25,5c,e9,00\n"
    "\"Multi\"=hex(7):6f,6e,65,00,74,77,6f,00,00\n"
    "\"None\"=hex(0):\n"
    "\"Big\"=hex(5):00,00,00,0a\n"
    "\"Short dword\"=hex(4):01,02\n"
    "\"Unterminated\"=hex(1):61,62\n"
    "\"Empty\"=\"\"\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
    "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\n"
    "  2f\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Fixture\\alpha]\n"
    "\"Caf\xe9\"=\"na\xefve\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Fixture\\Beta]\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Fixture\\Beta\\Inner]\n"
    "\n";

std::string WithoutCr(std::string s) {
    std::erase(s, '\r');
    return s;
}

// T fixes the buffer size, so a value longer than T fails with ERROR_MORE_DATA. A shorter one
// leaves zeros at the end, because data starts zeroed.
template <class T>
T Query(const char16_t* key, const char16_t* name, DWORD expectedType) {
    HKEY h;
    T data{};
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h));
    DWORD type = 0, size = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(h, name, nullptr, &type, (BYTE*)&data, &size));
    EXPECT_EQ(expectedType, type);
    RegCloseKey(h);
    return data;
}

TEST(Regedit, RoundTripOfEveryValueKind) {
    std::string diagnostic;
    ASSERT_EQ(ERROR_SUCCESS, zel::reg::ImportRegedit4(kFixture, &diagnostic)) << diagnostic;

    // Stored as NT stores them: strings in UTF-16.
    struct {
        // Seven characters and the terminator: the eight code page 1252 bytes of the fixture
        // become 16 bytes of UTF-16, which fill this exactly.
        char16_t text[8];
    } expand = Query<decltype(expand)>(u"Software\\Fixture", u"Expand", REG_EXPAND_SZ);
    EXPECT_EQ(std::u16string(u"%SYS%\\\u00e9"), expand.text);
    EXPECT_EQ(10u, Query<DWORD>(u"Software\\Fixture", u"Count", REG_DWORD));
    struct {
        char16_t text[6];
    } naive = Query<decltype(naive)>(u"Software\\Fixture\\Alpha", u"Caf\u00e9", REG_SZ);
    EXPECT_EQ(std::u16string(u"na\u00efve"), naive.text);

    std::string exported;
    // The short root name, the lower case and the trailing backslash must all be accepted. The
    // root comes out in full and the backslash is dropped.
    ASSERT_EQ(ERROR_SUCCESS, zel::reg::ExportRegedit4("HKLM\\software\\fixture\\", &exported));
    EXPECT_NE(std::string::npos, exported.find("REGEDIT4\r\n\r\n["));
    // The exporter names the key as asked; compare under the fixture's spelling.
    EXPECT_EQ(0u, exported.find("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\software\\fixture]"));
    std::string expected = kFixture;
    // Both spellings have 16 characters, so the replacement keeps the length. It no longer matches
    // the search, which is what ends the loop.
    for (size_t at; (at = expected.find("Software\\Fixture")) != std::string::npos;)
        expected.replace(at, 16, "software\\fixture");
    // Equality of the whole text also covers order, line wrapping and the odd values. A two-byte
    // hex(4) must not turn into dword:, nor an unterminated hex(1) into a quoted string.
    EXPECT_EQ(expected, WithoutCr(exported));
}

TEST(Regedit, DeletionsContinuationsAndOtherRoots) {
    ASSERT_EQ(ERROR_SUCCESS, zel::reg::ImportRegedit4(kFixture));
    const char kChanges[] =
        "REGEDIT4\r\n"
        "; a comment\r\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Fixture\\Beta]\r\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Never There]\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Fixture]\r\n"
        "\"Count\"=-\r\n"
        "\"Absent\"=-\r\n"
        "\"Joined\"=hex:01,\\\r\n"
        "    02,\\\r\n"
        "  03\r\n"
        "[HKEY_CLASSES_ROOT\\.zel]\r\n"
        "@=\"ZelFile\"\r\n";
    std::string diagnostic;
    // Success here means that deleting an absent key or value is no error. Beta goes although it
    // still has the subkey Inner, so the minus form removes a whole tree.
    ASSERT_EQ(ERROR_SUCCESS, zel::reg::ImportRegedit4(kChanges, &diagnostic)) << diagnostic;

    HKEY key;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Fixture\\Beta", &key));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Fixture", &key));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExA(key, "Count", nullptr, nullptr, nullptr, nullptr));
    BYTE joined[8];
    DWORD size = sizeof joined;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Joined", nullptr, nullptr, joined, &size));
    // The three continued lines carry one byte each (01, 02, 03), whatever their indentation.
    EXPECT_EQ(3u, size);
    EXPECT_EQ(3, joined[2]);
    RegCloseKey(key);
    char text[16];
    LONG length = sizeof text;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueA(HKEY_CLASSES_ROOT, ".zel", text, &length));
    EXPECT_STREQ("ZelFile", text);

    std::string exported;
    ASSERT_EQ(ERROR_SUCCESS, zel::reg::ExportRegedit4("HKEY_CLASSES_ROOT\\.zel", &exported));
    EXPECT_EQ("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.zel]\n@=\"ZelFile\"\n\n", WithoutCr(exported));
    // A known root with an absent key and an unknown root give different errors. On import the
    // unknown root is ERROR_BAD_FORMAT instead, as for other bad text.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, zel::reg::ExportRegedit4("HKLM\\Nothing", &exported));
    EXPECT_EQ(ERROR_BAD_PATHNAME, zel::reg::ExportRegedit4("HKEY_NOWHERE\\x", &exported));
}

TEST(Regedit, MalformedTextChangesNothing) {
    struct Case {
        const char* text;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n", "line 1"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"v\"=hex:01,zz\n", "line 3"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"v\"=dword:123456789\n", "line 3"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"v\"=\"open\n", "line 3"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"v\"=\"a\\nb\"\n", "line 3"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\nv=1\n", "line 3"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n[HKEY_NOWHERE\\x]\n", "line 3"},
        {"REGEDIT4\n\"v\"=\"outside\"\n", "line 2"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad\n", "line 2"},
    };
    for (const auto& c : cases) {
        std::string diagnostic;
        EXPECT_EQ(ERROR_BAD_FORMAT, zel::reg::ImportRegedit4(c.text, &diagnostic)) << c.text;
        EXPECT_EQ(0u, diagnostic.find(c.diagnostic)) << c.text << " -> " << diagnostic;
        HKEY key;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Bad", &key));
    }
}

TEST(Regedit, ToolImportsAndExportsFiles) {
    auto dir = zel::machine().Root();
    auto tool = std::filesystem::canonical("/proc/self/exe").parent_path() / "zelreg";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool reads it.
    std::ofstream(dir / "in.reg", std::ios::binary) << kFixture;
    std::string import = tool.string() + " import " + (dir / "in.reg").string();
    ASSERT_EQ(0, std::system(import.c_str()));
    // The C++ literal yields two backslashes, which the shell that std::system runs reduces to
    // one. Export is a second process, so the imported data must have outlived the first.
    std::string exportCmd = tool.string() + " export HKEY_LOCAL_MACHINE\\\\Software\\\\Fixture " +
                            (dir / "out.reg").string();
    ASSERT_EQ(0, std::system(exportCmd.c_str()));
    std::stringstream out;
    out << std::ifstream(dir / "out.reg", std::ios::binary).rdbuf();
    EXPECT_EQ(kFixture, WithoutCr(out.str()));

    // Failures show in the exit status.
    std::string missing = tool.string() + " export HKLM\\\\Nothing 2>/dev/null >/dev/null";
    EXPECT_NE(0, std::system(missing.c_str()));
    std::ofstream(dir / "bad.reg", std::ios::binary) << "not a reg file\n";
    std::string bad = tool.string() + " import " + (dir / "bad.reg").string() + " 2>/dev/null";
    EXPECT_NE(0, std::system(bad.c_str()));
}

}  // namespace
