#include "audiotype.h"

#include <string.h>

namespace {

WAVEFORMATEX* Wave(AM_MEDIA_TYPE* pmt) {
    return reinterpret_cast<WAVEFORMATEX*>(pmt->pbFormat);
}

// Both blocks hold at least a whole WAVEFORMATEX (18 bytes) and cbSize more.
bool BlocksHold(const AM_MEDIA_TYPE* a, const AM_MEDIA_TYPE* b) {
    for (const AM_MEDIA_TYPE* t : {a, b}) {
        if (!t->pbFormat || t->cbFormat < sizeof(WAVEFORMATEX)) return false;
        auto* w = reinterpret_cast<const WAVEFORMATEX*>(t->pbFormat);
        if (t->cbFormat < sizeof(WAVEFORMATEX) + w->cbSize) return false;
    }
    return true;
}

bool SameBlocks(AM_MEDIA_TYPE* a, AM_MEDIA_TYPE* b) {
    if (Wave(a)->cbSize != Wave(b)->cbSize) return false;
    return memcmp(a->pbFormat, b->pbFormat, sizeof(WAVEFORMATEX) + Wave(a)->cbSize) == 0;
}

}  // namespace

HRESULT MatchAudioType(AM_MEDIA_TYPE* a, AM_MEDIA_TYPE* b) {
    if (!a || !b) return E_INVALIDARG;
    if (a->majortype != b->majortype) return VFW_E_TYPE_NOT_ACCEPTED;
    if (a->formattype != b->formattype || b->cbFormat < a->cbFormat ||
        a->formattype != FORMAT_WaveFormatEx)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A block too short for its own cbSize cannot be compared safely: it never matches.
    if (!BlocksHold(a, b)) {
        // Two 16-byte PCM blocks still compare over what they have.
        if (a->pbFormat && b->pbFormat && a->cbFormat >= sizeof(PCMWAVEFORMAT) &&
            b->cbFormat >= sizeof(PCMWAVEFORMAT) && Wave(a)->wFormatTag == WAVE_FORMAT_PCM &&
            Wave(b)->wFormatTag == WAVE_FORMAT_PCM && a->subtype == b->subtype)
            return memcmp(a->pbFormat, b->pbFormat, sizeof(PCMWAVEFORMAT)) == 0
                       ? S_OK
                       : VFW_E_TYPE_NOT_ACCEPTED;
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (a->subtype != GUID_NULL && b->subtype != a->subtype) return VFW_E_TYPE_NOT_ACCEPTED;
    // PCM has no extra bytes: whatever its cbSize says, two PCM blocks compare over the 18
    // bytes. (The agreed format is kept with cbSize 0, so comparing the sizes would refuse
    // the very type the first pin connected with.)
    if (Wave(a)->wFormatTag == WAVE_FORMAT_PCM && Wave(b)->wFormatTag == WAVE_FORMAT_PCM) {
        Wave(a)->cbSize = 0;
        Wave(b)->cbSize = 0;
    }
    return SameBlocks(a, b) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

BOOL IsProcessablePcm(const AM_MEDIA_TYPE* pmt) {
    if (!pmt || pmt->majortype != MEDIATYPE_Audio || pmt->formattype != FORMAT_WaveFormatEx ||
        !pmt->pbFormat || pmt->cbFormat < sizeof(PCMWAVEFORMAT))
        return FALSE;
    auto* w = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    return w->wFormatTag == WAVE_FORMAT_PCM &&
           (w->wBitsPerSample == 8 || w->wBitsPerSample == 16) &&
           (w->nChannels == 1 || w->nChannels == 2) && w->nSamplesPerSec != 0 &&
           w->nBlockAlign == w->nChannels * w->wBitsPerSample / 8;
}

void NormalizePcmType(CMediaType* pmt) {
    if (!pmt->pbFormat || pmt->cbFormat < sizeof(PCMWAVEFORMAT)) return;
    auto* w = reinterpret_cast<WAVEFORMATEX*>(pmt->pbFormat);
    if (w->wFormatTag != WAVE_FORMAT_PCM) return;
    if (pmt->cbFormat != sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX copy{};
        memcpy(&copy, pmt->pbFormat, pmt->cbFormat < sizeof copy ? pmt->cbFormat : sizeof copy);
        copy.cbSize = 0;
        pmt->SetFormat(reinterpret_cast<BYTE*>(&copy), sizeof copy);
    } else {
        w->cbSize = 0;
    }
}

HRESULT CheckAgainstAgreed(CMediaType* agreed, CBasePin* other, const CMediaType* pmt) {
    if (!other || !other->IsConnected()) return S_OK;
    if (agreed->majortype == GUID_NULL) return S_OK;
    // The comparison may clear the PCM cbSize of the proposal in place.
    return MatchAudioType(agreed, const_cast<CMediaType*>(pmt));
}

void ReconnectInputOnNewOutputType(CBaseFilter* filter, CBasePin* input, CBasePin* output,
                                   PIN_DIRECTION direction, const CMediaType* pmt) {
    if (!input || !output || !input->IsConnected() || !output->IsConnected()) return;
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info)) || !info.pGraph) return;
    CMediaType current;
    if (direction == PINDIR_OUTPUT && SUCCEEDED(input->ConnectionMediaType(&current)) &&
        !(*pmt == current))
        info.pGraph->Reconnect(input);
    info.pGraph->Release();
}
