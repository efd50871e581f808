// Font resources: AddFontResource and RemoveFontResource change what CreateFont finds, and
// a scalable font resource file written by CreateScalableFontResource adds the TrueType file
// it names. The font table is limited to one packaged folder so the added family is new.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gdi_fixture.h"
#include "zel/paths.h"

namespace {

const char* const kPackagedSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

class FontResources : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test runs in a fresh process, so the table is read after this.
        setenv("ZEL_FONT_PATH", "/usr/share/fonts/truetype/liberation", 1);
        if (!std::filesystem::exists(kPackagedSerif)) GTEST_SKIP() << "fonts-dejavu-core missing";
        Copy("C:\\Fonts\\serif.ttf");
        Copy("C:\\WINDOWS\\FONTS\\bare.ttf");
        std::ofstream(*zel::paths::Resolve("C:\\Fonts\\notafont.ttf")) << "not a font";
    }
    static void Copy(const char* windowsPath) {
        auto host = *zel::paths::Resolve(windowsPath);
        std::filesystem::create_directories(host.parent_path());
        std::filesystem::copy_file(kPackagedSerif, host,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The face a DC reports for a font asked for by this name.
    std::string FaceFor(const char* name) {
        HFONT f = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, name);
        HGDIOBJ old = SelectObject(d.dc, f);
        char face[LF_FACESIZE] = {};
        GetTextFaceA(d.dc, LF_FACESIZE, face);
        SelectObject(d.dc, old);
        DeleteObject(f);
        return face;
    }
    Dib32 d{4, 4};
};

TEST_F(FontResources, AddAndRemoveChangeWhatCreateFontFinds) {
    EXPECT_EQ(FaceFor("DejaVu Serif"), "Liberation Sans");
    EXPECT_EQ(AddFontResourceA("C:\\Fonts\\serif.ttf"), 1);
    EXPECT_EQ(FaceFor("DejaVu Serif"), "DejaVu Serif");
    // Added twice, it must be removed twice.
    EXPECT_EQ(AddFontResourceW(u"c:/fonts/SERIF.TTF"), 1);
    EXPECT_TRUE(RemoveFontResourceA("C:\\Fonts\\serif.ttf"));
    EXPECT_EQ(FaceFor("DejaVu Serif"), "DejaVu Serif");
    EXPECT_TRUE(RemoveFontResourceA("C:\\Fonts\\serif.ttf"));
    EXPECT_EQ(FaceFor("DejaVu Serif"), "Liberation Sans");
    SetLastError(0);
    EXPECT_FALSE(RemoveFontResourceA("C:\\Fonts\\serif.ttf"));
    EXPECT_NE(GetLastError(), 0u);

    // A bare file name is found in the Windows fonts folder.
    EXPECT_EQ(AddFontResourceA("bare.ttf"), 1);
    EXPECT_EQ(FaceFor("dejavu serif"), "DejaVu Serif");
    EXPECT_TRUE(RemoveFontResourceA("bare.ttf"));
}

TEST_F(FontResources, FailuresAddNothing) {
    struct Case {
        const char* path;
        DWORD error;
    } cases[] = {
        {"C:\\Fonts\\missing.ttf", ERROR_FILE_NOT_FOUND},
        {"C:\\Fonts\\notafont.ttf", ERROR_INVALID_DATA},
        {"", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SetLastError(0);
        EXPECT_EQ(AddFontResourceA(c.path), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(AddFontResourceA(nullptr), 0);
}

TEST_F(FontResources, ScalableResourceFileAddsItsTrueTypeFont) {
    ASSERT_TRUE(CreateScalableFontResourceA(0, "C:\\Fonts\\serif.fot", "serif.ttf", "C:\\Fonts"));
    EXPECT_TRUE(std::filesystem::exists(*zel::paths::Resolve("C:\\Fonts\\serif.fot")));
    // An existing resource file is not overwritten.
    SetLastError(0);
    EXPECT_FALSE(CreateScalableFontResourceA(0, "C:\\Fonts\\serif.fot", "serif.ttf", "C:\\Fonts"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    // The TrueType file must exist and be a font.
    EXPECT_FALSE(
        CreateScalableFontResourceW(0, u"C:\\Fonts\\x.fot", u"C:\\Fonts\\none.ttf", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(
        CreateScalableFontResourceW(0, u"C:\\Fonts\\x.fot", u"C:\\Fonts\\notafont.ttf", nullptr));
    EXPECT_FALSE(std::filesystem::exists(*zel::paths::Resolve("C:\\Fonts\\x.fot")));

    EXPECT_EQ(FaceFor("DejaVu Serif"), "Liberation Sans");
    EXPECT_EQ(AddFontResourceA("C:\\Fonts\\serif.fot"), 1);
    EXPECT_EQ(FaceFor("DejaVu Serif"), "DejaVu Serif");
    EXPECT_TRUE(RemoveFontResourceA("C:\\Fonts\\serif.fot"));
    EXPECT_EQ(FaceFor("DejaVu Serif"), "Liberation Sans");
}

}  // namespace
