// The tool bar's skin as the build draws and packs it: every image the resource lines name
// decodes through the resource path, the backgrounds have the bar's sizes, button looks share
// their size and have transparent corners.
#include <afxwin.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "image.h"
#include "skin_fixture.h"
#include "zel/testing_gtest.h"

using namespace skintest;

namespace {

std::map<WORD, Bytes> SkinFiles() {
    std::map<WORD, Bytes> files;
    std::ifstream rc(std::string(KGM_SKIN_DIR) + "/skin.rc");
    std::string line;
    while (std::getline(rc, line)) {
        std::istringstream words(line);
        int id = 0;
        std::string type, name;
        if (!(words >> id >> type >> name) || type != "BMZ") continue;
        std::ifstream f(std::string(KGM_SKIN_DIR) + "/" + name.substr(1, name.size() - 2),
                        std::ios::binary);
        files[WORD(id)] =
            Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return files;
}

TEST(Skin, EveryImageLoadsFromTheResourcesWithTheBarsSizes) {
    zel::user::testing::FailOnUnexpectedModals();
    auto files = SkinFiles();
    ASSERT_GE(files.size(), 169u);
    std::vector<Resource> resources;
    for (const auto& [id, data] : files) resources.push_back({true, id, data});
    RegisterProgramResources(resources);

    std::map<WORD, CSize> sizes;
    for (const auto& [id, data] : files) {
        SCOPED_TRACE(id);
        CImage* image = GetImage(id);
        sizes[id] = image->GetSize();
        ReleaseImage(image);
    }
    EXPECT_EQ(sizes[154], CSize(600, 70));
    EXPECT_EQ(sizes[300], CSize(580, 54));
    // Normal, pressed and latched or disabled looks of a button have one size.
    for (auto ids : {std::vector<WORD>{155, 156, 213},
                     {173, 174, 254},
                     {205, 206},
                     {307, 308, 309},
                     {318, 319, 387},
                     {399, 400},
                     {396, 397, 398}})
        for (WORD id : ids) EXPECT_EQ(sizes[id], sizes[ids[0]]) << id;
    EXPECT_EQ(sizes[221], CSize(6, 6));
    EXPECT_EQ(sizes[363], CSize(5, 5));
    // Buttons are shaped: corners transparent, faces opaque.
    CImage* play = GetImage(155);
    EXPECT_FALSE(play->IsOpaqueAt({0, 0}));
    EXPECT_TRUE(play->IsOpaqueAt({13, 12}));
    ReleaseImage(play);
    // The two 4-bit cells are 4-bit in their files.
    for (WORD id : {221, 222}) {
        int error = 0;
        DWORD size = 0;
        HGLOBAL block = DecompressBmz(files[id].data(), DWORD(files[id].size()), &error, &size);
        ASSERT_NE(block, nullptr);
        auto* p = static_cast<const BYTE*>(GlobalLock(block));
        EXPECT_EQ(p[14 + 14], 4) << id;  // biBitCount
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

TEST(Skin, TheEditorsLibraryCarriesIt) {
    zel::user::testing::FailOnUnexpectedModals();
    HMODULE library = LoadLibraryA("klangmark.dll");
    ASSERT_NE(library, nullptr);
    SetSkinResourceModule(library);
    for (auto [id, size] : {std::pair<WORD, CSize>{154, CSize(600, 70)},
                            {300, CSize(580, 54)},
                            {227, CSize(28, 24)}}) {
        CImage* image = GetImage(id);
        EXPECT_EQ(image->GetSize(), size) << id;
        ReleaseImage(image);
    }
    SetSkinResourceModule(nullptr);
    FreeLibrary(library);
}

}  // namespace
