// The program object's write-through: every setter family leaves exactly its change in the
// bank with one insert and a program change; unchanged values and bad indexes write nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakezelcom.h"
#include "program.h"

namespace {

// Checks that edits to a program object reach the bank. The fixture builds a known program through
// the setters, empties the call log and loads the result into a second object, which the tests
// then change. They compare the stored block, the object's own fields and the logged calls,
// because a setter's return value alone cannot tell a skipped write from a successful one. The
// byte offsets below depend on the exact sequence of counts set in SetUp.
const DWORD kSynth = 0, kChannel = 5, kNumber = 300;

class ZeleditProgram : public testing::Test {
  protected:
    void SetUp() override {
        fake::api() = fake::Api{};
        CZelProgram made(kChannel);
        // The slot is still empty; loading it first ties the object to the bank and number that
        // the later writes go to.
        made.Load(FALSE, 0, kSynth, kNumber);
        ASSERT_EQ(made.NewProgram(kNumber, "Strings"), 0);
        // Two layers, one LFO and one ENV in layer 0, a full filter with one modulator, a
        // global FUN: enough for every setter family to find its field.
        ASSERT_EQ(made.SetLayerCount(2), 0);
        // The order decides the slots: the LFO takes slot 0 and the ENV slot 1, the indexes that
        // the tests use.
        ASSERT_EQ(made.SetLocalLfoCount(0, 1), 0);
        ASSERT_EQ(made.SetLocalEnvCount(0, 1), 0);
        ASSERT_EQ(made.SetFilterConfig(0, 0, 0x01), 0);
        ASSERT_EQ(made.SetFilterModCount(0, 0, 1), 0);
        ASSERT_EQ(made.SetPitchModCount(0, 1), 0);
        ASSERT_EQ(made.SetAmpModCount(0, 1), 0);
        // The three globals land in slots 0, 1 and 2 in this order, and lie in the block in the
        // same order.
        ASSERT_EQ(made.SetGlobalFunCount(1), 0);
        ASSERT_EQ(made.SetGlobalLfoCount(1), 0);
        ASSERT_EQ(made.SetGlobalEnvCount(1), 0);
        // Drops the writes of the setup itself, so the tests count only their own.
        fake::api().calls.clear();
        program.Load(FALSE, 0, kSynth, kNumber);
    }

    // Returns a copy, so a block taken before a change can be compared with the one after it.
    std::vector<BYTE> Stored() { return fake::api().synth.programs[kNumber]; }

    CZelProgram program{kChannel};
};

// Offsets inside the stored block of what the fixture made: layer 0 starts behind the header,
// two offsets and three globals (FUN 6, LFO 6, ENV 14).
const size_t kLayer0 = 22 + 4 + 4 + 6 + 6 + 14;
// With layer 0 at byte 56 the LFO starts at 72, the ENV at 78 and the pitch segment at 92. That
// segment takes 14 bytes, 10 fixed and 4 for its one modulator.
const size_t kLfo0 = kLayer0 + 16, kEnv0 = kLfo0 + 6, kPitch0 = kEnv0 + 14;
// Filter 0 is in the full form with one modulator, 14 bytes; filter 1 is in the short form of 4,
// which puts the amp segment at 124.
const size_t kFilter0 = kPitch0 + 14, kFilter1 = kFilter0 + 14, kAmp0 = kFilter1 + 4;
// The layer offsets start at byte 26 and take two bytes each, so with two layers the first global
// is at 30.
const size_t kGlobalFun = 30, kGlobalLfo = 36, kGlobalEnv = 42;

struct SetterCase {
    const char* name;
    std::function<WORD(CZelProgram&, int)> set;
    int value;
    size_t offset;  // the byte of the stored block that changes (a 16-bit value: its low byte)
};

// The keymap value 0x0123 changes two bytes, 0x23 at offset 10 of the layer and 0x01 behind it;
// the expected offset is that of the first.
TEST_F(ZeleditProgram, EachSetterFamilyWritesExactlyItsChange) {
    const SetterCase cases[] = {
        {"layer high key",
         [](CZelProgram& p, int v) { return p.SetLayerField(0, LAYER_HIGH_KEY, v); }, 90,
         kLayer0 + 2},
        {"layer keymap", [](CZelProgram& p, int v) { return p.SetLayerField(0, LAYER_KEYMAP, v); },
         0x0123, kLayer0 + 10},
        {"layer timbre",
         [](CZelProgram& p, int v) { return p.SetLayerField(1, LAYER_TIMBRE_SHIFT, v); }, -3, 0},
        {"pitch coarse", [](CZelProgram& p, int v) { return p.SetPitchField(0, PITCH_COARSE, v); },
         -12, kPitch0 + 6},
        {"filter fine",
         [](CZelProgram& p, int v) { return p.SetFilterField(0, 0, FILTER_FINE, v); }, 7,
         kFilter0 + 5},
        {"amp xfade", [](CZelProgram& p, int v) { return p.SetAmpField(0, AMP_XFADE, v); }, 3,
         kAmp0 + 7},
        {"pitch modulator",
         [](CZelProgram& p, int v) { return p.SetPitchModulator(0, 0, MOD_MAX_DEPTH, v); }, -100,
         kPitch0 + 12},
        {"filter modulator",
         [](CZelProgram& p, int v) { return p.SetFilterModulator(0, 0, 0, MOD_INPUT, v); }, 9,
         kFilter0 + 10},
        {"amp modulator",
         [](CZelProgram& p, int v) { return p.SetAmpModulator(0, 0, MOD_DEPTH_CONTROL, v); }, 1,
         kAmp0 + 13},
        {"local LFO",
         [](CZelProgram& p, int v) { return p.SetLocalLfoField(0, 0, LFO_MAX_RATE, v); }, 99,
         kLfo0 + 4},
        {"local ENV",
         [](CZelProgram& p, int v) { return p.SetLocalEnvField(0, 1, ENV_START_VALUE, v); }, -20,
         kEnv0 + 7},
        {"local ENV curve",
         [](CZelProgram& p, int v) { return p.SetLocalEnvField(0, 1, ENV_CURVE, v); }, 1,
         kEnv0 + 2},
        {"local ENV point",
         [](CZelProgram& p, int v) { return p.SetLocalEnvPoint(0, 1, 2, ENV_POINT_TIME, v); }, 200,
         kEnv0 + 13},
        {"global FUN", [](CZelProgram& p, int v) { return p.SetGlobalFunField(0, FUN_INPUT2, v); },
         11, kGlobalFun + 4},
        {"global LFO",
         [](CZelProgram& p, int v) { return p.SetGlobalLfoField(1, LFO_SHAPE_PHASE, v); }, 4,
         kGlobalLfo + 2},
        {"global ENV point",
         [](CZelProgram& p, int v) { return p.SetGlobalEnvPoint(2, 0, ENV_POINT_VALUE, v); }, -1,
         kGlobalEnv + 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the bank and reloads the object, so a case cannot see the changes of the one
        // before it.
        SetUp();
        std::vector<BYTE> before = Stored();
        ASSERT_EQ(c.set(program, c.value), 0);
        std::vector<BYTE> after = Stored();
        // Equal sizes are needed for the byte by byte loop, which indexes both blocks with one
        // counter.
        ASSERT_EQ(after.size(), before.size());
        size_t changed = 0, first = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i]) continue;
            // The count is still 0 only at the first difference, so later ones do not move the
            // recorded position.
            if (!changed++) first = i;
        }
        EXPECT_GE(changed, 1u);
        // A 16-bit field may change in both bytes; more than two would mean that a neighbouring
        // field was touched.
        EXPECT_LE(changed, 2u);
        // Offset 0 stands for no expected position. The layer timbre case uses it, as it changes
        // layer 1, for which there is no offset constant.
        if (c.offset) {
            EXPECT_EQ(first, c.offset);
        }
        // The insert must come before the program change.
        ASSERT_EQ(fake::api().calls.size(), 2u);
        EXPECT_EQ(fake::api().calls[0].what, "program");
        EXPECT_EQ(fake::api().calls[1].what, "program change");
        EXPECT_EQ(fake::api().calls[1].channel, kChannel);
        EXPECT_EQ(fake::api().calls[1].id, kNumber);
        // The same value again writes nothing.
        fake::api().calls.clear();
        EXPECT_EQ(c.set(program, c.value), 0);
        EXPECT_TRUE(fake::api().calls.empty());
    }
}

TEST_F(ZeleditProgram, BadIndexesWriteNothing) {
    // The fixture made two layers, so 2 is the first index out of range, here and for DeleteLayer.
    EXPECT_EQ(program.SetLayerField(2, LAYER_PAN, 1), 0);
    EXPECT_EQ(program.SetFilterField(0, 2, FILTER_COARSE, 1), 0);
    EXPECT_EQ(program.SetPitchModulator(0, 8, MOD_INPUT, 1), 0);
    EXPECT_EQ(program.SetLocalLfoField(0, 16, LFO_MIN_RATE, 1), 0);
    EXPECT_EQ(program.SetGlobalFunField(8, FUN_SELECTOR, 1), 0);
    EXPECT_EQ(program.SetLocalEnvPoint(0, 1, 16, ENV_POINT_TIME, 1), 0);
    EXPECT_EQ(program.DeleteLayer(2), 0);
    EXPECT_TRUE(fake::api().calls.empty());
}

TEST_F(ZeleditProgram, ScratchWritesAnswerZeroWithoutProgramChange) {
    // The scratch bank starts empty, so the program is put there for Load to find.
    fake::api().scratch.programs[kNumber] = Stored();
    fake::api().insertResult = ZELCOM_ERR_PATCH_RAM;  // only the synthesizer refuses
    program.Load(TRUE, 0, kSynth, kNumber);
    EXPECT_EQ(program.SetName("Scratch"), 0);
    // A scratch write is a single call, without the program change that follows a write to the
    // synthesizer.
    ASSERT_EQ(fake::api().calls.size(), 1u);
    EXPECT_TRUE(fake::api().calls[0].scratch);
    EXPECT_EQ(memcmp(fake::api().scratch.programs[kNumber].data() + 6, "Scratch\0", 8), 0);
}

TEST_F(ZeleditProgram, FailedInsertAnswersItsCodeAndStillChangesProgram) {
    fake::api().insertResult = ZELCOM_ERR_PATCH_RAM;
    std::vector<BYTE> before = Stored();
    EXPECT_EQ(program.SetLayerField(0, LAYER_PAN, 3), ZELCOM_ERR_PATCH_RAM);
    // The refused insert leaves the bank as it was, but the object keeps the new pan, so the two
    // differ from here on.
    EXPECT_EQ(Stored(), before);
    ASSERT_EQ(fake::api().calls.size(), 2u);
    EXPECT_EQ(fake::api().calls[1].what, "program change");
    EXPECT_EQ(program.Layer(0)->m_head.Pan, 3);
}

TEST_F(ZeleditProgram, NamesAreSixteenByteFields) {
    // Sixteen characters and a terminator, which the stored field lacks when the name fills it.
    char name[17];
    program.GetName(name, sizeof name);
    EXPECT_STREQ(name, "Strings");
    // The last three characters are cut off, and the field is filled to its end.
    EXPECT_EQ(program.SetName("ABCDEFGHIJKLMNOPQRS"), 0);
    EXPECT_EQ(memcmp(Stored().data() + 6, "ABCDEFGHIJKLMNOP", 16), 0);
    fake::api().calls.clear();
    // Sixteen characters without a terminator compare equal to the same text.
    EXPECT_EQ(program.SetName("ABCDEFGHIJKLMNOP"), 0);
    EXPECT_TRUE(fake::api().calls.empty());
    program.GetName(name, sizeof name);
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNOP");
    // A capacity of 5 leaves room for four characters and the terminator.
    program.GetName(name, 5);
    EXPECT_STREQ(name, "ABCD");
    EXPECT_EQ(program.SetName(""), 0);
    program.GetName(name, sizeof name);
    // An empty name reads back as a single space.
    EXPECT_STREQ(name, " ");
}

TEST_F(ZeleditProgram, EmptySlotGetsOneDefaultLayer) {
    program.Load(FALSE, 0, kSynth, 7);
    EXPECT_EQ(program.m_layerCount, 0);
    EXPECT_EQ(program.SetLayerCount(1), 0);
    std::vector<BYTE> block = fake::api().synth.programs[7];
    // 26 bytes up to the layer offsets, one offset of 2 and a default layer of 44 make 72.
    ASSERT_EQ(block.size(), 28u + 44u);
    // The block carries the slot number although nothing was found there to load.
    EXPECT_EQ(block[2] | block[3] << 8, 7);
    EXPECT_EQ(block[24], 1);
    EXPECT_EQ(block[26], 6);  // the layer starts at byte 28, offset 6 from byte 22
}

TEST_F(ZeleditProgram, SegmentCountsKeepTheSixteenSlotLimit) {
    CZelLayer* layer = program.Layer(1);
    EXPECT_EQ(program.SetLocalEnvCount(1, 5), 0);
    EXPECT_EQ(program.SetLocalFunCount(1, 4), 0);
    EXPECT_EQ(program.SetLocalLfoCount(1, 10), 0);
    // Five ENVs and four FUNs hold 9 of the 16 slots, so only 7 of the 10 LFOs asked for fit.
    EXPECT_EQ(layer->m_lfoCount, 7);
    EXPECT_EQ(layer->m_segmentCount, 16);
    EXPECT_EQ(program.SetLocalLfoCount(1, 2), 0);
    EXPECT_EQ(layer->m_lfoCount, 2);
    // The highest LFO slots went: the LFOs left are the first two made.
    EXPECT_EQ(layer->m_segmentCount, 11);
}

TEST_F(ZeleditProgram, NewLfoGoesAboveTheLastLfo) {
    CZelLayer* layer = program.Layer(1);
    // The LFOs sit in slots 2 and 3, the low digit of their type bytes. Slots 0 and 1 hold no LFO,
    // yet the new one must go to slot 4 and not fill the gap.
    layer->m_lfo[2][0] = 0x12, layer->m_lfo[3][0] = 0x13;
    layer->m_fun[0][0] = 0x40;
    // The counts are set by hand to agree with the segments written directly into the arrays.
    layer->m_lfoCount = 2, layer->m_funCount = 1, layer->m_segmentCount = 3;
    EXPECT_EQ(program.SetLocalLfoCount(1, 3), 0);
    const BYTE expected[6] = {0x14, 6, 1, 0, 32, 127};
    EXPECT_EQ(memcmp(layer->m_lfo[4], expected, 6), 0);
}

TEST_F(ZeleditProgram, ModulatorCountsAndFilterSwitching) {
    CZelLayer* layer = program.Layer(1);
    EXPECT_EQ(program.SetPitchModCount(1, 3), 0);
    // 10 fixed bytes and three modulators of 4 give 22.
    EXPECT_EQ(layer->m_pitch[1], 22);
    EXPECT_EQ(layer->m_pitch[9], 3);
    const BYTE fresh[4] = {64, 0, 127, 64};
    EXPECT_EQ(memcmp(&layer->m_pitchMods[2], fresh, 4), 0);
    EXPECT_EQ(program.SetAmpModCount(1, 3), 0);
    EXPECT_EQ(layer->m_amp[1], 22);
    // A filter turned off keeps its modulators, and they come back when it is turned on.
    EXPECT_EQ(program.SetFilterConfig(1, 1, 0x12), 0);
    EXPECT_EQ(program.SetFilterModCount(1, 1, 2), 0);
    EXPECT_EQ(program.SetFilterField(1, 1, FILTER_COARSE, 5), 0);
    // The low digit of the configuration is 0, which turns the filter off and shortens the segment
    // to 4 bytes.
    EXPECT_EQ(program.SetFilterConfig(1, 1, 0x10), 0);
    EXPECT_EQ(layer->m_filter[1][1], 4);
    EXPECT_EQ(program.SetFilterConfig(1, 1, 0x15), 0);
    // The low digit of the configuration, 5, is repeated in the type byte.
    EXPECT_EQ(layer->m_filter[1][0], 0xC5);
    // Both kept modulators count again, 10 + 8 = 18.
    EXPECT_EQ(layer->m_filter[1][1], 18);
    EXPECT_EQ(layer->m_filterModCount[1], 2);
    std::vector<BYTE> block = Stored();
    EXPECT_EQ(block.size(), program.Size());
    // Deleting modulator 0 moves the second one down.
    layer->m_pitchMods[1].InputControl = 77;
    EXPECT_EQ(program.DeletePitchMod(1, 0), 0);
    EXPECT_EQ(layer->m_pitchMods[0].InputControl, 77);
    EXPECT_EQ(layer->m_pitch[1], 18);
    EXPECT_EQ(layer->m_pitchModCount, 2);
}

TEST_F(ZeleditProgram, EnvelopeSectionsGrowAndShrinkInPlace) {
    CZelLayer* layer = program.Layer(0);
    BYTE* env = layer->m_env[1];
    ASSERT_EQ(env[0], 0x21);
    // Points start at byte 8 with a value byte and a time byte each, so this is the value of point
    // 1.
    env[8 + 2] = 5;  // mark the second point (the decay point)
    env[8 + 4] = 9;  // and the release point
    EXPECT_EQ(program.SetEnvSectionCount(0, 1, ENV_ATTACK, 3), 0);
    // The low bits hold the attack count less one, so three points are stored as 2.
    EXPECT_EQ(env[2], 0x02);
    EXPECT_EQ(env[1], 18);
    EXPECT_EQ(layer->EnvPointCount(1), 5u);
    // The two new points go in at the end of the attack section, and the marked decay and release
    // points move up behind them.
    const BYTE points[10] = {0, 25, 0, 25, 0, 25, 5, 25, 9, 25};
    EXPECT_EQ(memcmp(env + 8, points, 10), 0);
    EXPECT_EQ(program.SetEnvSectionCount(0, 1, ENV_ATTACK, 1), 0);
    EXPECT_EQ(env[2], 0x00);
    EXPECT_EQ(env[1], 14);
    // Shrinking moves the marked points back and clears the four bytes that are no longer used.
    const BYTE back[10] = {0, 25, 5, 25, 9, 25, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(env + 8, back, 10), 0);
    // Counts are clamped: 0 counts as 1, release at most 4.
    EXPECT_EQ(program.SetEnvSectionCount(0, 1, ENV_RELEASE, 9), 0);
    // The release count less one sits in the bits from 5 up, so four points give 3 << 5 = 0x60.
    EXPECT_EQ(env[2], 0x60);
    fake::api().calls.clear();
    // The section already has one point, so the clamped 0 is no change and nothing is written.
    EXPECT_EQ(program.SetEnvSectionCount(0, 1, ENV_DECAY, 0), 0);
    EXPECT_TRUE(fake::api().calls.empty());
}

TEST_F(ZeleditProgram, DeleteLayerMovesTheLaterOnesDown) {
    // Marks the second layer so that it can be recognised after it has moved to index 0.
    EXPECT_EQ(program.SetLayerField(1, LAYER_LOW_KEY, 40), 0);
    EXPECT_EQ(program.DeleteLayer(0), 0);
    EXPECT_EQ(program.m_layerCount, 1);
    EXPECT_EQ(program.Layer(0)->m_head.LowKey, 40);
    EXPECT_EQ(Stored()[24], 1);
}

}  // namespace
