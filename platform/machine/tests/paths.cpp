/*
 * Tests turning Windows paths into one normal form, mapping them to host paths and back, and
 * converting and comparing text. The path tests work on the process's one machine: the table sets
 * its working directory before each row, and the host test creates real files below its drive C:.
 * The text test needs no machine.
 */
#include <gtest/gtest.h>
#include <winerror.h>

#include <fstream>

#include "zel/machine.h"
#include "zel/paths.h"
#include "zel/text.h"

namespace {

struct NormalCase {
    const char* cwd;
    const char* input;
    const char* expected;  // nullptr: refused
};

TEST(Paths, NormalizeTable) {
    // Relative rows start from cwd: three ".." steps from C:\WORK stop at the root, giving C:\x,
    // while a leading backslash keeps only the drive.
    const NormalCase cases[] = {
        {"C:\\WORK", "C:\\WINDOWS\\win.ini", "C:\\WINDOWS\\win.ini"},
        {"C:\\WORK", "c:/windows/system32/", "C:\\windows\\system32"},
        {"C:\\WORK", "data\\a.wav", "C:\\WORK\\data\\a.wav"},
        {"C:\\WORK", ".\\a\\..\\b.txt", "C:\\WORK\\b.txt"},
        {"C:\\WORK", "..\\..\\..\\x", "C:\\x"},
        {"C:\\WORK", "\\TEMP\\x.tmp", "C:\\TEMP\\x.tmp"},
        {"C:\\WORK", "C:rel.txt", "C:\\WORK\\rel.txt"},
        {"C:\\WORK", "Z:/etc/hostname", "Z:\\etc\\hostname"},
        {"C:\\WORK", "\\\\?\\C:\\long\\name", "C:\\long\\name"},
        {"C:\\WORK", "C:\\a\\name.  ", "C:\\a\\name"},
        {"Z:\\tmp", "file", "Z:\\tmp\\file"},
        {"C:\\WORK", "", nullptr},
        {"C:\\WORK", "\\\\.\\ZelWaveOut0", nullptr},
        {"C:\\WORK", "\\\\server\\share\\x", nullptr},
    };
    for (const auto& c : cases) {
        zel::machine().SetWorkingDirectory(c.cwd);
        // Starts at zero so that a refusal that sets no error code fails the check below.
        DWORD_PTR error = 0;
        auto out = zel::paths::Normalize(c.input, &error);
        if (c.expected) {
            // ASSERT rather than EXPECT, because the next line dereferences the result.
            ASSERT_TRUE(out.has_value()) << c.input;
            EXPECT_EQ(*out, c.expected) << c.input;
        } else {
            EXPECT_FALSE(out.has_value()) << c.input;
            EXPECT_NE(error, 0u) << c.input;
        }
    }
}

TEST(Paths, HostMappingMatchesExistingNamesWithoutCase) {
    auto root = zel::machine().DriveC();
    std::filesystem::create_directories(root / "Program Files" / "Zel");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // lookup.
    std::ofstream(root / "Program Files" / "Zel" / "Bank.ZBF") << "x";

    auto host = zel::paths::ToHost("C:\\PROGRAM FILES\\zel\\bank.zbf");
    ASSERT_TRUE(host);
    EXPECT_EQ(*host, root / "Program Files" / "Zel" / "Bank.ZBF");
    // Names that do not exist yet keep the case they are written in.
    EXPECT_EQ(*zel::paths::ToHost("C:\\program files\\New\\File.txt"),
              root / "Program Files" / "New" / "File.txt");
    EXPECT_EQ(*zel::paths::ToHost("Z:\\tmp"), std::filesystem::path("/tmp"));
    EXPECT_FALSE(zel::paths::ToHost("Q:\\x").has_value());

    EXPECT_EQ(zel::paths::ToWindows(root / "WINDOWS" / "win.ini"), "C:\\WINDOWS\\win.ini");
    // The drive folder itself keeps its trailing backslash; host paths outside it come back under
    // Z:.
    EXPECT_EQ(zel::paths::ToWindows(root), "C:\\");
    EXPECT_EQ(zel::paths::ToWindows("/usr/share"), "Z:\\usr\\share");
}

TEST(Text, Cp1252AndUtf16RoundTrip) {
    std::string ansi = "Caf\xe9 \x80 \x99";
    std::u16string wide = zel::text::AnsiToWide(ansi);
    EXPECT_EQ(wide, u"Caf\u00e9 \u20ac \u2122");
    EXPECT_EQ(zel::text::WideToAnsi(wide), ansi);
    bool lossy = false;
    EXPECT_EQ(zel::text::WideToAnsi(u"\u4e2d", &lossy), "?");
    EXPECT_TRUE(lossy);
    std::u16string astral = u"a\U0001F3B5b";
    EXPECT_EQ(zel::text::Utf8ToWide(zel::text::WideToUtf8(astral)), astral);
    EXPECT_TRUE(zel::text::EqualNoCase("Device0", "DEVICE0"));
    // The bytes C3 A9 and C3 89 are small and capital e acute, so this pair takes the non-ASCII
    // branch of CompareNoCase.
    EXPECT_TRUE(zel::text::EqualNoCase("\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"));
    EXPECT_LT(zel::text::CompareNoCase("apple", "Banana"), 0);
}

}  // namespace
