// The SysEx transport and the audition thru through WinMM on the whole chain: tessvox, the
// kernel driver and the card with its synthesizer, on the virtual clock.
#include <zelcom.h>
#include <zelsysex32.h>

#include <cstring>

#include "chain.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Looks the port up by its full name, since device numbers depend on what else is installed.
// ADD_FAILURE is used because a fatal assertion cannot return from a function with a result; the
// test goes on with device 0 but has already failed.
UINT FindOut(const char* name) {
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPSA caps{};
        if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && std::strcmp(caps.szPname, name) == 0)
            return id;
    }
    ADD_FAILURE() << "no MIDI out " << name;
    return 0;
}

UINT FindIn(const char* name) {
    for (UINT id = 0; id < midiInGetNumDevs(); ++id) {
        MIDIINCAPSA caps{};
        if (midiInGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && std::strcmp(caps.szPname, name) == 0)
            return id;
    }
    ADD_FAILURE() << "no MIDI in " << name;
    return 0;
}

// Gives direct access to the synthesizer model on the card, so tests can set faults and delays or
// inspect its state without sending SysEx.
zel::hw::Synthesizer& Synth() {
    return zel::hw::MachineHardware().card(0).mpu()->synth();
}

// The synthesizer's ports opened as the synth-bank API opens them.
struct Transport {
    HMIDIOUT out = nullptr;
    HMIDIIN in = nullptr;
    // The buffers and headers are members so that they outlive each call: WinMM keeps pointers to
    // them while they are queued.
    BYTE receive[SYSEX_BUFFER_SIZE] = {};
    BYTE send[SYSEX_BUFFER_SIZE] = {};
    MIDIHDR outHeader{}, inHeader{};

    // The chain must run before the ports can be found. A constructor cannot hold fatal
    // assertions, hence EXPECT.
    Transport() {
        chain::Start();
        EXPECT_EQ(midiOutOpen(&out, FindOut("QVS Velt Main Synth Out 1"), reinterpret_cast<DWORD_PTR>(&midiOutputHandler),
                              0, CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        EXPECT_EQ(midiInOpen(&in, FindIn("QVS Velt Main Synth In 1"), reinterpret_cast<DWORD_PTR>(&midiInputHandler), 0,
                             CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
    }
    // Each reset comes before its close because WinMM refuses to close a device that still holds
    // buffers, and it must give them back before the members go away.
    ~Transport() {
        midiInReset(in);
        midiInClose(in);
        midiOutReset(out);
        midiOutClose(out);
    }
    // Runs one transaction with fresh headers, so no flags or byte counts remain from the last
    // one. There is a single input header, so expected may be 0 or 1, and the frame must fit the
    // 4,100-byte send buffer.
    DWORD Run(const Bytes& frame, WORD expected, DWORD timeout = 2000) {
        std::memcpy(send, frame.data(), frame.size());
        outHeader = {};
        outHeader.lpData = reinterpret_cast<LPSTR>(send);
        outHeader.dwBufferLength = static_cast<DWORD>(frame.size());
        inHeader = {};
        inHeader.lpData = reinterpret_cast<LPSTR>(receive);
        inHeader.dwBufferLength = sizeof receive;
        SysexTransaction t = {expected, 0, in, &inHeader};
        DWORD r = SendRecvSysex(out, &outHeader, &t, timeout);
        received = t.received;
        return r;
    }
    Bytes Reply() const { return Bytes(receive, receive + inHeader.dwBytesRecorded); }
    WORD received = 0;
};

// A command without a payload is 6 bytes long, five for the head and one for F7, so 8 bytes are
// enough.
Bytes Frame(BYTE command) {
    BYTE f[8];
    return Bytes(f, f + BuildSysexFrame(command, nullptr, 0, f));
}

TEST(SysexTransport, ARequestGetsItsReply) {
    Transport t;
    ASSERT_EQ(t.Run(Frame(SX_VERSION), 1), 0u);
    EXPECT_EQ(t.received, 1);
    Bytes reply = t.Reply();
    // The 6 bytes of VersionInfo pack to 7, and 5 head bytes and the closing F7 make 13.
    ASSERT_EQ(reply.size(), 13u);
    VersionInfo v{};
    Unpack7(reply.data() + 5, 7, reinterpret_cast<BYTE*>(&v), sizeof v);
    EXPECT_EQ(v.Firmware, 0x0101);
    EXPECT_EQ(reply.back(), 0xF7);

    // A write waits for nothing; with neither request nor replies the call returns at once.
    BYTE frame[64];
    // A keymap block without elements: the 22-byte header with id 200 and Length 2, then the low
    // and high key.
    Bytes keymap(24, 0);
    keymap[0] = OBJECT_KEYMAP;
    keymap[2] = 200;
    keymap[4] = 2;
    ASSERT_EQ(t.Run(Bytes(frame, frame + BuildSysexFrame(SX_WRITE_OBJECT, keymap.data(), 24, frame)), 0), 0u);
    EXPECT_EQ(t.received, 0);
    // No reply confirms a write, so the test polls the synthesizer's memory until the keymap
    // appears.
    ASSERT_TRUE(chain::WaitUntil([] { return Synth().ramObject(zel::hw::SynthObject::Keymap, 200).has_value(); }));
    SysexTransaction none = {0, 0, t.in, nullptr};
    EXPECT_EQ(SendRecvSysex(t.out, nullptr, &none, 2000), 0u);
}

TEST(SysexTransport, NoReplyTimesOutAtTheTimeOut) {
    Transport t;
    zel::hw::SynthFaults faults;
    faults.noReply = true;
    Synth().SetFaults(faults);
    DWORD before = GetTickCount();
    EXPECT_EQ(t.Run(Frame(SX_VERSION), 1), SYSEX_TIMED_OUT);
    DWORD elapsed = GetTickCount() - before;
    EXPECT_GE(elapsed, 2001u);
    EXPECT_LE(elapsed, 2100u);  // the clean-up's resets run on the card's clock too
    EXPECT_EQ(t.received, 0);
    // The time-out reset returned the buffer; the next transaction starts afresh.
    EXPECT_EQ(t.Run(Frame(SX_VERSION), 1, 70000 /* low 16 bits: 4464 ms */), SYSEX_TIMED_OUT);
}

TEST(SysexTransport, TheTimeOutCountsFromTheEndOfTheRequest) {
    Transport t;
    // The two delays lie 100 ms either side of the 2,000 ms time-out.
    for (auto [delay, result] : {std::pair{1900u, 0u}, std::pair{2100u, DWORD(SYSEX_TIMED_OUT)}}) {
        zel::hw::SynthSettings settings;
        settings.answerDelayMs = delay;
        Synth().Configure(settings);
        EXPECT_EQ(t.Run(Frame(SX_VERSION), 1), result) << delay;
    }
    // The late reply is counted but not seen: the next transaction starts again at 0.
    Sleep(300);
    // Default settings replace the 2,100 ms delay, which would make this transaction time out too.
    zel::hw::SynthSettings settings;
    Synth().Configure(settings);
    EXPECT_EQ(t.Run(Frame(SX_VERSION), 1), 0u);
    EXPECT_EQ(t.Reply().size(), 13u);
}

TEST(SysexTransport, TheFirstFailureIsTheResult) {
    Transport t;
    // The null input handle gives error 5, and the time-out adds its own bit, 0x8000, so the
    // expected result is 0x8005.
    SysexTransaction bad = {1, 0, nullptr, &t.inHeader};
    BYTE data[16];
    t.inHeader = {};
    t.inHeader.lpData = reinterpret_cast<LPSTR>(data);
    t.inHeader.dwBufferLength = sizeof data;
    // No input: every input call fails with an invalid handle, and nothing comes in time.
    EXPECT_EQ(SendRecvSysex(t.out, nullptr, &bad, 10), MMSYSERR_INVALHANDLE | SYSEX_TIMED_OUT);
}

LRESULT CALLBACK Record(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// A window procedure gets no pointer to the test, so what it sees goes into globals.
std::vector<std::pair<WPARAM, LPARAM>> g_programChanges;
UINT g_programChangeMessage;
LRESULT CALLBACK Record(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == g_programChangeMessage) g_programChanges.push_back({wp, lp});
    return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST(SysexAudition, ExternalInputIsMovedToTheChosenChannel) {
    Transport t;
    // The string must match the sender's exactly, because Windows gives the same message number
    // only for the same string.
    g_programChangeMessage = RegisterWindowMessageA("Midi Program Change");
    WNDCLASSA wc{};
    wc.lpfnWndProc = Record;
    wc.lpszClassName = "AuditionWatcher";
    ASSERT_TRUE(RegisterClassA(&wc));
    // An ordinary top-level window, though never shown, since broadcast messages do not reach
    // message-only windows.
    HWND watcher = CreateWindowExA(0, "AuditionWatcher", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_TRUE(watcher);

    HMIDIIN audition = nullptr;
    ASSERT_EQ(midiInOpen(&audition, FindIn("QVS Velt External MIDI In 1"),
                         reinterpret_cast<DWORD_PTR>(&midiAuditionHandler), 0, CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(audition), MMSYSERR_NOERROR);
    SetAuditionOutput(t.out);
    SetRechannelizeChannel(16);
    SetRechannelizeChannel(17);  // outside 0-16: ignored
    // A note-on for channel index 3, which must arrive at index 15: 0x93 becomes 0x9F. The
    // trailing 0xFE is a real-time byte and belongs to no channel.
    chain::Dsp().FeedExternalIn({0x93, 0x3C, 0x40, 0xFE});
    ASSERT_TRUE(chain::WaitUntil([] { return Synth().channel(15).heldNotes.count(0x3C) == 1; }));
    EXPECT_TRUE(Synth().channel(3).heldNotes.empty());

    SetRechannelizeChannel(1);
    chain::Dsp().FeedExternalIn({0xC9, 0x05});
    ASSERT_TRUE(chain::WaitUntil([] { return Synth().channel(0).program == 5; }));
    MSG msg;
    // Posted messages reach the window procedure only when this thread dispatches them, so the
    // wait itself pumps the queue.
    ASSERT_TRUE(chain::WaitUntil([&] {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        return !g_programChanges.empty();
    }));
    // Exactly one message is expected, with program 5 and channel 1; the message counts channels
    // from 1, the synthesizer model from 0.
    EXPECT_EQ(g_programChanges, (std::vector<std::pair<WPARAM, LPARAM>>{{5, 1}}));

    // Switched off, nothing passes.
    EnableAudition(0);
    chain::Dsp().FeedExternalIn({0x90, 0x40, 0x40});
    // A missing note cannot be polled for, so the test gives it 50 ms to turn up.
    Sleep(50);
    EXPECT_TRUE(Synth().channel(0).heldNotes.empty());
    // The switch belongs to the whole DLL, not to a port, so it is turned on again for later
    // tests.
    EnableAudition(1);

    // The audition input stops first, before the destructor of t closes the output it plays to.
    midiInReset(audition);
    midiInClose(audition);
    DestroyWindow(watcher);
}

}  // namespace
