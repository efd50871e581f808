// The format holder.
#include "vwaveformat.h"

#include <cstring>

VWaveFormat::VWaveFormat() : block_(sizeof(WAVEFORMATEX), 0) {}

VWaveFormat::VWaveFormat(DWORD samplesPerSec, WORD channels, WORD bitsPerSample) : VWaveFormat() {
    WAVEFORMATEX* f = Get();
    f->wFormatTag = WAVE_FORMAT_PCM;
    f->nChannels = channels;
    f->nSamplesPerSec = samplesPerSec;
    f->nBlockAlign = static_cast<WORD>(bitsPerSample * channels / 8);
    f->wBitsPerSample = bitsPerSample;
    f->nAvgBytesPerSec = f->nBlockAlign * samplesPerSec;
    f->cbSize = 0;
}

VWaveFormat& VWaveFormat::operator=(const WAVEFORMATEX* format) {
    if (!format) {
        block_.assign(sizeof(WAVEFORMATEX), 0);
        return *this;
    }
    std::vector<BYTE> copy(sizeof(WAVEFORMATEX) + format->cbSize);
    memcpy(copy.data(), format, copy.size());
    block_ = std::move(copy);
    return *this;
}

bool VWaveFormat::operator==(const VWaveFormat& o) const {
    const WAVEFORMATEX *a = Get(), *b = o.Get();
    return a->wFormatTag == b->wFormatTag && a->nChannels == b->nChannels &&
           a->nSamplesPerSec == b->nSamplesPerSec && a->nBlockAlign == b->nBlockAlign &&
           a->wBitsPerSample == b->wBitsPerSample && a->nAvgBytesPerSec == b->nAvgBytesPerSec;
}

BOOL VWaveFormat::IsEmpty() const {
    const WAVEFORMATEX* f = Get();
    return !f->wFormatTag && !f->nChannels && !f->nSamplesPerSec && !f->nAvgBytesPerSec &&
           !f->nBlockAlign && !f->wBitsPerSample && !f->cbSize;
}

LONG VWaveFormat::SamplesToMs(LONG samples) const {
    DWORD rate = Get()->nSamplesPerSec;
    return rate ? static_cast<LONG>(samples * 1000.0 / rate) : 0;
}

LONG VWaveFormat::MsToSamples(LONG ms) const {
    return static_cast<LONG>(Get()->nSamplesPerSec * static_cast<double>(ms) * 0.001);
}

double VWaveFormat::SamplesToSeconds(DWORD samples) const {
    DWORD rate = Get()->nSamplesPerSec;
    return rate ? static_cast<double>(samples) / rate : 0.0;
}
