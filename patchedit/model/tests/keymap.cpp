// The keymap object's zone arithmetic and write-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakezelcom.h"
#include "keymap.h"

namespace {

// "low-high" of every zone.
std::string Zones(const CZelKeymap& keymap) {
    std::string text;
    for (UINT k = 0; k < keymap.m_count; ++k)
        text += (k ? " " : "") + std::to_string(keymap.GetElementLowKey(k)) + "-" +
                std::to_string(keymap.m_elements[k].HighKey);
    return text;
}

// Fills a new keymap in memory without touching the bank. The high keys must ascend, since each
// zone starts one key above the one before it.
void Made(CZelKeymap& keymap, BYTE low, std::vector<BYTE> highs) {
    keymap.m_header.ObjectType = OBJECT_KEYMAP;
    // Writes land in slot 4 of the synthesizer's bank, where the tests look for them.
    keymap.m_header.Id = 4;
    keymap.m_lowKey = low;
    for (BYTE h : highs) keymap.m_elements[keymap.m_count++].HighKey = h;
    keymap.m_highKey = highs.empty() ? 0 : highs.back();
}

// With high keys 59 and 71, an insert at position 1 halves the twelve keys 60-71 into 60-65 and
// 66-71. When the keymap already ends at 127, the last zone is split instead of a new one being
// added above.
TEST(ZeleditKeymap, InsertSplitsZones) {
    struct Case {
        BYTE low;
        std::vector<BYTE> highs;
        UINT position;
        const char* zones;
    } cases[] = {
        {0, {}, 0, "0-127"},
        {0, {127}, 1, "0-63 64-127"},
        {0, {59, 71}, 1, "0-59 60-65 66-71"},
        {0, {59, 61}, 1, "0-58 59-59 60-61"},  // the zones below give up a key
        {60, {72}, 0, "53-54 55-72"},          // the keymap grows downwards
        {0, {59, 60}, 9, "0-59 60-60 61-61"},  // a position past the end appends
    };
    for (const auto& c : cases) {
        // Reset for each case, so that the single logged call below belongs to this insert.
        fake::api() = fake::Api{};
        CZelKeymap keymap;
        Made(keymap, c.low, c.highs);
        EXPECT_EQ(keymap.InsertElement(c.position, -2, 77), 0);
        EXPECT_EQ(Zones(keymap), c.zones);
        EXPECT_EQ(keymap.m_highKey, keymap.m_elements[keymap.m_count - 1].HighKey);
        ASSERT_EQ(fake::api().calls.size(), 1u);
        std::vector<BYTE> block = fake::api().synth.keymaps[4];
        // An empty keymap takes 24 bytes and each element adds 4, so two elements give 32.
        ASSERT_EQ(block.size(), 24u + 4 * keymap.m_count);
        EXPECT_EQ(block[22], keymap.m_lowKey);
    }
}

TEST(ZeleditKeymap, KeyEditsKeepTheZonesInOrder) {
    fake::api() = fake::Api{};
    CZelKeymap keymap;
    Made(keymap, 0, {59, 90, 127});
    // Zone 1 ends at 90 and must keep one key, so the wanted 127 is cut to 89.
    EXPECT_EQ(keymap.SetElementHighKey(0, 127), 0);
    EXPECT_EQ(Zones(keymap), "0-89 90-90 91-127");
    EXPECT_EQ(keymap.SetElementLowKey(2, 50), 0);
    EXPECT_EQ(Zones(keymap), "0-89 90-90 91-127");  // the zone below keeps at least one key
    // A zone's low key is not stored but follows from the zone below, so this sets the high key of
    // zone 0 to 39.
    EXPECT_EQ(keymap.SetElementLowKey(1, 40), 0);
    EXPECT_EQ(Zones(keymap), "0-39 40-90 91-127");
    fake::api().calls.clear();
    EXPECT_EQ(keymap.SetElementLowKey(1, 40), 0);
    // Element 5 does not exist among the three; the answer is 0, just as for a successful change,
    // so only the empty log shows that nothing was written.
    EXPECT_EQ(keymap.SetElementAmpAdjust(5, 3), 0);
    EXPECT_TRUE(fake::api().calls.empty());
}

TEST(ZeleditKeymap, DeletingTheOnlyElementWritesAnEmptyKeymap) {
    fake::api() = fake::Api{};
    CZelKeymap keymap;
    Made(keymap, 10, {100});
    EXPECT_EQ(keymap.DeleteElement(0), 0);
    EXPECT_EQ(keymap.m_lowKey, 0);
    EXPECT_EQ(keymap.m_highKey, 0);
    std::vector<BYTE> block = fake::api().synth.keymaps[4];
    ASSERT_EQ(block.size(), 24u);
    // The length counts the two bytes behind the 22-byte header.
    EXPECT_EQ(block[4], 2);
}

TEST(ZeleditKeymap, CopyReplacesTheKeymapAtTheTarget) {
    fake::api() = fake::Api{};
    // An occupied target, so that the deletion before the insert can be seen.
    fake::api().scratch.keymaps[9] = std::vector<BYTE>(28, 1);
    CZelKeymap keymap;
    Made(keymap, 0, {60, 127});
    DWORD answer = keymap.CopyKeymapTo(TRUE, 0, 0, "Copy", 9);
    // The high word carries the slot number and the low word the result, here 0x00090000.
    EXPECT_EQ(answer, MAKELONG(0, 9));
    ASSERT_EQ(fake::api().calls.size(), 2u);
    EXPECT_EQ(fake::api().calls[0].what, "delete keymap");
    EXPECT_TRUE(fake::api().calls[1].scratch);
    std::vector<BYTE> block = fake::api().scratch.keymaps[9];
    ASSERT_EQ(block.size(), 32u);
    // Five bytes, to include the terminator.
    EXPECT_EQ(memcmp(block.data() + 6, "Copy", 5), 0);
    // Copying must not move the source object to the target's number.
    EXPECT_EQ(keymap.m_header.Id, 4);
    // No free slot: nothing is copied.
    EXPECT_EQ(keymap.CopyKeymapTo(FALSE, 0, 0, "X", 0xFFFFFFFF), 0u);
    // With a free slot to find, the number 0xFFFFFFFF leads to slot 12.
    fake::api().freeSlot = 12;
    EXPECT_EQ(keymap.CreateKeymap(FALSE, 0, 0, "New", 0xFFFFFFFF), 0);
    EXPECT_EQ(fake::api().synth.keymaps[12].size(), 24u);
}

}  // namespace
