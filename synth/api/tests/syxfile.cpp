// The SysEx dump file of a synth bank: its bytes for a small bank, a missing sample file, and
// a dump played through WinMM into a second card's synthesizer, which then holds the same
// objects and sample bytes as the first.
#include <afxwin.h>
#include <zelcom32.h>
#include <zelsysex.h>

#include <cstdlib>

#include "frame.h"
#include "library.h"
#include "riff.h"
#include "zel/testing.h"
#include "zel/testing_gtest.h"

namespace {

using namespace riff;
using library::StartLibrary;
using library::Synth;
using zel::hw::SynthObject;

Bytes Program(uint16_t id) {
    Bytes b{3, 0, uint8_t(id), uint8_t(id >> 8), 56, 0};
    const char name[16] = "Dumped";
    b.insert(b.end(), name, name + 16);
    const uint8_t body[] = {0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x7F, 0x00,
                            0x00, 0x2F, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x0A,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0xC0, 0x04, 0x00, 0x00,
                            0xC1, 0x0A, 0x11, 0x00, 0x60, 0x00, 0x00, 0x0D, 0x00, 0x00, 0xE0, 0x0A,
                            0x1A, 0x00, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00};
    b.insert(b.end(), body, body + sizeof body);
    return b;
}

void StereoFile(const std::string& name) {
    std::string command = "sox -r 22050 -n -b 16 -c 2 " + Host(name).string() +
                          " synth 3000s sine 300 sine 500 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(SyxFile, AOneProgramBankIsOneFrameAndAMissingSampleLeavesItsHeader) {
    StartLibrary(1);
    Bytes program = Program(5);
    ASSERT_EQ(ZelcomInsertProgramInSynthBank(0, program.data(), 5), 0u);
    ASSERT_EQ(ZelcomCreateSYXFileOfCurrentBank(0, Win("one.syx").c_str()), 0u);
    Bytes expected(6 + Pack7Size(78));
    BuildSysexFrame(SX_WRITE_OBJECT, program.data(), 78, expected.data());
    EXPECT_EQ(ReadHost(Host("one.syx")), expected);
    EXPECT_EQ(expected.size(), 96u);

    // A sample whose file is gone, the substitute declined: its header frame only.
    StereoFile("gone.wav");
    DWORD samples = 0;
    ASSERT_EQ(ZelcomLoadSampleFile(0, Win("gone.wav").c_str(), 60, 0, 0, 6, &samples, nullptr), 0u);
    std::filesystem::remove(Host("gone.wav"));
    std::vector<std::string> boxes;
    zel::user::testing::SetModalHandler([&](HWND box) {
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        boxes.push_back(text);
        PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_EQ(ZelcomCreateSYXFileOfCurrentBank(0, Win("gone.syx").c_str()), 0u);
    zel::user::testing::SetModalHandler(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>(
                         2,
                         "The file gone.wav cannot be found. Please select a substitute .WAV "
                         "file in the next dialog."));
    Bytes dump = ReadHost(Host("gone.syx"));
    EXPECT_EQ(std::count(dump.begin(), dump.end(), 0xF0), 2 + 2 + 2);  // headers, keymaps, programs
    EXPECT_EQ(dump.size(),
              2 * (6 + Pack7Size(46)) + 2 * (6 + Pack7Size(28)) + 96 + 6 + Pack7Size(130));

    // A file that cannot be created: 112 before anything is asked.
    boxes.clear();
    EXPECT_EQ(ZelcomCreateSYXFileOfCurrentBank(0, "C:\\NOFOLDER\\x.syx"), 112u);
    EXPECT_EQ(ZelcomCreateSYXFileOfCurrentBank(0, ""), 112u);
    EXPECT_EQ(ZelcomCreateSYXFileOfCurrentBank(2, Win("x.syx").c_str()), 114u);
    EXPECT_TRUE(boxes.empty());
}

TEST(SyxFile, ADumpPlayedIntoASecondCardGivesTheSameObjectsAndSamples) {
    StartLibrary(2);
    StereoFile("take.wav");
    DWORD samples = 0, keymaps = 0;
    ASSERT_EQ(ZelcomLoadSampleFile(0, Win("take.wav").c_str(), 60, 0, 0, 7, &samples, &keymaps),
              0u);
    ASSERT_EQ(ZelcomCreateSYXFileOfCurrentBank(0, Win("take.syx").c_str()), 0u);
    Bytes dump = ReadHost(Host("take.syx"));
    const size_t from = Synth(0).ramObject(SynthObject::Program, 7) ? 0 : 1, to = 1 - from;
    ASSERT_FALSE(Synth(to).ramObject(SynthObject::Program, 7));

    // The other card's synthesizer output: a main synthesizer output that the library's
    // first synthesizer does not use.
    MIDIOUTCAPSA mine{};
    ASSERT_EQ(ZelcomGetMainSynthOutputCaps(0, &mine), MMSYSERR_NOERROR);
    UINT second = UINT(-1);
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPSA caps{};
        if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR &&
            std::string(caps.szPname).rfind("QVS Velt Main Synth Out", 0) == 0 &&
            std::string(caps.szPname) != mine.szPname)
            second = id;
    }
    ASSERT_NE(second, UINT(-1));
    HMIDIOUT out = NULL;
    ASSERT_EQ(midiOutOpen(&out, second, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    for (size_t at = 0; at < dump.size(); at += 4096) {
        MIDIHDR header{};
        header.lpData = reinterpret_cast<LPSTR>(dump.data() + at);
        header.dwBufferLength = DWORD(std::min<size_t>(4096, dump.size() - at));
        ASSERT_EQ(midiOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
        ASSERT_EQ(midiOutLongMsg(out, &header, sizeof header), MMSYSERR_NOERROR);
        ASSERT_TRUE(chain::WaitUntil([&] { return (header.dwFlags & MHDR_DONE) != 0; }, 60000));
        midiOutUnprepareHeader(out, &header, sizeof header);
    }
    midiOutClose(out);
    ASSERT_TRUE(chain::WaitUntil(
        [&] { return Synth(to).ramObject(SynthObject::Program, 7).has_value(); }, 60000));

    for (uint16_t id : {uint16_t(samples), uint16_t(samples >> 16)}) {
        EXPECT_TRUE(Synth(to).ramSample(id).has_value());
        EXPECT_EQ(Synth(to).ramSample(id), Synth(from).ramSample(id));
        EXPECT_EQ(Synth(to).ramObject(SynthObject::SampleHeader, id),
                  Synth(from).ramObject(SynthObject::SampleHeader, id));
    }
    for (uint16_t id : {uint16_t(keymaps), uint16_t(keymaps >> 16)})
        EXPECT_EQ(Synth(to).ramObject(SynthObject::Keymap, id),
                  Synth(from).ramObject(SynthObject::Keymap, id));
    EXPECT_EQ(Synth(to).ramObject(SynthObject::Program, 7),
              Synth(from).ramObject(SynthObject::Program, 7));
}

}  // namespace
