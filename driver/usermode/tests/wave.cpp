// Wave-out and wave-in through WinMM on the whole chain down to the simulated card.
#include <cstring>

#include "chain.h"

namespace {

using chain::Recorder;

// Plays and records known byte patterns through WinMM and compares them with what the simulated
// card played or was fed. The usual path is to start the chain, open with a Recorder as callback,
// prepare and queue headers, wait for the done messages, then compare bytes and header order.
// Headers and their data must outlive the wait, since the driver works on them directly. Each test
// unprepares its headers and closes the device, because a device still open refuses the next open.
std::vector<uint8_t> Ramp(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    // The steps of 7 alone would repeat every 256 bytes, so two swapped 8,192-byte chunks would
    // look alike. Adding i / 251 shifts the pattern by 32 or 33 over such a distance and makes
    // them differ.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// Two channels of 16 bits make 4 bytes a frame, so 88,200 bytes last one second; the waiting times
// and sizes in these tests build on that.
const WAVEFORMATEX kStereo16 = {WAVE_FORMAT_PCM, 2, 22050, 22050 * 4, 4, 16, 0};

// A prepared header over `bytes`.
WAVEHDR Header(std::vector<uint8_t>& bytes, DWORD flags = 0, DWORD loops = 0) {
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(bytes.data());
    h.dwBufferLength = static_cast<DWORD>(bytes.size());
    h.dwFlags = flags;
    h.dwLoops = loops;
    return h;
}

// Prepares and writes the headers, keeping the loop flags they were given.
void WriteAll(HWAVEOUT wave, WAVEHDR* headers, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        DWORD flags = headers[i].dwFlags;
        ASSERT_EQ(waveOutPrepareHeader(wave, &headers[i], sizeof headers[i]), MMSYSERR_NOERROR);
        // The flags are added and not assigned, so that the prepared mark just set by the library
        // survives.
        headers[i].dwFlags |= flags;
        ASSERT_EQ(waveOutWrite(wave, &headers[i], sizeof headers[i]), MMSYSERR_NOERROR);
    }
}

// Asks wave-out in wide characters and wave-in in ANSI, which also covers the conversion of the
// name.
TEST(TessvoxWaveOut, CapabilitiesNameTheCard) {
    chain::Start();
    ASSERT_EQ(waveOutGetNumDevs(), 1u);
    WAVEOUTCAPSW caps{};
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.wMid, 21);
    EXPECT_EQ(caps.wPid, 30);
    EXPECT_EQ(std::u16string(caps.szPname), u"QVS Velt Series Wave Out 1");
    WAVEINCAPSA inCaps{};
    ASSERT_EQ(waveInGetDevCapsA(0, &inCaps, sizeof inCaps), MMSYSERR_NOERROR);
    EXPECT_STREQ(inCaps.szPname, "QVS Velt Series Wave In 1");
}

TEST(TessvoxWaveOut, PlaysTheBytesAndReturnsBuffersInOrder) {
    chain::Start();
    Recorder rec;
    HWAVEOUT wave = nullptr;
    ASSERT_EQ(waveOutOpen(&wave, 0, &kStereo16, rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // 20,000 bytes go out in three chunks; the second buffer follows in order.
    auto first = Ramp(20000, 1), second = Ramp(6000, 99);
    WAVEHDR headers[2] = {Header(first), Header(second)};
    WriteAll(wave, headers, 2);
    // Both messages must be in before the bytes are compared; until then the card may still be
    // playing.
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(WOM_DONE).size() == 2; }));
    // The message parameter is the header's address, so this proves which buffer came back first,
    // not just that two did.
    EXPECT_EQ(rec.Params(WOM_DONE),
              (std::vector<DWORD_PTR>{reinterpret_cast<DWORD_PTR>(&headers[0]),
                                      reinterpret_cast<DWORD_PTR>(&headers[1])}));
    auto expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(chain::Played(), expected);
    for (auto& h : headers) EXPECT_TRUE(h.dwFlags & WHDR_DONE);

    MMTIME time{};
    time.wType = TIME_BYTES;
    ASSERT_EQ(waveOutGetPosition(wave, &time, sizeof time), MMSYSERR_NOERROR);
    EXPECT_EQ(time.wType, static_cast<UINT>(TIME_BYTES));
    EXPECT_EQ(time.u.cb, expected.size());
    // Milliseconds are not supported by the driver, which changes the type to samples and answers
    // in those: 26,000 bytes / 4 = 6,500.
    time.wType = TIME_MS;
    ASSERT_EQ(waveOutGetPosition(wave, &time, sizeof time), MMSYSERR_NOERROR);
    EXPECT_EQ(time.wType, static_cast<UINT>(TIME_SAMPLES));
    EXPECT_EQ(time.u.sample, expected.size() / 4);

    for (auto& h : headers) waveOutUnprepareHeader(wave, &h, sizeof h);
    EXPECT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
}

// With several cards the device ids run against the card numbers: id 0 is card 3 and id 2 is card
// 1.
TEST(TessvoxWaveOut, ThreeCardsListTheLastCardFirst) {
    chain::Start(3);
    ASSERT_EQ(waveOutGetNumDevs(), 3u);
    const char16_t* names[] = {u"QVS Velt Series Wave Out 3", u"QVS Velt Series Wave Out 2",
                               u"QVS Velt Series Wave Out 1"};
    for (UINT id = 0; id < 3; ++id) {
        WAVEOUTCAPSW caps{};
        ASSERT_EQ(waveOutGetDevCaps(id, &caps, sizeof caps), MMSYSERR_NOERROR);
        EXPECT_EQ(std::u16string(caps.szPname), names[id]);
        EXPECT_EQ(caps.wMid, 21);
    }
}

// A second open must fail while the first is active, but a format query has to work all the same,
// since it takes no hold of the device.
TEST(TessvoxWaveOut, OneOpenPerDevice) {
    chain::Start();
    HWAVEOUT first = nullptr, second = nullptr;
    ASSERT_EQ(waveOutOpen(&first, 0, &kStereo16, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutOpen(&second, 0, &kStereo16, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveOutOpen(nullptr, 0, &kStereo16, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    // A compressed format with 4 bits a sample, which the card does not take; the query must
    // report a bad format and not a general error.
    const WAVEFORMATEX adpcm = {2, 1, 22050, 11155, 512, 4, 0};
    EXPECT_EQ(waveOutOpen(nullptr, 0, &adpcm, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutClose(first), MMSYSERR_NOERROR);
    // Opening again after the close shows that the device is really free.
    ASSERT_EQ(waveOutOpen(&second, 0, &kStereo16, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(second), MMSYSERR_NOERROR);
}

// The loop count is the total number of passes, not the number of repeats: 3 * 14,000 bytes are
// expected. Each header still comes back only once, after the last pass.
TEST(TessvoxWaveOut, ALoopOfTwoBuffersPlaysThreeTimes) {
    chain::Start();
    Recorder rec;
    HWAVEOUT wave = nullptr;
    ASSERT_EQ(waveOutOpen(&wave, 0, &kStereo16, rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    auto a = Ramp(4000, 3), b = Ramp(10000, 50);
    WAVEHDR headers[2] = {Header(a, WHDR_BEGINLOOP, 3), Header(b, WHDR_ENDLOOP)};
    WriteAll(wave, headers, 2);
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(WOM_DONE).size() == 2; }));
    std::vector<uint8_t> expected;
    for (int pass = 0; pass < 3; ++pass) {
        expected.insert(expected.end(), a.begin(), a.end());
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(chain::Played(), expected);
    EXPECT_EQ(rec.Params(WOM_DONE),
              (std::vector<DWORD_PTR>{reinterpret_cast<DWORD_PTR>(&headers[0]),
                                      reinterpret_cast<DWORD_PTR>(&headers[1])}));
    for (auto& h : headers) waveOutUnprepareHeader(wave, &h, sizeof h);
    EXPECT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
}

// WODM_BREAKLOOP ends the loop at the end of the pass being written to the driver, not of
// the pass being heard: the passes already written (at most the 40,960 bytes the library keeps
// in flight, under half a second at 88,200 bytes a second) still play.
TEST(TessvoxWaveOut, BreakLoopEndsAfterThePassesAlreadyWritten) {
    chain::Start();
    Recorder rec;
    HWAVEOUT wave = nullptr;
    ASSERT_EQ(waveOutOpen(&wave, 0, &kStereo16, rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    auto body = Ramp(4000, 7), tail = Ramp(2000, 77);
    // One buffer both begins and ends the loop. A thousand passes would take about 45 seconds, so
    // the loop can end in time only through the break.
    WAVEHDR headers[2] = {Header(body, WHDR_BEGINLOOP | WHDR_ENDLOOP, 1000), Header(tail)};
    WriteAll(wave, headers, 2);
    Sleep(200);
    // Taken just before the break, so that the bytes heard later can be measured against it.
    size_t heardAtBreak = chain::Played().size();
    ASSERT_EQ(waveOutBreakLoop(wave), MMSYSERR_NOERROR);
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(WOM_DONE).size() == 2; }));
    auto played = chain::Played();
    ASSERT_GT(played.size(), tail.size());
    // The tail plays exactly once and last, so everything before it belongs to the loop.
    size_t loopBytes = played.size() - tail.size();
    ASSERT_EQ(loopBytes % body.size(), 0u);  // whole passes, then the buffer after the loop
    for (size_t at = 0; at < loopBytes; at += body.size())
        ASSERT_TRUE(std::equal(body.begin(), body.end(), played.begin() + at)) << at;
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), played.begin() + loopBytes));
    size_t afterBreak = loopBytes - heardAtBreak;
    RecordProperty("LoopBytesHeardAfterTheBreak", static_cast<int>(afterBreak));
    // Ten passes of 4,000 bytes fit within 40,960, so up to 40,000 bytes may be waiting at the
    // break, and one more pass is written after it. That is 44,000 bytes, below the 44,960 allowed
    // here.
    EXPECT_LE(afterBreak, 40960u + body.size());
    EXPECT_GT(afterBreak, 0u);
    for (auto& h : headers) waveOutUnprepareHeader(wave, &h, sizeof h);
    EXPECT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
}

TEST(TessvoxWaveOut, ResetReturnsEveryBufferBeforeItAnswers) {
    chain::Start();
    Recorder rec;
    HWAVEOUT wave = nullptr;
    ASSERT_EQ(waveOutOpen(&wave, 0, &kStereo16, rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // Two seconds each: the reset comes long before either ends.
    auto a = Ramp(176400, 1), b = Ramp(176400, 2);
    WAVEHDR headers[2] = {Header(a), Header(b)};
    WriteAll(wave, headers, 2);
    // Closing with buffers queued is refused and leaves the device open, so the reset below can
    // still use the handle.
    EXPECT_EQ(waveOutClose(wave), WAVERR_STILLPLAYING);
    Sleep(50);
    ASSERT_EQ(waveOutReset(wave), MMSYSERR_NOERROR);
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(WOM_DONE).size() == 2; }));
    for (auto& h : headers) {
        EXPECT_TRUE(h.dwFlags & WHDR_DONE);
        EXPECT_FALSE(h.dwFlags & WHDR_INQUEUE);
    }
    // Less than the first buffer was heard, so the buffers came back because of the reset and not
    // by playing to the end.
    EXPECT_LT(chain::Played().size(), a.size());
    for (auto& h : headers) waveOutUnprepareHeader(wave, &h, sizeof h);
    EXPECT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
}

// The 6,000 bytes fed fill the first buffer of 4,096 and leave 1,904 for the second, which only
// the stop can hand back.
TEST(TessvoxWaveIn, RecordsTheFedBytesAndStopHandsOverThePartialBuffer) {
    chain::Start();
    Recorder rec;
    HWAVEIN wave = nullptr;
    ASSERT_EQ(waveInOpen(&wave, 0, &kStereo16, rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    auto fed = Ramp(6000, 9);
    // The source is loaded before recording starts, so the first byte recorded is the first byte
    // fed.
    chain::Dsp().FeedRecordSource(zel::hw::RecordSource::Analogue, fed);
    std::vector<uint8_t> first(4096), second(8192);
    WAVEHDR headers[2] = {Header(first), Header(second)};
    for (auto& h : headers) {
        ASSERT_EQ(waveInPrepareHeader(wave, &h, sizeof h), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(wave, &h, sizeof h), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(wave), MMSYSERR_NOERROR);
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(WIM_DATA).size() == 1; }));
    // The remaining 1,904 bytes take about 22 milliseconds at this rate; stopping sooner could cut
    // them off.
    Sleep(40);
    ASSERT_EQ(waveInStop(wave), MMSYSERR_NOERROR);
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(WIM_DATA).size() == 2; }));
    EXPECT_EQ(headers[0].dwBytesRecorded, 4096u);
    EXPECT_EQ(first, std::vector<uint8_t>(fed.begin(), fed.begin() + 4096));
    // Recording may run on past the fed bytes until the stop, so only a lower bound is certain,
    // and only the first 1,904 bytes are compared.
    ASSERT_GE(headers[1].dwBytesRecorded, 1904u);
    EXPECT_LT(headers[1].dwBytesRecorded, 8192u);
    EXPECT_EQ(std::vector<uint8_t>(second.begin(), second.begin() + 1904),
              std::vector<uint8_t>(fed.begin() + 4096, fed.end()));
    for (auto& h : headers) waveInUnprepareHeader(wave, &h, sizeof h);
    EXPECT_EQ(waveInClose(wave), MMSYSERR_NOERROR);
}

}  // namespace
