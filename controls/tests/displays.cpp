// The display classes: the bevel and caption of "3DFrame", "Emboss" and the shared label
// font, "LED BMP", the digits of "LED NUMBER" and the "Ironing Board" strip.
#include "qctl_fixture.h"

namespace qctltest {
namespace {

using Displays = QctlTest;

// Fixed values, not system colour lookups, so the tests that use them rely on the colour scheme in
// force when they run.
const COLORREF kWhite = RGB(255, 255, 255), kGrey = RGB(0x80, 0x80, 0x80),
               kFace = RGB(0xC0, 0xC0, 0xC0), kBlack = RGB(0, 0, 0), kGreen = RGB(0, 0xFF, 0),
               kDimGreen = RGB(0, 0x80, 0);

// A 10 by 10 frame has its outer ring in rows and columns 0 and 9 and its inner ring in 1 and 8.
// The first row of the table also pins the corners: the top edge owns (9, 0) and the bottom edge
// owns (0, 9).
TEST_F(Displays, FrameBevelPixels) {
    struct Px {
        int x, y;
        COLORREF c;
    };
    struct Row {
        DWORD style;
        std::vector<Px> px;
    } rows[] = {
        {0,
         {{0, 0, kGrey},
          {0, 8, kGrey},
          {0, 9, kWhite},
          {9, 0, kGrey},
          {9, 1, kWhite},
          {1, 1, kGrey},
          {1, 7, kGrey},
          {1, 8, kWhite},
          {8, 2, kWhite},
          {8, 1, kGrey},
          {5, 5, kFace}}},
        {FRS_RAISED, {{0, 0, kWhite}, {9, 9, kGrey}, {1, 1, kWhite}, {8, 8, kGrey}}},
        {FRS_SINGLE, {{0, 0, kGrey}, {9, 9, kWhite}, {1, 1, kFace}, {8, 8, kFace}}},
        {FRS_NOOUTER, {{0, 0, kFace}, {9, 9, kFace}, {1, 1, kGrey}, {8, 8, kWhite}}},
        {FRS_BORDER,
         {{0, 0, kBlack}, {9, 9, kBlack}, {1, 1, kGrey}, {8, 8, kWhite}, {2, 2, kGrey}}},
        {FRS_GROOVE | FRS_SINGLE,
         {{0, 0, kGrey}, {9, 9, kWhite}, {1, 1, kWhite}, {8, 8, kGrey}, {2, 2, kFace}}},
    };
    for (const auto& r : rows) {
        // Even position and size, because the class rounds odd ones and the probes would then miss
        // the edges.
        HWND f = Make("3DFrame", r.style, 20, 20, 10, 10, 700);
        PumpUntilIdle();
        for (const auto& p : r.px)
            EXPECT_EQ(PixelAt(f, p.x, p.y), p.c)
                << "style " << std::hex << r.style << std::dec << " at " << p.x << "," << p.y;
        DestroyWindow(f);
    }
}

TEST_F(Displays, FrameCaptionsAndTheDarkShadowFace) {
    HWND f = Make("3DFrame", FRS_GREEN | FRS_CENTER, 21, 21, 81, 31, 701, "MIX");
    RECT r;
    GetWindowRect(f, &r);
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right - r.left, 80) << "position and size made even";
    // The green pixels are counted instead of probed, since their exact places depend on the font.
    int green = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) green += PixelAt(f, x, y) == kGreen;
    EXPECT_GT(green, 10);
    EXPECT_EQ(PixelAt(f, 5, 5), kBlack);
    // The reply is the former face colour, black for this style.
    EXPECT_EQ(SendMessageA(f, CTLM_SETFACECOLOR, 1, RGB(0x40, 0x40, 0x40)), LRESULT(kBlack));
    PumpUntilIdle();
    // The 8 by 8 dark-shadow pattern, black and dark grey in a checkerboard.
    EXPECT_EQ(PixelAt(f, 4, 4), kBlack);
    EXPECT_EQ(PixelAt(f, 5, 4), kGrey);
    // Eight pixels right of the previous probe, so it checks that the pattern repeats.
    EXPECT_EQ(PixelAt(f, 13, 4), kGrey);
}

TEST_F(Displays, NoEmbossTurnsTheEmbossStylesOff) {
    // Written before any window is made, because the styles are changed during creation.
    WriteIni("QCTL", "NOEMBOSS", "1");
    struct Row {
        const char* cls;
        DWORD style;
        // Some classes drop their emboss bit, while others gain a bit that turns embossing off.
        DWORD after;
    } rows[] = {
        {"3DFrame", FRS_EMBOSS | FRS_CENTER, FRS_CENTER},
        {"Emboss", EMS_LEFT, EMS_LEFT | EMS_FLAT},
        {"Bitmap Button", PBNS_FOCUSABLE, PBNS_FOCUSABLE | PBNS_NOEMBOSS},
        {"Chk", CHKS_EMBOSS | CHKS_CENTER, CHKS_CENTER},
        {"Swi", SWIS_EMBOSS | SWIS_RIGHT, SWIS_RIGHT},
    };
    for (const auto& r : rows) {
        HWND w = Make(r.cls, r.style, 20, 20, 40, 20, 702);
        // The low word holds the class's own bits; the mask removes general window styles such as
        // WS_CHILD.
        EXPECT_EQ(DWORD(GetWindowLongA(w, GWL_STYLE)) & 0xFFFF, r.after) << r.cls;
        DestroyWindow(w);
    }
}

// Frame and label draw with one shared font that is counted by its users, so it must survive the
// first window destroyed and go with the second.
TEST_F(Displays, TheLabelFontOutlivesAnEmbossThatBorrowedIt) {
    WriteIni("qctl", "helv", "Arial");
    HWND frame = Make("3DFrame", 0, 10, 10, 80, 20, 703, "frame");
    HWND label = Make("Emboss", 0, 10, 40, 80, 20, 704, "label");
    PumpUntilIdle();
    // With no font of its own, the label answers with the shared one, which gives the test a
    // handle to follow.
    HFONT shared = reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0));
    ASSERT_TRUE(shared);
    LOGFONTA lf = {};
    ASSERT_TRUE(GetObjectA(shared, sizeof lf, &lf));
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    // A negative height asks for a character height of 12 pixels, without the internal leading.
    EXPECT_EQ(lf.lfHeight, -12);
    DestroyWindow(label);
    EXPECT_EQ(GetObjectType(shared), DWORD(OBJ_FONT)) << "the frame still draws with it";
    // Forces the frame to draw its caption again after the label is gone, which would fail with a
    // deleted font.
    InvalidateRect(frame, nullptr, TRUE);
    PumpUntilIdle();
    DestroyWindow(frame);
    EXPECT_EQ(GetObjectType(shared), 0u) << "deleted with its last user";
}

TEST_F(Displays, LedBmpLightsTheBitmapsZeroBits) {
    HWND led = Make("LED BMP", LBS_DIMOFF, 10, 10, 16, 16, 705);
    HBITMAP mono = CreateBitmap(16, 16, 1, 1, nullptr);  // all 0: every pixel lights
    EXPECT_EQ(SendMessageA(led, LBM_SETBITMAP, WPARAM(mono), 0), 0);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(led, 3, 3), kGreen);
    // The reply is the former state, 1, so the LED was lit from creation.
    EXPECT_EQ(SendMessageA(led, LBM_SETSTATE, 0, 0), 1);
    PumpUntilIdle();
    // Which of the two colours this pixel gets depends on where the checkerboard starts, so both
    // are accepted; the next check makes sure that its neighbour has the other.
    EXPECT_EQ(PixelAt(led, 3, 3) == RGB(0, 0x7F, 0) || PixelAt(led, 3, 3) == kBlack, true);
    EXPECT_NE(PixelAt(led, 3, 3), PixelAt(led, 4, 3)) << "dimmed by the mask's checkerboard";
    // The text colour is what lit pixels take, so the LED must come back red, not green.
    SendMessageA(led, CTLM_SETTEXTCOLOR, 1, RGB(0xFF, 0, 0));
    SendMessageA(led, LBM_SETSTATE, 1, 0);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(led, 3, 3), RGB(0xFF, 0, 0));
    DestroyWindow(led);
    DeleteObject(mono);
}

class LedNumber : public QctlTest {
  protected:
    // A two-digit display 40 by 30: digits 13 by 22 at x 5 and 21, y 4.
    bool Lit(HWND h, int digit, int x, int y) {
        // Digits are 16 pixels apart. Only full green counts, so a dimmed segment reads as unlit.
        return PixelAt(h, 5 + 16 * digit + x, 4 + y) == kGreen;
    }
    // Segment probes: top (a), top right (b), middle (g).
    std::string Segs(HWND h, int digit) {
        // Three probes separate the images used here: 0 and 7 give "ab-", the error image "a-g"
        // and a dark digit "---".
        std::string s;
        s += Lit(h, digit, 5, 1) ? 'a' : '-';
        s += Lit(h, digit, 10, 6) ? 'b' : '-';
        s += Lit(h, digit, 5, 10) ? 'g' : '-';
        return s;
    }
};

TEST_F(LedNumber, DigitsOffAndErrorImages) {
    HWND n = Make("LED NUMBER", 0, 10, 10, 40, 30, 706);
    // The reply to LNM_SETVALUE is the former value, which the test also uses to read what the
    // clicks have done.
    EXPECT_EQ(SendMessageA(n, LNM_SETVALUE, 7, 0), 0);
    PumpUntilIdle();
    EXPECT_EQ(Segs(n, 0) + Segs(n, 1),
              "ab-"
              "ab-")
        << "0 and 7";
    SendMessageA(n, LNM_SETVALUE, 99, 0);
    // A left click adds one, and 100 no longer fits in two digits.
    Click(n, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(Segs(n, 0) + Segs(n, 1),
              "a-g"
              "a-g")
        << "100: the error image twice";
    Click(n, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(Segs(n, 0) + Segs(n, 1),
              "---"
              "---")
        << "off";
    // The reply of 65535 shows that the click after 100 went to -1, the off value, as a 16-bit
    // word. The same value is then set again.
    EXPECT_EQ(SendMessageA(n, LNM_SETVALUE, 0xFFFF, 0), 65535);
    Click(n, 5, 5);
    Click(n, 5, 5);  // a double-click counts too
    PumpUntilIdle();
    // Two clicks from -1 pass 0 and reach 1.
    EXPECT_EQ(SendMessageA(n, LNM_SETVALUE, 0, 0), 1);
    // The right button subtracts one, from 0 to -1, which is off; the next one gives -2.
    Click(n, 5, 5, WM_RBUTTONDOWN);
    PumpUntilIdle();
    EXPECT_EQ(Segs(n, 0) + Segs(n, 1),
              "---"
              "---");
    Click(n, 5, 5, WM_RBUTTONDOWN);
    PumpUntilIdle();
    EXPECT_EQ(Segs(n, 0), "a-g") << "-2 is an error";
    // The former value -2 comes back as an unsigned word.
    EXPECT_EQ(SendMessageA(n, LNM_SETVALUE, 0, 0), 0xFFFE);

    HWND one = Make("LED NUMBER", LNS_SINGLE | LNS_SMALL, 60, 10, 20, 20, 707);
    SendMessageA(one, LNM_SETVALUE, 8, 0);
    PumpUntilIdle();
    // An 8 by 14 digit centred: at (6, 3); its middle stroke is row 7.
    EXPECT_EQ(PixelAt(one, 6 + 4, 3 + 7), kGreen);
}

std::vector<std::pair<WPARAM, LPARAM>> g_commands;
// Notes each WM_COMMAND in order and leaves handled alone, so the parent goes on with its own
// processing.
LRESULT RecordCommands(HWND, UINT m, WPARAM w, LPARAM l, bool*) {
    if (m == WM_COMMAND) g_commands.push_back({w, l});
    return 0;
}

TEST_F(Displays, IroningBoardValuesFromThePointer) {
    g_parentHook = RecordCommands;
    g_commands.clear();
    HWND s = Make("Ironing Board", IBS_SCALE, 10, 10, 20, 116, 708);
    struct Row {
        int y;
        LRESULT value;
    } rows[] = {{8, 0}, {108, 99}, {58, 49}, {0, 0}, {115, 99}};
    for (const auto& r : rows) {
        M(s, WM_LBUTTONDOWN, 5, r.y);
        M(s, WM_LBUTTONUP, 5, r.y);
        EXPECT_EQ(SendMessageA(s, IBM_GETVALUE, 0, 0), r.value) << r.y;
    }
    ASSERT_GE(g_commands.size(), 2u);
    EXPECT_EQ(g_commands[0].first, 708u);
    // The command is packed the 16-bit way: the id in wParam, the low word of the handle and the
    // code in lParam. Code 7 is the press, 8 a drag and 9 the release.
    EXPECT_EQ(g_commands[0].second, MAKELPARAM(LOWORD(UINT_PTR(s)), 7));
    EXPECT_EQ(HIWORD(g_commands[1].second), 9);
    g_commands.clear();
    // The low word is the minimum and the high word the maximum.
    EXPECT_EQ(SendMessageA(s, IBM_SETRANGE, 0, MAKELONG(10, 20)), 1);
    InvalidateRect(s, nullptr, TRUE);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(s, IBM_GETRANGE, 0, 0), MAKELONG(10, 20));
    M(s, WM_LBUTTONDOWN, 5, 58);
    // Dragging to the end of the track must give the new maximum, 20.
    M(s, WM_MOUSEMOVE, 5, 108, MK_LBUTTON);
    M(s, WM_LBUTTONUP, 5, 108);
    EXPECT_EQ(SendMessageA(s, IBM_GETVALUE, 0, 0), 20);
    std::vector<WORD> codes;
    for (auto& c : g_commands) codes.push_back(HIWORD(c.second));
    EXPECT_EQ(codes, (std::vector<WORD>{7, 8, 9}));
    // Scale lines every 4 pixels, every fifth longer, in the shadow colour.
    EXPECT_EQ(PixelAt(s, 1, 0), kGrey);
    // Row 4 has a short line that starts further right, so x = 1 still shows the face there and x
    // = 5 the line. Row 0 has a long one.
    EXPECT_EQ(PixelAt(s, 1, 4), kFace);
    EXPECT_EQ(PixelAt(s, 5, 4), kGrey);
    EXPECT_EQ(SendMessageA(s, IBM_SETCOLOR, 0, RGB(0, 0, 0xFF)), 0);
}

}  // namespace
}  // namespace qctltest
