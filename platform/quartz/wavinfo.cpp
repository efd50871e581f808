#include "wavinfo.h"

#include <mmreg.h>
#include <string.h>
#include <vfwmsgs.h>

namespace zel::quartz {

namespace {

DWORD Le32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// A "fmt " block larger than this is not a wave format.
constexpr DWORD kMaxFormat = 0x10000;

}  // namespace

HRESULT ParseWave(const ReadAt& read, LONGLONG streamLength, WaveInfo* info) {
    BYTE header[12];
    if (streamLength < 12 || read(0, 12, header) != S_OK) return VFW_E_INVALID_FILE_FORMAT;
    if (memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0)
        return VFW_E_INVALID_FILE_FORMAT;
    // The RIFF size may claim more than the file holds; the file's end is the limit.
    LONGLONG end = std::min<LONGLONG>(streamLength, 8 + LONGLONG(Le32(header + 4)));
    if (end < 12) end = streamLength;
    bool haveFormat = false;
    LONGLONG pos = 12;
    while (pos + 8 <= end) {
        BYTE chunk[8];
        if (read(pos, 8, chunk) != S_OK) return VFW_E_INVALID_FILE_FORMAT;
        LONGLONG size = Le32(chunk + 4);
        LONGLONG body = pos + 8;
        if (memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            if (size < 16 || size > kMaxFormat || body + size > streamLength)
                return VFW_E_INVALID_FILE_FORMAT;
            std::vector<BYTE> format(static_cast<size_t>(size));
            if (read(body, LONG(size), format.data()) != S_OK) return VFW_E_INVALID_FILE_FORMAT;
            // A 16-byte PCM block becomes a WAVEFORMATEX with no extra bytes; a longer block
            // keeps exactly the extra bytes it declares.
            if (format.size() < sizeof(WAVEFORMATEX)) format.resize(sizeof(WAVEFORMATEX), 0);
            auto* wfx = reinterpret_cast<WAVEFORMATEX*>(format.data());
            if (size == 16) wfx->cbSize = 0;
            if (sizeof(WAVEFORMATEX) + wfx->cbSize > format.size())
                return VFW_E_INVALID_FILE_FORMAT;
            format.resize(sizeof(WAVEFORMATEX) + wfx->cbSize);
            if (wfx->nChannels == 0 || wfx->nSamplesPerSec == 0 || wfx->nBlockAlign == 0 ||
                wfx->nAvgBytesPerSec == 0)
                return VFW_E_INVALID_FILE_FORMAT;
            if (wfx->wFormatTag == WAVE_FORMAT_PCM &&
                (wfx->wBitsPerSample == 0 ||
                 wfx->nBlockAlign != wfx->nChannels * ((wfx->wBitsPerSample + 7) / 8)))
                return VFW_E_INVALID_FILE_FORMAT;
            info->format = std::move(format);
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return VFW_E_INVALID_FILE_FORMAT;
            auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(info->format.data());
            LONGLONG length = std::min<LONGLONG>(size, streamLength - body);
            length -= length % wfx->nBlockAlign;  // whole blocks only
            if (length < 0) length = 0;
            info->dataOffset = body;
            info->dataLength = length;
            return S_OK;
        }
        pos = body + size + (size & 1);  // chunks are word aligned
    }
    return VFW_E_INVALID_FILE_FORMAT;
}

}  // namespace zel::quartz
