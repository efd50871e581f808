/* The filter graph's automation interfaces: control, events, position and audio. */
#pragma once
#include <oaidl.h>
#include <strmif.h>

typedef long OAFilterState;
/* LONG_PTR is wide enough for a handle on 32-bit and 64-bit targets, so window and event handles
   pass through with a cast. */
typedef LONG_PTR OAHWND;
typedef LONG_PTR OAEVENT;

/* Unless INITGUID is defined first, DEFINE_GUID just declares the id, and some source or library
   must define it. */
DEFINE_GUID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IMediaPosition, 0x56A868B2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B,
            0xA7, 0x70);
DEFINE_GUID(IID_IBasicAudio, 0x56A868B3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);

/* The order of methods fixes the vtable, so it must not change. Run and Pause may return before
   the graph reaches the new state; GetState waits up to msTimeout for it. */
interface IMediaControl : public IDispatch {
    STDMETHOD(Run)() = 0;
    STDMETHOD(Pause)() = 0;
    STDMETHOD(Stop)() = 0;
    STDMETHOD(GetState)(LONG msTimeout, OAFilterState* pfs) = 0;
    STDMETHOD(RenderFile)(BSTR strFilename) = 0;
    STDMETHOD(AddSourceFilter)(BSTR strFilename, IDispatch** ppUnk) = 0;
    STDMETHOD(get_FilterCollection)(IDispatch** ppUnk) = 0;
    STDMETHOD(get_RegFilterCollection)(IDispatch** ppUnk) = 0;
    STDMETHOD(StopWhenReady)() = 0;
};

/* Each event taken with GetEvent must be given back to FreeEventParams with the same code and
   parameters, which may hold strings or interfaces. The event handle belongs to the graph, so do
   not close it. */
interface IMediaEvent : public IDispatch {
    STDMETHOD(GetEventHandle)(OAEVENT* hEvent) = 0;
    STDMETHOD(GetEvent)(long* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, long msTimeout) = 0;
    STDMETHOD(WaitForCompletion)(long msTimeout, long* pEvCode) = 0;
    STDMETHOD(CancelDefaultHandling)(long lEvCode) = 0;
    STDMETHOD(RestoreDefaultHandling)(long lEvCode) = 0;
    STDMETHOD(FreeEventParams)(long lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};

/* After the posted lMsg arrives, call GetEvent until it fails, since one message can stand for
   several queued events. */
interface IMediaEventEx : public IMediaEvent {
    STDMETHOD(SetNotifyWindow)(OAHWND hwnd, long lMsg, LONG_PTR lInstanceData) = 0;
    STDMETHOD(SetNotifyFlags)(long lNoNotifyFlags) = 0;
    STDMETHOD(GetNotifyFlags)(long* lplNoNotifyFlags) = 0;
};

/* REFTIME is a double in seconds, so 1.5 means 1500 ms. */
interface IMediaPosition : public IDispatch {
    STDMETHOD(get_Duration)(REFTIME* plength) = 0;
    STDMETHOD(put_CurrentPosition)(REFTIME llTime) = 0;
    STDMETHOD(get_CurrentPosition)(REFTIME* pllTime) = 0;
    STDMETHOD(get_StopTime)(REFTIME* pllTime) = 0;
    STDMETHOD(put_StopTime)(REFTIME llTime) = 0;
    STDMETHOD(get_PrerollTime)(REFTIME* pllTime) = 0;
    STDMETHOD(put_PrerollTime)(REFTIME llTime) = 0;
    STDMETHOD(put_Rate)(double dRate) = 0;
    STDMETHOD(get_Rate)(double* pdRate) = 0;
    STDMETHOD(CanSeekForward)(LONG* pCanSeekForward) = 0;
    STDMETHOD(CanSeekBackward)(LONG* pCanSeekBackward) = 0;
};

/* Volume is in hundredths of a decibel, from -10000 for silence to 0 for full; balance runs from
   -10000 to 10000. */
interface IBasicAudio : public IDispatch {
    STDMETHOD(put_Volume)(long lVolume) = 0;
    STDMETHOD(get_Volume)(long* plVolume) = 0;
    STDMETHOD(put_Balance)(long lBalance) = 0;
    STDMETHOD(get_Balance)(long* plBalance) = 0;
};

DEFINE_GUID(IID_IQueueCommand, 0x56A868B7, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IDeferredCommand, 0x56A868B8, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B,
            0xA7, 0x70);

/* Stands for one queued call, so the caller can cancel or postpone it or read its result. */
interface IDeferredCommand : public IUnknown {
    STDMETHOD(Cancel)() = 0;
    STDMETHOD(Confidence)(LONG* pConfidence) = 0;
    STDMETHOD(Postpone)(REFTIME newtime) = 0;
    STDMETHOD(GetHResult)(HRESULT* phrResult) = 0;
};

/* Both methods share one signature and differ in the clock: stream time counts from when the graph
   runs, presentation time from the media's start. */
interface IQueueCommand : public IUnknown {
    STDMETHOD(InvokeAtStreamTime)
    (IDeferredCommand** pCmd, REFTIME time, GUID* iid, long dispidMethod, short wFlags, long cArgs,
     VARIANT* pDispParams, VARIANT* pvarResult, short* puArgErr) = 0;
    STDMETHOD(InvokeAtPresentationTime)
    (IDeferredCommand** pCmd, REFTIME time, GUID* iid, long dispidMethod, short wFlags, long cArgs,
     VARIANT* pDispParams, VARIANT* pvarResult, short* puArgErr) = 0;
};
