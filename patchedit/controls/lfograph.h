/*
 * VLfoGraph: two cycles of an LFO waveform at its start phase, drawn over a frame control of
 * the LFO page.
 */
#pragma once
#include <afxwin.h>

class VLfoGraph : public CWnd {
  public:
    VLfoGraph();
    ~VLfoGraph() override;
    // Draws shape 1-4 (sine, square, ramp, triangle) at phase index 0-15 and remembers both.
    void Draw(int shape, int phase);

    HFONT m_font = nullptr;
    int m_shape = 255;
    int m_phase = 255;

  protected:
    void Paint(HDC dc);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
