// The level meter's registration and its page: two bars over 0 ... 32767 that follow the
// levels on the page's timer.
#include "filtertest.h"
#include "streamtest.h"
#include "vlevel.h"

using zel::user::testing::Snapshot;

namespace {

// Drives the level meter through COM as a client would, from registration to its property page.
// One test hands the expected registry entries to a shared round-trip check; the other creates the
// meter and inspects its page from a callback that ends by clicking Cancel.
constexpr int kLeft = 1005, kRight = 1006;

TEST(LevelMeterLibrary, RegistersItsFilterAndPageAndRemovesThem) {
    zeltest::ComScope com;
    streamtest::ExpectRegistrationRoundTrip(
        {"qlevelwatch.ax", &CLSID_VolumeWatch, u"Quorvel Volume Watch", 0x200000,
         &CLSID_VolumeWatchPage, u"VolumeWatch Property Page", u"Input"});
}

TEST(LevelMeterPage, ShowsTheLevelsOnItsTimer) {
    // The page is a window, so the test runs in a single-threaded apartment.
    zeltest::ComScope com{COINIT_APARTMENTTHREADED};
    ASSERT_EQ(S_OK, zeltest::RegisterServer("qlevelwatch.ax"));
    IVLevelMeter* meter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VolumeWatch, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IVLevelMeter, reinterpret_cast<void**>(&meter)));
    ASSERT_EQ(S_OK, qfxtest::ShowPage(meter, kLeft, [&](HWND frame, HWND page) {
                  for (int bar : {kLeft, kRight}) {
                      EXPECT_EQ(0, SendDlgItemMessageW(page, bar, PBM_GETRANGE, TRUE, 0));
                      EXPECT_EQ(32767, SendDlgItemMessageW(page, bar, PBM_GETRANGE, FALSE, 0));
                      // Both bars are first moved to 500, so that a later reading of 0 must come
                      // from the timer handler.
                      SendDlgItemMessageW(page, bar, PBM_SETPOS, 500, 0);
                  }
                  // Nothing streams: the timer brings both bars to 0.
                  SendMessageW(page, WM_TIMER, 101, 0);
                  // SendMessageW returns after the handler has run, so the bars can be read
                  // without waiting.
                  EXPECT_EQ(0, SendDlgItemMessageW(page, kLeft, PBM_GETPOS, 0, 0));
                  EXPECT_EQ(0, SendDlgItemMessageW(page, kRight, PBM_GETPOS, 0, 0));
                  EXPECT_TRUE(Snapshot(frame, qfxtest::SnapshotPath("levelwatch-page.png")));
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    meter->Release();
}

}  // namespace
