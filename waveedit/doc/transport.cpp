// The worker-thread timer and the transports over a filter graph.
#include "transport.h"

#include <afxext.h>

#include "docstrings.h"
#include "resource.h"
#include "filtergraph.h"
#include "vlevel.h"
#include "vutil.h"
#include "wavdoc.h"

void ShowGraphError(HRESULT hr) {
    char* text = nullptr;
    // With the allocate flag the system stores its own buffer's address in text, hence the cast of
    // a pointer to the pointer, and LocalFree must release it. Inserts are ignored because no
    // arguments are passed for them.
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (length && text) {
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        LocalFree(text);
    } else {
        AfxMessageBox(KmLoadString(IDS_UNDETERMINED_ERROR), MB_OK | MB_ICONEXCLAMATION);
    }
}

// ---- VTimer ----

VTimer::VTimer()
    : m_stopRequest(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_stopped(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {}

VTimer::~VTimer() {
    // The worker waits on both the request and this object, so it must have ended before the
    // handles are closed.
    StopTimer(TRUE);
    CloseHandle(m_stopRequest);
    CloseHandle(m_stopped);
}

BOOL VTimer::StartTimer(DWORD period, int priority) {
    StopTimer(TRUE);
    m_period = period;
    // The event is manual-reset and StopTimer has just set it. Left set, it would end the new
    // worker before its first tick.
    ResetEvent(m_stopRequest);
    // The worker marks itself running before the caller goes on, so a Stop right after this
    // always waits for it.
    ResetEvent(m_stopped);
    DWORD id = 0;
    // Created suspended so that the priority is in place before the worker runs.
    HANDLE thread = CreateThread(nullptr, 0, TimerThread, this, CREATE_SUSPENDED, &id);
    if (!thread) {
        // No worker will ever signal this, so a later waiting StopTimer would hang without it.
        SetEvent(m_stopped);
        return FALSE;
    }
    SetThreadPriority(thread, priority);
    ResumeThread(thread);
    // Closing the handle does not end the thread. Its end is followed through m_stopped instead.
    CloseHandle(thread);
    return TRUE;
}

void VTimer::StopTimer(BOOL wait) {
    SetEvent(m_stopRequest);
    // A tick may itself stop the timer, as VGraphXport::PollEvent does on completion. Waiting
    // there would deadlock, since m_stopped is set only after that tick returns. On a timer never
    // started the event is already set and the wait returns at once.
    if (wait && GetCurrentThreadId() != m_threadId) WaitForSingleObject(m_stopped, INFINITE);
}

DWORD WINAPI VTimer::TimerThread(LPVOID param) {
    auto* timer = static_cast<VTimer*>(param);
    timer->m_threadId = GetCurrentThreadId();
    // The wait is both the period and the stop signal: a timeout means tick, a set event means
    // leave. The first tick comes one period after the start, and the time a tick takes adds to
    // the interval.
    while (WaitForSingleObject(timer->m_stopRequest, timer->m_period) == WAIT_TIMEOUT)
        timer->Tick();
    // Cleared before the event is set, so whoever waited in StopTimer then finds IsRunning false.
    timer->m_threadId = static_cast<DWORD>(-1);
    SetEvent(timer->m_stopped);
    return 0;
}

void VDefXptTimer::Tick() {
    m_transport->OnTick();
}

// ---- VGraphXport ----

VGraphXport::VGraphXport() : m_timer(new VDefXptTimer(this)) {}

VGraphXport::~VGraphXport() {
    // Stop can throw from the graph's calls, and an exception must not leave a destructor.
    try {
        Stop();
    } catch (CException* e) {
        e->Delete();
    }
    delete m_timer;
}

void VGraphXport::AttachGraph(CFilterGraph* graph) {
    // The old graph must be stopped while m_graph still points to it. The transport never deletes
    // a graph, and null just detaches.
    if (m_graph) Stop();
    m_graph = graph;
    if (!m_graph) return;
    m_graph->IsFormatSupported(TIME_FORMAT_SAMPLE);
    // An unsupported format answers S_FALSE, which counts as success, so the test is for S_OK
    // exactly. Otherwise positions are in the graph's preferred format, not in samples.
    if (m_graph->m_hr == S_OK) {
        m_graph->SetTimeFormat(TIME_FORMAT_SAMPLE);
    } else {
        GUID preferred = TIME_FORMAT_MEDIA_TIME;
        m_graph->QueryPreferredFormat(&preferred);
        m_graph->SetTimeFormat(preferred);
    }
}

void VGraphXport::ReportResult(HRESULT hr) {
    long code = 0;
    LONG_PTR a = 0, b = 0;
    // PollEvent succeeds when it met an event that explains the failure, and hr is then not shown
    // as well.
    if (FAILED(PollEvent(&code, &a, &b))) ShowGraphError(hr);
}

void VGraphXport::OnGraphFailure(HRESULT hr) {
    // Stop leaves the graph alone in state 0, so a failure on the way out of it must first count
    // as running. If the poll has already stopped the graph, the last Stop finds state 0 and does
    // little.
    m_state = 2;
    ReportResult(hr);
    Stop();
}

void VGraphXport::Run() {
    if (!m_graph || (m_state != 0 && m_state != 1)) return;
    int before = m_state;
    try {
        m_graph->Run();
    } catch (COleException* e) {
        HRESULT hr = e->m_sc;
        e->Delete();
        OnGraphFailure(hr);
        return;
    }
    // After a pause the timer is still running, so only a start from stopped begins it.
    if (before == 0) m_timer->StartTimer(kTickPeriod, THREAD_PRIORITY_NORMAL);
    m_state = 2;
    // Run has no range: a later Stop rewinds to the whole sound, and Play after a pause takes its
    // arguments.
    m_positionsSet = FALSE;
}

void VGraphXport::Play(LONGLONG start, LONGLONG stop) {
    if (!m_graph || (m_state != 0 && m_state != 1)) return;
    int before = m_state;
    try {
        // Resuming ignores the arguments and goes on from the current position to the old end.
        // m_start stays, so Stop still rewinds to where the range began.
        if (before == 1 && m_positionsSet) {
            start = m_graph->GetCurrentPosition();
            stop = m_stop;
        } else {
            m_start = start;
            m_stop = stop;
        }
        // The graph's stop position is exclusive while stop is the last sample to play: 0..99 is
        // set as 0 to 100.
        m_graph->SetPositions(start, AM_SEEKING_AbsolutePositioning, stop + 1,
                              AM_SEEKING_AbsolutePositioning);
        m_positionsSet = TRUE;
        m_graph->Run();
    } catch (COleException* e) {
        HRESULT hr = e->m_sc;
        e->Delete();
        OnGraphFailure(hr);
        return;
    }
    if (before == 0) m_timer->StartTimer(kTickPeriod, THREAD_PRIORITY_NORMAL);
    m_state = 2;
}

void VGraphXport::Pause() {
    if (!m_graph || (m_state != 0 && m_state != 2)) return;
    int before = m_state;
    try {
        m_graph->Pause();
        // Pausing may finish later than the call, so this waits until the graph has really changed
        // state.
        m_graph->GetState(INFINITE);
    } catch (COleException* e) {
        HRESULT hr = e->m_sc;
        e->Delete();
        OnGraphFailure(hr);
        return;
    }
    if (before == 0) m_timer->StartTimer(kTickPeriod, THREAD_PRIORITY_NORMAL);
    m_state = 1;
}

void VGraphXport::Stop() {
    // First, so that no tick uses the graph while it is being stopped, unless this call comes from
    // a tick itself.
    m_timer->StopTimer(TRUE);
    if (!m_graph || (m_state != 1 && m_state != 2)) {
        m_state = 0;
        return;
    }
    // Set before the graph calls, so the transport counts as stopped even if one of them throws.
    m_state = 0;
    m_graph->Stop();
    m_graph->GetState(INFINITE);
    if (m_rewindOnStop) {
        try {
            if (m_positionsSet)
                m_graph->SetPositions(m_start, AM_SEEKING_AbsolutePositioning, m_stop + 1,
                                      AM_SEEKING_AbsolutePositioning);
            else
                m_graph->SetPositions(0, AM_SEEKING_AbsolutePositioning, m_graph->GetDuration(),
                                      AM_SEEKING_AbsolutePositioning);
        } catch (COleException* e) {
            HRESULT hr = e->m_sc;
            // A graph that cannot seek is simply not rewound. Other errors go on to the caller.
            if (hr != E_NOTIMPL) throw;
            e->Delete();
        }
    }
}

HRESULT VGraphXport::PollEvent(long* code, LONG_PTR* first, LONG_PTR* second) {
    long c = 0;
    LONG_PTR a = 0, b = 0;
    HRESULT result = E_FAIL;
    if (!m_graph) return E_FAIL;
    for (;;) {
        try {
            m_graph->GetEvent(&c, &a, &b, 0);
        } catch (COleException* e) {
            e->Delete();
            break;
        }
        // An empty queue (E_ABORT) ends the reading.
        if (FAILED(m_graph->m_hr)) break;
        // Completion and aborts stop the graph and end the reading. Text events stop it too but
        // reading goes on, and other events are only freed.
        if (c == EC_COMPLETE) {
            Stop();
            result = S_OK;
        } else if (c == EC_USERABORT || c == EC_ERRORABORT) {
            Stop();
            ShowGraphError(static_cast<HRESULT>(a));
            result = S_OK;
        } else if (c == EC_OLE_EVENT) {
            Stop();
            // The text belongs to the event, so it is used before the parameters are freed.
            AfxMessageBox(CString(CStringW(reinterpret_cast<LPCWSTR>(a))), MB_OK);
            m_graph->FreeEventParams(c, a, b);
            result = S_OK;
            continue;
        } else {
            m_graph->FreeEventParams(c, a, b);
            continue;
        }
        m_graph->FreeEventParams(c, a, b);
        break;
    }
    if (code) *code = c;
    if (first) *first = a;
    if (second) *second = b;
    return result;
}

void VGraphXport::OnTick() {
    // Runs on the timer's worker, so a Stop in here does not wait and the worker ends once the
    // tick returns.
    PollEvent(nullptr, nullptr, nullptr);
}

// ---- VWV32GraphXport ----

VWV32GraphXport::VWV32GraphXport(CWavorin32Doc* document, CWnd* mainWindow)
    : m_document(document), m_mainWindow(mainWindow ? mainWindow->GetSafeHwnd() : nullptr) {}

void VWV32GraphXport::OnGraphFailure(HRESULT hr) {
    m_state = 2;
    ReportResult(hr);
    Stop();
}

void VWV32GraphXport::Pause() {
    if (!m_graph || (m_state != 0 && m_state != 2)) return;
    int before = m_state;
    try {
        m_graph->Pause();
        m_graph->GetState(INFINITE);
    } catch (COleException* e) {
        HRESULT hr = e->m_sc;
        e->Delete();
        // As in OnGraphFailure, the state lets a following Stop reach the graph. Here the stop is
        // left to the document.
        m_state = 2;
        ReportResult(hr);
        m_document->OnStop();
        return;
    }
    if (before == 0) m_timer->StartTimer(kTickPeriod, THREAD_PRIORITY_NORMAL);
    m_state = 1;
}

// Called on the worker by OnTick, so it never stops the graph or shows a box itself but posts
// messages. It empties the whole queue, keeping the last abort code and the last text. Completion
// alone is posted yet still returns E_FAIL.
HRESULT VWV32GraphXport::PollEvent(long* code, LONG_PTR* first, LONG_PTR* second) {
    long c = 0;
    LONG_PTR a = 0, b = 0;
    HRESULT result = E_FAIL;
    HRESULT failure = S_OK;
    CString oleText;
    if (!m_graph) return E_FAIL;
    for (;;) {
        try {
            m_graph->GetEvent(&c, &a, &b, 0);
        } catch (COleException* e) {
            e->Delete();
            break;
        }
        // An empty queue (E_ABORT) ends the reading.
        if (FAILED(m_graph->m_hr)) break;
        if (c == EC_COMPLETE || c == EC_USERABORT || c == EC_ERRORABORT || c == EC_OLE_EVENT) {
            // The stop runs on the user-interface thread; the boxes go there too, after it.
            if (m_mainWindow)
                PostMessageA(m_mainWindow, WM_KM_GRAPHDONE, reinterpret_cast<WPARAM>(m_document),
                             0);
            if (c == EC_USERABORT || c == EC_ERRORABORT) {
                failure = static_cast<HRESULT>(a);
                result = S_OK;
            } else if (c == EC_OLE_EVENT) {
                // Copied now, because the event's parameters are freed before the text is posted.
                oleText = CString(CStringW(reinterpret_cast<LPCWSTR>(a)));
                result = S_OK;
            }
        }
        m_graph->FreeEventParams(c, a, b);
    }
    if (m_mainWindow) {
        if (FAILED(failure))
            PostMessageA(m_mainWindow, WM_KM_GRAPHERROR,
                         static_cast<WPARAM>(static_cast<DWORD>(failure)), 0);
        if (!oleText.IsEmpty()) {
            // The message is handled after this function has returned, so the text goes on the
            // heap and belongs to the receiver. It is deleted here only if posting fails.
            auto* text = new CString(oleText);
            if (!PostMessageA(m_mainWindow, WM_KM_GRAPHTEXT, 0, reinterpret_cast<LPARAM>(text)))
                delete text;
        }
    }
    if (code) *code = 0;
    if (first) *first = a;
    if (second) *second = b;
    return result;
}

void VWV32GraphXport::OnTick() {
    if (!m_graph) return;
    LONGLONG position = 0;
    // A failed query leaves position 0 and the tick goes on.
    try {
        position = m_graph->GetCurrentPosition();
    } catch (CException* e) {
        e->Delete();
    }
    LONG left = 0, right = 0;
    if (IVLevelMeter* meter = m_document->GetLevelMeter()) {
        meter->GetLeftLevel(&left);
        meter->GetRightLevel(&right);
    }
    VToolBarSite* bar = CWavorin32Doc::GetToolBarSite();
    if (bar) bar->ShowLevels(left, right);
    TransportState state = m_document->GetTransportState();
    // In other states only the meters are fed, and events stay in the queue. Recording shows the
    // time but does not move the play cursors.
    if (state == Playing || state == Recording || state == LoopPlaying) {
        if (bar) bar->ShowTime(static_cast<DWORD>(position), m_document);
        if (state != Recording) m_document->ApplyPlayPosition(static_cast<DWORD>(position));
        PollEvent(nullptr, nullptr, nullptr);
    }
}

// ---- VClipboardGraphXport ----

void VClipboardGraphXport::Attach(CFilterGraph* graph, IVLevelMeter* meter, CWnd* mainWindow) {
    // This comes first: it stops the old graph and its ticks before the meter they read is
    // replaced.
    AttachGraph(graph);
    m_meter = meter;
    m_mainWindow = mainWindow ? mainWindow->GetSafeHwnd() : nullptr;
}

void VClipboardGraphXport::Pause() {
    if (!m_graph || (m_state != 0 && m_state != 2)) return;
    int before = m_state;
    // Nothing is caught here: a failure goes to the caller with m_state unchanged.
    m_graph->Pause();
    m_graph->GetState(INFINITE);
    if (before == 0) m_timer->StartTimer(kTickPeriod, THREAD_PRIORITY_NORMAL);
    m_state = 1;
}

void VClipboardGraphXport::OnTick() {
    if (!m_graph) return;
    LONG left = 0, right = 0;
    if (m_meter) {
        m_meter->GetLeftLevel(&left);
        m_meter->GetRightLevel(&right);
    }
    VToolBarSite* bar = CWavorin32Doc::GetToolBarSite();
    if (bar) {
        // Switched on only around the call, so it is off again for other users of the bar.
        bar->SetLevelsAlways(TRUE);
        bar->ShowLevels(left, right);
        bar->SetLevelsAlways(FALSE);
    }
    long c = 0;
    LONG_PTR a = 0, b = 0;
    try {
        // At most one event is read per tick, without waiting. An empty queue shows as a failed
        // m_hr.
        m_graph->GetEvent(&c, &a, &b, 0);
    } catch (COleException* e) {
        e->Delete();
        return;
    }
    if (FAILED(m_graph->m_hr)) return;
    if (c == EC_COMPLETE || c == EC_USERABORT || c == EC_ERRORABORT) {
        // The graph is not stopped here; that is left to the window. An abort posts its error
        // after this, so the window gets the completion first.
        if (m_mainWindow) PostMessageA(m_mainWindow, WM_KM_CLIPDONE, 0, 0);
        if (bar) {
            bar->SetLevelsAlways(TRUE);
            bar->ShowLevels(0, 0);
            bar->SetLevelsAlways(FALSE);
        }
        if (c != EC_COMPLETE && m_mainWindow)
            PostMessageA(m_mainWindow, WM_KM_GRAPHERROR, static_cast<WPARAM>(static_cast<DWORD>(a)),
                         0);
    }
    m_graph->FreeEventParams(c, a, b);
}
