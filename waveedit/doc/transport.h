// Transports: a worker-thread timer and the objects that run, play a range of, pause and stop
// one filter graph, read its event queue and, every tick, feed the tool bar's meters and time
// display and the panes' play cursors.
#pragma once
#include <afxwin.h>

#include "kmapi.h"

class CFilterGraph;
class CWavorin32Doc;
class VGraphXport;
struct IVLevelMeter;

// A timer whose ticks run on a worker thread until it is stopped.
class KM_API VTimer {
  public:
    VTimer();
    virtual ~VTimer();
    VTimer(const VTimer&) = delete;
    VTimer& operator=(const VTimer&) = delete;

    virtual void Tick() = 0;
    // Stops a running worker first; whether a thread was begun.
    BOOL StartTimer(DWORD period, int priority);
    // Asks the worker to end; with wait, waits for it unless called on the worker itself.
    void StopTimer(BOOL wait);
    BOOL IsRunning() const { return m_threadId != static_cast<DWORD>(-1); }
    DWORD GetThreadId() const { return m_threadId; }

  private:
    static DWORD WINAPI TimerThread(LPVOID param);
    DWORD m_period = 0;
    HANDLE m_stopRequest;
    HANDLE m_stopped;
    volatile DWORD m_threadId = static_cast<DWORD>(-1);
};

class KM_API VDefXptTimer : public VTimer {
  public:
    explicit VDefXptTimer(VGraphXport* transport) : m_transport(transport) {}
    void Tick() override;

  private:
    VGraphXport* m_transport;
};

// Drives one graph: 0 stopped, 1 paused, 2 running.
class KM_API VGraphXport {
  public:
    static constexpr DWORD kTickPeriod = 33;
    VGraphXport();
    virtual ~VGraphXport();
    VGraphXport(const VGraphXport&) = delete;
    VGraphXport& operator=(const VGraphXport&) = delete;

    // Stops an attached graph, keeps the new one and sets sample time where it can.
    void AttachGraph(CFilterGraph* graph);
    CFilterGraph* GetGraph() const { return m_graph; }
    virtual void Run();
    // Plays start..stop (inclusive); after a pause inside a range, resumes it.
    virtual void Play(LONGLONG start, LONGLONG stop);
    virtual void Pause();
    virtual void Stop();
    // Reads the queue without waiting; S_OK when a terminating event was handled.
    virtual HRESULT PollEvent(long* code, LONG_PTR* first, LONG_PTR* second);
    virtual void OnTick();
    void SetRewindOnStop(BOOL rewind) { m_rewindOnStop = rewind; }
    int GetState() const { return m_state; }
    BOOL IsTimerRunning() const { return m_timer->IsRunning(); }

  protected:
    // A graph call failed with hr: poll, report when no terminating event explains it, stop.
    virtual void OnGraphFailure(HRESULT hr);
    void ReportResult(HRESULT hr);
    CFilterGraph* m_graph = nullptr;
    VDefXptTimer* m_timer;
    BOOL m_positionsSet = FALSE;
    LONGLONG m_start = 0, m_stop = 0;
    BOOL m_rewindOnStop = TRUE;
    volatile int m_state = 0;
};

// A document's transport: completion goes to the main window as 0x468.
class KM_API VWV32GraphXport : public VGraphXport {
  public:
    VWV32GraphXport(CWavorin32Doc* document, CWnd* mainWindow);
    void Pause() override;
    HRESULT PollEvent(long* code, LONG_PTR* first, LONG_PTR* second) override;
    void OnTick() override;
    void SetMainWindow(HWND window) { m_mainWindow = window; }

  protected:
    void OnGraphFailure(HRESULT hr) override;

  private:
    CWavorin32Doc* m_document;
    HWND m_mainWindow;
};

// The main frame's player of the clipboard's sound: completion goes to the main window as 0x469.
class KM_API VClipboardGraphXport : public VGraphXport {
  public:
    VClipboardGraphXport() = default;
    void Attach(CFilterGraph* graph, IVLevelMeter* meter, CWnd* mainWindow);
    void Pause() override;
    void OnTick() override;

  private:
    IVLevelMeter* m_meter = nullptr;
    HWND m_mainWindow = nullptr;
};

// The box for a failed graph call: the system's text for hr, or string 98.
KM_API void ShowGraphError(HRESULT hr);
