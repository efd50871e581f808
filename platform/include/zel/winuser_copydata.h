/* The record of WM_COPYDATA and the icon kinds of WM_SETICON and WM_GETICON. */
#pragma once

typedef struct tagCOPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;

#define ICON_SMALL 0
#define ICON_BIG 1
#define ICON_SMALL2 2
