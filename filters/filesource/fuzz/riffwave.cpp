// Fuzzes the wave file reader with a file held in memory: it either refuses the file with a
// framework exception or gives a format and a data chunk that lie inside the file.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <vector>

#include "../riffwave.h"

HINSTANCE RiffStringModule() { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> copy(data, data + size);
    CMemFile file(copy.data(), UINT(copy.size()));
    try {
        CRiffWaveFile wave(&file);
        const WAVEFORMATEX* wfx = wave.Format();
        if (!wfx || wfx->nBlockAlign == 0 || wfx->nSamplesPerSec == 0 || wfx->nChannels == 0)
            abort();
        if (wave.GetFormat().size() != sizeof(WAVEFORMATEX) + wfx->cbSize) abort();
        DWORD frames = wave.GetFrameCount(FALSE);
        wave.SeekDataStart();
        if (uint64_t(wave.GetPosition()) + wave.DataSize() > size) abort();
        std::vector<BYTE> all(size + 16);
        if (wave.Read(all.data(), UINT(all.size())) != wave.DataSize()) abort();
        if (uint64_t(frames) * wfx->nBlockAlign > wave.DataSize()) abort();
        wave.SeekData(wave.DataSize() / 2);
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}
