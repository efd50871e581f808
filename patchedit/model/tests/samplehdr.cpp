// The sample-header object: limits, loop rules, envelope segments and the root-key maths.
#include <gtest/gtest.h>

#include <vector>

#include "fakezelcom.h"
#include "samplehdr.h"

namespace {

std::vector<BYTE> Header(DWORD start, DWORD end, DWORD loop, short transpose) {
    std::vector<BYTE> block(46, 0);
    SampleHdrBlock* h = reinterpret_cast<SampleHdrBlock*>(block.data());
    h->Header.ObjectType = OBJECT_SAMPLE_HDR;
    h->Header.Id = 3;
    h->Header.Length = 24;
    h->SampleStart = start;
    h->SampleEnd = end;
    h->LoopOfSample = loop;
    h->MaxTranspose = transpose;
    return block;
}

// The loop start of a stored block (read by value: the record is packed).
DWORD StoredLoop() {
    DWORD loop;
    memcpy(&loop, fake::api().synth.headers[3].data() + 30, sizeof loop);
    return loop;
}

class ZeleditSampleHdr : public testing::Test {
  protected:
    void SetUp() override { fake::api() = fake::Api{}; }
    void Load(CZelSampleHdr& header, std::vector<BYTE> block) {
        fake::api().synth.headers[3] = block;
        header.Load(FALSE, 0, 0, 3);
    }
};

TEST_F(ZeleditSampleHdr, NumbersAtTheLimitAreNullSamples) {
    CZelSampleHdr header(512);
    header.Load(FALSE, 0, 0, 512);
    char name[17];
    header.GetName(name, sizeof name);
    EXPECT_STREQ(name, "Null Sample");
    EXPECT_EQ(header.SetSampleEnd(100), 0);
    EXPECT_TRUE(fake::api().calls.empty());
}

TEST_F(ZeleditSampleHdr, LoopRules) {
    // Loop start at the end: not looping; turning the loop on moves it to the start.
    CZelSampleHdr a;
    Load(a, Header(100, 900, 900, 0));
    EXPECT_FALSE(a.GetLoopOn());
    EXPECT_EQ(a.SetLoopOn(TRUE), 0);
    EXPECT_EQ(a.m_loopStart, 100u);
    EXPECT_EQ(StoredLoop(), 100u);
    // Turned off, the block carries the end as loop start and the object keeps its own.
    a.m_loopStart = 300;
    EXPECT_EQ(a.SetLoopOn(FALSE), 0);
    EXPECT_EQ(StoredLoop(), 900u);
    EXPECT_EQ(a.m_loopStart, 300u);
    // A loop before the sample start does not count without LoopBeforeStart.
    CZelSampleHdr b;
    Load(b, Header(100, 900, 50, 0));
    EXPECT_FALSE(b.GetLoopOn());
}

TEST_F(ZeleditSampleHdr, SegmentCountClampsAndUsesTheRate) {
    fake::api().rates[3] = 44100;
    CZelSampleHdr header;
    Load(header, Header(0, 10, 10, 0));
    EXPECT_EQ(header.SetSegmentCount(20), 0);
    EXPECT_EQ(header.m_segmentCount, 16);
    WORD count = header.m_segments[15].SampleCount;
    EXPECT_EQ(count, 22050);
    std::vector<BYTE> block = fake::api().synth.headers[3];
    ASSERT_EQ(block.size(), 46u + 64u);
    EXPECT_EQ(block[4], 24 + 64);
    // Parsing it back reads the sixteen segments and the two slopes behind them.
    CZelSampleHdr again;
    Load(again, block);
    EXPECT_EQ(again.m_segmentCount, 16);
    fake::api().rates[3] = 0;
    EXPECT_EQ(again.SetSegmentCount(1), 0);
    EXPECT_EQ(again.SetSegmentCount(2), 0);
    count = again.m_segments[1].SampleCount;
    EXPECT_EQ(count, 500);
}

TEST_F(ZeleditSampleHdr, RootKeyMaths) {
    fake::api().rates[3] = 48000;
    CZelSampleHdr header;
    Load(header, Header(0, 10, 10, 0));
    EXPECT_EQ(header.SetRootKey(60, 0), 0);
    EXPECT_EQ(header.m_maxTranspose, 2695);
    EXPECT_EQ(header.GetRootKey(), 60);
    EXPECT_EQ(header.GetRootFine(), -1);  // 2695 - 2695.68, rounded
    // An unknown rate leaves the rate term out rather than making it infinite.
    fake::api().rates[3] = 0;
    EXPECT_EQ(header.SetRootKey(60, 0), 0);
    EXPECT_EQ(header.m_maxTranspose, -376);  // 256 x (60 - 61.47), cut toward zero
    EXPECT_EQ(header.GetRootKey(), 60);
}

TEST_F(ZeleditSampleHdr, CreateAnswersZeroWhenTheWriteFails) {
    fake::api().freeSlot = 40;
    fake::api().insertResult = ZELCOM_ERR_PATCH_RAM;
    CZelSampleHdr header;
    WORD result = 0;
    EXPECT_EQ(header.CreateSampleHdr(FALSE, 0, 0, "Voice", 0xFFFFFFFF, &result), 0);
    EXPECT_EQ(result, ZELCOM_ERR_PATCH_RAM);
    fake::api().insertResult = 0;
    EXPECT_EQ(header.CreateSampleHdr(FALSE, 0, 0, "Voice", 0xFFFFFFFF, &result), 1);
    EXPECT_EQ(result, 0);
    const SampleHdrBlock* block =
        reinterpret_cast<SampleHdrBlock*>(fake::api().synth.headers[40].data());
    EXPECT_EQ(block->SampleFlags, 6);
    EXPECT_EQ(block->MaxTranspose, 0x0C00);
    fake::api().freeSlot = 0xFFFF;
    EXPECT_EQ(header.CreateSampleHdr(FALSE, 0, 0, "Voice", 0xFFFFFFFF, &result), 0);
}

}  // namespace
