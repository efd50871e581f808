/* The icon kinds of WM_SETICON and WM_GETICON (the record of WM_COPYDATA is with the
   messages). */
#pragma once

#define ICON_SMALL 0
#define ICON_BIG 1
#define ICON_SMALL2 2
