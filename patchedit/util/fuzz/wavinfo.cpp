// The WAV header reader on arbitrary file contents.
#include <stddef.h>
#include <stdint.h>

#include <filesystem>
#include <fstream>

#include "wavinfo.h"
#include "zel/machine.h"

// Writes each input over the same file on the machine's drive C, then has VWaveFileInfo parse it
// through its Windows path and calls three getters on the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path host = [] {
        std::filesystem::create_directories(zel::machine().DriveC() / "TEMP");
        return zel::machine().DriveC() / "TEMP" / "fuzz.wav";
    }();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the reader opens them.
    std::ofstream(host, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    VWaveFileInfo wav("C:\\TEMP\\fuzz.wav");
    (void)wav.FormatTag();
    (void)wav.Channels();
    (void)wav.HasLoop();
    return 0;
}
