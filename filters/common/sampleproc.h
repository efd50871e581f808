// CSampleProcessor: turns one media buffer into a call per sample format. Each effect derives
// its processor from it and works on the buffer in place.
#pragma once
#include <streams.h>
#include <string.h>

class CSampleProcessor {
  public:
    CSampleProcessor() = default;
    virtual ~CSampleProcessor() = default;

    // Takes a copy of the 18 bytes of a WAVEFORMATEX (nothing else).
    virtual void SetWaveFormat(const WAVEFORMATEX* pwfx);
    // bytes: mono 8-bit; frames: stereo; samples: mono 16-bit.
    virtual HRESULT Process8Mono(BYTE* pData, LONG bytes) = 0;
    virtual HRESULT Process8Stereo(BYTE* pData, LONG frames) = 0;
    virtual HRESULT Process16Mono(BYTE* pData, LONG samples) = 0;
    virtual HRESULT Process16Stereo(BYTE* pData, LONG frames) = 0;

    // Dispatches a buffer of `length` bytes by the format copy; E_FAIL (buffer untouched) for
    // anything but 8/16-bit mono/stereo.
    HRESULT ProcessBuffer(BYTE* pData, LONG length);
    const WAVEFORMATEX& WaveFormat() const { return m_wfx; }

  protected:
    WAVEFORMATEX m_wfx{};
};

// Saturating conversions shared by the effects. A value that is not a number maps to 0.
inline LONG SaturateDouble(double v, LONG lo, LONG hi) {
    if (v >= hi) return hi;
    if (v <= lo) return lo;
    if (v != v) return 0;
    return static_cast<LONG>(v);
}
inline SHORT Saturate16(LONG v) {
    return static_cast<SHORT>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}
inline SHORT Saturate16(LONGLONG v) {
    return static_cast<SHORT>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}
inline BYTE Saturate8(LONG v) {
    return static_cast<BYTE>(v > 255 ? 255 : v < 0 ? 0 : v);
}
// 16-bit samples are little-endian and need not be aligned.
inline SHORT ReadSample16(const BYTE* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    SHORT v;
    memcpy(&v, p, 2);
    return v;
#else
    return static_cast<SHORT>(p[0] | (p[1] << 8));
#endif
}
inline void WriteSample16(BYTE* p, SHORT v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(p, &v, 2);
#else
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(static_cast<WORD>(v) >> 8);
#endif
}

// Effects that work on 16-bit values take an 8-bit sample as (x - 128) * 256, and store a
// result r, saturated to 16 bits first, as (r >> 8) + 128 (an arithmetic shift).
inline LONG Widen8(BYTE x) {
    return (static_cast<LONG>(x) - 128) * 256;
}
inline BYTE Narrow8(LONG r) {
    return static_cast<BYTE>((Saturate16(r) >> 8) + 128);
}
