// The language library: the editor's texts come from it when it is loaded, the editor's own
// resources fill in what it lacks, and KgmLang.dll has every string, menu and dialog the editor
// has.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <set>
#include <string>

#include "resource.h"
#include "vutil.h"

namespace {

// Switches the framework's resource handle to a language library for one test.
class Language : public ::testing::Test {
  protected:
    void Use(LPCSTR path) {
        module = LoadLibraryA(path);
        ASSERT_NE(module, nullptr) << path;
        previous = AfxGetResourceHandle();
        AfxSetResourceHandle(module);
    }
    void TearDown() override {
        if (!module) return;
        AfxSetResourceHandle(previous);
        FreeLibrary(module);
    }
    HINSTANCE module = nullptr;
    HINSTANCE previous = nullptr;
};

TEST_F(Language, TextsTheLibraryLacksComeFromTheEditor) {
    EXPECT_STREQ(KmLoadString(129), "General");
    // The test library has the preferences' strings only.
    Use("KGMLANGTEST.DLL");
    EXPECT_STREQ(KmLoadString(129), "Allgemein");
    // Texts in the ANSI code page (1252).
    EXPECT_STREQ(KmLoadString(123), "This edit operation could not be completed.");
    EXPECT_EQ(KmFindResourceModule(MAKEINTRESOURCEA(IDD_ABOUTBOX), RT_DIALOG), KmResourceModule());
}

// Names of one resource type of a module ("#n" for numbers; strings by id, not by block).
std::set<std::string> Names(HMODULE module, LPCSTR type) {
    std::set<std::string> names;
    EnumResourceNamesA(
        module, type,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
            auto* out = reinterpret_cast<std::set<std::string>*>(param);
            out->insert(IS_INTRESOURCE(name)
                            ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                            : std::string(name));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&names));
    if (type != RT_STRING) return names;
    std::set<std::string> ids;
    char text[1024];
    for (const std::string& block : names) {
        UINT first = (std::stoul(block.substr(1)) - 1) * 16;
        for (UINT id = first; id < first + 16; ++id)
            if (LoadStringA(module, id, text, sizeof text) > 0) ids.insert(std::to_string(id));
    }
    return ids;
}

TEST_F(Language, KgmLangHasEveryTextOfTheEditorInGerman) {
    Use("Z:" KGMLANG);
    for (LPCSTR type : {RT_STRING, RT_MENU, RT_DIALOG}) {
        std::set<std::string> own = Names(KmResourceModule(), type),
                              translated = Names(module, type);
        for (const std::string& name : own)
            EXPECT_TRUE(translated.count(name))
                << "type " << reinterpret_cast<ULONG_PTR>(type) << " " << name;
    }
    // Texts in the ANSI code page (1252).
    EXPECT_STREQ(KmLoadString(123),
                 "Dieser Bearbeitungsschritt konnte nicht ausgef\xFChrt werden.");
    EXPECT_STREQ(KmLoadString(IDS_PREVIEW), "Vorh\xF6ren");
    EXPECT_EQ(KmFindResourceModule(MAKEINTRESOURCEA(IDD_ABOUTBOX), RT_DIALOG), module);
}

}  // namespace
