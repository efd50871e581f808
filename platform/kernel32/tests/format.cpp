/*
 * Checks how FormatMessage expands inserts and escapes, where it takes its text from and how it
 * fails. A parameterised table passes arguments as an array, while small variadic helpers pass a
 * real va_list; the same parameter carries both, and FORMAT_MESSAGE_ARGUMENT_ARRAY decides how it
 * is read. The other tests cover system messages, buffers allocated by the call, extreme widths
 * and the error code of each refused request.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct Case {
    const char* name;
    const char* source;
    // Pointer-sized slots, counted from %1; numbers are stored directly and strings as addresses.
    std::vector<DWORD_PTR> args;
    // The low byte of the flags holds the line width, which is how the "Wrapped" row asks for 10.
    DWORD extraFlags;
    const char* expected;
};

DWORD_PTR S(const char* s) {
    return reinterpret_cast<DWORD_PTR>(s);
}

class FormatFromString : public testing::TestWithParam<Case> {};

TEST_P(FormatFromString, Expands) {
    const Case& c = GetParam();
    char buffer[256];
    // With the array flag the last parameter is read as a DWORD_PTR array, so the cast to va_list*
    // just satisfies the signature.
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | c.extraFlags, c.source, 0, 0,
        buffer, sizeof(buffer), reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(c.args.data())));
    EXPECT_STREQ(buffer, c.expected);
    // The returned length leaves out the terminating null.
    EXPECT_EQ(n, strlen(c.expected));
}

// A '*' takes its width from a slot of its own: in "%1!*d!|%3" slot 1 gives the width 6 and slot 2
// the value 42, so the next insert is %3. In "Wrapped", "aaaa bbbb" has 9 characters and a third
// word would make 14, more than 10, so the line breaks there. FORMAT_MESSAGE_MAX_WIDTH_MASK turns
// line breaks of the source into spaces but keeps those written as %n.
INSTANTIATE_TEST_SUITE_P(
    Inserts, FormatFromString,
    testing::Values(
        Case{"Plain", "%1 and %2", {S("one"), S("two")}, 0, "one and two"},
        Case{"Reordered", "%2 %1 %2", {S("one"), S("two")}, 0, "two one two"},
        Case{"TwoDigits", "%10", {1, 2, 3, 4, 5, 6, 7, 8, 9, S("ten")}, 0, "ten"},
        Case{"Printf",
             "%1!d! %2!x! %3!lu! %4!X!",
             {DWORD_PTR(-5), 255, 4000000000u, 0xBEEF},
             0,
             "-5 ff 4000000000 BEEF"},
        Case{"Width", "%1!5d!|%1!-5d!|%1!05d!", {42}, 0, "   42|42   |00042"},
        Case{"WidthArgument", "%1!*d!|%3", {6, 42, S("x")}, 0, "    42|x"},
        Case{"CharAndString", "%1!c!%2!s!%3!.2s!", {'A', S("bc"), S("def")}, 0, "Abcde"},
        Case{"Percent", "100%% done%0 and more", {}, 0, "100% done"},
        Case{"Escapes", "a%nb%rc%td%.%!% %\\", {}, 0, "a\r\nb\rc\td.! \\"},
        Case{"LineBreaksKept", "one\r\ntwo\r\n", {}, 0, "one\r\ntwo\r\n"},
        Case{"LineBreaksIgnored",
             "one\r\ntwo%nthree",
             {},
             FORMAT_MESSAGE_MAX_WIDTH_MASK,
             "one two\r\nthree"},
        Case{"Wrapped", "aaaa bbbb cccc", {}, 10, "aaaa bbbb\r\ncccc"},
        Case{
            "IgnoreInserts", "%1 %2!d! %%%n", {}, FORMAT_MESSAGE_IGNORE_INSERTS, "%1 %2!d! %\r\n"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

DWORD FormatList(char* buffer, DWORD size, const char* source, ...) {
    va_list args;
    va_start(args, source);
    // Without the array flag, the last argument is the address of a started va_list.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING, source, 0, 0, buffer, size, &args);
    va_end(args);
    return n;
}

// The usual shape of a logging helper: the va_list arrives as a parameter.
DWORD FormatForwarded(char* buffer, DWORD size, const char* source, va_list args) {
    // Here &args is the address of this function's parameter, not of the variable that va_start
    // set up in the caller.
    return FormatMessageA(FORMAT_MESSAGE_FROM_STRING, source, 0, 0, buffer, size, &args);
}

// Owns the va_list around the forwarded call. After that call args is fit for va_end and nothing
// else, since the callee may have read from it.
DWORD FormatForwarding(char* buffer, DWORD size, const char* source, ...) {
    va_list args;
    va_start(args, source);
    DWORD n = FormatForwarded(buffer, size, source, args);
    va_end(args);
    return n;
}

}  // namespace

TEST(FormatMessage, ReadsAVaList) {
    char buffer[64];
    // A va_list is read front to back, yet %2 comes first and is used twice: the string has to be
    // stepped over to reach 7, and 7 kept for the second use.
    EXPECT_EQ(FormatList(buffer, sizeof(buffer), "%2!d! and %1, %2!d!", "x", 7), 10u);
    EXPECT_STREQ(buffer, "7 and x, 7");
    EXPECT_EQ(FormatForwarding(buffer, sizeof(buffer), "%1!s!=%2!u!", "n", 5u), 3u);
    EXPECT_STREQ(buffer, "n=5");
}

TEST(FormatMessage, SystemMessages) {
    char buffer[256];
    // 42 characters of text and the closing "\r\n" make 44.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, buffer,
                             sizeof(buffer), nullptr),
              44u);
    EXPECT_STREQ(buffer, "The system cannot find the file specified.\r\n");
    // The width mask also turns the closing line break into a space, hence the blank at the end of
    // the expected text.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
                   ERROR_ACCESS_DENIED, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer,
                   sizeof(buffer), nullptr);
    EXPECT_STREQ(buffer, "Access is denied. ");

    WCHAR wide[64];
    // The wide call takes its size in characters, so 64 and not sizeof(wide).
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_INVALID_PARAMETER, 0, wide,
                             64, nullptr),
              29u);
    EXPECT_EQ(std::u16string(wide), u"The parameter is incorrect.\r\n");

    // A message with an insert, left as it is.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_BAD_EXE_FORMAT, 0, buffer, sizeof(buffer), nullptr);
    EXPECT_STREQ(buffer, "%1 is not a valid Win32 application.\r\n");
}

TEST(FormatMessage, AllocatesTheBuffer) {
    LPSTR text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of the pointer
    // to fill in, hence the cast. The caller owns the result and releases it with LocalFree, which
    // returns null on success.
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, ERROR_SHARING_VIOLATION, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(n, strlen(text));
    EXPECT_STREQ(text,
                 "The process cannot access the file because it is being used by another "
                 "process.\r\n");
    EXPECT_GE(LocalSize(text), n + 1);
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(FormatMessage, HugeWidthsAndPrecisionsAreBounded) {
    // Widths and precisions that would ask for gigabytes, or overflow, give a bounded text.
    struct Case {
        const char* source;
        std::vector<DWORD_PTR> args;
        // Shows which side was padded. A negative width taken from an argument means left-aligned,
        // so the INT_MIN row ends in a space; a huge precision adds nothing to "abc", which still
        // ends in 'c'.
        char last;
    } cases[] = {
        {"%1!999999999d!", {1}, '1'},
        {"%1!99999999999d!", {1}, '1'},
        {"%1!.999999999d!", {1}, '1'},
        {"%1!*d!", {DWORD_PTR(INT_MIN), 1}, ' '},
        {"%1!.*s!", {DWORD_PTR(INT_MAX), S("abc")}, 'c'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        LPSTR text = nullptr;
        DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING |
                                     FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                 c.source, 0, 0, reinterpret_cast<LPSTR>(&text), 0,
                                 reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(c.args.data())));
        ASSERT_NE(text, nullptr);
        EXPECT_GT(n, 0u);
        EXPECT_LE(n, 64u * 1024);
        EXPECT_EQ(text[n - 1], c.last);
        LocalFree(text);
    }
}

TEST(FormatMessage, Failures) {
    char buffer[64];
    // "needs %1" fails because no arguments are passed, "100%" because nothing follows the percent
    // sign, and the last row because its flags name no source. The size of 10 is too small for the
    // 44-character message 2.
    struct Failure {
        DWORD flags;
        const void* source;
        DWORD id;
        DWORD language;
        DWORD size;
        DWORD error;
    } failures[] = {
        {FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345, 0, 64, ERROR_MR_MID_NOT_FOUND},
        {FORMAT_MESSAGE_FROM_HMODULE, nullptr, 1, 0, 64, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, MAKELANGID(0x07, 0x01), 64,
         ERROR_RESOURCE_LANG_NOT_FOUND},
        {FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, 10, ERROR_INSUFFICIENT_BUFFER},
        {FORMAT_MESSAGE_FROM_STRING, "needs %1", 0, 0, 64, ERROR_INVALID_PARAMETER},
        {FORMAT_MESSAGE_FROM_STRING, "100%", 0, 0, 64, ERROR_INVALID_PARAMETER},
        {0, nullptr, 2, 0, 64, ERROR_INVALID_PARAMETER},
    };
    for (const auto& f : failures) {
        // Cleared so that a code left by the previous row cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(FormatMessageA(f.flags, f.source, f.id, f.language, buffer, f.size, nullptr), 0u)
            << f.id;
        EXPECT_EQ(GetLastError(), f.error) << f.id;
    }
    // The system table is searched after a module that has no messages.
    EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5,
                             0, buffer, sizeof(buffer), nullptr),
              0u);
}
