// Resource ids of the inverter library.
#pragma once
#define IDD_INVERTER 101
#define IDS_TITLE 306
#define IDC_SLIDER 1002
#define IDC_SPIN 1004
#define IDC_VALUE 1005
