/*
 * Checks string-table lookup through LoadStringW and LoadStringA, first in an image built in
 * memory and then in a second module, zfixture.dll. The fixture registers the image as strtest.exe
 * before each test, and the tests reach it through a null handle or the main module's handle. The
 * image is a static local, so its bytes outlive the registration and the test that reads a string
 * in place.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "../../kernel32/tests/module_test_support.h"
#include "../../kernel32/tests/resource_builder.h"

namespace {

// A block holds 16 strings, and id n sits in block n / 16 + 1 at index n % 16. Id 17 is therefore
// block 2, index 1, and id 40 would need block 3, which is not here.
const zeltest::Bytes& ProgramImage() {
    static const zeltest::Bytes image = zeltest::BuildImage({
        // The German block comes first: the user's language (English) must still win.
        {6, {}, 1, {}, 0x0407, zeltest::StringBlock({u"", u"Hallo"})},
        {6,
         {},
         1,
         {},
         0x0409,
         zeltest::StringBlock(
             {u"", u"Hello", u"", u"", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, u"Fifteen"})},
        {6, {}, 2, {}, 0x0409, zeltest::StringBlock({u"Sixteen", u"Caf\u00e9 \u20ac5"})},
    });
    return image;
}

void Anchor() {}

class Strings : public testing::Test {
  protected:
    void SetUp() override {
        ZelRegisterModule("strtest.exe", reinterpret_cast<const void*>(&Anchor), nullptr,
                          ProgramImage().data(), ProgramImage().size());
    }
};

TEST_F(Strings, CopiesAndTruncatesWithATerminator) {
    struct Case {
        UINT id;
        int size;
        int result;
        std::u16string text;
    } cases[] = {
        {1, 64, 5, u"Hello"},
        {1, 6, 5, u"Hello"},
        {1, 5, 4, u"Hell"},
        {1, 1, 0, u""},
        {15, 64, 7, u"Fifteen"},
        {16, 64, 7, u"Sixteen"},
        {17, 64, 7, u"Caf\u00e9 \u20ac5"},
        {2, 64, 0, u""},   // empty entry of an existing block
        {40, 64, 0, u""},  // no such block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << "/" << c.size);
        WCHAR buffer[64];
        // The filler holds no terminator, so the text can match only if the call writes one, even
        // when it returns 0.
        std::fill(std::begin(buffer), std::end(buffer), u'x');
        EXPECT_EQ(LoadStringW(nullptr, c.id, buffer, c.size), c.result);
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
}

TEST_F(Strings, ZeroSizeGivesAPointerIntoTheResource) {
    const WCHAR* text = nullptr;
    EXPECT_EQ(LoadStringW(GetModuleHandleA(nullptr), 16, reinterpret_cast<LPWSTR>(&text), 0), 7);
    ASSERT_NE(text, nullptr);
    // Strings in the resource are counted, not terminated, so the length has to be passed here.
    EXPECT_EQ(std::u16string(text, 7), u"Sixteen");
    EXPECT_EQ(LoadStringW(nullptr, 40, reinterpret_cast<LPWSTR>(&text), 0), 0);
}

TEST_F(Strings, AnsiVersionConvertsToTheCodePage) {
    char buffer[32];
    EXPECT_EQ(LoadStringA(nullptr, 17, buffer, sizeof buffer), 7);
    // The literal is split because a hex escape would otherwise swallow the 5 that follows it.
    EXPECT_STREQ(buffer,
                 "Caf\xe9 \x80"
                 "5");
    EXPECT_EQ(LoadStringA(nullptr, 17, buffer, 4), 3);
    EXPECT_STREQ(buffer, "Caf");
    EXPECT_EQ(LoadStringA(nullptr, 99, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(Strings, ReadsAnotherModulesStrings) {
    zeltest::LinkIntoSystem("zfixture.dll", "zfixture.dll");
    HINSTANCE strings = LoadLibraryA("zfixture.dll");
    ASSERT_NE(strings, nullptr);
    char buffer[32];
    EXPECT_EQ(LoadStringA(strings, 1, buffer, sizeof buffer), 14);
    EXPECT_STREQ(buffer, "Fixture string");
    EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "Hello");
    FreeLibrary(strings);
}

}  // namespace
