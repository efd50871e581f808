// A scratch-bank program transferred into the synthesizer where its ids collide with what the
// synthesizer holds: the sample header and the keymap move to free ids, the keymap and the
// layer follow them, and the alias is written once.
#include <afxwin.h>
#include <zelcom32.h>

#include "frame.h"
#include "library.h"
#include "riff.h"
#include "zel/testing_gtest.h"

namespace {

using namespace riff;
using library::StartLibrary;
using library::Synth;
using zel::hw::SynthObject;

Bytes Head(uint8_t type, uint16_t id, uint16_t length, const char* name) {
    Bytes b{type, 0};
    Put16(b, id);
    Put16(b, length);
    char n[16] = {};
    memcpy(n, name, std::min<size_t>(strlen(name), 16));
    b.insert(b.end(), n, n + 16);
    return b;
}
Bytes SampleHdr(uint16_t id, const char* name, uint8_t fill) {
    Bytes b = Head(2, id, 24, name);
    b.resize(46, fill);
    return b;
}
Bytes Keymap(uint16_t id, const char* name, uint16_t low, uint16_t high) {
    Bytes b = Head(1, id, 10, name);
    for (uint8_t v : {0x00, 0x7F, 60, 0x00}) b.push_back(v);
    Put16(b, low);
    b.push_back(0x7F);
    b.push_back(0x00);
    Put16(b, high);
    return b;
}
Bytes Program(uint16_t id, uint16_t keymap) {
    Bytes b = Head(3, id, 56, "moved");
    const uint8_t body[] = {0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x7F, 0x00,
                            0x00, 0x2F, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x0A,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0xC0, 0x04, 0x00, 0x00,
                            0xC1, 0x0A, 0x11, 0x00, 0x60, 0x00, 0x00, 0x0D, 0x00, 0x00, 0xE0, 0x0A,
                            0x1A, 0x00, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00};
    b.insert(b.end(), body, body + sizeof body);
    b[38] = uint8_t(keymap);
    b[39] = uint8_t(keymap >> 8);
    return b;
}
uint16_t W(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

TEST(ProgramTransfer, CollidingIdsMoveAndTheKeymapAndLayerFollow) {
    StartLibrary();
    // The synthesizer already holds other objects at the scratch bank's ids.
    Bytes theirs = SampleHdr(330, "theirs", 0x22), theirMap = Keymap(140, "their map", 330, 330);
    ASSERT_EQ(ZelcomInsertSampleHdrInSynthBank(0, theirs.data(), 330), 0u);
    ASSERT_EQ(ZelcomInsertKeymapInSynthBank(0, theirMap.data(), 140), 0u);

    // Scratch: header 330, its alias 331 (with a header of its own), a keymap over both.
    Bytes mine = SampleHdr(330, "mine", 0x11), alias = SampleHdr(331, "mine alias", 0x11);
    ASSERT_EQ(ZelcomInsertSampleHdrInScratchBank(0, mine.data(), 330), 0u);
    ASSERT_EQ(ZelcomInsertSampleHdrInScratchBank(0, alias.data(), 331), 0u);
    AliasRecord record = {5, 0, 331, 330};
    ASSERT_EQ(ZelcomInsertAliasInScratchBank(0, &record), 0u);
    Bytes map = Keymap(140, "my map", 330, 331);
    ASSERT_EQ(ZelcomInsertKeymapInScratchBank(0, map.data(), 140), 0u);
    Bytes program = Program(3, 140);

    ASSERT_EQ(ZelcomTransferProgramFromScratchBankToSynth(0, 0, 20, program.data(),
                                                          DWORD(program.size())),
              0u);

    // The target moved to the first free slot, the alias's own header to the next.
    auto moved = Synth().ramObject(SynthObject::SampleHeader, 331);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(moved->data() + 6)), "mine");
    EXPECT_EQ(Synth().ramObject(SynthObject::SampleHeader, 330),
              std::optional<std::vector<uint8_t>>(theirs));
    EXPECT_EQ(Synth().alias(332), std::optional<uint16_t>(331));
    // The keymap moved to the first free keymap id; its elements name the moved headers.
    auto keymap = Synth().ramObject(SynthObject::Keymap, 130);
    ASSERT_TRUE(keymap.has_value());
    EXPECT_EQ(W(*keymap, 2), 130);
    EXPECT_EQ(W(*keymap, 26), 331);
    EXPECT_EQ(W(*keymap, 30), 332);
    EXPECT_EQ(Synth().ramObject(SynthObject::Keymap, 140),
              std::optional<std::vector<uint8_t>>(theirMap));
    // The program plays the moved keymap under its target id.
    auto written = Synth().ramObject(SynthObject::Program, 20);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(W(*written, 2), 20);
    EXPECT_EQ(W(*written, 38), 130);
    EXPECT_EQ(ZelcomGetSizeOfProgramInSynthBank(0, 20), 78u);

    // Again: the headers and the alias are found in place and nothing of them is sent; the
    // keymap's own id is still taken by the other one, so it is copied once more.
    ASSERT_EQ(ZelcomTransferProgramFromScratchBankToSynth(0, 0, 21, program.data(),
                                                          DWORD(program.size())),
              0u);
    EXPECT_FALSE(Synth().ramObject(SynthObject::SampleHeader, 333).has_value());
    std::vector<uint8_t> again = *keymap;
    again[2] = 131;
    EXPECT_EQ(Synth().ramObject(SynthObject::Keymap, 131),
              std::optional<std::vector<uint8_t>>(again));
    EXPECT_EQ(W(*Synth().ramObject(SynthObject::Program, 21), 38), 131);
}

}  // namespace
