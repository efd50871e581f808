// Resource ids of the audio capture library.
#pragma once
#define IDD_CAPTURE 101
#define IDS_TITLE 306
#define IDC_FORMAT 1008
#define IDC_DEVICE 1009
#define IDC_BUFFER_SIZE 1010
