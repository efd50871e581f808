// The SysEx dump file of a synth bank: its bytes for a small bank, a missing sample file, and
// a dump played through WinMM into a second card's synthesizer, which then holds the same
// objects and sample bytes as the first, and the substitute chosen for a sample file that is
// gone, in the dump and in a bank download.
#include <afxwin.h>
#include <zelcom32.h>
#include <zelsysex.h>

#include <cstdlib>

#include "frame.h"
#include "library.h"
#include "riff.h"
#include "zel/filedialog_testing.h"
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

// An owner window for the library, and the script that answers the missing-file question
// with OK and the wave-file dialog with the file `choose`, checking what the dialog offers.
struct SubstituteScript {
    HWND owner = nullptr;
    std::vector<std::string> boxes;
    std::vector<std::u16string> prefilled;  // the name each dialog showed at first
    std::u16string choose;

    explicit SubstituteScript(const char16_t* chosen) : choose(chosen) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "SubstituteOwner";
        RegisterClassA(&wc);
        owner = CreateWindowExA(0, "SubstituteOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                nullptr, nullptr, nullptr, nullptr);
        ZelcomSetOwner(1, owner);
        zel::user::testing::SetModalHandler([this](HWND modal) { Answer(modal); });
    }
    ~SubstituteScript() {
        zel::user::testing::SetModalHandler(nullptr);
        DestroyWindow(owner);
    }

    void Answer(HWND modal) {
        using namespace zel::comdlg::testing;
        if (IsFileDialog(modal)) {
            EXPECT_EQ(GetWindow(modal, GW_OWNER), owner);
            char title[100] = {};
            GetWindowTextA(modal, title, sizeof title);
            EXPECT_STREQ(title, "Load WAV File");
            EXPECT_EQ(FileTypes(modal),
                      (std::vector<std::u16string>{u"WAV Files (*.WAV)", u"All Files (*.*)"}));
            prefilled.push_back(TypedName(modal));
            TypeFileName(modal, choose);
            PressOk(modal);
            EXPECT_TRUE(FileDialogEnded(modal));
            return;
        }
        char text[512] = {};
        GetDlgItemTextA(modal, 0xFFFF, text, sizeof text);
        boxes.push_back(text);
        PostMessageA(modal, WM_COMMAND, IDOK, 0);
    }
};

const char kMovedQuestion[] =
    "The file moved.wav cannot be found. Please select a substitute .WAV file in the next "
    "dialog.";

// Moves C:\TEMP\moved.wav to C:\Elsewhere.
void MoveSampleFile() {
    const auto elsewhere = zel::machine().DriveC() / "Elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::rename(Host("moved.wav"), elsewhere / "moved.wav");
}

// A sample file that is gone, answered OK: the wave-file dialog, owned by the owner window,
// offers WAV files under its own title with an empty name; the file chosen there stands in for
// the missing one, and its folder answers the other channel of the same file without a second
// question. The dump is then the one the original file gave.
TEST(SyxFile, AChosenSubstituteStandsInForAMissingSampleFile) {
    StartLibrary(1);
    StereoFile("moved.wav");
    DWORD samples = 0;
    ASSERT_EQ(ZelcomLoadSampleFile(0, Win("moved.wav").c_str(), 60, 0, 0, 6, &samples, nullptr),
              0u);
    ASSERT_EQ(ZelcomCreateSYXFileOfCurrentBank(0, Win("before.syx").c_str()), 0u);
    const Bytes before = ReadHost(Host("before.syx"));
    EXPECT_GT(before.size(), 2 * 3000 * 2u) << "both channels' sample data";

    MoveSampleFile();
    SubstituteScript script(u"C:\\Elsewhere\\moved.wav");
    ASSERT_EQ(ZelcomCreateSYXFileOfCurrentBank(0, Win("after.syx").c_str()), 0u);
    EXPECT_EQ(script.boxes, std::vector<std::string>{kMovedQuestion});
    EXPECT_EQ(script.prefilled, std::vector<std::u16string>{u""});
    EXPECT_EQ(ReadHost(Host("after.syx")), before);
}

// The download of a bank file asks the same question for a sample file that is gone; its
// dialog starts at the missing file's name, and the file chosen is what the synthesizer gets,
// for both channels.
TEST(SyxFile, ADownloadTakesTheSubstituteChosenByName) {
    StartLibrary(1);
    StereoFile("moved.wav");
    DWORD samples = 0;
    ASSERT_EQ(ZelcomLoadSampleFile(0, Win("moved.wav").c_str(), 60, 0, 0, 6, &samples, nullptr),
              0u);
    const uint16_t left = uint16_t(samples), right = uint16_t(samples >> 16);
    const auto leftBytes = Synth().ramSample(left), rightBytes = Synth().ramSample(right);
    ASSERT_TRUE(leftBytes && rightBytes);
    ASSERT_EQ(ZelcomSaveSynthBankToZelvanorBankFile(0, Win("bank.zbf").c_str(), 0), 0u);
    ZelcomResetSynth(0);
    ASSERT_FALSE(Synth().ramSample(left));

    MoveSampleFile();
    SubstituteScript script(u"C:\\Elsewhere\\moved.wav");
    ASSERT_EQ(ZelcomOpenZelvanorBankFileIntoSynthBank(0, Win("bank.zbf").c_str()), 0u);
    EXPECT_EQ(script.boxes, std::vector<std::string>{kMovedQuestion});
    EXPECT_EQ(script.prefilled, std::vector<std::u16string>{u"moved.wav"});
    EXPECT_EQ(Synth().ramSample(left), leftBytes);
    EXPECT_EQ(Synth().ramSample(right), rightBytes);
}

}  // namespace
