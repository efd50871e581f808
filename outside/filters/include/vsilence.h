// The Silence Generator: a source of digital silence in the format its downstream takes, for
// the positions the graph sets.
#pragma once
#include <objbase.h>

// {2367E301-EED5-11D0-9E05-008048B9AA2A}
DEFINE_GUID(CLSID_SilenceGenerator, 0x2367E301, 0xEED5, 0x11D0, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9,
            0xAA, 0x2A);
// {FFC08882-CDAC-11CE-8A03-00AA006ECB65}
DEFINE_GUID(IID_ISilenceOptions, 0xFFC08882, 0xCDAC, 0x11CE, 0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E,
            0xCB, 0x65);

// Options a program may set before a run. Only the mode is kept; silence is silence in every
// mode, so the others have nothing to offer.
struct ISilenceOptions : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetOption(LONG which, LONG* value) = 0;  // E_NOTIMPL
    virtual HRESULT STDMETHODCALLTYPE SetOption(LONG which, LONG value) = 0;   // E_NOTIMPL
    virtual HRESULT STDMETHODCALLTYPE GetMode(LONG* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMode(LONG mode) = 0;
};
