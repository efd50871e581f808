/*
 * Keeps a copy of the wave format and routes each buffer by bit depth and channel count.
 * SetWaveFormat has to come first: the initial zeroed format matches no branch.
 */
#include "sampleproc.h"

#include <string.h>

void CSampleProcessor::SetWaveFormat(const WAVEFORMATEX* pwfx) {
    // A null pointer keeps the previous format.
    if (pwfx) memcpy(&m_wfx, pwfx, sizeof m_wfx);
}

HRESULT CSampleProcessor::ProcessBuffer(BYTE* pData, LONG length) {
    // The counts are arithmetic shifts of the signed length.
    if (m_wfx.wBitsPerSample == 8 && m_wfx.nChannels == 1) return Process8Mono(pData, length);
    if (m_wfx.wBitsPerSample == 8 && m_wfx.nChannels == 2)
        return Process8Stereo(pData, length >> 1);
    if (m_wfx.wBitsPerSample == 16 && m_wfx.nChannels == 1)
        return Process16Mono(pData, length >> 1);
    // Trailing bytes short of a whole frame are not counted: 11 bytes give 11 >> 2 = 2 frames.
    if (m_wfx.wBitsPerSample == 16 && m_wfx.nChannels == 2)
        return Process16Stereo(pData, length >> 2);
    return E_FAIL;
}
