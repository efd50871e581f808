// Resource numbers of the Command 32779 Effect's property page.
#pragma once
#define IDD_COMMAND32779 101
#define IDC_DESCRIPTION 1000
#define IDS_TITLE 200
