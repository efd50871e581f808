// The volume page in the standard property frame, driven as a user drives it: the slider
// and the field write the gain at once, Cancel puts back the gain read at opening, Apply and
// OK keep it; the field's limits.
#include "filtertest.h"
#include "vvolume.h"

using namespace qfxtest;
using zel::user::testing::Beeps;
using zel::user::testing::ClearBeeps;
using zel::user::testing::PumpUntilIdle;
using zel::user::testing::Snapshot;

namespace {

constexpr int kSlider = 1002, kField = 1003, kSpin = 1004, kApply = 0x3021;

struct VolumePage : ::testing::Test {
    zeltest::ComScope com{COINIT_APARTMENTTHREADED};
    FilterGraph fg{"qfxvolume.ax", CLSID_VolumeControl};
    IVVolumeParams* params = fg.Query<IVVolumeParams>(IID_IVVolumeParams);

    double Gain() {
        double g = -1;
        params->get_Gain(&g);
        return g;
    }
};

std::u16string Text(HWND page, int id) {
    WCHAR buf[32] = {};
    GetDlgItemTextW(page, id, buf, 32);
    return buf;
}
LRESULT Pos(HWND page) {
    return SendDlgItemMessageW(page, kSlider, TBM_GETPOS, 0, 0);
}

TEST_F(VolumePage, OpensOnTheGainWithTheSliderAtTheMiddleAndWritesMovesAtOnce) {
    ASSERT_EQ(S_OK, params->put_Gain(75.6));
    bool ran = false;
    ASSERT_EQ(S_OK, ShowPage(fg.filter, kSlider, [&](HWND frame, HWND page) {
                  ran = true;
                  WCHAR title[64] = {};
                  GetWindowTextW(frame, title, 64);
                  EXPECT_EQ(std::u16string(u"Effect Properties"), title);
                  EXPECT_EQ(u"75", Text(page, kField));
                  EXPECT_EQ(100, Pos(page));  // the middle, whatever the gain
                  EXPECT_EQ(200, SendDlgItemMessageW(page, kSlider, TBM_GETRANGEMAX, 0, 0));
                  EXPECT_EQ(MAKELONG(200, 0), SendDlgItemMessageW(page, kSpin, UDM_GETRANGE, 0, 0));
                  EXPECT_EQ(75.6, Gain());  // opening changes nothing
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(frame, kApply)));
                  ASSERT_TRUE(Snapshot(frame, SnapshotPath("volume-page.png")));

                  // Up the slider is more: one step up from the middle is 101 %.
                  HWND slider = GetDlgItem(page, kSlider);
                  SetFocus(slider);
                  zel::user::testing::Press(VK_UP);
                  PumpUntilIdle();
                  EXPECT_EQ(99, Pos(page));
                  EXPECT_EQ(101.0, Gain());
                  EXPECT_EQ(u"101", Text(page, kField));
                  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame, kApply)));

                  // The field: at once to the filter, the slider follows (top = 200).
                  SetDlgItemTextW(page, kField, u"150");
                  EXPECT_EQ(150.0, Gain());
                  EXPECT_EQ(50, Pos(page));
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(75.6, Gain());  // Cancel restores the gain read at opening
}

TEST_F(VolumePage, ApplyKeepsAndOkKeeps) {
    for (int closing : {kApply, IDOK}) {
        ASSERT_EQ(S_OK, params->put_Gain(100));
        ASSERT_EQ(S_OK, ShowPage(fg.filter, kSlider, [&](HWND frame, HWND page) {
                      SetDlgItemTextW(page, kField, u"40");
                      SendMessageW(GetDlgItem(frame, closing), BM_CLICK, 0, 0);
                      if (closing == kApply) {
                          SetDlgItemTextW(page, kField, u"60");  // after Apply, then cancelled
                          SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
                      }
                  }));
        EXPECT_EQ(40.0, Gain()) << closing;
    }
}

TEST_F(VolumePage, FieldKeepsThreeCharactersAndBeepsAbove200) {
    struct Case {
        const char16_t* typed;
        const char16_t* shown;
        double gain;
        bool beep;
    };
    const Case cases[] = {
        {u"250", u"200", 200, true},  {u"1234", u"123", 123, false}, {u"0", u"0", 0, false},
        {u"", u"", 0, false},         {u"-", u"-", 0, false},        {u"x7", u"x7", 0, false},
        {u"200", u"200", 200, false},
    };
    ASSERT_EQ(S_OK, ShowPage(fg.filter, kSlider, [&](HWND frame, HWND page) {
                  for (const Case& c : cases) {
                      ClearBeeps();
                      SetDlgItemTextW(page, kField, c.typed);
                      EXPECT_EQ(c.shown, Text(page, kField));
                      EXPECT_EQ(c.gain, Gain());
                      EXPECT_EQ(c.beep, !Beeps().empty());
                      EXPECT_EQ(200 - static_cast<int>(c.gain), Pos(page));
                  }
                  SendMessageW(GetDlgItem(frame, IDOK), BM_CLICK, 0, 0);
              }));
    EXPECT_EQ(200.0, Gain());
}

}  // namespace
