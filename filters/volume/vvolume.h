// The volume control filter's identities and its parameter interface.
#pragma once
#include <objbase.h>

// {DAFD1161-0FC0-11D0-B50B-008048B9AA2A}
DEFINE_GUID(CLSID_VolumeControl, 0xDAFD1161, 0x0FC0, 0x11D0, 0xB5, 0x0B, 0x00, 0x80, 0x48, 0xB9,
            0xAA, 0x2A);
// {DAFD1162-0FC0-11D0-B50B-008048B9AA2A}
DEFINE_GUID(CLSID_VolumeControlPage, 0xDAFD1162, 0x0FC0, 0x11D0, 0xB5, 0x0B, 0x00, 0x80, 0x48, 0xB9,
            0xAA, 0x2A);
// {DAFD1163-0FC0-11D0-B50B-008048B9AA2A}
DEFINE_GUID(IID_IVVolumeParams, 0xDAFD1163, 0x0FC0, 0x11D0, 0xB5, 0x0B, 0x00, 0x80, 0x48, 0xB9,
            0xAA, 0x2A);

// Gain in percent (100 = unchanged). In peak mode the filter delivers nothing and, when the
// graph stops, sets the gain that brings the stream's largest sample to full scale.
interface IVVolumeParams : public IUnknown {
    STDMETHOD(put_Gain)(double gain) = 0;
    STDMETHOD(get_Gain)(double* gain) = 0;
    STDMETHOD(put_PeakMode)(LONG peakMode) = 0;
    STDMETHOD(get_PeakMode)(LONG* peakMode) = 0;
};
