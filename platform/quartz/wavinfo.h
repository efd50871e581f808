// Reading the header of a RIFF WAVE stream: the "fmt " block and where the "data" chunk lies,
// checked against the stream's length so that nothing outside the file is ever read.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace zel::quartz {

struct WaveInfo {
    std::vector<BYTE> format;  // the whole "fmt " block, at least a WAVEFORMATEX
    LONGLONG dataOffset = 0;
    LONGLONG dataLength = 0;  // cut to what the stream holds
};

// Reads `length` bytes at `position`; S_OK only when all of them were read.
using ReadAt = std::function<HRESULT(LONGLONG position, LONG length, BYTE* buffer)>;

// S_OK, or VFW_E_INVALID_FILE_FORMAT for anything that is not a usable WAVE stream.
HRESULT ParseWave(const ReadAt& read, LONGLONG streamLength, WaveInfo* info);

}  // namespace zel::quartz
