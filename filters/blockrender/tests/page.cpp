// The blocking renderer's registration and its page in the standard property frame: the two
// options change at once as they are clicked and stay when the frame is cancelled.
#include "filtertest.h"
#include "renderopts.h"
#include "streamtest.h"

using zel::user::testing::Snapshot;

namespace {

// These tests take the library through a registration round trip, then open the page on a live
// filter and click both boxes. The callback runs while the frame is open and reads the options
// through the filter's own interface, so it sees what the page wrote and not what the boxes show.
// The two ids must match those in resource.h.
constexpr int kSync = 1005, kStream = 1006;

TEST(BlockingRendererLibrary, RegistersItsFilterAndPageAndRemovesThem) {
    zeltest::ComScope com;
    streamtest::ExpectRegistrationRoundTrip(
        {"qblockrender.ax", &CLSID_QuorvelBlockingRenderer, u"Quorvel Blocking Renderer", 0x200000,
         &CLSID_BlockingRendererPropertyPage, u"Blocking Renderer Property Page", u"Input"});
}

TEST(BlockingRendererPage, OptionsChangeAtOnceAndStayWhenCancelled) {
    zeltest::ComScope com{COINIT_APARTMENTTHREADED};
    ASSERT_EQ(S_OK, zeltest::RegisterServer("qblockrender.ax"));
    IVRendererOptions* options = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QuorvelBlockingRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IVRendererOptions, reinterpret_cast<void**>(&options)));
    // One option starts on and the other off, so the page must show both states and the clicks
    // test both directions: sync goes from 0 to 1, stream from 1 to 0.
    options->put_StreamDuringPause(1);
    LONG sync = -1, stream = -1;
    ASSERT_EQ(S_OK, qfxtest::ShowPage(options, kSync, [&](HWND frame, HWND page) {
                  EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(page, kSync));
                  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(page, kStream));
                  EXPECT_TRUE(Snapshot(frame, qfxtest::SnapshotPath("blockrender-page.png")));
                  // SendMessageW returns only after the click is handled, so the options can be
                  // read without waiting.
                  SendMessageW(GetDlgItem(page, kSync), BM_CLICK, 0, 0);
                  SendMessageW(GetDlgItem(page, kStream), BM_CLICK, 0, 0);
                  options->get_SyncToTimer(&sync);
                  options->get_StreamDuringPause(&stream);
                  EXPECT_EQ(1, sync);
                  EXPECT_EQ(0, stream);
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    options->get_SyncToTimer(&sync);
    options->get_StreamDuringPause(&stream);
    EXPECT_EQ(1, sync);
    EXPECT_EQ(0, stream);
    options->Release();
}

}  // namespace
