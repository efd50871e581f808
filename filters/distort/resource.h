// Resource ids of the distortion library.
#pragma once
#define IDD_DISTORTION 101
#define IDS_TITLE 306
#define IDC_BYPASS 1003
