// The file source's private interfaces: the play range and play mode, and the sample reader
// that searches the file for zero crossings.
#pragma once
#include <objbase.h>

// {8FD7B541-F184-11D0-B111-444553540000}
DEFINE_GUID(CLSID_QuorvelFileSource, 0x8FD7B541, 0xF184, 0x11D0, 0xB1, 0x11, 0x44, 0x45, 0x53,
            0x54, 0x00, 0x00);
// {8FD7B542-F184-11D0-B111-444553540000}
DEFINE_GUID(CLSID_FileSourcePropertyPage, 0x8FD7B542, 0xF184, 0x11D0, 0xB1, 0x11, 0x44, 0x45,
            0x53, 0x54, 0x00, 0x00);
// {D67858A1-F185-11D0-B111-444553540000}
DEFINE_GUID(IID_IVPlayRange, 0xD67858A1, 0xF185, 0x11D0, 0xB1, 0x11, 0x44, 0x45, 0x53, 0x54, 0x00,
            0x00);
// {B2A15241-F885-11D0-9E05-008048B9AA2A}
DEFINE_GUID(IID_IVSampleReader, 0xB2A15241, 0xF885, 0x11D0, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9,
            0xAA, 0x2A);

// A COM interface: callers reach the methods by their position in the table, so their order and
// signatures must stay as they are for as long as the IID does.
struct IVPlayRange : public IUnknown {
    // The property page shows any nonzero repeat as a ticked loop box, and writes 1 or 0 when the
    // box is clicked.
    virtual HRESULT STDMETHODCALLTYPE SetPlayMode(LONG repeat, LONG leadIn, LONG reserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPlayMode(LONG* repeat, LONG* leadIn, LONG* reserved) = 0;
    // The positions are passed by pointer even when they are being set, unlike the plain values of
    // SetPlayMode.
    virtual HRESULT STDMETHODCALLTYPE SetStart(LONGLONG* start) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStop(LONGLONG* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStart(LONGLONG* start) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStop(LONGLONG* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRange(LONGLONG* start, LONGLONG* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRange(LONGLONG* start, LONGLONG* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBufferSize(DWORD bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferSize(DWORD* bytes) = 0;
};

// Directions and modes of FindZeroCrossing.
#define ZC_FORWARD 0
#define ZC_BACKWARD 1
// The modes are numbered apart from the directions and share their values: 0 is ZC_FORWARD as a
// direction but ZC_RISING as a mode, so swapped arguments would still compile.
#define ZC_RISING 0
#define ZC_FALLING 1
#define ZC_NONE 2

// The order and signature rule of IVPlayRange holds here too.
struct IVSampleReader : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE FindZeroCrossing(LONGLONG* position, LONGLONG* result,
                                                       LONG direction, LONG firstChannel,
                                                       LONG mode, LONGLONG* limit) = 0;
};
