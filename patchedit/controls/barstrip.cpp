/*
 * Each setter stores its state first and then, if asked and once a window exists, invalidates just
 * the bar area, leaving the drawing to a later paint.
 */
#include "barstrip.h"

#include <algorithm>

void VBarStrip::SetBarCount(int count, BOOL erase) {
    // Lowering the count leaves the values of the bars beyond it untouched.
    m_count = std::clamp(count, 0, BAR_STRIP_MAX_BARS);
    if (erase && m_hWnd) InvalidateRect(&m_barArea, TRUE);
}

void VBarStrip::SetBar(int index, BYTE low, BYTE high) {
    if (index < 0 || index >= BAR_STRIP_MAX_BARS) return;
    m_bars[index].low = low;
    m_bars[index].high = high;
}

void VBarStrip::GetBar(int index, BYTE* low, BYTE* high) const {
    if (index < 0 || index >= BAR_STRIP_MAX_BARS) {
        *low = *high = 0;
        return;
    }
    *low = m_bars[index].low;
    *high = m_bars[index].high;
}

void VBarStrip::StoreSelection(int index, BOOL repaint) {
    if (index == m_selected) return;
    m_selected = index;
    if (repaint && m_hWnd) InvalidateRect(&m_barArea, repaint);
}
