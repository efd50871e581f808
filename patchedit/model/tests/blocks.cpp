// Parse, Build and Size of the model objects: the factory bank's objects come back byte for
// byte, and the layer walk keeps its limits on odd blocks.
#include <gtest/gtest.h>
#include <zel/hw/synth.h>

#include <vector>

#include "fakezelcom.h"
#include "keymap.h"
#include "program.h"
#include "samplehdr.h"

namespace {

// Parses blocks into the model objects and compares what Build writes with the bytes that went in.
// The factory bank test takes each object through Parse, Size and RoundTrip, because the output
// length is known only after a first Parse. The other tests assemble layers by hand with
// LayerBlock and Ccd, parse them into a CZelLayer and check its counts, or compare whole layers
// through Built. The last two tests feed a program block with false counts and build a sample
// header from fields alone.
template <typename Model>
std::vector<BYTE> RoundTrip(Model& model, const std::vector<uint8_t>& block, UINT size) {
    model.Parse(block.data(), static_cast<UINT>(block.size()));
    // The 0xEE fill exposes gaps: a byte that Build fails to write stays 0xEE and breaks the
    // comparison, where a zero fill could pass unnoticed.
    std::vector<BYTE> out(size, 0xEE);
    model.Build(out.data());
    return out;
}

TEST(ZeleditBlocks, EveryFactoryObjectBuildsBackByteIdentical) {
    const auto& bank = zel::hw::TheFactoryBank();
    // The loops below check nothing when a map is empty, so an empty program list has to fail
    // here.
    ASSERT_FALSE(bank.programs.empty());
    for (const auto& [id, block] : bank.programs) {
        CZelProgram program;
        program.Parse(block.data(), static_cast<UINT>(block.size()));
        ASSERT_EQ(program.Size(), block.size()) << "program " << id;
        // RoundTrip parses the same block into the same object a second time, so Parse must
        // replace the earlier contents and not add to them.
        EXPECT_EQ(RoundTrip(program, block, program.Size()),
                  std::vector<BYTE>(block.begin(), block.end()))
            << "program " << id;
    }
    for (const auto& [id, block] : bank.keymaps) {
        CZelKeymap keymap;
        keymap.Parse(block.data(), static_cast<UINT>(block.size()));
        ASSERT_EQ(keymap.Size(), block.size()) << "keymap " << id;
        EXPECT_EQ(RoundTrip(keymap, block, keymap.Size()),
                  std::vector<BYTE>(block.begin(), block.end()))
            << "keymap " << id;
    }
    for (const auto& [id, block] : bank.sampleHeaders) {
        CZelSampleHdr header(1024);
        header.Parse(block.data(), static_cast<UINT>(block.size()));
        // The size is 46 + 4 per envelope segment, so a 54-byte block must parse to two segments.
        ASSERT_EQ(header.Size(), block.size()) << "sample header " << id;
        EXPECT_EQ(RoundTrip(header, block, header.Size()),
                  std::vector<BYTE>(block.begin(), block.end()))
            << "sample header " << id;
    }
}

std::vector<BYTE> Built(const CZelLayer& layer) {
    std::vector<BYTE> out(layer.Size());
    layer.Build(out.data());
    return out;
}

TEST(ZeleditBlocks, DefaultLayerIsFortyFourBytes) {
    CZelLayer layer;
    // The head takes 16 bytes. Four segments follow, each with its own length in its second byte:
    // 0xD0 with 10, two 0xC0 with 4 each and 0xE0 with 10, and 16 + 28 = 44.
    std::vector<BYTE> expected = {0, 0,    127, 0,    127,  0,    0,    0x2F, 0,    0, 0,
                                  0, 0,    0,   0,    0,    0xD0, 10,   0,    0,    0, 0,
                                  0, 0,    64,  0,    0xC0, 4,    0x00, 0,    0xC0, 4, 0x10,
                                  0, 0xE0, 10,  0x10, 0,    0,    0,    0,    64,   0, 0};
    EXPECT_EQ(Built(layer), expected);
}

// A layer head and then the given segments.
std::vector<BYTE> LayerBlock(std::initializer_list<std::vector<BYTE>> segments) {
    std::vector<BYTE> block(16, 0);
    // Only these two head bytes are set. Byte 7 stays 0 where a default layer has 0x2F, so a head
    // that was read can be told from a default one.
    block[2] = 127;
    block[4] = 127;
    for (const auto& s : segments) block.insert(block.end(), s.begin(), s.end());
    return block;
}

std::vector<BYTE> Ccd(BYTE type, BYTE configuration, int modulators) {
    std::vector<BYTE> s = {
        type, static_cast<BYTE>(10 + 4 * modulators), configuration, 0, 1, 2, 3, 4,
        5,    static_cast<BYTE>(modulators)};
    // Modulator 0 gets 0, 1, 2, 3 and modulator 1 gets 1, 2, 3, 4, so each differs from its
    // neighbours and a shifted or swapped one shows.
    for (int i = 0; i < 4 * modulators; ++i) s.push_back(static_cast<BYTE>(i / 4 + i % 4));
    return s;
}

TEST(ZeleditBlocks, EightPitchModulatorsAreKeptAndTheWalkGoesOnBehindThem) {
    auto block =
        LayerBlock({Ccd(0xD0, 0, 8), Ccd(0xC1, 0x01, 1), {0xC0, 4, 0x10, 0}, Ccd(0xE0, 0x10, 2)});
    CZelLayer layer;
    layer.Parse(block.data(), static_cast<UINT>(block.size()));
    // Eight modulators make the segment 10 + 32 = 42 bytes long, so the next one starts at byte 58
    // of the block.
    EXPECT_EQ(layer.m_pitchModCount, 8);
    EXPECT_EQ(layer.m_filterModCount[0], 1);
    EXPECT_EQ(layer.m_ampModCount, 2);
    EXPECT_EQ(Built(layer), block);
    CZelLayer copy;
    copy.CopyFrom(layer);
    EXPECT_EQ(Built(copy), block);
}

TEST(ZeleditBlocks, SeventeenthSegmentIsSkippedByItsOwnLength) {
    std::vector<BYTE> lfos;
    for (BYTE slot = 0; slot < 16; ++slot)
        lfos.insert(lfos.end(), {BYTE(0x10 + slot), 6, 1, 0, 32, 127});
    // A 17th segment (an ENV of 16 bytes) and then the CCDs.
    std::vector<BYTE> env = {0x20, 16, 0x01, 127, 127, 127, 127, 0, 0, 25, 0, 25, 0, 25, 0, 25};
    auto block = LayerBlock(
        {lfos, env, Ccd(0xD0, 0, 1), {0xC0, 4, 0, 0}, {0xC0, 4, 0x10, 0}, Ccd(0xE0, 0x10, 0)});
    CZelLayer layer;
    layer.Parse(block.data(), static_cast<UINT>(block.size()));
    EXPECT_EQ(layer.m_segmentCount, 16);
    EXPECT_EQ(layer.m_envCount, 0);
    // A default layer has no pitch modulators, so this 1 can only come from the 0xD0 segment
    // behind the dropped ENV; the walk must have stepped over exactly its 16 bytes.
    EXPECT_EQ(layer.m_pitchModCount, 1);
    EXPECT_EQ(layer.m_amp[2], 0x10);
}

TEST(ZeleditBlocks, ForeignBytesEndTheWalkAndTheDefaultsStay) {
    auto block = LayerBlock({{0x00, 0x55, 0x77, 0xD0, 10}});
    CZelLayer layer;
    layer.Parse(block.data(), static_cast<UINT>(block.size()));
    // The head as read, then the default CCDs.
    CZelLayer fresh;
    std::vector<BYTE> expected = Built(fresh);
    // The 0xD0, 10 inside the foreign bytes must not be taken for a pitch segment, so everything
    // behind the 16 head bytes is expected to be the default.
    std::copy(block.begin(), block.begin() + 16, expected.begin());
    EXPECT_EQ(Built(layer), expected);
}

TEST(ZeleditBlocks, FilterOfTypeEightIsShortForm) {
    auto block =
        LayerBlock({Ccd(0xD0, 0, 0), {0xC8, 4, 0x18, 0}, {0xC0, 4, 0x10, 0}, Ccd(0xE0, 0, 0)});
    CZelLayer layer;
    layer.Parse(block.data(), static_cast<UINT>(block.size()));
    EXPECT_EQ(layer.m_filterModCount[0], 0);
    EXPECT_EQ(layer.m_filter[0][2], 0x18);
    EXPECT_EQ(Built(layer), block);
}

TEST(ZeleditBlocks, ProgramCountsAndOffsetsPastTheBlockReadNothingOutside) {
    // A program that claims 32 layers at far offsets and 8 globals in a 40-byte block.
    std::vector<BYTE> block(40, 0);
    block[0] = OBJECT_PROGRAM;
    block[4] = 40 - 22;
    // The claim of 200 layers is cut to 32 by Parse, and Build writes the reduced count back.
    block[24] = 200;
    block[25] = 8;
    // Each offset reads 0xFFF0, low byte first, far past the 40 bytes. The block itself ends after
    // seven offsets.
    for (int i = 26; i < 40; i += 2) block[i] = 0xF0, block[i + 1] = 0xFF;
    CZelProgram program;
    program.Parse(block.data(), static_cast<UINT>(block.size()));
    EXPECT_EQ(program.m_layerCount, 32);
    EXPECT_EQ(program.m_globalCount, 0);
    std::vector<BYTE> out(program.Size());
    program.Build(out.data());
    EXPECT_EQ(out[24], 32);
}

TEST(ZeleditBlocks, SampleHeaderWithoutSegmentsIsFortySixBytes) {
    CZelSampleHdr header;
    header.m_header.ObjectType = OBJECT_SAMPLE_HDR;
    header.m_decaySlope = -5;
    header.m_releaseSlope = 7;
    std::vector<BYTE> out(header.Size());
    // This has to hold before Build, which writes into the buffer without being told its length.
    ASSERT_EQ(out.size(), 46u);
    header.Build(out.data());
    EXPECT_EQ(out[4], 24);
    // Slopes are stored low byte first: -5 is 0xFFFB, so byte 38 holds 0xFB. The length in byte 4
    // leaves out the 22 header bytes, 46 - 22 = 24.
    EXPECT_EQ(out[38], 0xFB);
    EXPECT_EQ(out[42], 7);
}

}  // namespace
