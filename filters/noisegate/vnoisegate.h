// The noise gate filter's identities and its parameter interface.
#pragma once
#include <objbase.h>

// {98565000-1DF9-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(CLSID_NoiseGate, 0x98565000, 0x1DF9, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00, 0x8A,
            0x48);
// {98565001-1DF9-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(CLSID_NoiseGatePage, 0x98565001, 0x1DF9, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00,
            0x8A, 0x48);
// {98565002-1DF9-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(IID_IVNoiseGateParams, 0x98565002, 0x1DF9, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00,
            0x8A, 0x48);

// Threshold in percent of full scale, attack and release in milliseconds, and Amount, how far
// the gate closes (100 closes it fully, 0 leaves the stream alone).
interface IVNoiseGateParams : public IUnknown {
    STDMETHOD(put_Threshold)(LONG value) = 0;
    STDMETHOD(get_Threshold)(LONG* value) = 0;
    STDMETHOD(put_Attack)(LONG value) = 0;
    STDMETHOD(get_Attack)(LONG* value) = 0;
    STDMETHOD(put_Release)(LONG value) = 0;
    STDMETHOD(get_Release)(LONG* value) = 0;
    STDMETHOD(put_Amount)(LONG value) = 0;
    STDMETHOD(get_Amount)(LONG* value) = 0;
};
