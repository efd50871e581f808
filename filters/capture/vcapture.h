// The audio capture filter's private interface: device, format and capture buffers.
#pragma once
#include <mmsystem.h>
#include <objbase.h>

// {834FA241-0CC1-11D0-9E05-008048B9AA2A}
DEFINE_GUID(CLSID_QuorvelAudioCapture, 0x834FA241, 0x0CC1, 0x11D0, 0x9E, 0x05, 0x00, 0x80, 0x48,
            0xB9, 0xAA, 0x2A);
// {28037001-75C7-11D0-BAF6-008048B8252B}
DEFINE_GUID(CLSID_AudioCapturePropertyPage, 0x28037001, 0x75C7, 0x11D0, 0xBA, 0xF6, 0x00, 0x80,
            0x48, 0xB8, 0x25, 0x2B);
// {DCEE1D61-7515-11D0-BAF6-008048B8252B}
DEFINE_GUID(IID_IVCaptureConfig, 0xDCEE1D61, 0x7515, 0x11D0, 0xBA, 0xF6, 0x00, 0x80, 0x48, 0xB8,
            0x25, 0x2B);

// The connection result when the system has no wave-in device at all.
#define E_NO_WAVE_IN_DEVICE ((HRESULT)0x8004031EL)

struct IVCaptureConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(LONG* device) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDevice(LONG device) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFormatSize(LONG* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFormat(WAVEFORMATEX* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBuffers(LONG kilobytes, LONG seconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuffers(LONG* kilobytes, LONG* seconds) = 0;
};
