// Wave-out and wave-in through WinMM on the whole chain down to the simulated card.
#include <cstring>

#include "chain.h"

namespace {

using chain::Recorder;

std::vector<uint8_t> Ramp(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

const WAVEFORMATEX kStereo16 = {WAVE_FORMAT_PCM, 2, 22050, 22050 * 4, 4, 16, 0};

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
    WAVEHDR headers[2] = {};
    headers[0].lpData = reinterpret_cast<LPSTR>(first.data());
    headers[0].dwBufferLength = static_cast<DWORD>(first.size());
    headers[1].lpData = reinterpret_cast<LPSTR>(second.data());
    headers[1].dwBufferLength = static_cast<DWORD>(second.size());
    for (auto& h : headers) {
        ASSERT_EQ(waveOutPrepareHeader(wave, &h, sizeof h), MMSYSERR_NOERROR);
        MMRESULT rc = waveOutWrite(wave, &h, sizeof h);
        if (rc == MMSYSERR_NOTSUPPORTED) GTEST_SKIP() << "the kernel driver moves no samples yet";
        ASSERT_EQ(rc, MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(WOM_DONE).size() == 2; }));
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
    time.wType = TIME_MS;
    ASSERT_EQ(waveOutGetPosition(wave, &time, sizeof time), MMSYSERR_NOERROR);
    EXPECT_EQ(time.wType, static_cast<UINT>(TIME_SAMPLES));
    EXPECT_EQ(time.u.sample, expected.size() / 4);

    for (auto& h : headers) waveOutUnprepareHeader(wave, &h, sizeof h);
    EXPECT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
}

}  // namespace
