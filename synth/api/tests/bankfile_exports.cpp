// The bank-file exports and the bank download behind them, through the whole chain: a synth
// bank saved and opened again (into a scratch bank and back into the synthesizer), failed
// saves, and the bad input of the file exports.
#include <afxwin.h>
#include <zelcom32.h>

#include <cstdlib>

#include "frame.h"
#include "library.h"
#include "riff.h"
#include "zel/drive_space.h"
#include "zel/testing.h"
#include "zel/testing_gtest.h"

namespace {

using namespace riff;
using library::StartLibrary;
using library::Synth;
using zel::hw::SynthObject;

// The boxes shown meanwhile, each answered with OK.
struct Boxes {
    // Public, so that a test can empty the list between two steps and check the second alone.
    std::vector<std::string> texts;
    Boxes() {
        // The handler holds a pointer to this object; the destructor removes it before the list
        // goes away. While the object lives, a box cannot block the test, as OK is posted to it.
        zel::user::testing::SetModalHandler([this](HWND box) {
            char text[512] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            texts.push_back(text);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        });
    }
    ~Boxes() { zel::user::testing::SetModalHandler(nullptr); }
};

TEST(BankFileExports, ASynthBankSavedOpensAgainIntoEitherBank) {
    StartLibrary();
    // A mono 8-bit file of 500 samples at 22050 Hz. The host path is for the tool; the library
    // later gets the same file by its Windows path.
    std::string command =
        "sox -r 22050 -n -b 8 -c 1 " + Host("m.wav").string() + " synth 500s sine 300 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    DWORD samples = 0;
    // The call hands back the new sample's id, which the rest of the test uses to find it. The
    // program it makes is looked up further down as number 9.
    ASSERT_EQ(ZelcomLoadSampleFile(0, Win("m.wav").c_str(), 60, 0, 0, 9, &samples, nullptr), 0u);
    // A copy of the sample's bytes, needed because the synthesizer is reset twice before they are
    // compared again.
    const std::vector<uint8_t> sample = *Synth().ramSample(uint16_t(samples));

    ASSERT_EQ(ZelcomSaveSynthBankToZelvanorBankFile(0, Win("mine.zbf").c_str(), 1), 0u);
    // Loading the sample changed the bank; the save brings it back to unchanged and gives the bank
    // the file's name.
    EXPECT_FALSE(ZelcomIsSynthBankDirty(0));
    char name[MAX_PATH] = {};
    ZelcomGetCurrentBankName(0, name, sizeof name);
    EXPECT_EQ(std::string(name), Win("mine.zbf"));

    ASSERT_EQ(ZelcomOpenZelvanorBankFileIntoScratchBank(0, Win("mine.zbf").c_str()), 0u);
    EXPECT_EQ(ZelcomGetNumberOfProgramsInScratchBank(0), 1u);
    // 22 bytes of head and 24 of data, as the header was saved.
    EXPECT_EQ(ZelcomGetSizeOfSampleHdrInScratchBank(0, samples), 46u);
    char file[MAX_PATH] = {};
    EXPECT_EQ(ZelcomGetSampleFileNameInScratchBank(0, samples, file, sizeof file), 0u);
    EXPECT_EQ(std::string(file), Win("m.wav"));

    // Into the synthesizer: reset, then the whole bank goes back, the sample from its file.
    ASSERT_EQ(ZelcomOpenZelvanorBankFileIntoSynthBank(0, Win("mine.zbf").c_str()), 0u);
    EXPECT_EQ(Synth().ramSample(uint16_t(samples)), std::optional<std::vector<uint8_t>>(sample));
    EXPECT_TRUE(Synth().ramObject(SynthObject::Program, 9).has_value());
    // The program is a 22-byte head with 56 bytes behind it.
    EXPECT_EQ(ZelcomGetSizeOfProgramInSynthBank(0, 9), 78u);
    EXPECT_FALSE(ZelcomIsSynthBankDirty(0));

    // The scratch bank copied in whole: the same download, and the bank counts as changed.
    ZelcomResetSynth(0);
    // Makes sure that the reset really removed the sample. Otherwise the check after the copy
    // could pass on what the earlier download had left.
    ASSERT_FALSE(Synth().ramSample(uint16_t(samples)).has_value());
    ASSERT_EQ(ZelcomCopyEntireScratchBankToSynthBank(0, 0), 0u);
    EXPECT_EQ(Synth().ramSample(uint16_t(samples)), std::optional<std::vector<uint8_t>>(sample));
    EXPECT_TRUE(ZelcomIsSynthBankDirty(0));
    // The name travels with the scratch bank, which was opened from that file.
    ZelcomGetCurrentBankName(0, name, sizeof name);
    EXPECT_EQ(std::string(name), Win("mine.zbf"));
}

TEST(BankFileExports, AFullDiskKeepsTheOldFileAndAReadOnlyFileSaysNothing) {
    StartLibrary();
    Boxes boxes;
    // Saves the bank as it stands after the start, for a small file whose bytes must survive the
    // failures below.
    ASSERT_EQ(ZelcomSaveScratchBankToZelvanorBankFile(0, Win("old.zbf").c_str(), 0), 0u);
    const Bytes old = ReadHost(Host("old.zbf"));
    // The smallest set-up that counts as a program here: type 3 and a length of 56, which with the
    // head makes the 78 bytes. Its id bytes stay 0, as the target id is passed separately.
    std::vector<BYTE> program(78, 0);
    program[0] = 3;
    program[4] = 56;
    // 512 programs of 78 bytes are 39,936 bytes, about twice the space that the drive is given
    // next.
    for (DWORD id = 0; id < 512; ++id) ZelcomInsertProgramInScratchBank(0, program.data(), id);
    zel::files::SetDriveFreeSpace('C', 20000);
    EXPECT_EQ(ZelcomSaveScratchBankToZelvanorBankFile(0, Win("old.zbf").c_str(), 0), 112u);
    // Lifted before the read-only part, so that those saves fail for the file's attribute and not
    // for lack of room.
    zel::files::ClearDriveFreeSpace('C');
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Destination disk drive is full."});
    EXPECT_EQ(ReadHost(Host("old.zbf")), old);

    boxes.texts.clear();
    SetFileAttributesA(Win("old.zbf").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ZelcomSaveScratchBankToZelvanorBankFile(0, Win("old.zbf").c_str(), 0), 112u);
    EXPECT_EQ(ZelcomSaveSynthBankToZelvanorBankFile(0, Win("old.zbf").c_str(), 0), 112u);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(ReadHost(Host("old.zbf")), old);
}

TEST(BankFileExports, BadInputOfTheFileExports) {
    StartLibrary();
    Boxes boxes;
    // Long enough for the 264-byte header, so it is the wrong opening bytes that give 117.
    WriteHost(Host("junk.zbf"), Bytes(300, 'j'));
    Bytes cut = ReadHost(Host("junk.zbf"));
    // With the right opening bytes and version 0x0102 the header is accepted. The program offset
    // then points behind the 300 bytes, and the result is 118 instead of 117.
    memcpy(cut.data(), "ZELVANOR\0\0", 10);
    cut[64] = 0x02;
    cut[65] = 0x01;
    cut[68] = 1;     // one program
    cut[80] = 0xF0;  // far beyond the end
    cut[81] = 0x10;
    WriteHost(Host("cut.zbf"), cut);
    std::filesystem::create_directories(Host("folder"));
    const std::string missing = Win("missing.zbf"), junk = Win("junk.zbf"),
                      damaged = Win("cut.zbf");
    // The calls are stored and run in the loop, under the name of their case. Where two arguments
    // are bad, the result tells which is checked first: a bad bank number with a missing file
    // gives 115, and a bad synth or bank with a null program gives 114 or 115, not 135.
    struct Case {
        const char* what;
        std::function<DWORD()> call;
        DWORD result;
    } cases[] = {
        {"open null", [] { return ZelcomOpenZelvanorBankFileIntoScratchBank(0, nullptr); }, 116},
        {"open empty", [] { return ZelcomOpenZelvanorBankFileIntoScratchBank(0, ""); }, 116},
        {"open missing",
         [&] { return ZelcomOpenZelvanorBankFileIntoScratchBank(0, missing.c_str()); }, 116},
        {"open a folder",
         [&] { return ZelcomOpenZelvanorBankFileIntoScratchBank(0, Win("folder").c_str()); }, 116},
        {"open junk", [&] { return ZelcomOpenZelvanorBankFileIntoScratchBank(0, junk.c_str()); },
         117},
        {"open damaged",
         [&] { return ZelcomOpenZelvanorBankFileIntoScratchBank(0, damaged.c_str()); }, 118},
        {"open bad bank",
         [&] { return ZelcomOpenZelvanorBankFileIntoScratchBank(1, missing.c_str()); }, 115},
        {"open missing into the synth",
         [&] { return ZelcomOpenZelvanorBankFileIntoSynthBank(0, missing.c_str()); }, 116},
        {"open bad synth",
         [&] { return ZelcomOpenZelvanorBankFileIntoSynthBank(1, missing.c_str()); }, 114},
        {"save null", [] { return ZelcomSaveScratchBankToZelvanorBankFile(0, nullptr, 0); }, 112},
        {"save empty", [] { return ZelcomSaveSynthBankToZelvanorBankFile(0, "", 0); }, 112},
        {"save missing folder",
         [] { return ZelcomSaveSynthBankToZelvanorBankFile(0, "C:\\NO\\x.zbf", 0); }, 112},
        {"save onto a folder",
         [&] { return ZelcomSaveScratchBankToZelvanorBankFile(0, Win("folder").c_str(), 0); }, 112},
        {"save bad bank", [] { return ZelcomSaveScratchBankToZelvanorBankFile(5, "C:\\x.zbf", 0); },
         115},
        {"save bad synth", [] { return ZelcomSaveSynthBankToZelvanorBankFile(5, "C:\\x.zbf", 0); },
         114},
        {"dump null", [] { return ZelcomCreateSYXFileOfCurrentBank(0, nullptr); }, 112},
        {"copy bad synth", [] { return ZelcomCopyEntireScratchBankToSynthBank(1, 0); }, 114},
        {"copy bad bank", [] { return ZelcomCopyEntireScratchBankToSynthBank(0, 1); }, 115},
        {"transfer null",
         [] { return ZelcomTransferProgramFromScratchBankToSynth(0, 0, 5, nullptr, 78); }, 135},
        {"transfer bad synth",
         [] { return ZelcomTransferProgramFromScratchBankToSynth(1, 0, 5, nullptr, 78); }, 114},
        {"transfer bad bank",
         [] { return ZelcomTransferProgramFromScratchBankToSynth(0, 1, 5, nullptr, 78); }, 115},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.result);
    }
    // None of these failures may show a box; a program calling the exports gets the result code
    // alone.
    EXPECT_TRUE(boxes.texts.empty());

    // Program blocks that are not whole programs within one frame, and targets out of range.
    Bytes program(78, 0);
    program[0] = 3;
    program[4] = 56;
    // The size passed to the call is kept apart from the block's real length, so that the two can
    // disagree: a size of 77 is refused for a program that its own length field makes 22 + 56 =
    // 78. The target 0x10200 has 512 in its low 16 bits, so it is out of range even when cut to a
    // WORD.
    struct Block {
        const char* what;
        Bytes block;
        DWORD size, target, result;
    } blocks[] = {
        {"short", Bytes(25, 3), 25, 5, 135},
        {"size not its length", program, 77, 5, 135},
        {"a keymap", Bytes{1, 0, 0, 0, 56, 0}, 78, 5, 135},
        {"above a frame", Bytes(3600, 3), 3600, 5, 135},
        {"target 512", program, 78, 512, 134},
        {"target's low 16 bits", program, 78, 0x10200, 134},
    };
    for (Block& b : blocks) {
        SCOPED_TRACE(b.what);
        // Pads a block up to the size it claims, so the call cannot read past the buffer: the
        // keymap has 6 bytes but claims 78. Longer blocks keep their length.
        b.block.resize(std::max<size_t>(b.block.size(), b.size));
        EXPECT_EQ(
            ZelcomTransferProgramFromScratchBankToSynth(0, 0, b.target, b.block.data(), b.size),
            b.result);
    }
    // Each refusal must come before anything is sent, so the synthesizer still has no program.
    EXPECT_EQ(ZelcomGetNumberOfProgramsInSynth(0), 0u);
}

}  // namespace
