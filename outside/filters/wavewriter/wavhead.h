// The format blocks and RIFF WAVE headers the Wave Writer takes from files and connections.
#pragma once
#include <windows.h>

#include <vector>

namespace wavewriter {

// A wave format block the writer can put in a file: the fixed fields make sense and the
// extra bytes it claims are there.
bool UsableFormat(const BYTE* p, size_t size);
// The format as the file stores it: 16 bytes for PCM, 18 + cbSize otherwise. `p` holds a
// usable format of `size` bytes.
std::vector<BYTE> FileFormat(const BYTE* p, size_t size);
// Two format blocks name the same format when their common fields and extra bytes agree (a
// PCM block of 16 bytes equals one of 18 with cbSize 0).
bool SameFormat(const std::vector<BYTE>& a, const BYTE* p, size_t size);
// The "fmt " block of the first `size` bytes of a WAVE file, and whether a "fact" chunk
// comes before its data; false when they hold no usable format.
bool ParseWaveHead(const BYTE* head, size_t size, std::vector<BYTE>* format, bool* hasFact);

}  // namespace wavewriter
