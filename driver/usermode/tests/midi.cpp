// MIDI output, MIDI input and the aux device through WinMM on the whole chain.
#include <cstring>

#include "chain.h"

namespace {

using chain::Recorder;

// Drives the MIDI and aux devices through WinMM and compares what the client sees with what the
// simulated card sent or received. Output is checked against the bytes tapped at the card's MPU;
// input is fed in at the MPU or at the DSP and comes back as callbacks kept by a Recorder. For
// short messages the recorder's first parameter is the packed message, for long ones the address
// of the header. Each test runs chain::Start before looking up a device, since that sets up the
// card and names the driver to WinMM.
std::vector<uint8_t> SynthTap() {
    return zel::hw::MachineHardware().card(0).mpu()->tap();
}

// Looks a device up by its capability name, so the tests do not depend on how ids are numbered. If
// no name matches, the failure is recorded but is not fatal: the caller goes on with id 0.
template <typename Caps, typename GetCaps>
UINT FindDevice(UINT count, GetCaps getCaps, const char16_t* name) {
    for (UINT id = 0; id < count; ++id) {
        Caps caps{};
        if (getCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR &&
            std::u16string(caps.szPname) == name)
            return id;
    }
    ADD_FAILURE() << "no device named as asked";
    return 0;
}

UINT SynthOut() {
    return FindDevice<MIDIOUTCAPSW>(midiOutGetNumDevs(), midiOutGetDevCapsW,
                                    u"QVS Velt Main Synth Out 1");
}

UINT SynthIn() {
    return FindDevice<MIDIINCAPSW>(midiInGetNumDevs(), midiInGetDevCapsW,
                                   u"QVS Velt Main Synth In 1");
}

// Takes at most as many bytes as there are, so a tap that is too short comes back whole and fails
// the comparison instead of reading before its start.
std::vector<uint8_t> Tail(const std::vector<uint8_t>& bytes, size_t n) {
    return {bytes.end() - static_cast<long>(std::min(n, bytes.size())), bytes.end()};
}

TEST(TessvoxMidiOut, CapabilitiesOfTheCardsOutputs) {
    chain::Start();
    MIDIOUTCAPSW caps{};
    ASSERT_EQ(midiOutGetDevCapsW(SynthOut(), &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.wMid, 21);
    EXPECT_EQ(caps.wPid, 20);
    EXPECT_EQ(caps.wTechnology, MOD_MIDIPORT);
    // A short request gets only as many bytes as it asks for.
    BYTE two[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(midiOutGetDevCapsW(SynthOut(), reinterpret_cast<LPMIDIOUTCAPSW>(two), 2),
              MMSYSERR_NOERROR);
    // The two bytes asked for are wMid, low byte first, so 21 comes first. The third byte must
    // still hold the fill value.
    EXPECT_EQ(two[0], 21);
    EXPECT_EQ(two[2], 0xEE);
}

TEST(TessvoxMidiOut, ShortMessagesWithRunningStatusAndSysExReachTheSynthesizer) {
    chain::Start();
    Recorder rec;
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, SynthOut(), rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // A short message is packed with its status in the lowest byte: 0x00403C90 goes out as 90 3C
    // 40.
    ASSERT_EQ(midiOutShortMsg(out, 0x00403C90), MMSYSERR_NOERROR);
    auto tap = SynthTap();
    EXPECT_EQ(Tail(tap, 3), (std::vector<uint8_t>{0x90, 0x3C, 0x40}));
    // The low byte 0x40 is below 0x80, so this is data under the running status 0x90. Just two
    // bytes may be added to the tap, with no status put in front.
    ASSERT_EQ(midiOutShortMsg(out, 0x00004040), MMSYSERR_NOERROR);
    EXPECT_EQ(SynthTap().size(), tap.size() + 2);
    EXPECT_EQ(Tail(SynthTap(), 2), (std::vector<uint8_t>{0x40, 0x40}));

    std::vector<uint8_t> sysex = {0xF0, 0x07, 0x21, 0x01, 0x0E, 0x01, 0x02, 0x03, 0xF7};
    MIDIHDR hdr{};
    hdr.lpData = reinterpret_cast<LPSTR>(sysex.data());
    hdr.dwBufferLength = static_cast<DWORD>(sysex.size());
    ASSERT_EQ(midiOutPrepareHeader(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutLongMsg(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    // The tap and the done flag are checked without waiting, so the bytes must have gone out by
    // the time midiOutLongMsg returns. Only the callback is given time to arrive.
    EXPECT_EQ(Tail(SynthTap(), sysex.size()), sysex);
    EXPECT_TRUE(hdr.dwFlags & MHDR_DONE);
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(MOM_DONE).size() == 1; }));
    EXPECT_EQ(rec.Params(MOM_DONE)[0], reinterpret_cast<DWORD_PTR>(&hdr));
    midiOutUnprepareHeader(out, &hdr, sizeof hdr);

    BYTE patches[256] = {};
    EXPECT_EQ(midiOutCachePatches(out, 0, reinterpret_cast<LPWORD>(patches), 0),
              MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

TEST(TessvoxMidiIn, ShortMessagesAndSysExSplitAcrossBuffers) {
    chain::Start();
    Recorder rec;
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, SynthIn(), rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // Four bytes a buffer makes the six-byte SysEx message fill the first and end inside the
    // second, which leaves the third queued for the reset below.
    char data[3][4] = {};
    MIDIHDR headers[3] = {};
    for (int i = 0; i < 3; ++i) {
        headers[i].lpData = data[i];
        headers[i].dwBufferLength = 4;
        ASSERT_EQ(midiInPrepareHeader(in, &headers[i], sizeof headers[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(midiInAddBuffer(in, &headers[i], sizeof headers[i]), MMSYSERR_NOERROR);
    }
    // The first header is still in the queue, and adding it a second time must be refused.
    EXPECT_EQ(midiInAddBuffer(in, &headers[0], sizeof headers[0]), MIDIERR_STILLPLAYING);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);  // a repeated start is harmless

    // A note, its running-status partner, then a six-byte SysEx message over two buffers.
    zel::hw::MachineHardware().card(0).mpu()->Feed(
        {0x90, 0x3C, 0x40, 0x3E, 0x41, 0xF0, 0x07, 0x21, 0x01, 0x05, 0xF7});
    // The notes come before the SysEx message in the stream, so once both long buffers are back
    // the short messages are there to compare as well.
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(MIM_LONGDATA).size() == 2; }));
    // The second note arrives as 3E 41 alone; the client must get it with the status 0x90
    // restored, as 0x413E90.
    EXPECT_EQ(rec.Params(MIM_DATA), (std::vector<DWORD_PTR>{0x403C90, 0x413E90}));
    EXPECT_EQ(rec.Params(MIM_LONGDATA),
              (std::vector<DWORD_PTR>{reinterpret_cast<DWORD_PTR>(&headers[0]),
                                      reinterpret_cast<DWORD_PTR>(&headers[1])}));
    EXPECT_EQ(headers[0].dwBytesRecorded, 4u);
    EXPECT_EQ(std::vector<uint8_t>(data[0], data[0] + 4),
              (std::vector<uint8_t>{0xF0, 0x07, 0x21, 0x01}));
    // The closing F7 hands the buffer back after two bytes, though it has room for four.
    EXPECT_EQ(headers[1].dwBytesRecorded, 2u);
    EXPECT_EQ(std::vector<uint8_t>(data[1], data[1] + 2), (std::vector<uint8_t>{0x05, 0xF7}));
    EXPECT_TRUE(headers[1].dwFlags & MHDR_DONE);

    // Closing with a buffer queued is refused; a reset hands it back empty.
    EXPECT_EQ(midiInClose(in), MIDIERR_STILLPLAYING);
    ASSERT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    // No wait here: the reset must have returned the buffer before it comes back itself. Only then
    // can the headers be unprepared and the device closed.
    ASSERT_EQ(rec.Params(MIM_LONGDATA).size(), 3u);
    EXPECT_EQ(rec.Params(MIM_LONGDATA)[2], reinterpret_cast<DWORD_PTR>(&headers[2]));
    EXPECT_EQ(headers[2].dwBytesRecorded, 0u);
    for (auto& h : headers) midiInUnprepareHeader(in, &h, sizeof h);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
}

TEST(TessvoxMidiIn, StatusInsideSysExEndsTheBufferAsAnError) {
    chain::Start();
    Recorder rec;
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, SynthIn(), rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    char data[16] = {};
    MIDIHDR hdr{};
    hdr.lpData = data;
    hdr.dwBufferLength = sizeof data;
    ASSERT_EQ(midiInPrepareHeader(in, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(in, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    // The status 0xC0 cuts the message off after F0 07 21, so the buffer returns with three bytes.
    // With 05 it then forms a message of its own, packed as 0x05C0.
    zel::hw::MachineHardware().card(0).mpu()->Feed({0xF0, 0x07, 0x21, 0xC0, 0x05});
    // The short message follows the error in the stream, so waiting for it covers both.
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(MIM_DATA).size() == 1; }));
    EXPECT_EQ(rec.Params(MIM_LONGERROR),
              (std::vector<DWORD_PTR>{reinterpret_cast<DWORD_PTR>(&hdr)}));
    EXPECT_EQ(hdr.dwBytesRecorded, 3u);
    EXPECT_EQ(rec.Params(MIM_DATA), (std::vector<DWORD_PTR>{0x05C0}));
    ASSERT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    midiInUnprepareHeader(in, &hdr, sizeof hdr);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
}

UINT ExternalIn() {
    return FindDevice<MIDIINCAPSW>(midiInGetNumDevs(), midiInGetDevCapsW,
                                   u"QVS Velt External MIDI In 1");
}

// Bytes at the external MIDI connector reach the client through the DSP's MIDI input queue.
TEST(TessvoxMidiIn, ExternalInputComesThroughTheDsp) {
    chain::Start();
    Recorder rec;
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, ExternalIn(), rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    char data[8] = {};
    MIDIHDR hdr{};
    hdr.lpData = data;
    hdr.dwBufferLength = sizeof data;
    ASSERT_EQ(midiInPrepareHeader(in, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(in, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    // These bytes enter at the DSP, not at the MPU that the synthesizer tests feed. The SysEx
    // message comes last, so its buffer is the one to wait for.
    chain::Dsp().FeedExternalIn({0x90, 0x3C, 0x40, 0xF0, 0x01, 0x02, 0xF7});
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(MIM_LONGDATA).size() == 1; }));
    EXPECT_EQ(rec.Params(MIM_DATA), (std::vector<DWORD_PTR>{0x403C90}));
    EXPECT_EQ(hdr.dwBytesRecorded, 4u);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 4), (std::vector<uint8_t>{0xF0, 0x01, 0x02, 0xF7}));
    ASSERT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    midiInUnprepareHeader(in, &hdr, sizeof hdr);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
}

// Stopping hands back a buffer that holds part of a SysEx message, as an error; a buffer
// that can hold nothing is refused, so no byte lands outside a client's buffer.
TEST(TessvoxMidiIn, StopReturnsThePartialBufferAndEmptyBuffersAreRefused) {
    chain::Start();
    Recorder rec;
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, SynthIn(), rec.Callback(), rec.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // The pattern shows up any byte written through the zero-length header, whose data pointer is
    // valid.
    char guard[4] = {0x55, 0x55, 0x55, 0x55};
    MIDIHDR empty{};
    empty.lpData = guard;
    empty.dwBufferLength = 0;
    ASSERT_EQ(midiInPrepareHeader(in, &empty, sizeof empty), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInAddBuffer(in, &empty, sizeof empty), MMSYSERR_INVALPARAM);
    EXPECT_FALSE(empty.dwFlags & MHDR_INQUEUE);

    char data[16] = {};
    MIDIHDR hdr{};
    hdr.lpData = data;
    hdr.dwBufferLength = sizeof data;
    ASSERT_EQ(midiInPrepareHeader(in, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(in, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    // A timing clock inside the SysEx message passes it on at once (the driver hands over
    // input at message boundaries) and does not end it.
    zel::hw::MachineHardware().card(0).mpu()->Feed({0xF0, 0x07, 0x21, 0xF8});
    // The clock F8 follows the three SysEx bytes, so its arrival means they have been stored. The
    // buffer must still be open then, with no error reported.
    ASSERT_TRUE(chain::WaitUntil([&] { return rec.Params(MIM_DATA).size() == 1; }));
    EXPECT_EQ(rec.Params(MIM_DATA), (std::vector<DWORD_PTR>{0xF8}));
    EXPECT_EQ(hdr.dwBytesRecorded, 3u);
    EXPECT_TRUE(rec.Params(MIM_LONGERROR).empty());
    ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
    EXPECT_EQ(rec.Params(MIM_LONGERROR),
              (std::vector<DWORD_PTR>{reinterpret_cast<DWORD_PTR>(&hdr)}));
    EXPECT_EQ(hdr.dwBytesRecorded, 3u);
    EXPECT_TRUE(hdr.dwFlags & MHDR_DONE);
    EXPECT_EQ(std::vector<char>(guard, guard + 4), std::vector<char>(4, 0x55));
    // No reset is needed before closing: the empty buffer was never queued and the stop has
    // returned the other.
    for (MIDIHDR* h : {&empty, &hdr}) midiInUnprepareHeader(in, h, sizeof *h);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
}

TEST(TessvoxAux, CapabilitiesAndVolume) {
    chain::Start();
    ASSERT_EQ(auxGetNumDevs(), 1u);
    AUXCAPSW caps{};
    ASSERT_EQ(auxGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(caps.szPname), u"QVS Velt Series Auxiliary 1");
    EXPECT_EQ(caps.wPid, 32);
    // The low word is the left channel and the high word the right. Different halves would show a
    // swapped or dropped channel, and the exact value must come back unrounded.
    ASSERT_EQ(auxSetVolume(0, 0x12345678), MMSYSERR_NOERROR);
    DWORD volume = 0;
    ASSERT_EQ(auxGetVolume(0, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x12345678u);
}

}  // namespace
