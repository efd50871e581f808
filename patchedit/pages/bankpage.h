// The Bank page of the editor's main sheet.
#pragma once
#include "zeledit.h"

class ZELEDIT_API CZelBankPage : public CZelPropertyPage {
  public:
    CZelBankPage();
};
