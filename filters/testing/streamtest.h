// Helpers for the stream filters' tests: making a filter from its library as COM does, and
// a sink that stops the stream after a number of samples.
#pragma once
#include <streams.h>

#include <gtest/gtest.h>

#include <string>

#include "graphspy.h"
#include "regserver.h"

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

// The registry under HKEY_CLASSES_ROOT: a key's string value ("<none>" without the key) and
// DWORD value (0xFFFFFFFF without it).
inline std::u16string ClassKey(REFCLSID clsid, const char16_t* rest = u"") {
    OLECHAR text[CHARS_IN_GUID];
    StringFromGUID2(clsid, text, CHARS_IN_GUID);
    return std::u16string(u"CLSID\\") + text + rest;
}
inline std::u16string ClassString(const std::u16string& subkey, const char16_t* name) {
    char16_t buffer[260] = {};
    DWORD size = sizeof buffer - 2, type = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return u"<none>";
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return buffer;
}
inline DWORD ClassDword(const std::u16string& subkey, const char16_t* name) {
    DWORD value = 0xFFFFFFFF, size = sizeof value, type = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
}

// What registering a filter library must write, and unregistering remove.
struct Registration {
    const char* module;
    const CLSID* filter;
    const char16_t* name;
    DWORD merit;
    const CLSID* page;  // null for none
    const char16_t* pageName;
    const char16_t* pinName;  // a registered pin
};

inline void ExpectRegistrationRoundTrip(const Registration& r) {
    ASSERT_EQ(S_OK, zeltest::RegisterServer(r.module));
    std::u16string module(r.module, r.module + strlen(r.module));
    for (auto [clsid, name] : {std::pair{r.filter, r.name}, std::pair{r.page, r.pageName}}) {
        if (!clsid) continue;
        EXPECT_EQ(std::u16string(name), ClassString(ClassKey(*clsid), nullptr));
        std::u16string server = ClassString(ClassKey(*clsid, u"\\InprocServer32"), nullptr);
        EXPECT_NE(std::u16string::npos, server.find(module))
            << std::string(server.begin(), server.end());
        EXPECT_EQ(u"Both", ClassString(ClassKey(*clsid, u"\\InprocServer32"), u"ThreadingModel"));
    }
    EXPECT_EQ(r.merit, ClassDword(ClassKey(*r.filter), u"Merit"));
    EXPECT_NE(u"<none>",
              ClassString(ClassKey(*r.filter, (std::u16string(u"\\Pins\\") + r.pinName).c_str()),
                          nullptr));
    ASSERT_EQ(S_OK, zeltest::RegisterServer(r.module, true));
    EXPECT_EQ(u"<none>", ClassString(ClassKey(*r.filter), nullptr));
    if (r.page) {
        EXPECT_EQ(u"<none>", ClassString(ClassKey(*r.page), nullptr));
    }
}

}  // namespace streamtest
