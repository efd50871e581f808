// A holder of one WAVEFORMATEX record (18 + cbSize bytes) with sample and time conversions.
#pragma once
#include <windows.h>
#include <mmreg.h>

#include <vector>

#include "kmapi.h"

class KM_API VWaveFormat {
  public:
    VWaveFormat();
    // PCM with the given rate, channels and sample width.
    VWaveFormat(DWORD samplesPerSec, WORD channels, WORD bitsPerSample);
    VWaveFormat(const VWaveFormat& other) = default;
    explicit VWaveFormat(const WAVEFORMATEX* format) { *this = format; }
    VWaveFormat& operator=(const VWaveFormat& other) = default;
    // Copies 18 + the source's cbSize bytes.
    VWaveFormat& operator=(const WAVEFORMATEX* format);

    // Equal in tag, channels, rate, block alignment, sample width and byte rate; cbSize and
    // the extra bytes are not compared.
    bool operator==(const VWaveFormat& other) const;
    bool operator!=(const VWaveFormat& other) const { return !(*this == other); }
    BOOL IsEmpty() const;

    LONG SamplesToMs(LONG samples) const;
    LONG MsToSamples(LONG ms) const;
    double SamplesToSeconds(DWORD samples) const;

    WAVEFORMATEX* Get() { return reinterpret_cast<WAVEFORMATEX*>(block_.data()); }
    const WAVEFORMATEX* Get() const { return reinterpret_cast<const WAVEFORMATEX*>(block_.data()); }
    const WAVEFORMATEX* operator->() const { return Get(); }
    operator const WAVEFORMATEX*() const { return Get(); }
    // The record's size: 18 + cbSize.
    DWORD Size() const { return static_cast<DWORD>(block_.size()); }

  private:
    std::vector<BYTE> block_;
};
