// The echo tail: after the end of the stream a worker keeps filling output buffers with the
// echo of silence until the counted buffers are out, then passes the end of the stream on.
#include "delay.h"

CDelayTailStream::~CDelayTailStream() {
    Stop();
}

HRESULT CDelayTailStream::Start(LONGLONG buffers) {
    m_buffers = buffers;
    if (!Create()) return E_FAIL;
    HRESULT hr = static_cast<HRESULT>(CallWorker(CMD_INIT));
    if (SUCCEEDED(hr)) hr = static_cast<HRESULT>(CallWorker(CMD_PAUSE));
    if (FAILED(hr)) Stop();
    return hr;
}

void CDelayTailStream::Stop() {
    if (!ThreadExists()) return;
    CallWorker(CMD_STOP);
    CallWorker(CMD_EXIT);
    Close();
}

DWORD CDelayTailStream::ThreadProc() {
    for (;;) {
        DWORD cmd = GetRequest();
        switch (cmd) {
            case CMD_INIT:
            case CMD_STOP:
                Reply(S_OK);
                break;
            case CMD_PAUSE:
            case CMD_RUN:
                Reply(S_OK);
                Deliver();
                break;
            case CMD_EXIT:
                Reply(S_OK);
                return 0;
            default:
                Reply(static_cast<DWORD>(E_NOTIMPL));
                break;
        }
    }
}

void CDelayTailStream::Deliver() {
    CTransformOutputPin* out = m_pFilter->Output();
    const LONG block = m_pFilter->BlockAlign() ? m_pFilter->BlockAlign() : 1;
    DWORD request;
    while (!CheckRequest(&request)) {
        IMediaSample* sample = nullptr;
        if (FAILED(out->GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
            // No buffer now: try again shortly, unless told to stop meanwhile.
            WaitForSingleObject(GetRequestHandle(), 1);
            continue;
        }
        LONG size = sample->GetSize();
        LONG bytes = size - size % block;
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        sample->SetActualDataLength(bytes);
        m_pFilter->ProcessSegment(nullptr, p, bytes);
        REFERENCE_TIME start = m_pFilter->StreamTime();
        m_pFilter->AddFrames(bytes / block);
        REFERENCE_TIME stop = m_pFilter->StreamTime();
        sample->SetTime(&start, &stop);
        if (m_buffers <= 0) {
            sample->Release();
            out->DeliverEndOfStream();
            return;
        }
        --m_buffers;
        HRESULT hr = out->Deliver(sample);
        sample->Release();
        if (hr != S_OK) return;
    }
}
