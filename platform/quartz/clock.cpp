// The system reference clock: the machine clock in 100 ns units, with one-shot and periodic
// advise notifications served by a worker thread that waits on the machine clock.
#include <map>

#include "quartz.h"

namespace zel::quartz {

// Converts the performance counter to 100 ns time and builds a reference clock on it. Advises go
// into a map keyed by cookie, under one lock. The first advise starts a worker thread, which scans
// the map, signals what is due, then sleeps until the nearest due time or until a newly added
// advise wakes it. The destructor has to set the exit flag, wake the thread and wait for it before
// the lock, the event and the map go away.
REFERENCE_TIME MachineTime() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return llMulDiv(count.QuadPart, UNITS, frequency.QuadPart, 0);
}

}  // namespace zel::quartz

namespace {

class CSystemClock final : public CUnknown, public IReferenceClock {
  public:
    // The wake event resets itself after one wait. A Set made while the worker is still scanning
    // stays pending, so its next wait returns at once and the new advise is seen.
    CSystemClock(LPUNKNOWN pUnk, HRESULT* phr)
        : CUnknown(TEXT("System clock"), pUnk), m_wake(FALSE, phr) {}
    ~CSystemClock() override {
        {
            CAutoLock lock(&m_lock);
            m_exit = true;
        }
        m_wake.Set();
        if (m_thread) {
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
        }
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IReferenceClock)
            return GetInterface(static_cast<IReferenceClock*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override {
        CheckPointer(pTime, E_POINTER);
        CAutoLock lock(&m_lock);
        REFERENCE_TIME now = zel::quartz::MachineTime();
        // The time never goes back, and two readings in a row differ.
        HRESULT hr = now > m_last ? S_OK : S_FALSE;
        if (now > m_last) m_last = now;
        *pTime = m_last;
        return hr;
    }
    STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                            DWORD_PTR* pdwAdviseCookie) override {
        CheckPointer(pdwAdviseCookie, E_POINTER);
        // A negative streamTime is refused too, because the sum falls below baseTime: 1000 and
        // -200 give 800.
        if (baseTime + streamTime <= 0 || baseTime + streamTime < baseTime) return E_INVALIDARG;
        return Add({baseTime + streamTime, 0, reinterpret_cast<HANDLE>(hEvent), false},
                   pdwAdviseCookie);
    }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) override {
        CheckPointer(pdwAdviseCookie, E_POINTER);
        if (startTime <= 0 || periodTime <= 0) return E_INVALIDARG;
        return Add({startTime, periodTime, reinterpret_cast<HANDLE>(hSemaphore), true},
                   pdwAdviseCookie);
    }
    // The worker signals under the same lock, so once this returns the handle is no longer used by
    // the clock. A one-shot advise that has fired is already erased and gives S_FALSE.
    STDMETHODIMP Unadvise(DWORD_PTR dwAdviseCookie) override {
        CAutoLock lock(&m_lock);
        return m_advises.erase(dwAdviseCookie) ? S_OK : S_FALSE;
    }

  private:
    struct Advise {
        REFERENCE_TIME due;
        REFERENCE_TIME period;
        HANDLE handle;
        bool semaphore;
    };

    // Starts the worker on first use. If the thread cannot be created, neither the map nor the
    // caller's cookie is touched.
    HRESULT Add(const Advise& advise, DWORD_PTR* cookie) {
        CAutoLock lock(&m_lock);
        if (!m_thread) {
            DWORD id;
            m_thread = CreateThread(nullptr, 0, &CSystemClock::Worker, this, 0, &id);
            if (!m_thread) return E_OUTOFMEMORY;
        }
        *cookie = m_next++;
        m_advises[*cookie] = advise;
        m_wake.Set();
        return S_OK;
    }

    static DWORD WINAPI Worker(LPVOID p) {
        auto* self = static_cast<CSystemClock*>(p);
        for (;;) {
            DWORD wait = INFINITE;
            {
                CAutoLock lock(&self->m_lock);
                if (self->m_exit) return 0;
                REFERENCE_TIME now = zel::quartz::MachineTime();
                for (auto it = self->m_advises.begin(); it != self->m_advises.end();) {
                    Advise& a = it->second;
                    if (a.due <= now) {
                        if (a.semaphore) {
                            ReleaseSemaphore(a.handle, 1, nullptr);
                            // Counted from the previous due time and not from now, so a late wake
                            // does not shift the later periods.
                            a.due += a.period;
                        } else {
                            SetEvent(a.handle);
                            it = self->m_advises.erase(it);
                            continue;
                        }
                    }
                    // Rounded up to whole milliseconds, so that the wait does not end before the
                    // due time: 25,000 units ahead give (25,000 + 9,999) / 10,000 = 3 ms.
                    REFERENCE_TIME ms = (a.due - now + 9999) / 10000;
                    if (ms < REFERENCE_TIME(wait)) wait = DWORD(ms);
                    ++it;
                }
            }
            WaitForSingleObject(self->m_wake, wait);
        }
    }

    CCritSec m_lock;
    CAMEvent m_wake;
    HANDLE m_thread = nullptr;
    bool m_exit = false;
    REFERENCE_TIME m_last = 0;
    DWORD_PTR m_next = 1;
    std::map<DWORD_PTR, Advise> m_advises;
};

}  // namespace

CUnknown* CALLBACK CreateSystemClock(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CSystemClock(pUnk, phr);
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
}

CUnknown* CALLBACK CreateMemoryAllocator(LPUNKNOWN pUnk, HRESULT* phr) {
    return CMemAllocator::CreateInstance(pUnk, phr);
}
