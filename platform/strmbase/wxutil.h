// Locks, events and worker threads of the filter base classes, over the Win32 primitives so
// that every wait follows the machine's clock.
#pragma once
#include <windows.h>

#include <atomic>

class CCritSec {
  public:
    CCritSec() { InitializeCriticalSection(&m_CritSec); }
    ~CCritSec() { DeleteCriticalSection(&m_CritSec); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;
    void Lock() { EnterCriticalSection(&m_CritSec); }
    void Unlock() { LeaveCriticalSection(&m_CritSec); }

  private:
    CRITICAL_SECTION m_CritSec;
};

class CAutoLock {
  public:
    explicit CAutoLock(CCritSec* plock) : m_pLock(plock) { m_pLock->Lock(); }
    ~CAutoLock() { m_pLock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

  protected:
    CCritSec* m_pLock;
};

class CAMEvent {
  public:
    explicit CAMEvent(BOOL fManualReset = FALSE, HRESULT* phr = nullptr);
    ~CAMEvent();
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;
    operator HANDLE() const { return m_hEvent; }
    void Set() { SetEvent(m_hEvent); }
    BOOL Wait(DWORD dwTimeout = INFINITE) {
        return WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0;
    }
    void Reset() { ResetEvent(m_hEvent); }
    BOOL Check() { return Wait(0); }

  protected:
    HANDLE m_hEvent;
};

class CAMMsgEvent : public CAMEvent {
  public:
    using CAMEvent::CAMEvent;
};

// A worker thread that takes one command at a time from its creator and replies to it.
class CAMThread {
  public:
    explicit CAMThread(HRESULT* phr = nullptr);
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    CCritSec m_AccessLock;  // serialises the callers
    CCritSec m_WorkerLock;  // held by the worker while it serves a command

    static DWORD WINAPI InitialThreadProc(LPVOID pv);
    BOOL Create();
    DWORD CallWorker(DWORD dwParam);
    void Close();
    BOOL ThreadExists() const { return m_hThread != nullptr; }
    DWORD GetRequest();
    BOOL CheckRequest(DWORD* pParam);
    void Reply(DWORD dw);
    HANDLE GetRequestHandle() const { return m_EventSend; }
    DWORD GetRequestParam() const { return m_dwParam; }
    virtual DWORD ThreadProc() = 0;

  private:
    CAMEvent m_EventSend;
    CAMEvent m_EventComplete;
    // Whether m_EventSend is set: a worker polls CheckRequest once per buffer, and reading a
    // flag costs far less than a wait with no time-out.
    std::atomic<bool> m_bRequestPending{false};
    DWORD m_dwParam = 0;
    DWORD m_dwReturnVal = 0;
    HANDLE m_hThread = nullptr;
};

#define NAME(x) TEXT(x)
#ifndef ASSERT
#define ASSERT(x) ((void)0)
#endif
#define ValidateReadPtr(p, cb) ((void)0)
#define ValidateWritePtr(p, cb) ((void)0)
#define ValidateReadWritePtr(p, cb) ((void)0)
#define CheckPointer(p, ret)              \
    do {                                  \
        if ((p) == nullptr) return (ret); \
    } while (0)
#define DbgLog(x) ((void)0)
#define DbgBreak(x) ((void)0)
#ifndef UNUSED_ALWAYS  // the framework's headers define it too
#define UNUSED_ALWAYS(x) ((void)(x))
#endif

// The greatest power of two that divides x is x itself.
inline bool IsPowerOfTwo(LONG x) {
    return x > 0 && (x & (x - 1)) == 0;
}

LONGLONG WINAPI llMulDiv(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG rnd);
LONGLONG WINAPI Int64x32Div32(LONGLONG a, LONG b, LONG c, LONG rnd);
