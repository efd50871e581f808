/*
 * VVelRange: the velocity ranges of a program's layers as bars under a velocity scale of 0 to
 * 127, one row per layer. A click selects a bar, a drag moves an end of the selected bar; the
 * parent hears of both by WM_COMMAND with the fixed id 1123.
 */
#pragma once
#include <afxwin.h>

#include "barstrip.h"

#define VVELRANGE_CLASS "VVelRange"
#define VVELRANGE_ID 1123
#define VVRN_RANGECHANGED 161
#define VVRN_SELCHANGED 162
#define VELRANGE_MAX_BARS BAR_STRIP_MAX_BARS
#define IDC_LEFTRIGHT_CURSOR 4703
#define IDS_VELOCITY_SCALE 82

class VVelRange : public VBarStrip {
  public:
    VVelRange();
    ~VVelRange() override;

    void SelectBar(int index, BOOL repaint);
    /* The velocity at a client x: its share of the scale's width, rounded. */
    BYTE VelocityAt(int x) const;
    RECT BarRect(int index) const { return m_bars[index].rect; }

    BOOL m_edgeCursor = FALSE;
    int m_scrollMax = 1;
    int m_scaleLeft;
    int m_scaleRight = 0;
    int m_firstVisible = 0;
    BOOL m_dragging = FALSE;
    BOOL m_dragLow = FALSE;
    CFont m_font;

  protected:
    void PostNcDestroy() override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()

  private:
    int EndZone(CPoint point) const;
    void Notify(UINT code);
    void SetEdgeCursor(BOOL edge);
};
