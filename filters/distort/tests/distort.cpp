// The distortion in a graph: every sample through the shaper against the formula, golden
// points, Bypass, and its page.
#include <math.h>

#include "filtertest.h"
#include "vdistort.h"

using namespace qfxtest;
using zel::user::testing::Snapshot;
using zelspy::AudioType;

namespace {

// Checks the distortion filter against the formula worked out directly for each sample, apart from
// the filter's own tables. Whole streams go through a graph in each width and channel count, a few
// fixed results guard against an error common to both sides, and the last test drives the Bypass
// box on the property page.
int Shape(int s) {
    double x = s, r = 2000.0 * log(x + sqrt(x * x + 1));
    return r > 32767 ? 32767 : r < -32767 ? -32767 : static_cast<int>(r);
}

TEST(Distortion, EverySampleThroughTheShaper) {
    zeltest::ComScope com;
    for (WORD bits : {WORD(8), WORD(16)}) {
        for (WORD channels : {WORD(1), WORD(2)}) {
            size_t block = bits / 8 * channels;
            std::vector<BYTE> in;
            if (bits == 8) {
                in = Noise8(900 * block, 2);
                for (int v = 0; v < 256; ++v) in[size_t(v) * 3] = BYTE(v);  // every byte value
            } else {
                // Every 16-bit value, after a few noise samples so that the values fall at
                // every place of the blocks the shaper works in.
                std::vector<int16_t> x = Noise16(6, 2);
                // Six noise samples and 65536 values make an even total, so the stereo stream ends
                // on a whole frame.
                for (int v = -32768; v <= 32767; ++v) x.push_back(static_cast<int16_t>(v));
                in = Bytes16(x);
            }
            std::vector<BYTE> expected = in;
            if (bits == 8) {
                // 129 widens to 256, is shaped to 12476 and shifts down to 48, giving 176. The
                // shift rounds downward, so 127 gives -49 and ends at 79, not at the mirror image.
                for (auto& b : expected) b = static_cast<BYTE>((Shape((b - 128) * 256) >> 8) + 128);
            } else {
                auto x = Samples16(in);
                for (auto& s : x) s = static_cast<int16_t>(Shape(s));
                expected = Bytes16(x);
            }
            FilterGraph fg("qfxdistort.ax", CLSID_Distortion);
            EXPECT_EQ(expected, fg.RunThrough(AudioType(22050, bits, channels),
                                              Split(in, {3 * block, 400 * block})))
                << bits << "/" << channels;
        }
    }
}

TEST(Distortion, GoldenPointsAndBypass) {
    zeltest::ComScope com;
    FilterGraph wide("qfxdistort.ax", CLSID_Distortion);
    // The two ends of the range come out at 22180 in size, well inside the clamp.
    EXPECT_EQ((std::vector<int16_t>{1762, -1762, 10596, 22180, -22180, 0}),
              Samples16(wide.RunThrough(AudioType(8000, 16, 1),
                                        {Bytes16({1, -1, 100, 32767, -32768, 0})})));
    FilterGraph eight("qfxdistort.ax", CLSID_Distortion);
    EXPECT_EQ((std::vector<BYTE>{176, 128}), eight.RunThrough(AudioType(8000, 8, 1), {{129, 128}}));

    FilterGraph bypassed("qfxdistort.ax", CLSID_Distortion);
    ASSERT_EQ(S_OK, bypassed.Query<IVDistortionParams>(IID_IVDistortionParams)->put_Bypass(1));
    auto in = Bytes16(Noise16(500));
    EXPECT_EQ(in, bypassed.RunThrough(AudioType(8000, 16, 2), {in}));
}

TEST(DistortionPage, BypassBoxWritesThroughAndCancelRestores) {
    zeltest::ComScope com(COINIT_APARTMENTTHREADED);
    FilterGraph fg("qfxdistort.ax", CLSID_Distortion);
    auto* params = fg.Query<IVDistortionParams>(IID_IVDistortionParams);
    LONG v = -1;
    ASSERT_EQ(S_OK, ShowPage(fg.filter, 1003, [&](HWND frame, HWND page) {
                  EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(page, 1003));
                  ASSERT_TRUE(Snapshot(frame, SnapshotPath("distort-page.png")));
                  // The click toggles the box and notifies the page within the call, so the filter
                  // already holds 1 when it is read next, before anything is applied.
                  SendDlgItemMessageW(page, 1003, BM_CLICK, 0, 0);
                  params->get_Bypass(&v);
                  EXPECT_EQ(1, v);
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    params->get_Bypass(&v);
    // Cancel puts back the value the page read when it opened, as nothing was applied in between.
    EXPECT_EQ(0, v);
}

}  // namespace
