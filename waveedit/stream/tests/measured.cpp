// Fades, DC offset and normalizing through the real filters against references computed
// here; empty ranges; and the DC offset warning's "don't show again" box.
#include "dcoffsetdlg.h"
#include "support.h"

#include <cmath>

namespace kmtest {
namespace {

// Runs fades, normalizing and DC offset correction on a two-channel 16-bit file of L frames and
// compares the file the stream then holds with values worked out here in plain arithmetic. Each of
// these tests builds interleaved samples, passes them to Open, edits a range of frames that
// includes its first and leaves out its last, and reads the outcome with Result. The undo record
// of the edit is kept in a local, since it owns the file from before the edit. The last test needs
// no stream: it drives a dialog through a modal handler.
constexpr DWORD L = 1000;

class MeasuredEffects : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        for (const char* server : {"qfxvolume.ax", "qfxdcoffset.ax", "qfxfade.ax"})
            ASSERT_EQ(S_OK, zeltest::RegisterServer(server)) << server;
    }
    void TearDown() override {
        // The stream goes before the base tears down OLE and the settings table it was created
        // under.
        delete stream;
        StreamTest::TearDown();
    }
    // Samples are interleaved left, right, so the vector holds two per frame. The stream pointer
    // is simply overwritten: a test that opens twice deletes the first stream itself.
    void Open(const std::vector<int16_t>& samples) {
        Bytes b(samples.size() * 2);
        memcpy(b.data(), samples.data(), b.size());
        stream = new VAudioStream(&doc, UserFile("m.wav", PcmFile(22050, 16, 2, b)));
    }
    std::vector<int16_t> Result() {
        // The path is asked for anew, because an edit moves the stream to another file.
        Bytes b = SamplesOf(stream->GetPath());
        std::vector<int16_t> s(b.size() / 2);
        memcpy(s.data(), b.data(), b.size());
        return s;
    }

    CWavorin32Doc doc;
    VAudioStream* stream = nullptr;
};

std::vector<int16_t> Steady() {
    std::vector<int16_t> s(L * 2);
    for (DWORD i = 0; i < L; ++i) s[i * 2] = 10000, s[i * 2 + 1] = -8000;
    return s;
}

TEST_F(MeasuredEffects, FadesFollowTheLinearLevelOverTheRangesLength) {
    for (BOOL fadeIn : {TRUE, FALSE}) {
        SCOPED_TRACE(fadeIn ? "in" : "out");
        delete stream;
        stream = nullptr;
        Open(Steady());
        const DWORD first = 100, last = 300;
        std::unique_ptr<CUndoStreamEdit> record(stream->FadeSelection(first, last, fadeIn));
        ASSERT_NE(record, nullptr);
        // 200 frames at 22050 per second: 9 ms (truncated), so the level moves over 198 frames.
        const LONG n = LONG(9 * 0.001 * 22050);
        std::vector<int16_t> expected = Steady(), result = Result();
        for (DWORD f = first; f < last; ++f) {
            // A fade out runs the same ramp backwards. Fading in at frame 199, p is 99 of 198, so
            // the level is 50000 and 10000 becomes 5000. Frames 298 and 299 lie past the ramp and
            // hold the end level.
            LONG p = LONG(f - first), q = fadeIn ? p : n - p;
            LONG level = p >= n ? (fadeIn ? 100000 : 0) : LONG(double(q) / n * 100000);
            for (int c = 0; c < 2; ++c)
                expected[f * 2 + c] = int16_t(double(expected[f * 2 + c]) * level * 0.00001);
        }
        ASSERT_EQ(result.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < result.size(); ++i)
            worst = std::max(worst, std::abs(result[i] - expected[i]));
        EXPECT_LE(worst, 1);
        EXPECT_EQ(result[first * 2], fadeIn ? 0 : 10000);
    }
    EXPECT_EQ(stream->FadeSelection(5, 5, TRUE), nullptr);
}

TEST_F(MeasuredEffects, NormalizeDoublesAPeakOfHalfScale) {
    std::vector<int16_t> s(L * 2);
    // Left is a sawtooth from -16384 to 15872, right runs from 0 down to -9300. The left channel's
    // negative peak therefore sets one gain for both.
    for (DWORD i = 0; i < L; ++i)
        s[i * 2] = int16_t((int(i % 64) - 32) * 512), s[i * 2 + 1] = int16_t(-(int(i % 32)) * 300);
    s[2 * 250] = -16384;  // the selection's peak
    Open(s);
    std::unique_ptr<CUndoStreamEdit> record(stream->NormalizeSelection(0, 500));
    ASSERT_NE(record, nullptr);
    std::vector<int16_t> result = Result();
    ASSERT_EQ(result.size(), s.size());  // the measuring run wrote nothing
    // Gain 32767 / 16384 × 100 %; the filter's fixed-point path quantises it to 1/1024.
    for (size_t i = 0; i < 1000; ++i) {
        // For the peak, -16384 becomes -32767, with a tolerance of about 35; small samples get at
        // least 2.
        double expected = s[i] * 32767.0 / 16384.0;
        EXPECT_NEAR(result[i], expected, std::abs(expected) * 0.001 + 2.0) << i;
    }
    // Frame 500 is sample 1000: from there on nothing may change.
    EXPECT_TRUE(std::equal(result.begin() + 1000, result.end(), s.begin() + 1000));
    EXPECT_EQ(stream->NormalizeSelection(7, 7), nullptr);
}

TEST_F(MeasuredEffects, DcOffsetMovesTheRangesMeanToSilence) {
    std::vector<int16_t> s(L * 2);
    // The channels have offsets of opposite sign, so one shared correction could not bring both to
    // zero. The range holds no whole number of sine periods, which is why its mean is measured
    // below and not taken as 1000 or -500.
    for (DWORD i = 0; i < L; ++i)
        s[i * 2] = int16_t(1000 + 3000 * std::sin(i * 0.05)),
              s[i * 2 + 1] = int16_t(-500 + 2000 * std::sin(i * 0.07));
    Open(s);
    const DWORD first = 200, last = L;
    std::unique_ptr<CUndoStreamEdit> record(stream->CorrectDcOffset(first, last));
    ASSERT_NE(record, nullptr);
    std::vector<int16_t> result = Result();
    ASSERT_EQ(result.size(), s.size());
    EXPECT_TRUE(std::equal(result.begin(), result.begin() + first * 2, s.begin()));
    for (int c = 0; c < 2; ++c) {
        double before = 0, after = 0;
        for (DWORD f = first; f < last; ++f) before += s[f * 2 + c], after += result[f * 2 + c];
        before /= (last - first), after /= (last - first);
        // Shows that there was an offset to remove; without it the next check could pass on
        // silence.
        EXPECT_GT(std::abs(before), 400.0) << c;
        EXPECT_LT(std::abs(after), 2.0) << c;
    }
}

TEST_F(MeasuredEffects, TheWarningsBoxTogglesItsFlag) {
    for (int clicks : {1, 2}) {
        // The handler is set before DoModal, which returns only once the box has closed. One click
        // ticks the box and a second clears it again, so the flag is expected for one click only.
        zel::user::testing::SetModalHandler([clicks](HWND box) {
            for (int i = 0; i < clicks; ++i) {
                HWND check = GetDlgItem(box, 501);
                SendMessageA(check, BM_CLICK, 0, 0);
            }
            SendMessageA(box, WM_COMMAND, IDOK, 0);
        });
        DCOffsetDlg dlg;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_dontShowAgain, clicks == 1) << clicks;
    }
}

}  // namespace
}  // namespace kmtest
