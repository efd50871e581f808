// Queued bypass commands: IQueueCommand on the delay queues calls of IVBypass for a stream
// time; Transform collects those due within each sample and runs them at their frame. The
// calls go to IVBypass directly, by dispatch id (1 get_nBypass, 2 put_nBypass).
#include <oleauto.h>

#include <algorithm>

#include "delay.h"

namespace {

class CBypassCommand final : public CDeferredCommand {
  public:
    CBypassCommand(CCmdQueue* queue, CDelayFilter* filter, HRESULT* phr, REFTIME time, GUID* iid,
                   long dispid, short flags, long cArgs, VARIANT* args, VARIANT* result,
                   short* argErr, BOOL stream)
        : CDeferredCommand(queue, nullptr, phr, nullptr, time, iid, dispid, flags, cArgs, args,
                           result, argErr, stream),
          m_pDelay(filter) {}

    // The filter outlives every command still queued: the queue is part of it, and only its
    // Transform runs commands.
    HRESULT Invoke() override {
        if (m_iid != IID_IVBypass) return m_hrResult = E_NOINTERFACE;
        if (m_dispidMethod == 2) {
            if (m_DispParams.cArgs != 1) return m_hrResult = DISP_E_BADPARAMCOUNT;
            VARIANT v;
            VariantInit(&v);
            HRESULT hr = VariantChangeType(&v, &m_DispParams.rgvarg[0], 0, VT_I4);
            if (FAILED(hr)) {
                if (m_puArgErr) *m_puArgErr = 0;
                return m_hrResult = DISP_E_TYPEMISMATCH;
            }
            return m_hrResult = m_pDelay->put_nBypass(V_I4(&v));
        }
        if (m_dispidMethod == 1) {
            LONG mode = 0;
            m_hrResult = m_pDelay->get_nBypass(&mode);
            if (m_pvarResult) {
                VariantClear(m_pvarResult);
                V_VT(m_pvarResult) = VT_I4;
                V_I4(m_pvarResult) = mode;
            }
            return m_hrResult;
        }
        return m_hrResult = DISP_E_MEMBERNOTFOUND;
    }

  private:
    CDelayFilter* const m_pDelay;
};

}  // namespace

HRESULT CBypassQueue::New(CDeferredCommand** ppCmd, LPUNKNOWN, REFTIME time, GUID* iid,
                          long dispidMethod, short wFlags, long cArgs, VARIANT* pDispParams,
                          VARIANT* pvarResult, short* puArgErr, BOOL bStream) {
    CheckPointer(ppCmd, E_POINTER);
    *ppCmd = nullptr;
    HRESULT hr = S_OK;
    auto* cmd =
        new (std::nothrow) CBypassCommand(this, m_pFilter, &hr, time, iid, dispidMethod, wFlags,
                                          cArgs, pDispParams, pvarResult, puArgErr, bStream);
    if (!cmd) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete cmd;
        return hr;
    }
    cmd->NonDelegatingAddRef();  // the caller's reference
    hr = Insert(cmd);
    if (FAILED(hr)) {
        cmd->NonDelegatingRelease();
        return hr;
    }
    *ppCmd = cmd;
    return S_OK;
}

void CBypassQueue::CollectDue(REFERENCE_TIME end, std::vector<CDeferredCommand*>* due) {
    CDeferredCommand* cmd = nullptr;
    while (GetCommandDueFor(end, &cmd) == S_OK) due->push_back(cmd);
    std::stable_sort(due->begin(), due->end(), [](CDeferredCommand* a, CDeferredCommand* b) {
        return a->GetTime().m_time < b->GetTime().m_time;
    });
}
