/* shell32: files dropped on windows. */
#pragma once
#include <windows.h>

/* Lets a window take dropped files: DragAcceptFiles switches it on, the query calls read names and
   drop point from the handle, and DragFinish frees it. */
DECLARE_HANDLE(HDROP);

ZEL_BEGIN_DECLS

ZEL_API void WINAPI DragAcceptFiles(HWND hWnd, BOOL fAccept);
ZEL_API UINT WINAPI DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
ZEL_API UINT WINAPI DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
ZEL_API BOOL WINAPI DragQueryPoint(HDROP hDrop, POINT* ppt);
ZEL_API void WINAPI DragFinish(HDROP hDrop);

ZEL_END_DECLS

#ifdef UNICODE
#define DragQueryFile DragQueryFileW
#else
#define DragQueryFile DragQueryFileA
#endif
