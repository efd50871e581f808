// Resource ids of the volume control library.
#pragma once
#define IDD_VOLUME 101
#define IDS_TITLE 306
#define IDC_SLIDER 1002
#define IDC_GAIN 1003
#define IDC_SPIN 1004
