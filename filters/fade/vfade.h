// The fade filter's identities and its parameter interface.
#pragma once
#include <objbase.h>

// {54644EE1-9F7E-11D0-BAF6-008048B8252B}
DEFINE_GUID(CLSID_Fade, 0x54644EE1, 0x9F7E, 0x11D0, 0xBA, 0xF6, 0x00, 0x80, 0x48, 0xB8, 0x25, 0x2B);
// {54644EE3-9F7E-11D0-BAF6-008048B8252B}
DEFINE_GUID(CLSID_FadePage, 0x54644EE3, 0x9F7E, 0x11D0, 0xBA, 0xF6, 0x00, 0x80, 0x48, 0xB8, 0x25,
            0x2B);
// {54644EE4-9F7E-11D0-BAF6-008048B8252B}
DEFINE_GUID(IID_IVFadeParams, 0x54644EE4, 0x9F7E, 0x11D0, 0xBA, 0xF6, 0x00, 0x80, 0x48, 0xB8, 0x25,
            0x2B);

// Levels in percent, the curve's bend (0 is a straight line) and the fade's length in
// milliseconds from the start of streaming.
interface IVFadeParams : public IUnknown {
    STDMETHOD(put_StartLevel)(LONG level) = 0;
    STDMETHOD(get_StartLevel)(LONG* level) = 0;
    STDMETHOD(put_EndLevel)(LONG level) = 0;
    STDMETHOD(get_EndLevel)(LONG* level) = 0;
    STDMETHOD(put_Curve)(LONG curve) = 0;
    STDMETHOD(get_Curve)(LONG* curve) = 0;
    STDMETHOD(put_Time)(double ms) = 0;
    STDMETHOD(get_Time)(double* ms) = 0;
};
