// Fuzzes the WAVE header reader with a stream held in memory; every read it asks for must lie
// inside the stream, and what it returns must be consistent with it.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cstdlib>

#include "../wavinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto read = [&](LONGLONG position, LONG length, BYTE* buffer) -> HRESULT {
        if (position < 0 || length < 0 || uint64_t(position) + uint64_t(length) > size) abort();
        memcpy(buffer, data + position, size_t(length));
        return S_OK;
    };
    zel::quartz::WaveInfo info;
    if (zel::quartz::ParseWave(read, LONGLONG(size), &info) == S_OK) {
        if (info.format.size() < sizeof(WAVEFORMATEX)) abort();
        if (info.dataOffset < 0 || info.dataLength < 0 ||
            uint64_t(info.dataOffset + info.dataLength) > size)
            abort();
    }
    return 0;
}
