// Wave output and input through the null driver: buffers played on the machine clock and handed
// back in order, reset, pause, position, header preparation and the format query.
#include <cstring>
#include <numeric>

#include "support.h"

using namespace winmmtest;

namespace {

// 44.1 kHz, 16-bit stereo: 176,400 bytes a second, so 1,764 bytes play in 10 ms.
WAVEFORMATEX Format(WORD bits = 16) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = bits;
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes a frame. The 12-bit format that the tests use as a
    // bad one gives 3.
    f.nBlockAlign = static_cast<WORD>(f.nChannels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

// A sample buffer together with the header that points into it. Moving a Buffer keeps lpData
// valid, because the vector's storage moves along, but it changes the address of hdr. All buffers
// must therefore be in place before the first header is handed to a driver.
struct Buffer {
    std::vector<char> data;
    WAVEHDR hdr{};
    Buffer(size_t size, char fill) : data(size) {
        // Counts up from fill and wraps at the range of char. Different fill values make swapped
        // buffers show up when the output is compared.
        std::iota(data.begin(), data.end(), fill);
        hdr.lpData = data.data();
        hdr.dwBufferLength = static_cast<DWORD>(size);
    }
};

class Wave : public testing::Test {
  protected:
    void SetUp() override { RegisterNullDrivers(); }

    // Opens a device that reports to rec. Returning a handle rules out the ASSERT macros, which
    // need a void function, so a failed open is only recorded and the caller gets the null handle.
    HWAVEOUT OpenOut(UINT id = 0) {
        HWAVEOUT h = nullptr;
        WAVEFORMATEX f = Format();
        EXPECT_EQ(waveOutOpen(&h, id, &f, rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        return h;
    }
    // Prepares each header before writing it, since an unprepared one is refused. A failed ASSERT
    // leaves only this helper, not the test that called it. The vector must not grow while its
    // headers are queued.
    void Queue(HWAVEOUT h, std::vector<Buffer>& buffers) {
        for (auto& b : buffers) {
            ASSERT_EQ(waveOutPrepareHeader(h, &b.hdr, sizeof b.hdr), MMSYSERR_NOERROR);
            ASSERT_EQ(waveOutWrite(h, &b.hdr, sizeof b.hdr), MMSYSERR_NOERROR);
        }
    }
    static DWORD Bytes(HWAVEOUT h) {
        MMTIME t{};
        // Set before the call, as it tells the driver which unit is wanted.
        t.wType = TIME_BYTES;
        EXPECT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
        return t.u.cb;
    }
    Recorder rec;
};

// The header addresses in queue order, which is what the done messages carry as their first
// parameter. Comparing the two lists checks both completeness and order.
std::vector<DWORD_PTR> Headers(std::vector<Buffer>& buffers) {
    std::vector<DWORD_PTR> out;
    for (auto& b : buffers) out.push_back(reinterpret_cast<DWORD_PTR>(&b.hdr));
    return out;
}

TEST_F(Wave, PlaysBuffersInOrderAndHandsThemBackOnTheClock) {
    HWAVEOUT h = OpenOut();
    std::vector<Buffer> buffers;
    buffers.emplace_back(1764, 1);
    buffers.emplace_back(3528, 2);
    buffers.emplace_back(1764, 3);
    Queue(h, buffers);
    AdvanceMs(20);  // the first buffer (10 ms) is done, the second (20 ms) is half played
    EXPECT_EQ(rec.Params(WOM_DONE), std::vector<DWORD_PTR>{Headers(buffers)[0]});
    EXPECT_EQ(Bytes(h), 1764u + 1764u);
    // 45 ms have now passed for 40 ms of sound, so everything is done and the position rests at
    // 1764 + 3528 + 1764 = 7056.
    AdvanceMs(25);
    EXPECT_EQ(rec.Params(WOM_DONE), Headers(buffers));
    EXPECT_EQ(Bytes(h), 7056u);
    std::vector<BYTE> expected;
    for (auto& b : buffers) {
        expected.insert(expected.end(), b.data.begin(), b.data.end());
        // An exact comparison: WHDR_INQUEUE must be gone as well, not just WHDR_DONE added.
        EXPECT_EQ(b.hdr.dwFlags, DWORD(WHDR_DONE | WHDR_PREPARED));
    }
    EXPECT_EQ(TakeOutput(NULLDRV_WAVEOUT, 0), expected);
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    // Taken after the close so that WOM_CLOSE is in the list.
    auto messages = rec.Messages();
    EXPECT_EQ(messages.front(), UINT(WOM_OPEN));
    EXPECT_EQ(messages.back(), UINT(WOM_CLOSE));
    // The open message already carries the same handle that waveOutOpen gives to the caller.
    EXPECT_EQ(rec.Calls().front().handle, static_cast<void*>(h));
}

TEST_F(Wave, ResetHandsEveryQueuedBufferBackBeforeItReturns) {
    HWAVEOUT h = OpenOut();
    std::vector<Buffer> buffers;
    for (char i = 0; i < 4; ++i) buffers.emplace_back(1764, i);
    Queue(h, buffers);
    // At 10 ms a buffer, the first is done, the second is half played and the last two are
    // untouched.
    AdvanceMs(15);
    EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(h, &buffers[2].hdr, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    // No time passes between the reset and this check, so the three remaining buffers must have
    // been handed back inside waveOutReset, still in queue order.
    EXPECT_EQ(rec.Params(WOM_DONE), Headers(buffers));
    for (auto& b : buffers) EXPECT_FALSE(b.hdr.dwFlags & WHDR_INQUEUE);
    // A reset also takes the position back to zero.
    EXPECT_EQ(Bytes(h), 0u);
    EXPECT_EQ(TakeOutput(NULLDRV_WAVEOUT, 0).size(), 1764u);  // only the first one played
    for (auto& b : buffers)
        EXPECT_EQ(waveOutUnprepareHeader(h, &b.hdr, sizeof b.hdr), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(Wave, EventCallbackIsSetForEachBuffer) {
    // Auto-reset, so each successful wait uses up one notification.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HWAVEOUT h = nullptr;
    WAVEFORMATEX f = Format();
    ASSERT_EQ(waveOutOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    // The zero timeout demands that the event is set by the time waveOutOpen returns. Left
    // unconsumed, it would end the first buffer wait below at once.
    ASSERT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // the open notification
    Buffer a(1764, 1), b(1764, 2);
    std::vector<Buffer*> both = {&a, &b};
    for (auto* buf : both) {
        ASSERT_EQ(waveOutPrepareHeader(h, &buf->hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(h, &buf->hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // The clock has not moved since the writes, so the first buffer of 1764 bytes ends exactly 10
    // ms from here.
    DWORD start = timeGetTime();
    ASSERT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(timeGetTime() - start, 10u);
    EXPECT_TRUE(a.hdr.dwFlags & WHDR_DONE);
    // The first wakeup belongs to buffer a alone; b needs another 10 ms.
    EXPECT_FALSE(b.hdr.dwFlags & WHDR_DONE);
    ASSERT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(b.hdr.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    CloseHandle(event);
}

TEST_F(Wave, PauseHoldsThePositionUntilRestart) {
    HWAVEOUT h = OpenOut();
    std::vector<Buffer> buffers;
    buffers.emplace_back(7056, 0);  // 40 ms
    Queue(h, buffers);
    AdvanceMs(20);
    ASSERT_EQ(waveOutPause(h), MMSYSERR_NOERROR);
    // Far longer than the 20 ms left to play, so without the pause the buffer would be finished.
    // The position stays at 20 ms, which is 3528 bytes.
    AdvanceMs(100);
    EXPECT_EQ(Bytes(h), 3528u);
    EXPECT_TRUE(rec.Params(WOM_DONE).empty());
    ASSERT_EQ(waveOutRestart(h), MMSYSERR_NOERROR);
    // 20 ms of sound remain after the restart. 19 ms must not finish the buffer and one more must,
    // so the paused time is neither lost nor counted.
    AdvanceMs(19);
    EXPECT_TRUE(rec.Params(WOM_DONE).empty());
    AdvanceMs(1);
    EXPECT_EQ(rec.Params(WOM_DONE).size(), 1u);
    waveOutClose(h);
}

TEST_F(Wave, HeaderPreparationFallsBackToWinMM) {
    // One driver behaviour and what must follow from it: the result, whether the header ends up
    // prepared, and by how much the driver's own prepare count grows.
    struct Case {
        DWORD faults;
        MMRESULT prepare;
        bool prepared;
        DWORD driverPrepares;
    } cases[] = {
        {0, MMSYSERR_NOERROR, true, 1},                  // the driver prepares
        {NULLDRV_NOPREPARE, MMSYSERR_NOERROR, true, 0},  // the driver declines: WinMM prepares
        {NULLDRV_FAIL_PREPARE, MMSYSERR_NOMEM, false, 0},
    };
    // Only differences of this counter are compared, so its starting value does not matter.
    auto count = Control<NULLDRV_PREPARECOUNT>("NullDrvPrepareCount");
    HWAVEOUT h = OpenOut();
    for (auto& c : cases) {
        SetFaults(NULLDRV_WAVEOUT, 0, c.faults);
        DWORD before = count();
        // A fresh header for each case, so no flag carries over from the one before.
        Buffer b(16, 0);
        EXPECT_EQ(waveOutPrepareHeader(h, &b.hdr, sizeof b.hdr), c.prepare) << c.faults;
        EXPECT_EQ((b.hdr.dwFlags & WHDR_PREPARED) != 0, c.prepared) << c.faults;
        EXPECT_EQ(count() - before, c.driverPrepares) << c.faults;
        if (c.prepared) {
            // Preparing a prepared header succeeds without asking the driver again.
            EXPECT_EQ(waveOutPrepareHeader(h, &b.hdr, sizeof b.hdr), MMSYSERR_NOERROR);
            EXPECT_EQ(count() - before, c.driverPrepares) << "prepared once";
            EXPECT_EQ(waveOutUnprepareHeader(h, &b.hdr, sizeof b.hdr), MMSYSERR_NOERROR);
            EXPECT_FALSE(b.hdr.dwFlags & WHDR_PREPARED);
        } else {
            EXPECT_EQ(waveOutWrite(h, &b.hdr, sizeof b.hdr), WAVERR_UNPREPARED);
        }
    }
    // The failure switch of the last case is still on, yet a short size or a null header gives
    // MMSYSERR_INVALPARAM and not that failure.
    Buffer b(16, 0);
    EXPECT_EQ(waveOutPrepareHeader(h, &b.hdr, sizeof b.hdr - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutPrepareHeader(h, nullptr, sizeof b.hdr), MMSYSERR_INVALPARAM);
    waveOutClose(h);
}

TEST_F(Wave, OpenQueriesFormatsAndTheMapperTakesTheFirstDeviceThatAccepts) {
    WAVEFORMATEX good = Format(), bad = Format(12);
    // A query creates no handle, so the handle pointer may be null.
    EXPECT_EQ(waveOutOpen(nullptr, 0, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutOpen(nullptr, 0, &bad, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(nullptr, 7, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);
    // Starts as a non-null value, so the check below proves that the failed opens cleared it.
    HWAVEOUT h = reinterpret_cast<HWAVEOUT>(uintptr_t{1});
    EXPECT_EQ(waveOutOpen(&h, 0, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&h, 0, &good, 0, 0, 0x00070000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(h, nullptr);

    SetFaults(NULLDRV_WAVEOUT, 0, NULLDRV_FAIL_OPEN);
    EXPECT_EQ(waveOutOpen(&h, 0, &good, 0, 0, 0), MMSYSERR_ALLOCATED);
    EXPECT_EQ(h, nullptr);
    // Device 0 still refuses to open, so the mapper moves on to device 1.
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &good, 0, 0, 0), MMSYSERR_NOERROR);
    // A value no device here has, so a call that left it unwritten would be noticed.
    UINT id = 99;
    EXPECT_EQ(waveOutGetID(h, &id), MMSYSERR_NOERROR);
    EXPECT_EQ(id, 1u);
    HWAVEOUT second = nullptr;
    // Device 0 still refuses and the first handle is still open on device 1, so this open lands on
    // device 2.
    ASSERT_EQ(waveOutOpen(&second, WAVE_MAPPER, &good, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetID(second, &id), MMSYSERR_NOERROR);
    EXPECT_EQ(id, 2u);
    WAVEOUTCAPSA caps{};
    // An open handle is accepted where a device id is expected. The name shows that device numbers
    // run on from one driver to the next.
    EXPECT_EQ(waveOutGetDevCapsA(reinterpret_cast<UINT_PTR>(second), &caps, sizeof caps),
              MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Null2 Wave Out 1");
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &bad, 0, 0, 0), WAVERR_BADFORMAT);
    waveOutClose(second);

    // A device switched to refuse formats refuses the good one too, in a query and an open.
    SetFaults(NULLDRV_WAVEOUT, 0, NULLDRV_FAIL_FORMAT);
    EXPECT_EQ(waveOutOpen(nullptr, 0, &good, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(&h, 0, &good, 0, 0, 0), WAVERR_BADFORMAT);
    SetFaults(NULLDRV_WAVEIN, 0, NULLDRV_FAIL_FORMAT);
    EXPECT_EQ(waveInOpen(nullptr, 0, &good, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
}

TEST_F(Wave, FailedWriteAndVolume) {
    HWAVEOUT h = OpenOut();
    Buffer b(1764, 0);
    ASSERT_EQ(waveOutPrepareHeader(h, &b.hdr, sizeof b.hdr), MMSYSERR_NOERROR);
    SetFaults(NULLDRV_WAVEOUT, 0, NULLDRV_FAIL_WRITE);
    EXPECT_EQ(waveOutWrite(h, &b.hdr, sizeof b.hdr), MMSYSERR_ERROR);
    // A refused write must take the header out of the queue state again, or the close at the end
    // would not succeed.
    EXPECT_FALSE(b.hdr.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveOutSetVolume(h, 0x80004000), MMSYSERR_NOERROR);
    DWORD volume = 0;
    // The handle parameter also takes a device id, so zero means device 0 here and not a missing
    // handle.
    EXPECT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(uintptr_t{0}), &volume),
              MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x80004000u);  // by device id: the same device
    EXPECT_EQ(waveOutGetVolume(h, nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(Wave, InputRecordsIntoQueuedBuffersAndStopReturnsThePartialOne) {
    HWAVEIN h = nullptr;
    WAVEFORMATEX f = Format();
    ASSERT_EQ(waveInOpen(&h, 0, &f, rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    std::vector<Buffer> buffers;
    buffers.emplace_back(4, 0);
    buffers.emplace_back(4, 0);
    buffers.emplace_back(4, 0);
    for (auto& b : buffers) {
        ASSERT_EQ(waveInPrepareHeader(h, &b.hdr, sizeof b.hdr), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(h, &b.hdr, sizeof b.hdr), MMSYSERR_NOERROR);
    }
    // Three bytes before the start and three after it make six for buffers of four: the first gets
    // 1 to 4, the second gets 5 and 6, the third gets nothing.
    Feed(NULLDRV_WAVEIN, 0, {1, 2, 3});  // not started: kept for later
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    Feed(NULLDRV_WAVEIN, 0, {4, 5, 6});
    ASSERT_EQ(waveInStop(h), MMSYSERR_NOERROR);
    // Stop returns the full buffer and the partly filled one. The empty third stays queued.
    EXPECT_EQ(rec.Params(WIM_DATA),
              (std::vector<DWORD_PTR>{Headers(buffers)[0], Headers(buffers)[1]}));
    EXPECT_EQ(std::vector<char>(buffers[0].data), (std::vector<char>{1, 2, 3, 4}));
    EXPECT_EQ(buffers[1].hdr.dwBytesRecorded, 2u);
    EXPECT_EQ(buffers[1].data[1], 6);
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    EXPECT_EQ(waveInGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
    EXPECT_EQ(t.u.sample, 1u);  // 6 bytes of 4-byte frames
    // The third buffer is still queued, so the close is refused until a reset hands it back with
    // zero bytes recorded.
    EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(rec.Params(WIM_DATA), Headers(buffers));
    EXPECT_EQ(buffers[2].hdr.dwBytesRecorded, 0u);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(rec.Messages().back(), UINT(WIM_CLOSE));
}

}  // namespace
