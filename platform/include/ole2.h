/* OLE: initialisation, the OLE clipboard and drag and drop. */
#pragma once
#include <objbase.h>
#include <objidl.h>
#include <oleauto.h>

/* Verbs and user types of registered classes. */
typedef struct tagOLEVERB {
    /* The number passed to DoVerb. Zero is the primary verb; negative numbers are reserved for the
       predefined OLEIVERB actions. */
    LONG lVerb;
    LPOLESTR lpszVerbName;
    /* Menu flags in the form AppendMenu takes, so a container can put the verb straight into its
       menu. */
    DWORD fuFlags;
    DWORD grfAttribs;
} OLEVERB, *LPOLEVERB;
/* Attribute bits: the first promises that the verb leaves the object unmodified, the second offers
   it for the container's menu. */
#define OLEVERBATTRIB_NEVERDIRTIES 1
#define OLEVERBATTRIB_ONCONTAINERMENU 2
#define USERCLASSTYPE_FULL 1
#define USERCLASSTYPE_SHORT 2
#define USERCLASSTYPE_APPNAME 3
/* Shares its low word, 0x0180, with OLEOBJ_S_INVALIDVERB; the severity bit alone separates the
   two, so the whole value must be compared. */
#define OLEOBJ_E_NOVERBS _HRESULT_TYPEDEF_(0x80040180L)
#define OLE_E_REGDB_KEY _HRESULT_TYPEDEF_(0x8004000BL)

/* The verb names in the delivered entries are task memory, freed by the caller. */
interface IEnumOLEVERB : public IUnknown {
    STDMETHOD(Next)(ULONG celt, LPOLEVERB rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumOLEVERB** ppenum) = 0;
};
typedef IEnumOLEVERB* LPENUMOLEVERB;
DEFINE_OLEGUID(IID_IEnumOLEVERB, 0x00000104, 0, 0);

/* Embedded objects and the sites that hold them in a container. */
#define OLEIVERB_PRIMARY 0L
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)
#define OLEIVERB_DISCARDUNDOSTATE (-6L)
/* Not saving is a nonzero value, while 0 saves a modified object, so a zeroed argument keeps the
   user's changes. */
typedef enum tagOLECLOSE { OLECLOSE_SAVEIFDIRTY = 0, OLECLOSE_NOSAVE = 1, OLECLOSE_PROMPTSAVE = 2 } OLECLOSE;
#define OLE_E_PROMPTSAVECANCELLED _HRESULT_TYPEDEF_(0x8004000CL)
/* A success code: the object did not know the verb but carried out its primary action instead. */
#define OLEOBJ_S_INVALIDVERB _HRESULT_TYPEDEF_(0x00040180L)
#define OLEOBJ_E_INVALIDVERB _HRESULT_TYPEDEF_(0x80040181L)
interface IOleContainer;
/* The container's side of an embedding. The object calls it to have itself saved, to find its
   container and to report that its window opened or closed, which lets the container mark the
   object as open. */
interface IOleClientSite : public IUnknown {
    STDMETHOD(SaveObject)() = 0;
    STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    STDMETHOD(GetContainer)(IOleContainer** ppContainer) = 0;
    STDMETHOD(ShowObject)() = 0;
    STDMETHOD(OnShowWindow)(BOOL fShow) = 0;
    STDMETHOD(RequestNewObjectLayout)() = 0;
};
typedef IOleClientSite* LPOLECLIENTSITE;
DEFINE_OLEGUID(IID_IOleClientSite, 0x00000118, 0, 0);
/* The container's main hold on an embedded object. It normally sets the client site before running
   verbs, and calls Close before its last Release, because object and site hold references to each
   other. Extents are in hundredths of a millimetre, whatever the screen's resolution: one inch is
   2540. The connection number from Advise is needed for Unadvise. */
interface IOleObject : public IUnknown {
    STDMETHOD(SetClientSite)(IOleClientSite* pClientSite) = 0;
    STDMETHOD(GetClientSite)(IOleClientSite** ppClientSite) = 0;
    STDMETHOD(SetHostNames)(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
    STDMETHOD(Close)(DWORD dwSaveOption) = 0;
    STDMETHOD(SetMoniker)(DWORD dwWhichMoniker, IMoniker* pmk) = 0;
    STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    STDMETHOD(InitFromData)(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) = 0;
    STDMETHOD(GetClipboardData)(DWORD dwReserved, IDataObject** ppDataObject) = 0;
    STDMETHOD(DoVerb)(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex, HWND hwndParent,
                      LPCRECT lprcPosRect) = 0;
    STDMETHOD(EnumVerbs)(IEnumOLEVERB** ppEnumOleVerb) = 0;
    STDMETHOD(Update)() = 0;
    STDMETHOD(IsUpToDate)() = 0;
    STDMETHOD(GetUserClassID)(CLSID* pClsid) = 0;
    STDMETHOD(GetUserType)(DWORD dwFormOfType, LPOLESTR* pszUserType) = 0;
    STDMETHOD(SetExtent)(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    STDMETHOD(GetExtent)(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    STDMETHOD(Advise)(IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    STDMETHOD(Unadvise)(DWORD dwConnection) = 0;
    STDMETHOD(EnumAdvise)(IEnumSTATDATA** ppenumAdvise) = 0;
    STDMETHOD(GetMiscStatus)(DWORD dwAspect, DWORD* pdwStatus) = 0;
    STDMETHOD(SetColorScheme)(LOGPALETTE* pLogpal) = 0;
};
typedef IOleObject* LPOLEOBJECT;
DEFINE_OLEGUID(IID_IOleObject, 0x00000112, 0, 0);

/* Reads the name from the registry without creating the object; the string is freed with
   CoTaskMemFree. */
STDAPI OleRegGetUserType(REFCLSID clsid, DWORD dwFormOfType, LPOLESTR* pszUserType);
STDAPI OleRegEnumVerbs(REFCLSID clsid, LPENUMOLEVERB* ppenum);

/* Initialises COM for a single-threaded apartment along with the clipboard and drag and drop,
   which CoInitialize alone does not set up. A repeated call returns S_FALSE and still needs its
   own OleUninitialize. */
STDAPI OleInitialize(LPVOID pvReserved);
STDAPI_(void) OleUninitialize(void);
/* Puts the data object itself on the clipboard, so formats are rendered when someone pastes. A
   null pointer empties the clipboard. */
STDAPI OleSetClipboard(LPDATAOBJECT pDataObj);
STDAPI OleGetClipboard(LPDATAOBJECT* ppDataObj);
/* Renders the data and lets go of the data object, so the content outlives the program that copied
   it. Call it before OleUninitialize. */
STDAPI OleFlushClipboard(void);
/* S_FALSE means no and passes SUCCEEDED, so compare with S_OK. */
STDAPI OleIsCurrentClipboard(LPDATAOBJECT pDataObj);
/* Keeps a reference to the target until RevokeDragDrop, which should run before the window is
   destroyed. A second registration of the same window fails with DRAGDROP_E_ALREADYREGISTERED. */
STDAPI RegisterDragDrop(HWND hwnd, LPDROPTARGET pDropTarget);
STDAPI RevokeDragDrop(HWND hwnd);
/* Runs its own loop and returns when the drag ends. A completed drop gives DRAGDROP_S_DROP, not
   S_OK. The source consults *pdwEffect afterwards: for a move it is the one to delete the
   original. */
STDAPI DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource, DWORD dwOKEffects,
                  LPDWORD pdwEffect);

/* In-place activation: the frame's menus and accelerators. */
typedef HGLOBAL HOLEMENU;
typedef RECT BORDERWIDTHS;
typedef LPRECT LPBORDERWIDTHS;
typedef const RECT* LPCBORDERWIDTHS;
typedef struct tagOleMenuGroupWidths {
    /* Counts of menus per group, taken in turn by container and object: the container fills 0, 2
       and 4, the object 1, 3 and 5. OleCreateMenuDescriptor uses them to decide who receives a
       command. */
    LONG width[6];
} OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;
typedef struct tagOIFI {
    /* Size of the structure, set before GetWindowContext is called. */
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL haccel;
    /* Number of entries in haccel, needed by IsAccelerator to search the table. */
    UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;

/* Named in advance because IOleInPlaceUIWindow takes a pointer to it before its definition. */
interface IOleInPlaceActiveObject;

interface IOleWindow : public IUnknown {
    STDMETHOD(GetWindow)(HWND* phwnd) = 0;
    STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) = 0;
};

/* Toolbar space is negotiated: the object reads the border, requests widths and, if granted, sets
   them. The RECT then holds four widths, not coordinates. */
interface IOleInPlaceUIWindow : public IOleWindow {
    STDMETHOD(GetBorder)(LPRECT lprectBorder) = 0;
    STDMETHOD(RequestBorderSpace)(LPCBORDERWIDTHS pborderwidths) = 0;
    STDMETHOD(SetBorderSpace)(LPCBORDERWIDTHS pborderwidths) = 0;
    STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) = 0;
};

/* The shared menu is built in steps: the frame inserts its menus, the object adds its own, and
   SetMenu installs the result. On deactivation the object takes its menus out and the frame
   removes the rest. */
interface IOleInPlaceFrame : public IOleInPlaceUIWindow {
    STDMETHOD(InsertMenus)(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) = 0;
    STDMETHOD(SetMenu)(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) = 0;
    STDMETHOD(RemoveMenus)(HMENU hmenuShared) = 0;
    STDMETHOD(SetStatusText)(LPCOLESTR pszStatusText) = 0;
    STDMETHOD(EnableModeless)(BOOL fEnable) = 0;
    STDMETHOD(TranslateAccelerator)(LPMSG lpmsg, WORD wID) = 0;
};
typedef IOleInPlaceFrame* LPOLEINPLACEFRAME;
typedef IOleInPlaceActiveObject* LPOLEINPLACEACTIVEOBJECT;

/* The object's side of in-place activation, and the site that hosts it in the container. */
interface IOleInPlaceObject : public IOleWindow {
    STDMETHOD(InPlaceDeactivate)() = 0;
    STDMETHOD(UIDeactivate)() = 0;
    STDMETHOD(SetObjectRects)(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
    STDMETHOD(ReactivateAndUndo)() = 0;
};
/* The frame speaks to the active object through this interface. TranslateAccelerator returns S_OK
   for a key the object used and S_FALSE for one it leaves to the container. */
interface IOleInPlaceActiveObject : public IOleWindow {
    STDMETHOD(TranslateAccelerator)(LPMSG lpmsg) = 0;
    STDMETHOD(OnFrameWindowActivate)(BOOL fActivate) = 0;
    STDMETHOD(OnDocWindowActivate)(BOOL fActivate) = 0;
    STDMETHOD(ResizeBorder)(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) = 0;
    STDMETHOD(EnableModeless)(BOOL fEnable) = 0;
};
/* The object reports its progress here: CanInPlaceActivate asks permission, then OnInPlaceActivate
   and OnUIActivate follow, and the matching calls undo them in reverse. S_FALSE from
   CanInPlaceActivate is a refusal. The frame and document pointers from GetWindowContext are
   released by the object; the document pointer is null when both share one window. */
interface IOleInPlaceSite : public IOleWindow {
    STDMETHOD(CanInPlaceActivate)() = 0;
    STDMETHOD(OnInPlaceActivate)() = 0;
    STDMETHOD(OnUIActivate)() = 0;
    STDMETHOD(GetWindowContext)(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
    STDMETHOD(Scroll)(SIZE scrollExtant) = 0;
    STDMETHOD(OnUIDeactivate)(BOOL fUndoable) = 0;
    STDMETHOD(OnInPlaceDeactivate)() = 0;
    STDMETHOD(DiscardUndoState)() = 0;
    STDMETHOD(DeactivateAndUndo)() = 0;
    STDMETHOD(OnPosRectChange)(LPCRECT lprcPosRect) = 0;
};
typedef IOleInPlaceObject* LPOLEINPLACEOBJECT;
typedef IOleInPlaceSite* LPOLEINPLACESITE;
typedef IOleInPlaceUIWindow* LPOLEINPLACEUIWINDOW;
DEFINE_OLEGUID(IID_IOleWindow, 0x00000114, 0, 0);
DEFINE_OLEGUID(IID_IOleInPlaceObject, 0x00000113, 0, 0);
DEFINE_OLEGUID(IID_IOleInPlaceUIWindow, 0x00000115, 0, 0);
DEFINE_OLEGUID(IID_IOleInPlaceFrame, 0x00000116, 0, 0);
DEFINE_OLEGUID(IID_IOleInPlaceActiveObject, 0x00000117, 0, 0);
DEFINE_OLEGUID(IID_IOleInPlaceSite, 0x00000119, 0, 0);
#define INPLACE_E_NOTUNDOABLE _HRESULT_TYPEDEF_(0x800401A0L)
#define INPLACE_E_NOTOOLSPACE _HRESULT_TYPEDEF_(0x800401A1L)

/* Records which menu groups belong to whom. Free the descriptor with OleDestroyMenuDescriptor. */
STDAPI_(HOLEMENU) OleCreateMenuDescriptor(HMENU hmenuCombined, LPOLEMENUGROUPWIDTHS lpMenuWidths);
STDAPI OleDestroyMenuDescriptor(HOLEMENU holemenu);
/* Starts dispatching menu messages between frame and object; a null descriptor stops it, which
   should come before the descriptor is destroyed. */
STDAPI OleSetMenuDescriptor(HOLEMENU holemenu, HWND hwndFrame, HWND hwndActiveObject,
                            LPOLEINPLACEFRAME lpFrame, LPOLEINPLACEACTIVEOBJECT lpActiveObj);
/* Tests a message against the table and gives the command without sending it. */
STDAPI_(BOOL) IsAccelerator(HACCEL hAccel, int cAccelEntries, LPMSG lpMsg, WORD* lpwCmd);
/* For an object in its own process: offers the frame the keys the object did not use itself. */
STDAPI OleTranslateAccelerator(LPOLEINPLACEFRAME lpFrame, LPOLEINPLACEFRAMEINFO lpFrameInfo,
                               LPMSG lpmsg);
