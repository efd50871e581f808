// The common shape of the in-place effect filters: pins that check types against the format
// agreed at the first connection, the reconnect step, Transform through the effect's sample
// processor, and the property-page list.
#pragma once
#include <streams.h>

#include "audiotype.h"
#include "sampleproc.h"

class CEffectFilter;

class CEffectInputPin : public CTransInPlaceInputPin {
  public:
    CEffectInputPin(LPCTSTR pObjectName, CEffectFilter* pFilter, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override;

  protected:
    CEffectFilter* const m_pEffect;
};

class CEffectOutputPin : public CTransInPlaceOutputPin {
  public:
    CEffectOutputPin(LPCTSTR pObjectName, CEffectFilter* pFilter, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override;

  protected:
    CEffectFilter* const m_pEffect;
};

// The input pin of an effect that measures a stream: it tells the filter when the graph
// leaves the stopped state and when it stops.
class CMeasureInputPin : public CEffectInputPin {
  public:
    CMeasureInputPin(LPCTSTR pObjectName, CEffectFilter* pFilter, HRESULT* phr);
    HRESULT Active() override;
    HRESULT Inactive() override;
};

// The registered pins of an effect: "Input" and "Output", audio of any subtype.
extern const AMOVIESETUP_MEDIATYPE g_sudEffectPinType;
extern const AMOVIESETUP_PIN g_sudEffectPins[2];

class CEffectFilter : public CTransInPlaceFilter, public ISpecifyPropertyPages {
  public:
    // `processor` is the effect's processor part of the same object; it is not used before
    // the object is fully built.
    CEffectFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr,
                  CSampleProcessor* processor, REFCLSID pageClsid, const AMOVIESETUP_FILTER* setup);
    ~CEffectFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetPages(CAUUID* pPages) override;

    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override { return m_pSetup; }
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;
    HRESULT Transform(IMediaSample* pSample) override;

    // The pins' type check: the other pin is `other`.
    HRESULT CheckPinType(CBasePin* other, const CMediaType* pmt);
    const CMediaType& AgreedFormat() const { return m_mtAgreed; }
    CEffectInputPin* EffectInput() const { return static_cast<CEffectInputPin*>(m_pInput); }
    CEffectOutputPin* EffectOutput() const { return static_cast<CEffectOutputPin*>(m_pOutput); }

  protected:
    // Makes the input pin; an effect with its own input pin overrides this.
    virtual CEffectInputPin* NewInputPin(HRESULT* phr);
    // Called by a CMeasureInputPin as the graph leaves the stopped state, and as it stops.
    virtual void OnInputActive() {}
    virtual void OnInputInactive() {}
    friend class CMeasureInputPin;
    // Delivers a sample that Transform answered S_OK for, or copies it first as the base does
    // when the buffers are read-only or come from another allocator.
    HRESULT TransformAndDeliver(IMediaSample* pSample, bool deliver);

    CSampleProcessor* const m_pProcessor;
    // The DC offset filter does not reconnect its input when the output's type changes.
    bool m_bReconnectOnOutputType = true;

  private:
    const CLSID m_PageClsid;
    const AMOVIESETUP_FILTER* const m_pSetup;
    const LONG m_nInstance;  // serial number of the object in its library

  public:
    LONG InstanceNumber() const { return m_nInstance; }
    CMediaType m_mtAgreed;
};
