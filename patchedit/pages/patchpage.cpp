#include "patchpage.h"

#include "zeleditrc.h"

CZelPatchPage::CZelPatchPage() : CZelPropertyPage(IDD_PATCH_PAGE) {}
