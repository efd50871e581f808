/*
 * VBarStrip: the bookkeeping that the key-range and velocity-range controls share: up to 32
 * bars, each a low and a high value with the rectangle its last paint drew, the bar count, the
 * selected bar and the area the bars are painted in.
 */
#pragma once
#include <afxwin.h>

#define BAR_STRIP_MAX_BARS 32

class VBarStrip : public CWnd {
  public:
    struct Bar {
        BYTE low;
        BYTE high;
        RECT rect;
    };

    /* The count is kept within 0..32; with erase the bar area is repainted. */
    void SetBarCount(int count, BOOL erase);
    /* Stores a bar's values (no repaint); indices outside 0..31 are ignored. */
    void SetBar(int index, BYTE low, BYTE high);
    /* A bar's values; 0 and 0 for an index outside 0..31. */
    void GetBar(int index, BYTE* low, BYTE* high) const;
    int GetSelectedBar() const { return m_selected; }
    int GetBarCount() const { return m_count; }

    int m_selected = 0;
    RECT m_barArea{};
    int m_count = 0;
    Bar m_bars[BAR_STRIP_MAX_BARS]{};

  protected:
    /* Stores another selected bar; with repaint the bar area is invalidated, erasing as given. */
    void StoreSelection(int index, BOOL repaint);
};
