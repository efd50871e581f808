// The bank-file writer and the factory bank file it writes.
#include <gtest/gtest.h>
#include <zel/hw/bank_file.h>
#include <zel/hw/synth.h>

#include <fstream>
#include <iterator>

using namespace zel::hw;

namespace {

using Bytes = std::vector<uint8_t>;

// Assembles a little-endian value from the highest byte down, so bytes 02 01 read as 0x0102.
// Indexing with at() makes a file that is too short throw instead of being read past its end.
uint32_t At(const Bytes& f, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | f.at(at + i);
    return v;
}

// The length stored in bytes 4 and 5 leaves out the 22 bytes in front of it, so a reader must add
// 22 to reach the next block. It has to fit in 16 bits.
Bytes Block(uint8_t type, uint16_t id, size_t length) {
    Bytes b(22 + length, 0x11);
    b[0] = type;
    b[1] = 0;
    b[2] = static_cast<uint8_t>(id);
    b[3] = static_cast<uint8_t>(id >> 8);
    b[4] = static_cast<uint8_t>(length);
    b[5] = static_cast<uint8_t>(length >> 8);
    return b;
}

TEST(BankFile, LaysOutHeaderSectionsAndRecords) {
    BankFileContents bank;
    // Program 7 goes in before program 2, so the id order checked below cannot come from insertion
    // order.
    bank.programs[7] = Block(3, 7, 4);
    bank.programs[2] = Block(3, 2, 10);
    bank.keymaps[130] = Block(1, 130, 6);
    bank.aliases.push_back({5, 0, 0x4A, 0x01, 2, 0});
    Bytes record = {21, 0, 0, 0, 0x4B, 0x01, 16, 0, 0x44, 0xAC, 0, 0, 0x00, 0x10, 0, 0, 'a', '.', 'w', 'a', 0};
    bank.records.push_back(record);
    bank.withSamples = true;
    Bytes f = WriteBankFile(bank);

    EXPECT_EQ(Bytes(f.begin(), f.begin() + 9), (Bytes{'Z', 'E', 'L', 'V', 'A', 'N', 'O', 'R', 0}));
    EXPECT_EQ(Bytes(f.begin() + 32, f.begin() + 37), (Bytes{'B', 'a', 'n', 'k', 0}));
    // Each block is 22 bytes plus its length: 22 + 10 and 22 + 4 for the programs, 22 + 6 for the
    // keymap. The blocks therefore end at 264 + 58 + 28 = 350.
    const uint32_t programs = 32 + 26, keymaps = 28, blocksEnd = 264 + programs + keymaps;
    struct Field {
        size_t at;
        int bytes;
        uint32_t value;
    };
    // The 6-byte alias starts at 350 and the 21-byte record at 356, which makes the file 377
    // bytes. The 0x1000 expected at offset 100 equals bytes 12 to 15 of the only record.
    for (Field field : std::initializer_list<Field>{
             {64, 2, 0x0102}, {68, 2, 2}, {70, 2, 1}, {72, 2, 0}, {74, 2, 1}, {80, 4, 264},
             {84, 4, 264 + programs}, {88, 4, 0}, {92, 4, blocksEnd + 6 + 21}, {96, 4, programs + keymaps},
             {100, 4, 0x1000}, {168, 2, 1}, {170, 4, blocksEnd + 6}, {174, 2, 1}, {176, 4, blocksEnd}})
        EXPECT_EQ(At(f, field.at, field.bytes), field.value) << "offset " << field.at;
    ASSERT_EQ(f.size(), blocksEnd + 6 + 21);
    EXPECT_EQ(At(f, 264 + 2, 2), 2u) << "programs in ascending id order";
    EXPECT_EQ(At(f, 264 + 32 + 2, 2), 7u);
    EXPECT_EQ(Bytes(f.end() - 21, f.end()), record);
}

// Walks the factory bank file section by section and finds every block of the synthesizer's
// ROM, in id order, byte for byte.
TEST(BankFile, TheFactoryBankFileHoldsTheSynthesizersRom) {
    std::ifstream in(ZEL_FACTORY_BANK, std::ios::binary);
    ASSERT_TRUE(in);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const FactoryBank& rom = TheFactoryBank();
    EXPECT_EQ(At(f, 64, 2), 0x0102u);
    EXPECT_EQ(At(f, 74, 2), 0u);
    EXPECT_EQ(At(f, 174, 2), 0u);
    size_t offset = 264;
    int section = 0;
    // The order of this list must match the order of the sections, because the section number
    // picks both the count and the start offset to check.
    for (auto* kind : {&rom.programs, &rom.keymaps, &rom.sampleHeaders}) {
        EXPECT_EQ(At(f, 68 + 2 * section, 2), kind->size());
        EXPECT_EQ(At(f, 80 + 4 * section, 4), offset);
        for (auto& [id, block] : *kind) {
            // The step comes from the file's own length field. A mismatch ends the test at once,
            // since a wrong size would misplace every later block.
            size_t size = 22 + At(f, offset + 4, 2);
            ASSERT_EQ(Bytes(f.begin() + offset, f.begin() + offset + size), block) << "id " << id;
            offset += size;
        }
        ++section;
    }
    // Ending exactly at the file size shows that nothing follows the last block.
    EXPECT_EQ(offset, f.size());
    EXPECT_EQ(At(f, 72, 2), 307u);
}

}  // namespace
