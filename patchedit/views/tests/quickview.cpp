// The Quick Patch View's texts, golden.
#include <gtest/gtest.h>

#include <string>

#include "fakezelcom.h"
#include "quickview.h"

namespace {

// Counts the places where what occurs in text. The search resumes one character after each hit, so
// overlapping occurrences count too.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Compares the complete text of a new program, so any change to a label, a space or the order of
// lines shows up here. Both filters are off and end after their configuration line, even though
// the second one's configuration byte is 0x10 and not 0.
TEST(ZeleditQuickView, ProgramWithOneDefaultLayer) {
    CZelProgram program;
    ASSERT_EQ(program.NewProgram(12, "Warm Pad"), 0);
    const char* expected =
        "\r\n"
        "Patch Number: 12\r\nPatch Name: Warm Pad\r\nPatch Size: 50\r\nGlobal Flags: 0x00\r\n"
        "Global Count: 0\r\nLayer Count: 1\r\n"
        "\r\nLayer 1\r\n\tFlags: 0x0000\r\n\tHigh Key: 127\r\n\tLow Key: 0\r\n\tHigh Velocity: "
        "127\r\n"
        "\tLow Velocity: 0\r\n\tTimbre Shift: 0x00\r\n\tPan: 0x2F\r\n\tExclusive Zone: 0\r\n"
        "\tKeymap Number: 0\r\n\tLayer Delay: 0\r\n\tOutput Pair: 0\r\n\tModulator Count: 0\r\n"
        "\tActual Modulator Count: 0\r\n"
        "\r\nLayer 1 Pitch CCD\r\n\tType And ID: 0xD0\r\n\tLength: 10\r\n\tConfiguration: 0x00\r\n"
        "\tKeymap Number: 0\r\n\tCoarse Pitch: 0\r\n\tFine Pitch: 0\r\n\tDetune Controller: 64\r\n"
        "\tModulator Count: 0\r\n"
        "\r\nLayer 1 Filter1 CCD\r\n\tType And ID: 0xC0\r\n\tLength: 4\r\n\tConfiguration: 0x00\r\n"
        "\r\nLayer 1 Filter2 CCD\r\n\tType And ID: 0xC0\r\n\tLength: 4\r\n\tConfiguration: 0x10\r\n"
        "\r\nLayer 1 Amp CCD\r\n\tType And ID: 0xE0\r\n\tLength: 10\r\n\tConfiguration: 0x10\r\n"
        "\tCoarse Adjust: 0\r\n\tVelocity Tracking: 0\r\n\tKey Tracking: 0\r\n\tXFade Conroller: "
        "64\r\n"
        "\tModulator Count: 0\r\n";
    EXPECT_EQ(std::string(QuickViewProgramText(program).GetString()), expected);
}

// Checks parts of the text for a program with one global LFO, one local envelope and an amp block
// whose modulator count is over the limit.
TEST(ZeleditQuickView, ProgramSegmentsSignedBytesAndModulatorLimit) {
    CZelProgram program;
    ASSERT_EQ(program.NewProgram(3, nullptr), 0);
    ASSERT_EQ(program.SetPitchField(0, PITCH_FINE, -5), 0);
    ASSERT_EQ(program.SetGlobalLfoCount(1), 0);
    ASSERT_EQ(program.SetLocalEnvCount(0, 1), 0);
    ASSERT_EQ(program.SetAmpModCount(0, 8), 0);
    program.Layer(0)->m_amp[9] = 12;  // a count byte above 8 lists 8 modulators
    std::string text = QuickViewProgramText(program).GetString();
    // A program created with a null name is shown as Untitled.
    EXPECT_NE(text.find("Patch Name: Untitled\r\n"), std::string::npos);
    // The fine pitch of -5 is kept in one byte and printed unsigned: 256 - 5 = 251.
    EXPECT_NE(text.find("\tFine Pitch: 251\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nGlobal LFO1 \r\n\tType And ID: 0x10\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nLayer 1 Local Envelope1\r\n\tType And ID: 0x20\r\n"),
              std::string::npos);
    // The single envelope has no extra points, so its three points give three time lines and three
    // value lines.
    EXPECT_EQ(Count(text, "\tSegment "), 6);
    // The stored count of 12 is shown unchanged, while the list stops at Modulator8. That line
    // occurs once because only the amp block has modulators here.
    EXPECT_NE(text.find("\tModulator Count: 12\r\n"), std::string::npos);
    EXPECT_EQ(Count(text, "\tModulator8\r\n"), 1);
    EXPECT_EQ(Count(text, "\tModulator9\r\n"), 0);
}

// One inserted element is enough to check the numbering from 1 and the signed amp adjustment. The
// blanks before some line ends belong to the expected text.
TEST(ZeleditQuickView, Keymap) {
    CZelKeymap keymap;
    ASSERT_EQ(keymap.CreateKeymap(FALSE, 0, 0, "Drums", 9), 0);
    ASSERT_EQ(keymap.InsertElement(0, -3, 401), 0);
    const char* expected =
        "\r\nKeymap Number: 9\r\nKeymap Name: Drums\r\nKeymap Size: 6\r\nKeymap Element Count: "
        "1\r\n"
        "Keymap Low Key: 0\r\nKeymap High Key: 127\r\n"
        "\r\nKeymap Element 1 \r\n\tHigh Key:  127 \r\n\tAmp Adj:  -3 \r\n\tSample Number:  401 "
        "\r\n";
    EXPECT_EQ(std::string(QuickViewKeymapText(keymap).GetString()), expected);
}

// The fake's rate and free slot are set before the header is created, since the expected text
// depends on them: the header gets number 40, the free slot, and the segment's sample count of
// 22050 is half the rate of 44100.
TEST(ZeleditQuickView, SampleHeader) {
    fake::api().rates[40] = 44100;
    CZelSampleHdr header;
    fake::api().freeSlot = 40;
    ASSERT_EQ(header.CreateSampleHdr(FALSE, 0, 0, "Flute", 0xFFFFFFFF), 1);
    ASSERT_EQ(header.SetSegmentCount(1), 0);
    ASSERT_EQ(header.SetSegmentSlope(0, -7), 0);
    ASSERT_EQ(header.SetDecaySlope(-1), 0);
    ASSERT_EQ(header.SetSampleEnd(2000), 0);
    // No sample file or link line is expected, as this header is neither external nor an alias.
    // The segment slope stays -7, but the decay slope of -1 shows as 65535.
    const char* expected =
        "\r\nSample Header Number: 40\r\nSample Header Name: Flute\r\nSample Header Size: 28\r\n"
        "Sample Start: 0\r\nSample End: 2000\r\nLoop Of Sample: 0\r\nAmplitude Adjust: 0\r\n"
        "Sample Flags: 0x6\r\nMax Transpose: 3072\r\nNumber Of Envelope Segments: 1\r\n"
        "\r\nEnvelope Segment 1\r\n\tSlope: -7\r\n\tSample Count: 22050\r\n"
        "Envelope Decay Segment Slope 65535\r\nEnvelope Release Segment Slope 0\r\n\r\n";
    EXPECT_EQ(std::string(QuickViewSampleHdrText(header).GetString()), expected);
}

}  // namespace
