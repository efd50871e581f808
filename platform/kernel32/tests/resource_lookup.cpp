/*
 * Checks finding, loading, sizing and enumerating resources, using a hand-built image for the
 * program and two test modules loaded as libraries. The fixture registers the program's image
 * before each test, and lookups with a null module handle then search it. A lookup yields an
 * HRSRC, which LoadResource and LockResource turn into bytes that the tests compare with what was
 * filed. The expected fallbacks, counts and enumeration results follow from the item list in the
 * image, so a change there affects several tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "module_test_support.h"
#include "resource_builder.h"

using testing::ElementsAre;

namespace {

// Each resource's data is the language it was filed under, so a lookup shows which it found.
zeltest::Bytes LanguageTag(uint16_t language) {
    zeltest::Bytes v;
    zeltest::Put16(v, language);
    return v;
}

// Built on the first call and kept until the process ends, so the pointer given to the
// registration stays valid across tests.
const zeltest::Bytes& ProgramImage() {
    static const zeltest::Bytes image = [] {
        std::vector<zeltest::Item> items;
        // The neutral entry comes last, so a lookup that simply took the first entry would fail
        // the neutral cases.
        for (uint16_t language : {0x0407, 0x0409, 0x0000})
            items.push_back({10, {}, 1, {}, language, LanguageTag(language)});
        // Name 2 has no neutral entry, which forces the later fallback steps.
        for (uint16_t language : {0x040C, 0x0809})
            items.push_back({10, {}, 2, {}, language, LanguageTag(language)});
        items.push_back({10, {}, 5, {}, 0x0409, {1, 2, 3}});
        // Filed under strings for both type and name, with the numeric ids left at 0.
        items.push_back({0, u"BMZ", 0, u"LOGO", 0x0409, {9, 8, 7, 6}});
        return zeltest::BuildImage(items);
    }();
    return image;
}

// Needed only for its address, which lies in this program's code.
void Anchor() {}

class Resources : public testing::Test {
  protected:
    void SetUp() override {
        // What the module stub does for a program with resources.
        ZelRegisterModule("restest.exe", reinterpret_cast<const void*>(&Anchor), nullptr,
                          ProgramImage().data(), ProgramImage().size());
    }
};

// Joins the two little-endian bytes, so 07 04 gives 0x0407. Data that cannot be loaded gives
// 0xFFFF, a language no item uses.
uint16_t LanguageFound(HRSRC found) {
    auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    return data ? static_cast<uint16_t>(data[0] | data[1] << 8) : 0xFFFF;
}

TEST_F(Resources, LanguageFallsBackToPrimaryThenNeutralThenAny) {
    struct Case {
        WORD name;
        WORD asked;
        WORD found;
    } cases[] = {
        {1, 0x0407, 0x0407},  // exact
        {1, 0x0807, 0x0407},  // same primary language
        {1, 0x0411, 0x0000},  // neutral
        {1, 0x0000, 0x0000},  // neutral asked: an exactly neutral entry first
        {2, 0x0000, 0x0809},  // then the user's language, English
        {2, 0x0411, 0x040C},  // then any
    };
    // The primary language is the low 10 bits: 0x0807 and 0x0407 both give 0x07 and so match,
    // while 0x0411 gives 0x11, which no entry has.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << std::hex << c.asked);
        HRSRC found =
            FindResourceExW(nullptr, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(c.name), c.asked);
        ASSERT_NE(found, nullptr);
        EXPECT_LE(reinterpret_cast<uintptr_t>(found), 0xFFFFFFFFu);
        EXPECT_EQ(LanguageFound(found), c.found);
        EXPECT_EQ(SizeofResource(nullptr, found), 2u);
    }
    // FindResourceA takes the name before the type, the reverse of FindResourceExW. Without a
    // language it is expected to pick the same entry as a neutral request.
    EXPECT_EQ(LanguageFound(FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(10))),
              0x0000);
}

TEST_F(Resources, NamesAreNumbersOrCaseInsensitiveStrings) {
    HMODULE program = GetModuleHandleA(nullptr);
    HRSRC logo = FindResourceA(program, "logo", "bmz");
    ASSERT_NE(logo, nullptr);
    // Comparing handles shows that the ANSI and wide calls reach the same entry, whatever the
    // letter case and whether the module is null or the program's own handle.
    EXPECT_EQ(FindResourceW(nullptr, u"Logo", u"BMZ"), logo);
    EXPECT_EQ(SizeofResource(program, logo), 4u);
    EXPECT_EQ(memcmp(LockResource(LoadResource(program, logo)), "\x09\x08\x07\x06", 4), 0);

    // A string of "#" and decimal digits stands for the numeric id.
    HRSRC five = FindResourceA(nullptr, "#5", "#10");
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(10)), five);
    EXPECT_EQ(SizeofResource(nullptr, five), 3u);
}

// The three errors tell apart a module with no resources, a missing type, and a missing name under
// an existing type. The type decides first: name 1 exists, but under an unknown type the type is
// reported.
TEST_F(Resources, MissingResourcesReportWhatIsMissing) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");  // a module without resources
    ASSERT_NE(kernel, nullptr);
    struct Case {
        HMODULE module;
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    } cases[] = {
        {nullptr, MAKEINTRESOURCEA(1), "NOSUCHTYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(6), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {nullptr, MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(10), ERROR_RESOURCE_NAME_NOT_FOUND},
        {nullptr, "LOGO2", "BMZ", ERROR_RESOURCE_NAME_NOT_FOUND},
        {kernel, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(10), ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Cleared so that an error left by the previous row cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    // A value that no lookup returned must be refused with null.
    EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(0x40FFF0)), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

TEST_F(Resources, OtherModulesResourcesByTheirHandle) {
    zeltest::LinkIntoSystem("zfixture.dll", "zfixture.dll");
    zeltest::LinkIntoSystem("zfail.dll", "zfail.dll");
    HMODULE fixture = LoadLibraryA("zfixture.dll");
    ASSERT_NE(fixture, nullptr);
    HRSRC strings = FindResourceA(fixture, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(6));
    ASSERT_NE(strings, nullptr);
    // Entry 0 is empty and takes just its length word, block[0]. The length of entry 1 is
    // therefore block[1] and its text starts at block + 2, with no terminator, so the count is
    // passed explicitly below.
    auto* block = static_cast<const char16_t*>(LockResource(LoadResource(fixture, strings)));
    ASSERT_EQ(block[1], 14);  // entry 1: "Fixture string"
    EXPECT_EQ(std::u16string(block + 2, 14), u"Fixture string");
    // The program's resources are not the module's.
    EXPECT_EQ(FindResourceA(fixture, "LOGO", "BMZ"), nullptr);
    FreeLibrary(fixture);

    // A module whose DllMain refuses to attach still gives its resources as a data file.
    zeltest::StartDllMainLog();
    // Loaded as a data file, the module must not run DllMain, hence the empty log, and must not
    // offer exports, yet its resources can be found.
    HMODULE data = LoadLibraryExA("zfail.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr) << GetLastError();
    EXPECT_TRUE(zeltest::ReadDllMainLog().empty());
    HRSRC found = FindResourceA(data, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(6));
    ASSERT_NE(found, nullptr);
    // Sixteen length words plus the 14 units of the one string, 60 bytes.
    EXPECT_EQ(SizeofResource(data, found), 2u * 16 + 2 * 14);
    EXPECT_EQ(GetProcAddress(data, "Add"), nullptr);
    EXPECT_TRUE(FreeLibrary(data));
    // Once freed, the handle must no longer lead to the resources.
    EXPECT_EQ(FindResourceA(data, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(6)), nullptr);
}

TEST_F(Resources, EnumeratesEachNameOnce) {
    std::vector<ULONG_PTR> names;
    // The lambda captures nothing so that it can convert to a plain callback pointer; the vector
    // travels through the LONG_PTR argument instead. A numeric name arrives as the pointer value
    // itself, so storing that value is enough.
    auto collect = [](HMODULE, LPCSTR, LPSTR name, LONG_PTR list) -> BOOL {
        reinterpret_cast<std::vector<ULONG_PTR>*>(list)->push_back(
            reinterpret_cast<ULONG_PTR>(name));
        return TRUE;
    };
    EXPECT_TRUE(EnumResourceNamesA(nullptr, MAKEINTRESOURCEA(10), collect,
                                   reinterpret_cast<LONG_PTR>(&names)));
    // Name 1 is filed in three languages and name 2 in two, yet each is reported once.
    EXPECT_THAT(names, ElementsAre(1u, 2u, 5u));

    std::vector<std::string> types;
    auto collectTypes = [](HMODULE, LPSTR type, LONG_PTR list) -> BOOL {
        auto* out = reinterpret_cast<std::vector<std::string>*>(list);
        // A string type is copied, so the later comparison does not depend on the pointer staying
        // valid after the callback returns.
        out->push_back(IS_INTRESOURCE(type) ? std::to_string(reinterpret_cast<ULONG_PTR>(type))
                                            : type);
        return TRUE;
    };
    EXPECT_TRUE(EnumResourceTypesA(nullptr, collectTypes, reinterpret_cast<LONG_PTR>(&types)));
    EXPECT_THAT(types, ElementsAre("10", "BMZ"));

    auto stop = [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR) -> BOOL { return FALSE; };
    // A callback that returns FALSE makes the enumeration itself fail with its own error code,
    // distinct from the one for a type that does not exist.
    EXPECT_FALSE(EnumResourceNamesW(nullptr, MAKEINTRESOURCEW(10), stop, 0));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_ENUM_USER_STOP);
    EXPECT_FALSE(EnumResourceNamesW(nullptr, MAKEINTRESOURCEW(6), stop, 0));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

}  // namespace
