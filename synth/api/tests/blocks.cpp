// Block sizes and walkers against the layout's own examples, the synthesizer's factory bank,
// and damaged blocks that must not be read past their end.
#include <gtest/gtest.h>
#include <zel/hw/synth.h>

#include <memory>
#include <vector>

#include "blocks.h"

namespace {

using Bytes = std::vector<BYTE>;

// The smallest layer: head, pitch CCD, two filters off, amp CCD.
Bytes Layer(Bytes locals = {}) {
    Bytes l = {0, 0, 127, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0, 0, 0};  // keymap 42
    const Bytes tail = {0xD0, 10, 0, 0, 0, 0, 0, 0, 64, 0, 0xC0, 4, 0x00, 0, 0xC0, 4, 0x10, 0,
                        0xE0, 10, 0x10, 0, 0, 0, 0, 64, 0, 0};
    // Byte by byte: GCC's optimiser misreads an insert of a possibly empty range as an overflow.
    for (BYTE b : locals) l.push_back(b);
    for (BYTE b : tail) l.push_back(b);
    return l;
}

Bytes Program(const std::vector<Bytes>& layers, const Bytes& globals = {}, BYTE globalCount = 0) {
    Bytes b(26, 0);
    b[0] = OBJECT_PROGRAM;
    b[24] = static_cast<BYTE>(layers.size());
    b[25] = globalCount;
    size_t at = 4 + 2 * layers.size() + globals.size();
    for (auto& l : layers) {
        b.push_back(static_cast<BYTE>(at));
        b.push_back(static_cast<BYTE>(at >> 8));
        at += l.size();
    }
    b.insert(b.end(), globals.begin(), globals.end());
    for (auto& l : layers) b.insert(b.end(), l.begin(), l.end());
    b[4] = static_cast<BYTE>(b.size() - 22);
    b[5] = static_cast<BYTE>((b.size() - 22) >> 8);
    return b;
}

// A copy on the heap of exactly its size, so that any read past it shows in the sanitizer.
std::unique_ptr<BYTE[]> Exact(const Bytes& b, size_t n) {
    auto p = std::make_unique<BYTE[]>(n ? n : 1);
    std::copy(b.begin(), b.begin() + static_cast<long>(n), p.get());
    return p;
}

TEST(Blocks, SizesOfTheLayoutsExamples) {
    Bytes empty = Program({});
    EXPECT_EQ(empty.size(), 26u);
    EXPECT_EQ(BlockSize(empty.data(), 26), 26u);
    EXPECT_EQ(ProgramSize(empty.data(), 26), 26u);
    EXPECT_EQ(LayerSize(Layer().data(), 44), 44u);

    struct Segment {
        Bytes bytes;
        DWORD size;
    };
    Bytes full(40, 0);
    full[0] = 0xC3;
    full[2] = 0x03;
    full[9] = 2;
    const Segment segments[] = {
        {{0x20, 14, 0x00}, 14},   {{0x21, 40, 0x7F}, 40}, {{0x13, 6}, 6},          {{0x45, 6}, 6},
        {full, 18},               {{0xC0, 4, 0x00}, 4},   {{0xC9, 4, 0x19}, 4},    {{0x80, 1, 2}, 0},
        {{0x20, 14}, 0} /* the ENV's configuration byte is missing */,
    };
    for (const Segment& s : segments)
        EXPECT_EQ(SegmentSize(s.bytes.data(), static_cast<DWORD>(s.bytes.size())), s.size) << int(s.bytes[0]);

    Bytes keymap(24, 0);
    keymap[4] = 2;
    EXPECT_EQ(KeymapElementCount(keymap.data(), 24), 0u);
    EXPECT_EQ(KeymapSize(0), 24u);
    Bytes header(46, 0);
    header[4] = 24;
    EXPECT_EQ(SampleHdrSegmentCount(header.data(), 46), 0u);
    EXPECT_EQ(SampleHdrSize(0), 46u);
}

TEST(Blocks, WalksPrograms) {
    Bytes env = {0x21, 16, 0x01, 127, 127, 127, 127, 0, 0, 25, 0, 25, 0, 25, 0, 25};
    Bytes lfo = {0x10, 6, 1, 0, 32, 127};
    Bytes globals = lfo;
    globals.insert(globals.end(), env.begin(), env.end());
    Bytes locals = env;
    Bytes p = Program({Layer(), Layer(locals)}, globals, 2);
    DWORD size = static_cast<DWORD>(p.size());
    EXPECT_EQ(ProgramLayerCount(p.data(), size), 2u);
    EXPECT_EQ(ProgramGlobalsEnd(p.data(), size), 26 + 4 + 22u);
    EXPECT_EQ(ProgramSize(p.data(), size), size);
    EXPECT_EQ(ProgramLayerKeymap(p.data(), size, 1), 42);
    EXPECT_EQ(ProgramLayerKeymap(p.data(), size, 2), 0xFFFF);

    // Stray bytes between segments are skipped one by one; the third ends the walk.
    Bytes strays = Layer({0x00, 0x05});
    EXPECT_EQ(LayerSize(strays.data(), static_cast<DWORD>(strays.size())), strays.size());
    Bytes lost = Layer({0x00, 0x05, 0x33});
    EXPECT_EQ(LayerSize(lost.data(), static_cast<DWORD>(lost.size())), 16u + 2);
}

TEST(Blocks, TheFactoryBankWalksToItsOwnSizes) {
    const zel::hw::FactoryBank& rom = zel::hw::TheFactoryBank();
    for (auto& [id, b] : rom.programs) {
        DWORD size = static_cast<DWORD>(b.size());
        ASSERT_EQ(ProgramSize(b.data(), size), size) << "program " << id;
        for (DWORD l = 0; l < ProgramLayerCount(b.data(), size); ++l)
            EXPECT_LT(ProgramLayerKeymap(b.data(), size, l), 130);
    }
    for (auto& [id, b] : rom.keymaps) {
        DWORD elements = KeymapElementCount(b.data(), static_cast<DWORD>(b.size()));
        EXPECT_EQ(KeymapSize(elements), b.size());
        EXPECT_LT(KeymapElementSample(b.data(), static_cast<DWORD>(b.size()), elements - 1), 330);
    }
    for (auto& [id, b] : rom.sampleHeaders)
        EXPECT_EQ(SampleHdrSize(SampleHdrSegmentCount(b.data(), static_cast<DWORD>(b.size()))), b.size());
}

// Every cut of every factory program, and its bytes turned to 0xFF: the walkers answer within
// the bytes they were given and read nothing beyond.
TEST(Blocks, DamagedBlocksAreNotReadPastTheirEnd) {
    const zel::hw::FactoryBank& rom = zel::hw::TheFactoryBank();
    for (uint16_t id : {0, 5, 77, 127}) {
        const Bytes& b = rom.programs.at(id);
        for (size_t n = 0; n <= b.size(); ++n) {
            auto p = Exact(b, n);
            DWORD size = static_cast<DWORD>(n);
            EXPECT_LE(ProgramGlobalsEnd(p.get(), size), size);
            ProgramSize(p.get(), size);
            for (DWORD l = 0; l < ProgramLayerCount(p.get(), size); ++l) {
                DWORD start = ProgramLayerStart(p.get(), size, l);
                if (start) {
                    EXPECT_LE(LayerSize(p.get() + start, size - start), size - start);
                }
            }
        }
        Bytes junk = b;
        for (size_t i = 22; i < junk.size(); i += 3) junk[i] = 0xFF;
        auto p = Exact(junk, junk.size());
        ProgramSize(p.get(), static_cast<DWORD>(junk.size()));
    }
    for (uint16_t id : {128, 200}) {
        const Bytes& b = rom.keymaps.count(id) ? rom.keymaps.at(id) : rom.sampleHeaders.at(id);
        for (size_t n = 0; n <= b.size(); ++n) {
            auto p = Exact(b, n);
            KeymapElementCount(p.get(), static_cast<DWORD>(n));
            KeymapElementSample(p.get(), static_cast<DWORD>(n), 127);
            SampleHdrSegmentCount(p.get(), static_cast<DWORD>(n));
        }
    }
}

}  // namespace
