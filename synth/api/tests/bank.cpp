// The bank store on its own: objects and counts, the packed record and alias lists, free
// slots, the comparisons and the program copy into a scratch bank.
#include <cstring>
#include <string>
#include <vector>

#include "bank.h"
#include "frame.h"
#include "zel/testing_gtest.h"

namespace {

using Bytes = std::vector<BYTE>;

// Lays out the 22-byte head that all the builders here share: type at 0, a flag byte left 0 at 1,
// the id low byte first at 2, the payload length at 4 and 16 name bytes at 6. The length counts
// what follows the head, so a payload of 24 gives a 46-byte object. strncpy pads a short name with
// zeros; a name of 16 characters would fill the field without a terminator.
Bytes Header(BYTE type, WORD id, const char* name, size_t payload) {
    Bytes b(22 + payload, 0);
    b[0] = type;
    b[2] = static_cast<BYTE>(id);
    b[3] = static_cast<BYTE>(id >> 8);
    b[4] = static_cast<BYTE>(payload);
    b[5] = static_cast<BYTE>(payload >> 8);
    std::strncpy(reinterpret_cast<char*>(b.data() + 6), name, 16);
    return b;
}

// The fill value is the way to make two headers of the same name differ in their data, which the
// comparison and copy tests depend on.
Bytes SampleHdr(WORD id, const char* name, BYTE fill) {
    Bytes b = Header(OBJECT_SAMPLE_HDR, id, name, 24);
    for (size_t i = 22; i < b.size(); ++i) b[i] = fill;
    return b;
}

// Elements start at byte 24 and take 4 bytes, with the sample id in their last two. Keymap(200,
// {1, 2}) is 22 + 2 + 8 = 32 bytes, with ids at 26 and 30. An empty list gives a 24-byte keymap
// without elements.
Bytes Keymap(WORD id, std::initializer_list<WORD> samples) {
    Bytes b = Header(OBJECT_KEYMAP, id, "keys", 2 + 4 * samples.size());
    size_t at = 24;
    for (WORD s : samples) {
        b[at] = 60;
        b[at + 2] = static_cast<BYTE>(s);
        b[at + 3] = static_cast<BYTE>(s >> 8);
        at += 4;
    }
    return b;
}

// A program whose layers (16-byte heads, no segments) play the given keymaps.
Bytes Program(WORD id, std::initializer_list<WORD> keymaps) {
    // The payload is 4 bytes, a 2-byte offset for each layer, then the heads. Two layers give 22 +
    // 4 + 4 + 32 = 62 bytes, with heads at 30 and 46.
    size_t layers = keymaps.size();
    Bytes b = Header(OBJECT_PROGRAM, id, "prog", 4 + 2 * layers + 16 * layers);
    b[24] = static_cast<BYTE>(layers);
    size_t i = 0;
    for (WORD k : keymaps) {
        size_t start = 26 + 2 * layers + 16 * i;
        // Offsets count from the end of the 22-byte head, not from the start of the block: the
        // heads at 30 and 46 are stored as 8 and 24.
        WORD offset = static_cast<WORD>(start - 22);
        b[26 + 2 * i] = static_cast<BYTE>(offset);
        b[27 + 2 * i] = static_cast<BYTE>(offset >> 8);
        b[start + 10] = static_cast<BYTE>(k);
        b[start + 11] = static_cast<BYTE>(k >> 8);
        ++i;
    }
    return b;
}

// The 17 bytes are 16 of fixed fields and the terminating zero of the name. Size holds the whole
// length, because records vary in length and a reader needs it to step to the next one.
Bytes Record(WORD id, const std::string& file, BYTE bits = 16) {
    Bytes r(17 + file.size(), 0);
    auto* rec = reinterpret_cast<SampleRecord*>(r.data());
    rec->Size = static_cast<DWORD>(r.size());
    rec->Id = id;
    rec->Resolution = bits;
    rec->Rate = 22050;
    rec->OriginalSize = 1000 * bits;
    std::memcpy(rec->FileName, file.c_str(), file.size() + 1);
    return r;
}

// The buffer is freed on return, while the tests read bank.records afterwards, so the bank has to
// hold a copy of its own.
void AddRecord(CZelBank& bank, WORD id, const std::string& file) {
    Bytes r = Record(id, file);
    bank.AppendRecord(reinterpret_cast<const SampleRecord*>(r.data()), id);
}

void AddAlias(CZelBank& bank, WORD alias, WORD target) {
    AliasRecord a = {OBJECT_ALIAS, 0, alias, target};
    bank.AddAlias(&a);
}

// Finds the layer by the fixed layout of Program and does not follow the offset table, so it fits
// just the blocks built here. The copy test uses it to see which keymap ids were written back into
// the program.
WORD KeymapOfLayer(const Bytes& program, size_t layer) {
    size_t layers = program[24];
    size_t start = 26 + 2 * layers + 16 * layer;
    return static_cast<WORD>(program[start + 10] | program[start + 11] << 8);
}

WORD ElementSample(const BYTE* keymap, size_t element) {
    return static_cast<WORD>(keymap[24 + 4 * element + 2] | keymap[24 + 4 * element + 3] << 8);
}

// The slot limit is a global that some tests raise to 1024. Setting it on both sides of a test
// keeps that from reaching the next one, whatever the order, even when an assertion ends a test
// early.
class Bank : public ::testing::Test {
  protected:
    void SetUp() override { g_sampleSlotLimit = 512; }
    void TearDown() override { g_sampleSlotLimit = 512; }
};

TEST_F(Bank, StoresPrivateCopiesAndKeepsItsCounts) {
    CZelBank bank;
    Bytes p = Program(7, {});
    bank.ReplaceProgram(7, p.data());
    p[6] = 'X';  // the caller's buffer is its own
    ASSERT_NE(bank.programs[7], nullptr);
    EXPECT_EQ(bank.programs[7][6], 'p');
    EXPECT_EQ(bank.programSize[7], p.size());
    // The buffer now differs from the stored program, so this is a true replacement and not a
    // repeat of equal bytes.
    bank.ReplaceProgram(7, p.data());  // replacing keeps one object
    EXPECT_EQ(bank.programCount, 1);
    bank.ReplaceProgram(512, p.data());  // outside the range: nothing
    // Id 1023 is stored although the slot limit is 512 here: the limit governs the search for free
    // slots and CopyFrom, not this call.
    bank.ReplaceSampleHdr(1023, SampleHdr(1023, "top", 1).data());
    EXPECT_EQ(bank.sampleHdrCount, 1);
    // Deleting an empty slot must leave the count alone, or the next delete would take it below 0.
    bank.DeleteProgram(8);  // empty: nothing
    bank.DeleteProgram(7);
    EXPECT_EQ(bank.programCount, 0);
    EXPECT_EQ(bank.programSize[7], 0);
    bank.filePath = "C:\\x.zbf";
    bank.dirtyCount = 3;
    bank.Clear();
    EXPECT_EQ(bank.sampleHdrCount, 0);
    EXPECT_TRUE(bank.filePath.IsEmpty());
    EXPECT_EQ(bank.dirtyCount, 0);
}

TEST_F(Bank, AliasAndRecordListsStayPacked) {
    CZelBank bank;
    // Three headers alias sample 450, which has a record but no header of its own. Whatever is
    // found for 400 to 402 must therefore come through the alias list.
    for (WORD a : {400, 401, 402}) {
        bank.ReplaceSampleHdr(a, SampleHdr(a, "a", 0).data());
        AddAlias(bank, a, 450);
    }
    AddRecord(bank, 450, "C:\\one.wav");
    AddRecord(bank, 451, "C:\\two.wav");
    AddRecord(bank, 452, "C:\\three.wav");

    WORD target = 0;
    EXPECT_TRUE(bank.ResolveAlias(401, &target));
    EXPECT_EQ(target, 450);
    EXPECT_TRUE(bank.IsExternal(401)) << "an alias of an external sample is external";
    EXPECT_FALSE(bank.IsExternal(403));
    // The index belongs to the record of the alias's target: 402 leads to 450, whose record was
    // added first.
    EXPECT_EQ(bank.RecordIndex(402), 0);
    EXPECT_EQ(bank.FindRecord("C:\\two.wav", 0), 1);
    EXPECT_EQ(bank.FindRecord("c:\\two.wav", 0), -1) << "file names compare exactly";

    // With TRUE the header's alias goes as well, and the later ones move down a place in their old
    // order, so indexes taken before a delete no longer hold.
    bank.DeleteSampleHdr(400, TRUE);
    ASSERT_EQ(bank.aliasCount, 2);
    EXPECT_EQ(bank.aliases[0].AliasId, 401);
    EXPECT_EQ(bank.aliases[1].AliasId, 402);
    EXPECT_EQ(bank.sampleHdrs[400], nullptr);

    bank.DeleteSampleRecord(450);
    ASSERT_EQ(bank.recordCount, 2);
    EXPECT_EQ(bank.records[0]->Id, 451);
    EXPECT_EQ(bank.records[1]->Id, 452);
    // Each record takes 17 bytes plus its name: 10 characters for the second file and 12 for the
    // third, 56 bytes in all.
    EXPECT_EQ(bank.RecordBytes(), 17u + 10 + 17 + 12);
}

TEST_F(Bank, FreeSlots) {
    CZelBank bank;
    bank.ReplaceKeymap(5, Keymap(5, {}).data());
    EXPECT_EQ(bank.FindFreeKeymapSlot(6), 6) << "a free preferred id, ROM range or not";
    // Once the preferred id is taken, the search begins at 130 and leaves out the free ids below
    // it.
    EXPECT_EQ(bank.FindFreeKeymapSlot(5), 130);
    EXPECT_EQ(bank.FindFreeKeymapSlot(600), 130) << "outside the range counts as taken";
    for (WORD id = 130; id < 512; ++id) bank.ReplaceKeymap(id, Keymap(id, {}).data());
    // Ids 0 to 4 and 6 to 129 are still free, yet the answer is 0xFFFF: lower ids are given out
    // just when asked for by number.
    EXPECT_EQ(bank.FindFreeKeymapSlot(200), 0xFFFF);

    // For sample headers the search runs from 330 up to the slot limit. With 330 to 511 filled and
    // a limit of 512 nothing is left, though 0 to 329 are empty.
    for (WORD id = 330; id < 512; ++id) bank.ReplaceSampleHdr(id, SampleHdr(id, "s", 0).data());
    EXPECT_EQ(bank.FindFreeSampleSlot(400), 0xFFFF);
    EXPECT_EQ(bank.FindFreeSampleSlot(600), 0xFFFF);
    g_sampleSlotLimit = 1024;
    // The same question has an answer once the limit is 1024: the first free id after the filled
    // range.
    EXPECT_EQ(bank.FindFreeSampleSlot(400), 512);
    EXPECT_EQ(bank.FindFreeSampleSlot(1000), 1000);
    for (WORD id = 512; id < 1024; ++id) bank.ReplaceSampleHdr(id, SampleHdr(id, "s", 0).data());
    EXPECT_EQ(bank.FindFreeSampleSlot(1023), 0xFFFF);
}

TEST_F(Bank, ComparisonsIgnoreTheFlagAndIdAndLookBelow512) {
    CZelBank mine, source;
    Bytes h = SampleHdr(340, "Piano", 9);
    source.ReplaceSampleHdr(340, h.data());
    WORD found = 0;
    EXPECT_FALSE(mine.FindSameSampleHdr(source, 340, &found));
    Bytes other = SampleHdr(600, "PIANO", 9);
    // The limit is raised so that 600 lies below it. The failed match then shows that the
    // comparison stops at 512 by itself and does not follow the limit.
    g_sampleSlotLimit = 1024;
    mine.ReplaceSampleHdr(600, other.data());
    EXPECT_FALSE(mine.FindSameSampleHdr(source, 340, &found))
        << "ids of 512 and up are never matched";
    mine.ReplaceSampleHdr(345, SampleHdr(345, "PIANO", 9).data());
    ASSERT_TRUE(mine.FindSameSampleHdr(source, 340, &found));
    EXPECT_EQ(found, 345) << "names compare without regard to case";
    AddRecord(source, 340, "C:\\piano.wav");
    EXPECT_FALSE(mine.FindSameSampleHdr(source, 340, &found)) << "one external, one not";
    // Here the file names match in spite of their case, unlike in FindRecord, which compares them
    // exactly.
    AddRecord(mine, 345, "c:\\PIANO.WAV");
    EXPECT_TRUE(mine.FindSameSampleHdr(source, 340, &found));
    // Name and record still match, so the fill of 8 against 9 is the one thing that can make this
    // fail.
    mine.ReplaceSampleHdr(345, SampleHdr(345, "PIANO", 8).data());
    EXPECT_FALSE(mine.FindSameSampleHdr(source, 340, &found)) << "the data bytes differ";

    Bytes k = Keymap(200, {1, 2});
    mine.ReplaceKeymap(200, k.data());
    Bytes asked = k;
    asked[1] = 0x40;  // the flag byte
    asked[2] = 99;    // another id
    EXPECT_TRUE(mine.HoldsSameObject(asked.data(), static_cast<DWORD>(asked.size()), 200));
    // Byte 24 is the first byte of the first element, built as 60. It lies behind the head, so a
    // change there counts.
    asked[24] = 61;
    EXPECT_FALSE(mine.HoldsSameObject(asked.data(), static_cast<DWORD>(asked.size()), 200));
    EXPECT_FALSE(mine.HoldsSameObject(k.data(), static_cast<DWORD>(k.size()), 201));
}

TEST_F(Bank, UsageCountsWalkTheKeymapsThroughTheAliases) {
    CZelBank bank;
    // Keymap 130 names 340 twice, and the counts go by elements, not by keymaps: 2 direct uses of
    // 340. The element for 342 adds a third once the alias is followed, and asking for 342 gives
    // the same 3.
    bank.ReplaceKeymap(130, Keymap(130, {340, 341, 340}).data());
    bank.ReplaceKeymap(300, Keymap(300, {342}).data());
    AddAlias(bank, 342, 340);
    EXPECT_EQ(bank.SampleHdrUsageCount(340), 2u);
    EXPECT_EQ(bank.SampleHdrUsageCount(342), 1u);
    EXPECT_EQ(bank.SampleUsageCount(340), 3u) << "the alias plays sample 340";
    EXPECT_EQ(bank.SampleUsageCount(342), 3u);
    EXPECT_EQ(bank.SampleUsageCount(341), 1u);
}

// The scratch bank already holds other objects at the program's keymap and sample ids: the
// keymap and the headers move to free ids, the layers follow, and the alias is written once.
TEST_F(Bank, ProgramCopyMovesCollidingObjects) {
    CZelBank synth, scratch;
    // Sample 400 is an alias of 401, which is external, and 20 is a header that the scratch bank
    // already holds with the same name and data. One keymap thus takes the copy through all three
    // ways of placing a sample.
    synth.ReplaceSampleHdr(400, SampleHdr(400, "Alias", 1).data());
    synth.ReplaceSampleHdr(401, SampleHdr(401, "Left", 2).data());
    synth.ReplaceSampleHdr(20, SampleHdr(20, "Rom", 3).data());
    AddAlias(synth, 400, 401);
    AddRecord(synth, 401, "C:\\left.wav");
    synth.ReplaceKeymap(200, Keymap(200, {400, 20}).data());
    Bytes program = Program(9, {200, 200});

    scratch.ReplaceSampleHdr(400, SampleHdr(400, "Other", 7).data());
    scratch.ReplaceSampleHdr(401, SampleHdr(401, "Other2", 7).data());
    scratch.ReplaceSampleHdr(20, SampleHdr(20, "Rom", 3).data());
    scratch.ReplaceKeymap(200, Keymap(200, {1}).data());

    // The program's own buffer is passed and changed in place: its layers get the new keymap ids,
    // which are read back from it below.
    ASSERT_EQ(scratch.CopyProgramFrom(synth, program.data(), static_cast<DWORD>(program.size())),
              ZELCOM_OK);
    // The alias header went to 330, its target to 331; the ROM header was found equal at 20.
    ASSERT_NE(scratch.sampleHdrs[330], nullptr);
    // The moved header must carry its new id in its own bytes too: 330 is 256 + 74, so byte 2
    // holds 74.
    EXPECT_EQ(scratch.sampleHdrs[330][2], 330 & 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(scratch.sampleHdrs[331]) + 6), "Left");
    ASSERT_EQ(scratch.aliasCount, 1) << "the second layer's keymap finds the alias written";
    EXPECT_EQ(scratch.aliases[0].AliasId, 330);
    EXPECT_EQ(scratch.aliases[0].TargetId, 331);
    ASSERT_EQ(scratch.recordCount, 1);
    EXPECT_EQ(scratch.records[0]->Id, 331) << "the moved external header's record carries its id";
    EXPECT_TRUE(scratch.IsExternal(330));

    // The keymap could not stay at 200: the first layer's copy went to 130; the second layer
    // asked for 200 again, found another keymap there and made a second copy.
    EXPECT_EQ(KeymapOfLayer(program, 0), 130);
    EXPECT_EQ(KeymapOfLayer(program, 1), 131);
    for (WORD k : {130, 131}) {
        ASSERT_NE(scratch.keymaps[k], nullptr);
        EXPECT_EQ(scratch.keymaps[k][2], k & 0xFF);
        // Both keymap copies name the same samples, since the second pass finds the headers placed
        // by the first and adds no more.
        EXPECT_EQ(ElementSample(scratch.keymaps[k], 0), 330);
        EXPECT_EQ(ElementSample(scratch.keymaps[k], 1), 20);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(scratch.sampleHdrs[400]) + 6), "Other");
}

TEST_F(Bank, ProgramCopyStopsWhenNoSampleSlotIsLeft) {
    CZelBank synth, scratch;
    synth.ReplaceSampleHdr(400, SampleHdr(400, "New", 1).data());
    synth.ReplaceKeymap(200, Keymap(200, {400}).data());
    // Sample 400 is taken by a different header and the whole range from 330 to 511 is full, so
    // the copy can neither match the header nor move it.
    for (WORD id = 330; id < 512; ++id)
        scratch.ReplaceSampleHdr(id, SampleHdr(id, "full", 0).data());
    Bytes program = Program(1, {200});
    EXPECT_EQ(scratch.CopyProgramFrom(synth, program.data(), static_cast<DWORD>(program.size())),
              ZELCOM_ERR_NO_SAMPLE_SLOT);
    // Slot 200 was free, so the keymap is missing because of the failed sample: no keymap is left
    // pointing at a header that was not copied.
    EXPECT_EQ(scratch.keymaps[200], nullptr);
}

TEST_F(Bank, CopyFromTakesEverythingButTheDirtyCount) {
    CZelBank a, b;
    a.ReplaceProgram(3, Program(3, {}).data());
    // The source takes id 600 without complaint; it is the copy that applies the limit of 512.
    a.ReplaceSampleHdr(600, SampleHdr(600, "high", 0).data());
    AddRecord(a, 340, "C:\\s.wav");
    AddAlias(a, 341, 340);
    a.filePath = "C:\\a.zbf";
    a.version = 0x0100;
    // A value other than 0 beforehand shows that the target's own count does not survive the copy.
    b.dirtyCount = 5;
    b.CopyFrom(a);
    EXPECT_EQ(b.programCount, 1);
    EXPECT_EQ(b.sampleHdrCount, 0) << "headers at or above the slot limit stay behind";
    EXPECT_EQ(b.recordCount, 1);
    EXPECT_EQ(b.aliasCount, 1);
    EXPECT_EQ(b.filePath, "C:\\a.zbf");
    EXPECT_EQ(b.version, 0x0100);
    EXPECT_EQ(b.dirtyCount, 0);
}

TEST(RomTables, HoldTheFactorySamples) {
    EXPECT_EQ(RomSampleRate(0), 31200u);
    EXPECT_EQ(RomSampleSize(0), 53187u);
    EXPECT_EQ(RomSampleRate(1), 33600u);
    EXPECT_EQ(RomSampleSize(1), 58724u);
    EXPECT_EQ(RomSampleRate(325), 0u);
    EXPECT_EQ(RomSampleRate(330), 0u);
    DWORD total = 0;
    // The sum over ids 0 to 329 covers the entries that are not checked one by one: a single
    // changed size would shift the total.
    for (DWORD id = 0; id < 330; ++id) total += RomSampleSize(id);
    EXPECT_EQ(total, 2553991u);
}

}  // namespace
