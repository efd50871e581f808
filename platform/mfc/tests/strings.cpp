/*
 * Exercises the framework's string classes in their narrow and wide forms with literal inputs and
 * exact expected results. Formatting comes first, then searching and cutting, direct buffer
 * access, conversion between the widths, and texts loaded from resources. The tests share no
 * state. Within a test, though, many checks work on the string that earlier lines left behind, so
 * moving a statement changes what the later ones see.
 */
#include <afx.h>
#include <afxres.h>
#include <gtest/gtest.h>

namespace {

TEST(MfcStrings, FormatTakesEachConversionInBothWidths) {
    // One row holds the expected text once and the same formatting done in both widths. The
    // strings are built while the table is initialised, so the loop below only compares.
    struct Case {
        const char* expected;
        CStringA narrow;
        CStringW wide;
    };
    // Passes its arguments on unchanged, so each type reaches the variadic Format just as the row
    // wrote it. W does the same for the wide class.
    auto A = [](const char* f, auto... args) {
        CStringA s;
        s.Format(f, args...);
        return s;
    };
    auto W = [](const char16_t* f, auto... args) {
        CStringW s;
        s.Format(f, args...);
        return s;
    };
    Case cases[] = {
        {"Hz 44100", A("Hz %d", 44100), W(u"Hz %d", 44100)},
        {"[  -7|0x1F|001f]", A("[%4d|0x%X|%04x]", -7, 31, 31u), W(u"[%4d|0x%X|%04x]", -7, 31, 31u)},
        {"LONG -5 DWORD 4000000000", A("LONG %ld DWORD %lu", -5, 4000000000u), W(u"LONG %ld DWORD %lu", -5, 4000000000u)},
        {"64: 12345678901", A("64: %I64d", 12345678901LL), W(u"64: %I64d", 12345678901LL)},
        {"1.50 dB, 2.5e+00", A("%.2f dB, %.1e", 1.5, 2.5), W(u"%.2f dB, %.1e", 1.5, 2.5)},
        {"[ab   ][  abc][ab]", A("[%-5.2s][%5s][%.2s]", "abc", "abc", "abc"),
         W(u"[%-5.2s][%5s][%.2s]", u"abc", u"abc", u"abc")},
        // %S takes the other width, h and l force one, c and C likewise.
        {"wide narrow Z z", A("%S %hs %c %C", u"wide", "narrow", 'Z', u'z'), W(u"%S %hs %c %C", "wide", "narrow", u'Z', 'z')},
        {"100% (null)", A("100%% %s", static_cast<const char*>(nullptr)), W(u"100%% %s", static_cast<const char16_t*>(nullptr))},
        {"*  9*", A("*%*d*", 3, 9), W(u"*%*d*", 3, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_STREQ(c.narrow, c.expected);
        // The wide result is narrowed first, so one narrow literal serves as expectation for both
        // widths.
        EXPECT_EQ(CStringA(c.wide), CStringA(c.expected));
    }
}

TEST(MfcStrings, SearchCutAndTrimFollowTheFrameworkRules) {
    CString s("  Keymap 12.wav \t");
    s.TrimLeft();
    s.TrimRight();
    EXPECT_STREQ(s, "Keymap 12.wav");
    // Positions count from 0 in "Keymap 12.wav": 'a' is at 4, '1' at 7, '.' at 9 and the second
    // 'a' at 11, which is the one found when the search starts at 5.
    EXPECT_EQ(s.Find('a'), 4);
    EXPECT_EQ(s.Find("12"), 7);
    EXPECT_EQ(s.Find('a', 5), 11);
    EXPECT_EQ(s.ReverseFind('.'), 9);
    EXPECT_EQ(s.Find('#'), -1);
    EXPECT_STREQ(s.Mid(7), "12.wav");
    EXPECT_STREQ(s.Mid(7, 2), "12");
    // Counts and starts outside the text are cut to fit: a start past the end or a negative count
    // gives an empty string, a count too large gives what there is.
    EXPECT_STREQ(s.Mid(40), "");
    EXPECT_STREQ(s.Mid(10, 99), "wav");
    EXPECT_STREQ(s.Left(6), "Keymap");
    EXPECT_STREQ(s.Left(-1), "");
    EXPECT_STREQ(s.Right(3), "wav");
    EXPECT_STREQ(s.Right(99), "Keymap 12.wav");
    s.MakeUpper();
    EXPECT_STREQ(s, "KEYMAP 12.WAV");
    EXPECT_EQ(s.CompareNoCase("keymap 12.wav"), 0);
    EXPECT_LT(s.Compare("L"), 0);
    CString t("xxabxx");
    t.TrimLeft('x');
    t.TrimRight("x");
    EXPECT_STREQ(t, "ab");
    EXPECT_EQ(t.Replace("b", "bcd"), 1);
    EXPECT_STREQ(t, "abcd");
}

TEST(MfcStrings, BufferWritesAndReleaseFixTheLength) {
    CString s("old");
    char* p = s.GetBuffer(32);
    strcpy(p, "C:\\WINDOWS\\zelcom.ini");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 21);
    EXPECT_STREQ(s, "C:\\WINDOWS\\zelcom.ini");
    // Without an argument ReleaseBuffer measures up to the first null, so a null at index 2 leaves
    // the two characters "C:".
    s.GetBuffer(0)[2] = 0;
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "C:");
    p = s.GetBuffer(10);
    // Six characters go in without a terminator, so the length has to be given to ReleaseBuffer; 4
    // keeps "abcd" of them.
    memcpy(p, "abcdef", 6);
    s.ReleaseBuffer(4);
    EXPECT_STREQ(s, "abcd");
}

TEST(MfcStrings, WidthsConvertIntoEachOther) {
    CStringW w("Lautst\xe4rke");  // code page 1252
    EXPECT_EQ(w.GetLength(), 10);
    EXPECT_EQ(w[6], u'\u00e4');
    CStringA back(w);
    EXPECT_STREQ(back, "Lautst\xe4rke");
    CStringA a = u"Volume";
    EXPECT_STREQ(a, "Volume");
    EXPECT_TRUE(CStringW(u"x") + u"y" == u"xy");
}

TEST(MfcStrings, FrameworkStringsLoadAndFillTheirInserts) {
    CString s;
    ASSERT_TRUE(s.LoadString(AFX_IDP_FAILED_TO_LAUNCH_HELP));
    EXPECT_STREQ(s, "Failed to launch help.");
    EXPECT_FALSE(s.LoadString(4711));
    AfxFormatString1(s, AFX_IDP_PARSE_STRING_SIZE, "30");
    EXPECT_STREQ(s, "Please enter no more than 30 characters.");
    AfxFormatString2(s, AFX_IDP_PARSE_INT_RANGE, "0", "128");
    EXPECT_STREQ(s, "Please enter an integer between 0 and 128.");
    CStringW w;
    AfxFormatString1(w, AFX_IDP_FAILED_INVALID_PATH, u"C:\\a.zbf");
    EXPECT_TRUE(w == u"C:\\a.zbf\nCannot find this file.\nPlease verify that the correct path and file name are given.");
    CString m;
    // %1 takes a string by default, while %2!d! names a printf format for its insert.
    m.FormatMessage("%1 of %2!d!", "3", 4);
    EXPECT_STREQ(m, "3 of 4");
}

}  // namespace
