// Resource ids of the noise gate library.
#pragma once
#define IDD_NOISEGATE 101
#define IDS_TITLE 306
#define IDC_THRESHOLD 1003
#define IDC_THRESHOLD_SPIN 1004
#define IDC_ATTACK_SPIN 1006
#define IDC_ATTACK 1007
#define IDC_RELEASE 1008
#define IDC_AMOUNT 1009
#define IDC_RELEASE_SPIN 1011
#define IDC_AMOUNT_SPIN 1012
