// The level meter: passes every sample on unchanged while it follows the peak level of each
// channel into a history, and answers the level that belongs to the stream time now.
#pragma once
#include <afxmt.h>
#include <streams.h>

#include <vector>

#include "effect.h"
#include "vlevel.h"

// A ring of levels, one entry per meter window.
struct LevelHistory {
    std::vector<SHORT> entries;
    DWORD writePos = 0;
    BOOL allocationFailed = FALSE;
};

// The per-sample part: follows the levels as the processor of each buffer.
class CLevelFollower : public CSampleProcessor {
  public:
    HRESULT Process8Mono(BYTE* pData, LONG bytes) override;
    HRESULT Process8Stereo(BYTE* pData, LONG frames) override;
    HRESULT Process16Mono(BYTE* pData, LONG samples) override;
    HRESULT Process16Stereo(BYTE* pData, LONG frames) override;

  protected:
    HRESULT Follow(const BYTE* data, LONG frames, int channels, bool eightBit);
    void WriteEntries(int channels);

    CCriticalSection m_ParamLock;
    LevelHistory m_history[2];
    DWORD m_window = 1;  // frames per history entry
    DWORD m_counter = 0;
    double m_decay[2] = {0, 0};
    double m_level[2] = {0, 0};
    double m_entriesWritten = 0;
    LONG m_entryOffset = 0;
    REFERENCE_TIME m_startTime = 0;
};

class CLevelMeterFilter : public CEffectFilter, public CLevelFollower, public IVLevelMeter {
  public:
    CLevelMeterFilter(LPUNKNOWN pUnk, HRESULT* phr);
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP GetLeftLevel(LONG* level) override;
    STDMETHODIMP GetRightLevel(LONG* level) override;
    STDMETHODIMP SetInterval(LONG milliseconds) override;

    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
    HRESULT StartStreaming() override;
    STDMETHODIMP Stop() override;

  private:
    LONG LevelAt(int channel);
};

class CLevelMeterPage : public CBasePropertyPage {
  public:
    explicit CLevelMeterPage(LPUNKNOWN pUnk);
    ~CLevelMeterPage() override;
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  private:
    IVLevelMeter* m_pMeter = nullptr;
};
