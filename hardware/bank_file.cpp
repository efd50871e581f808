// The bank-file writer.
#include <zel/hw/bank_file.h>

#include <cstring>

namespace zel::hw {

namespace {

// Builds a bank file in memory: a zero-filled header of fixed size, then the programs, keymaps,
// sample headers, aliases and records. Section sizes are summed first, and the header offsets
// derived from them, before any body is appended. The order of the appends at the end must
// therefore match the order of the sums.
constexpr size_t kHeaderSize = 264;

// Little-endian, byte by byte, so fields may lie at unaligned offsets such as 170. The bytes must
// already exist in f; higher bytes of the value are dropped.
void Put(std::vector<uint8_t>& f, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Sum(const std::map<uint16_t, std::vector<uint8_t>>& blocks) {
    uint32_t n = 0;
    for (auto& [id, b] : blocks) n += static_cast<uint32_t>(b.size());
    return n;
}

}  // namespace

std::vector<uint8_t> WriteBankFile(const BankFileContents& bank) {
    std::vector<uint8_t> f(kHeaderSize, 0);
    std::memcpy(f.data(), "ZELVANOR", 8);
    std::memcpy(f.data() + 32, "Bank", 4);
    Put(f, 64, 0x0102, 2);
    uint32_t programBytes = Sum(bank.programs), keymapBytes = Sum(bank.keymaps),
             headerBytes = Sum(bank.sampleHeaders);
    // With 100, 50 and 30 bytes of blocks, keymaps start at 364, sample headers at 414, and the
    // blocks end at 444.
    uint32_t blocksEnd = static_cast<uint32_t>(kHeaderSize) + programBytes + keymapBytes + headerBytes;
    uint32_t aliasBytes = static_cast<uint32_t>(6 * bank.aliases.size());
    uint32_t recordBytes = 0, sampleBytes = 0;
    for (auto& r : bank.records) {
        recordBytes += static_cast<uint32_t>(r.size());
        // Bytes 12 to 15 of a record hold a little-endian length; shorter records add nothing.
        if (r.size() >= 16) sampleBytes += r[12] | r[13] << 8 | r[14] << 16 | uint32_t(r[15]) << 24;
    }
    Put(f, 68, static_cast<uint32_t>(bank.programs.size()), 2);
    Put(f, 70, static_cast<uint32_t>(bank.keymaps.size()), 2);
    Put(f, 72, static_cast<uint32_t>(bank.sampleHeaders.size()), 2);
    bool samples = bank.withSamples && !bank.records.empty();
    Put(f, 74, samples ? static_cast<uint32_t>(bank.records.size()) : 0, 2);
    Put(f, 80, bank.programs.empty() ? 0 : kHeaderSize, 4);
    Put(f, 84, bank.keymaps.empty() ? 0 : kHeaderSize + programBytes, 4);
    Put(f, 88, bank.sampleHeaders.empty() ? 0 : kHeaderSize + programBytes + keymapBytes, 4);
    // No sample data is appended here: this offset is the end of the returned bytes, given
    // six-byte aliases.
    Put(f, 92, samples ? blocksEnd + aliasBytes + recordBytes : 0, 4);
    Put(f, 96, programBytes + keymapBytes + headerBytes, 4);
    Put(f, 100, sampleBytes, 4);
    // A name of 64 bytes or more fills the field without a terminating zero.
    std::memcpy(f.data() + 104, bank.bankName.data(), std::min<size_t>(64, bank.bankName.size()));
    Put(f, 168, static_cast<uint32_t>(bank.records.size()), 2);
    Put(f, 170, bank.records.empty() ? 0 : blocksEnd + aliasBytes, 4);
    Put(f, 174, static_cast<uint32_t>(bank.aliases.size()), 2);
    Put(f, 176, bank.aliases.empty() ? 0 : blocksEnd, 4);
    for (auto* kind : {&bank.programs, &bank.keymaps, &bank.sampleHeaders})
        for (auto& [id, b] : *kind) f.insert(f.end(), b.begin(), b.end());
    for (auto& a : bank.aliases) f.insert(f.end(), a.begin(), a.end());
    for (auto& r : bank.records) f.insert(f.end(), r.begin(), r.end());
    return f;
}

}  // namespace zel::hw
