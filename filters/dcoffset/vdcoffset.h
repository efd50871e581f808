// The DC offset filter's identities and its parameter interface.
#pragma once
#include <objbase.h>

// {EE29D1A0-16C9-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(CLSID_DcOffset, 0xEE29D1A0, 0x16C9, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00, 0x8A,
            0x48);
// {EE29D1A1-16C9-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(CLSID_DcOffsetPage, 0xEE29D1A1, 0x16C9, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00,
            0x8A, 0x48);
// {EE29D1A2-16C9-11D0-A8BC-00A0C9008A48}
DEFINE_GUID(IID_IVDcOffsetParams, 0xEE29D1A2, 0x16C9, 0x11D0, 0xA8, 0xBC, 0x00, 0xA0, 0xC9, 0x00,
            0x8A, 0x48);

// One offset per channel (mono uses the left). In measure mode the filter delivers nothing and,
// when the graph stops, sets each offset to the one that moves the channel's mean to silence.
interface IVDcOffsetParams : public IUnknown {
    STDMETHOD(put_LeftOffset)(LONG offset) = 0;
    STDMETHOD(get_LeftOffset)(LONG* offset) = 0;
    STDMETHOD(put_RightOffset)(LONG offset) = 0;
    STDMETHOD(get_RightOffset)(LONG* offset) = 0;
    STDMETHOD(put_Measure)(LONG measure) = 0;
    STDMETHOD(get_Measure)(LONG* measure) = 0;
};
