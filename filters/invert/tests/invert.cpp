// The inverter in a graph: saturating negation of every sample on both processor paths and
// every buffer length, exactly as sox's "vol -1", the unused Value, and its page.
#include "filtertest.h"
#include "vinvert.h"

using namespace qfxtest;
using zel::user::testing::Snapshot;
using zelspy::AudioType;

namespace {

// States the expected result with plain scalar arithmetic, apart from the filter's code, so both
// processor paths are held to the same answer.
std::vector<BYTE> Reference(const std::vector<BYTE>& in, WORD bits) {
    std::vector<BYTE> out = in;
    if (bits == 8) {
        for (auto& b : out) b = b == 0 ? 255 : static_cast<BYTE>(256 - b);
        return out;
    }
    auto x = Samples16(in);
    for (auto& s : x) s = s == -32768 ? 32767 : static_cast<int16_t>(-s);
    return Bytes16(x);
}

TEST(Inverter, EverySampleNegatedWithSaturationOnBothPaths) {
    zeltest::ComScope com;
    for (bool scalar : {false, true}) {
        for (WORD bits : {WORD(8), WORD(16)}) {
            for (WORD channels : {WORD(1), WORD(2)}) {
                SCOPED_TRACE(::testing::Message() << scalar << " " << bits << "/" << channels);
                ScalarPaths paths(scalar);
                // Bytes in one frame, for example 4 for 16-bit stereo. Noise8 is asked for bytes
                // and Noise16 for samples, so each input is 1000 frames long.
                size_t block = bits / 8 * channels;
                std::vector<BYTE> in =
                    bits == 8 ? Noise8(1000 * block, 7) : Bytes16(Noise16(1000 * channels, 7));
                // In 16-bit input this is the high byte of the first sample instead, which makes
                // that sample strongly negative.
                in[1] = 128;  // silence
                FilterGraph fg("qfxinvert.ax", CLSID_Inverter);
                // A value far from the default, so that any influence on the samples would show up
                // in the comparison.
                fg.Query<IVInverterParams>(IID_IVInverterParams)->put_Value(-500);
                // Buffers of 1 to 7 frames and longer ones ending off an 8-byte block.
                auto out = fg.RunThrough(
                    AudioType(11025, bits, channels),
                    Split(in, {block, 2 * block, 3 * block, 5 * block, 7 * block, 333 * block}));
                EXPECT_EQ(Reference(in, bits), out);
            }
        }
    }
}

TEST(Inverter, GoldenPointsAndSoxVolMinusOne) {
    zeltest::ComScope com;
    FilterGraph eight("qfxinvert.ax", CLSID_Inverter);
    // Both 1 and 0 end at 255: the first exactly, the second by saturation. Five samples are too
    // few for a vector block, so these points pin the scalar formula.
    EXPECT_EQ((std::vector<BYTE>{128, 255, 1, 255, 129}),
              eight.RunThrough(AudioType(8000, 8, 1), {{128, 1, 255, 0, 127}}));
    FilterGraph wide("qfxinvert.ax", CLSID_Inverter);
    EXPECT_EQ((std::vector<int16_t>{32767, 32767, -32767, 0, 1}),
              Samples16(wide.RunThrough(AudioType(8000, 16, 1),
                                        {Bytes16({-32768, -32767, 32767, 0, -1})})));

    // Compares with an independent implementation. Each buffer of 1000 bytes holds 500 stereo
    // frames in 8-bit and 250 in 16-bit.
    for (WORD bits : {WORD(8), WORD(16)}) {
        std::vector<BYTE> in = bits == 8 ? Noise8(4000, 8) : Bytes16(Noise16(4000, 8));
        FilterGraph fg("qfxinvert.ax", CLSID_Inverter);
        auto out = fg.RunThrough(AudioType(8000, bits, 2), Split(in, {1000}));
        EXPECT_EQ(Sox(in, bits, 2, 8000, "vol -1"), out) << bits;
    }
}

TEST(InverterPage, ValueOnAnInvertedSlider) {
    zeltest::ComScope com(COINIT_APARTMENTTHREADED);
    FilterGraph fg("qfxinvert.ax", CLSID_Inverter);
    auto* params = fg.Query<IVInverterParams>(IID_IVInverterParams);
    LONG v = 0;
    ASSERT_EQ(S_OK, params->get_Value(&v));
    EXPECT_EQ(1, v);
    ASSERT_EQ(S_OK, ShowPage(fg.filter, 1002, [&](HWND frame, HWND page) {
                  // The default value 1 appears at position -1 because the slider runs upside
                  // down.
                  EXPECT_EQ(-1, SendDlgItemMessageW(page, 1002, TBM_GETPOS, 0, 0));
                  EXPECT_EQ(MAKELONG(999, -999),
                            SendDlgItemMessageW(page, 1004, UDM_GETRANGE, 0, 0));
                  ASSERT_TRUE(Snapshot(frame, SnapshotPath("invert-page.png")));
                  // Changing the text must reach the filter and the slider at once, before OK is
                  // pressed.
                  SetDlgItemTextW(page, 1005, u"-250");
                  params->get_Value(&v);
                  EXPECT_EQ(-250, v);
                  EXPECT_EQ(250, SendDlgItemMessageW(page, 1002, TBM_GETPOS, 0, 0));
                  SendMessageW(GetDlgItem(frame, IDOK), BM_CLICK, 0, 0);
              }));
    // Read after the page has closed, to show that OK keeps the edit instead of restoring the
    // value from when the page opened.
    params->get_Value(&v);
    EXPECT_EQ(-250, v);
}

}  // namespace
