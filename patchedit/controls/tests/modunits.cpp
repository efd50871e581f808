// The modulation pages' unit conversions: the filter frequency search, envelope time codes both
// ways, fixed-value names and the LFO waveforms.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "modunits.h"

namespace {

// Indexes are semitones with 69 at 440 Hz, and each step multiplies by the twelfth root of 2.
// Nearest is measured in hertz: between 440 and 466.16 the midpoint is 453.08, so 453 gives 69 and
// 454 gives 70. Input beyond the table ends at index 0 or 139.
TEST(ModUnits, FilterFrequencySearchFindsTheNearestNote) {
    EXPECT_DOUBLE_EQ(FilterFrequency(69), 440.0);
    EXPECT_NEAR(FilterFrequency(12), 16.351, 0.001);
    EXPECT_NEAR(FilterFrequency(139), 25087.71, 0.01);
    const struct {
        double hz;
        int index;
    } cases[] = {{440, 69},    {20000, 135}, {1000, 83}, {1, 0},   {16.4, 12},
                 {30000, 139}, {466.2, 70},  {453, 69},  {454, 70}};
    for (const auto& c : cases) EXPECT_EQ(FilterIndexForHz(c.hz), c.index) << c.hz;
    // What the page shows for those entries.
    char text[16];
    // The index is turned back into hertz, so a typed 20000 shows as the nearest note, not as
    // typed.
    snprintf(text, sizeof text, "%.0f", FilterFrequency(FilterIndexForHz(20000)));
    EXPECT_STREQ(text, "19912");
    snprintf(text, sizeof text, "%.0f", FilterFrequency(FilterIndexForHz(1000)));
    EXPECT_STREQ(text, "988");
}

// Steps start at 0.02 s and double at 64, 96 and so on: code 101 is 2.56 + 5 x 0.08 = 2.96. The
// shown time stops at 61.44 from code 240, yet typed times still reach 255.
TEST(ModUnits, EnvelopeTimeCodesBothWays) {
    const struct {
        int code;
        const char* shown;
    } shown[] = {{0, "0.00"},   {63, "1.26"},   {64, "1.28"},   {95, "2.52"},
                 {101, "2.96"}, {239, "60.16"}, {240, "61.44"}, {255, "61.44"}};
    for (const auto& c : shown) {
        char text[16];
        snprintf(text, sizeof text, "%.2f", EnvTimeSeconds(c.code));
        EXPECT_STREQ(text, c.shown) << c.code;
    }
    const struct {
        double seconds;
        int code;
    } typed[] = {{0.5, 25},    {3, 101},     {100, 255}, {-1, 0},
                 {61.44, 240}, {81.91, 255}, {1.28, 64}, {10.24, 160}};
    for (const auto& c : typed) EXPECT_EQ(EnvTimeCode(c.seconds), c.code) << c.seconds;
}

// The value is (code - 64) / 64 with further digits cut: 67 gives 3 / 64 = 0.046875, shown as
// 0.04687. Code 127 is the exception, giving 1 instead of 63 / 64.
TEST(ModUnits, FixedValueNames) {
    const struct {
        BYTE code;
        const char* name;
    } cases[] = {{0, "Fixed -1.00000"},  {1, "Fixed -0.98437"}, {63, "Fixed -0.01562"},
                 {64, "Fixed 0.00000"},  {65, "Fixed 0.01562"}, {67, "Fixed 0.04687"},
                 {126, "Fixed 0.96875"}, {127, "Fixed 1.00000"}};
    for (const auto& c : cases) {
        char text[32];
        FixedSourceName(c.code, text, sizeof text);
        // The cast makes a failure print the code as a number rather than a character.
        EXPECT_STREQ(text, c.name) << int(c.code);
    }
    char out[32];
    StripAmpersands("Continuous Controller 1&4", out, sizeof out);
    EXPECT_STREQ(out, "Continuous Controller 14");
}

TEST(ModUnits, LfoShapesOverOneCycle) {
    const double pi = 3.14159265358979;
    EXPECT_NEAR(LfoWaveValue(1, pi / 2), 1, 1e-9);
    // The square wave is sampled 0.1 past each jump, where its value is exact.
    EXPECT_EQ(LfoWaveValue(2, 0.1), 1);
    EXPECT_EQ(LfoWaveValue(2, pi + 0.1), -1);
    EXPECT_NEAR(LfoWaveValue(3, pi / 2), 0.5, 1e-6);
    EXPECT_NEAR(LfoWaveValue(3, 3 * pi / 2), -0.5, 1e-6);
    EXPECT_NEAR(LfoWaveValue(4, pi / 2), 1, 1e-6);
    EXPECT_NEAR(LfoWaveValue(4, pi), 0, 1e-6);
    EXPECT_NEAR(LfoWaveValue(4, 3 * pi / 2), -1, 1e-6);
    // Two full turns are added to pi / 4, so the angle must wrap before the shape is evaluated.
    EXPECT_NEAR(LfoWaveValue(4, 4 * pi + pi / 4), 0.5, 1e-6) << "second cycle";
    // Phase index 8 (180 degrees) on a 100-column plot starts half a cycle in: the sine goes
    // down from zero.
    double a0 = LfoColumnAngle(0, 100, 8), a1 = LfoColumnAngle(1, 100, 8);
    EXPECT_NEAR(sin(a0), 0, 1e-6);
    EXPECT_LT(sin(a1), 0);
}

}  // namespace
