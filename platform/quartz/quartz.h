// The graph manager and system objects of quartz.dll.
#pragma once
#include <streams.h>

CUnknown* CALLBACK CreateFilterGraph(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CALLBACK CreateFilterMapper(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CALLBACK CreateSystemClock(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CALLBACK CreateMemoryAllocator(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CALLBACK CreateAsyncReader(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CALLBACK CreateWavParser(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CALLBACK CreateAudioRenderer(LPUNKNOWN pUnk, HRESULT* phr);

namespace zel::quartz {

// Reference time (100 ns units) of the machine clock.
REFERENCE_TIME MachineTime();

}  // namespace zel::quartz
