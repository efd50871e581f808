// Installable drivers, device enumeration across drivers, capability records, handles and
// DriverCallback.
#include <cstring>
#include <string>

#include "support.h"

using namespace winmmtest;

namespace {

// Fixture for the tests that depend on the null drivers' device numbers and names. SetUp runs
// before each of them, so ids can be written as constants; the suites declared with plain TEST
// below do without registration.
class Devices : public testing::Test {
  protected:
    void SetUp() override { RegisterNullDrivers(); }
};

// Casts each UTF-16 unit to one char, which keeps the text right only for ASCII, as the device
// names compared here are. The input must be non-null and terminated, since the loop stops at the
// first zero unit.
std::string Narrow(const WCHAR* w) {
    std::string s;
    while (*w) s += static_cast<char>(*w++);
    return s;
}

// Ids run on from one driver to the next. Wave output id 2 is past mmnull's single device, so it
// is device 2 - 1 = 1 of mmnull2. MIDI output has the drivers the other way round, so id 2 there
// is mmnull's device 0.
TEST_F(Devices, AreNumberedAcrossDriversInDrivers32Order) {
    EXPECT_EQ(waveOutGetNumDevs(), 3u);  // mmnull: 1, mmnull2: 2
    EXPECT_EQ(waveInGetNumDevs(), 2u);
    EXPECT_EQ(midiOutGetNumDevs(), 3u);  // mmnull2 (midi) first: 2, then mmnull (midi1): 1
    EXPECT_EQ(midiInGetNumDevs(), 1u);
    EXPECT_EQ(mixerGetNumDevs(), 1u);
    EXPECT_EQ(auxGetNumDevs(), 1u);

    struct Case {
        UINT id;
        const char* wave;
        const char* midi;
    } cases[] = {
        {0, "Null Wave Out 0", "Null2 MIDI Out 0"},
        {1, "Null2 Wave Out 0", "Null2 MIDI Out 1"},
        {2, "Null2 Wave Out 1", "Null MIDI Out 0"},
    };
    // Reads each wave record in both forms: the ANSI one must differ only in its name's encoding,
    // with ids, formats and support flags carried over unchanged.
    for (auto& c : cases) {
        WAVEOUTCAPSW ww{};
        WAVEOUTCAPSA wa{};
        ASSERT_EQ(waveOutGetDevCapsW(c.id, &ww, sizeof ww), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutGetDevCapsA(c.id, &wa, sizeof wa), MMSYSERR_NOERROR);
        EXPECT_EQ(Narrow(ww.szPname), c.wave);
        EXPECT_STREQ(wa.szPname, c.wave);
        EXPECT_EQ(wa.wMid, 0xFF);
        EXPECT_EQ(wa.wPid, ww.wPid);
        EXPECT_EQ(wa.dwFormats, ww.dwFormats);
        EXPECT_EQ(wa.dwSupport, ww.dwSupport);
        MIDIOUTCAPSA ma{};
        ASSERT_EQ(midiOutGetDevCapsA(c.id, &ma, sizeof ma), MMSYSERR_NOERROR);
        EXPECT_STREQ(ma.szPname, c.midi);
        EXPECT_EQ(ma.wTechnology, MOD_MIDIPORT);
    }
    WAVEOUTCAPSW caps{};
    // With three devices the valid ids are 0 to 2, so 3 is the first one past the end. The next
    // call uses a good id, which leaves the null buffer as the only reason to fail.
    EXPECT_EQ(waveOutGetDevCapsW(3, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetDevCapsW(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
}

TEST_F(Devices, CapabilityRecordsOfEveryClassConvertToAnsi) {
    WAVEINCAPSA wi{};
    MIDIINCAPSA mi{};
    MIXERCAPSA mx{};
    AUXCAPSA ax{};
    // Id 1 is the second driver's first input, so this lookup also crosses a driver boundary; the
    // other classes are read at id 0.
    ASSERT_EQ(waveInGetDevCapsA(1, &wi, sizeof wi), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInGetDevCapsA(0, &mi, sizeof mi), MMSYSERR_NOERROR);
    ASSERT_EQ(mixerGetDevCapsA(0, &mx, sizeof mx), MMSYSERR_NOERROR);
    ASSERT_EQ(auxGetDevCapsA(0, &ax, sizeof ax), MMSYSERR_NOERROR);
    EXPECT_STREQ(wi.szPname, "Null2 Wave In 0");
    EXPECT_STREQ(mi.szPname, "Null MIDI In 0");
    EXPECT_STREQ(mx.szPname, "Null Mixer 0");
    EXPECT_EQ(mx.cDestinations, 1u);
    EXPECT_STREQ(ax.szPname, "Null Aux 0");
    EXPECT_EQ(ax.wTechnology, AUXCAPS_AUXIN);
}

// A size of 6 ends in the middle of a field: two bytes each for wMid and wPid, then the first two
// of the version's four. The call must still succeed and copy just that much.
TEST_F(Devices, ShortCapabilityBufferGetsOnlyItsBytes) {
    for (bool wide : {false, true}) {
        // Sized for the wide record, the larger of the two, so the same buffer serves both passes.
        unsigned char buffer[sizeof(WAVEOUTCAPSW)];
        std::memset(buffer, 0xCC, sizeof buffer);
        MMRESULT rc = wide ? waveOutGetDevCapsW(0, reinterpret_cast<LPWAVEOUTCAPSW>(buffer), 6)
                           : waveOutGetDevCapsA(0, reinterpret_cast<LPWAVEOUTCAPSA>(buffer), 6);
        ASSERT_EQ(rc, MMSYSERR_NOERROR);
        EXPECT_EQ(buffer[0], 0xFF);  // wMid
        EXPECT_EQ(buffer[5], 0x01);  // the version's second byte (1.00)
        // A full copy would put a zero byte of the version here, so the surviving 0xCC fill shows
        // that writing stopped after byte 5.
        EXPECT_EQ(buffer[6], 0xCC) << "wide " << wide;
    }
}

TEST_F(Devices, OpenDriverSendsTheInstallableDriverMessages) {
    // Held by the test too, so its message log outlives the last close.
    HMODULE held = LoadLibraryA("mmnull2.dll");
    ASSERT_NE(held, nullptr);
    HDRVR h = OpenDriver(u"mmnull2.dll", nullptr, 0);
    ASSERT_NE(h, nullptr);
    // The handle must fit in 32 bits even where pointers are wider.
    EXPECT_LE(reinterpret_cast<uintptr_t>(h), 0xFFFFFFFFu);
    EXPECT_EQ(GetDriverModuleHandle(h), GetModuleHandleA("mmnull2.dll"));
    // The answer 1 comes from the driver's own procedure, because DefDriverProc returns 0 for this
    // message.
    EXPECT_EQ(SendDriverMessage(h, DRV_QUERYCONFIGURE, 0, 0), 1);
    EXPECT_EQ(SendDriverMessage(h, DRV_INSTALL, 0, 0), DRVCNF_RESTART);  // the default procedure
    HDRVR second = OpenDriver(u"mmnull2.dll", nullptr, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CloseDriver(second, 0, 0), 1);
    EXPECT_EQ(CloseDriver(h, 0, 0), 1);
    UINT messages[32];
    auto take =
        reinterpret_cast<NULLDRV_DRIVERMESSAGES>(GetProcAddress(held, "NullDrvDriverMessages"));
    ASSERT_NE(take, nullptr);
    // Read only after both closes, so that the messages sent by the last close are in the log as
    // well.
    DWORD n = take(messages, 32);
    std::vector<UINT> seen(messages, messages + n);
    // The first open gives load, enable and open, while the second adds only an open because the
    // driver is already loaded. Likewise the first close is a lone DRV_CLOSE, and only the last
    // one is followed by disable and free.
    std::vector<UINT> expected = {DRV_LOAD, DRV_ENABLE, DRV_OPEN,  DRV_QUERYCONFIGURE, DRV_INSTALL,
                                  DRV_OPEN, DRV_CLOSE,  DRV_CLOSE, DRV_DISABLE,        DRV_FREE};
    EXPECT_EQ(seen, expected);
    // The handle is gone.
    EXPECT_EQ(SendDriverMessage(h, DRV_QUERYCONFIGURE, 0, 0), 0);
    EXPECT_EQ(GetDriverModuleHandle(h), nullptr);
    EXPECT_EQ(CloseDriver(h, 0, 0), 0);
    EXPECT_EQ(OpenDriver(u"nosuch.dll", nullptr, 0), nullptr);
    EXPECT_EQ(OpenDriver(u"kernel32.dll", nullptr, 0), nullptr);  // no DriverProc
    // Released last, since the log function called above lives in this module.
    FreeLibrary(held);
}

TEST_F(Devices, OpenDriverResolvesDrivers32Aliases) {
    HDRVR h = OpenDriver(u"wave1", u"Drivers32", 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetDriverModuleHandle(h), GetModuleHandleA("mmnull2.dll"));
    CloseDriver(h, 0, 0);
}

// Called directly with a zero id and a null handle, so each answer depends on the message alone.
// DRV_USER + 5 stands for messages the default procedure has no answer for, which give 0.
TEST(DefDriverProc, AnswersTheStandardMessages) {
    struct Case {
        UINT msg;
        LRESULT expected;
    } cases[] = {{DRV_LOAD, 1},
                 {DRV_FREE, 1},
                 {DRV_ENABLE, 1},
                 {DRV_DISABLE, 1},
                 {DRV_INSTALL, DRVCNF_RESTART},
                 {DRV_REMOVE, DRVCNF_RESTART},
                 {DRV_QUERYCONFIGURE, 0},
                 {DRV_USER + 5, 0}};
    for (auto& c : cases) EXPECT_EQ(DefDriverProc(0, nullptr, c.msg, 0, 0), c.expected) << c.msg;
}

TEST_F(Devices, StaleForeignAndMadeUpHandlesAreInvalid) {
    HMIDIOUT midi = nullptr;
    ASSERT_EQ(midiOutOpen(&midi, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Keeps the old value to use once the device has been closed and opened again.
    HMIDIOUT stale = midi;
    ASSERT_EQ(midiOutClose(midi), MMSYSERR_NOERROR);
    HMIDIOUT reopened = nullptr;
    ASSERT_EQ(midiOutOpen(&reopened, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_NE(reopened, stale);  // the slot is reused with a new generation

    // This handle is live but of another class, so the wave call below has to reject it for its
    // kind and not for being closed.
    HWAVEOUT asWave = reinterpret_cast<HWAVEOUT>(reopened);
    HWAVEOUT madeUp = reinterpret_cast<HWAVEOUT>(uintptr_t{0x12345678});
    WAVEHDR hdr{};
    MMTIME time{};
    UINT id = 0;
    // The calls run in order while the array is being filled, with the reopened device still open.
    // A lookup that ignored the generation would let the stale handle reach that device.
    struct Case {
        const char* what;
        MMRESULT rc;
    } cases[] = {
        {"short message on a closed handle", midiOutShortMsg(stale, 0x90)},
        {"reset on a closed handle", midiOutReset(stale)},
        {"close twice", midiOutClose(stale)},
        {"a MIDI handle as a wave handle", waveOutWrite(asWave, &hdr, sizeof hdr)},
        {"made-up wave handle", waveOutReset(madeUp)},
        {"null handle", waveOutGetPosition(nullptr, &time, sizeof time)},
        {"made-up id query", waveOutGetID(madeUp, &id)},
        {"made-up mixer handle",
         mixerGetID(reinterpret_cast<HMIXEROBJ>(madeUp), &id, MIXER_OBJECTF_HMIXER)},
        {"made-up MIDI input", midiInStart(reinterpret_cast<HMIDIIN>(madeUp))},
    };
    for (auto& c : cases) EXPECT_EQ(c.rc, MMSYSERR_INVALHANDLE) << c.what;
    // The rejected reset and close must have left the reopened device usable.
    EXPECT_EQ(midiOutShortMsg(reopened, 0x00403C90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutGetID(reopened, &id), MMSYSERR_NOERROR);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(midiOutClose(reopened), MMSYSERR_NOERROR);
}

TEST(ErrorText, CoversTheClassRangesAndTruncates) {
    char text[MAXERRORLENGTH];
    EXPECT_EQ(waveOutGetErrorTextA(WAVERR_BADFORMAT, text, sizeof text), MMSYSERR_NOERROR);
    EXPECT_NE(std::string(text).find("format"), std::string::npos);
    // Each class knows its own codes and the common MMSYSERR ones: the wave code that has a text
    // above is an unknown number to the MIDI function.
    EXPECT_EQ(midiOutGetErrorTextA(WAVERR_BADFORMAT, text, sizeof text), MMSYSERR_BADERRNUM);
    EXPECT_EQ(midiOutGetErrorTextA(MIDIERR_UNPREPARED, text, sizeof text), MMSYSERR_NOERROR);
    EXPECT_NE(std::string(text).find("MIDI header"), std::string::npos);
    EXPECT_EQ(waveInGetErrorTextA(MIDIERR_STILLPLAYING, text, sizeof text), MMSYSERR_BADERRNUM);
    EXPECT_EQ(waveOutGetErrorTextA(999, text, sizeof text), MMSYSERR_BADERRNUM);
    EXPECT_EQ(waveOutGetErrorTextA(MMSYSERR_NOERROR, nullptr, 10), MMSYSERR_INVALPARAM);
    // Room for 5 characters holds four of the text plus the terminator, giving "The "; cutting the
    // text short still counts as success.
    EXPECT_EQ(waveOutGetErrorTextA(MMSYSERR_INVALHANDLE, text, 5), MMSYSERR_NOERROR);
    EXPECT_STREQ(text, "The ");
    WCHAR wide[MAXERRORLENGTH];
    // The size is counted in characters, so the wide call passes MAXERRORLENGTH; sizeof would give
    // twice the room there is.
    EXPECT_EQ(midiInGetErrorTextW(MMSYSERR_NOMEM, wide, MAXERRORLENGTH), MMSYSERR_NOERROR);
    EXPECT_EQ(wide[0], u'T');
}

TEST(DriverCallback, DeliversEachKind) {
    // Function callbacks run on WinMM's callback thread, in order.
    Recorder rec;
    // No driver is opened for this value; it is only passed along, and the callback must receive
    // it unchanged.
    auto h = reinterpret_cast<HDRVR>(uintptr_t{0x10004});
    EXPECT_TRUE(DriverCallback(rec.Callback(), DCB_FUNCTION, h, WOM_DONE, rec.Instance(), 1, 2));
    EXPECT_TRUE(DriverCallback(rec.Callback(), DCB_FUNCTION, h, WOM_CLOSE, rec.Instance(), 3, 4));
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_TRUE(DriverCallback(reinterpret_cast<DWORD_PTR>(done), DCB_EVENT, h, 0, 0, 0, 0));
    // A zero timeout does not wait, so the event must already be set when DriverCallback returns,
    // before any time is advanced.
    EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0);
    // Nothing runs the callbacks but the callback thread: wait for it through time passing.
    AdvanceMs(1);
    auto calls = rec.Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The expected thread is copied from the record itself, which leaves it out of this
    // comparison; the last two checks cover it, requiring one shared thread that is not the
    // caller's.
    EXPECT_EQ(calls[0], (Call{h, WOM_DONE, rec.Instance(), 1, 2, calls[0].thread}));
    EXPECT_EQ(calls[1].msg, static_cast<UINT>(WOM_CLOSE));
    EXPECT_NE(calls[0].thread, GetCurrentThreadId());
    EXPECT_EQ(calls[1].thread, calls[0].thread);
    // No callback, or a window system without message posting: nothing is delivered.
    EXPECT_FALSE(DriverCallback(0, DCB_NULL, h, 0, 0, 0, 0));
    EXPECT_FALSE(DriverCallback(0, DCB_FUNCTION, h, 0, 0, 0, 0));
    EXPECT_FALSE(DriverCallback(0x1234, DCB_WINDOW, h, WOM_DONE, 0, 0, 0));
    EXPECT_FALSE(DriverCallback(GetCurrentThreadId(), DCB_TASK, h, WOM_DONE, 0, 0, 0));
    CloseHandle(done);
}

TEST(DriverCallback, WindowAndThreadCallbacksArePostedMessages) {
    // The window system is loaded by name, as a program that uses window callbacks has it.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MmCallbackSink";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND sink = CreateWindowExA(0, "MmCallbackSink", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(sink, nullptr);
    auto h = reinterpret_cast<HDRVR>(uintptr_t{0x10008});
    // The device handle arrives as wParam and the first parameter, 0x1234, as lParam.
    EXPECT_TRUE(DriverCallback(reinterpret_cast<DWORD_PTR>(sink), DCB_WINDOW, h, MM_WOM_DONE, 0,
                               0x1234, 0));
    MSG msg{};
    // This thread created the window, so the message lands in its own queue. PeekMessageA does not
    // wait, so the post must have happened by now.
    ASSERT_TRUE(PeekMessageA(&msg, sink, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(MM_WOM_DONE));
    EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(h));
    EXPECT_EQ(msg.lParam, 0x1234);
    // A thread callback goes to the thread's queue as a message without a window.
    EXPECT_TRUE(DriverCallback(GetCurrentThreadId(), DCB_TASK, h, MM_MIM_DATA, 0, 0x90, 0));
    // The null filter accepts window messages as well, so the hwnd check below is what shows that
    // this one was posted to the thread.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, static_cast<UINT>(MM_MIM_DATA));
    EXPECT_EQ(msg.lParam, 0x90);
    DestroyWindow(sink);
}

}  // namespace

