/*
 * Implements the event wrapper, the worker thread's command handshake and 64-bit scaled division.
 * CallWorker stores a parameter, signals the worker and blocks; the worker picks it up with
 * GetRequest or CheckRequest and must call Reply, which releases the caller with a result.
 */
#include "wxutil.h"

CAMEvent::CAMEvent(BOOL fManualReset, HRESULT* phr)
    : m_hEvent(CreateEventW(nullptr, fManualReset, FALSE, nullptr)) {
    if (!m_hEvent && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent() {
    if (m_hEvent) CloseHandle(m_hEvent);
}

// The send event is manual-reset, so a request stays visible until Reply clears it; the completion
// event resets itself and releases one wait per reply.
CAMThread::CAMThread(HRESULT* phr) : m_EventSend(TRUE, phr), m_EventComplete(FALSE, phr) {}

CAMThread::~CAMThread() {
    Close();
}

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID pv) {
    return static_cast<CAMThread*>(pv)->ThreadProc();
}

BOOL CAMThread::Create() {
    CAutoLock lock(&m_AccessLock);
    if (ThreadExists()) return FALSE;
    DWORD id;
    m_hThread = CreateThread(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, &id);
    return m_hThread != nullptr;
}

DWORD CAMThread::CallWorker(DWORD dwParam) {
    CAutoLock lock(&m_AccessLock);
    if (!ThreadExists()) return DWORD(E_FAIL);
    m_dwParam = dwParam;
    m_bRequestPending.store(true, std::memory_order_release);
    m_EventSend.Set();
    m_EventComplete.Wait();
    return m_dwReturnVal;
}

// Only waits, so the worker must already be on its way out of ThreadProc, or this blocks forever.
void CAMThread::Close() {
    HANDLE thread = m_hThread;
    m_hThread = nullptr;
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

DWORD CAMThread::GetRequest() {
    m_EventSend.Wait();
    return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* pParam) {
    if (!m_bRequestPending.load(std::memory_order_acquire) || !m_EventSend.Check()) return FALSE;
    if (pParam) *pParam = m_dwParam;
    return TRUE;
}

void CAMThread::Reply(DWORD dw) {
    m_dwReturnVal = dw;
    // Flag and event are cleared before the caller wakes: it may post its next request at once,
    // and a later reset would erase that.
    m_bRequestPending.store(false, std::memory_order_release);
    m_EventSend.Reset();
    m_EventComplete.Set();
}

LONGLONG WINAPI llMulDiv(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG rnd) {
    if (c == 0) return a * b >= 0 ? INT64_MAX : INT64_MIN;
    // The product needs up to 127 bits, hence the wide type. With a=7, b=1, c=2, rnd=1 gives 8/2 =
    // 4, and rnd=0 gives 3.
    __int128 r = static_cast<__int128>(a) * b + rnd;
    r /= c;
    if (r > INT64_MAX) return INT64_MAX;
    if (r < INT64_MIN) return INT64_MIN;
    return static_cast<LONGLONG>(r);
}

LONGLONG WINAPI Int64x32Div32(LONGLONG a, LONG b, LONG c, LONG rnd) {
    return llMulDiv(a, b, c, rnd);
}
