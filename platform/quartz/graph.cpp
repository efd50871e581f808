// The filter graph manager: the filters of a graph and their connections (direct, through
// registered filters, deferred reconnection), its state (downstream first, rolled back on
// failure), its clock, its events and its seeking, which go to every renderer.
#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "quartz.h"

namespace {

// A renderer for the graph: connected inputs and no connected output.
struct PinCounts {
    int connectedIn = 0;
    int connectedOut = 0;
};

// Counts a filter's connected pins by direction. A pin whose peer cannot be read counts as
// unconnected, and a filter that cannot list its pins gives 0 and 0, so the graph does not take it
// for a renderer.
PinCounts CountPins(IBaseFilter* filter) {
    PinCounts c;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins))) return c;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        IPin* peer = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && SUCCEEDED(pin->ConnectedTo(&peer))) {
            (dir == PINDIR_INPUT ? c.connectedIn : c.connectedOut)++;
            peer->Release();
        }
        pin->Release();
    }
    pins->Release();
    return c;
}

// Gives the filter that owns a pin, or null when the pin does not answer. QueryPinInfo adds a
// reference to the filter, which passes to the caller: CheckPins and DownstreamFirst release it
// after one lookup.
IBaseFilter* FilterOf(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
    return info.pFilter;  // with a reference
}

// The returned pins keep the reference that Next added, so callers end with ReleaseAll; pins of
// the other direction are released here. Collecting the pins first lets callers connect and
// disconnect them with no enumerator open, which such changes could put out of step.
std::vector<IPin*> PinsOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
    std::vector<IPin*> result;
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins))) return result;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == wanted)
            result.push_back(pin);
        else
            pin->Release();
    }
    pins->Release();
    return result;
}

void ReleaseAll(std::vector<IPin*>& pins) {
    for (IPin* p : pins) p->Release();
    pins.clear();
}

// Walks a snapshot of the graph's filters taken when it was made. Filters added or removed later
// do not change it, and the references it holds keep a removed filter alive until the enumerator
// itself is released.
class CEnumGraphFilters final : public IEnumFilters {
  public:
    explicit CEnumGraphFilters(std::vector<IBaseFilter*> filters) : m_filters(std::move(filters)) {
        for (auto* f : m_filters) f->AddRef();
    }
    ~CEnumGraphFilters() {
        for (auto* f : m_filters) f->Release();
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        CheckPointer(ppv, E_POINTER);
        if (riid == IID_IUnknown || riid == IID_IEnumFilters) return GetInterface(this, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&m_cRef);
        if (n == 0) delete this;
        return ULONG(n);
    }
    // Each filter handed out carries a reference for the caller. A short batch at the end is
    // normal: with 3 filters, position 2 and c = 2, one filter is stored, fetched is 1 and the
    // result is S_FALSE.
    STDMETHODIMP Next(ULONG c, IBaseFilter** out, ULONG* fetched) override {
        CheckPointer(out, E_POINTER);
        if (!fetched && c > 1) return E_INVALIDARG;
        ULONG n = 0;
        while (n < c && m_position < m_filters.size()) {
            out[n] = m_filters[m_position++];
            out[n++]->AddRef();
        }
        if (fetched) *fetched = n;
        return n == c ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG c) override {
        if (m_position + c > m_filters.size()) {
            m_position = m_filters.size();
            return S_FALSE;
        }
        m_position += c;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        m_position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFilters** ppEnum) override {
        CheckPointer(ppEnum, E_POINTER);
        auto* e = new (std::nothrow) CEnumGraphFilters(m_filters);
        if (!e) return E_OUTOFMEMORY;
        e->m_position = m_position;
        *ppEnum = e;
        return S_OK;
    }

  private:
    std::vector<IBaseFilter*> m_filters;
    size_t m_position = 0;
    // Starts at 1 for the creator, so EnumFilters and Clone hand out the new object without an
    // AddRef.
    LONG m_cRef = 1;
};

// The number of filters that may be inserted between two pins. ConnectThrough starts at depth 0
// and each inserted filter adds 1; at depth 5 only a direct connection is still tried. This bounds
// a search that could otherwise go on without end.
constexpr int kMaxConnectDepth = 5;

// m_lock covers the filter list, the connections, the state and the clock; m_eventLock covers the
// event queue. A thread that holds m_lock can enter it again, and the code relies on that: Connect
// reaches AddFilter, and SetPositions reaches ForRenderers and Run, with the lock already held.
class CFilterGraph final : public CUnknown,
                           public IGraphBuilder,
                           public IMediaControl,
                           public IMediaEventEx,
                           public IMediaEventSink,
                           public IMediaSeeking,
                           public IMediaPosition,
                           public IMediaFilter {
  public:
    // The event is manual-reset: it stays signaled while events are queued, and GetEvent resets it
    // when it takes the last one. An application can therefore wait on the handle without using up
    // the signal.
    CFilterGraph(LPUNKNOWN pUnk, HRESULT* phr)
        : CUnknown(TEXT("Filter graph"), pUnk), m_eventReady(TRUE, phr) {}
    ~CFilterGraph() override {
        // Releasing the graph releases its filters, after taking them out of the graph.
        Stop();
        std::vector<Entry> filters;
        {
            CAutoLock lock(&m_lock);
            filters.swap(m_filters);
        }
        // Connected pins hold each other's filters: every connection goes first.
        for (auto& e : filters) {
            for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
                auto pins = PinsOf(e.filter, dir);
                for (IPin* pin : pins) pin->Disconnect();
                ReleaseAll(pins);
            }
        }
        for (auto& e : filters) {
            e.filter->SetSyncSource(nullptr);
            e.filter->JoinFilterGraph(nullptr, nullptr);
            e.filter->Release();
        }
        if (m_clock) m_clock->Release();
        CAutoLock lock(&m_eventLock);
        for (auto& e : m_events) FreeEventParams(e.code, e.p1, e.p2);
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IFilterGraph) return GetInterface(static_cast<IFilterGraph*>(this), ppv);
        if (riid == IID_IGraphBuilder) return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
        if (riid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), ppv);
        if (riid == IID_IMediaEvent) return GetInterface(static_cast<IMediaEvent*>(this), ppv);
        if (riid == IID_IMediaEventEx) return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
        if (riid == IID_IMediaEventSink)
            return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
        if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
        if (riid == IID_IMediaPosition)
            return GetInterface(static_cast<IMediaPosition*>(this), ppv);
        if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
        if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
        // IDispatch is a base of several interfaces here, so one path has to be picked.
        // IMediaControl's is the one returned, and the same four IDispatch methods serve them all.
        if (riid == IID_IDispatch) return GetInterface(static_cast<IMediaControl*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // ---- IFilterGraph ----
    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override {
        CheckPointer(pFilter, E_POINTER);
        CAutoLock lock(&m_lock);
        if (Find(pFilter) >= 0) return VFW_E_DUPLICATE_NAME;
        std::u16string name = pName ? pName : u"";
        if (name.size() >= MAX_FILTER_NAME) name.resize(MAX_FILTER_NAME - 1);
        HRESULT result = S_OK;
        if (name.empty() || FindName(name) >= 0) {
            // A name in use gets a number, as a nameless filter does.
            std::u16string base = name;
            if (!base.empty()) result = VFW_S_DUPLICATE_NAME;
            // Tries 0001, 0002 and so on until a name is free. If "Reader" is taken the filter
            // becomes "Reader 0001", the next one "Reader 0002", and the result is
            // VFW_S_DUPLICATE_NAME; a filter without a name becomes "0001" with S_OK.
            for (int i = 1;; i++) {
                char digits[16];
                snprintf(digits, sizeof digits, "%04d", i);
                std::u16string candidate = base + (base.empty() ? u"" : u" ");
                for (char* d = digits; *d; ++d) candidate += char16_t(*d);
                if (FindName(candidate) < 0) {
                    name = candidate;
                    break;
                }
            }
        }
        // The filter may refuse to join. Asking before the AddRef and the list entry leaves the
        // graph as it was when that happens.
        HRESULT hr = pFilter->JoinFilterGraph(static_cast<IFilterGraph*>(this), name.c_str());
        if (FAILED(hr)) return hr;
        pFilter->AddRef();
        m_filters.push_back({pFilter, name});
        if (m_clock) pFilter->SetSyncSource(m_clock);
        return result;
    }

    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override {
        CheckPointer(pFilter, E_POINTER);
        CAutoLock lock(&m_lock);
        int i = Find(pFilter);
        if (i < 0) return VFW_E_NOT_FOUND;
        for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
            auto pins = PinsOf(pFilter, dir);
            for (IPin* pin : pins) {
                IPin* peer = nullptr;
                if (SUCCEEDED(pin->ConnectedTo(&peer))) {
                    // A connection has two ends and Disconnect acts on one, so the peer is
                    // disconnected as well as the pin. The reference from ConnectedTo keeps the
                    // peer alive until both are done.
                    peer->Disconnect();
                    pin->Disconnect();
                    peer->Release();
                }
            }
            ReleaseAll(pins);
        }
        m_filters.erase(m_filters.begin() + i);
        pFilter->SetSyncSource(nullptr);
        pFilter->JoinFilterGraph(nullptr, nullptr);
        pFilter->Release();
        return S_OK;
    }

    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override {
        CheckPointer(ppEnum, E_POINTER);
        CAutoLock lock(&m_lock);
        std::vector<IBaseFilter*> filters;
        for (auto& e : m_filters) filters.push_back(e.filter);
        *ppEnum = new (std::nothrow) CEnumGraphFilters(filters);
        return *ppEnum ? S_OK : E_OUTOFMEMORY;
    }

    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override {
        CheckPointer(pName, E_POINTER);
        CheckPointer(ppFilter, E_POINTER);
        CAutoLock lock(&m_lock);
        int i = FindName(pName);
        *ppFilter = i >= 0 ? m_filters[i].filter : nullptr;
        if (!*ppFilter) return VFW_E_NOT_FOUND;
        (*ppFilter)->AddRef();
        return S_OK;
    }

    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override {
        CheckPointer(ppinOut, E_POINTER);
        CheckPointer(ppinIn, E_POINTER);
        CAutoLock lock(&m_lock);
        HRESULT hr = CheckPins(ppinOut, ppinIn);
        if (FAILED(hr)) return hr;
        // Declared after the lock, so it is destroyed first: its destructor runs the reconnections
        // asked for during Connect while m_lock is still held. The result of Connect is fixed by
        // then, and they do not change it.
        ConnectionCall call(this);
        return ppinOut->Connect(ppinIn, pmt);
    }

    STDMETHODIMP Reconnect(IPin* ppin) override {
        CheckPointer(ppin, E_POINTER);
        CAutoLock lock(&m_lock);
        IPin* peer = nullptr;
        if (FAILED(ppin->ConnectedTo(&peer))) return VFW_E_NOT_CONNECTED;
        peer->Release();
        if (!IsStopped()) return VFW_E_NOT_STOPPED;
        // Asked from inside a connection (CompleteConnect, SetMediaType, NotifyAllocator): done
        // when the outermost connection call returns.
        if (m_connectDepth > 0) {
            // A pin already waiting, or already reconnected during this outermost call, is not
            // queued again. Without this, a filter that asks on each new connection could keep the
            // loop in RunDeferredReconnects going for ever. The queue takes a reference because
            // the pin has to last until its turn.
            if (std::find(m_reconnectDone.begin(), m_reconnectDone.end(), ppin) ==
                    m_reconnectDone.end() &&
                std::find(m_pendingReconnect.begin(), m_pendingReconnect.end(), ppin) ==
                    m_pendingReconnect.end()) {
                ppin->AddRef();
                m_pendingReconnect.push_back(ppin);
            }
            return S_OK;
        }
        ConnectionCall call(this);
        return ReconnectNow(ppin);
    }

    STDMETHODIMP Disconnect(IPin* ppin) override {
        CheckPointer(ppin, E_POINTER);
        CAutoLock lock(&m_lock);
        if (!IsStopped()) return VFW_E_NOT_STOPPED;
        return ppin->Disconnect();
    }

    STDMETHODIMP SetDefaultSyncSource() override {
        CAutoLock lock(&m_lock);
        IReferenceClock* clock = nullptr;
        // ChooseClock returns a reference and SetClock takes its own, so the first is released
        // whatever SetClock answers. m_clockChosen stays as it was: unless SetSyncSource was
        // called, PauseGraph chooses again when the graph leaves the stopped state.
        HRESULT hr = ChooseClock(&clock);
        if (FAILED(hr)) return hr;
        hr = SetClock(clock);
        clock->Release();
        return hr;
    }

    // ---- IGraphBuilder ----
    STDMETHODIMP Connect(IPin* ppinOut, IPin* ppinIn) override {
        CheckPointer(ppinOut, E_POINTER);
        CheckPointer(ppinIn, E_POINTER);
        CAutoLock lock(&m_lock);
        HRESULT hr = CheckPins(ppinOut, ppinIn);
        if (FAILED(hr)) return hr;
        ConnectionCall call(this);
        return ConnectThrough(ppinOut, ppinIn, 0);
    }

    STDMETHODIMP Render(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                 IBaseFilter** ppFilter) override;
    STDMETHODIMP SetLogFile(DWORD_PTR) override { return S_OK; }
    STDMETHODIMP Abort() override {
        m_abort = true;
        return S_OK;
    }
    STDMETHODIMP ShouldOperationContinue() override { return m_abort ? S_FALSE : S_OK; }

    // ---- IDispatch (no type information) ----
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
        CheckPointer(pctinfo, E_POINTER);
        *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return E_NOTIMPL;
    }

    // ---- IMediaControl ----
    STDMETHODIMP Run() override {
        CAutoLock lock(&m_lock);
        if (m_state == State_Running) return S_OK;
        if (m_state == State_Stopped) {
            // Filters go from stopped to running by way of paused, so they can prepare before the
            // start time is fixed.
            HRESULT hr = PauseGraph();
            if (FAILED(hr)) return hr;
        }
        // At clock 50,000,000 with 20,000,000 already played, m_tStart becomes 50,000,000 +
        // 100,000 - 20,000,000 = 30,100,000, so the stream time reaches 20,000,000 again 10 ms
        // from now.
        REFERENCE_TIME now = ClockTime();
        // Streams start a little after now, and a resumed graph goes on where it paused.
        m_tStart = now + 10 * 10000 - m_pausedStreamTime;
        m_completeCount = 0;
        m_completeSent = false;
        // Counted afresh for each run, as the connections may have changed while the graph was
        // stopped. Notify compares the number of completions with it.
        m_rendererCount = CountRenderers();
        {
            CAutoLock events(&m_eventLock);
            m_aborted = false;
        }
        // Renderers start before the filters that feed them, so data finds the receiving side
        // already running.
        auto order = DownstreamFirst();
        HRESULT result = S_OK;
        for (IBaseFilter* f : order) {
            HRESULT hr = Guard([&] { return f->Run(m_tStart); });
            if (FAILED(hr)) {
                // Paused and not stopped, even when Run began from stopped: PauseGraph has
                // succeeded by now, and that is the last state the whole graph reached.
                RollBack(order, State_Paused);
                return hr;
            }
            if (hr == S_FALSE) result = S_FALSE;
        }
        m_state = State_Running;
        return result;
    }

    STDMETHODIMP Pause() override {
        CAutoLock lock(&m_lock);
        return PauseGraph();
    }

    STDMETHODIMP Stop() override {
        CAutoLock lock(&m_lock);
        if (m_state == State_Stopped) return S_OK;
        HRESULT first = S_OK;
        // A failure does not end the loop. Every filter is told to stop, the graph counts as
        // stopped in any case, and the caller gets the first error.
        for (IBaseFilter* f : DownstreamFirst()) {
            HRESULT hr = Guard([&] { return f->Stop(); });
            if (FAILED(hr) && SUCCEEDED(first)) first = hr;
        }
        m_state = State_Stopped;
        m_pausedStreamTime = 0;
        return first;
    }

    STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override {
        CheckPointer(pfs, E_POINTER);
        std::vector<IBaseFilter*> filters;
        {
            // The filters are copied and referenced so that the waits below run without m_lock;
            // otherwise a slow filter would block Stop and every other call that needs the lock.
            CAutoLock lock(&m_lock);
            *pfs = m_state;
            for (auto& e : m_filters) {
                e.filter->AddRef();
                filters.push_back(e.filter);
            }
        }
        // A first look without waiting: a filter that cannot cue answers for the graph at
        // once; only then does the graph wait for the filters still on their way.
        HRESULT result = S_OK;
        std::vector<IBaseFilter*> pending;
        for (IBaseFilter* f : filters) {
            FILTER_STATE fs;
            HRESULT hr = Guard([&] { return f->GetState(0, &fs); });
            if (hr == VFW_S_CANT_CUE) {
                result = VFW_S_CANT_CUE;
                pending.clear();
                break;
            }
            if (FAILED(hr))
                result = hr;
            else if (hr == VFW_S_STATE_INTERMEDIATE)
                pending.push_back(f);
        }
        // One deadline serves all the waits, so msTimeout bounds them together and not one by one.
        // The signed difference below survives the wrap of the tick count: a start at
        // 4,294,967,290 with 100 ms gives deadline 94, and at tick 4,294,967,295 there are still
        // 95 ms left.
        DWORD deadline = GetTickCount() + DWORD(msTimeout);
        for (IBaseFilter* f : pending) {
            DWORD now = GetTickCount();
            DWORD left = msTimeout == LONG(INFINITE)
                             ? INFINITE
                             : (LONG(deadline - now) > 0 ? deadline - now : 0);
            FILTER_STATE fs;
            HRESULT hr = Guard([&] { return f->GetState(left, &fs); });
            if (hr == VFW_S_CANT_CUE) {
                result = VFW_S_CANT_CUE;
                break;
            }
            if (FAILED(hr))
                result = hr;
            else if (hr == VFW_S_STATE_INTERMEDIATE && SUCCEEDED(result))
                result = hr;
        }
        for (IBaseFilter* f : filters) f->Release();
        return result;
    }

    STDMETHODIMP RenderFile(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP AddSourceFilter(BSTR, IDispatch**) override { return E_NOTIMPL; }
    STDMETHODIMP get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
    STDMETHODIMP get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }
    // Pausing lets the renderers receive data at the current position, for instance to show a new
    // picture after a seek, before the graph stops. The wait has no time limit, so a filter that
    // stays in an intermediate state holds the caller here.
    STDMETHODIMP StopWhenReady() override {
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
        OAFilterState fs;
        GetState(INFINITE, &fs);
        return Stop();
    }

    // ---- IMediaEvent(Ex) ----
    STDMETHODIMP GetEventHandle(OAEVENT* hEvent) override {
        // The handle still belongs to the graph: the caller may wait on it but must not close it,
        // and it is of no use once the graph is gone.
        CheckPointer(hEvent, E_POINTER);
        *hEvent = reinterpret_cast<OAEVENT>(HANDLE(m_eventReady));
        return S_OK;
    }
    STDMETHODIMP GetEvent(long* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                          long msTimeout) override {
        CheckPointer(lEventCode, E_POINTER);
        CheckPointer(lParam1, E_POINTER);
        CheckPointer(lParam2, E_POINTER);
        *lEventCode = 0;
        *lParam1 = *lParam2 = 0;
        if (!m_eventReady.Wait(DWORD(msTimeout))) return E_ABORT;
        CAutoLock lock(&m_eventLock);
        // Another thread may have taken the last event between the wait and the lock. This gives
        // E_ABORT like a timeout, even when time is left.
        if (m_events.empty()) return E_ABORT;
        Event e = m_events.front();
        m_events.pop_front();
        if (m_events.empty()) m_eventReady.Reset();
        *lEventCode = e.code;
        *lParam1 = e.p1;
        *lParam2 = e.p2;
        return S_OK;
    }
    // Takes events off the same queue as GetEvent and discards those that do not end playback, so
    // an application that needs the others has to fetch them itself.
    STDMETHODIMP WaitForCompletion(long msTimeout, long* pEvCode) override {
        CheckPointer(pEvCode, E_POINTER);
        *pEvCode = 0;
        DWORD start = GetTickCount();
        for (;;) {
            // A negative timeout waits without limit. Otherwise the time already spent is taken
            // off: 1000 ms with 1200 gone gives -200, which is raised to 0 so that GetEvent still
            // takes an event already queued and does not read -200 as a huge wait.
            long left = msTimeout < 0 ? -1 : msTimeout - long(GetTickCount() - start);
            if (msTimeout >= 0 && left < 0) left = 0;
            long code;
            LONG_PTR p1, p2;
            HRESULT hr = GetEvent(&code, &p1, &p2, left);
            if (FAILED(hr)) return hr;
            FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
                *pEvCode = code;
                return S_OK;
            }
        }
    }
    STDMETHODIMP CancelDefaultHandling(long) override { return E_NOTIMPL; }
    STDMETHODIMP RestoreDefaultHandling(long) override { return E_NOTIMPL; }
    STDMETHODIMP FreeEventParams(long lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override {
        // The filters allocate the strings of these events with the task allocator.
        if (lEvCode == EC_OLE_EVENT) {
            CoTaskMemFree(reinterpret_cast<void*>(lParam1));
            CoTaskMemFree(reinterpret_cast<void*>(lParam2));
        }
        return S_OK;
    }
    STDMETHODIMP SetNotifyWindow(OAHWND, long, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP SetNotifyFlags(long lNoNotifyFlags) override {
        if (lNoNotifyFlags != 0 && lNoNotifyFlags != 1) return E_INVALIDARG;
        m_noNotify = lNoNotifyFlags;
        return S_OK;
    }
    STDMETHODIMP GetNotifyFlags(long* plNoNotifyFlags) override {
        CheckPointer(plNoNotifyFlags, E_POINTER);
        *plNoNotifyFlags = m_noNotify;
        return S_OK;
    }

    // ---- IMediaEventSink ----
    STDMETHODIMP Notify(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override {
        if (EventCode == EC_COMPLETE) {
            // One complete for the application once every renderer has finished.
            CAutoLock lock(&m_eventLock);
            // After an abort the stream did not complete.
            if (m_completeSent || m_aborted || m_state != State_Running) return S_OK;
            // With two renderers the first completion only raises the count to 1; the second makes
            // it 2 and queues the event.
            if (++m_completeCount < m_rendererCount) return S_OK;
            m_completeSent = true;
            Queue({EC_COMPLETE, S_OK, 0});
            return S_OK;
        }
        CAutoLock lock(&m_eventLock);
        if (EventCode == EC_ERRORABORT || EventCode == EC_USERABORT) m_aborted = true;
        Queue({EventCode, EventParam1, EventParam2});
        return S_OK;
    }

    // ---- IMediaSeeking: every renderer ----
    STDMETHODIMP GetCapabilities(DWORD* p) override {
        CheckPointer(p, E_POINTER);
        // Starts with every bit set and keeps those that each answering renderer has, so the graph
        // promises only what all of them can do: 0x7 and 0x5 give 0x5. When no renderer answers
        // the caller gets 0.
        DWORD caps = 0xFFFFFFFF;
        HRESULT hr = ForRenderers([&](IMediaSeeking* s) {
            DWORD c = 0;
            HRESULT r = s->GetCapabilities(&c);
            if (SUCCEEDED(r)) caps &= c;
            return r;
        });
        *p = SUCCEEDED(hr) ? caps : 0;
        return hr;
    }
    STDMETHODIMP CheckCapabilities(DWORD* p) override {
        CheckPointer(p, E_POINTER);
        DWORD have = 0;
        GetCapabilities(&have);
        // The request is saved before the mask is applied. Asked for 0x3 with 0x1 available, the
        // caller gets 0x1 and S_FALSE; with no bit in common the result is E_FAIL, and asking for
        // nothing gives S_OK.
        DWORD wanted = *p;
        *p &= have;
        return *p == wanted ? S_OK : *p ? S_FALSE : E_FAIL;
    }
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override {
        CheckPointer(pFormat, E_POINTER);
        if (*pFormat == TIME_FORMAT_MEDIA_TIME) return S_OK;
        return ForRenderers([&](IMediaSeeking* s) { return s->IsFormatSupported(pFormat); });
    }
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override {
        CheckPointer(pFormat, E_POINTER);
        *pFormat = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override {
        CheckPointer(pFormat, E_POINTER);
        *pFormat = m_timeFormat;
        return S_OK;
    }
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override {
        CheckPointer(pFormat, E_POINTER);
        return *pFormat == m_timeFormat ? S_OK : S_FALSE;
    }
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override {
        CheckPointer(pFormat, E_POINTER);
        CAutoLock lock(&m_lock);
        if (!IsStopped()) return VFW_E_WRONG_STATE;
        HRESULT hr = ForRenderers([&](IMediaSeeking* s) { return s->SetTimeFormat(pFormat); });
        if (SUCCEEDED(hr)) m_timeFormat = *pFormat;
        return hr;
    }
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override {
        CheckPointer(pDuration, E_POINTER);
        // Renderers may end at different times, and the graph lasts as long as the longest: 10 s
        // and 12 s give 12 s. GetStopPosition follows the same rule.
        LONGLONG longest = 0;
        HRESULT hr = ForRenderers([&](IMediaSeeking* s) {
            LONGLONG d = 0;
            HRESULT r = s->GetDuration(&d);
            if (SUCCEEDED(r)) longest = std::max(longest, d);
            return r;
        });
        *pDuration = longest;
        return hr;
    }
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override {
        CheckPointer(pStop, E_POINTER);
        LONGLONG latest = 0;
        HRESULT hr = ForRenderers([&](IMediaSeeking* s) {
            LONGLONG d = 0;
            HRESULT r = s->GetStopPosition(&d);
            if (SUCCEEDED(r)) latest = std::max(latest, d);
            return r;
        });
        *pStop = latest;
        return hr;
    }
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override {
        CheckPointer(pCurrent, E_POINTER);
        CAutoLock lock(&m_lock);
        *pCurrent = 0;
        if (IsStopped())
            return ForRenderers([&](IMediaSeeking* s) { return s->GetCurrentPosition(pCurrent); });
        // Running or paused: the stream time, which the renderers' chains turn into their
        // position (a looping source knows which sample that is).
        REFERENCE_TIME streamTime =
            m_state == State_Running ? ClockTime() - m_tStart : m_pausedStreamTime;
        // In the first 10 ms after a fresh start the clock has not reached m_tStart and the
        // difference is negative; it is reported as zero.
        if (streamTime < 0) streamTime = 0;
        // Stream time restarts at zero after a seek, so the position sought is added: 20,000,000
        // of stream time after a seek to 50,000,000 gives 70,000,000.
        streamTime += m_startPosition;
        if (m_timeFormat == TIME_FORMAT_MEDIA_TIME) {
            *pCurrent = streamTime;
            return S_OK;
        }
        return ForRenderers([&](IMediaSeeking* s) {
            return s->ConvertTimeFormat(pCurrent, &m_timeFormat, streamTime,
                                        &TIME_FORMAT_MEDIA_TIME);
        });
    }
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override {
        CheckPointer(pTarget, E_POINTER);
        return ForRenderers([&](IMediaSeeking* s) {
            return s->ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
        });
    }
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags) override {
        CAutoLock lock(&m_lock);
        FILTER_STATE was = m_state;
        // Pausing keeps the current stream time in m_pausedStreamTime, so if the seek fails or
        // moves only the stop position, the Run at the end goes on from the same place.
        if (was == State_Running) PauseGraph();
        HRESULT hr = ForRenderers([&](IMediaSeeking* s) {
            return s->SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
        });
        if (SUCCEEDED(hr) && pCurrent && (dwCurrentFlags & AM_SEEKING_PositioningBitsMask)) {
            // The stream time starts again from the new position.
            m_pausedStreamTime = 0;
            if (m_timeFormat == TIME_FORMAT_MEDIA_TIME)
                m_startPosition = *pCurrent;
            else
                ForRenderers([&](IMediaSeeking* s) {
                    return s->ConvertTimeFormat(&m_startPosition, &TIME_FORMAT_MEDIA_TIME,
                                                *pCurrent, &m_timeFormat);
                });
        }
        // Done after a failed seek as well, so that a refused position does not leave a running
        // graph paused.
        if (was == State_Running) Run();
        return hr;
    }
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override {
        HRESULT hr = S_OK;
        if (pCurrent) hr = GetCurrentPosition(pCurrent);
        if (SUCCEEDED(hr) && pStop) hr = GetStopPosition(pStop);
        return hr;
    }
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override {
        if (pEarliest) *pEarliest = 0;
        return pLatest ? GetDuration(pLatest) : S_OK;
    }
    STDMETHODIMP SetRate(double dRate) override {
        if (dRate <= 0) return E_INVALIDARG;
        return ForRenderers([&](IMediaSeeking* s) { return s->SetRate(dRate); });
    }
    STDMETHODIMP GetRate(double* pdRate) override {
        CheckPointer(pdRate, E_POINTER);
        *pdRate = 1.0;
        return ForRenderers([&](IMediaSeeking* s) { return s->GetRate(pdRate); });
    }
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override {
        CheckPointer(pllPreroll, E_POINTER);
        *pllPreroll = 0;
        return S_OK;
    }

    // ---- IMediaPosition: seconds of media time over the seeking of every renderer ----
    STDMETHODIMP get_Duration(REFTIME* plength) override {
        CheckPointer(plength, E_POINTER);
        return MediaTimeCall(plength, [&](LONGLONG* t) { return GetDuration(t); });
    }
    STDMETHODIMP put_CurrentPosition(REFTIME llTime) override {
        LONGLONG t = 0;
        HRESULT hr = FromMediaTime(llTime, &t);
        return FAILED(hr) ? hr : SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, 0);
    }
    STDMETHODIMP get_CurrentPosition(REFTIME* pllTime) override {
        CheckPointer(pllTime, E_POINTER);
        return MediaTimeCall(pllTime, [&](LONGLONG* t) { return GetCurrentPosition(t); });
    }
    STDMETHODIMP get_StopTime(REFTIME* pllTime) override {
        CheckPointer(pllTime, E_POINTER);
        return MediaTimeCall(pllTime, [&](LONGLONG* t) { return GetStopPosition(t); });
    }
    STDMETHODIMP put_StopTime(REFTIME llTime) override {
        LONGLONG t = 0;
        HRESULT hr = FromMediaTime(llTime, &t);
        return FAILED(hr) ? hr : SetPositions(nullptr, 0, &t, AM_SEEKING_AbsolutePositioning);
    }
    STDMETHODIMP get_PrerollTime(REFTIME* pllTime) override {
        CheckPointer(pllTime, E_POINTER);
        *pllTime = 0;
        return S_OK;
    }
    STDMETHODIMP put_PrerollTime(REFTIME) override { return S_OK; }
    STDMETHODIMP put_Rate(double dRate) override { return SetRate(dRate); }
    STDMETHODIMP get_Rate(double* pdRate) override { return GetRate(pdRate); }
    STDMETHODIMP CanSeekForward(LONG* p) override {
        CheckPointer(p, E_POINTER);
        DWORD caps = AM_SEEKING_CanSeekForwards;
        *p = CheckCapabilities(&caps) == S_OK ? -1 : 0;
        return S_OK;
    }
    STDMETHODIMP CanSeekBackward(LONG* p) override {
        CheckPointer(p, E_POINTER);
        DWORD caps = AM_SEEKING_CanSeekBackwards;
        *p = CheckCapabilities(&caps) == S_OK ? -1 : 0;
        return S_OK;
    }

    // ---- IMediaFilter ----
    STDMETHODIMP GetClassID(CLSID* pClassID) override {
        CheckPointer(pClassID, E_POINTER);
        *pClassID = CLSID_FilterGraph;
        return S_OK;
    }
    // The start time passed in is ignored: the graph works out its own in Run().
    STDMETHODIMP Run(REFERENCE_TIME) override { return Run(); }
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override {
        OAFilterState fs;
        HRESULT hr = GetState(LONG(dwMilliSecsTimeout), &fs);
        if (State) *State = FILTER_STATE(fs);
        return hr;
    }
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override {
        CAutoLock lock(&m_lock);
        m_clockChosen = true;  // also a null clock: the graph runs without one
        return SetClock(pClock);
    }
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override {
        CheckPointer(pClock, E_POINTER);
        CAutoLock lock(&m_lock);
        *pClock = m_clock;
        if (m_clock) m_clock->AddRef();
        return S_OK;
    }

  private:
    // The filter pointer owns one reference, taken in AddFilter and given up in RemoveFilter or
    // the destructor. Entries stand in the order they were added, which decides between equals in
    // DownstreamFirst and ChooseClock.
    struct Entry {
        IBaseFilter* filter;
        std::u16string name;
    };
    // For some event codes the parameters are pointers. They belong to the queue entry until
    // GetEvent passes them to its caller, who frees them through FreeEventParams.
    struct Event {
        long code;
        LONG_PTR p1;
        LONG_PTR p2;
    };

    // Counts nested connection calls; deferred reconnections run when the outermost returns.
    struct ConnectionCall {
        explicit ConnectionCall(CFilterGraph* g) : graph(g) { graph->m_connectDepth++; }
        // The depth falls to 0 only in the outermost call, so a connection made by a filter during
        // another one leaves its requests to that outer call.
        ~ConnectionCall() {
            if (--graph->m_connectDepth == 0) graph->RunDeferredReconnects();
        }
        CFilterGraph* graph;
    };

    // Runs a call into a filter and turns an exception into E_FAIL, so that it neither cuts short
    // a loop over the filters nor crosses the COM interface to the application.
    template <class Body>
    static HRESULT Guard(Body&& body) noexcept {
        try {
            return body();
        } catch (...) {
            return E_FAIL;
        }
    }

    // The caller must hold m_eventLock, as Notify does; the queue and the signal then change
    // together for GetEvent, which resets the event under the same lock.
    void Queue(const Event& e) {
        m_events.push_back(e);
        m_eventReady.Set();
    }

    int Find(IBaseFilter* f) const {
        for (size_t i = 0; i < m_filters.size(); i++)
            if (m_filters[i].filter == f) return int(i);
        return -1;
    }

    int FindName(const std::u16string& name) const {
        for (size_t i = 0; i < m_filters.size(); i++)
            if (m_filters[i].name == name) return int(i);
        return -1;
    }

    bool IsStopped() const { return m_state == State_Stopped; }

    // The reference from FilterOf is dropped right after the lookup, because only the address is
    // compared. Membership comes first, then direction, then state, so a pin outside the graph
    // gives VFW_E_NOT_IN_GRAPH even while the graph is running.
    HRESULT CheckPins(IPin* out, IPin* in) {
        for (IPin* pin : {out, in}) {
            IBaseFilter* f = FilterOf(pin);
            bool inGraph = f && Find(f) >= 0;
            if (f) f->Release();
            if (!inGraph) return VFW_E_NOT_IN_GRAPH;
        }
        PIN_DIRECTION dOut, dIn;
        if (FAILED(out->QueryDirection(&dOut)) || FAILED(in->QueryDirection(&dIn))) return E_FAIL;
        if (dOut != PINDIR_OUTPUT || dIn != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
        if (!IsStopped()) return VFW_E_NOT_STOPPED;
        return S_OK;
    }

    HRESULT ReconnectNow(IPin* pin) {
        IPin* peer = nullptr;
        if (FAILED(pin->ConnectedTo(&peer))) return VFW_E_NOT_CONNECTED;
        // Noted before the work starts, so that a request for the same pin made by the filters
        // during the new connection is dropped by Reconnect.
        m_reconnectDone.push_back(pin);
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        IPin* out = dir == PINDIR_OUTPUT ? pin : peer;
        IPin* in = dir == PINDIR_OUTPUT ? peer : pin;
        out->Disconnect();
        in->Disconnect();
        // No media type is passed, so the pins negotiate anew. If this fails, both ends stay
        // disconnected.
        HRESULT hr = out->Connect(in, nullptr);
        peer->Release();
        return hr;
    }

    void RunDeferredReconnects() {
        m_connectDepth++;  // requests made meanwhile join the list
        while (!m_pendingReconnect.empty()) {
            IPin* pin = m_pendingReconnect.front();
            // Removed before the reconnection, which may append to the same list; the reference
            // taken by Reconnect is released afterwards.
            m_pendingReconnect.erase(m_pendingReconnect.begin());
            ReconnectNow(pin);
            pin->Release();
        }
        m_connectDepth--;
        m_reconnectDone.clear();
    }

    // Connects directly, else through registered filters whose inputs take the output's
    // types, best merit first, no deeper than a few filters.
    HRESULT ConnectThrough(IPin* out, IPin* in, int depth) {
        HRESULT hr = out->Connect(in, nullptr);
        if (SUCCEEDED(hr)) return hr;
        // This first error decides what the caller gets if no filter helps; the errors of the
        // filters tried are not reported.
        HRESULT failure = hr;
        if (depth >= kMaxConnectDepth) return failure;
        IFilterMapper* mapper = nullptr;
        if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFilterMapper, reinterpret_cast<void**>(&mapper))))
            return failure;
        std::vector<CLSID> candidates;
        IEnumMediaTypes* types = nullptr;
        if (SUCCEEDED(out->EnumMediaTypes(&types))) {
            AM_MEDIA_TYPE* mt = nullptr;
            while (types->Next(1, &mt, nullptr) == S_OK) {
                AddCandidates(mapper, mt->majortype, mt->subtype, candidates);
                DeleteMediaType(mt);
            }
            types->Release();
        }
        // GUID_NULL matches any type. Filters found only this way come last, and they are the only
        // candidates when the output lists no types.
        AddCandidates(mapper, GUID_NULL, GUID_NULL, candidates);
        mapper->Release();
        for (const CLSID& clsid : candidates) {
            if (TryIntermediate(clsid, out, in, depth)) return S_OK;
        }
        return failure == E_FAIL || failure == VFW_E_TYPE_NOT_ACCEPTED ||
                       failure == VFW_E_NO_ACCEPTABLE_TYPES
                   ? VFW_E_CANNOT_CONNECT
                   : failure;
    }

    // Appends class ids in the mapper's order and without repeats: a filter may match several
    // types, and its earliest place is kept. The merit floor, one above MERIT_DO_NOT_USE, leaves
    // out filters that are registered as not for automatic use.
    void AddCandidates(IFilterMapper* mapper, REFGUID major, REFGUID sub, std::vector<CLSID>& out) {
        IEnumRegFilters* e = nullptr;
        if (FAILED(mapper->EnumMatchingFilters(&e, MERIT_DO_NOT_USE + 1, TRUE, major, sub, FALSE,
                                               FALSE, GUID_NULL, GUID_NULL)))
            return;
        REGFILTER* r = nullptr;
        while (e->Next(1, &r, nullptr) == S_OK) {
            if (std::find(out.begin(), out.end(), r->Clsid) == out.end()) out.push_back(r->Clsid);
            CoTaskMemFree(r);
        }
        e->Release();
    }

    // Puts one filter between the pins: out connects to one of its inputs, then ConnectThrough
    // goes on from its outputs to in at depth + 1, which may insert further filters. If no route
    // is found the filter is removed from the graph again.
    bool TryIntermediate(REFCLSID clsid, IPin* out, IPin* in, int depth) {
        // Filters already in the chain are not inserted again.
        IBaseFilter* filter = nullptr;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&filter))))
            return false;
        bool ok = false;
        if (SUCCEEDED(AddFilter(filter, nullptr))) {
            auto inputs = PinsOf(filter, PINDIR_INPUT);
            for (IPin* fin : inputs) {
                if (FAILED(out->Connect(fin, nullptr))) continue;
                auto outputs = PinsOf(filter, PINDIR_OUTPUT);
                for (IPin* fout : outputs)
                    if (!ok && SUCCEEDED(ConnectThrough(fout, in, depth + 1))) ok = true;
                ReleaseAll(outputs);
                if (ok) break;
                out->Disconnect();
                fin->Disconnect();
            }
            ReleaseAll(inputs);
            if (!ok) RemoveFilter(filter);
        }
        filter->Release();
        return ok;
    }

    // A filter without connections is not counted: it gets no data to finish, and Notify would
    // wait in vain for its completion.
    int CountRenderers() {
        int n = 0;
        for (auto& e : m_filters) {
            PinCounts c = CountPins(e.filter);
            if (c.connectedIn > 0 && c.connectedOut == 0) n++;
        }
        return n;
    }

    // The graph's filters with each one before every filter upstream of it.
    std::vector<IBaseFilter*> DownstreamFirst() {
        // Works in passes: a filter is placed once the filters its outputs feed are placed. For a
        // source, a parser and a renderer added in that order, pass one places the renderer, pass
        // two the parser and pass three the source. The pointers carry no reference, so the result
        // is good only while m_lock is held.
        std::vector<IBaseFilter*> order;
        std::set<IBaseFilter*> placed;
        while (order.size() < m_filters.size()) {
            bool progress = false;
            for (auto& e : m_filters) {
                if (placed.count(e.filter)) continue;
                bool ready = true;
                auto outputs = PinsOf(e.filter, PINDIR_OUTPUT);
                for (IPin* pin : outputs) {
                    IPin* peer = nullptr;
                    if (FAILED(pin->ConnectedTo(&peer))) continue;
                    IBaseFilter* down = FilterOf(peer);
                    if (down && Find(down) >= 0 && !placed.count(down) && down != e.filter)
                        ready = false;
                    if (down) down->Release();
                    peer->Release();
                }
                ReleaseAll(outputs);
                if (ready) {
                    order.push_back(e.filter);
                    placed.insert(e.filter);
                    progress = true;
                }
            }
            if (!progress) {  // a cycle: the rest in any order
                for (auto& e : m_filters)
                    if (!placed.count(e.filter)) order.push_back(e.filter), placed.insert(e.filter);
            }
        }
        return order;
    }

    // Makes two passes: the first skips filters with a connected output, the second takes the
    // first filter that offers a clock at all. The clock comes back with a reference that the
    // caller has to release.
    HRESULT ChooseClock(IReferenceClock** clock) {
        // A filter's own clock (a renderer's first), else the system clock.
        for (bool renderersOnly : {true, false}) {
            for (auto& e : m_filters) {
                PinCounts c = CountPins(e.filter);
                if (renderersOnly && c.connectedOut > 0) continue;
                if (SUCCEEDED(e.filter->QueryInterface(IID_IReferenceClock,
                                                       reinterpret_cast<void**>(clock))))
                    return S_OK;
            }
        }
        return CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IReferenceClock, reinterpret_cast<void**>(clock));
    }

    HRESULT SetClock(IReferenceClock* clock) {
        if (!IsStopped()) return VFW_E_NOT_STOPPED;
        // The new clock is referenced before the old one is released; if both are the same object,
        // the other order could destroy it.
        if (clock) clock->AddRef();
        if (m_clock) m_clock->Release();
        m_clock = clock;
        for (auto& e : m_filters) e.filter->SetSyncSource(clock);
        return S_OK;
    }

    // Without a clock the graph's time comes from the machine counter, in the same 100 ns units,
    // so positions still advance.
    REFERENCE_TIME ClockTime() {
        REFERENCE_TIME t = 0;
        if (m_clock)
            m_clock->GetTime(&t);
        else
            t = zel::quartz::MachineTime();
        return t;
    }

    HRESULT PauseGraph() {
        if (m_state == State_Paused) return S_OK;
        // Chosen anew on leaving the stopped state, since filters and connections may have changed
        // in the meantime. If no clock can be had, the graph goes on with m_clock as it is.
        if (m_state == State_Stopped && !m_clockChosen) {
            IReferenceClock* clock = nullptr;
            if (SUCCEEDED(ChooseClock(&clock))) {
                SetClock(clock);
                clock->Release();
            }
        }
        // Read before the filters are paused, while m_tStart still counts. A pause at clock
        // 50,100,000 with m_tStart 30,100,000 stores 20,000,000, which Run later subtracts from
        // the new start.
        if (m_state == State_Running) m_pausedStreamTime = ClockTime() - m_tStart;
        auto order = DownstreamFirst();
        FILTER_STATE was = m_state;
        HRESULT result = S_OK;
        for (IBaseFilter* f : order) {
            HRESULT hr = Guard([&] { return f->Pause(); });
            if (FAILED(hr)) {
                RollBack(order, was);
                return hr;
            }
            // S_FALSE: the filter has not finished pausing yet (a renderer without data).
            if (hr == S_FALSE) result = S_FALSE;
        }
        m_state = State_Paused;
        return result;
    }

    // A failed change puts every filter back into the graph's state.
    void RollBack(const std::vector<IBaseFilter*>& order, FILTER_STATE state) {
        for (IBaseFilter* f : order) {
            Guard([&] {
                if (state == State_Stopped) return f->Stop();
                if (state == State_Paused) return f->Pause();
                return f->Run(m_tStart);
            });
        }
        if (state == State_Stopped) m_pausedStreamTime = 0;
        m_state = state;
    }

    // A position of the graph's time format in media time, and back, through the renderers.
    HRESULT ToMediaTime(LONGLONG value, LONGLONG* out) {
        if (m_timeFormat == TIME_FORMAT_MEDIA_TIME) {
            *out = value;
            return S_OK;
        }
        return ConvertTimeFormat(out, &TIME_FORMAT_MEDIA_TIME, value, &m_timeFormat);
    }
    HRESULT FromMediaTime(REFTIME seconds, LONGLONG* out) {
        LONGLONG t = LONGLONG(seconds * UNITS);
        if (m_timeFormat == TIME_FORMAT_MEDIA_TIME) {
            *out = t;
            return S_OK;
        }
        return ConvertTimeFormat(out, &m_timeFormat, t, &TIME_FORMAT_MEDIA_TIME);
    }

    // Shared by the methods that answer in seconds: body gives a value in the graph's time format,
    // ToMediaTime makes it 100 ns units and the division makes it seconds. 25,000,000 units become
    // 2.5; a failure in either step stores 0.
    template <class Body>
    HRESULT MediaTimeCall(REFTIME* out, Body&& body) {
        LONGLONG value = 0, t = 0;
        HRESULT hr = body(&value);
        if (SUCCEEDED(hr)) hr = ToMediaTime(value, &t);
        *out = SUCCEEDED(hr) ? double(t) / UNITS : 0;
        return hr;
    }

    // Calls body for each renderer that offers IMediaSeeking. One that answers E_NOTIMPL is passed
    // over; any other failure ends the loop, so later renderers are not called. Otherwise the last
    // success is returned, or E_NOTIMPL when no renderer succeeded.
    template <class Body>
    HRESULT ForRenderers(Body&& body) {
        CAutoLock lock(&m_lock);
        HRESULT result = E_NOTIMPL;
        for (auto& e : m_filters) {
            PinCounts c = CountPins(e.filter);
            if (c.connectedIn == 0 || c.connectedOut > 0) continue;
            IMediaSeeking* s = nullptr;
            if (FAILED(e.filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&s))))
                continue;
            HRESULT hr = Guard([&] { return body(s); });
            s->Release();
            if (FAILED(hr) && hr != E_NOTIMPL) return hr;
            if (SUCCEEDED(hr)) result = hr;
        }
        return result;
    }

    CCritSec m_lock;
    // Separate from m_lock because filters may call Notify from their streaming threads: Stop
    // holds m_lock while a filter may be waiting for such a thread to finish.
    CCritSec m_eventLock;
    std::vector<Entry> m_filters;
    FILTER_STATE m_state = State_Stopped;
    IReferenceClock* m_clock = nullptr;
    bool m_clockChosen = false;
    // The clock time at which the stream time is zero; while running, the stream time is the clock
    // minus this.
    REFERENCE_TIME m_tStart = 0;
    // The stream time at the last pause; zero after a stop or a seek.
    REFERENCE_TIME m_pausedStreamTime = 0;
    LONGLONG m_startPosition = 0;
    GUID m_timeFormat = TIME_FORMAT_MEDIA_TIME;
    int m_connectDepth = 0;
    std::vector<IPin*> m_pendingReconnect;
    std::vector<IPin*> m_reconnectDone;
    std::deque<Event> m_events;
    CAMEvent m_eventReady;
    int m_rendererCount = 0;
    int m_completeCount = 0;
    bool m_completeSent = false;
    bool m_aborted = false;
    long m_noNotify = 0;
    bool m_abort = false;
};

STDMETHODIMP CFilterGraph::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                           IBaseFilter** ppFilter) {
    CheckPointer(lpcwstrFileName, E_POINTER);
    CheckPointer(ppFilter, E_POINTER);
    *ppFilter = nullptr;
    // Checked first, so that a missing file or a directory gives VFW_E_NOT_FOUND before a filter
    // is created.
    DWORD attributes = GetFileAttributesW(lpcwstrFileName);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return VFW_E_NOT_FOUND;
    // Every file is read by the asynchronous reader, which tells a wave file by its check
    // bytes or its extension.
    IBaseFilter* reader = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&reader));
    if (FAILED(hr)) return hr;
    IFileSourceFilter* source = nullptr;
    hr = reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&source));
    if (SUCCEEDED(hr)) {
        hr = source->Load(lpcwstrFileName, nullptr);
        source->Release();
    }
    // AddFilter gives the graph its own reference. The one from CoCreateInstance goes to the
    // caller through ppFilter, or is released below if a step failed. The file name as passed in
    // serves as the filter's name when none is given.
    if (SUCCEEDED(hr))
        hr = AddFilter(reader, lpcwstrFilterName ? lpcwstrFilterName : lpcwstrFileName);
    if (FAILED(hr)) {
        reader->Release();
        return hr;
    }
    *ppFilter = reader;
    return S_OK;
}

}  // namespace

CUnknown* CALLBACK CreateFilterGraph(LPUNKNOWN pUnk, HRESULT* phr) {
    // With nothrow a lack of memory gives a null pointer, reported as E_OUTOFMEMORY, and no
    // exception passes through the class factory. Errors from the constructor come back through
    // phr.
    auto* p = new (std::nothrow) CFilterGraph(pUnk, phr);
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
}
