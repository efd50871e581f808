/* OLE controls: property pages and their status codes. */
#pragma once
#include <ocidl.h>

/* The standard property frame: a modal property sheet showing the given pages for the given
   objects. */
typedef struct tagOCPFIPARAMS {
    ULONG cbStructSize;
    HWND hWndOwner;
    int x;
    int y;
    LPCOLESTR lpszCaption;
    ULONG cObjects;
    LPUNKNOWN* lplpUnk;
    ULONG cPages;
    CLSID* lpPages;
    LCID lcid;
    DISPID dispidInitialProperty;
} OCPFIPARAMS, *LPOCPFIPARAMS;

STDAPI OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                              LPUNKNOWN* ppUnk, ULONG cPages, LPCLSID pPageClsID, LCID lcid,
                              DWORD dwReserved, LPVOID pvReserved);
STDAPI OleCreatePropertyFrameIndirect(LPOCPFIPARAMS lpParams);
