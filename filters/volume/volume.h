// The volume control filter and its property page.
#pragma once
#include <afxmt.h>
#include <streams.h>

#include "effect.h"
#include "effectpage.h"
#include "vvolume.h"

// Scales every sample by the gain, or (in peak mode) measures the largest magnitude only.
class CVolumeProcessor : public CSampleProcessor, public IVVolumeParams {
  public:
    CVolumeProcessor();

    STDMETHODIMP put_Gain(double gain) override;
    STDMETHODIMP get_Gain(double* gain) override;
    STDMETHODIMP put_PeakMode(LONG peakMode) override;
    STDMETHODIMP get_PeakMode(LONG* peakMode) override;

    HRESULT Process8Mono(BYTE* pData, LONG bytes) override;
    HRESULT Process8Stereo(BYTE* pData, LONG frames) override;
    HRESULT Process16Mono(BYTE* pData, LONG samples) override;
    HRESULT Process16Stereo(BYTE* pData, LONG frames) override;

  protected:
    HRESULT Process8(BYTE* pData, LONG samples);
    HRESULT Process16(BYTE* pData, LONG samples);

    CCriticalSection m_ParamLock;
    LONG m_Peak = 0;  // largest magnitude since the graph last started
    double m_Gain = 100.0;
    LONG m_PeakMode = 0;
};

class CVolumeFilter : public CEffectFilter, public CVolumeProcessor {
  public:
    CVolumeFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT Receive(IMediaSample* pSample) override;

  protected:
    CEffectInputPin* NewInputPin(HRESULT* phr) override;
    // The graph starts: the peak is cleared; it stops: in peak mode the peak becomes a gain.
    void OnInputActive() override;
    void OnInputInactive() override;
};

class CVolumePage : public CEffectPage<IVVolumeParams> {
  public:
    explicit CVolumePage(LPUNKNOWN pUnk);
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    HRESULT OnApplyChanges() override;

  protected:
    void RestoreParameters() override;
    void InitControls(HWND hDlg) override;
    void OnCommand(int id, int code) override;
    void OnScroll(HWND control) override;

    double m_SavedGain = 100.0;
    LONG m_SavedPeakMode = 0;
};
