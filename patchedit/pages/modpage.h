// The common part of the modulator pages (LFO, ENV, FUN): which segment of which set the page
// edits, and its caption by kind, set and slot.
#pragma once
#include <afxdlgs.h>

#include "zeledit.h"

class ZELEDIT_API CZelModPage : public CPropertyPage {
  public:
    CZelModPage(UINT templateId, UINT firstLocalCaption, UINT segment, UINT slot, bool global);

    UINT m_segment;
    UINT m_slot;
    bool m_global;
    BOOL m_ready = FALSE;

  protected:
    // The segment's bytes in the current layer or program; null when there is none.
    virtual BYTE* Segment() const = 0;
};
