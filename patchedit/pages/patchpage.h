// The Patch page of the editor's main sheet.
#pragma once
#include "zeledit.h"

class ZELEDIT_API CZelPatchPage : public CZelPropertyPage {
  public:
    CZelPatchPage();
};
