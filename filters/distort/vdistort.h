// The distortion filter's identities and its parameter interface.
#pragma once
#include <objbase.h>

// {996014E0-0D50-11D0-BAF6-008048B8252B}
DEFINE_GUID(CLSID_Distortion, 0x996014E0, 0x0D50, 0x11D0, 0xBA, 0xF6, 0x00, 0x80, 0x48, 0xB8, 0x25,
            0x2B);
// {996014E1-0D50-11D0-BAF6-008048B8252B}
DEFINE_GUID(CLSID_DistortionPage, 0x996014E1, 0x0D50, 0x11D0, 0xBA, 0xF6, 0x00, 0x80, 0x48, 0xB8,
            0x25, 0x2B);
// {996014E2-0D50-11D0-BAF6-008048B8252B}
DEFINE_GUID(IID_IVDistortionParams, 0x996014E2, 0x0D50, 0x11D0, 0xBA, 0xF6, 0x00, 0x80, 0x48, 0xB8,
            0x25, 0x2B);

// Non-zero Bypass passes the stream unchanged.
interface IVDistortionParams : public IUnknown {
    STDMETHOD(put_Bypass)(LONG bypass) = 0;
    STDMETHOD(get_Bypass)(LONG* bypass) = 0;
};
