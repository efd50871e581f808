// The graph manager wrapper, the filter and pin wrappers and RunToCompletion.
#include "filtergraph.h"

#include "resource.h"
#include "vutil.h"

// Wraps DirectShow calls so that a failure either raises through COleErr::Check or stays in m_hr
// for the caller to read, depending on the method. CFilterGraph creates the graph manager and adds
// filters, whose pins CFilter finds through the enumerators for ConnectPins and BuildChain to
// join. RunToCompletion then starts a finished graph, takes its events until one ends the run, and
// stops it. A wrapper holds its own COM reference beside the graph's, so deleting a wrapper does
// not take its filter out of the graph.
CStringW WidePath(LPCSTR path) {
    int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, nullptr, 0);
    if (n <= 0) return CStringW();
    std::vector<WCHAR> wide(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, wide.data(), n);
    return CStringW(wide.data());
}

CString COleErr::GetErrorText() {
    char* buffer = nullptr;
    // With the allocate flag the system makes the buffer itself and stores its address through the
    // cast pointer, so it has to go back through LocalFree once the text is copied.
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(m_hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    CString text = n && buffer ? CString(buffer) : CString();
    if (buffer) LocalFree(buffer);
    return text;
}

void COleErr::Check(HRESULT hr) {
    // Stored before the throw, so m_hr still tells the result to whoever catches the exception.
    // Success codes other than S_OK pass without raising.
    m_hr = hr;
    if (FAILED(hr)) AfxThrowOleException(hr);
}

// ---- Pins and filters ---------------------------------------------------------------------

CPin::CPin(IPin* pin) : m_pin(pin) {
    // The wrapper takes a reference of its own; the caller keeps its reference and must still
    // release it.
    if (m_pin) m_pin->AddRef();
}
CPin::~CPin() {
    if (m_pin) m_pin->Release();
}

int CPin::QueryDirection() {
    PIN_DIRECTION direction = PINDIR_INPUT;
    Check(m_pin->QueryDirection(&direction));
    return direction == PINDIR_OUTPUT ? 1 : 0;
}

CFilter::CFilter(IBaseFilter* filter) : m_filter(filter) {
    if (m_filter) m_filter->AddRef();
}
CFilter::~CFilter() {
    if (m_filter) m_filter->Release();
}

CEnumPins* CFilter::EnumPins(int direction, BOOL owning) {
    try {
        // The codes are those of QueryDirection, plus -1 for both directions; anything else is
        // turned away before a COM call is made, leaving m_hr as it was.
        if (direction < -1 || direction > 1) return nullptr;
        IEnumPins* pins = nullptr;
        m_hr = m_filter->EnumPins(&pins);
        if (FAILED(m_hr) || !pins) return nullptr;
        if (direction == -1) return new CEnumPins(pins, owning);
        if (direction == 0) return new CEnumPinByDir<0>(pins, owning);
        return new CEnumPinByDir<1>(pins, owning);
    } catch (CException* e) {
        CVExceptHandler report(e, TRUE);
        return nullptr;
    }
}

static CPin* FirstPin(CFilter* filter, int direction) {
    // Not owning, because the enumerator is destroyed on return and would otherwise delete the
    // very pin being handed out.
    std::unique_ptr<CEnumPins> pins(filter->EnumPins(direction, FALSE));
    return pins ? pins->NextMatch() : nullptr;
}

CPin* CFilter::FirstInputPin() {
    return FirstPin(this, 0);
}
CPin* CFilter::FirstOutputPin() {
    return FirstPin(this, 1);
}

// ---- The graph ----------------------------------------------------------------------------

CFilterGraph::CFilterGraph() {
    Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                           reinterpret_cast<void**>(&m_builder)));
    // The destructor does not run for an object whose constructor throws, so the interfaces
    // obtained so far are released here. The creation above can stay outside: if it fails, nothing
    // is held yet.
    try {
        Check(m_builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control)));
        Check(m_builder->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_position)));
        Check(m_builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_seeking)));
        Check(m_builder->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_event)));
    } catch (CException*) {
        ReleaseAll();
        throw;
    }
}

CFilterGraph::~CFilterGraph() {
    ReleaseAll();
}

void CFilterGraph::ReleaseAll() {
    IUnknown* held[] = {m_event, m_control, m_seeking, m_position, m_builder};
    for (IUnknown* u : held)
        if (u) u->Release();
    // Cleared so that a second call finds nothing left to release.
    m_event = nullptr, m_control = nullptr, m_seeking = nullptr, m_position = nullptr,
    m_builder = nullptr;
}

void CFilterGraph::AddFilter(IBaseFilter* filter, LPCSTR name) {
    CStringW wide = name ? WidePath(name) : CStringW();
    Check(m_builder->AddFilter(filter, name ? wide.GetString() : nullptr));
}

// The interface asked for must be IBaseFilter or derive from it, since the result is used as one
// without a further query.
CFilter* CFilterGraph::AddFilterByCLSID(REFCLSID clsid, REFIID iid, LPCSTR name) {
    IBaseFilter* created = nullptr;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                           reinterpret_cast<void**>(&created)));
    std::unique_ptr<CFilter> filter(new CFilter(created));
    try {
        AddFilter(created, name);
    } catch (CException*) {
        // Drops the creation reference; the wrapper's own goes with the unique_ptr as the
        // exception leaves.
        created->Release();
        throw;
    }
    created->Release();
    return filter.release();
}

CFilter* CFilterGraph::AddFileSource(LPCSTR path) {
    std::unique_ptr<CFilter> filter(AddFilterByCLSID(CLSID_QuorvelFileSource));
    IFileSourceFilter* source = nullptr;
    if (FAILED(filter->Get()->QueryInterface(IID_IFileSourceFilter,
                                             reinterpret_cast<void**>(&source))) ||
        !source)
        return nullptr;
    CStringW wide = WidePath(path);
    try {
        source->Load(wide.GetString(), nullptr);
    } catch (CException* e) {
        // The source's reader raises framework exceptions for a file it cannot read; to the
        // editor that is a source that could not be added.
        e->Delete();
        source->Release();
        AfxThrowOleException(E_FAIL);
    }
    source->Release();
    return filter.release();
}

CFilter* CFilterGraph::AddSourceFilter(LPCSTR path) {
    IBaseFilter* filter = nullptr;
    CStringW wide = WidePath(path);
    Check(m_builder->AddSourceFilter(wide.GetString(), nullptr, &filter));
    auto* wrapper = new CFilter(filter);
    filter->Release();
    return wrapper;
}

void CFilterGraph::ConnectDirect(CPin* out, CPin* in, const AM_MEDIA_TYPE* type) {
    // A missing pin is raised as E_POINTER, so callers can pass the result of FirstInputPin or
    // FirstOutputPin straight in without testing it.
    Check(out && in ? m_builder->ConnectDirect(out->Get(), in->Get(), type) : E_POINTER);
}

void CFilterGraph::Connect(CPin* out, CPin* in) {
    Check(out && in ? m_builder->Connect(out->Get(), in->Get()) : E_POINTER);
}

void CFilterGraph::Disconnect(CPin* pin) {
    Check(pin ? m_builder->Disconnect(pin->Get()) : E_POINTER);
}

void CFilterGraph::RemoveFilter(CFilter* filter) {
    Check(filter ? m_builder->RemoveFilter(filter->Get()) : E_POINTER);
}

HRESULT CFilterGraph::ConnectPins(CPin* out, CPin* in, std::unique_ptr<CFilter>* converter,
                                  std::unique_ptr<CPin>* converterIn,
                                  std::unique_ptr<CPin>* converterOut) {
    try {
        ConnectDirect(out, in);
        return S_OK;
    } catch (COleException* e) {
        HRESULT r = e->m_sc;
        e->Delete();
        // Without a wave device no converter could help, so these two codes end the attempt at
        // once. Any other failure leads on to the converter.
        if (r == KM_E_NO_WAVE_OUT || r == KM_E_NO_WAVE_IN) return r;
    }
    // Through a converter: the caller's objects where given, new ones otherwise.
    std::unique_ptr<CFilter> madeFilter;
    std::unique_ptr<CPin> madeIn, madeOut;
    // The raw pointers below name the object in use whether the caller or this method owns it.
    // They stay valid when ownership moves to the caller later.
    CFilter* filter = converter && *converter ? converter->get() : nullptr;
    if (!filter) {
        madeFilter.reset(AddFilterByCLSID(CLSID_ImportConverter));
        filter = madeFilter.get();
    }
    CPin* cin = converterIn && *converterIn ? converterIn->get() : nullptr;
    if (!cin) {
        madeIn.reset(filter->FirstInputPin());
        cin = madeIn.get();
    }
    CPin* cout = converterOut && *converterOut ? converterOut->get() : nullptr;
    if (!cout) {
        madeOut.reset(filter->FirstOutputPin());
        cout = madeOut.get();
    }
    try {
        ConnectDirect(out, cin);
        ConnectDirect(cout, in);
        // Handed over only once both connections hold, so a failed attempt leaves the caller's
        // empty places empty.
        if (converter && !*converter) *converter = std::move(madeFilter);
        if (converterIn && !*converterIn) *converterIn = std::move(madeIn);
        if (converterOut && !*converterOut) *converterOut = std::move(madeOut);
        return S_OK;
    } catch (COleException* e) {
        e->Delete();
    }
    // The first half may have connected before the second failed. Disconnect works on one pin at a
    // time, so both ends of both connections are undone; a pin that was never connected may fail
    // here, which does not matter.
    for (CPin* pin : {out, cin, cout, in}) {
        if (!pin) continue;
        try {
            Disconnect(pin);
        } catch (CException* e) {
            e->Delete();
        }
    }
    madeIn.reset();
    madeOut.reset();
    madeFilter.reset();
    // The last resort, and the one connection whose failure is raised to the caller. The 1
    // returned after it is a success code, so a FAILED test lets it through.
    Connect(out, in);
    return 1;
}

void CFilterGraph::RemoveAllFilters() {
    IEnumFilters* filters = nullptr;
    Check(m_builder->EnumFilters(&filters));
    std::vector<std::unique_ptr<CFilter>> all;
    {
        // The filters are gathered first because removing one changes the graph's list and puts a
        // running enumeration out of step. This enumerator owns its wrappers and frees each at the
        // next fetch, hence a second wrapper for every filter kept.
        CEnumFilterWrappers e(filters, TRUE);
        while (CFilter* f = e.NextMatch()) all.emplace_back(new CFilter(f->Get()));
    }
    for (auto& f : all) RemoveFilter(f.get());
}

HRESULT CFilterGraph::BuildChain(const CLSID* clsids, int count, CFilter**& filters,
                                 CFilter* upstream, LPCSTR const* names) {
    // The slots start as null, so freeArray can delete a partly filled array. A count of 0 still
    // gives a one-slot array, so success never yields null. On success the caller owns the
    // wrappers and the array; on failure the pointer is null.
    filters = new CFilter*[count > 0 ? count : 1]();
    auto freeArray = [&] {
        for (int i = 0; i < count; ++i) delete filters[i];
        delete[] filters;
        filters = nullptr;
    };
    try {
        for (int i = 0; i < count; ++i)
            filters[i] = AddFilterByCLSID(clsids[i], IID_IBaseFilter, names ? names[i] : nullptr);
        // Without an upstream filter the first one has nothing to connect to: three filters make
        // two connections, or three with an upstream.
        CFilter* previous = upstream;
        for (int i = 0; i < count; ++i) {
            if (previous) {
                std::unique_ptr<CPin> out(previous->FirstOutputPin()),
                    in(filters[i]->FirstInputPin());
                HRESULT hr = ConnectPins(out.get(), in.get());
                // A failure code returned here is one of the two no-device codes, which keeps its
                // value for the caller. Other failures arrive as exceptions and become E_FAIL
                // below.
                if (FAILED(hr)) {
                    freeArray();
                    return hr;
                }
            }
            previous = filters[i];
        }
    } catch (CException* e) {
        e->Delete();
        freeArray();
        return E_FAIL;
    }
    return S_OK;
}

void CFilterGraph::Run() {
    Check(m_control->Run());
}
void CFilterGraph::Pause() {
    Check(m_control->Pause());
}
void CFilterGraph::Stop() {
    Check(m_control->Stop());
}

int CFilterGraph::GetState(LONG timeout) {
    OAFilterState state = 0;
    m_hr = m_control->GetState(timeout, &state);
    // 3 lies outside the DirectShow states 0 to 2, so a failed call cannot be taken for one of
    // them.
    return FAILED(m_hr) ? 3 : static_cast<int>(state);
}

void CFilterGraph::SetPositions(LONGLONG current, DWORD currentFlags, LONGLONG stop,
                                DWORD stopFlags) {
    // The addresses are those of the parameters, so anything the graph writes back through them is
    // lost to the caller.
    Check(m_seeking->SetPositions(&current, currentFlags, &stop, stopFlags));
}

void CFilterGraph::SetTimeFormat(const GUID& format) {
    // Stored, not raised: the caller has to read m_hr to learn whether the format was taken. The
    // two format queries below work the same way.
    m_hr = m_seeking->SetTimeFormat(&format);
}
void CFilterGraph::IsFormatSupported(const GUID& format) {
    m_hr = m_seeking->IsFormatSupported(&format);
}
void CFilterGraph::QueryPreferredFormat(GUID* format) {
    m_hr = m_seeking->QueryPreferredFormat(format);
}

LONGLONG CFilterGraph::GetDuration() {
    LONGLONG value = 0;
    m_hr = m_seeking->GetDuration(&value);
    // 0 also stands for failure, so only m_hr tells an empty graph from a failed call. The value
    // is in the time format currently set.
    return FAILED(m_hr) ? 0 : value;
}

LONGLONG CFilterGraph::GetCurrentPosition() {
    LONGLONG value = 0;
    m_hr = m_seeking->GetCurrentPosition(&value);
    return FAILED(m_hr) ? 0 : value;
}

void CFilterGraph::GetEvent(long* code, LONG_PTR* first, LONG_PTR* second, long timeout) {
    // A timeout also shows up as a failure in m_hr. After S_OK the parameters should be given back
    // through FreeEventParams once they are no longer needed.
    m_hr = m_event->GetEvent(code, first, second, timeout);
}

void CFilterGraph::FreeEventParams(long code, LONG_PTR first, LONG_PTR second) {
    m_event->FreeEventParams(code, first, second);
}

HANDLE CFilterGraph::GetEventHandle() {
    OAEVENT handle = 0;
    m_hr = m_event->GetEventHandle(&handle);
    // The handle belongs to the graph and must not be closed by the caller.
    return FAILED(m_hr) ? nullptr : reinterpret_cast<HANDLE>(handle);
}

HRESULT CFilterGraph::EnumFiltersWith(REFIID iid, IEnumFilters** out) {
    *out = nullptr;
    IEnumFilters* inner = nullptr;
    m_hr = m_builder->EnumFilters(&inner);
    if (FAILED(m_hr)) return m_hr;
    // The new enumerator takes over the inner reference, so the inner one is released here only if
    // the allocation fails. Its starting count of 1 is the caller's reference.
    auto* e = new (std::nothrow) CImpIEnumFilters(inner, iid);
    if (!e) {
        inner->Release();
        return m_hr = E_OUTOFMEMORY;
    }
    *out = e;
    return m_hr = S_OK;
}

HRESULT CFilterGraph::FindFileSource(CFilter** out) {
    *out = nullptr;
    IEnumFilters* sources = nullptr;
    HRESULT hr = EnumFiltersWith(IID_IFileSourceFilter, &sources);
    if (FAILED(hr)) return hr;
    int count = 0;
    IBaseFilter* element = nullptr;
    ULONG fetched = 0;
    while (sources->Next(1, &element, &fetched) == S_OK && element) {
        // The element is the filter's IFileSourceFilter; the wrapper holds its filter.
        IBaseFilter* filter = nullptr;
        // Only the first source is wrapped, but the loop goes on so that the count shows whether
        // there are more.
        if (++count == 1 && SUCCEEDED(element->QueryInterface(IID_IBaseFilter,
                                                              reinterpret_cast<void**>(&filter)))) {
            *out = new CFilter(filter);
            filter->Release();
        }
        element->Release();
    }
    sources->Release();
    // No source gives E_FAIL and two or more give E_UNEXPECTED. In the latter case out may still
    // hold the first one, which the caller then owns.
    return m_hr = count == 0 ? E_FAIL : count == 1 ? S_OK : E_UNEXPECTED;
}

// ---- Running to the end -------------------------------------------------------------------

namespace {
// Each thread has its own point, so setting it does not affect runs on other threads. Only the
// pointer is kept, so the string must outlive its use.
thread_local LPCSTR t_runHold = nullptr;
}

void SetRunHoldPoint(LPCSTR point) {
    t_runHold = point;
}

HRESULT RunToCompletion(CFilterGraph* graph, long* code, LONG_PTR* first, LONG_PTR* second) {
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT), arrow = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(wait);
    *code = 0;
    *first = 0, *second = 0;
    graph->Run();
    if (t_runHold) KmTestHold(t_runHold);
    // The graph's event handle is signalled while events wait; blocking on it lets the
    // streaming threads (and a virtual clock) run instead of spinning on an empty queue.
    HANDLE events = graph->GetEventHandle();
    while (*code != EC_COMPLETE && *code != EC_USERABORT && *code != EC_ERRORABORT) {
        if (events) WaitForSingleObject(events, INFINITE);
        // After the wait an event should be ready, so a zero timeout is enough. Without a handle
        // GetEvent does the blocking itself.
        graph->GetEvent(code, first, second, events ? 0 : INFINITE);
        // Another thread or an earlier pass may have emptied the queue. The code is reset so that
        // nothing left by the failed call can end the loop.
        if (graph->m_hr != S_OK) {
            *code = 0;
            continue;
        }
        // The ending event is left out because its parameters go back to the caller and the first
        // is still read below.
        if (*code != EC_COMPLETE && *code != EC_USERABORT && *code != EC_ERRORABORT)
            graph->FreeEventParams(*code, *first, *second);
    }
    try {
        graph->Stop();
    } catch (CException* e) {
        // A failed stop is ignored, since the ending event alone decides the result.
        e->Delete();
    }
    SetCursor(arrow);
    if (*code == EC_COMPLETE) return S_OK;
    COleErr error;
    // Set directly, not through Check, which would raise the failure when only its text is wanted.
    // For EC_ERRORABORT the first parameter is the HRESULT of the error.
    error.m_hr = static_cast<HRESULT>(*first);
    CString text = error.GetErrorText();
    if (text.IsEmpty()) text = KmLoadString(IDS_UNDETERMINED_ERROR);
    AfxMessageBox(text, MB_OK);
    return E_FAIL;
}
