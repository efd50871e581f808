// The inverter filter's identities and its parameter interface.
#pragma once
#include <objbase.h>

// {C1588140-16E1-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(CLSID_Inverter, 0xC1588140, 0x16E1, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00, 0x8A,
            0x48);
// {C1588141-16E1-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(CLSID_InverterPage, 0xC1588141, 0x16E1, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00,
            0x8A, 0x48);
// {C1588142-16E1-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(IID_IVInverterParams, 0xC1588142, 0x16E1, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00,
            0x8A, 0x48);

// Value is kept for the page; the inversion does not depend on it.
interface IVInverterParams : public IUnknown {
    STDMETHOD(put_Value)(LONG value) = 0;
    STDMETHOD(get_Value)(LONG* value) = 0;
};
