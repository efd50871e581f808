// Pack7 and Unpack7: any record survives the round trip, packed bytes keep their top bit
// clear, and unpacking any bytes with any wanted count writes no more than it may.
#include <zelsysex.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    std::vector<BYTE> packed(Pack7Size(static_cast<DWORD>(size)));
    if (Pack7(data, static_cast<DWORD>(size), packed.data()) != packed.size()) __builtin_trap();
    for (BYTE b : packed)
        if (b & 0x80) __builtin_trap();
    std::vector<BYTE> back(size);
    if (Unpack7(packed.data(), static_cast<DWORD>(packed.size()), back.data(), static_cast<DWORD>(size)) != size)
        __builtin_trap();
    if (size && std::memcmp(back.data(), data, size) != 0) __builtin_trap();

    // The input taken as packed bytes, with a wanted count from its first byte.
    if (size) {
        DWORD wanted = data[0] * 7u;
        std::vector<BYTE> out(wanted);
        if (Unpack7(data, static_cast<DWORD>(size), out.data(), wanted) > wanted) __builtin_trap();
    }
    return 0;
}
