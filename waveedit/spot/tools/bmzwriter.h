// Writes BMZ containers: the bitmap file cut into chunks of at most 16384 bytes, each one
// implode stream with the CRC-32 of its plain bytes, after a header with the totals.
#pragma once
#include <implode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace bmz {

using Bytes = std::vector<uint8_t>;

// The usual reflected CRC-32: start with all ones, invert at the end, so no bytes give 0. The
// table is built once, on the first call.
inline uint32_t Crc32(const uint8_t* p, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Low byte first: 0x12345678 is stored as 78 56 34 12.
inline void Put32(Bytes& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// One implode stream of the bytes; empty on failure.
inline Bytes Compress(const uint8_t* data, size_t size, unsigned type = CMP_BINARY,
                      unsigned dict = 4096) {
    struct Io {
        const uint8_t* data;
        size_t size, pos;
        Bytes out;
    } io{data, size, 0, {}};
    // Hands out at most what is left; returning 0 tells implode that the input has ended.
    auto read = [](char* buf, unsigned* want, void* p) -> unsigned {
        auto* io = static_cast<Io*>(p);
        size_t n = std::min(size_t(*want), io->size - io->pos);
        std::copy_n(io->data + io->pos, n, buf);
        io->pos += n;
        return unsigned(n);
    };
    auto write = [](char* buf, unsigned* n, void* p) {
        auto* io = static_cast<Io*>(p);
        io->out.insert(io->out.end(), buf, buf + *n);
    };
    std::vector<char> work(CMP_BUFFER_SIZE);
    if (implode(read, write, work.data(), &io, &type, &dict) != CMP_NO_ERROR) return {};
    return io.out;
}

// Cuts 40000 bytes into 16384, 16384 and 7232. An empty file gives just the 12-byte header, while
// an empty result means that a chunk failed to pack. The chunk size must be above 0, since the
// loop advances by it.
inline Bytes Pack(const Bytes& file, size_t chunk = 16384) {
    Bytes body;
    uint32_t total = 0;
    for (size_t at = 0; at < file.size(); at += chunk) {
        size_t n = std::min(chunk, file.size() - at);
        Bytes packed = Compress(file.data() + at, n);
        if (packed.empty()) return {};
        body.insert(body.end(), {'v', 'c', 'm', '0'});
        Put32(body, uint32_t(packed.size()));
        Put32(body, uint32_t(n));
        Put32(body, Crc32(file.data() + at, n));
        body.insert(body.end(), packed.begin(), packed.end());
        // Counts the streams alone, without the 16-byte chunk headers.
        total += uint32_t(packed.size());
    }
    // The header comes last in the code because the total is known only after packing.
    Bytes v{'v', 'c', 'm', 'p'};
    Put32(v, total);
    Put32(v, uint32_t(file.size()));
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

}  // namespace bmz
