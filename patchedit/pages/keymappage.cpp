#include "keymappage.h"

#include "zeleditrc.h"

CZelKeymapPage::CZelKeymapPage() : CZelPropertyPage(IDD_KEYMAP_PAGE) {}
