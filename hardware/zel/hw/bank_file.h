// A small writer of bank files (version 0x0102: a 264-byte header, then the program, keymap
// and sample-header blocks in ascending id order, the alias records and the sample records).
// It writes the factory bank "ROM.ZBF" and serves tests as a writer independent of the API's.
#pragma once
#include <zel/hw/api.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zel::hw {

struct BankFileContents {
    std::map<uint16_t, std::vector<uint8_t>> programs, keymaps, sampleHeaders;
    std::vector<std::array<uint8_t, 6>> aliases;
    std::vector<std::vector<uint8_t>> records;  // each as long as its own size field
    bool withSamples = false;                   // the header's sample count and offset are set
    std::string bankName;
};

ZEL_HW_API std::vector<uint8_t> WriteBankFile(const BankFileContents& bank);

}  // namespace zel::hw
