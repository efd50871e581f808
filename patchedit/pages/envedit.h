// The sample envelope editors of the Keymap page: one interface, two editors (spin fields for the
// first three attack segments, or a graph whose breakpoints and handles are dragged), and the two
// small dialogs of the graph.
#pragma once
#include <afxwin.h>

#include "spinctrl.h"
#include "zeledit.h"

class CZelKeymapPage;
class CZelSampleHdr;

// Levels are slope x this factor dB per second.
#define ENV_DB_PER_UNIT 0.14662

class ZELEDIT_API VEnvelopeEditor {
  public:
    explicit VEnvelopeEditor(CZelKeymapPage* page) : m_page(page) {}
    virtual ~VEnvelopeEditor() = default;
    virtual BOOL Create() = 0;
    virtual void DestroyEditor() = 0;
    virtual void Reload(int flag) = 0;
    virtual void UpdateTimeRanges(int flag);
    virtual void SetTimeRange(int i, int low, int high) = 0;
    virtual void SetTimeValue(int i, int value) = 0;

    CZelKeymapPage* m_page;

  protected:
    bool Selected() const;
    CZelSampleHdr* Header() const;
    // The sample's length in frames.
    LONGLONG Length() const;
    // The time of breakpoint i, 0 for i = -1.
    LONGLONG Time(int i) const;
};

// The spin-field editor, a child dialog over the page's placeholder.
class ZELEDIT_API VEnvelopeDialog : public CDialog, public VEnvelopeEditor {
  public:
    explicit VEnvelopeDialog(CZelKeymapPage* page);
    BOOL Create() override;
    void DestroyEditor() override;
    void Reload(int flag) override;
    void SetTimeRange(int i, int low, int high) override;
    void SetTimeValue(int i, int value) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    VSpinCtrl m_time[3];
    VSpinCtrl m_slope[3];
    VSpinCtrl m_decay;
    VSpinCtrl m_release;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg LRESULT OnSpinFormat(WPARAM id, LPARAM text);
    afx_msg LRESULT OnSpinChanged(WPARAM id, LPARAM value);
    DECLARE_MESSAGE_MAP()
};

// The graph editor.
class ZELEDIT_API VEnvelopeGraph : public CWnd, public VEnvelopeEditor {
  public:
    explicit VEnvelopeGraph(CZelKeymapPage* page);
    ~VEnvelopeGraph() override;
    BOOL Create() override;
    void DestroyEditor() override {}
    void Reload(int flag) override;
    void UpdateTimeRanges(int flag) override;
    void SetTimeRange(int, int, int) override {}
    void SetTimeValue(int, int) override {}

    // The visible range in dB: the top stands for +R, the bottom for -R; one for every graph.
    // Reached through functions: a program linking the values as data would hold its own copy.
    static double Range();
    static void SetRange(int range);

    // Mappings between the envelope and the attack, decay and release panels.
    int XOfTime(LONGLONG t) const;
    LONGLONG TimeOfX(int x) const;
    int YOfLevel(double level) const;
    double LevelOfY(int y) const;
    // The level of breakpoint i (the start level for i = -1).
    double Level(int i) const;
    int SlopeY(int slope, const CRect& panel) const;
    int SlopeOfY(int y, const CRect& panel) const;
    // The handle under the point: a breakpoint index, count for decay, count + 1 for release;
    // -1 without one.
    int HitTest(CPoint p) const;
    void EndSelection();
    void RepaintFrom18();

    UINT m_state = 0;
    BYTE m_handle = 0;
    int m_dragY = 0;
    LONGLONG m_earliest = 0;
    LONGLONG m_latest = 0;
    LONGLONG m_dragTime = 0;
    CRect m_attack;
    CRect m_decay;
    CRect m_release;
    HFONT m_font = nullptr;
    double m_startLevel = 0.0;

  protected:
    void Layout();
    void Paint(HDC dc, const CRect& update);
    void DrawHandle(HDC dc, int x, int y, bool selected, HPEN pen) const;
    CRect HandleRect(int handle) const;
    void ApplyDrag();
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// "Set Visible Db Range": the graph's range, saved in the settings.
class ZELEDIT_API CZelDbRangeDlg : public CDialog {
  public:
    explicit CZelDbRangeDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    int m_value = 100;
    VSpinCtrl m_spin;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

// "Edit Evelope Segment": the time and slope of one breakpoint.
class ZELEDIT_API CZelEnvSegmentDlg : public CDialog {
  public:
    CZelEnvSegmentDlg(CWnd* parent, int low, int high, int time, int slope);
    BOOL OnInitDialog() override;
    int m_low, m_high, m_time, m_slope;
    VSpinCtrl m_timeSpin;
    VSpinCtrl m_slopeSpin;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg LRESULT OnSpinFormat(WPARAM id, LPARAM text);
    DECLARE_MESSAGE_MAP()
};

// Slope text in dB per second ("%1.3f") and its reading back.
ZELEDIT_API CString SlopeText(int slope);
ZELEDIT_API int SlopeOfText(LPCSTR text);
