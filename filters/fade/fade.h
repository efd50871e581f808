// The fade filter and its property page.
#pragma once
#include <afxmt.h>
#include <streams.h>

#include "effect.h"
#include "effectpage.h"
#include "vfade.h"

// Multiplies each frame by the fade's level for that frame.
class CFadeProcessor : public CSampleProcessor, public IVFadeParams {
  public:
    CFadeProcessor();

    STDMETHODIMP put_StartLevel(LONG level) override;
    STDMETHODIMP get_StartLevel(LONG* level) override;
    STDMETHODIMP put_EndLevel(LONG level) override;
    STDMETHODIMP get_EndLevel(LONG* level) override;
    STDMETHODIMP put_Curve(LONG curve) override;
    STDMETHODIMP get_Curve(LONG* curve) override;
    STDMETHODIMP put_Time(double ms) override;
    STDMETHODIMP get_Time(double* ms) override;

    HRESULT Process8Mono(BYTE* pData, LONG bytes) override;
    HRESULT Process8Stereo(BYTE* pData, LONG frames) override;
    HRESULT Process16Mono(BYTE* pData, LONG samples) override;
    HRESULT Process16Stereo(BYTE* pData, LONG frames) override;

    // Sets the fade up from the parameters, to run from the next frame processed.
    void PrepareFade();

  protected:
    // The level of frame p, in thousandths of a percent.
    double LevelAt(LONGLONG p) const;
    // The level of the next frame; moves the position on.
    double NextLevel();
    // How many frames from `from` on, at most `most`, have the level `level` (the level of the
    // frame before `from`).
    LONGLONG RunLength(LONGLONG from, LONGLONG most, double level);
    // Scales `samples` samples by a level; `vector` is the register width in bits the block
    // loops may use (0: none).
    static void Apply(BYTE* p, LONG samples, double level, bool wide, int vector);
    HRESULT Process(BYTE* pData, LONG frames, int channels, bool wide);

    CCriticalSection m_ParamLock;
    LONG m_StartLevel = 100;
    LONG m_EndLevel = 0;
    LONG m_Curve = 1;
    double m_Time = 1000.0;

    // The streaming thread's state, set at each start of streaming.
    LONGLONG m_Position = 0;
    LONG m_N = 0;             // fade length in frames
    double m_S = 0, m_E = 0;  // levels in thousandths of a percent
    double m_K = 0;           // frames per curve unit
    double m_D = 0;           // e^Curve - 1
    // The level of the frame after the last run found, worked out while finding it.
    LONGLONG m_KnownAt = -1;
    double m_KnownLevel = 0;
};

class CFadeFilter : public CEffectFilter, public CFadeProcessor {
  public:
    CFadeFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT StartStreaming() override;
};

class CFadePage : public CEffectPage<IVFadeParams> {
  public:
    explicit CFadePage(LPUNKNOWN pUnk);
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    HRESULT OnApplyChanges() override;

  protected:
    void RestoreParameters() override;
    void InitControls(HWND hDlg) override;
    void OnCommand(int id, int code) override;
    void OnScroll(HWND control) override;

    LONG m_SavedStartLevel = 100;
    LONG m_SavedEndLevel = 0;
    LONG m_SavedCurve = 1;
    double m_SavedTime = 1000.0;
};
