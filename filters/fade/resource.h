// Resource ids of the fade library.
#pragma once
#define IDD_FADE 101
#define IDS_TITLE 306
// The page test uses several of these ids as plain numbers, such as 1002, so renumbering must
// include it.
#define IDC_START_SLIDER 1002
#define IDC_START 1003
#define IDC_START_SPIN 1004
#define IDC_END_SLIDER 1005
#define IDC_END 1006
#define IDC_END_SPIN 1007
#define IDC_CURVE_SLIDER 1008
#define IDC_CURVE 1009
#define IDC_CURVE_SPIN 1010
#define IDC_TIME 1011
#define IDC_TIME_SPIN 1012
#define IDC_TIME_SLIDER 1013
