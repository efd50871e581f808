// Fuzz target: one stream through explode, with the input handed over in reads of a size the
// first byte picks, and the output bounded as the bitmap loader bounds it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "implode.h"

namespace {
struct Io {
    const uint8_t* data;
    size_t size, pos, readSize, written;
};
unsigned Read(char* buf, unsigned* size, void* param) {
    auto* io = static_cast<Io*>(param);
    size_t n = std::min({size_t(*size), io->size - io->pos, io->readSize});
    std::copy_n(io->data + io->pos, n, buf);
    io->pos += n;
    return unsigned(n);
}
void Write(char* buf, unsigned* size, void* param) {
    auto* io = static_cast<Io*>(param);
    volatile char sink = 0;
    for (unsigned i = 0; i < *size; ++i) sink = sink ^ buf[i];
    io->written += *size;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Io io{data + 1, size - 1, 0, size_t(data[0] % 64) + 1, 0};
    std::vector<char> work(EXP_BUFFER_SIZE);
    explode(Read, Write, work.data(), &io);
    return 0;
}
