// CPersistStream: IPersistStream for a filter, writing a version field before the filter's
// own record.
#pragma once
#include <objidl.h>

#include "combase.h"

class CPersistStream : public IPersistStream {
  public:
    CPersistStream(IUnknown* punk, HRESULT* phr);
    virtual ~CPersistStream() = default;

    STDMETHODIMP IsDirty() override { return mPS_fDirty ? S_OK : S_FALSE; }
    STDMETHODIMP Load(LPSTREAM pStm) override;
    STDMETHODIMP Save(LPSTREAM pStm, BOOL fClearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override;

    // The filter's record.
    virtual HRESULT WriteToStream(IStream*) { return S_OK; }
    virtual HRESULT ReadFromStream(IStream*) { return S_OK; }
    virtual int SizeMax() { return 0; }
    virtual DWORD GetSoftwareVersion() { return 0; }
    HRESULT SetDirty(BOOL fDirty) {
        mPS_fDirty = fDirty;
        return S_OK;
    }

  protected:
    DWORD mPS_dwFileVersion = 0;  // the version of the record being read
    BOOL mPS_fDirty = FALSE;
};

// An integer as twelve wide characters (eleven digits and a space), as the version is stored.
STDAPI WriteInt(IStream* pIStream, int n);
int WINAPI ReadInt(IStream* pIStream, HRESULT& hr);
