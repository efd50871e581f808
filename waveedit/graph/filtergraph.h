// The editor's thin layer over the DirectShow run time: a graph manager with the helpers that
// add filters, connect pins, set positions in samples and run, owning wrappers of one filter
// and one pin, and their enumerators. Every failed COM call that "raises" throws the
// framework's OLE exception carrying its result.
#pragma once
#include <afxwin.h>
#include <afxdisp.h>
#include <control.h>
#include <evcode.h>
#include <strmif.h>
#include <uuids.h>

#include <memory>

#include "kmapi.h"
#include "playrange.h"
#include "vimpconv.h"

// The codes a renderer or capture filter gives on a system without wave-out or wave-in.
constexpr HRESULT KM_E_NO_WAVE_OUT = static_cast<HRESULT>(0x8004031D);
constexpr HRESULT KM_E_NO_WAVE_IN = static_cast<HRESULT>(0x8004031E);

// Remembers the last COM result of an operation and gives the system's text for it.
class KM_API COleErr {
  public:
    virtual ~COleErr() = default;
    // The system's message for the stored result; empty when the system has none.
    virtual CString GetErrorText();
    HRESULT m_hr = S_OK;

  protected:
    // Stores the result and raises the OLE exception when it is a failure.
    void Check(HRESULT hr);
};

class KM_API CPin : public COleErr {
  public:
    explicit CPin(IPin* pin);
    ~CPin() override;
    CPin(const CPin&) = delete;
    CPin& operator=(const CPin&) = delete;
    // 0 input, 1 output; raises.
    int QueryDirection();
    IPin* Get() const { return m_pin; }

  private:
    IPin* m_pin;
};

template <class IEnum, class Wrapper>
class CBaseEnumX {
  public:
    virtual ~CBaseEnumX() = default;
    virtual BOOL Match(Wrapper* element) = 0;
    virtual void Free(Wrapper* element) { delete element; }
    virtual BOOL Fetch() = 0;
};

// Wraps an enumeration; with the owning flag the last element it returned is freed when the
// next one is fetched and when the enumerator goes, otherwise each belongs to the caller.
template <class IEnum, class Wrapper, class IElement>
class CEncapsEnumX : public CBaseEnumX<IEnum, Wrapper> {
  public:
    CEncapsEnumX(IEnum* e, BOOL owning) : m_enum(e), m_owning(owning) {}
    ~CEncapsEnumX() override {
        if (m_owning && m_last) this->Free(m_last);
        if (m_enum) m_enum->Release();
    }
    CEncapsEnumX(const CEncapsEnumX&) = delete;
    CEncapsEnumX& operator=(const CEncapsEnumX&) = delete;

    BOOL Fetch() override {
        IElement* element = nullptr;
        ULONG fetched = 0;
        m_last = nullptr;
        if (m_enum->Next(1, &element, &fetched) != S_OK || !element) return FALSE;
        m_last = new Wrapper(element);
        element->Release();
        return TRUE;
    }
    // The next element that passes Match, or none at the end.
    Wrapper* NextMatch() {
        if (m_owning && m_last) this->Free(m_last);
        m_last = nullptr;
        while (Fetch()) {
            if (this->Match(m_last)) return m_last;
            this->Free(m_last);
            m_last = nullptr;
        }
        return nullptr;
    }

  protected:
    IEnum* m_enum;
    Wrapper* m_last = nullptr;
    BOOL m_owning;
};

class KM_API CEnumPins : public CEncapsEnumX<IEnumPins, CPin, IPin> {
  public:
    using CEncapsEnumX::CEncapsEnumX;
    BOOL Match(CPin*) override { return TRUE; }
};

template <int Direction>
class CEnumPinByDir : public CEnumPins {
  public:
    using CEnumPins::CEnumPins;
    BOOL Match(CPin* pin) override {
        try {
            return pin->QueryDirection() == Direction;
        } catch (CException* e) {
            e->Delete();
            return FALSE;
        }
    }
};

class KM_API CFilter : public COleErr {
  public:
    explicit CFilter(IBaseFilter* filter);
    ~CFilter() override;
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;
    // Code -1 every pin, 0 inputs, 1 outputs; none for another code or a failed call.
    CEnumPins* EnumPins(int direction, BOOL owning);
    // The first input or output pin, owned by the caller, or none.
    CPin* FirstInputPin();
    CPin* FirstOutputPin();
    IBaseFilter* Get() const { return m_filter; }

  private:
    IBaseFilter* m_filter;
};

class KM_API CEnumFilterWrappers : public CEncapsEnumX<IEnumFilters, CFilter, IBaseFilter> {
  public:
    using CEncapsEnumX::CEncapsEnumX;
    BOOL Match(CFilter*) override { return TRUE; }
};

// An IEnumFilters over the graph's filters that yields, for each filter that has the given
// interface, that interface in the filter's place.
class KM_API CImpIEnumFilters : public IEnumFilters {
  public:
    CImpIEnumFilters(IEnumFilters* inner, REFIID iid);
    virtual ~CImpIEnumFilters();
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumFilters** out) override;

  private:
    // Replaces the filter by its queried interface; false when it has none.
    BOOL Match(IBaseFilter*& filter);
    LONG m_refs = 1;
    IEnumFilters* m_inner;
    IID m_iid;
};

class KM_API CFilterGraph : public COleErr {
  public:
    CFilterGraph();
    ~CFilterGraph() override;
    CFilterGraph(const CFilterGraph&) = delete;
    CFilterGraph& operator=(const CFilterGraph&) = delete;

    void AddFilter(IBaseFilter* filter, LPCSTR name);
    CFilter* AddFilterByCLSID(REFCLSID clsid, REFIID iid = IID_IBaseFilter, LPCSTR name = nullptr);
    // The editor's file source loaded with the path; none when it has no IFileSourceFilter.
    CFilter* AddFileSource(LPCSTR path);
    CFilter* AddSourceFilter(LPCSTR path);
    void ConnectDirect(CPin* out, CPin* in, const AM_MEDIA_TYPE* type = nullptr);
    void Connect(CPin* out, CPin* in);
    // Direct, else through a converter (the caller's or a new Import Converter), else the
    // builder's intelligent connection: 0, 0 or 1. Each converter place that holds none asks
    // for the object back; the no-device codes are returned, not raised.
    HRESULT ConnectPins(CPin* out, CPin* in, std::unique_ptr<CFilter>* converter = nullptr,
                        std::unique_ptr<CPin>* converterIn = nullptr,
                        std::unique_ptr<CPin>* converterOut = nullptr);
    void Disconnect(CPin* pin);
    void RemoveFilter(CFilter* filter);
    void RemoveAllFilters();
    HRESULT BuildChain(const CLSID* clsids, int count, CFilter**& filters,
                       CFilter* upstream = nullptr, LPCSTR const* names = nullptr);

    void Run();
    void Pause();
    void Stop();
    // 0 stopped, 1 paused, 2 running; 3 when the call fails.
    int GetState(LONG timeout);
    void SetPositions(LONGLONG current, DWORD currentFlags, LONGLONG stop, DWORD stopFlags);
    void SetTimeFormat(const GUID& format);
    void IsFormatSupported(const GUID& format);
    void QueryPreferredFormat(GUID* format);
    LONGLONG GetDuration();
    LONGLONG GetCurrentPosition();
    void GetEvent(long* code, LONG_PTR* first, LONG_PTR* second, long timeout);
    void FreeEventParams(long code, LONG_PTR first, LONG_PTR second);
    HANDLE GetEventHandle();
    HRESULT EnumFiltersWith(REFIID iid, IEnumFilters** out);
    HRESULT FindFileSource(CFilter** out);

    IGraphBuilder* Builder() const { return m_builder; }

  private:
    void ReleaseAll();
    IGraphBuilder* m_builder = nullptr;
    IMediaPosition* m_position = nullptr;
    IMediaSeeking* m_seeking = nullptr;
    IMediaControl* m_control = nullptr;
    IMediaEvent* m_event = nullptr;
};

// Runs the graph until it completes or aborts. A graph that aborts is reported with the
// system's text for its error, or "An undetermined error has occurred."; E_FAIL then.
KM_API HRESULT RunToCompletion(CFilterGraph* graph, long* code, LONG_PTR* first, LONG_PTR* second);
// The crash-test hold point (KmTestHold) that RunToCompletion on this thread passes once its
// graph runs; none by default.
KM_API void SetRunHoldPoint(LPCSTR point);

// A wide copy of a path in the system code page.
KM_API CStringW WidePath(LPCSTR path);
