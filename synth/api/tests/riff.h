// Small builders of RIFF bytes and host-side file helpers for the file tests.
#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "zel/machine.h"

namespace riff {

using Bytes = std::vector<uint8_t>;

inline std::filesystem::path Host(const std::string& name) {
    std::filesystem::create_directories(zel::machine().DriveC() / "TEMP");
    return zel::machine().DriveC() / "TEMP" / name;
}
inline std::string Win(const std::string& name) {
    return "C:\\TEMP\\" + name;
}
inline Bytes ReadHost(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void WriteHost(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// One chunk: identifier, size (the body's unless given), body, pad byte when odd.
inline Bytes Chunk(const char* id, const Bytes& body, int64_t size = -1) {
    Bytes b(id, id + 4);
    Put32(b, uint32_t(size < 0 ? int64_t(body.size()) : size));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
    return b;
}
inline Bytes Wave(const Bytes& children, const char* form = "WAVE") {
    return Chunk("RIFF", Cat({Bytes(form, form + 4), children}));
}
// A 16-byte PCM "fmt " body; byteRate and tag can be forced.
inline Bytes Fmt(uint16_t channels, uint32_t rate, uint16_t bits, int64_t byteRate = -1,
                 uint16_t tag = 1) {
    Bytes b;
    uint16_t align = uint16_t(channels * bits / 8);
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, uint32_t(byteRate < 0 ? int64_t(rate) * align : byteRate));
    Put16(b, align);
    Put16(b, bits);
    return b;
}
// A "smpl" body with one loop from start to end (in frames), or none.
inline Bytes Smpl(uint32_t unity, bool loop, uint32_t start = 0, uint32_t end = 0) {
    Bytes b;
    for (uint32_t v : {0u, 0u, 0u, unity, 0u, 0u, 0u, loop ? 1u : 0u, 0u}) Put32(b, v);
    if (loop)
        for (uint32_t v : {0u, 0u, start, end, 0u, 0u}) Put32(b, v);
    return b;
}

}  // namespace riff
