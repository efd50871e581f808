// The graphic equalizer in a graph: every sample against sections written from the table and
// the gain law, at the rates that change the band count, with indices beyond 0..255 and
// histories running across buffers; silence from zero gains; DC dying away; and its page.
#include <math.h>

#include "filtertest.h"
#include "vgrapheq.h"

using namespace qfxtest;
using zel::user::testing::Snapshot;
using zelspy::AudioType;

namespace {

// A separate copy of the coefficients, so a changed value in the filter shows up as a difference.
// They are float, as in the filter, because the outputs are compared exactly.
const float kTable[10][4] = {
    {-1.9968f, 0.9969f, 0.0016f, -0.0016f},  {-1.9937f, 0.9937f, 0.0031f, -0.0031f},
    {-1.9872f, 0.9875f, 0.0062f, -0.0062f},  {-1.9739f, 0.9752f, 0.0124f, -0.0124f},
    {-1.946f, 0.951f, 0.0245f, -0.0245f},    {-1.885f, 0.9042f, 0.0479f, -0.0479f},
    {-1.7435f, 0.8167f, 0.0916f, -0.09162f}, {-1.3963f, 0.6614f, 0.1693f, -0.1693f},
    {-0.5435f, 0.40321f, 0.2984f, -0.2984f}, {0.6173f, 0.4365f, 0.2818f, -0.2818f},
};

double G(long i) {
    // The clamp is part of what is tested: -50 must act as 0 and 300 as 255.
    i = i < 0 ? 0 : i > 255 ? 255 : i;
    double x = i / 255.0;
    return round(x * x * x * 10000) / 10000;
}

// A plain scalar model of one channel. The sums are made in the same order as in the filter, since
// another order could round differently and change a sample.
struct RefChannel {
    int n;
    double x1[10] = {}, x2[10] = {}, y1[10] = {}, y2[10] = {};
    explicit RefChannel(DWORD rate) : n(rate == 11025 ? 8 : rate == 22050 ? 9 : 10) {}
    int Step(double x, const std::vector<long>& idx) {
        double s = 0;
        for (int j = 0; j < n; ++j) {
            // At 11025 Hz slot 0 reads row 2, while the gain below still goes by slot, so idx[8]
            // and idx[9] have no effect there.
            const float* c = kTable[j + 10 - n];
            double y = double(c[2]) * x + double(c[3]) * x2[j] - double(c[0]) * y1[j] -
                       double(c[1]) * y2[j];
            x2[j] = x1[j], x1[j] = x, y2[j] = y1[j], y1[j] = y;
            s += y * G(idx[j]);
        }
        double out = G(idx[10]) * s * 5.0;
        // The limits are tested before the cast, which drops the fraction toward zero: -13.66
        // becomes -13.
        return out >= 32767 ? 32767 : out <= -32768 ? -32768 : static_cast<int>(out);
    }
};

std::vector<BYTE> Reference(const std::vector<BYTE>& in, WORD bits, WORD channels, DWORD rate,
                            const std::vector<long>& idx) {
    // One state per channel runs through the whole input, so the filter's output matches only if
    // its histories carry across buffers.
    RefChannel ch[2] = {RefChannel(rate), RefChannel(rate)};
    if (bits == 8) {
        std::vector<BYTE> out = in;
        // Samples are interleaved, so the remainder picks the channel. A byte of 200 enters as 72
        // * 256 = 18432. On the way out the shift rounds down, so a result of -1 becomes byte 127.
        for (size_t i = 0; i < in.size(); ++i)
            out[i] =
                static_cast<BYTE>((ch[i % channels].Step((in[i] - 128) * 256, idx) >> 8) + 128);
        return out;
    }
    auto x = Samples16(in);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<int16_t>(ch[i % channels].Step(x[i], idx));
    return Bytes16(x);
}

// The method pointers are listed in index order with the main gain last, matching the layout of
// idx.
void Set(IVGraphEqParams* p, const std::vector<long>& idx) {
    HRESULT(STDMETHODCALLTYPE IVGraphEqParams::*puts[11])
    (LONG) = {&IVGraphEqParams::put_Band0, &IVGraphEqParams::put_Band1, &IVGraphEqParams::put_Band2,
              &IVGraphEqParams::put_Band3, &IVGraphEqParams::put_Band4, &IVGraphEqParams::put_Band5,
              &IVGraphEqParams::put_Band6, &IVGraphEqParams::put_Band7, &IVGraphEqParams::put_Band8,
              &IVGraphEqParams::put_Band9, &IVGraphEqParams::put_Main};
    for (int i = 0; i < 11; ++i) ASSERT_EQ(S_OK, (p->*puts[i])(static_cast<LONG>(idx[i])));
}

TEST(GraphicEq, EverySampleThroughTheWeightedSections) {
    zeltest::ComScope com;
    // The first table repeats the filter's defaults, the second mixes closed and fully open bands,
    // and the third goes outside 0..255 at both ends.
    const std::vector<std::vector<long>> tables = {
        std::vector<long>(11, 128),
        {255, 0, 200, 40, 255, 255, 10, 90, 255, 255, 255},
        {-1, 300, 128, 255, 7, 64, 128, 255, 300, -50, 300},
    };
    // These rates give 8, 9, 10 and 10 sections; 48000 uses the same coefficients as 44100.
    for (DWORD rate : {11025u, 22050u, 44100u, 48000u}) {
        for (WORD bits : {WORD(8), WORD(16)}) {
            for (WORD channels : {WORD(1), WORD(2)}) {
                for (size_t t = 0; t < tables.size(); ++t) {
                    SCOPED_TRACE(::testing::Message()
                                 << rate << " " << bits << "/" << channels << " table " << t);
                    size_t block = bits / 8 * channels, frames = 1500;
                    // Noise8 is given a count of bytes and Noise16 a count of samples, so both
                    // inputs hold 1,500 frames.
                    std::vector<BYTE> in = bits == 8 ? Noise8(frames * block, 12)
                                                     : Bytes16(Noise16(frames * channels, 12));
                    FilterGraph fg("qfxgrapheq.ax", CLSID_GraphicEq);
                    Set(fg.Query<IVGraphEqParams>(IID_IVGraphEqParams), tables[t]);
                    // The cuts are whole multiples of the block, so no frame is divided between
                    // buffers.
                    auto out = fg.RunThrough(AudioType(rate, bits, channels),
                                             Split(in, {5 * block, 700 * block}));
                    EXPECT_EQ(Reference(in, bits, channels, rate, tables[t]), out);
                }
            }
        }
    }
}

TEST(GraphicEq, SilenceFromZeroGainsAndDcDiesAway) {
    zeltest::ComScope com;
    auto noise = Bytes16(Noise16(4000, 13));
    // Closed bands with the main gain open, then the reverse. Either way a zero factor must
    // silence the output from the first sample.
    for (auto idx : {std::vector<long>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255},
                     std::vector<long>{255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0}}) {
        FilterGraph fg("qfxgrapheq.ax", CLSID_GraphicEq);
        Set(fg.Query<IVGraphEqParams>(IID_IVGraphEqParams), idx);
        EXPECT_EQ(std::vector<BYTE>(noise.size(), 0),
                  fg.RunThrough(AudioType(44100, 16, 1), {noise}));
    }
    // At 11025 Hz the 8 and 16 kHz gains change nothing.
    std::vector<std::vector<BYTE>> outs;
    // Slots 8 and 9 are idle with eight sections, so both runs must give identical bytes.
    for (long top : {0L, 255L}) {
        FilterGraph fg("qfxgrapheq.ax", CLSID_GraphicEq);
        Set(fg.Query<IVGraphEqParams>(IID_IVGraphEqParams),
            {128, 128, 128, 128, 128, 128, 128, 128, top, top, 255});
        outs.push_back(fg.RunThrough(AudioType(11025, 16, 1), {noise}));
    }
    EXPECT_EQ(outs[0], outs[1]);
    // A constant input dies away in every section but two: the 62.5 Hz section's pole sits
    // on its zero at DC (1 + a1 + a2 = 0), so it passes DC; the 2 kHz row leaves a small
    // residue (b0 + b2 != 0). With the 62.5 Hz band at 0 only that residue remains.
    FilterGraph dc("qfxgrapheq.ax", CLSID_GraphicEq);
    Set(dc.Query<IVGraphEqParams>(IID_IVGraphEqParams),
        {255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255});
    // 300,000 samples are almost seven seconds at 44100 Hz, enough for the start-up response to
    // fade.
    auto out = Samples16(
        dc.RunThrough(AudioType(44100, 16, 1), {Bytes16(std::vector<int16_t>(300000, 10000))}));
    // An early sample is not zero, which shows that the input does get through before it dies
    // away.
    EXPECT_NE(0, out[10]);
    // The 2 kHz row passes (0.0916 - 0.09162) / (1 - 1.7435 + 0.8167), about -0.000273, of a
    // constant. Times 10000 and the factor 5 that is -13.66, cut to -13.
    EXPECT_EQ(-13, out.back());
}

TEST(GraphicEqPage, ElevenSlidersWriteTheirBands) {
    zeltest::ComScope com(COINIT_APARTMENTTHREADED);
    FilterGraph fg("qfxgrapheq.ax", CLSID_GraphicEq);
    auto* params = fg.Query<IVGraphEqParams>(IID_IVGraphEqParams);
    // Set before the page opens, so the page has to read the filter's state and not show fixed
    // defaults.
    params->put_Band3(40);
    LONG v = 0;
    ASSERT_EQ(S_OK, ShowPage(fg.filter, 1045, [&](HWND frame, HWND page) {
                  // Positions are inverted: the default index 128 sits at 127, and the 40 just set
                  // sits at 215.
                  EXPECT_EQ(127, SendDlgItemMessageW(page, 1002, TBM_GETPOS, 0, 0));
                  EXPECT_EQ(215, SendDlgItemMessageW(page, 1032, TBM_GETPOS, 0, 0));
                  WCHAR b[8] = {};
                  GetDlgItemTextW(page, 1009, b, 8);
                  EXPECT_EQ(std::u16string(u"40"), b);
                  ASSERT_TRUE(Snapshot(frame, SnapshotPath("grapheq-page.png")));
                  // TBM_SETPOS moves the thumb without telling the parent, so the scroll message
                  // is sent by hand with the slider's handle. Position 0 is the top, which means
                  // index 255.
                  SendDlgItemMessageW(page, 1045, TBM_SETPOS, TRUE, 0);
                  SendMessageW(page, WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0),
                               reinterpret_cast<LPARAM>(GetDlgItem(page, 1045)));
                  // Read while the page is still open: the filter has the new value before OK is
                  // pressed.
                  params->get_Main(&v);
                  EXPECT_EQ(255, v);
                  GetDlgItemTextW(page, 1046, b, 8);
                  EXPECT_EQ(std::u16string(u"255"), b);
                  SendMessageW(GetDlgItem(frame, IDOK), BM_CLICK, 0, 0);
              }));
    // Closing with OK must not put the saved values back as Cancel would.
    params->get_Main(&v);
    EXPECT_EQ(255, v);
}

}  // namespace
