// Helpers for the stream filters' tests: making a filter from its library as COM does, and
// a sink that stops the stream after a number of samples.
#pragma once
#include <streams.h>

#include "graphspy.h"

namespace streamtest {

// Creates an object from a filter library ("qfilesource.ax") through its class factory.
template <class I>
HRESULT CreateFromLibrary(const char* library, REFCLSID clsid, REFIID iid, I** out) {
    *out = nullptr;
    HMODULE module = LoadLibraryA(library);
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject"));
    if (!get) return E_NOINTERFACE;
    IClassFactory* factory = nullptr;
    HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(out));
    factory->Release();
    return hr;
}

// A spy sink that fails the rendering of every sample after the first `keep`, which ends
// the stream with EC_ERRORABORT: a way to take a fixed number of samples of an endless stream.
class CountingSink : public zelspy::SpySink {
  public:
    CountingSink(zelspy::CallLog* log, int keep) : SpySink(log, {}), m_keep(keep) {}
    HRESULT DoRenderSample(IMediaSample* sample) override {
        if (m_seen++ >= m_keep) return E_ABORT;
        return SpySink::DoRenderSample(sample);
    }

  private:
    int m_keep;
    int m_seen = 0;
};

inline IPin* PinOf(IBaseFilter* filter, int n) {
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins))) return nullptr;
    IPin* pin = nullptr;
    if (n > 0) pins->Skip(ULONG(n));
    pins->Next(1, &pin, nullptr);
    pins->Release();
    if (pin) pin->Release();  // the filter keeps it
    return pin;
}

}  // namespace streamtest
