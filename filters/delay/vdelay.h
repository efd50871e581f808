// The delay filter's identities, its parameter interface and its bypass interface.
#pragma once
#include <objbase.h>

// {7CE795C0-E093-11CF-9E05-008048B9AA2A}
DEFINE_GUID(CLSID_Delay, 0x7CE795C0, 0xE093, 0x11CF, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA,
            0x2A);
// {7CE795C1-E093-11CF-9E05-008048B9AA2A}
DEFINE_GUID(CLSID_DelayPage, 0x7CE795C1, 0xE093, 0x11CF, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA,
            0x2A);
// {72D939C0-E0A8-11CF-9E05-008048B9AA2A}
DEFINE_GUID(IID_IVDelayParams, 0x72D939C0, 0xE0A8, 0x11CF, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA,
            0x2A);
// {74353BA1-1D2B-11D1-9E05-008048B9AA2A}
DEFINE_GUID(IID_IVBypass, 0x74353BA1, 0x1D2B, 0x11D1, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA,
            0x2A);

// The notice posted to the notify window: lParam 0 as streaming begins, 1 as it ends.
#define WM_DELAY_STREAMING (WM_USER + 100)

// Gains as factors, the delay in milliseconds, the modulation depth in 10-microsecond units
// and its period in milliseconds (0: none).
interface IVDelayParams : public IUnknown {
    STDMETHOD(put_InputGain)(double v) = 0;
    STDMETHOD(get_InputGain)(double* v) = 0;
    STDMETHOD(put_Feedback)(double v) = 0;
    STDMETHOD(get_Feedback)(double* v) = 0;
    STDMETHOD(put_WetGain)(double v) = 0;
    STDMETHOD(get_WetGain)(double* v) = 0;
    STDMETHOD(put_OutputGain)(double v) = 0;
    STDMETHOD(get_OutputGain)(double* v) = 0;
    STDMETHOD(put_DelayTime)(double v) = 0;
    STDMETHOD(get_DelayTime)(double* v) = 0;
    STDMETHOD(put_ModDepth)(double v) = 0;
    STDMETHOD(get_ModDepth)(double* v) = 0;
    STDMETHOD(put_ModPeriod)(double v) = 0;
    STDMETHOD(get_ModPeriod)(double* v) = 0;
    STDMETHOD(put_NotifyWindow)(LONG hwnd) = 0;
    STDMETHOD(get_NotifyWindow)(LONG* hwnd) = 0;
    STDMETHOD(put_Stopped)(LONG stopped) = 0;
    STDMETHOD(get_Stopped)(LONG* stopped) = 0;
};

// Bypass modes: 0 echo; 1 echo without new input (the tail of what is in the line); 2 the
// input unprocessed while the line runs on; 3 a byte copy, the line untouched.
// Dispatch ids for queued commands: 1 get_nBypass, 2 put_nBypass.
interface IVBypass : public IUnknown {
    STDMETHOD(put_nBypass)(LONG mode) = 0;
    STDMETHOD(get_nBypass)(LONG* mode) = 0;
};
