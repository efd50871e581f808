/*
 * Checks file searches on drive C: by creating small files in the host folder behind it and
 * looking them up by Windows path. A helper turns a whole search into one string of names or an
 * error code, so a table row can state matching, order and failure in a single comparison. A
 * second test looks at one record's fields and at closing its handle.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "zel/machine.h"

namespace {

// Makes the parent folders first, because ofstream creates none. The single byte written is the
// file size the record test expects.
void Touch(const std::string& relative) {
    auto path = zel::machine().DriveC() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// The names a search returns, in order, or the error it fails with ("!<code>").
std::string Names(const char* searchPath) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(searchPath, &data);
    if (h == INVALID_HANDLE_VALUE) return "!" + std::to_string(GetLastError());
    std::string out = data.cFileName;
    while (FindNextFileA(h, &data)) out += std::string(",") + data.cFileName;
    // Has to be read before FindClose, which may set a code of its own; it tells a finished
    // listing from one that broke off.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return out;
}

TEST(Find, WildcardMatching) {
    // "Sub/inner.wav" also creates the folder Sub; "*.wav" finding nothing shows that a search
    // does not descend.
    for (const char* name :
         {"readme", "Alpha.TXT", "beta.txt", "beta.txt.bak", "ab.c", "a.b.c", "Sub/inner.wav"})
        Touch("box/" + std::string(name));
    // Code 2 means the folder exists but no name matches, 3 that the folder itself is missing.
    struct Case {
        const char* searchPath;
        const char* names;
    } cases[] = {
        {"C:\\box\\*", ".,..,a.b.c,ab.c,Alpha.TXT,beta.txt,beta.txt.bak,readme,Sub"},
        {"C:\\box\\*.*", ".,..,a.b.c,ab.c,Alpha.TXT,beta.txt,beta.txt.bak,readme,Sub"},
        {"C:\\box\\*.txt", "Alpha.TXT,beta.txt"},
        {"c:/BOX/*.TXT", "Alpha.TXT,beta.txt"},
        {"C:\\box\\*.", ".,..,readme,Sub"},  // names without an extension
        {"C:\\box\\beta.*", "beta.txt,beta.txt.bak"},
        {"C:\\box\\readme.*", "readme"},  // ".*" also matches no extension
        {"C:\\box\\?eta.txt", "beta.txt"},
        {"C:\\box\\a?.c", "ab.c"},
        {"C:\\box\\ab?.c", "ab.c"},  // '?' before a dot may match nothing
        {"C:\\box\\*.c", "a.b.c,ab.c"},
        {"C:\\box\\a*c", "a.b.c,ab.c"},
        {"C:\\box\\README", "readme"},
        {"C:\\box\\sub", "Sub"},
        {"C:\\box\\*.wav", "!2"},
        {"C:\\box\\nothing", "!2"},
        {"C:\\nobox\\*", "!3"},
        {"C:\\box\\", "!2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(c.searchPath), c.names) << c.searchPath;
}

TEST(Find, RecordsAndRootFolder) {
    Touch("Long File Name.text");
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(u"C:\\long*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u"Long File Name.text");
    // The short name drops the spaces, keeps six characters, adds "~1" and cuts "text" to three
    // letters.
    EXPECT_EQ(std::u16string(data.cAlternateFileName), u"LONGFI~1.TEX");
    EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(data.nFileSizeLow, 1u);
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    FindClose(h);
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    // The root of a drive has no "." or "..".
    EXPECT_EQ(Names("C:\\.*").find(".,.."), std::string::npos);
    // 44 bytes of fixed fields plus 274 characters: 318 padded to 320, or 592 with two-byte
    // characters.
    EXPECT_EQ(sizeof(WIN32_FIND_DATAA), 320u);
    EXPECT_EQ(sizeof(WIN32_FIND_DATAW), 592u);
}

}  // namespace
