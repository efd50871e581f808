// The graphic equalizer's identities and its parameter interface.
#pragma once
#include <objbase.h>

// {49069880-22AD-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(CLSID_GraphicEq, 0x49069880, 0x22AD, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00, 0x8A,
            0x48);
// {49069881-22AD-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(CLSID_GraphicEqPage, 0x49069881, 0x22AD, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00,
            0x8A, 0x48);
// {49069882-22AD-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(IID_IVGraphEqParams, 0x49069882, 0x22AD, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00,
            0x8A, 0x48);

// Gain indices 0..255 (gain (i/255)^3) of the ten octave bands from 31.25 Hz and of the main
// gain.
interface IVGraphEqParams : public IUnknown {
    STDMETHOD(put_Band0)(LONG index) = 0;
    STDMETHOD(get_Band0)(LONG* index) = 0;
    STDMETHOD(put_Band1)(LONG index) = 0;
    STDMETHOD(get_Band1)(LONG* index) = 0;
    STDMETHOD(put_Band2)(LONG index) = 0;
    STDMETHOD(get_Band2)(LONG* index) = 0;
    STDMETHOD(put_Band3)(LONG index) = 0;
    STDMETHOD(get_Band3)(LONG* index) = 0;
    STDMETHOD(put_Band4)(LONG index) = 0;
    STDMETHOD(get_Band4)(LONG* index) = 0;
    STDMETHOD(put_Band5)(LONG index) = 0;
    STDMETHOD(get_Band5)(LONG* index) = 0;
    STDMETHOD(put_Band6)(LONG index) = 0;
    STDMETHOD(get_Band6)(LONG* index) = 0;
    STDMETHOD(put_Band7)(LONG index) = 0;
    STDMETHOD(get_Band7)(LONG* index) = 0;
    STDMETHOD(put_Band8)(LONG index) = 0;
    STDMETHOD(get_Band8)(LONG* index) = 0;
    STDMETHOD(put_Band9)(LONG index) = 0;
    STDMETHOD(get_Band9)(LONG* index) = 0;
    STDMETHOD(put_Main)(LONG index) = 0;
    STDMETHOD(get_Main)(LONG* index) = 0;
};
