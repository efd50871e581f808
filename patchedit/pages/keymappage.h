// The Keymap page of the editor's main sheet.
#pragma once
#include "zeledit.h"

class ZELEDIT_API CZelKeymapPage : public CZelPropertyPage {
  public:
    CZelKeymapPage();
};
