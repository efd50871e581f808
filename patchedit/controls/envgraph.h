/*
 * VEnvGraph: the envelope of an ENV segment drawn as lines from point to point, with a fixed
 * sustain segment; the user drags the end of a segment to change its time and level, and the
 * graph tells its parent the new envelope (message 0x485).
 */
#pragma once
#include <afxwin.h>

#include <memory>

/* To the graph's parent after a drag: wParam the graph's id, lParam its EnvRecord. */
#define WM_ENV_GRAPH_CHANGED 0x485

/* The page's and the graph's form of an envelope: the start level, the attack, decay and
   release counts, then 16 (time code, level) pairs. */
struct EnvRecord {
    int values[36];
    int Start() const { return values[0]; }
    int Count(int section) const { return values[1 + section]; }
    int Points() const { return values[1] + values[2] + values[3]; }
    int& Time(int k) { return values[4 + 2 * k]; }
    int& Level(int k) { return values[5 + 2 * k]; }
    int Time(int k) const { return values[4 + 2 * k]; }
    int Level(int k) const { return values[5 + 2 * k]; }
};

struct EnvSegmentGeometry {
    int drawn, x0, y0, x1, y1;
};

/* Where each segment lies: segment j is point j's for j below a + d, the sustain segment at
   a + d, and point j - 1's after it. */
struct EnvLayout {
    BYTE lastNonZero;
    EnvSegmentGeometry seg[17];
};

/* Lays the envelope out in a client area of w x h pixels with the dialog base units bx, by. */
EnvLayout LayOutEnvelope(const EnvRecord& record, int w, int h, int bx, int by);

class VEnvGraph : public CWnd {
  public:
    VEnvGraph();
    ~VEnvGraph() override;
    void SetData(int points, const EnvRecord& record);

    int m_points = 0;
    EnvRecord m_record{};
    BYTE m_dragged = 255;
    std::unique_ptr<EnvLayout> m_snapshot;
    EnvLayout m_layout{};
    HFONT m_font = nullptr;

  protected:
    void Draw(HDC dc);
    void Relayout();
    int SustainIndex() const { return m_record.Count(0) + m_record.Count(1); }
    // The next segment after j that is drawn, or -1.
    int NextDrawn(int j) const;
    void InvalidateHandle(int j);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

  private:
    RECT m_confine{};
};
