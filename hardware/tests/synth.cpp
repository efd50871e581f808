// The on-board synthesizer driven through the MPU-401 the way the kernel driver drives it:
// bytes written at wire pace, replies read from the UART on the card's time source.
#include <gtest/gtest.h>
#include <zel/hw/card.h>
#include <zel/hw/hardware.h>

#include <algorithm>

using namespace zel::hw;

namespace {

using Bytes = std::vector<uint8_t>;
// The port pair of the MPU-401: bytes go through kData, and kStatus gives the status when read and
// takes commands when written.
constexpr uint16_t kData = 0x330, kStatus = 0x331;

// Spreads 8-bit bytes over 7-bit ones, highest bits first, so that no payload byte looks like a
// MIDI status. Seven bytes become eight and a last group of n becomes n + 1: {0x4A, 0x01} gives
// 0x25, 0x00, 0x20.
Bytes Pack(const Bytes& in) {
    Bytes out;
    for (size_t g = 0; g < in.size(); g += 7) {
        size_t n = std::min<size_t>(7, in.size() - g);
        for (size_t i = 0; i <= n; ++i) {
            // Each output byte joins the low bits of the byte before with the high bits of the
            // next. The first has no byte before it and the last no byte after it, hence the two
            // zero cases.
            unsigned hi = i > 0 ? in[g + i - 1] << (7 - i) : 0;
            unsigned lo = i < n ? in[g + i] >> (i + 1) : 0;
            out.push_back(static_cast<uint8_t>((hi | lo) & 0x7F));
        }
    }
    return out;
}

// The inverse of Pack over the indices from (included) to to (excluded). For exact results the
// range must end before the F7: 8 record bytes pack into 10, so a frame's payload is 5 to 15.
Bytes Unpack(const Bytes& in, size_t from, size_t to) {
    Bytes out;
    for (size_t i = from; i + 1 < to; ++i) {
        size_t k = (i - from) % 8;
        // The eighth byte of a group has already given all its bits to the byte before it, so no
        // output starts here.
        if (k == 7) continue;
        out.push_back(static_cast<uint8_t>(in[i] << (k + 1) | in[i + 1] >> (6 - k)));
    }
    return out;
}

// Wraps a packed record between the five header bytes and the closing F7. An empty record gives a
// frame of 6 bytes, and one of 22 bytes packs into 26 and gives 32.
Bytes Frame(uint8_t command, const Bytes& record = {}) {
    Bytes f = {0xF0, 0x07, 0x21, 0x01, command};
    Bytes p = Pack(record);
    f.insert(f.end(), p.begin(), p.end());
    f.push_back(0xF7);
    return f;
}

// The type is in byte 0 and the id in bytes 2 and 3, low byte first; the rest stays zero. The
// callers pass longer lengths for some types.
Bytes Request(uint8_t type, uint16_t id, size_t length = 22) {
    Bytes r(length, 0);
    r[0] = type;
    r[2] = static_cast<uint8_t>(id);
    r[3] = static_cast<uint8_t>(id >> 8);
    return r;
}

// A 22-byte header, two bytes, and four bytes for each key, so 24 + 4n in all. Byte 4 holds the
// length after the header in one byte, which limits the list to 63 keys.
Bytes Keymap(uint16_t id, std::initializer_list<uint8_t> keys) {
    Bytes b(22, 0);
    b[0] = 1;
    b[2] = static_cast<uint8_t>(id);
    b[3] = static_cast<uint8_t>(id >> 8);
    b[4] = static_cast<uint8_t>(2 + 4 * keys.size());
    b[6] = 'K';
    b.push_back(0);
    // Repeats the last key. The size test keeps an empty list from reading in front of its
    // beginning.
    b.push_back(keys.size() ? *(keys.end() - 1) : 0);
    for (uint8_t k : keys) b.insert(b.end(), {k, 0, 0x4A, 0x01});
    return b;
}

// Builds a 46-byte block: the 22-byte header, three 32-bit values with the low byte first, and 12
// fixed bytes. Byte 4 is 24, the length after the header.
Bytes SampleHeader(uint16_t id, uint32_t start, uint32_t end, uint32_t loop) {
    Bytes b(22, 0);
    b[0] = 2;
    b[2] = static_cast<uint8_t>(id);
    b[3] = static_cast<uint8_t>(id >> 8);
    b[4] = 24;
    for (uint32_t v : {start, end, loop})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    b.insert(b.end(), {0, 6, 0x00, 0x0C, 0, 0xFF, 0, 0, 0, 0xF0, 0, 0});
    return b;
}

// The id and count are packed, but the sample data follows raw. The count includes 16 closing
// bytes whatever zeros says, and the final F7 is left to the caller so that tests can send
// something else there.
Bytes SampleStream(uint16_t id, const Bytes& data, size_t zeros = 16) {
    Bytes record = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    uint32_t count = static_cast<uint32_t>(data.size() + 16);
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(count >> (8 * i)));
    Bytes s = {0xF0, 0x07, 0x21, 0x01, 0x05};
    Bytes p = Pack(record);
    s.insert(s.end(), p.begin(), p.end());
    s.insert(s.end(), data.begin(), data.end());
    s.insert(s.end(), zeros, 0);
    return s;
}

struct SynthTest : ::testing::Test {
    Bus bus;
    ManualTimeSource time;
    std::unique_ptr<Card> card;
    // Points into the current card, so Make has to renew it each time. Don't keep a copy across a
    // call of Make.
    Synthesizer* synth = nullptr;

    void SetUp() override { Make({}); }
    void TearDown() override { card->SetTimeSource(nullptr); }
    // Replaces the card with a new one in UART mode, with an empty log and no stored objects. The
    // tests call it again to start each case afresh.
    void Make(const CardConfig& config) {
        if (card) card->SetTimeSource(nullptr);
        // The old card must be gone before the new one is built, since both use the same ports on
        // the same bus.
        card.reset();
        card = std::make_unique<Card>(bus, config, "card 1");
        card->SetTimeSource(&time);
        synth = &card->mpu()->synth();
        bus.WritePort(kStatus, Mpu401::kCmdUart);
        // Takes the acknowledgement of the UART command, which would otherwise be the first byte
        // of the next reply.
        bus.ReadPort(kData);
    }
    // Writes as a driver does: each byte once status bit 6 is clear.
    void Send(const Bytes& bytes) {
        // Time moves just while a byte waits for its turn, so on return the last byte is still on
        // the wire. Two calls in a row therefore follow each other without a pause.
        for (uint8_t b : bytes) {
            while (bus.ReadPort(kStatus) & Mpu401::kStatusNotReady) time.Advance(10);
            bus.WritePort(kData, b);
        }
    }
    // Reads what arrives during the next span of time.
    Bytes Collect(Ticks span = 100 * kTicksPerMillisecond) {
        Bytes got;
        // Goes forward one byte time per step and empties the FIFO after each, so long replies
        // don't pile up. The last step may pass the end by less than one byte time.
        Ticks end = time.Now() + span;
        while (time.Now() < end) {
            time.Advance(kMidiByteTicks);
            while (!(bus.ReadPort(kStatus) & Mpu401::kStatusNoData)) got.push_back(bus.ReadPort(kData));
        }
        return got;
    }
    // Waits the full 1500 ms even when the reply comes early. Silence is returned as an empty
    // vector.
    Bytes Ask(const Bytes& frame) {
        Send(frame);
        return Collect(1500 * kTicksPerMillisecond);
    }
    // Looks for a part of any log line, over everything logged since the last Make.
    bool Logged(const std::string& part) {
        auto log = synth->log();
        return std::any_of(log.begin(), log.end(), [&](auto& l) { return l.find(part) != std::string::npos; });
    }
};

// The port is busy for exactly one byte time: still at the tick before, and free on the tick
// itself.
TEST_F(SynthTest, OutputIsPacedAtTheByteTime) {
    bus.WritePort(kData, 0xF8);
    EXPECT_TRUE(bus.ReadPort(kStatus) & Mpu401::kStatusNotReady);
    time.Advance(kMidiByteTicks - 1);
    EXPECT_TRUE(bus.ReadPort(kStatus) & Mpu401::kStatusNotReady);
    time.Advance(1);
    EXPECT_FALSE(bus.ReadPort(kStatus) & Mpu401::kStatusNotReady);
}

TEST_F(SynthTest, ParserKeepsToTheWire) {
    struct Case {
        const char* what;
        Bytes in;
        Bytes held;  // notes held on channel 0 afterwards
        bool versionReply;
        const char* logged;
    };
    // In the first row one status serves three pairs: 60 and 62 go on, and 64 with velocity 0
    // counts as a note off, leaving {60, 62}. Real-time bytes leave a SysEx intact, whereas a
    // status byte breaks it off and is then obeyed.
    const Case cases[] = {
        {"running status", {0x90, 60, 64, 62, 64, 64, 0}, {60, 62}, false, nullptr},
        {"real-time inside a SysEx", {0xF0, 0x07, 0xF8, 0x21, 0x01, 0xFE, 0x0A, 0xF7}, {}, true, nullptr},
        {"status inside a SysEx", {0xF0, 0x07, 0x21, 0x01, 0x0A, 0x90, 60, 64}, {60}, false, "inside SysEx"},
        {"another maker", {0xF0, 0x41, 0x10, 0x42, 0x0A, 0xF7, 0x90, 61, 1}, {61}, false, nullptr},
        {"unknown command", {0xF0, 0x07, 0x21, 0x01, 0x09, 0xF7}, {}, false, "unknown command"},
        {"short payload", {0xF0, 0x07, 0x21, 0x01, 0x01, 0x01, 0x00, 0xF7}, {}, false, "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make({});
        Bytes reply = Ask(c.in);
        auto held = synth->channel(0).heldNotes;
        EXPECT_EQ(Bytes(held.begin(), held.end()), c.held);
        EXPECT_EQ(!reply.empty(), c.versionReply);
        if (c.versionReply) {
            EXPECT_EQ(reply, Frame(0x0A, {1, 1, 1, 1, 1, 1}));
        }
        // Rows without an expected text demand an empty log, so a harmless message must not be
        // reported as an error either.
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        } else {
            EXPECT_TRUE(synth->log().empty()) << synth->log().front();
        }
    }
}

TEST_F(SynthTest, SampleStreamTakesRawBytesAndChecksItsEnd) {
    // Nearly all of these bytes would mean something to the MIDI parser, F7 among them. They have
    // to be stored unchanged, because the count and not a status byte ends the data.
    Bytes data = {0xF0, 0xF7, 0x90, 0x00, 0x7F, 0x80, 0xF8, 0xFF};
    Send(SampleStream(400, data));
    Send({0xF7});
    EXPECT_EQ(synth->ramSample(400), data);
    // The closing bytes take up memory too: 8 + 16 = 24.
    EXPECT_EQ(synth->sampleUsed(), data.size() + 16);
    EXPECT_TRUE(synth->log().empty());

    // A byte other than F7 at the end: the stream is dropped and the byte parsed afresh.
    Send(SampleStream(401, data));
    // 0x90 stands where F7 is due, so sample 401 is dropped, and the same byte then starts a
    // note-on for key 70.
    Send({0x90, 70, 1});
    EXPECT_FALSE(synth->ramSample(401));
    EXPECT_TRUE(Logged("stream corrupted"));
    EXPECT_EQ(synth->channel(0).heldNotes.count(70), 1u);

    // Non-zero closing bytes are logged; a ROM id is consumed and not stored.
    Bytes tail = SampleStream(402, data, 15);
    tail.push_back(1);
    tail.push_back(0xF7);
    Send(tail);
    EXPECT_TRUE(Logged("closing bytes not zero"));
    Send(SampleStream(12, data));
    Send({0xF7});
    EXPECT_FALSE(synth->ramSample(12));
    EXPECT_TRUE(Logged("ROM id"));
}

TEST_F(SynthTest, ReadsAnswerWithOneFrameAfterTheAnswerDelay) {
    // A copy of the ROM block to compare with. Command 0x01 returns its first 22 bytes and 0x02
    // the whole block.
    const Bytes rom = *synth->romObject(SynthObject::Program, 5);
    Send(Frame(0x01, Request(3, 5, 28)));
    // Nothing before the answer delay; the first byte one byte time after it.
    EXPECT_TRUE(Collect(kTicksPerMillisecond).empty());
    Bytes header = Collect();
    EXPECT_EQ(header, Frame(0x01, Bytes(rom.begin(), rom.begin() + 22)));
    EXPECT_EQ(Ask(Frame(0x02, Request(3, 5, 28))), Frame(0x02, rom));

    // An object that doesn't exist is answered with 22 zero bytes instead of silence, so the host
    // need not wait for a timeout.
    Bytes zero = Frame(0x01, Bytes(22, 0));
    EXPECT_EQ(Ask(Frame(0x01, Request(2, 103, 46))), zero) << "unused ROM id";
    EXPECT_EQ(Ask(Frame(0x01, Request(1, 600, 24))), zero) << "out of range";
    EXPECT_EQ(Ask(Frame(0x01, Request(5, 1))), zero) << "unknown type";
    EXPECT_EQ(Ask(Frame(0x02, Request(3, 200, 28))), Frame(0x02, Bytes(22, 0)));
    EXPECT_EQ(Ask(Frame(0x0B)), Frame(0x0B, {0, 0, 1, 0, 0, 0, 0x20, 0}));
    // Five replies are as long as zero: the real header, the three failed header requests and the
    // failed 0x02. The other two are the whole program and the 0x0B reply, whose 8 bytes pack into
    // 10 and make a frame of 16.
    EXPECT_EQ(synth->replyTap().size(), 5 * zero.size() + Frame(0x02, rom).size() + 16);
}

TEST_F(SynthTest, RamObjectsOverlayTheRomAndCostMemory) {
    Bytes km = Keymap(5, {40, 127});
    Send(Frame(0x03, km));
    EXPECT_EQ(synth->object(SynthObject::Keymap, 5), km);
    EXPECT_EQ(synth->patchUsed(), km.size());
    // Two 32-bit numbers, low byte first. The keymap takes 32 bytes, so 65536 - 32 = 0xFFE0 remain
    // free for patches, followed by 0x200000 for samples.
    EXPECT_EQ(Unpack(Ask(Frame(0x0C)), 5, 15),
              (Bytes{static_cast<uint8_t>(65536 - km.size()), 0xFF, 0, 0, 0, 0, 0x20, 0}));

    Send(Frame(0x06, {0x4A, 0x01, 0x02, 0x00}));  // sample 330 plays sample 2
    EXPECT_EQ(synth->alias(330), 2);
    // An alias costs 6 bytes of patch memory on top of the keymap.
    EXPECT_EQ(synth->patchUsed(), km.size() + 6);
    // Type 5 deletes the alias and type 1 the keymap. After that the ROM keymap with the same id
    // shows through again and all patch memory is free.
    Send(Frame(0x04, Request(5, 330)));
    Send(Frame(0x04, Request(1, 5)));
    EXPECT_FALSE(synth->alias(330));
    EXPECT_EQ(synth->object(SynthObject::Keymap, 5), synth->romObject(SynthObject::Keymap, 5));
    EXPECT_EQ(synth->patchUsed(), 0u);

    // Sample deletion by a 2- and by a 4-byte id.
    for (Bytes id : {Bytes{0x90, 0x01}, Bytes{0x90, 0x01, 0, 0}}) {
        Send(SampleStream(400, {1, 2, 3}));
        Send({0xF7});
        ASSERT_TRUE(synth->ramSample(400));
        Send(Frame(0x07, id));
        EXPECT_FALSE(synth->ramSample(400));
    }
    // Ids beyond the range are dropped.
    Send(Frame(0x03, Keymap(512, {127})));
    EXPECT_TRUE(Logged("id 512"));
    EXPECT_EQ(synth->patchUsed(), 0u);
}

TEST_F(SynthTest, ResetClearsRamFromFirmware11On) {
    // Keymap 200 has no counterpart in the ROM, so object() finds it just when the RAM copy
    // survived the reset. Firmware 0x0100 keeps both objects and 0x0101 clears them.
    for (uint16_t firmware : {0x0100, 0x0101}) {
        CardConfig config;
        config.synth.firmware = firmware;
        Make(config);
        Send(Frame(0x03, Keymap(200, {127})));
        Send(SampleStream(400, {1}));
        Send({0xF7});
        Send(Frame(0x0D));
        EXPECT_EQ(synth->object(SynthObject::Keymap, 200).has_value(), firmware == 0x0100);
        EXPECT_EQ(synth->ramSample(400).has_value(), firmware == 0x0100);
        EXPECT_EQ(Unpack(Ask(Frame(0x0A)), 5, 12), (Bytes{uint8_t(firmware), 1, 1, 1, 1, 1}));
    }
}

TEST_F(SynthTest, FullMemoryDropsWhatDoesNotFit) {
    CardConfig config;
    // The limits are set to be just missed: 32 + 28 = 60 bytes exceed 40, and a sample of 5 bytes
    // needs 5 + 16 = 21 of 20.
    config.synth.patchMemory = 40;
    config.synth.sampleMemory = 20;
    Make(config);
    Send(Frame(0x03, Keymap(200, {127, 127})));  // 32 bytes fit
    Send(Frame(0x03, Keymap(201, {127})));       // 28 more do not
    EXPECT_TRUE(synth->ramObject(SynthObject::Keymap, 200));
    EXPECT_FALSE(synth->ramObject(SynthObject::Keymap, 201));
    Send(SampleStream(400, {1, 2, 3, 4, 5}));
    Send({0xF7});
    EXPECT_FALSE(synth->ramSample(400));
    EXPECT_TRUE(Logged("no sample memory"));

    config = {};
    // With this fault a keymap is refused although the memory is empty. The fixed figures replace
    // the free memory in the reply, whatever is really in use.
    config.synthFaults.patchFull = true;
    config.synth.fixedFreeMemory = std::array<uint32_t, 2>{0xFFFFFFFF, 7};
    Make(config);
    Send(Frame(0x03, Keymap(200, {127})));
    EXPECT_FALSE(synth->ramObject(SynthObject::Keymap, 200));
    EXPECT_EQ(Unpack(Ask(Frame(0x0C)), 5, 15), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}));
}

TEST_F(SynthTest, ChannelMessagesReachTheChannels) {
    // The bank counts in steps of 128: 2 * 128 + 0x2C (44) = 300. Setting the bank back to 0
    // afterwards must not change the program already chosen.
    Send({0xB0, 0x00, 0x02, 0xC0, 0x2C, 0xB0, 0x00, 0x00});  // program 300
    Send({0xB5, 91, 40, 93, 50, 101, 0, 100, 1, 38, 0, 6, 0x7F});
    // Controllers 99 and 98 select a parameter and 6 sets its value. The second 98 keeps the high
    // part from before, which gives parameters 1 and 2. The line below sends the low part first,
    // and that order must work too.
    Send({0xB0, 99, 0, 98, 1, 6, 4, 98, 2, 6, 3});
    Send({0xB0, 0x62, 0x06, 0xB0, 0x63, 0x00, 0xB0, 0x06, 0x55});  // the kernel's volume
    // Controller 0x7B releases both notes on channel 3 and must leave the note on channel 4 alone.
    Send({0x93, 60, 64, 61, 64, 0xB3, 0x7B, 0x00, 0x94, 62, 64});
    // The single payload byte is sent as it is. Frame would pack it into 0x00, 0x40.
    Send({0xF0, 0x07, 0x21, 0x01, 0x0E, 0x01, 0xF7});
    EXPECT_EQ(synth->channel(0).program, 300);
    EXPECT_EQ(synth->channel(5).reverb, 40);
    EXPECT_EQ(synth->channel(5).chorus, 50);
    EXPECT_EQ(synth->channel(5).fineTuning, 0x7F << 7);
    EXPECT_EQ(synth->channel(0).nrpn, (std::map<uint16_t, uint8_t>{{1, 4}, {2, 3}, {6, 0x55}}));
    EXPECT_TRUE(synth->channel(3).heldNotes.empty());
    EXPECT_EQ(synth->channel(4).heldNotes.count(62), 1u);
    EXPECT_EQ(synth->sampleRateCode(), 1);
}

TEST_F(SynthTest, StructureCheckLogsBrokenBlocksAndStoresThem) {
    struct Case {
        const char* what;
        Bytes block;
    };
    Bytes program(26, 0);
    program[0] = 3;
    program[2] = 9;
    // The length after the 22-byte header: 4 bytes up to the layer, including its offset, then the
    // layer's 2 + 16 + 10 + 4 + 4 + 10 less the 2 already counted in that offset.
    program[4] = 4 + 2 + 16 + 10 + 4 + 4 + 10;
    program[24] = 1;
    program.insert(program.end(), {6, 0});  // the layer right behind its offset
    Bytes layer = {0, 0, 127, 0, 127, 0, 0, 0x2F, 0, 0, 0, 0, 0, 0, 0, 0,
                   0xD0, 10, 0, 0, 0, 0, 0, 0, 64, 0, 0xC0, 4, 0, 0, 0xC0, 5, 0x10, 0,
                   0xE0, 10, 0x10, 0, 0, 0, 0, 64, 0, 0};
    program.insert(program.end(), layer.begin(), layer.end());
    const Case cases[] = {
        {"keys not rising", Keymap(200, {60, 60})},
        {"loop after end", SampleHeader(400, 0, 10, 11)},
        {"filter length", program},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make({});
        Send(Frame(0x03, c.block));
        // A broken block is stored unchanged all the same. The check adds a log line and refuses
        // nothing.
        EXPECT_EQ(synth->object(SynthObject(c.block[0]), uint16_t(c.block[2] | c.block[3] << 8)), c.block);
        EXPECT_TRUE(Logged("structure"));
    }
    // The same program with a right filter length passes.
    program[28 + 16 + 10 + 4 + 1] = 4;
    Make({});
    Send(Frame(0x03, program));
    EXPECT_TRUE(synth->log().empty()) << synth->log().front();
}

TEST(SynthFactoryBank, IsVariedValidAndFitsAFrame) {
    const FactoryBank& bank = TheFactoryBank();
    EXPECT_EQ(bank.programs.size(), 128u);
    EXPECT_EQ(bank.keymaps.size(), 130u);
    EXPECT_EQ(bank.sampleHeaders.size(), 330u - 23);
    for (uint16_t unused : {103, 105, 148, 155, 325}) EXPECT_FALSE(bank.sampleHeaders.count(unused));
    size_t maxElements = 0, minElements = 128, maxSegments = 0, maxLocals = 0;
    bool shortFilter = false, fullFilter = false, globals = false;
    for (auto* kind : {&bank.programs, &bank.keymaps, &bank.sampleHeaders})
        for (auto& [id, block] : *kind) {
            // 3582 bytes are 511 groups of 7 and 5 more, so they pack into 4088 + 6 = 4094. With
            // the 6 bytes around them the frame is 4100 long.
            EXPECT_LE(block.size(), 3582u);
            EXPECT_EQ(CheckSynthBlock(block.data(), block.size(), UINT32_MAX), "") << int(block[0]) << " " << id;
            if (block[0] == 1) {
                // The element count comes from the size: 24 bytes in front, then 4 for each.
                // Samples work the same way, with 46 bytes in front.
                maxElements = std::max(maxElements, (block.size() - 24) / 4);
                minElements = std::min(minElements, (block.size() - 24) / 4);
            }
            if (block[0] == 2) maxSegments = std::max(maxSegments, (block.size() - 46) / 4);
            if (block[0] == 3) {
                globals |= block[25] > 0;
                // The layer offset counts from byte 22, where the header ends, so an offset of 6
                // means byte 28.
                size_t at = 22 + (block[26] | block[27] << 8);
                maxLocals = std::max<size_t>(maxLocals, block[at + 15]);
                // Tries each position instead of walking the layer's blocks. A hit is a 0xC0 to
                // 0xCF byte whose low four bits return two bytes later in a value below 0x20; the
                // byte between is the length.
                for (size_t i = 26; i + 2 < block.size(); ++i)
                    if ((block[i] & 0xF0) == 0xC0 && (block[i + 2] & 0x0F) == (block[i] & 0x0F) &&
                        (block[i + 2] & 0xE0) == 0) {
                        shortFilter |= block[i + 1] == 4;
                        fullFilter |= block[i + 1] > 10;
                    }
            }
        }
    EXPECT_EQ(maxElements, 128u);
    EXPECT_EQ(minElements, 1u);
    EXPECT_EQ(maxSegments, 16u);
    EXPECT_EQ(maxLocals, 16u);
    EXPECT_TRUE(globals && shortFilter && fullFilter);

    const RomSampleTables& t = TheRomSampleTables();
    EXPECT_EQ(t.rate[0], 31200u);
    EXPECT_EQ(t.size[0], 53187u);
    EXPECT_EQ(t.rate[1], 33600u);
    EXPECT_EQ(t.size[1], 58724u);
    EXPECT_EQ(t.size[325], 0u);
    uint64_t total = 0;
    unsigned unusedCount = 0;
    for (unsigned i = 0; i < 330; ++i) {
        total += t.size[i];
        // A ROM sample counts as unused when both its size and its rate are 0. The 23 found here
        // are the same number that the header count above leaves out.
        unusedCount += t.size[i] == 0 && t.rate[i] == 0;
    }
    EXPECT_EQ(total, 2553991u);
    EXPECT_EQ(unusedCount, 23u);
}

TEST_F(SynthTest, MalformedRepliesAsSwitched) {
    // Taken as a copy from a card without faults, because Make destroys that card before the cases
    // run.
    const Bytes rom = *synth->romObject(SynthObject::Program, 5);
    const Bytes good = Frame(0x01, Bytes(rom.begin(), rom.begin() + 22));
    struct Case {
        MalformedReply kind;
        std::function<bool(const Bytes&)> shows;
    };
    const Case cases[] = {
        {MalformedReply::Truncated, [](const Bytes& r) { return r == Bytes{0xF0, 0x07, 0x21, 0x01, 0x01, 0xF7}; }},
        {MalformedReply::WrongCommand, [&](const Bytes& r) { return r.size() == good.size() && r[4] != 0x01; }},
        {MalformedReply::OtherType, [&](const Bytes& r) { return Unpack(r, 5, r.size())[0] != 3; }},
        {MalformedReply::OtherId, [&](const Bytes& r) { return Unpack(r, 5, r.size())[2] != 5; }},
        {MalformedReply::NoEnd, [&](const Bytes& r) { return r == Bytes(good.begin(), good.end() - 1); }},
        {MalformedReply::Oversized, [](const Bytes& r) { return r.size() > 4100 && r.back() == 0xF7; }},
        {MalformedReply::UnsolicitedFirst,
         [&](const Bytes& r) { return r.size() == 2 * good.size() && Bytes(r.begin() + good.size(), r.end()) == good; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        CardConfig config;
        config.synthFaults.malformed = c.kind;
        Make(config);
        Send(Frame(0x01, Request(3, 5, 28)));
        // Long replies need the wide window: at 320 us a byte, more than 4100 bytes take over 1.3
        // seconds on the wire.
        EXPECT_TRUE(c.shows(Collect(2 * kTicksPerSecond)));
    }
}

TEST_F(SynthTest, TimingFaults) {
    CardConfig config;
    // The fault counts requests: the first two go unanswered and the third gets its reply again.
    config.synthFaults.noReplyNext = 2;
    Make(config);
    EXPECT_TRUE(Ask(Frame(0x0A)).empty());
    EXPECT_TRUE(Ask(Frame(0x0A)).empty());
    EXPECT_FALSE(Ask(Frame(0x0A)).empty());

    config = {};
    config.synthFaults.slowReply = true;
    Make(config);
    Send(Frame(0x0A));
    // The first window has to stay empty and the second has to catch the reply, which places a
    // slow answer between 2 and 3 seconds.
    EXPECT_TRUE(Collect(2000 * kTicksPerMillisecond).empty());
    EXPECT_FALSE(Collect(1000 * kTicksPerMillisecond).empty());

    // Slow digest: a write right after a write is lost, one after the pause is kept.
    config = {};
    config.synthFaults.slowDigestMs = 50;
    Make(config);
    Send(Frame(0x03, Keymap(200, {127})));
    Send(Frame(0x03, Keymap(201, {127})));
    // The frame for keymap 201 takes 38 bytes, about 12 ms, and so ends within the 50 ms digest of
    // 200. This pause lets the synthesizer finish before 202 is sent.
    time.Advance(50 * kTicksPerMillisecond);
    Send(Frame(0x03, Keymap(202, {127})));
    EXPECT_TRUE(synth->ramObject(SynthObject::Keymap, 200));
    EXPECT_FALSE(synth->ramObject(SynthObject::Keymap, 201));
    EXPECT_TRUE(synth->ramObject(SynthObject::Keymap, 202));
}

TEST(SynthSetup, HardwareIniKeys) {
    std::string error;
    // The synthesizer's keys stand in the card's own section. Some faults carry a value after an
    // equals sign, and free memory takes two numbers, patch first.
    auto setup = HardwareSetup::Parse(R"([card]
synth version = 0x0100
patch memory = 200000
answer delay = 1900
free memory = 0xFFFFFFFF 0
faults = synth-no-reply=3 synth-malformed=other-id synth-slow-digest=20 synth-sample-full
)",
                                      &error);
    ASSERT_TRUE(setup) << error;
    const CardConfig& c = setup->cards.at(0);
    EXPECT_EQ(c.synth.firmware, 0x0100);
    EXPECT_EQ(c.synth.patchMemory, 200000u);
    EXPECT_EQ(c.synth.answerDelayMs, 1900u);
    EXPECT_EQ(c.synth.fixedFreeMemory, (std::array<uint32_t, 2>{0xFFFFFFFF, 0}));
    EXPECT_EQ(c.synthFaults.noReplyNext, 3u);
    EXPECT_EQ(c.synthFaults.malformed, MalformedReply::OtherId);
    EXPECT_EQ(c.synthFaults.slowDigestMs, 20u);
    EXPECT_TRUE(c.synthFaults.sampleFull);
    // A known fault with an unknown value is an error, just like an unknown fault.
    EXPECT_FALSE(HardwareSetup::Parse("[card]\nfaults = synth-malformed=odd\n", &error));
    Bus bus;
    Card card(bus, c, "card 1");
    EXPECT_EQ(card.mpu()->synth().sampleIdLimit(), 1024);
}

}  // namespace
