/* OLE: initialisation, the OLE clipboard and drag and drop. */
#pragma once
#include <objbase.h>
#include <objidl.h>
#include <oleauto.h>

STDAPI OleInitialize(LPVOID pvReserved);
STDAPI_(void) OleUninitialize(void);
STDAPI OleSetClipboard(LPDATAOBJECT pDataObj);
STDAPI OleGetClipboard(LPDATAOBJECT* ppDataObj);
STDAPI OleFlushClipboard(void);
STDAPI OleIsCurrentClipboard(LPDATAOBJECT pDataObj);
STDAPI RegisterDragDrop(HWND hwnd, LPDROPTARGET pDropTarget);
STDAPI RevokeDragDrop(HWND hwnd);
STDAPI DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource, DWORD dwOKEffects, LPDWORD pdwEffect);
