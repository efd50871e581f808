// Resource ids of the file source library.
#pragma once
#define IDD_FILESOURCE 101
#define IDS_TITLE 1024  // not in the string table: the page has no title
#define IDS_NOT_A_WAVE_FILE 1028
#define IDC_RANGE_FIRST 1025
#define IDC_DURATION 1026
#define IDC_RANGE_LABEL 1027
#define IDC_START 1028
#define IDC_STOP 1029
#define IDC_LOOP 1030
#define IDC_DURATION_LABEL 1031
#define IDC_DASH1 1034
#define IDC_DASH2 1035
