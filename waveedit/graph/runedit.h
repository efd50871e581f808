// Running an edit graph: the progress dialog each audio stream owns, and the transport an edit
// operation runs its graph through, with the wait dialog shown meanwhile.
#pragma once
#include <afxcmn.h>

#include "filtergraph.h"
#include "transport.h"

class KM_API VProgressDlg : public CDialog {
  public:
    // Created modeless and hidden; none as parent means the application's main window.
    explicit VProgressDlg(CWnd* parent = nullptr);
    ~VProgressDlg() override;

    void SetRange(LONG minimum, LONG maximum);
    // Moves the bar; timed calls estimate the seconds to go from the time since the first.
    void SetPos(LONG position, BOOL timed);
    void Hide();

    LONG m_minimum = -1, m_maximum = -1;
    DWORD m_start = static_cast<DWORD>(-1);

  protected:
    BOOL OnInitDialog() override;
    void OnCancel() override { Hide(); }
};

// The transport of an edit graph: it keeps the graph's position where a stop leaves it, and
// its timer's ticks (when it runs) move the progress dialog along with the graph.
class KM_API VWV32StreamXport : public VGraphXport {
  public:
    VWV32StreamXport(CFilterGraph* graph, VProgressDlg* progress);
    ~VWV32StreamXport() override;

    void SetLength(LONG count);
    // Runs the graph to its end with the wait dialog shown; the result of RunToCompletion.
    HRESULT RunEdit(LONG progressOffset);
    void OnTick() override;

    HWND GetWaitDialog() const { return m_wait; }

  private:
    VProgressDlg* m_progress;
    LONG m_progressOffset = 0;
    HWND m_wait = nullptr;
};
