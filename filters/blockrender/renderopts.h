// The blocking renderer's private interfaces: its options and its wave-out device.
#pragma once
#include <objbase.h>

// {18E7CE41-E309-11D0-9E05-008048B9AA2A}
DEFINE_GUID(CLSID_QuorvelBlockingRenderer, 0x18E7CE41, 0xE309, 0x11D0, 0x9E, 0x05, 0x00, 0x80, 0x48,
            0xB9, 0xAA, 0x2A);
// {18E7CE42-E309-11D0-9E05-008048B9AA2A}
DEFINE_GUID(CLSID_BlockingRendererPropertyPage, 0x18E7CE42, 0xE309, 0x11D0, 0x9E, 0x05, 0x00, 0x80,
            0x48, 0xB9, 0xAA, 0x2A);
// {5570EAE3-DE5E-11D0-9E05-008048B9AA2A}
DEFINE_GUID(IID_IVRendererOptions, 0x5570EAE3, 0xDE5E, 0x11D0, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9,
            0xAA, 0x2A);
// {00FAADA2-7B46-11D0-A637-444553540000}
DEFINE_GUID(IID_IVRendererDevice, 0x00FAADA2, 0x7B46, 0x11D0, 0xA6, 0x37, 0x44, 0x45, 0x53, 0x54,
            0x00, 0x00);

// The connection result when the system has no wave-out device at all.
#define E_NO_WAVE_OUT_DEVICE ((HRESULT)0x8004031DL)

struct IVRendererOptions : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_SyncToTimer(LONG sync) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SyncToTimer(LONG* sync) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StreamDuringPause(LONG stream) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StreamDuringPause(LONG* stream) = 0;
};

struct IVRendererDevice : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(LONG* device) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDevice(LONG device) = 0;
};
