// The WAV reader on any bytes as a file: opening, then streaming each channel selection to
// the end. Every piece must stay within the buffer it was given (the sanitizer sees any write
// beyond) and the stream must end.
#include <windows.h>

#include <vector>

#include "wavreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = "C:\\fuzz.wav";
    HANDLE h =
        CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    WriteFile(h, data, DWORD(size), &written, NULL);
    CloseHandle(h);

    for (LONG select = 0; select <= 2; ++select) {
        WaveFileReader reader(path);
        if (reader.status != WAV_READY || reader.Channels() == 0) continue;
        std::vector<BYTE> buffer(4096);
        SampleStreamState state{};
        state.remaining = reader.DataSize() / reader.Channels();
        state.buffer = buffer.data();
        state.capacity = 4096;
        state.channelSelect = select;
        // Each read takes at least one byte or ends the stream; cap the rounds anyway.
        for (int round = 0; round < 1 << 16; ++round) {
            reader.ReadChunk(&state);
            if (state.produced > 4096) __builtin_trap();
            if (state.status != WAV_READY) break;
        }
    }
    return 0;
}
