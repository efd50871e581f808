// Resource ids of the graphic equalizer library.
#pragma once
#define IDD_GRAPHEQ 101
#define IDS_TITLE 306
#define IDC_SLIDER0 1002
#define IDC_VALUE0 1003
// The ids follow no steady step: field 2 is 1007 and field 1 is 1008. Code must pair each slider
// with its field through a table, not by adding to an id.
#define IDC_VALUE2 1007
#define IDC_VALUE1 1008
#define IDC_VALUE3 1009
#define IDC_SLIDER1 1030
#define IDC_SLIDER2 1031
#define IDC_SLIDER3 1032
#define IDC_SLIDER4 1033
#define IDC_SLIDER5 1034
#define IDC_SLIDER6 1035
#define IDC_SLIDER7 1036
#define IDC_SLIDER8 1037
#define IDC_SLIDER9 1038
#define IDC_VALUE4 1039
#define IDC_VALUE5 1040
#define IDC_VALUE6 1041
#define IDC_VALUE7 1042
#define IDC_VALUE8 1043
#define IDC_VALUE9 1044
#define IDC_SLIDER_MAIN 1045
#define IDC_VALUE_MAIN 1046
