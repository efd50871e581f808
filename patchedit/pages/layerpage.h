// The Layer page of the editor's main sheet.
#pragma once
#include "zeledit.h"

class ZELEDIT_API CZelLayerPage : public CZelPropertyPage {
  public:
    CZelLayerPage();
};
