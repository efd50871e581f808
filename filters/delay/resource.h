// Resource ids of the delay library.
#pragma once
#define IDD_DELAY 101
#define IDS_TITLE 306
#define IDC_SPEED_SLIDER 1002
#define IDC_SPEED 1003
#define IDC_SPEED_SPIN 1004
#define IDC_LENGTH 1005
#define IDC_LENGTH_SPIN 1006
#define IDC_LENGTH_SLIDER 1007
