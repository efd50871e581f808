// The kit through its two calls, as the bitmap loader and the packer use them: a stream made by
// another encoder, round trips in every mode, and the results for streams that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "implode.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Io {
    explicit Io(const Bytes* i) : in(i) {}
    const Bytes* in;
    size_t pos = 0;
    size_t readSize = 0x800;  // the most a read hands over
    Bytes out;
};

unsigned ReadCb(char* buf, unsigned* size, void* param) {
    auto* io = static_cast<Io*>(param);
    size_t n = std::min({size_t(*size), io->in->size() - io->pos, io->readSize});
    std::copy_n(io->in->begin() + long(io->pos), n, buf);
    io->pos += n;
    return unsigned(n);
}

void WriteCb(char* buf, unsigned* size, void* param) {
    auto* io = static_cast<Io*>(param);
    io->out.insert(io->out.end(), buf, buf + *size);
}

unsigned Explode(const Bytes& in, Bytes& out, size_t readSize = 0x800) {
    Io io(&in);
    io.readSize = readSize;
    std::vector<char> work(EXP_BUFFER_SIZE);
    unsigned r = explode(ReadCb, WriteCb, work.data(), &io);
    out = io.out;
    return r;
}

Bytes Implode(const Bytes& in, unsigned type, unsigned dict) {
    Io io(&in);
    std::vector<char> work(CMP_BUFFER_SIZE);
    EXPECT_EQ(implode(ReadCb, WriteCb, work.data(), &io, &type, &dict), unsigned(CMP_NO_ERROR));
    return io.out;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(Explode, DecodesAStreamOfTheFormat) {
    // Raw literals "A" and "I", then 11 bytes copied from two back, then the end code; read
    // one byte at a time so the bit reader crosses every block edge.
    Bytes out;
    EXPECT_EQ(Explode({0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, out, 1),
              unsigned(CMP_NO_ERROR));
    EXPECT_EQ(std::string(out.begin(), out.end()), "AIAIAIAIAIAIA");
}

// Sample data of the kinds the packer sees: text, a bitmap-like block of runs and repeats
// longer than the dictionary, and bytes without repeats.
Bytes Sample(int kind) {
    Bytes b;
    if (kind == 0) {
        for (int i = 0; i < 300; ++i) {
            std::string line = "line " + std::to_string(i % 17) + ": the quick brown fox\r\n";
            b.insert(b.end(), line.begin(), line.end());
        }
    } else if (kind == 1) {
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 200; ++x) b.push_back((x / 7 + y / 5) % 4 == 0 ? 3 : (x * y) % 11);
    } else {
        unsigned v = 12345;
        for (int i = 0; i < 9000; ++i) b.push_back((v = v * 1103515245 + 12345) >> 23);
    }
    return b;
}

TEST(Implode, RoundTripsInEveryModeAndDictionarySize) {
    for (unsigned type : {CMP_BINARY, CMP_ASCII})
        for (unsigned dict : {1024u, 2048u, 4096u})
            for (int kind = 0; kind < 3; ++kind) {
                SCOPED_TRACE(testing::Message()
                             << "type " << type << " dict " << dict << " kind " << kind);
                Bytes in = Sample(kind), packed = Implode(in, type, dict), out;
                ASSERT_GE(packed.size(), 2u);
                EXPECT_EQ(packed[0], type);
                EXPECT_EQ(packed[1], dict == 1024 ? 4 : dict == 2048 ? 5 : 6);
                if (kind < 2) {
                    EXPECT_LT(packed.size(), in.size() / 2);
                }
                EXPECT_EQ(Explode(packed, out), unsigned(CMP_NO_ERROR));
                EXPECT_EQ(out, in);
            }
}

TEST(Implode, EmptyInputIsAnEmptyStream) {
    Bytes packed = Implode({}, CMP_BINARY, 4096), out;
    EXPECT_EQ(Explode(packed, out), unsigned(CMP_NO_ERROR));
    EXPECT_TRUE(out.empty());
}

TEST(Explode, RefusesStreamsItCannotRead) {
    Bytes good = Implode(Text("abcabcabcabcabc"), CMP_ASCII, 1024);
    Bytes truncated(good.begin(), good.end() - 2);
    struct Case {
        const char* what;
        Bytes stream;
        unsigned result;
    } cases[] = {
        {"empty input", {}, CMP_ABORT},
        {"only the mode", {0}, CMP_ABORT},
        {"dictionary size 3", {0, 3, 0}, CMP_INVALID_DICTSIZE},
        {"dictionary size 7", {1, 7, 0}, CMP_INVALID_DICTSIZE},
        {"literal mode 2", {2, 4, 0}, CMP_INVALID_MODE},
        {"stream without end code", truncated, CMP_BAD_DATA},
        // A match (length 2, distance 1) before any byte was decoded.
        {"distance before the start", {0, 4, 0x3B, 0xFF}, CMP_BAD_DATA},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_EQ(Explode(c.stream, out), c.result) << c.what;
    }
    unsigned type = CMP_BINARY, dict = 512;
    std::vector<char> work(CMP_BUFFER_SIZE);
    Io io(&good);
    EXPECT_EQ(implode(ReadCb, WriteCb, work.data(), &io, &type, &dict),
              unsigned(CMP_INVALID_DICTSIZE));
    type = 5, dict = 1024;
    EXPECT_EQ(implode(ReadCb, WriteCb, work.data(), &io, &type, &dict), unsigned(CMP_INVALID_MODE));
}

TEST(Explode, KeepsReadingFromAnUnalignedWorkBuffer) {
    Bytes in = Sample(1), packed = Implode(in, CMP_BINARY, 2048);
    Io io(&packed);
    std::vector<char> work(EXP_BUFFER_SIZE + 1);
    EXPECT_EQ(explode(ReadCb, WriteCb, work.data() + 1, &io), unsigned(CMP_NO_ERROR));
    EXPECT_EQ(io.out, in);
}

}  // namespace
