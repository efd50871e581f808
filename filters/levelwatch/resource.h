// Resource ids of the level meter library.
#pragma once
#define IDD_LEVELWATCH 101
#define IDS_TITLE 306
#define IDC_LEFT 1005
#define IDC_RIGHT 1006
