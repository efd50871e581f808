// The synthesizer's input parser on any byte stream: streams cut anywhere, sample streams
// with any counts, whole .SYX dumps as a player sends them. The first byte picks the memory
// size (so both sample id ranges are reached) and the firmware version.
#include <zel/hw/synth.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::recursive_mutex mutex;
    size_t replies = 0;
    zel::hw::Synthesizer synth(mutex, [&](uint8_t) { ++replies; });
    zel::hw::SynthSettings settings;
    settings.patchMemory = data[0] & 1 ? 200000 : 4096;
    settings.sampleMemory = 1 << 16;
    settings.firmware = data[0] & 2 ? 0x0100 : 0x0101;
    synth.Configure(settings);
    for (size_t i = 1; i < size; ++i) synth.Receive(data[i]);
    // What it keeps must stay within what it was given.
    if (synth.patchUsed() > settings.patchMemory || synth.sampleUsed() > settings.sampleMemory) __builtin_trap();
    return 0;
}
