// Rulers: plain objects that draw ticks and labels for a pane's visible range into a band of
// another window (the splitter bar or the overview's ruler strip).
#pragma once
#include <afxwin.h>

#include "kmapi.h"

// A ruler takes its scale from one window, the view, and draws into another, the target. The
// horizontal ruler keeps that scale behind four virtual functions (ValueAt, ColumnOf, RoundStep
// and Label), so the time rulers can count in milliseconds by overriding them. The concrete rulers
// add the tick spacing and, for time, the label text. Refresh works out unitsPerTick from the
// view's current zoom, so it has to run before the scale is used.
class CWavorin32View;

// The view owns its ruler and deletes it through a pointer to this class, which needs the virtual
// destructor.
class KM_API VRulerBase {
  public:
    VRulerBase(CWavorin32View* view, CWnd* target, int originX, int originY);
    virtual ~VRulerBase();
    VRulerBase(const VRulerBase&) = delete;
    VRulerBase& operator=(const VRulerBase&) = delete;

    virtual void Refresh(BOOL erase) = 0;
    virtual void Draw(CDC* dc) = 0;
    virtual void OnViewSize(UINT type, int cx, int cy);
    virtual void OnViewScroll(UINT code, UINT pos, CScrollBar* bar);
    virtual void GetRulerRect(CRect& rect) = 0;
    virtual void InvalidateSpan(int x0, int x1, BOOL erase);

    // Offset from a column of the view to one of the target: with originX 10, view column 40 is
    // target column 50.
    int originX, originY;
    CWavorin32View* view;
    CWnd* target;
    CFont* font;
};

class KM_API VRulerHorizontal : public VRulerBase {
  public:
    VRulerHorizontal(CWavorin32View* view, CWnd* target, int height, int top, int leftMargin,
                     int rightMargin, int originX, int originY, int pixelsPerTick,
                     int ticksPerLabel);
    void Refresh(BOOL erase) override;
    void Draw(CDC* dc) override;
    void GetRulerRect(CRect& rect) override;
    void InvalidateSpan(int x0, int x1, BOOL erase) override;

    // Scale values: samples, or milliseconds for the time rulers.
    virtual DWORD ValueAt(int x);
    virtual int ColumnOf(DWORD value);
    virtual DWORD RoundStep(DWORD step);
    virtual CString Label(DWORD value);
    // The drawing rectangle: the ruler rectangle in the target's coordinates less the origin.
    void GetLocalRect(CRect& rect);

    int height, top, leftMargin, rightMargin;
    // 0xFFFFFFFF means no scale: Refresh leaves it so when the view's samplesPerPixel is 0.
    DWORD unitsPerTick = 0xFFFFFFFF;
    int pixelsPerTick, ticksPerLabel;
};

class KM_API VRulerSamples : public VRulerHorizontal {
  public:
    VRulerSamples(CWavorin32View* view, CWnd* target, int height, int top, int leftMargin,
                  int rightMargin, int originX = 0, int originY = 0)
        : VRulerHorizontal(view, target, height, top, leftMargin, rightMargin, originX, originY, 5,
                           10) {}
};

class KM_API VRulerTimeBased : public VRulerHorizontal {
  public:
    using VRulerHorizontal::VRulerHorizontal;
    DWORD ValueAt(int x) override;
    int ColumnOf(DWORD ms) override;
    DWORD RoundStep(DWORD step) override;
    CString Label(DWORD ms) override;
    // Step rounded up to a multiple of 5 ms; 0 becomes 5.
    virtual void RoundTickStep(DWORD remainder, DWORD& step);
    virtual void FormatLabel(CString& text, DWORD ms) = 0;
};

class KM_API VRulerTime : public VRulerTimeBased {
  public:
    VRulerTime(CWavorin32View* view, CWnd* target, int height, int top, int leftMargin,
               int rightMargin, int originX = 0, int originY = 0)
        : VRulerTimeBased(view, target, height, top, leftMargin, rightMargin, originX, originY, 8,
                          10) {}
    // The long-tick step decides the form: at 500 ms per tick 5000 reads 00:00:05, at 25 ms per
    // tick 250 reads 00:00:00.250. Set unitsPerTick first.
    void FormatLabel(CString& text, DWORD ms) override;
};

class KM_API VRulerSeconds : public VRulerTimeBased {
  public:
    VRulerSeconds(CWavorin32View* view, CWnd* target, int height, int top, int leftMargin,
                  int rightMargin, int originX = 0, int originY = 0)
        : VRulerTimeBased(view, target, height, top, leftMargin, rightMargin, originX, originY, 5,
                          10) {}
    // Seconds, a colon and three digits of milliseconds: 62 reads 0:062.
    void FormatLabel(CString& text, DWORD ms) override;
};
