// The synthesizer's factory bank: programs 0-127, keymaps 0-129 and the sample headers of the
// 307 ROM samples (ids 0-329 less 23 unused ones). It is authored here by rule, so that it is
// varied enough to exercise every reader of the block layout (several layers, global and local
// LFO, ENV and FUN segments, both filter forms, modulators, keymaps of 1-128 elements, 0-16
// envelope segments) while every block stays within one SysEx frame (3,582 bytes).
#include <zel/hw/synth.h>

#include <cstdio>

namespace zel::hw {

namespace {

// The sizes of the ROM samples add up to this; the last used one is adjusted to make it so.
constexpr uint32_t kRomSampleTotal = 2553991;

// The highest ids are among the unused ones, so the last used sample is 316.
bool Unused(unsigned id) {
    return id == 103 || id == 105 || (id >= 148 && id <= 155) || (id >= 317 && id <= 329);
}

// Low byte first, as the block reader expects; anything above 16 bits is cut off.
void Put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

std::vector<uint8_t> Header(uint8_t type, unsigned id, const char* prefix) {
    std::vector<uint8_t> b = {type, 0};
    Put16(b, id);
    Put16(b, 0);  // length, set when the block is done
    // One byte more than the name field, for the terminator. The 16 bytes copied are zero-padded:
    // "Program 005" takes 11 and leaves 5 zeros.
    char name[17] = {};
    std::snprintf(name, sizeof name, "%s %03u", prefix, id);
    b.insert(b.end(), name, name + 16);
    return b;
}

// Must run after the last byte is added, since it derives the length from the finished size.
void Finish(std::vector<uint8_t>& b) {
    unsigned length = static_cast<unsigned>(b.size() - 22);
    b[4] = static_cast<uint8_t>(length);
    b[5] = static_cast<uint8_t>(length >> 8);
}

// One modulation segment of kind 0x10 (LFO), 0x20 (ENV) or 0x40 (FUN) in the given slot.
void Modulation(std::vector<uint8_t>& b, unsigned kind, unsigned slot, unsigned seed) {
    if (kind == 0x20) {
        uint8_t config = static_cast<uint8_t>((seed * 37) & 0xFF);
        // The same three fields from which SegmentSize works out the length. Seed 10 gives 0x72,
        // so n is 2 + 2 + 3 = 7 and the segment has 28 bytes.
        unsigned n = (config & 7) + ((config >> 3) & 3) + ((config >> 5) & 3);
        b.insert(b.end(), {static_cast<uint8_t>(0x20 + slot), static_cast<uint8_t>(14 + 2 * n), config,
                           127, 127, 127, 127, 0});
        // Eight bytes are already in, and n + 3 pairs bring the segment to 14 + 2n.
        for (unsigned i = 0; i < n + 3; ++i) {
            b.push_back(static_cast<uint8_t>((seed + 16 * i) & 0x7F));
            b.push_back(static_cast<uint8_t>(10 + (seed + i) % 90));
        }
    } else if (kind == 0x10) {
        b.insert(b.end(), {static_cast<uint8_t>(0x10 + slot), 6, static_cast<uint8_t>(1 + seed % 7), 0,
                           static_cast<uint8_t>(32 + seed % 64), 127});
    } else {
        // The slot shares a byte with the kind, so it must stay below 16; the callers go up to 15.
        b.insert(b.end(), {static_cast<uint8_t>(0x40 + slot), 6, static_cast<uint8_t>(seed % 12), 64, 64, 64});
    }
}

// Writes 4 bytes, the 5 of the body and the modulator count at offset 9, then 4 bytes for each
// modulator.
void Ccd(std::vector<uint8_t>& b, uint8_t id, uint8_t config, const uint8_t body[5], unsigned mods) {
    b.insert(b.end(), {id, static_cast<uint8_t>(10 + 4 * mods), config, 0});
    b.insert(b.end(), body, body + 5);
    b.push_back(static_cast<uint8_t>(mods));
    for (unsigned m = 0; m < mods; ++m) b.insert(b.end(), {64, 0, static_cast<uint8_t>(127 - 8 * m), 64});
}

void Filter(std::vector<uint8_t>& b, unsigned index, unsigned seed) {
    unsigned type = seed % 10;  // 0, 8 and 9: no filter, short form
    // The type is repeated in the low half of both the id and this byte, as the checker demands;
    // the high half tells the first filter from the second. Type 3 at index 1 gives 0x13.
    uint8_t config = static_cast<uint8_t>(type | index << 4);
    if (type == 0 || type >= 8) {
        b.insert(b.end(), {static_cast<uint8_t>(0xC0 + type), 4, config, 0});
        return;
    }
    const uint8_t body[5] = {static_cast<uint8_t>(seed % 24), 0, 0, 0, 0};
    // Gives 0 to 8 modulators, the most the checker accepts.
    Ccd(b, static_cast<uint8_t>(0xC0 + type), config, body, seed % 9);
}

std::vector<uint8_t> Program(unsigned id) {
    std::vector<uint8_t> b = Header(3, id, "Program");
    // Program 127 carries one layer with every local slot filled; the others 1-4 layers.
    unsigned layers = id == 127 ? 1 : 1 + id % 4;
    // Ranges over 0 to 8, up to the limit for globals.
    unsigned globals = id % 9;
    b.insert(b.end(), {0, 0, static_cast<uint8_t>(layers), static_cast<uint8_t>(globals)});
    size_t offsets = b.size();
    // Leaves room for the layer offsets, which are known only as each layer is begun and are
    // filled in then.
    b.resize(b.size() + 2 * layers);
    static const unsigned kinds[3] = {0x10, 0x20, 0x40};
    for (unsigned g = 0; g < globals; ++g) Modulation(b, kinds[(g + id) % 3], g, id + g);
    for (unsigned l = 0; l < layers; ++l) {
        // Counted from the end of the header, as CheckProgram reads it.
        unsigned at = static_cast<unsigned>(b.size() - 22);
        b[offsets + 2 * l] = static_cast<uint8_t>(at);
        b[offsets + 2 * l + 1] = static_cast<uint8_t>(at >> 8);
        // Splits the keys without gap or overlap: three layers get 0-41, 42-84 and 85-127.
        unsigned low = l * 128 / layers, high = (l + 1) * 128 / layers - 1;
        unsigned locals = id == 127 ? 16 : (id + l) % 5;
        unsigned keymap = (id + l) % 130;
        b.insert(b.end(), {static_cast<uint8_t>((id & 1) ? 0x20 : 0), 0, static_cast<uint8_t>(high),
                           static_cast<uint8_t>(low), 127, 0, 0, 0x2F, 0, 0});
        // The keymap id is written twice, here in the layer head and again in the body of the 0xD0
        // segment, and the two must agree.
        Put16(b, keymap);
        Put16(b, 0);
        b.insert(b.end(), {0, static_cast<uint8_t>(locals)});
        for (unsigned s = 0; s < locals; ++s) Modulation(b, kinds[(s + l) % 3], s, id * 7 + s);
        const uint8_t pitch[5] = {static_cast<uint8_t>(keymap), static_cast<uint8_t>(keymap >> 8), 0, 0, 64};
        Ccd(b, 0xD0, 0, pitch, (id + l) % 3);
        Filter(b, 0, id + l);
        // A layer needs two filter segments, in the short form if the type calls for no filter.
        Filter(b, 1, id * 3 + l);
        const uint8_t amp[5] = {0, 0, 0, 64, 0};
        Ccd(b, 0xE0, 0x10, amp, (id + 2 * l) % 4);
    }
    Finish(b);
    return b;
}

// Used ROM sample ids, in order: the samples the keymaps play.
std::vector<uint16_t> UsedSamples() {
    // The ids come out rising, and both the keymaps and the sample start positions follow this
    // order.
    std::vector<uint16_t> ids;
    for (unsigned i = 0; i < Synthesizer::kRomSamples; ++i)
        if (!Unused(i)) ids.push_back(static_cast<uint16_t>(i));
    return ids;
}

std::vector<uint8_t> Keymap(unsigned id, const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> b = Header(1, id, "Keymap");
    // The product rule gives 1 to 128 elements; 128 and 129 pin the largest and the smallest.
    unsigned elements = id == 128 ? 128 : id == 129 ? 1 : 1 + (id * 37) % 128;
    b.push_back(0);
    b.push_back(127);
    for (unsigned e = 0; e < elements; ++e) {
        // The top key of each element: four elements end at 31, 63, 95 and 127. With at most 128
        // elements the keys always rise, and the last is 127.
        b.push_back(static_cast<uint8_t>((e + 1) * 128 / elements - 1));
        b.push_back(static_cast<uint8_t>((e * 5) % 16));
        Put16(b, samples[(id * 11 + e) % samples.size()]);
    }
    Finish(b);
    return b;
}

std::vector<uint8_t> SampleHeader(unsigned id, uint32_t start, uint32_t size) {
    std::vector<uint8_t> b = Header(2, id, "Sample");
    unsigned segments = id % 17;
    Put32(b, start);
    Put32(b, start + size);
    // Otherwise the loop covers the last quarter: a start of 0 and a size of 4000 put it at 3000.
    Put32(b, id % 3 ? start + size - size / 4 : start + size);  // every third does not loop
    b.push_back(0);
    b.push_back(6);
    // Runs from 0 to 0x1700 in steps of 256. The cast makes the unsigned difference negative again
    // when id % 24 is below 12.
    Put16(b, 0x0C00 + static_cast<int>(id % 24 - 12) * 256);
    for (unsigned s = 0; s < segments; ++s) {
        Put16(b, 1000 - 50 * s);
        // The count starts at 100, so it is not the 0 that the checker rejects in a segment.
        Put16(b, 100 + 10 * s);
    }
    // Two closing pairs of value and count, both counts 0 as the checker requires.
    Put16(b, 0xFF00);
    Put16(b, 0);
    Put16(b, 0xF000);
    Put16(b, 0);
    Finish(b);
    return b;
}

}  // namespace

const RomSampleTables& TheRomSampleTables() {
    // Built once, on the first call, and kept until the program ends, so references to it stay
    // valid.
    static const RomSampleTables tables = [] {
        // Starts zeroed, so unused ids keep a rate and a size of 0.
        RomSampleTables t{};
        static const uint32_t rates[] = {22050, 32000, 44100, 31200, 33600, 48000, 16000, 24000};
        uint32_t sum = 0;
        unsigned last = 0;
        for (unsigned i = 0; i < Synthesizer::kRomSamples; ++i) {
            if (Unused(i)) continue;
            t.rate[i] = i == 0 ? 31200 : i == 1 ? 33600 : rates[(i * 5) % 8];
            t.size[i] = i == 0 ? 53187 : i == 1 ? 58724 : 3000 + (i * 7919) % 9000;
            sum += t.size[i];
            last = i;
        }
        // The last used sample takes up what the others leave of the ROM's total.
        t.size[last] += kRomSampleTotal - sum;
        return t;
    }();
    return tables;
}

const FactoryBank& TheFactoryBank() {
    // The build calls TheRomSampleTables, so that function must not call this one in turn.
    static const FactoryBank bank = [] {
        FactoryBank f;
        for (unsigned p = 0; p < 128; ++p) f.programs[static_cast<uint16_t>(p)] = Program(p);
        auto samples = UsedSamples();
        for (unsigned k = 0; k < 130; ++k) f.keymaps[static_cast<uint16_t>(k)] = Keymap(k, samples);
        const RomSampleTables& t = TheRomSampleTables();
        uint32_t start = 0;
        for (uint16_t s : samples) {
            f.sampleHeaders[s] = SampleHeader(s, start, t.size[s]);
            // Samples lie end to end: sample 0 covers 0 to 53187 and sample 1 runs from there to
            // 111911.
            start += t.size[s];
        }
        return f;
    }();
    return bank;
}

}  // namespace zel::hw
