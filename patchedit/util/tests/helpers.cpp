// Rounding and note names.
#include <gtest/gtest.h>

#include <string>

#include "helpers.h"

namespace {

// Runs the helper functions over tables of inputs and expected results, chosen around the places
// where behaviour switches: halves, octave limits, unit thresholds and byte wrap-around. The file
// test works on a real file that it creates first, since both the existence check and the short
// name depend on the disk.
TEST(ZeleditHelpers, RoundHalfUp) {
    // -2.5 has floor -3 and a distance of exactly 0.5, so it goes up to -2. -0.51 lies only 0.49
    // above -1 and stays there.
    const std::pair<double, LONGLONG> cases[] = {
        {2.5, 3}, {-2.5, -2}, {-0.5, 0}, {0.49, 0}, {-0.51, -1}};
    for (auto [x, rounded] : cases) EXPECT_EQ(RoundHalfUp(x), rounded) << x;
}

TEST(ZeleditHelpers, NoteNames) {
    char text[8];
    // The rows cover both spellings and both ends of the MIDI range: 127 = 10 * 12 + 7, which is G
    // in octave 10.
    const struct {
        BYTE note;
        bool flats;
        const char* name;
    } cases[] = {{60, true, "C5"},
                 {61, true, "Db5"},
                 {61, false, "C#5"},
                 {0, true, "C0"},
                 {127, false, "G10"}};
    for (const auto& c : cases) {
        NoteName(text, c.note, c.flats);
        EXPECT_STREQ(text, c.name);
    }
}

TEST(ZeleditHelpers, FilesAndShortNames) {
    // The result is ignored because the folder may already exist.
    CreateDirectoryA("C:\\Samples", nullptr);
    HANDLE file = CreateFileA("C:\\Samples\\Grand Piano Low.wav", GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The handle was opened without sharing, so FileExists could not open the file until it is
    // closed.
    CloseHandle(file);
    EXPECT_TRUE(FileExists("C:\\Samples\\Grand Piano Low.wav"));
    EXPECT_FALSE(FileExists("C:\\Samples\\missing.wav"));
    char shortPath[MAX_PATH] = {}, name[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameA("C:\\Samples\\Grand Piano Low.wav", shortPath, sizeof shortPath),
              0u);
    ShortFileName("C:\\Samples\\Grand Piano Low.wav", name, sizeof name);
    // The exact short form is the system's choice, so the expectation is taken from the system
    // rather than written out.
    EXPECT_STREQ(name, strrchr(shortPath, '\\') + 1);
    EXPECT_EQ(strchr(name, ' '), nullptr);
}

TEST(ZeleditHelpers, FormatMemorySize) {
    // 0xFFFFFFFF leaves 1023 KB beyond 4095 MB; 1023 * 0.009765625 = 9.99 is cut to 9, so the
    // tenth never reaches 10.
    const std::pair<DWORD, const char*> cases[] = {{1572864, "1.5 MB"}, {1048576, "1024 KB"},
                                                   {10240, "10 KB"},    {5000, "4.8 KB"},
                                                   {0, "0.0 KB"},       {0xFFFFFFFF, "4095.9 MB"}};
    char text[16];
    for (auto [bytes, shown] : cases) {
        FormatMemorySize(text, bytes);
        EXPECT_STREQ(text, shown) << bytes;
    }
}

TEST(ZeleditHelpers, ParseNoteName) {
    // "B#5" is 11 + 1 + 60 = 72, crossing into the next octave. "C-1" fails because the minus sign
    // is not a digit.
    const struct {
        const char* text;
        bool ok;
        BYTE note;
    } cases[] = {{"C5", true, 60}, {"G#4", true, 56}, {"Bb", true, 10},  {"60", true, 60},
                 {"c5", true, 60}, {"Cb5", true, 59}, {"B#5", true, 72}, {"300", true, 44},
                 {"H5", false, 0}, {"C-1", false, 0}, {"", false, 0},    {"C5x", false, 0}};
    for (const auto& c : cases) {
        BYTE note = 0;
        EXPECT_EQ(ParseNoteName(c.text, &note), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(note, c.note) << c.text;
        }
    }
}

}  // namespace
