// The About box filled from the version block, and the trademark signs by character set.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <map>

#include "aboutbox.h"
#include "vutil.h"
#include "zel/testing_gtest.h"

namespace {

// The buffer starts zeroed, so a control that yields no text reads as an empty string. Text beyond
// 255 characters is cut.
std::string Text(HWND dialog, int id) {
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// TearDown takes the modal handler out because the one a test installs captures that test's locals
// by reference.
class About : public ::testing::Test {
  protected:
    void SetUp() override { zel::user::testing::FailOnUnexpectedModals(); }
    void TearDown() override { zel::user::testing::SetModalHandler(nullptr); }
};

TEST_F(About, FieldsComeFromTheVersionBlock) {
    VersionBlock version(KmResourceModule());
    EXPECT_STREQ(version.GetVersionString(VersionBlock::BuildDate), "1998-06-02");
    EXPECT_STREQ(version.GetVersionString(VersionBlock::PrivateBuild), "");
    EXPECT_STREQ(VersionBlock(nullptr).GetVersionString(VersionBlock::FileVersion),
                 "");  // the test has none
    std::map<int, std::string> shown;
    // DoModal returns after the box has closed, so the fields are read from inside the handler,
    // which then ends the dialog itself with IDOK.
    zel::user::testing::SetModalHandler([&](HWND box) {
        for (int id : {24577, 24578, 24579, 24580, 24581, 24582, 24583, 24598})
            shown[id] = Text(box, id);
        SendMessageA(box, WM_COMMAND, IDOK, 0);
    });
    VAboutBox box(nullptr, KmResourceModule());
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_EQ(shown[24577], "Klangmark\x99 wave editor");
    EXPECT_EQ(shown[24578], "Version  1.0.0.1");
    EXPECT_EQ(shown[24579], "1998-06-02");
    EXPECT_EQ(shown[24580], "\xA9 Quorvel. All rights reserved.");
    EXPECT_EQ(shown[24581], "For the Zelvanor and Ketral cards");
    EXPECT_EQ(shown[24582], "");
    EXPECT_EQ(shown[24598], "Klangmark\xAE and Zelvanor\x99 are trademarks of Quorvel.");
}

TEST_F(About, SignsOnlyForAnsiTextAndOnlyTheFirstOfEach) {
    // Case counts as a different spelling: the first (tm) and the first (TM) are both replaced,
    // while the second (tm) stays.
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, "STATIC", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    CString text = "A(tm) B(tm) C(TM) (c)(C)";
    ConvertTrademarkSigns(&window, text);
    EXPECT_STREQ(text, "A\x99 B(tm) C\x99 \xA9\xA9");
    // In Shift-JIS the byte 0x99 begins a two-byte character, so under this font the text must
    // stay as typed.
    HFONT japanese =
        CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "Arial");
    window.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(japanese));
    CString other = "A(tm)";
    ConvertTrademarkSigns(&window, other);
    EXPECT_STREQ(other, "A(tm)");
    // The window goes first, since it still uses the font.
    window.DestroyWindow();
    DeleteObject(japanese);
}

}  // namespace
