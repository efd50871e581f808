// CTransInPlaceFilter: a transform that changes each sample in its own buffer. The upstream
// filter writes into the downstream allocator's buffers where it can; a read-only buffer, or
// buffers of two different allocators, are copied first.
#pragma once
#include "transfrm.h"

class CTransInPlaceFilter;

// Refers back to the filter through m_pTIPFilter, and is named a friend there, so the pin can use
// the filter's protected helpers such as OutputPin() and TypesMatch().
class CTransInPlaceInputPin : public CTransformInputPin {
  public:
    CTransInPlaceInputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                          LPCWSTR pName);
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    IMemAllocator* PeekAllocator() const { return m_pAllocator; }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    BOOL ReadOnly() { return IsReadOnly(); }

  protected:
    CTransInPlaceFilter* const m_pTIPFilter;
};

class CTransInPlaceOutputPin : public CTransformOutputPin {
  public:
    CTransInPlaceOutputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                           LPCWSTR pName);
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    // Whatever is set here matters beyond this pin: UsingDifferentAllocators compares this pin's
    // allocator with the input pin's.
    void SetAllocator(IMemAllocator* pAllocator);
    // A borrowed pointer: no reference is added here, so a caller that keeps it has to AddRef it.
    IMemInputPin* ConnectedIMemInputPin() { return m_pInputPin; }
    IMemAllocator* PeekAllocator() const { return m_pAllocator; }
    HRESULT CompleteConnect(IPin* pReceivePin) override;

  protected:
    CTransInPlaceFilter* const m_pTIPFilter;
};

class CTransInPlaceFilter : public CTransformFilter {
  public:
    CTransInPlaceFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr,
                        bool bModifiesData = true);
    CBasePin* GetPin(int n) override;
    // The filter has no type list of its own and answers every position with E_UNEXPECTED; both
    // pins override EnumMediaTypes instead.
    HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override;
    // Accepts any pair of types, so an unsuitable type has to be refused elsewhere, such as in the
    // pins' CheckMediaType, or by a subclass that overrides this.
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) override;
    HRESULT Receive(IMediaSample* pSample) override;
    // Gets one sample and changes it where it lies. The private using-declaration at the end of
    // the class keeps the base's Transform overloads from being hidden, yet out of callers' reach
    // through this class.
    virtual HRESULT Transform(IMediaSample* pSample) = 0;

  protected:
    IMediaSample* Copy(IMediaSample* pSource);
    // An unchecked downcast: a subclass that overrides GetPin must still create pins of the
    // in-place classes. A null m_pInput stays null.
    CTransInPlaceInputPin* InputPin() const {
        return static_cast<CTransInPlaceInputPin*>(m_pInput);
    }
    CTransInPlaceOutputPin* OutputPin() const {
        return static_cast<CTransInPlaceOutputPin*>(m_pOutput);
    }
    // Dereferences both pins without a test, so call it only once both exist.
    BOOL TypesMatch() { return InputPin()->CurrentMediaType() == OutputPin()->CurrentMediaType(); }
    // Compares identity, not properties: two allocators with equal sizes and counts still differ,
    // while two pins that both have no allocator yet count as the same.
    BOOL UsingDifferentAllocators() const {
        return InputPin()->PeekAllocator() != OutputPin()->PeekAllocator();
    }
    bool m_bModifiesData;
    friend class CTransInPlaceInputPin;
    friend class CTransInPlaceOutputPin;

  private:
    using CTransformFilter::Transform;
};
