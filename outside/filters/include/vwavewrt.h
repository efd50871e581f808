// The Wave Writer: a sink that writes what reaches it into a RIFF WAVE file, and the options
// a program sets on it as on the card's renderers.
#pragma once
#include <objbase.h>

// {F8154661-E025-11D0-B111-444553540000}
DEFINE_GUID(CLSID_WaveWriter, 0xF8154661, 0xE025, 0x11D0, 0xB1, 0x11, 0x44, 0x45, 0x53, 0x54, 0x00,
            0x00);
// {5570EAE3-DE5E-11D0-9E05-008048B9AA2A}
DEFINE_GUID(IID_IVRendererOptions, 0x5570EAE3, 0xDE5E, 0x11D0, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9,
            0xAA, 0x2A);

#ifndef ZEL_IVRENDEREROPTIONS_DEFINED
#define ZEL_IVRENDEREROPTIONS_DEFINED
// Rendering options. The writer keeps SyncToTimer only to give it back (it never waits for
// sample times); StreamDuringPause makes its pause complete at once, dropping what arrives
// until the graph runs.
struct IVRendererOptions : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_SyncToTimer(LONG on) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SyncToTimer(LONG* on) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StreamDuringPause(LONG on) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StreamDuringPause(LONG* on) = 0;
};
#endif
