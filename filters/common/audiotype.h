// Media-type rules shared by the filters: the comparison of a proposed audio type with the
// agreed one, and the formats the sample processors can work on.
#pragma once
#include <streams.h>

// S_OK when B may connect beside a pin that agreed on A, else VFW_E_TYPE_NOT_ACCEPTED;
// E_INVALIDARG for a null pointer. Between two PCM types the cbSize fields do not count: both
// are set to 0 in place, with or without a subtype.
HRESULT MatchAudioType(AM_MEDIA_TYPE* pmtA, AM_MEDIA_TYPE* pmtB);

// True for audio with a WAVEFORMATEX block that the processors take: PCM, 8 or 16 bits, one or
// two channels, a rate, and a block of one frame.
BOOL IsProcessablePcm(const AM_MEDIA_TYPE* pmt);

// Makes a PCM type's block the plain 18-byte WAVEFORMATEX with cbSize 0.
void NormalizePcmType(CMediaType* pmt);

// The pins' check beside a connected pin: a type is compared with the agreed format (when
// one is held) once the other pin is connected, and accepted freely before.
HRESULT CheckAgainstAgreed(CMediaType* agreed, CBasePin* other, const CMediaType* pmt);

// When both pins are connected and the output takes a type other than the input's, the graph
// is asked to reconnect the input; the outcome is left to the graph.
void ReconnectInputOnNewOutputType(CBaseFilter* filter, CBasePin* input, CBasePin* output,
                                   PIN_DIRECTION direction, const CMediaType* pmt);
