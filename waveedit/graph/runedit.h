// Running an edit graph: the progress dialog each audio stream owns, and the transport an edit
// operation runs its graph through, with the wait dialog shown meanwhile.
#pragma once
#include <afxcmn.h>

#include "filtergraph.h"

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

class KM_API VWV32StreamXport {
  public:
    VWV32StreamXport(CFilterGraph* graph, VProgressDlg* progress);
    ~VWV32StreamXport();
    VWV32StreamXport(const VWV32StreamXport&) = delete;
    VWV32StreamXport& operator=(const VWV32StreamXport&) = delete;

    void SetLength(LONG count);
    // Runs the graph to its end with the wait dialog shown; the result of RunToCompletion.
    HRESULT RunEdit(LONG progressOffset);

    HWND GetWaitDialog() const { return m_wait; }

  private:
    CFilterGraph* m_graph;
    VProgressDlg* m_progress;
    LONG m_progressOffset = 0;
    HWND m_wait = nullptr;
};
