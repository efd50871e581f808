// The capture filter's registration and its page in the standard property frame: the devices
// and buffer sizes offered, and Apply handing device and buffers to the filter.
#include "../../../platform/winmm/nulldrv/mmnull.h"
#include "filtertest.h"
#include "streamtest.h"
#include "vcapture.h"

using zel::user::testing::Snapshot;

namespace {

// Checks the library as an application meets it, through registration and the property frame. The
// page test creates the filter by class id, works the page's controls by sending them messages,
// presses the frame's Apply button and then reads the settings back from the filter itself. The
// first two ids repeat IDC_DEVICE and IDC_BUFFER_SIZE of resource.h and must change with them.
constexpr int kDevice = 1009, kBufferSize = 1010, kApply = 0x3021;

TEST(CaptureLibrary, RegistersItsFilterAndPageAndRemovesThem) {
    zeltest::ComScope com;
    streamtest::ExpectRegistrationRoundTrip(
        {"qwavecapture.ax", &CLSID_QuorvelAudioCapture, u"Quorvel Audio Capture", 0x400000,
         &CLSID_AudioCapturePropertyPage, u"Quorvel Audio Capture Property Page", u"Output"});
}

TEST(CapturePage, OffersTheDevicesAndBufferSizesAndAppliesThem) {
    ASSERT_TRUE(NullDrvRegister(u"wave", u"mmnull.dll"));
    zeltest::ComScope com{COINIT_APARTMENTTHREADED};
    // CoCreateInstance finds the filter through the registry, so the library has to be registered
    // first.
    ASSERT_EQ(S_OK, zeltest::RegisterServer("qwavecapture.ax"));
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QuorvelAudioCapture, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    IVCaptureConfig* config = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IVCaptureConfig, reinterpret_cast<void**>(&config)));
    ASSERT_EQ(S_OK, qfxtest::ShowPage(filter, kDevice, [&](HWND frame, HWND page) {
                  // The mapper first, then the one device, the mapper selected.
                  EXPECT_EQ(2, SendDlgItemMessageW(page, kDevice, CB_GETCOUNT, 0, 0));
                  EXPECT_EQ(0, SendDlgItemMessageW(page, kDevice, CB_GETCURSEL, 0, 0));
                  EXPECT_EQ(7, SendDlgItemMessageW(page, kBufferSize, CB_GETCOUNT, 0, 0));
                  EXPECT_EQ(6, SendDlgItemMessageW(page, kBufferSize, CB_GETCURSEL, 0, 0));
                  EXPECT_TRUE(Snapshot(frame, qfxtest::SnapshotPath("capture-page.png")));
                  // Setting the selection by message raises no notification, so the test sends
                  // CBN_SELCHANGE as a user's click would. Without it the page would not turn
                  // dirty and Apply would stay disabled.
                  SendDlgItemMessageW(page, kDevice, CB_SETCURSEL, 1, 0);
                  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kDevice, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(GetDlgItem(page, kDevice)));
                  SendDlgItemMessageW(page, kBufferSize, CB_SETCURSEL, 1, 0);
                  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kBufferSize, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(GetDlgItem(page, kBufferSize)));
                  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame, kApply)));
                  SendMessageW(GetDlgItem(frame, kApply), BM_CLICK, 0, 0);
                  // Cancel only closes the frame; the new settings have to come from the Apply
                  // before it.
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    // The starting values differ from the expected ones, so a getter that writes nothing fails the
    // test. Row 1 below the mapper is device 0, size row 1 is 4 kilobytes, and the page passes 0
    // seconds.
    LONG device = -1, kilobytes = 0, seconds = -1;
    config->GetDevice(&device);
    config->GetBuffers(&kilobytes, &seconds);
    EXPECT_EQ(0, device);
    EXPECT_EQ(4, kilobytes);
    EXPECT_EQ(0, seconds);
    config->Release();
    filter->Release();
}

}  // namespace
