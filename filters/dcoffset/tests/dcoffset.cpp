// The DC offset filter in a graph: offsets added and clamped per channel against a reference,
// sox's dcshift, the measuring pass and the two-pass correction as the editor runs it, and the
// page in a property frame.
#include "filtertest.h"
#include "vdcoffset.h"

using namespace qfxtest;
using zel::user::testing::Snapshot;
using zelspy::AudioType;

namespace {

struct DcOffset : ::testing::Test {
    zeltest::ComScope com;
};

// The expected output, worked out one sample at a time in 64 bits, so that even an offset of
// -2147483648 plus a sample can't overflow before the clamp. For 8 bits, 250 + 10 = 260 becomes
// 255.
std::vector<BYTE> Reference(const std::vector<BYTE>& in, WORD bits, WORD channels, LONG left,
                            LONG right) {
    std::vector<BYTE> out = in;
    LONGLONG o[2] = {left, channels == 2 ? right : left};
    if (bits == 8) {
        for (size_t i = 0; i < in.size(); ++i) {
            LONGLONG y = in[i] + o[i % channels];
            out[i] = static_cast<BYTE>(y > 255 ? 255 : y < 0 ? 0 : y);
        }
    } else {
        auto x = Samples16(in);
        for (size_t i = 0; i < x.size(); ++i) {
            LONGLONG y = x[i] + o[i % channels];
            x[i] = static_cast<int16_t>(y > 32767 ? 32767 : y < -32768 ? -32768 : y);
        }
        out = Bytes16(x);
    }
    return out;
}

TEST_F(DcOffset, EverySampleGetsItsChannelsOffsetClamped) {
    struct Offsets {
        LONG left, right;
    };
    // The last pair lies beyond the 65535 at which the filter limits its offsets, so it shows that
    // the limit doesn't change any result.
    const Offsets table[] = {{0, 0},   {10, -10},       {-100, 5},
                             {200, 0}, {-32768, 32767}, {2147483647, -2147483647 - 1}};
    for (WORD bits : {WORD(8), WORD(16)}) {
        for (WORD channels : {WORD(1), WORD(2)}) {
            for (Offsets o : table) {
                SCOPED_TRACE(::testing::Message()
                             << bits << "/" << channels << " " << o.left << "," << o.right);
                // With SSE2 the filter works in 16-byte blocks and finishes the rest singly. Three
                // frames take at most 12 bytes and never fill a block; 500 frames of 8-bit mono
                // give 31 blocks and 4 samples over.
                size_t block = bits / 8 * channels, frames = 1017;
                std::vector<BYTE> in =
                    bits == 8 ? Noise8(frames * block, 3) : Bytes16(Noise16(frames * channels, 3));
                FilterGraph fg("qfxdcoffset.ax", CLSID_DcOffset);
                auto* params = fg.Query<IVDcOffsetParams>(IID_IVDcOffsetParams);
                ASSERT_EQ(S_OK, params->put_LeftOffset(o.left));
                ASSERT_EQ(S_OK, params->put_RightOffset(o.right));
                auto out = fg.RunThrough(AudioType(22050, bits, channels),
                                         Split(in, {3 * block, 500 * block}));
                EXPECT_EQ(Reference(in, bits, channels, o.left, o.right), out);
            }
        }
    }
}

TEST_F(DcOffset, GoldenPoints) {
    struct Case {
        WORD bits;
        LONG offset;
        int in, out;
    };
    // The clamped cases pass the range by little: 250 + 10 = 260 stops at 255, and -32700 - 100 =
    // -32800 stops at -32768. Each buffer holds a single sample, so these go through the filter's
    // one-by-one loops.
    const Case cases[] = {{8, 10, 250, 255},
                          {8, 10, 0, 10},
                          {8, -10, 5, 0},
                          {16, -100, -32700, -32768},
                          {16, 100, 32700, 32767}};
    for (const Case& c : cases) {
        FilterGraph fg("qfxdcoffset.ax", CLSID_DcOffset);
        fg.Query<IVDcOffsetParams>(IID_IVDcOffsetParams)->put_LeftOffset(c.offset);
        std::vector<BYTE> in = c.bits == 8 ? std::vector<BYTE>{static_cast<BYTE>(c.in)}
                                           : Bytes16({static_cast<int16_t>(c.in)});
        auto out = fg.RunThrough(AudioType(8000, c.bits, 1), {in});
        ASSERT_EQ(in.size(), out.size());
        EXPECT_EQ(c.out, c.bits == 8 ? out[0] : Samples16(out)[0]) << c.in;
    }
}

TEST_F(DcOffset, WithinOneStepOfSoxDcshift) {
    auto in = Bytes16(Noise16(6000, 5));
    for (LONG offset : {300, -1200}) {
        FilterGraph fg("qfxdcoffset.ax", CLSID_DcOffset);
        auto* params = fg.Query<IVDcOffsetParams>(IID_IVDcOffsetParams);
        params->put_LeftOffset(offset);
        params->put_RightOffset(offset);
        auto out = Samples16(fg.RunThrough(AudioType(44100, 16, 2), Split(in, {4000})));
        // The dcshift effect takes its shift as a fraction of full scale. The text has six
        // decimals, so 300 is passed as 0.009155, which is 299.99 steps; the comparison therefore
        // allows a difference of one.
        auto sox = Samples16(Sox(in, 16, 2, 44100, "dcshift " + std::to_string(offset / 32768.0)));
        ASSERT_EQ(sox.size(), out.size());
        for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(abs(out[i] - sox[i]), 1) << i;
    }
}

TEST_F(DcOffset, MeasuringPassSetsOffsetsAndTheSecondPassCorrects) {
    struct Case {
        WORD bits, channels;
        std::vector<BYTE> data;
        LONG left, right;
    };
    // 8-bit left mean 130.4 (right 100); 16-bit mean -37.6; 8-bit mono constant 120.
    std::vector<BYTE> eight;
    // The left samples sum to 2 * 131 + 3 * 130 = 652. Rounding gives (652 + 2) / 5 = 130, two
    // above the 8-bit silence of 128, hence the offset -2. The right mean of 100 needs +28.
    for (int i = 0; i < 5; ++i) {
        eight.push_back(i < 2 ? 131 : 130);
        eight.push_back(100);
    }
    std::vector<int16_t> wide;
    // The sum is -188, and (-188 + 2) / 5 truncates toward zero to -37, so the expected offset is
    // 37 although the mean is nearer to -38.
    for (int i = 0; i < 5; ++i) wide.push_back(i < 3 ? -38 : -37);
    // A mono stream adds nothing to the right sum, so the right mean is 0. At 8 bits that counts
    // as 128 below silence and gives the offset 128; an empty stream does the same for both
    // channels. At 16 bits silence is 0 and the offset stays 0.
    const Case cases[] = {
        {8, 2, eight, -2, 28},
        {16, 1, Bytes16(wide), 37, 0},
        {8, 1, std::vector<BYTE>(9, 120), 8, 128},
        {16, 2, {}, 0, 0},  // no samples
        {8, 1, {}, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << "/" << c.channels << " " << c.left);
        FilterGraph fg("qfxdcoffset.ax", CLSID_DcOffset);
        auto* params = fg.Query<IVDcOffsetParams>(IID_IVDcOffsetParams);
        ASSERT_EQ(S_OK, params->put_Measure(1));
        size_t block = c.bits / 8 * c.channels, frames = c.data.size() / block;
        std::vector<std::vector<BYTE>> buffers;
        if (!c.data.empty()) buffers = Split(c.data, {block * 2});
        auto out = fg.RunThrough(AudioType(8000, c.bits, c.channels), buffers);
        // Measuring holds back the samples but not the end of the stream, which the sink must
        // still see once.
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(1, fg.sink->EndOfStreams());
        // The offsets are written when the input pin goes inactive, so they can be read only after
        // the run has stopped.
        LONG left = 0, right = 0;
        params->get_LeftOffset(&left);
        params->get_RightOffset(&right);
        EXPECT_EQ(c.left, left);
        EXPECT_EQ(c.right, right);
        if (c.data.empty()) continue;
        // Measuring has to be off before the second run; otherwise that run would deliver nothing
        // and replace the offsets at its end.
        ASSERT_EQ(S_OK, params->put_Measure(0));
        ASSERT_EQ(S_OK, zelspy::SetSamplePositions(fg.graph, 0, static_cast<LONGLONG>(frames)));
        EXPECT_EQ(Reference(c.data, c.bits, c.channels, left, right), fg.Run());
    }
}

// These repeat the ids in resource.h and have to change with them.
constexpr int kSlider = 1002, kField = 1003, kSpin = 1004, kSuggest = 1010;

TEST(DcOffsetPage, EditsWriteAtOnceAndCancelRestores) {
    // The property frame and its controls live on this thread, which therefore joins a
    // single-threaded apartment.
    zeltest::ComScope com(COINIT_APARTMENTTHREADED);
    FilterGraph fg("qfxdcoffset.ax", CLSID_DcOffset);
    auto* params = fg.Query<IVDcOffsetParams>(IID_IVDcOffsetParams);
    params->put_LeftOffset(-25);
    LONG v = 0;
    ASSERT_EQ(S_OK, ShowPage(fg.filter, kSlider, [&](HWND frame, HWND page) {
                  WCHAR text[16] = {};
                  GetDlgItemTextW(page, kField, text, 16);
                  EXPECT_EQ(std::u16string(u"-25"), text);
                  // The slider is inverted, so -25 in the field is 25 here.
                  EXPECT_EQ(25, SendDlgItemMessageW(page, kSlider, TBM_GETPOS, 0, 0));
                  EXPECT_EQ(MAKELONG(999, -999),
                            SendDlgItemMessageW(page, kSpin, UDM_GETRANGE, 0, 0));
                  EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(page, kSuggest));
                  ASSERT_TRUE(Snapshot(frame, SnapshotPath("dcoffset-page.png")));
                  SetDlgItemTextW(page, kField, u"40");
                  params->get_LeftOffset(&v);
                  EXPECT_EQ(40, v);
                  EXPECT_EQ(-40, SendDlgItemMessageW(page, kSlider, TBM_GETPOS, 0, 0));
                  // Setting the position sends no notice to the page, so the scroll message that a
                  // user's drag would cause is sent by hand, with the slider's window as its
                  // source.
                  SendDlgItemMessageW(page, kSlider, TBM_SETPOS, TRUE, -300);
                  SendMessageW(page, WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0),
                               reinterpret_cast<LPARAM>(GetDlgItem(page, kSlider)));
                  params->get_LeftOffset(&v);
                  EXPECT_EQ(300, v);
                  SendDlgItemMessageW(page, kSuggest, BM_CLICK, 0, 0);
                  params->get_Measure(&v);
                  EXPECT_EQ(1, v);
                  // By now the offset is 300 and measuring is on, both already in the filter.
                  // Cancel has to bring back the values found when the page opened, -25 and 0.
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    params->get_LeftOffset(&v);
    EXPECT_EQ(-25, v);
    params->get_Measure(&v);
    EXPECT_EQ(0, v);
}

}  // namespace
