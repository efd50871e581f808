// Samples from WAV files into the synthesizer through the library's exports, over WinMM,
// tessvox, the kernel driver and the card, on the virtual clock: the bytes the synthesizer
// stores against libsndfile's reading of each channel, and the blocks that play them.
#include <afxwin.h>
#include <sndfile.h>
#include <zelcom32.h>

#include <cstdlib>

#include "frame.h"
#include "library.h"
#include "riff.h"
#include "zel/testing_gtest.h"

namespace {

using namespace riff;
using library::StartLibrary;
using library::Synth;
using zel::hw::SynthObject;

// The bytes that reached the synthesizer's port so far, once the output has passed them on.
size_t Wire() {
    // Output is passed on by other threads, so a count taken at once could miss bytes still on
    // their way and make a later comparison meaningless.
    Sleep(50);
    return zel::hw::MachineHardware().card(0).mpu()->tap().size();
}

// An object that the synthesizer's RAM does not hold comes back as an empty vector, so check the
// size before indexing into the result.
Bytes Block(SynthObject type, uint16_t id) {
    auto b = Synth().ramObject(type, id);
    return b ? Bytes(b->begin(), b->end()) : Bytes{};
}
// The name occupies bytes 6 to 21 and has no terminator when all 16 are used, hence strnlen. A
// block under 22 bytes gives an empty string.
std::string Name(const Bytes& block) {
    return block.size() >= 22 ? std::string(reinterpret_cast<const char*>(&block[6]),
                                            strnlen(reinterpret_cast<const char*>(&block[6]), 16))
                              : "";
}
// Low byte first: A0 0F 00 00 reads as 4,000. The top byte is widened to unsigned before its shift
// because a value from 0x80 up would not fit an int. The caller makes sure that four bytes exist
// from `at` on.
uint32_t At32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// A sox file with a sampler loop added after its chunks.
void SoxStereoWithLoop(const std::string& name, uint32_t frames, uint32_t loopStart,
                       uint32_t loopEnd) {
    // The "s" after the count makes it a length in samples instead of seconds. The two tones
    // differ, so swapped channels would show up in the comparison.
    std::string command = "sox -r 44100 -n -b 16 -c 2 " + Host(name).string() + " synth " +
                          std::to_string(frames) + "s sine 300 sine 500 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Bytes file = ReadHost(Host(name));
    Bytes smpl = Chunk("smpl", Smpl(60, true, loopStart, loopEnd));
    file.insert(file.end(), smpl.begin(), smpl.end());
    // The RIFF size counts everything after its own eight bytes. The appended chunk adds 68 (8 of
    // header, 36 fixed, 24 for the loop); with the old size, a reader that keeps to it would stop
    // before the loop.
    uint32_t riff = uint32_t(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + size_t(i)] = uint8_t(riff >> (8 * i));
    WriteHost(Host(name), file);
}

std::vector<Bytes> ChannelsByLibsndfile(const std::string& name) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(Host(name).c_str(), SFM_READ, &info);
    std::vector<Bytes> channels(size_t(info.channels));
    std::vector<short> frames(size_t(info.frames * info.channels));
    sf_readf_short(sf, frames.data(), info.frames);
    sf_close(sf);
    // libsndfile delivers the frames interleaved: with two channels, frame 3 lies at indices 6 and
    // 7. Each value is stored low byte first, so the vectors can be compared with the
    // synthesizer's memory byte for byte.
    for (size_t f = 0; f < size_t(info.frames); ++f)
        for (size_t c = 0; c < channels.size(); ++c)
            Put16(channels[c], uint16_t(frames[f * channels.size() + c]));
    return channels;
}

TEST(SampleDownload, AStereoFileBecomesTwoSamplesTwoKeymapsAndAProgram) {
    StartLibrary();
    // 2,049 frames: 4,098 bytes per channel, loop from frame 100 to 2,000.
    SoxStereoWithLoop("Take.WAV", 2049, 100, 2000);
    std::vector<Bytes> expected = ChannelsByLibsndfile("Take.WAV");
    DWORD reason = 99;
    EXPECT_TRUE(ZelcomIsSampleDownloadable(0, Win("Take.WAV").c_str(), &reason));
    EXPECT_EQ(reason, 0u);

    DWORD samples = 0, keymaps = 0;
    ASSERT_EQ(ZelcomLoadSampleFile(0, Win("Take.WAV").c_str(), 60, 0, 1, 200, &samples, &keymaps),
              0u);
    // One DWORD carries both numbers, the left channel's in the low word and the right channel's
    // in the high word. The keymap numbers are packed the same way.
    const uint16_t left = uint16_t(samples), right = uint16_t(samples >> 16);
    EXPECT_EQ(left, 330);
    EXPECT_EQ(right, 331);
    EXPECT_EQ(keymaps, 130u | 131u << 16);
    // Compared as optionals, a sample that never arrived fails the check instead of being
    // dereferenced.
    EXPECT_EQ(Synth().ramSample(left), std::optional<std::vector<uint8_t>>(expected[0]));
    EXPECT_EQ(Synth().ramSample(right), std::optional<std::vector<uint8_t>>(expected[1]));

    Bytes l = Block(SynthObject::SampleHeader, left), r = Block(SynthObject::SampleHeader, right);
    ASSERT_EQ(l.size(), 46u);
    // The header's name is the file name in lower case plus a letter for the channel; the path
    // kept by the bank, checked below, retains its capitals.
    EXPECT_EQ(Name(l), "take.wavl");
    EXPECT_EQ(Name(r), "take.wavr");
    EXPECT_EQ(At32(l, 26), 2000u * 2);  // loop end in bytes of the channel
    EXPECT_EQ(At32(l, 30), 100u * 2);
    EXPECT_EQ(l[35], 6);
    EXPECT_EQ(int8_t(l[37]), 12);  // 60 - 64 + 12 log2(96000 / 44100) + 3, rounded down
    EXPECT_EQ(l[42], 0x78);
    EXPECT_EQ(l[43], 0xEC);
    Bytes km = Block(SynthObject::Keymap, 130);
    ASSERT_EQ(km.size(), 28u);
    // The keymap's single key entry starts at byte 24, and its last two bytes name the sample to
    // play.
    EXPECT_EQ(km[26] | km[27] << 8, left);
    Bytes program = Block(SynthObject::Program, 200);
    ASSERT_EQ(program.size(), 130u);
    // The block ends in two 50-byte parts, at 30 and 80 (80 + 50 = 130). Bytes 10 and 11 of the
    // second part name keymap 131, the right channel's.
    EXPECT_EQ(program[30 + 7], 0x20);
    EXPECT_EQ(program[80 + 7], 0x3F);
    EXPECT_EQ(program[80 + 10] | program[80 + 11] << 8, 131);
    // The synth bank mirrors what was written, and knows where the samples came from.
    EXPECT_EQ(ZelcomGetSizeOfProgramInSynthBank(0, 200), 130u);
    char file[MAX_PATH] = {};
    EXPECT_EQ(ZelcomGetSampleFileNameInSynth(0, right, file, sizeof file), 0u);
    EXPECT_EQ(std::string(file), Win("Take.WAV"));
    EXPECT_EQ(ZelcomIsSynthBankDirty(0), TRUE);
}

TEST(SampleDownload, EightBitSilenceArrivesAsZeroAndSlotsAreHonoured) {
    StartLibrary();
    WriteHost(
        Host("m8.wav"),
        Wave(Cat({Chunk("fmt ", Fmt(1, 22050, 8)), Chunk("data", Bytes{0x80, 0x80, 0xFF, 0x00})})));
    ASSERT_EQ(ZelcomSendWAVToSampleSlot(0, Win("m8.wav").c_str(), 60, 0, 400, 0xFFFFFFFF), 0u);
    // WAV stores 8-bit samples unsigned around 0x80 and the synthesizer takes them signed, so 0x80
    // is subtracted: 0xFF becomes 0x7F and 0x00 becomes 0x80, which is -128.
    EXPECT_EQ(Synth().ramSample(400),
              std::optional<std::vector<uint8_t>>(Bytes{0x00, 0x00, 0x7F, 0x80}));
    Bytes hdr = Block(SynthObject::SampleHeader, 400);
    ASSERT_EQ(hdr.size(), 46u);
    EXPECT_EQ(Name(hdr), "m8.wav");
    EXPECT_EQ(hdr[35], 2);
    // 60 - 64 + 12 log2(96000 / 22050) + 3 is 24.47, rounded down. Half the sample rate gives 12
    // more than the 44,100 Hz file does.
    EXPECT_EQ(int8_t(hdr[37]), 24);
    EXPECT_EQ(At32(hdr, 26), 4u);
    EXPECT_EQ(At32(hdr, 30), 4u);  // no loop in the file: the loop point is the end

    // A first slot of none still sends the second channel.
    SoxStereoWithLoop("s.wav", 10, 0, 0);
    ASSERT_EQ(ZelcomSendWAVToSampleSlot(0, Win("s.wav").c_str(), 60, 1, 0xFFFFFFFF, 401), 0u);
    EXPECT_EQ(Name(Block(SynthObject::SampleHeader, 401)), "s.wavr");
}

TEST(SampleDownload, BadFilesAndSlotsAreRefusedBeforeAnythingIsSent) {
    StartLibrary();
    Bytes data = Chunk("data", Bytes(64, 1));
    WriteHost(Host("none.txt"), Bytes(100, 'x'));
    // With no channels the computed byte rate would be 0 as well. Forcing it to 8,000 leaves the
    // channel count as the only fault; r0.wav does the same for its rate of 0.
    WriteHost(Host("c0.wav"), Wave(Cat({Chunk("fmt ", Fmt(0, 8000, 8, 8000)), data})));
    WriteHost(Host("c3.wav"), Wave(Cat({Chunk("fmt ", Fmt(3, 8000, 8)), data})));
    WriteHost(Host("r0.wav"), Wave(Cat({Chunk("fmt ", Fmt(1, 0, 8, 8000)), data})));
    WriteHost(Host("b0.wav"), Wave(Cat({Chunk("fmt ", Fmt(1, 8000, 8, 0)), data})));
    WriteHost(Host("adpcm.wav"), Wave(Cat({Chunk("fmt ", Fmt(1, 8000, 4, 4055, 0x11)),
                                           Chunk("fact", Bytes{4, 0, 0, 0}), data})));
    WriteHost(Host("b24.wav"),
              Wave(Cat({Chunk("fmt ", Fmt(1, 8000, 24)), Chunk("fact", Bytes{4, 0, 0, 0}), data})));
    struct Case {
        const char* file;
        DWORD reason;
    } cases[] = {{"missing.wav", 6}, {"none.txt", 6}, {"c0.wav", 6},    {"c3.wav", 6},
                 {"r0.wav", 6},      {"b0.wav", 6},   {"adpcm.wav", 3}, {"b24.wav", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DWORD reason = 0;
        EXPECT_FALSE(ZelcomIsSampleDownloadable(0, Win(c.file).c_str(), &reason));
        EXPECT_EQ(reason, c.reason);
        if (c.reason == 6) {
            const size_t wire = Wire();
            // Starts at 1 so that the 0 expected below must have been written by the refused call.
            DWORD samples = 1;
            EXPECT_EQ(ZelcomLoadSampleFile(0, Win(c.file).c_str(), 60, 0, 0, 5, &samples, nullptr),
                      8u);
            EXPECT_EQ(samples, 0u);
            EXPECT_EQ(ZelcomSendWAVToSampleSlot(0, Win(c.file).c_str(), 60, 0, 400, 401), 8u);
            EXPECT_EQ(
                ZelcomSendWAVToSampleSlotInScratchBank(0, Win(c.file).c_str(), 60, 0, 400, 401),
                8u);
            EXPECT_EQ(Wire(), wire);
        }
    }
    EXPECT_FALSE(ZelcomIsSampleDownloadable(0, nullptr, nullptr));
    DWORD reason = 0;
    // m.wav is written only further down, yet the reason is 114 and not the 6 of a missing file:
    // the synthesizer number is checked first.
    EXPECT_FALSE(ZelcomIsSampleDownloadable(7, Win("m.wav").c_str(), &reason));
    EXPECT_EQ(reason, 114u);
    WriteHost(Host("m.wav"), Wave(Cat({Chunk("fmt ", Fmt(1, 8000, 8)), data})));
    // A slot beyond the limit: 5, and nothing is sent for it.
    const size_t wire = Wire();
    EXPECT_EQ(ZelcomSendWAVToSampleSlot(0, Win("m.wav").c_str(), 60, 0, 512, 0xFFFFFFFF), 5u);
    // The low word of 0x10200 is 512, so the slot is beyond the limit even when only 16 bits of it
    // are looked at.
    EXPECT_EQ(
        ZelcomSendWAVToSampleSlotInScratchBank(0, Win("m.wav").c_str(), 60, 0, 0x10200, 0xFFFFFFFF),
        5u);
    EXPECT_EQ(ZelcomGetNumberOfSamplesInScratchBank(0), 0u);
    EXPECT_EQ(Wire(), wire);
    EXPECT_EQ(ZelcomLoadSampleFile(3, Win("m.wav").c_str(), 60, 0, 0, 5, nullptr, nullptr), 114u);
    // The scratch bank call reports a bad synthesizer number with its own code, 115 instead of
    // 114.
    EXPECT_EQ(ZelcomSendWAVToSampleSlotInScratchBank(3, Win("m.wav").c_str(), 60, 0, 400, 401),
              115u);
}

}  // namespace
