// The level meter's private interface: the level of each channel now, and the meter window.
#pragma once
#include <objbase.h>

// {0E85A380-7B00-11D0-A637-444553540000}
DEFINE_GUID(CLSID_VolumeWatch, 0x0E85A380, 0x7B00, 0x11D0, 0xA6, 0x37, 0x44, 0x45, 0x53, 0x54,
            0x00, 0x00);
// {0E85A381-7B00-11D0-A637-444553540000}
DEFINE_GUID(CLSID_VolumeWatchPage, 0x0E85A381, 0x7B00, 0x11D0, 0xA6, 0x37, 0x44, 0x45, 0x53,
            0x54, 0x00, 0x00);
// {0E85A382-7B00-11D0-A637-444553540000}
DEFINE_GUID(IID_IVLevelMeter, 0x0E85A382, 0x7B00, 0x11D0, 0xA6, 0x37, 0x44, 0x45, 0x53, 0x54,
            0x00, 0x00);

struct IVLevelMeter : public IUnknown {
    // The level (0 ... 32767) of the sample being heard now.
    virtual HRESULT STDMETHODCALLTYPE GetLeftLevel(LONG* level) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRightLevel(LONG* level) = 0;
    // The meter window in milliseconds; only while the filter is stopped.
    virtual HRESULT STDMETHODCALLTYPE SetInterval(LONG milliseconds) = 0;
};
