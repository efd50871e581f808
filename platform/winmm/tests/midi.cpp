// MIDI output and input through the null driver.
#include "support.h"

using namespace winmmtest;

namespace {

// Plays MIDI through a null driver and checks both ends: what the calls return and the callback
// receives, and what bytes reach the driver. Output is sent as packed messages or prepared buffers
// and collected with TakeOutput; input is injected with Feed and comes back as messages or filled
// buffers. SetUp registers the drivers before each test, and each test has its own recorder, so
// its calls are counted from zero.
class Midi : public testing::Test {
  protected:
    void SetUp() override { RegisterNullDrivers(); }
    Recorder rec;
};

// MIDI out 2 is mmnull's only MIDI output (device 0 of that driver); MIDI in 0 its input.
constexpr UINT kOut = 2;

TEST_F(Midi, ShortAndLongMessagesReachTheDriver) {
    HMIDIOUT h = nullptr;
    ASSERT_EQ(midiOutOpen(&h, kOut, rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // The bytes are packed lowest first: 0x00403C90 goes out as 90 3C 40. The next two messages
    // are shorter, and only the bytes that belong to them may be sent: 40 40 without a status
    // byte, then C1 05.
    EXPECT_EQ(midiOutShortMsg(h, 0x00403C90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(h, 0x00004040), MMSYSERR_NOERROR);  // running status
    EXPECT_EQ(midiOutShortMsg(h, 0x000005C1), MMSYSERR_NOERROR);  // program change
    char sysex[] = {char(0xF0), 0x41, 0x10, char(0xF7)};
    MIDIHDR hdr{};
    hdr.lpData = sysex;
    hdr.dwBufferLength = sizeof sysex;
    EXPECT_EQ(midiOutLongMsg(h, &hdr, sizeof hdr), MIDIERR_UNPREPARED);
    ASSERT_EQ(midiOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutLongMsg(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    // The driver sends synchronously: its MOM_DONE has reached the callback already.
    EXPECT_EQ(rec.Params(MOM_DONE), std::vector<DWORD_PTR>{reinterpret_cast<DWORD_PTR>(&hdr)});
    EXPECT_TRUE(hdr.dwFlags & MHDR_DONE);
    EXPECT_EQ(midiOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    EXPECT_EQ(TakeOutput(NULLDRV_MIDIOUT, 0), (std::vector<BYTE>{0x90, 0x3C, 0x40, 0x40, 0x40, 0xC1,
                                                                 0x05, 0xF0, 0x41, 0x10, 0xF7}));
    // Set after the output was taken, so the failed write can't disturb the byte comparison. The
    // fault must not stop reset or close from succeeding.
    SetFaults(NULLDRV_MIDIOUT, 0, NULLDRV_FAIL_WRITE);
    EXPECT_EQ(midiOutShortMsg(h, 0x90), MMSYSERR_ERROR);
    EXPECT_EQ(midiOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
    // The exact list also shows that neither the unprepared buffer nor the failed short message
    // produced a callback.
    EXPECT_EQ(rec.Messages(), (std::vector<UINT>{MOM_OPEN, MOM_DONE, MOM_CLOSE}));
}

TEST_F(Midi, MapperOpensTheFirstOutputAndVolumesGoByIdOrHandle) {
    HMIDIOUT h = nullptr;
    ASSERT_EQ(midiOutOpen(&h, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    UINT id = 99;
    EXPECT_EQ(midiOutGetID(h, &id), MMSYSERR_NOERROR);
    // The handle reports the real device behind the mapper, not MIDI_MAPPER.
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(midiOutSetVolume(h, 0x12345678), MMSYSERR_NOERROR);
    DWORD volume = 0;
    // Reads by device id, passed in the handle parameter, what was set by handle: both must reach
    // the same device.
    EXPECT_EQ(midiOutGetVolume(reinterpret_cast<HMIDIOUT>(uintptr_t{0}), &volume),
              MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x12345678u);
    HMIDIOUT again = nullptr;
    // Device 0 is still held by the handle opened through the mapper.
    EXPECT_EQ(midiOutOpen(&again, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiOutOpen(&again, 5, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
}

// The control panel's chosen instrument, by name: a present one is the mapper's output, an
// absent one leaves the first.
TEST_F(Midi, MapperPlaysOnTheChosenInstrument) {
    MIDIOUTCAPSW caps{};
    ASSERT_EQ(midiOutGetDevCapsW(kOut, &caps, sizeof caps), MMSYSERR_NOERROR);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              u"Software\\Microsoft\\Windows\\CurrentVersion\\Multimedia\\MIDIMap",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Bound by value because the list's elements are const and the name is changed below.
    for (auto [name, expected] :
         {std::pair<std::u16string, UINT>{caps.szPname, kOut}, {u"Gone Synth", 0u}}) {
        // Upper-casing shows that the name is matched without regard to case: "Gone Synth" is
        // stored as "GONE SYNTH".
        for (char16_t& c : name) c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 0x20 : c);
        RegSetValueExW(key, u"CurrentInstrument", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(name.c_str()),
                       static_cast<DWORD>((name.size() + 1) * sizeof(char16_t)));
        // Each pass opens the mapper anew after the value was written, so the new choice is seen.
        HMIDIOUT h = nullptr;
        ASSERT_EQ(midiOutOpen(&h, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        UINT id = 99;
        EXPECT_EQ(midiOutGetID(h, &id), MMSYSERR_NOERROR);
        EXPECT_EQ(id, expected);
        EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
    }
    RegCloseKey(key);
}

TEST_F(Midi, InputReturnsShortMessagesAndSysExSplitAcrossBuffers) {
    HMIDIIN h = nullptr;
    ASSERT_EQ(midiInOpen(&h, 0, rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    char a[4], b[4], c[4];
    MIDIHDR hdrs[3] = {};
    char* data[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        hdrs[i].lpData = data[i];
        hdrs[i].dwBufferLength = 4;
        EXPECT_EQ(midiInAddBuffer(h, &hdrs[i], sizeof(MIDIHDR)), MIDIERR_UNPREPARED);
        ASSERT_EQ(midiInPrepareHeader(h, &hdrs[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(midiInAddBuffer(h, &hdrs[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(midiInStart(h), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(h), MMSYSERR_NOERROR);  // a repeated start is harmless
    // 3E 41 has no status byte, so the earlier 90 is put back and 0x413E90 is reported. The SysEx
    // is 7 bytes: F0 1 2 3 fills the first buffer, and 4 5 F7 ends in the second with 3 bytes
    // recorded.
    Feed(NULLDRV_MIDIIN, 0, {0x90, 0x3C, 0x40, 0x3E, 0x41, 0xF0, 1, 2, 3, 4, 5, 0xF7});
    ASSERT_EQ(midiInStop(h), MMSYSERR_NOERROR);  // flushes the callbacks
    EXPECT_EQ(rec.Params(MIM_DATA), (std::vector<DWORD_PTR>{0x403C90, 0x413E90}));
    EXPECT_EQ(rec.Params(MIM_LONGDATA),
              (std::vector<DWORD_PTR>{reinterpret_cast<DWORD_PTR>(&hdrs[0]),
                                      reinterpret_cast<DWORD_PTR>(&hdrs[1])}));
    EXPECT_EQ(hdrs[0].dwBytesRecorded, 4u);
    EXPECT_EQ(hdrs[1].dwBytesRecorded, 3u);
    EXPECT_EQ(BYTE(b[2]), 0xF7);
    // Stopping leaves the unused third buffer queued, so it can be neither unprepared nor
    // abandoned by closing. The reset below hands it back as done, and only then do both calls
    // succeed.
    EXPECT_EQ(midiInUnprepareHeader(h, &hdrs[2], sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midiInClose(h), MIDIERR_STILLPLAYING);
    ASSERT_EQ(midiInReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(rec.Params(MIM_LONGDATA).size(), 3u);
    EXPECT_TRUE(hdrs[2].dwFlags & MHDR_DONE);
    EXPECT_EQ(midiInUnprepareHeader(h, &hdrs[2], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(rec.Messages().front(), UINT(MIM_OPEN));
    EXPECT_EQ(rec.Messages().back(), UINT(MIM_CLOSE));
}

}  // namespace
