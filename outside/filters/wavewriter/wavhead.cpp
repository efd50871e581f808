// The parts of a RIFF WAVE header the Wave Writer reads from a file it is told to write.
#include "wavhead.h"

#include <mmreg.h>

#include <algorithm>
#include <cstring>

namespace wavewriter {
namespace {

DWORD Get32(const BYTE* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
}

}  // namespace

bool UsableFormat(const BYTE* p, size_t size) {
    if (size < sizeof(PCMWAVEFORMAT)) return false;
    WAVEFORMATEX w{};
    memcpy(&w, p, std::min(size, sizeof w));
    if (w.nChannels == 0 || w.nSamplesPerSec == 0 || w.nBlockAlign == 0) return false;
    if (w.wFormatTag == WAVE_FORMAT_PCM)
        return w.wBitsPerSample >= 8 && w.nBlockAlign == w.nChannels * ((w.wBitsPerSample + 7) / 8);
    return size >= sizeof(WAVEFORMATEX) && size >= sizeof(WAVEFORMATEX) + w.cbSize &&
           w.nAvgBytesPerSec != 0;
}

// The format as the file stores it: 16 bytes for PCM, 18 + cbSize otherwise.
std::vector<BYTE> FileFormat(const BYTE* p, size_t size) {
    WAVEFORMATEX w{};
    memcpy(&w, p, std::min(size, sizeof w));
    size_t n =
        w.wFormatTag == WAVE_FORMAT_PCM ? sizeof(PCMWAVEFORMAT) : sizeof(WAVEFORMATEX) + w.cbSize;
    return std::vector<BYTE>(p, p + n);
}

// Two format blocks name the same format when their common fields and extra bytes agree
// (a PCM block of 16 bytes equals one of 18 with cbSize 0).
bool SameFormat(const std::vector<BYTE>& a, const BYTE* p, size_t size) {
    if (size < sizeof(PCMWAVEFORMAT) || a.size() < sizeof(PCMWAVEFORMAT)) return false;
    if (memcmp(a.data(), p, sizeof(PCMWAVEFORMAT)) != 0) return false;
    WAVEFORMATEX w{};
    memcpy(&w, p, std::min(size, sizeof w));
    if (w.wFormatTag == WAVE_FORMAT_PCM) return true;
    std::vector<BYTE> b = FileFormat(p, size);
    return a == b;
}

bool ParseWaveHead(const BYTE* head, size_t got, std::vector<BYTE>* format, bool* hasFact) {
    if (got < 12 || memcmp(head, "RIFF", 4) || memcmp(head + 8, "WAVE", 4)) return false;
    format->clear();
    *hasFact = false;
    size_t at = 12;
    while (at + 8 <= got) {
        DWORD size = Get32(&head[at + 4]);
        const BYTE* body = &head[at + 8];
        if (!memcmp(&head[at], "fmt ", 4)) {
            if (size > got - at - 8 || !UsableFormat(body, size)) return false;
            *format = FileFormat(body, size);
        } else if (!memcmp(&head[at], "fact", 4)) {
            *hasFact = true;
        } else if (!memcmp(&head[at], "data", 4)) {
            break;
        }
        if (size > got - at - 8) break;
        at += 8 + size + (size & 1);
    }
    return !format->empty();
}

}  // namespace wavewriter
