// Spot holders: the window side of the skin library. A holder owns an ordered list of spots
// (the last one on top), paints them over a background bitmap through an off-screen buffer,
// routes mouse and key events to them, holds the mouse capture for a pressed spot, keeps a
// keyboard focus among the focusable ones and receives their notifications.
#pragma once
#include <afxext.h>
#include <afxtempl.h>
#include <commctrl.h>

#include "image.h"
#include "spots.h"

class CNotifyHolder {
  public:
    virtual ~CNotifyHolder() = default;
};

class CSpotHolder : public CNotifyHolder {
  public:
    CSpotHolder() = default;
    CSpotHolder(const CSpotHolder&) = delete;
    CSpotHolder& operator=(const CSpotHolder&) = delete;

    virtual HWND GetWindowHandle() = 0;
    virtual void OnSpotNotify(CSpot* spot, UINT code, UINT zero, LPARAM extra) = 0;
    ~CSpotHolder() override;
    virtual BOOL WantsInitialFocus();
    virtual CSpot* SpotFromPoint(CPoint pt, int flag);
    virtual void GetSpotPosition(CPoint& pt, WORD id);
    virtual CWnd* GetWindowObject() = 0;
    virtual UINT GetBackgroundImageId();
    virtual BOOL UseDesktopBackground();
    virtual BOOL CreateSpots() = 0;
    virtual void OnUnhandledKey(UINT key, BOOL down, UINT repeat, UINT flags);
    virtual void OnUnhandledChar(UINT ch, UINT repeat, UINT flags);

    void AddSpot(CSpot* spot);
    void CaptureSpot(CHotSpot* spot);
    // Ends a spot's hold of the mouse (the press is over).
    void ReleaseSpotCapture();
    CSpot* FindSpot(WORD id);
    CSpot* SetFocusSpot(CSpot* spot);
    CSpot* FirstFocusable();
    CSpot* NextFocusable();
    CSpot* PrevFocusable();
    int GetSpotCount() const { return int(m_spots.GetSize()); }
    CSpot* GetSpot(int i) const { return m_spots[i]; }

    // Event entries; a given spot is used instead of a search.
    void ButtonDown(UINT keys, CPoint pt, CSpot* spot = nullptr);
    void ButtonUp(UINT keys, CPoint pt, CSpot* spot = nullptr);
    void DoubleClick(UINT keys, CPoint pt, CSpot* spot = nullptr);
    void RightButtonDown(UINT keys, CPoint pt, CSpot* spot = nullptr);
    void RightButtonUp(UINT keys, CPoint pt, CSpot* spot = nullptr);
    void MouseMove(UINT keys, CPoint pt, CSpot* spot = nullptr);
    void DroppedFiles(HDROP drop, CSpot* spot = nullptr);
    void KeyEntry(UINT key, BOOL down, UINT repeat, UINT flags);
    void CharEntry(UINT ch, UINT repeat, UINT flags);

    // Steps the window's messages run.
    void PaintStep(PAINTSTRUCT* paint);
    BOOL CreationStep();
    void SetFocusStep(HWND lost);
    void KillFocusStep();
    // A blinker's timer asked for its value to be shown.
    void BlinkStep(WPARAM blinker);

    CHotSpot* m_captured = nullptr;
    CSpot* m_focus = nullptr;
    CSpot* m_prevFocus = nullptr;
    CBmp m_background;
    CArray<CSpot*, CSpot*> m_spots;
    BOOL m_toolTips = FALSE;
};

// The recorded state of the tracked keys (Space): 0 or 1 for a tracked key, 2 for any other.
int TrackKey(UINT key, BOOL down, BOOL first);
void ResetTrackedKeys();

// A framework control bar that holds spots: the base of the editor's skinned tool bar.
class CControlBarSpotHolder : public CControlBar, public CSpotHolder {
    DECLARE_DYNAMIC(CControlBarSpotHolder)
  public:
    CControlBarSpotHolder();
    ~CControlBarSpotHolder() override;

    // Creates the bar's window (class style with double clicks) as a child of the parent.
    BOOL CreateBar(CWnd* parent, DWORD style, UINT id, const RECT& rect);

    HWND GetWindowHandle() override { return m_hWnd; }
    CWnd* GetWindowObject() override { return this; }
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* toolInfo) const override;
    BOOL EnableToolTips(BOOL enable = TRUE);

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT keys, CPoint pt);
    afx_msg void OnLButtonUp(UINT keys, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT keys, CPoint pt);
    afx_msg void OnMouseMove(UINT keys, CPoint pt);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSetFocus(CWnd* lost);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnBlink(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
