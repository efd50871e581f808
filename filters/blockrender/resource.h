// Resource ids of the blocking renderer library.
#pragma once
#define IDD_RENDERER 101
#define IDS_TITLE 306
#define IDC_SYNC_TO_TIMER 1005
#define IDC_STREAM_DURING_PAUSE 1006
