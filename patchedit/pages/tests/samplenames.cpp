// The Keymap page's pure helpers, without starting the editor: header names made from WAV file
// names and the slope texts of the envelope editors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "envedit.h"
#include "helpers.h"
#include "samplefiles.h"
#include "zel/machine.h"

namespace {

// Checks the text that SampleHeaderName and the two slope functions return against fixed
// expectations. The first test creates a real file with a long name, because a short name can only
// be asked of a file that exists, and uses the ShortFileName result as the expected value.
TEST(KeymapSampleNames, FileNamesBecomeHeaderNames) {
    std::filesystem::create_directories(zel::machine().DriveC() / "TEMP");
    std::ofstream(zel::machine().DriveC() / "TEMP" / "a-rather-long-name.wav") << "x";
    char shortName[MAX_PATH] = {};
    ShortFileName("C:\\TEMP\\a-rather-long-name.wav", shortName, sizeof shortName);
    // Unless the drive gives the file a different short name, the two long-name rows below could
    // not tell shortening from plain copying.
    ASSERT_STRNE(shortName, "a-rather-long-name.wav");
    const struct {
        const char* path;
        int channels, channel;
        std::string name;
    } cases[] = {
        {"C:\\TEMP\\piano.wav", 1, 0, "piano.wav"},
        {"C:\\TEMP\\piano.wav", 2, 0, "piano.wavL"},
        {"C:\\TEMP\\piano.wav", 2, 1, "piano.wavR"},
        {"C:\\TEMP\\fourteen__.wav", 1, 0, "fourteen__.wav"},  // 14 characters stay
        {"C:\\TEMP\\a-rather-long-name.wav", 1, 0, shortName},
        {"C:\\TEMP\\a-rather-long-name.wav", 2, 1, std::string(shortName) + "R"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(SampleHeaderName(c.path, c.channels, c.channel)), c.name) << c.path;
}

TEST(KeymapSampleNames, SlopesReadInDecibelsPerSecond) {
    // One slope unit reads as 0.14662, so -1 shows as -0.147 once rounded to three decimals.
    EXPECT_STREQ(SlopeText(1000), "146.620");
    EXPECT_STREQ(SlopeText(-1), "-0.147");
    EXPECT_EQ(SlopeOfText("146.62"), 1000);
    // -0.2 / 0.14662 is about -1.36, which becomes -1.
    EXPECT_EQ(SlopeOfText("-0.2"), -1) << "truncated toward zero";
    EXPECT_EQ(SlopeOfText("abc"), 0);
}

}  // namespace
