/* OLE: initialisation, the OLE clipboard and drag and drop. */
#pragma once
#include <objbase.h>
#include <objidl.h>
#include <oleauto.h>

/* Verbs and user types of registered classes. */
typedef struct tagOLEVERB {
    LONG lVerb;
    LPOLESTR lpszVerbName;
    DWORD fuFlags;
    DWORD grfAttribs;
} OLEVERB, *LPOLEVERB;
#define OLEVERBATTRIB_NEVERDIRTIES 1
#define OLEVERBATTRIB_ONCONTAINERMENU 2
#define USERCLASSTYPE_FULL 1
#define USERCLASSTYPE_SHORT 2
#define USERCLASSTYPE_APPNAME 3
#define OLEOBJ_E_NOVERBS _HRESULT_TYPEDEF_(0x80040180L)
#define OLE_E_REGDB_KEY _HRESULT_TYPEDEF_(0x8004000BL)

interface IEnumOLEVERB : public IUnknown {
    STDMETHOD(Next)(ULONG celt, LPOLEVERB rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumOLEVERB** ppenum) = 0;
};
typedef IEnumOLEVERB* LPENUMOLEVERB;
DEFINE_OLEGUID(IID_IEnumOLEVERB, 0x00000104, 0, 0);

STDAPI OleRegGetUserType(REFCLSID clsid, DWORD dwFormOfType, LPOLESTR* pszUserType);
STDAPI OleRegEnumVerbs(REFCLSID clsid, LPENUMOLEVERB* ppenum);

STDAPI OleInitialize(LPVOID pvReserved);
STDAPI_(void) OleUninitialize(void);
STDAPI OleSetClipboard(LPDATAOBJECT pDataObj);
STDAPI OleGetClipboard(LPDATAOBJECT* ppDataObj);
STDAPI OleFlushClipboard(void);
STDAPI OleIsCurrentClipboard(LPDATAOBJECT pDataObj);
STDAPI RegisterDragDrop(HWND hwnd, LPDROPTARGET pDropTarget);
STDAPI RevokeDragDrop(HWND hwnd);
STDAPI DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource, DWORD dwOKEffects, LPDWORD pdwEffect);
