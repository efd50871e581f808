/*
 * Checks reading and writing of INI files through the private profile calls and, at the end,
 * through the win.ini calls. The first three tests start from the same kIni text: two compare what
 * the calls return, and the third compares the file's bytes after a series of writes. The last
 * test lets the write calls create the files themselves.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "drive_c.h"
#include "zel/machine.h"

namespace {

using drive_c::Host;
using drive_c::Put;
using drive_c::Slurp;

// Odd lines feed cases below: the blanks around Port, the quoted and half-quoted values, 80dB and
// loud for the integer reads. The writing test compares the whole file, so a change here must be
// made there too.
const char kIni[] =
    "; Zelvanor settings\r\n"
    "[Card]\r\n"
    "Port = 0x220 \r\n"
    "Irq=-5\r\n"
    "Name=\"  Zel Card  \"\r\n"
    "Label='single'\r\n"
    "Mixed=\"open\r\n"
    "Volume=80dB\r\n"
    "Bad=loud\r\n"
    "\r\n"
    "[Paths]\r\n"
    "; where the banks are\r\n"
    "Bank=C:\\BANKS\r\n";

// Keep `size` within the 64 bytes of `buffer`. Building the string from the returned count keeps
// the nulls inside lists, and bytes counted but not written show up as '#'.
std::string Read(const char* section, const char* key, const char* fallback = "dflt",
                 DWORD size = 64, DWORD* result = nullptr) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer, size, "zel.ini");
    if (result) *result = n;
    return std::string(buffer, n);
}

TEST(Profile, ReadSemantics) {
    Put("WINDOWS/zel.ini", kIni);  // a bare name lives in the Windows folder
    struct Case {
        const char *section, *key, *fallback;
        const char* value;
    } cases[] = {
        {"Card", "Port", "x", "0x220"},         // blanks around the value go
        {"CARD", "port", "x", "0x220"},         // sections and keys ignore case
        {"Card", "Name", "x", "  Zel Card  "},  // matching quotes go, inner blanks stay
        {"Card", "Label", "x", "single"},
        {"Card", "Mixed", "x", "\"open"},     // a lone quote stays
        {"Card", "Missing", "def  ", "def"},  // a default loses trailing blanks
        {"Nowhere", "Port", nullptr, ""},
        {"Paths", "Bank", "x", "C:\\BANKS"},
        {"Paths", "; where the banks are", "none", "none"},  // comments are not keys
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.section, c.key, c.fallback), c.value) << c.section << "/" << c.key;

    // A null section lists the sections and a null key lists the keys, each name with its
    // terminator: 4 + 1 + 5 + 1 = 11 here. The extra null that ends the list isn't counted.
    EXPECT_EQ(Read(nullptr, nullptr), std::string("Card\0Paths\0", 11));
    EXPECT_EQ(Read("card", nullptr),
              std::string("Port\0Irq\0Name\0Label\0Mixed\0Volume\0Bad\0", 37));

    // Reading stops at the first character after the number, so 80dB gives 80; loud has no digits
    // and gives the fallback. The result is unsigned, which turns -5 into 4294967291.
    struct IntCase {
        const char* key;
        INT fallback;
        UINT value;
    } ints[] = {{"Irq", 7, UINT(-5)}, {"Volume", 7, 80}, {"Bad", 7, 7}, {"None", -2, UINT(-2)}};
    for (const auto& c : ints)
        EXPECT_EQ(GetPrivateProfileIntA("Card", c.key, c.fallback, "zel.ini"), c.value) << c.key;
    EXPECT_EQ(GetPrivateProfileIntW(u"card", u"IRQ", 0, u"C:\\WINDOWS\\ZEL.INI"), UINT(-5));

    char section[128];
    DWORD n = GetPrivateProfileSectionA("paths", section, sizeof section, "zel.ini");
    // n is 14: 13 characters and their terminator. Adding 1 takes in the null that ends the list.
    // The section's comment line is left out.
    EXPECT_EQ(std::string(section, n + 1), std::string("Bank=C:\\BANKS\0\0", 15));
}

TEST(Profile, SmallBuffers) {
    Put("WINDOWS/zel.ini", kIni);
    // A list needs two nulls at its end: with size 8, "Card\0P" takes 6 and the nulls fill the
    // rest. Size 12 holds the 11 counted characters and the last null.
    struct Case {
        const char *section, *key;
        DWORD size;
        DWORD result;
        std::string bytes;  // the buffer's first result + 2 bytes ('#' untouched)
    } cases[] = {
        {"Card", "Port", 3, 2, std::string("0x\0#", 4)},                  // cut to size - 1
        {"Card", "Port", 6, 5, std::string("0x220\0#", 7)},               // just fits
        {nullptr, nullptr, 8, 6, std::string("Card\0P\0\0", 8)},          // lists: size - 2
        {nullptr, nullptr, 12, 11, std::string("Card\0Paths\0\0#", 13)},  // just fits
        {"Card", nullptr, 6, 4, std::string("Port\0\0", 6)},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        DWORD n = GetPrivateProfileStringA(c.section, c.key, "", buffer, c.size, "zel.ini");
        EXPECT_EQ(n, c.result) << c.size;
        EXPECT_EQ(std::string(buffer, c.bytes.size()), c.bytes) << c.size;
    }
    // The wide size counts characters, so 8 gives the same cut as the 8-byte row.
    char16_t wide[8];
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", wide, 8, u"zel.ini"), 6u);
    EXPECT_EQ(std::u16string(wide, 8), std::u16string(u"Card\0P\0\0", 8));
}

TEST(Profile, WritesKeepOtherLines) {
    Put("WINDOWS/zel.ini", kIni);
    // The steps work on one file in turn, and its text is checked after the last. Dma goes in
    // after Bad and before the blank line, then Bad is removed, so Dma ends up below Volume. The
    // rewritten key takes the caller's spelling, PORT.
    struct Step {
        const char *section, *key, *value;
    } steps[] = {
        {"card", "PORT", "0x240"},    // replaces the line, whatever the case
        {"Card", "Dma", "1"},         // added after the section's last line
        {"Card", "Bad", nullptr},     // null value: the key goes
        {"Paths", nullptr, nullptr},  // null key: the section goes
        {"New", "Key", "v"},          // a new section at the end
    };
    for (const auto& s : steps)
        ASSERT_TRUE(WritePrivateProfileStringA(s.section, s.key, s.value, "zel.ini"));
    EXPECT_EQ(Slurp("WINDOWS/zel.ini"),
              "; Zelvanor settings\r\n"
              "[Card]\r\n"
              "PORT=0x240\r\n"
              "Irq=-5\r\n"
              "Name=\"  Zel Card  \"\r\n"
              "Label='single'\r\n"
              "Mixed=\"open\r\n"
              "Volume=80dB\r\n"
              "Dma=1\r\n"
              "\r\n"
              "[New]\r\n"
              "Key=v\r\n");
    // Deleting what is not there changes nothing and succeeds.
    EXPECT_TRUE(WritePrivateProfileStringA("Gone", "x", nullptr, "zel.ini"));
    EXPECT_TRUE(WritePrivateProfileStringA("Gone", nullptr, nullptr, "zel.ini"));

    // The literal's own terminator supplies the second null that ends the list. Reading back just
    // these 8 characters shows that the section's former lines were replaced.
    EXPECT_TRUE(WritePrivateProfileSectionA("Card", "A=1\0B=2\0", "zel.ini"));
    char buffer[64];
    DWORD n = GetPrivateProfileSectionA("Card", buffer, sizeof buffer, "zel.ini");
    EXPECT_EQ(std::string(buffer, n), std::string("A=1\0B=2\0", 8));
}

TEST(Profile, CreatesFilesAndWinIni) {
    // "Data\.." cancels out, so the file lands at the root of C.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Sect", u"K\u00e9y", u"Valu\u00e9",
                                           u"C:\\Data\\..\\fresh.ini"));
    EXPECT_EQ(Slurp("fresh.ini"), "[Sect]\r\nK\xe9y=Valu\xe9\r\n");  // ANSI text on disk
    char16_t wide[16];
    // Case is ignored beyond ASCII too: É finds é.
    EXPECT_EQ(GetPrivateProfileStringW(u"SECT", u"K\u00c9Y", u"", wide, 16, u"c:/FRESH.INI"), 5u);
    EXPECT_EQ(std::u16string(wide), u"Valu\u00e9");

    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "V", "C:\\no\\such\\dir.ini"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    ASSERT_TRUE(WriteProfileStringA("Zelvanor", "Installed", "1"));
    // An exact match needs win.ini to hold nothing before the write.
    EXPECT_EQ(Slurp("WINDOWS/win.ini"), "[Zelvanor]\r\nInstalled=1\r\n");
    EXPECT_EQ(GetProfileIntA("zelvanor", "installed", 0), 1u);
    char buffer[8];
    EXPECT_EQ(GetProfileStringA("Zelvanor", "None", "d", buffer, sizeof buffer), 1u);
    EXPECT_STREQ(buffer, "d");
}

}  // namespace
