// The DC offset filter and its property page.
#pragma once
#include <afxmt.h>
#include <streams.h>

#include "effect.h"
#include "effectpage.h"
#include "vdcoffset.h"

// Adds each channel's offset, or (in measure mode) sums each channel's samples.
class CDcOffsetProcessor : public CSampleProcessor, public IVDcOffsetParams {
  public:
    CDcOffsetProcessor();

    STDMETHODIMP put_LeftOffset(LONG offset) override;
    STDMETHODIMP get_LeftOffset(LONG* offset) override;
    STDMETHODIMP put_RightOffset(LONG offset) override;
    STDMETHODIMP get_RightOffset(LONG* offset) override;
    STDMETHODIMP put_Measure(LONG measure) override;
    STDMETHODIMP get_Measure(LONG* measure) override;

    HRESULT Process8Mono(BYTE* pData, LONG bytes) override;
    HRESULT Process8Stereo(BYTE* pData, LONG frames) override;
    HRESULT Process16Mono(BYTE* pData, LONG samples) override;
    HRESULT Process16Stereo(BYTE* pData, LONG frames) override;

  protected:
    // The four entry points above all end here. Channels must be 1 or 2: the sums and offsets have
    // two slots, and a sample's offset is picked with a mask of channels - 1. A count of zero or
    // less returns S_OK with nothing touched.
    HRESULT Process(BYTE* pData, LONG frames, int channels, bool wide);

    // Guards the members below. OnInputInactive calls the put methods while it holds this lock, so
    // it has to be one that its owner can enter again.
    CCriticalSection m_ParamLock;
    LONGLONG m_LeftSum = 0;
    LONGLONG m_RightSum = 0;
    LONGLONG m_Count = 0;  // frames summed
    LONG m_LeftOffset = 0;
    LONG m_RightOffset = 0;
    LONG m_Measure = 0;
};

class CDcOffsetFilter : public CEffectFilter, public CDcOffsetProcessor {
  public:
    CDcOffsetFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // A measured buffer still goes through Process, which sums it; only the delivery is left out.
    HRESULT Receive(IMediaSample* pSample) override;

  protected:
    CEffectInputPin* NewInputPin(HRESULT* phr) override;
    // The graph starts: the sums are cleared; it stops: in measure mode they become offsets.
    void OnInputActive() override;
    void OnInputInactive() override;
};

class CDcOffsetPage : public CEffectPage<IVDcOffsetParams> {
  public:
    explicit CDcOffsetPage(LPUNKNOWN pUnk);
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    HRESULT OnApplyChanges() override;

  protected:
    void RestoreParameters() override;
    void InitControls(HWND hDlg) override;
    void OnCommand(int id, int code) override;
    void OnScroll(HWND control) override;

    // The values that Cancel returns to, taken when the page opens and again at each Apply.
    LONG m_SavedLeftOffset = 0;
    LONG m_SavedMeasure = 0;
};
