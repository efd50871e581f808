// Writes the daughterboard effect presets that the library carries as SYSEXSTRINGS resources:
// complete SysEx messages for the daughterboard synthesizer (maker bytes 00 01 03). 102 and 103
// open and close every preset; the eight presets follow one message pattern.
//   make_presets <output folder>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void Write(const std::string& dir, unsigned id, const Bytes& bytes) {
    std::string path = dir + "/sx" + std::to_string(id) + ".bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// One message of the given length: F0 00 01 03, data bytes drawn from the preset, F7. With
// `cut`, only its first `cut` bytes (a message the block ends inside).
void Message(Bytes& out, size_t length, unsigned preset, unsigned index, size_t cut = 0) {
    Bytes m = {0xF0, 0x00, 0x01, 0x03};
    for (size_t i = 4; i + 1 < length; ++i) m.push_back(static_cast<unsigned char>((preset * 31 + index * 7 + i * 3) & 0x7F));
    m.push_back(0xF7);
    if (cut) m.resize(cut);
    out.insert(out.end(), m.begin(), m.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_presets <folder>\n");
        return 2;
    }
    std::string dir = argv[1];
    Write(dir, 102, {0xF0, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x30, 0x11, 0x09, 0x0C, 0x00, 0x08, 0x00, 0xF7,
                     0xF0, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7});
    Write(dir, 103, {0xF0, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x30, 0x11, 0x09, 0x0C, 0x10, 0x08, 0x00, 0xF7,
                     0xF0, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0x04, 0x01, 0x00, 0x00, 0x00, 0x01, 0xF7});
    // The 27-message pattern of a 2,481-byte preset.
    const size_t pattern[] = {15, 15, 195, 15, 305, 15, 305, 15, 177, 131, 15, 15,  15, 15,
                              15, 195, 15, 305, 15, 305, 15, 177, 131, 15, 15, 15,  15};
    const unsigned presets[] = {112, 114, 115, 119, 117, 118, 110, 116};  // presets 1-8
    for (unsigned p = 0; p < 8; ++p) {
        Bytes block;
        if (presets[p] == 112) {
            // Preset 1: the first 19 messages with lengths of its own (its third is 8 bytes
            // longer), then the first 256 bytes of a twentieth: 2,057 bytes.
            for (unsigned i = 0; i < 19; ++i) Message(block, pattern[i] + (i == 2 ? 8 : 0), p + 1, i);
            Message(block, pattern[19], p + 1, 19, 256);
        } else {
            for (unsigned i = 0; i < 27; ++i) Message(block, pattern[i], p + 1, i);
        }
        Write(dir, presets[p], block);
    }
    return 0;
}
