// Fuzzes the reading of the header of a file the Wave Writer is told to write: whatever it
// accepts must be a usable format that lies inside the bytes it was given.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>

#include "../wavhead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> format;
    bool fact = false;
    if (wavewriter::ParseWaveHead(data, size, &format, &fact)) {
        if (format.size() < 16 || format.size() > size) abort();
        if (!wavewriter::UsableFormat(format.data(), format.size())) abort();
        if (!wavewriter::SameFormat(format, format.data(), format.size())) abort();
    }
    return 0;
}
