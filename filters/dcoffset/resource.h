// Resource ids of the DC offset library.
#pragma once
#define IDD_DCOFFSET 101
#define IDS_TITLE 306
#define IDC_SLIDER 1002
#define IDC_OFFSET 1003
#define IDC_SPIN 1004
#define IDC_NOTE1 1007
#define IDC_NOTE2 1008
#define IDC_NOTE3 1009
#define IDC_SUGGEST 1010
