// The fade filter in a graph: levels per frame against a reference written from the curve's
// definition, on every format and across buffers, golden points, sox's linear fade, a restart
// on every run, and the page in a property frame.
#include <math.h>

#include "filtertest.h"
#include "vfade.h"

using namespace qfxtest;
using zel::user::testing::Snapshot;
using zelspy::AudioType;

namespace {

struct FadeParams {
    // Start and end are in percent, and RefLevel multiplies them by 1000; the time is in
    // milliseconds.
    LONG start, end, curve;
    double time;
};

// The level of frame p, in thousandths of a percent.
double RefLevel(const FadeParams& f, DWORD rate, long long p) {
    // The length in frames is brought into the 32-bit range before the cast, since casting a
    // double that does not fit is undefined. Not-a-number counts as no fade at all, and 1e300 ms
    // becomes 2147483647 frames.
    double n = f.time * 0.001 * rate;
    long long N = !(n == n)            ? 0
                  : n >= 2147483647.0  ? 2147483647
                  : n <= -2147483648.0 ? -2147483648LL
                                       : static_cast<long long>(n);
    double S = f.start * 1000.0, E = f.end * 1000.0;
    double D = f.curve ? exp(f.curve) - 1 : 0;
    // The whole-number division is deliberate, as PrepareFade does the same. With curve 5000 over
    // 320 frames it gives 0, and the fade then takes the straight line below.
    double K = f.curve ? static_cast<double>(N / f.curve) : 0;
    // The order matters when N is zero or negative: frame 0 still gets the start level and frame 1
    // the end level, and the division by N further down is not reached.
    if (p <= 0) return S;
    if (p >= N) return E;
    // For 100 to 0 over 4 frames, frame 1 has q = 3 and g = 0.75, so its level is 75000.
    double q = static_cast<double>(S > E ? N - p : p);
    double g = K != 0 && D != 0 ? (exp(q / K) - 1) / D : q / N;
    return trunc(g * fabs(E - S) + std::min(S, E));
}
// The cast drops the fraction toward zero: 32767 at level 25000 is 8191.75 and gives 8191. The
// limits are tested first so that the cast stays in range.
int Apply16(int x, double level) {
    double v = x * level * 0.00001;
    if (!(v == v)) return 0;
    return v >= 32767 ? 32767 : v <= -32768 ? -32768 : static_cast<int>(v);
}
// An 8-bit sample is centred on 128 and widened to 16 bits for the scaling. At level 50000, 255
// becomes 32512, then 16256, and the shift gives 63, so the result is 191.
BYTE Apply8(BYTE x, double level) {
    int r = Apply16((x - 128) * 256, level);
    return static_cast<BYTE>((r >> 8) + 128);
}

// Dividing the sample index by the channel count gives the frame, so both samples of a stereo
// frame get the same level.
std::vector<BYTE> Reference(const std::vector<BYTE>& in, WORD bits, WORD channels,
                            const FadeParams& f, DWORD rate) {
    std::vector<BYTE> out = in;
    if (bits == 8) {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = Apply8(in[i], RefLevel(f, rate, static_cast<long long>(i / channels)));
        return out;
    }
    auto x = Samples16(in);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<int16_t>(
            Apply16(x[i], RefLevel(f, rate, static_cast<long long>(i / channels))));
    return Bytes16(x);
}

struct Fade : ::testing::Test {
    zeltest::ComScope com;
    // Must come before the graph runs, because the filter takes the parameters over in PrepareFade
    // when streaming starts; a later change would wait for the next start.
    static void Set(IVFadeParams* p, const FadeParams& f) {
        p->put_StartLevel(f.start);
        p->put_EndLevel(f.end);
        p->put_Curve(f.curve);
        p->put_Time(f.time);
    }
};

TEST_F(Fade, EveryFrameGetsTheCurvesLevelAcrossBuffers) {
    // At 8000 Hz the ordinary lengths are 160 to 480 frames, so the 700 frames of input also cover
    // the held end level. The odd rows cover a zero, negative, not-a-number and huge time, a curve
    // too steep for the length, levels above 100 that saturate, and levels near the limits of
    // LONG.
    const FadeParams table[] = {
        {0, 100, 0, 50},  {100, 0, 0, 50},  {0, 100, 1, 60},    {100, 0, 3, 60},
        {20, 80, -4, 45}, {100, 0, 0, 0},   {0, 100, 5000, 40}, {150, 300, 0, 30},
        {0, 100, 0, -5},  {0, 100, 2, NAN}, {0, 100, 0, 1e300}, {-2147483647, 2147483647, 1, 20},
    };
    const DWORD rate = 8000;
    // The widest vector loops, the 256-bit ones, and the scalar arithmetic.
    for (int path : {0, 1, 2}) {
        ScalarPaths paths(path == 2);
        NarrowVectors narrow(path == 1);
        for (WORD bits : {WORD(8), WORD(16)}) {
            for (WORD channels : {WORD(1), WORD(2)}) {
                for (const FadeParams& f : table) {
                    SCOPED_TRACE(::testing::Message()
                                 << "path " << path << " " << bits << "/" << channels << " "
                                 << f.start << ">" << f.end << " c" << f.curve << " t" << f.time);
                    // The split sizes below are multiples of the block, so no frame is cut in two.
                    // The fade has to carry its position from one buffer to the next to match the
                    // reference.
                    size_t block = bits / 8 * channels, frames = 700;
                    std::vector<BYTE> in = bits == 8 ? Noise8(frames * block, 4)
                                                     : Bytes16(Noise16(frames * channels, 4));
                    FilterGraph fg("qfxfade.ax", CLSID_Fade);
                    Set(fg.Query<IVFadeParams>(IID_IVFadeParams), f);
                    auto out = fg.RunThrough(AudioType(rate, bits, channels),
                                             Split(in, {block, 99 * block, 300 * block}));
                    EXPECT_EQ(Reference(in, bits, channels, f, rate), out);
                }
            }
        }
    }
}

TEST_F(Fade, GoldenPointsAndARestartOnEveryRun) {
    struct Case {
        FadeParams f;
        DWORD rate;
        std::vector<int16_t> in, out;
    };
    // Half of 32767 is 16383.5 and three quarters is 24575.25; both lose their fraction. Frame 5
    // lies past the fade and shows the end level holding.
    const Case cases[] = {
        // N = 4: levels 0, 25000, 50000, 75000, then 100000.
        {{0, 100, 0, 1},
         4000,
         {32767, 32767, 32767, 32767, 32767, 32767},
         {0, 8191, 16383, 24575, 32767, 32767}},
        {{100, 0, 0, 1},
         4000,
         {32767, 32767, 32767, 32767, 32767, 32767},
         {32767, 24575, 16383, 8191, 0, 0}},
    };
    for (const Case& c : cases) {
        FilterGraph fg("qfxfade.ax", CLSID_Fade);
        Set(fg.Query<IVFadeParams>(IID_IVFadeParams), c.f);
        EXPECT_EQ(c.out, Samples16(fg.RunThrough(AudioType(c.rate, 16, 1), {Bytes16(c.in)})));
        // The same graph again: the fade starts over from frame 0.
        ASSERT_EQ(S_OK, zelspy::SetSamplePositions(fg.graph, 0, 6));
        fg.sink->Samples();
        auto twice = Samples16(fg.Run());
        // The sink still holds the first run's six samples, so the second run is the last six of
        // twelve.
        ASSERT_EQ(12u, twice.size());
        EXPECT_EQ(c.out, std::vector<int16_t>(twice.begin() + 6, twice.end()));
    }
    // Curve 1 over 1000 frames: at frame 500 the level is 37754.
    FilterGraph fg("qfxfade.ax", CLSID_Fade);
    // The curve gives (e^0.5 - 1) / (e - 1) = 0.37754 at the halfway frame, where a straight line
    // would give 0.5. The extra 1001st frame is the first at the end level.
    Set(fg.Query<IVFadeParams>(IID_IVFadeParams), {0, 100, 1, 1000});
    auto out = Samples16(
        fg.RunThrough(AudioType(1000, 16, 1), {Bytes16(std::vector<int16_t>(1001, 32767))}));
    ASSERT_EQ(1001u, out.size());
    EXPECT_EQ(static_cast<int>(32767 * 37754 * 0.00001), out[500]);
    EXPECT_EQ(37754, RefLevel({0, 100, 1, 1000}, 1000, 500));
    // 8-bit at level 50000: 255 gives 191, 0 gives 64.
    FilterGraph eight("qfxfade.ax", CLSID_Fade);
    // With equal levels and no length, every frame has level 50000, whichever end it is taken
    // from. 128 is the 8-bit centre and stays put.
    Set(eight.Query<IVFadeParams>(IID_IVFadeParams), {50, 50, 0, 0});
    EXPECT_EQ((std::vector<BYTE>{191, 64, 128}),
              eight.RunThrough(AudioType(8000, 8, 1), {{255, 0, 128}}));
}

// Long straight fades, where many frames share a level: every frame still gets its own.
TEST_F(Fade, LongStraightFadesUpAndDown) {
    // The first fade spreads 20000 levels over 220500 frames, about 11 frames each; the second
    // spreads 80000 over 176400, about 2 each. Both end before the 230000 frames of input do. This
    // exercises the search in RunLength, and buffers of 1001 frames cut some of the stretches
    // short.
    for (FadeParams f : {FadeParams{40, 60, 0, 5000}, FadeParams{90, 10, 0, 4000}}) {
        for (bool scalar : {false, true}) {
            ScalarPaths paths(scalar);
            auto in = Bytes16(Noise16(2 * 230000, 17));
            FilterGraph fg("qfxfade.ax", CLSID_Fade);
            Set(fg.Query<IVFadeParams>(IID_IVFadeParams), f);
            auto out = fg.RunThrough(AudioType(44100, 16, 2), Chunks(in, 4 * 1001));
            EXPECT_EQ(Reference(in, 16, 2, f, 44100), out) << f.start << " " << scalar;
        }
    }
}

// A fade over 100,000 frames at 1 kHz gives frame p the level p: every level from silence to
// full, each on a different sample value, with the extremes at the levels next to the ends.
TEST_F(Fade, EveryLevelOnSamplesAcrossTheRange) {
    const FadeParams f{0, 100, 0, 100000};
    std::vector<int16_t> x(100001);
    // The factor is odd, so 65536 frames in a row step through every 16-bit value once before the
    // overrides below.
    for (size_t p = 0; p < x.size(); ++p)
        x[p] = static_cast<int16_t>(static_cast<int>(p * 40503 % 65536) - 32768);
    // -32768 has no positive 16-bit counterpart, so it tests the sign handling of the vector
    // paths: level 1 must give 0, and level 99999 must give -32767.
    x[1] = -32768, x[2] = 32767, x[99998] = 32767, x[99999] = -32768;
    const auto in = Bytes16(x);
    for (int path : {0, 1, 2}) {
        ScalarPaths paths(path == 2);
        NarrowVectors narrow(path == 1);
        FilterGraph fg("qfxfade.ax", CLSID_Fade);
        Set(fg.Query<IVFadeParams>(IID_IVFadeParams), f);
        // The level changes at about every frame, so the runs are very short and the vector paths
        // work mostly through the padded block in Apply.
        auto out = fg.RunThrough(AudioType(1000, 16, 1), Chunks(in, 2 * 777));
        EXPECT_EQ(Reference(in, 16, 1, f, 1000), out) << "path " << path;
    }
}

TEST_F(Fade, WithinOneStepOfSoxLinearFade) {
    auto in = Bytes16(Noise16(2 * 8000, 6));
    FilterGraph fg("qfxfade.ax", CLSID_Fade);
    Set(fg.Query<IVFadeParams>(IID_IVFadeParams), {0, 100, 0, 500});  // 3000 frames at 6000 Hz
    auto out = Samples16(fg.RunThrough(AudioType(6000, 16, 2), Split(in, {4000, 10000})));
    auto sox = Samples16(Sox(in, 16, 2, 6000, "fade t 3000s"));
    ASSERT_EQ(sox.size(), out.size());
    // One step is allowed because the two programs may round differently. The size check above
    // keeps the indexing in range.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(abs(out[i] - sox[i]), 1) << i;
}

TEST(FadePage, ColumnsShowTheParametersAndWriteThrough) {
    zeltest::ComScope com(COINIT_APARTMENTTHREADED);
    FilterGraph fg("qfxfade.ax", CLSID_Fade);
    auto* params = fg.Query<IVFadeParams>(IID_IVFadeParams);
    // The fraction is there to show that the page displays 2500 without losing the .9, which must
    // be back after Cancel.
    params->put_Time(2500.9);
    ASSERT_EQ(S_OK, ShowPage(fg.filter, 1002, [&](HWND frame, HWND page) {
                  auto text = [&](int id) {
                      WCHAR b[16] = {};
                      GetDlgItemTextW(page, id, b, 16);
                      return std::u16string(b);
                  };
                  auto pos = [&](int id) {
                      return SendDlgItemMessageW(page, id, TBM_GETPOS, 0, 0);
                  };
                  EXPECT_EQ(u"100", text(1003));
                  // Sliders are inverted: 100 percent is at position 0, curve 1 at 10 - 1 = 9, and
                  // 2500 ms at 30000 - 2500 = 27500.
                  EXPECT_EQ(0, pos(1002));
                  EXPECT_EQ(u"0", text(1006));
                  EXPECT_EQ(100, pos(1005));
                  EXPECT_EQ(u"1", text(1009));
                  EXPECT_EQ(9, pos(1008));
                  EXPECT_EQ(u"2500", text(1011));
                  EXPECT_EQ(27500, pos(1013));
                  ASSERT_TRUE(Snapshot(frame, SnapshotPath("fade-page.png")));
                  SendDlgItemMessageW(page, 1008, TBM_SETPOS, TRUE, 14);
                  // TBM_SETPOS alone notifies nobody, so the scroll message a user's drag would
                  // cause is sent by hand, with the slider's handle to identify the column.
                  SendMessageW(page, WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 14),
                               reinterpret_cast<LPARAM>(GetDlgItem(page, 1008)));
                  LONG curve = 0;
                  params->get_Curve(&curve);
                  EXPECT_EQ(-4, curve);
                  EXPECT_EQ(u"-4", text(1009));
                  // Changing the text raises EN_CHANGE, which takes the other route, from field to
                  // filter and slider.
                  SetDlgItemTextW(page, 1011, u"1200");
                  double t = 0;
                  params->get_Time(&t);
                  EXPECT_EQ(1200.0, t);
                  EXPECT_EQ(28800, pos(1013));
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    double t = 0;
    LONG curve = 0;
    params->get_Time(&t);
    params->get_Curve(&curve);
    // Nothing was applied before Cancel, so both edits are undone and the values from when the
    // page opened return.
    EXPECT_EQ(2500.9, t);
    EXPECT_EQ(1, curve);
}

}  // namespace
