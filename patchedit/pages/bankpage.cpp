#include "bankpage.h"

#include "zeleditrc.h"

CZelBankPage::CZelBankPage() : CZelPropertyPage(IDD_BANK_PAGE) {}
