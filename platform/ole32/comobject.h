// The IUnknown part shared by the module's own COM objects: each implements one
// interface chain, answers QueryInterface for IUnknown and the interfaces it names,
// and deletes itself when its last reference goes.
#pragma once

#include <objbase.h>

#include <atomic>

namespace zel::ole32 {

template <class Derived, class Interface, const IID&... Iids>
class ComObject : public Interface {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || ((riid == Iids) || ...)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete static_cast<Derived*>(this);
        return n;
    }

  protected:
    ComObject() = default;
    ~ComObject() = default;

  private:
    std::atomic<ULONG> m_refs{1};
};

}  // namespace zel::ole32
