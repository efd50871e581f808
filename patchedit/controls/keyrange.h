/*
 * VKeyRange: up to 32 bars, each a range of MIDI keys, under a piano keyboard strip that plays
 * notes. A click selects a bar, a drag moves an end of the selected bar (the view scrolls by
 * octaves while the drag rests at an edge), a right click types both ends into "Set Bar
 * Range". The parent hears of changes by WM_COMMAND with the fixed id 1121.
 */
#pragma once
#include <afxwin.h>

#include "barstrip.h"
#include "piano.h"
#include "spinctrl.h"

#define VKEYRANGE_CLASS "VKeyRange"
#define VKEYRANGE_ID 1121
#define VKRN_RANGECHANGED 151
#define VKRN_SELCHANGED 152
#define KEYRANGE_MAX_BARS BAR_STRIP_MAX_BARS
#define IDS_DRAGGING_BAR 304
#define IDD_SET_BAR_RANGE 346
#define IDC_BAR_FROM_EDIT 1361
#define IDC_BAR_FROM_SPIN 1362
#define IDC_BAR_TO_EDIT 1363
#define IDC_BAR_TO_SPIN 1364
/* How often the view steps an octave while a drag rests at its edge. */
#define KEYRANGE_SCROLL_MS 400

/* "Set Bar Range": the From and To keys of one bar, as note names, within the limits. */
class CZelBarRangeDlg : public CDialog {
  public:
    CZelBarRangeDlg(CWnd* parent, BYTE low, BYTE high, BYTE lowLimit, BYTE highLimit);

    BYTE m_low;
    BYTE m_high;
    BYTE m_lowLimit;
    BYTE m_highLimit;
    VSpinCtrl m_from;
    VSpinCtrl m_to;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg LRESULT OnSpinFormat(WPARAM id, LPARAM text);
    afx_msg LRESULT OnSpinChanged(WPARAM id, LPARAM value);
    DECLARE_MESSAGE_MAP()
};

class VKeyRange : public VBarStrip {
  public:
    VKeyRange();
    ~VKeyRange() override;

    void SetFirstOctave(UINT octave, BOOL repaint);
    void SetVelocity(LONG velocity) { m_keyboard->SetVelocity(velocity); }
    void SetChannel(LONG channel) { m_keyboard->SetChannel(channel); }
    void SetMidiOut(HMIDIOUT out) { m_keyboard->SetMidiOut(out); }
    void SelectBar(int index, BOOL repaint);
    void GetVisibleKeys(int* first, int* last) const;
    void ScrollIntoView();
    /* The key under a client x while dragging. */
    int KeyAt(int x) const;

    VPianoKeyboard* m_keyboard;
    int m_hMax = 1;
    int m_vMax = 1;
    int m_margin;
    int m_rightEdge = 0;
    int m_firstVisible = 0;
    int m_keyboardDrag = 0;
    int m_barDrag = 0;
    int m_dragLow = 0;
    CFont m_font;
    int m_freeRanges = 1;
    int m_edgeCursor = 0;
    /* Auto-scroll: -1 left, 1 right, 0 not armed. */
    int m_scrollDirection = 0;

  protected:
    void PostNcDestroy() override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

  private:
    int KeyboardHeight() const;
    int VisibleRows() const;
    int EndZone(CPoint point) const;
    void Notify(UINT code);
    void ShowDragStatus(int bar, int low, int high);
    void SetEdgeCursor(int edge);
    void SelectByClick(CPoint point);
    void StopAutoScroll();
    void AutoScrollStep();
};
