// The volume control filter in a graph (spy source, filter, spy sink): every sample against
// reference functions of the gain rules on both processor paths, sox's vol, the peak-mode
// Normalize cycle, the type negotiation it shares with the other effects, registration, and
// the page in a property frame.
#include <math.h>

#include "filtertest.h"
#include "vvolume.h"

using namespace qfxtest;
using zelspy::AudioType;

namespace {

// The rules, written from the algorithm.
BYTE Ref8(BYTE x, double g) {
    if (g == 100.0) return x;
    // Samples are unsigned around 128, and the scaled distance is cut toward zero: 255 at 50 %
    // gives 63.5, then 63, then 191.
    double v = trunc((x - 128) * g * 0.01);
    // Happens for a NaN gain, and for an infinite gain at the midpoint, where 0 times infinity is
    // not a number.
    if (!(v == v)) v = 0;  // not a number: silence
    v += 128;
    return static_cast<BYTE>(v >= 255 ? 255 : v <= 0 ? 0 : v);
}
int16_t Ref16Scalar(int16_t x, double g) {
    if (g == 100.0) return x;
    double v = x * g * 0.01;
    if (!(v == v)) return 0;
    // Clamping comes before the cast, since converting a double outside the target's range is
    // undefined. The cut is toward zero, so -3 at 50 % gives -1.
    return static_cast<int16_t>(v >= 32767 ? 32767 : v <= -32768 ? -32768 : trunc(v));
}
int16_t Ref16Vector(int16_t x, double g) {
    if (g == 100.0) return x;
    // The gain in 1/1024 units, cut to a whole number: 33.3 % gives 340.99 and so 340.
    double f = trunc(g * 10.24);
    // The factor has to fit a signed 16-bit lane. 3199 % gives 32757 and fits, 3300 % gives 33792
    // and takes the exact rule. The negated test also sends NaN there.
    if (!(f >= -32768 && f <= 32767)) return Ref16Scalar(x, g);
    // The floor matches the filter's arithmetic shift by 10, so -3 at 50 % gives -2 here, against
    // -1 in the scalar rule.
    long long y = static_cast<long long>(floor(static_cast<double>(x) * f / 1024.0));
    return static_cast<int16_t>(y > 32767 ? 32767 : y < -32768 ? -32768 : y);
}

struct Volume : ::testing::Test {
    zeltest::ComScope com;
};

TEST_F(Volume, EverySampleOfEveryFormatOnBothPathsFollowsTheGainRule) {
    // 100 must leave the samples untouched, 3199 and 3300 lie on either side of the 16-bit factor
    // limit, and the last two are values no clamp by comparison alone would settle.
    const double gains[] = {100.0,  50.0,   200.0, 0.0, 33.3,    -75.0,
                            3199.0, 3300.0, 1e9,   NAN, INFINITY};
    // Buffers of whole frames that leave 1 to 7 bytes after the last 8-byte block.
    const std::vector<size_t> frames = {1, 3, 5, 7, 250, 1001, 13};
    // The widest vector loops, the 256-bit ones, and the scalar rule.
    for (int path : {0, 1, 2}) {
        const bool scalar = path == 2;
        NarrowVectors narrow(path == 1);
        for (WORD bits : {WORD(8), WORD(16)}) {
            for (WORD channels : {WORD(1), WORD(2)}) {
                for (double g : gains) {
                    SCOPED_TRACE(::testing::Message() << "path " << path << " bits " << bits
                                                      << " channels " << channels << " gain " << g);
                    // Declared before the graph, so it is still in force while the filter runs and
                    // ends after the graph is gone.
                    ScalarPaths paths(scalar);
                    // Bytes per frame, 4 for 16-bit stereo. The buffers add up to 1280 frames,
                    // which is 5120 bytes in that format.
                    size_t block = channels * bits / 8, total = 0;
                    std::vector<size_t> sizes;
                    for (size_t f : frames) sizes.push_back(f * block), total += f * block;
                    std::vector<BYTE> in = bits == 8 ? Noise8(total) : Bytes16(Noise16(total / 2));
                    FilterGraph fg("qfxvolume.ax", CLSID_VolumeControl);
                    auto* params = fg.Query<IVVolumeParams>(IID_IVVolumeParams);
                    ASSERT_NE(nullptr, params);
                    ASSERT_EQ(S_OK, params->put_Gain(g));
                    std::vector<BYTE> out =
                        fg.RunThrough(AudioType(22050, bits, channels), Split(in, sizes));
                    ASSERT_EQ(in.size(), out.size());
                    // 8-bit samples go through a table whichever path is chosen, so one reference
                    // serves for them. For 16 bits the scalar path cuts toward zero and both
                    // vector widths round down.
                    if (bits == 8) {
                        for (size_t i = 0; i < in.size(); ++i)
                            ASSERT_EQ(Ref8(in[i], g), out[i]) << "byte " << i;
                    } else {
                        auto x = Samples16(in), y = Samples16(out);
                        for (size_t i = 0; i < x.size(); ++i)
                            ASSERT_EQ(scalar ? Ref16Scalar(x[i], g) : Ref16Vector(x[i], g), y[i])
                                << "sample " << i;
                    }
                }
            }
        }
    }
}

// Fixed results worked out by hand, so an error shared by the filter and the reference functions
// still shows.
TEST_F(Volume, GoldenPoints) {
    struct Case {
        WORD bits;
        double gain;
        bool scalar;
        int in, out;
    };
    // The -3 pair separates the two roundings. 8-bit 200 at 200 % reaches 272 and stops at 255,
    // and 20 reaches -88 and stops at 0. At 3300 % the exact rule applies although vectors are
    // allowed.
    const Case cases[] = {
        {16, 50, true, -3, -1},
        {16, 50, false, -3, -2},
        {16, 200, true, 32767, 32767},
        {16, 200, false, 32767, 32767},
        {8, 50, true, 128, 128},
        {8, 50, true, 0, 64},
        {8, 50, true, 255, 191},
        {8, 200, true, 200, 255},
        {8, 200, true, 20, 0},
        {16, 3300, false, 100, 3300},
        {16, 3300, false, -32768, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.gain << " %, in " << c.in);
        ScalarPaths paths(c.scalar);
        FilterGraph fg("qfxvolume.ax", CLSID_VolumeControl);
        fg.Query<IVVolumeParams>(IID_IVVolumeParams)->put_Gain(c.gain);
        // The sample comes last in a buffer that is not a whole number of blocks.
        std::vector<BYTE> in;
        // The filler is silence, 128 or 0. Six 16-bit samples are fewer than the eight of the
        // smallest vector block, so the loop for the remaining samples handles them.
        if (c.bits == 8)
            in = {128, 128, 128, static_cast<BYTE>(c.in)};
        else
            in = Bytes16({0, 0, 0, 0, 0, static_cast<int16_t>(c.in)});
        auto out = fg.RunThrough(AudioType(8000, c.bits, 1), {in});
        ASSERT_EQ(in.size(), out.size());
        int last = c.bits == 8 ? out.back() : Samples16(out).back();
        EXPECT_EQ(c.out, last);
    }
}

TEST_F(Volume, WithinOneStepOfSoxVol) {
    auto in = Bytes16(Noise16(2 * 5000, 9));
    // These gains give the whole factors 512, 1536 and -1024, so the tolerance has to cover
    // rounding alone. A gain such as 33.3 loses its fraction and could be some 31 steps off at
    // full scale.
    for (double g : {50.0, 150.0, -100.0}) {
        FilterGraph fg("qfxvolume.ax", CLSID_VolumeControl);
        fg.Query<IVVolumeParams>(IID_IVVolumeParams)->put_Gain(g);
        // The sizes are whole 4-byte frames, 1001 and 2205, and the rest of the 20000 bytes
        // follows as a last buffer.
        auto out = Samples16(fg.RunThrough(AudioType(44100, 16, 2), Split(in, {4004, 8820})));
        // sox takes a factor where the filter takes percent, so 50 becomes 0.5.
        std::string effect = "vol " + std::to_string(g / 100.0);
        auto sox = Samples16(Sox(in, 16, 2, 44100, effect));
        ASSERT_EQ(sox.size(), out.size()) << effect;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_LE(abs(out[i] - sox[i]), 1) << effect << " sample " << i;
    }
}

// The peak of a stream becomes the gain at stop; the second run scales by it.
TEST_F(Volume, PeakModeMeasuresDeliversNothingAndNormalizes) {
    struct Case {
        WORD bits, channels;
        std::vector<BYTE> data;
        double gain;
    };
    std::vector<int16_t> quiet = {100, -200, 300, -4000, 0, 0, 7, -2};
    // Expected gain is full scale over peak in percent, with full scale 32767 for 16 bits and 128
    // for 8 bits. A sample of -32768 has magnitude 32768 and gives slightly less than 100. For
    // 8-bit stereo the largest distance from 128 is 32, giving 400. Silence gives 0 instead of a
    // division by zero.
    const Case cases[] = {
        // The extreme sits in the last frame's right channel.
        {16, 2, Bytes16({0, 5, -7, 3, 1000, -32768}), 32767.0 / 32768.0 * 100.0},
        {16, 1, Bytes16(quiet), 32767.0 / 4000.0 * 100.0},
        {8, 1, {128, 127, 0, 200}, 100.0},
        {8, 2, {128, 128, 100, 160}, 128.0 / 32 * 100.0},
        {16, 1, Bytes16({0, 0, 0}), 0.0},  // silence
        {16, 1, {}, 0.0},                  // no samples at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << "/" << c.channels << " " << c.gain);
        FilterGraph fg("qfxvolume.ax", CLSID_VolumeControl);
        auto* params = fg.Query<IVVolumeParams>(IID_IVVolumeParams);
        ASSERT_EQ(S_OK, params->put_PeakMode(1));
        std::vector<std::vector<BYTE>> buffers;
        const size_t block = c.bits / 8 * c.channels, frames = c.data.size() / block;
        // Cuts at half the frames, rounded down: three stereo frames become one and two. The peak
        // therefore has to carry over from one buffer to the next.
        if (!c.data.empty()) buffers = Split(c.data, {frames / 2 * block});
        auto out = fg.RunThrough(AudioType(11025, c.bits, c.channels), buffers);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(fg.sink->Samples().empty());
        // Nothing is delivered in peak mode, yet the end of stream must still reach the sink once.
        EXPECT_EQ(1, fg.sink->EndOfStreams());
        // The stop has already stored the measured gain by now; -1 would show that get_Gain wrote
        // nothing.
        double gain = -1;
        ASSERT_EQ(S_OK, params->get_Gain(&gain));
        EXPECT_DOUBLE_EQ(c.gain, gain);

        // Normalize's second pass: the selection scaled by that gain.
        if (c.data.empty()) continue;
        // Without this the second run would measure again and overwrite the gain at its stop.
        ASSERT_EQ(S_OK, params->put_PeakMode(0));
        ASSERT_EQ(S_OK, zelspy::SetSamplePositions(fg.graph, 0, static_cast<LONGLONG>(frames)));
        // The same filter runs again: starting clears the peak but leaves the gain. In the 400 %
        // case 160 reaches 256 and is held at 255.
        out = fg.Run();
        ASSERT_EQ(c.data.size(), out.size());
        if (c.bits == 16) {
            auto x = Samples16(c.data), y = Samples16(out);
            for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(Ref16Vector(x[i], gain), y[i]) << i;
        } else {
            for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(Ref8(c.data[i], gain), out[i]) << i;
        }
    }
}

// The setters neither clamp nor reject, so extreme values come back bit for bit; limits are
// applied when samples are processed.
TEST_F(Volume, ParametersStoreWhatTheyAreGiven) {
    FilterGraph fg("qfxvolume.ax", CLSID_VolumeControl);
    auto* params = fg.Query<IVVolumeParams>(IID_IVVolumeParams);
    double g = 0;
    LONG mode = -1;
    ASSERT_EQ(S_OK, params->get_Gain(&g));
    ASSERT_EQ(S_OK, params->get_PeakMode(&mode));
    EXPECT_EQ(100.0, g);
    EXPECT_EQ(0, mode);
    for (double v : {-1e300, 0.0, 1e300, 12.345}) {
        EXPECT_EQ(S_OK, params->put_Gain(v));
        EXPECT_EQ(S_OK, params->get_Gain(&g));
        EXPECT_EQ(v, g);
    }
    EXPECT_EQ(S_OK, params->put_Gain(NAN));
    EXPECT_EQ(S_OK, params->get_Gain(&g));
    // NaN does not equal itself, so the comparison used for the other values would fail here.
    EXPECT_TRUE(isnan(g));
    // Processing treats a nonzero mode as on, but the number itself is kept and read back as
    // given.
    EXPECT_EQ(S_OK, params->put_PeakMode(-7));
    EXPECT_EQ(S_OK, params->get_PeakMode(&mode));
    EXPECT_EQ(-7, mode);
    EXPECT_EQ(E_POINTER, params->get_Gain(nullptr));
    EXPECT_EQ(E_POINTER, params->get_PeakMode(nullptr));
}

}  // namespace
