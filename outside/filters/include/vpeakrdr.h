// The Peak Reader: a sink that keeps, for each block of frames it receives, the smallest and
// largest sample of each channel.
#pragma once
#include <objbase.h>

// {BA885A81-3238-11D0-9E05-008048B9AA2A}
DEFINE_GUID(CLSID_PeakReader, 0xBA885A81, 0x3238, 0x11D0, 0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA,
            0x2A);
// {5C2AD7A0-55DD-11D1-A637-444553540000}
DEFINE_GUID(IID_IVPeakReader, 0x5C2AD7A0, 0x55DD, 0x11D1, 0xA6, 0x37, 0x44, 0x45, 0x53, 0x54, 0x00,
            0x00);

// Entry i of a buffer holds the minimum (low 16 bits) and maximum (high 16 bits), as signed
// 16-bit values, of frames i·b … (i+1)·b − 1 counted from the first frame of the run.
struct IVPeakReader : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetStereoBuffers(DWORD* left, DWORD* right, LONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMonoBuffer(DWORD* entries, LONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBlockSize(LONG frames) = 0;
};

// The runs the reader has rendered in this process (a run is a stream from its start to
// its end or stop), so tests can tell reads that were saved.
typedef LONG(WINAPI* PEAKREADER_RUNS)(void);
