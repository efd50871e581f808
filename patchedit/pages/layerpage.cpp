#include "layerpage.h"

#include "zeleditrc.h"

CZelLayerPage::CZelLayerPage() : CZelPropertyPage(IDD_LAYER_PAGE) {}
