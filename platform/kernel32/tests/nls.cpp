/*
 * Runs the code page, string comparison, lstr and locale calls and compares return value, output
 * and last error with fixed expectations. The conversion and comparison tests walk tables, so a
 * new case there is a new row; the other two are plain sequences of calls. The expected values
 * hold for US English with code page 1252, which the last test pins down.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

TEST(CodePages, MultiByteToWideChar) {
    // Lengths are bytes in and UTF-16 units out: the 7-byte UTF-8 row holds a 3-byte and a 4-byte
    // sequence and gives 1 + 2 = 3 units, as the second needs a surrogate pair. An inLength of -1
    // counts the terminator too, so "abc" gives 4 and "abcdef" needs 7, too many for 3.
    struct Case {
        UINT codePage;
        DWORD flags;
        const char* in;
        int inLength;
        int outLength;
        int result;
        std::u16string out;  // what lands in the buffer
        DWORD error;         // when result is 0
    } cases[] = {
        {1252, 0, "abc", -1, 10, 4, std::u16string(u"abc\0", 4), 0},
        {CP_ACP, 0, "abc", 3, 0, 3, u"", 0},  // size query
        {CP_ACP, 0, "\x80\x9f\xe9", 3, 3, 3, u"\x20ac\x0178\x00e9", 0},
        {CP_OEMCP, MB_PRECOMPOSED, "\x81", 1, 1, 1, u"\x0081", 0},
        {CP_UTF8, 0, "\xe2\x82\xac\xf0\x9f\x98\x80", 7, 8, 3, u"\x20ac\xd83d\xde00", 0},
        {CP_UTF8, 0, "a\xc3", 2, 4, 2, u"a\xfffd", 0},
        {CP_UTF8, MB_ERR_INVALID_CHARS, "a\xc3", 2, 4, 0, u"", ERROR_NO_UNICODE_TRANSLATION},
        {CP_UTF8, MB_ERR_INVALID_CHARS, "\xc0\xaf", 2, 4, 0, u"", ERROR_NO_UNICODE_TRANSLATION},
        {1252, 0, "abcdef", -1, 3, 0, u"", ERROR_INSUFFICIENT_BUFFER},
        {1252, 0, "abc", 0, 3, 0, u"", ERROR_INVALID_PARAMETER},
        {1252, 0, nullptr, 3, 3, 0, u"", ERROR_INVALID_PARAMETER},
        {12345, 0, "abc", 3, 3, 0, u"", ERROR_INVALID_PARAMETER},
        {CP_UTF8, MB_PRECOMPOSED, "abc", 3, 3, 0, u"", ERROR_INVALID_FLAGS},
        {1252, MB_PRECOMPOSED | MB_COMPOSITE, "abc", 3, 3, 0, u"", ERROR_INVALID_FLAGS},
    };
    for (const auto& c : cases) {
        WCHAR buffer[16] = {};
        // Keeps an error left by an earlier row from passing for this row's.
        SetLastError(0);
        int n = MultiByteToWideChar(c.codePage, c.flags, c.in, c.inLength,
                                    c.outLength ? buffer : nullptr, c.outLength);
        EXPECT_EQ(n, c.result) << c.codePage << " " << (c.in ? c.in : "(null)");
        if (n && c.outLength) {
            EXPECT_EQ(std::u16string(buffer, n), c.out);
        }
        if (!n) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST(CodePages, WideCharToMultiByte) {
    // The rows with U+4E00 show why `used` matters: with '?' as the default, the replaced and the
    // real question mark look alike in the output. A surrogate pair is replaced as one character,
    // so the pair and '!' give 2 bytes. UTF-8 rejects a request for `used`, hence askUsed is false
    // in the UTF-8 rows that succeed.
    struct Case {
        UINT codePage;
        std::u16string in;
        int inLength;  // -1 reads to the terminator
        int outLength;
        const char* defaultChar;
        bool askUsed;
        int result;
        std::string out;
        BOOL used;
        DWORD error;
    } cases[] = {
        {1252, u"\x20ac\x0160x", 3, 8, nullptr, true, 3, "\x80\x8ax", FALSE, 0},
        {1252, u"abc", -1, 8, nullptr, false, 4, std::string("abc\0", 4), FALSE, 0},
        {1252, u"abc", -1, 0, nullptr, false, 4, "", FALSE, 0},
        {1252, u"a\x4e00?", 3, 8, nullptr, true, 3, "a??", TRUE, 0},
        {1252, u"a\x4e00?", 3, 8, "*", true, 3, "a*?", TRUE, 0},
        {1252, u"\x0100\x010d\x0110\x0142", 4, 8, nullptr, true, 4, "Ac\xd0l", FALSE,
         0},  // best fit
        {1252, u"\xd83d\xde00!", 3, 8, nullptr, true, 2, "?!", TRUE, 0},
        {CP_UTF8, u"\x20ac", 1, 8, nullptr, false, 3, "\xe2\x82\xac", FALSE, 0},
        {CP_UTF8, u"\xd800", 1, 8, nullptr, false, 3, "\xef\xbf\xbd", FALSE, 0},
        {CP_UTF8, u"a", 1, 8, nullptr, true, 0, "", FALSE, ERROR_INVALID_PARAMETER},
        {1252, u"abcdef", 6, 2, nullptr, false, 0, "", FALSE, ERROR_INSUFFICIENT_BUFFER},
        {1252, u"abc", 0, 8, nullptr, false, 0, "", FALSE, ERROR_INVALID_PARAMETER},
    };
    char exact[4];
    BOOL usedDefault = FALSE;
    // The table maps U+0100 to its best fit 'A'; with WC_NO_BEST_FIT_CHARS the same character
    // becomes '?' and is reported as replaced.
    EXPECT_EQ(WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, u"\x0100", 1, exact, 4, nullptr,
                                  &usedDefault),
              1);
    EXPECT_EQ(exact[0], '?');
    EXPECT_TRUE(usedDefault);
    for (const auto& c : cases) {
        char buffer[16] = {};
        // Neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the check below.
        BOOL used = 2;
        SetLastError(0);
        int n = WideCharToMultiByte(c.codePage, 0, c.in.c_str(), c.inLength,
                                    c.outLength ? buffer : nullptr, c.outLength, c.defaultChar,
                                    c.askUsed ? &used : nullptr);
        EXPECT_EQ(n, c.result) << c.out;
        if (n && c.outLength) {
            EXPECT_EQ(std::string(buffer, n), c.out);
        }
        if (n && c.askUsed) {
            EXPECT_EQ(used, c.used) << c.out;
        }
        if (!n) {
            EXPECT_EQ(GetLastError(), c.error) << c.out;
        }
    }
}

TEST(Strings, CompareStringOrder) {
    // Letters weigh before case: "a" sorts before "B" although its byte 0x61 is above 0x42, and
    // case decides between strings that are otherwise equal, as in "a" against "A". A length of 3
    // cuts "abcdef" to "abc", which makes that row equal.
    struct Case {
        DWORD flags;
        const char* a;
        int aLength;
        const char* b;
        int bLength;
        int result;
    } cases[] = {
        {NORM_IGNORECASE, "abc", -1, "ABC", -1, CSTR_EQUAL},
        {0, "abc", -1, "abd", -1, CSTR_LESS_THAN},
        {0, "a", -1, "A", -1, CSTR_LESS_THAN},  // lower case first
        {0, "a", -1, "B", -1, CSTR_LESS_THAN},  // letters before case
        {0, "abc", -1, "ab", -1, CSTR_GREATER_THAN},
        {0, "abcdef", 3, "abc", -1, CSTR_EQUAL},
        {NORM_IGNORECASE, "\xe9t\xe9", -1, "\xc9T\xc9", -1, CSTR_EQUAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, c.flags, c.a, c.aLength, c.b, c.bLength),
                  c.result)
            << c.a << " " << c.b;
    EXPECT_EQ(CompareStringW(0x409, NORM_IGNORECASE, u"Zelvanor", -1, u"ZELVANOR", 8), CSTR_EQUAL);
    // Failure returns 0, which is none of the CSTR_ results (1 to 3), so it can't be mistaken for
    // an order.
    EXPECT_EQ(CompareStringA(0x409, 0, nullptr, -1, "a", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CompareStringA(0x409, 0x80000000, "a", -1, "a", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(Strings, Lstr) {
    char buffer[16];
    // The count includes the terminator: 3 leaves room for "he".
    EXPECT_EQ(lstrcpynA(buffer, "hello", 3), buffer);
    EXPECT_STREQ(buffer, "he");
    lstrcpynA(buffer, "hi", 16);
    EXPECT_STREQ(buffer, "hi");
    EXPECT_STREQ(lstrcatA(lstrcpyA(buffer, "ab"), "cd"), "abcd");
    EXPECT_EQ(lstrlenA(buffer), 4);
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrcmpiA("Hello", "hELLO"), 0);
    // Same order as CompareStringA above, not byte order.
    EXPECT_LT(lstrcmpA("a", "B"), 0);
    EXPECT_LT(lstrcmpA("a", "A"), 0);
    EXPECT_GT(lstrcmpA("b", "A"), 0);
    EXPECT_EQ(lstrcmpA("same", "same"), 0);

    WCHAR wide[8];
    lstrcpynW(wide, u"abcdefghij", 8);
    EXPECT_EQ(std::u16string(wide), u"abcdefg");
    EXPECT_EQ(lstrlenW(wide), 7);
    EXPECT_EQ(lstrcmpiW(u"\x00e9", u"\x00c9"), 0);
}

TEST(Locale, UsEnglishWithCodePage1252) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_TRUE(IsValidCodePage(CP_UTF8));
    // 932 is a double-byte code page in which 0x81 is a lead byte; 1252 has one byte per
    // character, so it has no lead bytes.
    EXPECT_FALSE(IsValidCodePage(932));
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0409);
}
