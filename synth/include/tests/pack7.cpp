// The 7-bit packing of payloads and the frames built around them.
#include <gtest/gtest.h>
#include <zelsysex.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// The source is taken as one run of bits, highest first, and cut into sevens, with zeros filling
// the last. 0x4A 0x01 becomes 0100101, 0000000 and 0100000, or 0x25 0x00 0x20.
TEST(Pack7, PacksAndUnpacksAsTheWireCarriesIt) {
    struct Case {
        Bytes source, packed;
    };
    const Case cases[] = {
        {{0xFF}, {0x7F, 0x40}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Bytes(8, 0x7F)},
        {{0x4A, 0x01}, {0x25, 0x00, 0x20}},
        {{0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, {0x40, 0x00, 0x20, 0x20, 0x18, 0x10, 0x0A, 0x06, 0x03, 0x40}},
    };
    for (const Case& c : cases) {
        // Four spare bytes of 0xEE show whether packing writes too far.
        Bytes packed(c.packed.size() + 4, 0xEE);
        EXPECT_EQ(Pack7(c.source.data(), DWORD(c.source.size()), packed.data()), c.packed.size());
        EXPECT_EQ(Bytes(packed.begin(), packed.begin() + c.packed.size()), c.packed);
        EXPECT_EQ(packed[c.packed.size()], 0xEE) << "no byte written past the packed length";
        Bytes back(c.source.size(), 0);
        EXPECT_EQ(Unpack7(c.packed.data(), DWORD(c.packed.size()), back.data(), DWORD(back.size())),
                  c.source.size());
        EXPECT_EQ(back, c.source);
    }
    // The size is 8n bits divided by 7, rounded up: 2 bytes are 16 bits and need 3 packed bytes.
    for (DWORD n : {2u, 6u, 22u, 28u, 46u, 532u, 3582u}) EXPECT_EQ(Pack7Size(n), (8 * n + 6) / 7);
    EXPECT_EQ(Pack7Size(532), 608u);
    EXPECT_EQ(Pack7Size(3582), 4094u);
}

TEST(Pack7, RoundTripsAnyRecordAndStopsAtTheShorterCount) {
    std::mt19937 rng(7);
    for (DWORD n = 0; n < 64; ++n) {
        Bytes source(n);
        for (auto& b : source) b = BYTE(rng());
        Bytes packed(Pack7Size(n));
        ASSERT_EQ(Pack7(source.data(), n, packed.data()), packed.size());
        for (BYTE b : packed) ASSERT_LT(b, 0x80);
        Bytes back(n + 8, 0xAA);
        // Eight bytes more are wanted than exist. The filling is at most 6 bits, so it never adds
        // up to another byte and the count stays n.
        ASSERT_EQ(Unpack7(packed.data(), DWORD(packed.size()), back.data(), n + 8), n);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + n), source);
        EXPECT_EQ(back[n], 0xAA) << "the rest of the destination is untouched";
    }
    // A wanted count below what the packed bytes hold stops there.
    Bytes packed = {0x7F, 0x7F, 0x7F, 0x7F};
    Bytes back(4, 0);
    // The four packed bytes hold 28 bits, enough for three whole bytes, but only one is wanted.
    EXPECT_EQ(Unpack7(packed.data(), 4, back.data(), 1), 1u);
    EXPECT_EQ(back, (Bytes{0xFF, 0, 0, 0}));
}

TEST(SysexFrame, BuildersGiveTheProtocolsFrames) {
    BYTE frame[SYSEX_BUFFER_SIZE];
    // A frame without payload is just the five leading bytes and the closing F7.
    DWORD n = BuildSysexFrame(SX_VERSION, nullptr, 0, frame);
    EXPECT_EQ(Bytes(frame, frame + n), (Bytes{0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7}));

    n = BuildObjectRequest(SX_DELETE_OBJECT, OBJECT_PROGRAM, 5, 22, frame);
    // 22 bytes pack into 26, and the six bytes around them make 32.
    ASSERT_EQ(n, 32u);
    Bytes expect = {0xF0, 0x07, 0x21, 0x01, 0x04, 0x01, 0x40, 0x00, 0x50};
    // The four bytes before the filling unpack to 03 00 05 and spare zero bits; the rest of the
    // payload is zero.
    expect.resize(31, 0);
    expect.push_back(0xF7);
    EXPECT_EQ(Bytes(frame, frame + n), expect);

    // 330 is 0x014A, stored low byte first as 4A 01, the same pair as in the packing cases above.
    WORD id = 330;
    n = BuildSysexFrame(SX_DELETE_SAMPLE, &id, 2, frame);
    EXPECT_EQ(Bytes(frame, frame + n), (Bytes{0xF0, 0x07, 0x21, 0x01, 0x07, 0x25, 0x00, 0x20, 0xF7}));
    // 532 bytes pack into 608, plus six for the frame.
    EXPECT_EQ(BuildObjectRequest(SX_READ_DATA, OBJECT_KEYMAP, 7, 532, frame), 614u);
}

}  // namespace
