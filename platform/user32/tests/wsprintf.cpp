/*
 * Checks the text and the returned length of wsprintfA and wsprintfW, first for each kind of
 * conversion and then at the limit of 1024 characters including the terminator. The conversion
 * tests compare whole strings. The limit tests fill the buffer with a marker character first, so
 * that a write past the limit shows up as a changed marker.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <functional>
#include <string>

TEST(Wsprintf, AnsiConversions) {
    struct Case {
        const char* expected;
        // Each case wraps its own call in a lambda because the argument lists differ in count and
        // type, which a plain table of values could not hold.
        std::function<int(char*)> format;
    } cases[] = {
        {"-5 7", [](char* b) { return wsprintfA(b, "%d %i", -5, 7); }},
        {"4294967295", [](char* b) { return wsprintfA(b, "%u", 0xFFFFFFFFu); }},
        {"-1 4294967295", [](char* b) { return wsprintfA(b, "%ld %lu", -1L, 0xFFFFFFFFul); }},
        {"ff FF 0xff 0XFF 0",
         [](char* b) { return wsprintfA(b, "%x %X %#x %#X %#x", 255, 255, 255, 255, 0); }},
        {"00001234", [](char* b) { return wsprintfA(b, "%08lx", 0x1234L); }},
        {"[   42][42   ][007]",
         [](char* b) { return wsprintfA(b, "[%5d][%-5d][%.3d]", 42, 42, 7); }},
        {"[-0042]", [](char* b) { return wsprintfA(b, "[%05d]", -42); }},
        {"abc|ab|   ab|ab   |",
         [](char* b) { return wsprintfA(b, "%s|%.2s|%5s|%-5s|", "abc", "abc", "ab", "ab"); }},
        {"A%z", [](char* b) { return wsprintfA(b, "%c%%%z", 'A'); }},
        {"wide wide narrow",
         [](char* b) { return wsprintfA(b, "%ls %S %hs", u"wide", u"wide", "narrow"); }},
        {"\x80?", [](char* b) { return wsprintfA(b, "%S", u"\x20ac\x0100"); }},
        {"(null)", [](char* b) { return wsprintfA(b, "%s", static_cast<char*>(nullptr)); }},
        {"12345678901", [](char* b) { return wsprintfA(b, "%I64d", 12345678901LL); }},
    };
    for (const auto& c : cases) {
        char buffer[1024];
        int n = c.format(buffer);
        EXPECT_STREQ(buffer, c.expected);
        // The return value counts the characters written without the terminator, so it must equal
        // strlen of the expected text.
        EXPECT_EQ(n, static_cast<int>(strlen(c.expected))) << c.expected;
    }
}

TEST(Wsprintf, WideConversions) {
    WCHAR buffer[64];
    // In the wide function %S and %hs take narrow strings while %s takes a wide one. Six fields of
    // 1, 1, 1, 1, 1 and 2 characters plus five slashes make 12.
    EXPECT_EQ(wsprintfW(buffer, u"%s/%S/%hs/%c/%C/%d", u"w", "n", "h", u'\x20ac', 'a', 12), 12);
    EXPECT_EQ(std::u16string(buffer), u"w/n/h/\x20ac/a/12");
    EXPECT_EQ(wsprintfW(buffer, u"%-4s|%04X", u"x", 0xAB), 9);
    EXPECT_EQ(std::u16string(buffer), u"x   |00AB");
}

TEST(Wsprintf, StopsAt1024Characters) {
    std::string big(2000, 'x');
    char buffer[2048];
    memset(buffer, 'z', sizeof(buffer));
    // Of 2000 characters 1023 are kept, at indexes 0 to 1022; the terminator takes index 1023 and
    // index 1024 must still hold the marker.
    EXPECT_EQ(wsprintfA(buffer, "%s", big.c_str()), 1023);
    EXPECT_EQ(buffer[1022], 'x');
    EXPECT_EQ(buffer[1023], '\0');
    EXPECT_EQ(buffer[1024], 'z');
}

TEST(Wsprintf, HugeWidthsAndPrecisionsStillStopAt1024Characters) {
    struct Case {
        const char* format;
        // With a star in the format, first is the width or precision and second the value;
        // otherwise first is the value and second is an extra argument that the format does not
        // read.
        int first, second;
        // The character at index 1022 shows which padding filled the buffer: spaces for a width,
        // zeros for a precision. The digit 1 itself falls beyond the limit, except with left
        // alignment, where it comes first.
        char lastChar;
    } cases[] = {
        {"%99999999999d", 1, 0, ' '},  // more than an int holds
        {"%999999999d", 1, 0, ' '},   {"%.999999999d", 1, 0, '0'},
        {"%-*d", INT_MIN, 1, ' '},  // a width argument whose negation overflows
        {"%.*d", INT_MAX, 1, '0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        char buffer[1100];
        memset(buffer, 'z', sizeof(buffer));
        EXPECT_EQ(wsprintfA(buffer, c.format, c.first, c.second), 1023);
        EXPECT_EQ(buffer[1022], c.lastChar);
        EXPECT_EQ(buffer[1023], '\0');
        EXPECT_EQ(buffer[1024], 'z');
    }
    // The wide function has the same limit, counted in characters and not in bytes.
    char16_t wide[1100];
    EXPECT_EQ(wsprintfW(wide, u"%999999999d", 1), 1023);
}
