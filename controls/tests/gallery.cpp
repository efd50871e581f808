// Every class together: a gallery window in normal, focused, pressed and disabled states,
// saved as PNG snapshots in colour and on a low-colour display and checked at named points;
// and the GDI objects the classes share, freed with their last user.
#include <filesystem>

#include "qctl_fixture.h"

namespace qctltest {
namespace {

using Gallery = QctlTest;

struct Item {
    const char* cls;
    DWORD style;
    RECT r;  // x, y, w, h
    const char* text;
};

const Item kItems[] = {
    {"3DFrame", FRS_GREEN | FRS_CENTER, {4, 4, 80, 24}, "GREEN"},
    {"3DFrame", FRS_GROOVE, {90, 4, 80, 24}, "groove"},
    {"Emboss", 0, {180, 4, 80, 20}, "Emboss"},
    {"Knob", KNBS_FOCUSABLE, {4, 40, 27, 28}, ""},
    {"Knob", KNBS_DOT, {40, 40, 27, 28}, ""},
    {"Bitmap Button", PBNS_GREENLAMP | PBNS_FOCUSABLE, {80, 40, 60, 24}, "Lamp"},
    {"Bitmap Button", 0, {150, 40, 60, 24}, "Off"},
    {"NumType", NTS_LED, {220, 40, 60, 20}, ""},
    {"Num", NUMS_SPIN, {4, 80, 60, 20}, ""},
    {"LED NUMBER", 0, {70, 80, 40, 30}, ""},
    {"LED BMP", 0, {120, 80, 16, 16}, ""},
    {"Bitmap Slider", 0, {150, 80, 120, 20}, ""},
    {"Bitmap Slider", SLBS_VERT, {280, 4, 30, 120}, ""},
    {"Ironing Board", IBS_SCALE, {320, 4, 20, 116}, ""},
    {"Chk", 0, {4, 120, 80, 24}, "Chk"},
    {"Swi", SWIS_RED, {90, 120, 80, 16}, "Swi"},
};

std::vector<HWND> MakeAll(HWND parent, UINT firstId) {
    std::vector<HWND> out;
    UINT id = firstId;
    for (const auto& it : kItems) {
        HWND h = CreateWindowExA(0, it.cls, it.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | it.style,
                                 it.r.left, it.r.top, it.r.right, it.r.bottom, parent,
                                 reinterpret_cast<HMENU>(UINT_PTR(id++)), GetModuleHandleA(nullptr),
                                 nullptr);
        EXPECT_TRUE(h) << it.cls;
        out.push_back(h);
    }
    PumpUntilIdle();
    return out;
}

std::string SnapshotPath(const char* name) {
    return (std::filesystem::path(getenv("ZEL_ROOT")) / name).string();
}

TEST_F(Gallery, EveryClassInItsStates) {
    auto w = MakeAll(parent_, 900);
    SendMessageA(w[3], KNB_SETPOS, 0, 50);
    SendMessageA(w[4], KNB_SETPOS, 0, 50);
    SendMessageA(w[7], NTM_SETVALUE, 0, 42);
    SendMessageA(w[9], LNM_SETVALUE, 42, 0);
    SendMessageA(w[5], PBB_SETLATCH, 1, 0);
    EnableWindow(w[6], FALSE);
    M(w[14], WM_LBUTTONDOWN, 20, 10);  // the Chk held in
    SetFocus(w[3]);
    PumpUntilIdle();
    ASSERT_TRUE(Snapshot(parent_, SnapshotPath("gallery.png")));
    EXPECT_GT(std::filesystem::file_size(SnapshotPath("gallery.png")), 100u);

    // Knob indicator: value 50 runs up from the pivot to (11, 4); dot centre at (11, 6).
    EXPECT_EQ(PixelAt(w[3], 11, 5), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(PixelAt(w[4], 11, 6), GetSysColor(COLOR_BTNTEXT));
    // The focused knob's focus rectangle runs along its face's edge.
    int differ = 0;
    for (int y = 0; y < 28; ++y) differ += PixelAt(w[3], 0, y) != PixelAt(w[4], 0, y);
    EXPECT_GT(differ, 5);
    // The latched button's lamp: corner face grey, centre bright green.
    EXPECT_EQ(PixelAt(w[5], 49, 6), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(PixelAt(w[5], 52, 9), RGB(0, 0xFF, 0));
    // LED digits 4 and 2: the middle strokes of both are lit.
    EXPECT_EQ(PixelAt(w[9], 5 + 5, 4 + 10), RGB(0, 0xFF, 0));
    EXPECT_EQ(PixelAt(w[9], 21 + 5, 4 + 10), RGB(0, 0xFF, 0));
    // NumType LED look: a black field.
    EXPECT_EQ(PixelAt(w[7], 30, 3), RGB(0, 0, 0));
    // The green frame's caption on black.
    EXPECT_EQ(PixelAt(w[0], 4, 4), RGB(0, 0, 0));
    // The horizontal slider's thumb over its track, at the left end.
    EXPECT_EQ(PixelAt(w[11], 1, 2), RGB(0xFF, 0xFF, 0xFF));
    // The disabled button keeps its edges: the top edge's first row in the highlight colour.
    EXPECT_EQ(PixelAt(w[6], 10, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(PixelAt(w[6], 10, 22), GetSysColor(COLOR_BTNSHADOW));
    Mouse(w[14], WM_LBUTTONUP, 20, 10);
    PumpUntilIdle();
}

TEST_F(Gallery, LowColourDisplay) {
    zel::gdi::SetScreenSize(640, 480, 1);
    FreeLibrary(lib_);
    lib_ = LoadLibraryA("QCTL32.DLL");
    auto w = MakeAll(parent_, 900);
    SendMessageA(w[5], PBB_SETLATCH, 1, 0);
    SetFocus(w[8]);
    PumpUntilIdle();
    ASSERT_TRUE(Snapshot(parent_, SnapshotPath("gallery-low.png")));
    EXPECT_EQ(PixelAt(w[5], 52, 9), RGB(0, 0, 0)) << "the black lamp";
    EXPECT_EQ(PixelAt(w[8], 3, 3), RGB(0, 0, 0)) << "dotted focus rectangle";
}

TEST_F(Gallery, SharedObjectsGoWithTheirLastUser) {
    // Warm up what the window system keeps for the process.
    auto warm = MakeAll(parent_, 900);
    for (HWND h : warm) DestroyWindow(h);
    PumpUntilIdle();
    size_t base = zel::gdi::LiveObjectCount();
    for (int round = 0; round < 2; ++round) {
        std::vector<std::vector<HWND>> sets;
        for (int i = 0; i < 3; ++i) sets.push_back(MakeAll(parent_, 900 + 100 * i));
        SetFocus(sets[0][3]);
        SendMessageA(sets[1][2], WM_SETFONT, 0, 0);
        PumpUntilIdle();
        // Destroyed in an order unlike creation, so no class relies on its first window going last.
        for (int i : {1, 0, 2})
            for (auto it = sets[i].rbegin(); it != sets[i].rend(); ++it) DestroyWindow(*it);
        PumpUntilIdle();
        EXPECT_EQ(zel::gdi::LiveObjectCount(), base) << "round " << round;
    }
}

}  // namespace
}  // namespace qctltest
