/*
 * Checks the ANSI and wide character calls of user32: converting case in place over strings,
 * counted buffers and single characters, stepping a pointer through a string, and classifying
 * letters. Each test stands alone and works on its own local data.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

TEST(Chars, UpperAndLowerStrings) {
    char text[] = "abc\xe4\xff\x9a xyz";  // a-umlaut, y-diaeresis, s-caron
    EXPECT_EQ(CharUpperA(text), text);
    // 0xFF becomes 0x9F, not 0xDF as subtracting 0x20 would give, because code page 1252 keeps
    // that capital outside the usual accented row.
    EXPECT_STREQ(text, "ABC\xc4\x9f\x8a XYZ");
    CharLowerA(text);
    EXPECT_STREQ(text, "abc\xe4\xff\x9a xyz");

    WCHAR wide[] = u"Stra\x00dfe \x0101";
    CharUpperW(wide);
    EXPECT_EQ(std::u16string(wide), u"STRA\x00dfE \x0100");  // sharp s has no one-letter capital
    CharLowerW(wide);
    EXPECT_EQ(std::u16string(wide), u"stra\x00dfe \x0101");

    char buffer[] = "abcd";
    EXPECT_EQ(CharUpperBuffA(buffer, 2), 2u);
    EXPECT_STREQ(buffer, "ABcd");
    EXPECT_EQ(CharLowerBuffW(nullptr, 2), 0u);
}

TEST(Chars, SingleCharacterInTheLowWord) {
    // An argument that fits in the low word is a character, not an address, and the converted
    // character comes back as the pointer's value, so nothing is dereferenced.
    auto upper = reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t{'a'})));
    EXPECT_EQ(upper, uintptr_t{'A'});
    auto lower = reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t{0xC9})));
    EXPECT_EQ(lower, uintptr_t{0xE9});
    auto wide = reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t{0xFF})));
    EXPECT_EQ(wide, uintptr_t{0x178});
}

TEST(Chars, StepAndClassify) {
    const char* s = "ab";
    EXPECT_EQ(CharNextA(s), s + 1);
    EXPECT_EQ(CharNextA(s + 2), s + 2);  // stays on the terminator
    EXPECT_EQ(CharPrevA(s, s + 2), s + 1);
    EXPECT_EQ(CharPrevA(s, s), s);
    const WCHAR* w = u"x";
    EXPECT_EQ(CharNextW(w), w + 1);
    EXPECT_EQ(CharPrevW(w, w), w);

    EXPECT_TRUE(IsCharAlphaA('q'));
    EXPECT_TRUE(IsCharAlphaA('\xe9'));
    EXPECT_FALSE(IsCharAlphaA('5'));
    EXPECT_TRUE(IsCharAlphaNumericA('5'));
    EXPECT_FALSE(IsCharAlphaNumericW(u'-'));
    EXPECT_TRUE(IsCharUpperA('Q'));
    EXPECT_FALSE(IsCharUpperA('q'));
    EXPECT_TRUE(IsCharLowerW(u'\x00df'));
    EXPECT_FALSE(IsCharLowerA('1'));
}
