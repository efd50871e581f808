// Resource identifiers of the wave editor's library.
#pragma once

// Numbers the library's strings (IDS_), dialogs (IDD_) and dialog controls (IDC_); each value must
// match the resource it names.
#define IDS_UNDETERMINED_ERROR 98
#define IDS_BYTES 100
#define IDS_KB 101
#define IDS_MB 102
#define IDS_CONVERT_FORMAT 139
#define IDS_GB 141
#define IDS_UNSUPPORTED_FORMAT 144
#define IDS_NOT_A_WAVE_FILE 1056

#define IDD_PROGRESS 264
#define IDD_WAIT 402
#define IDC_PROGRESS_BAR 1057
#define IDC_SECONDS_LEFT 1058
#define IDC_PROGRESS_INFO 1059
#define IDC_SECONDS_LABEL 1072
