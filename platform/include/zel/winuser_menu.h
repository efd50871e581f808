/* user32: menus, menu bars, the system menu, pop-up menus and keyboard accelerators. */
#pragma once
#include <windef.h>

/* Menu item flags of AppendMenu, InsertMenu, ModifyMenu and GetMenuState. */
#define MF_INSERT 0x00000000L
/* The operation flags share bits with the item flags: 0x80 is also MF_HILITE and MF_END, 0x100
   also MF_OWNERDRAW, and 0x1000 also MF_DEFAULT. The call or structure a value belongs to decides
   its meaning, so do not decode one out of context. */
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
/* MF_BYCOMMAND is zero, so leaving this bit out makes the position argument a command ID. */
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
/* With this flag the ID argument of AppendMenu and its relatives carries the submenu's handle,
   which is why that parameter is UINT_PTR and not UINT. */
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_SYSMENU 0x00002000L
#define MF_HELP 0x00004000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_MOUSESELECT 0x00008000L
/* Used in menu templates, where it marks the last item of a menu level; a template reader relies
   on it to know when to return to the parent level. */
#define MF_END 0x00000080L

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
/* Same bit as MF_USECHECKBITMAPS, and it only changes the look of the check mark; exclusivity
   within a group comes from CheckMenuRadioItem. */
#define MFT_RADIOCHECK 0x00000200L
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000L
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY

#define MFS_GRAYED 0x00000003L
/* Both names mean 3, that is MF_GRAYED | MF_DISABLED, so the MFS_ states cannot express an item
   that is disabled but not grayed. */
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

/* The MIIM_ bits go in fMask and select which members a call reads or fills in; members without
   their bit are ignored. */
#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
/* The older way to reach type and content together. Do not combine it with MIIM_STRING,
   MIIM_BITMAP or MIIM_FTYPE, which split the same job into separate bits. */
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020
#define MIIM_STRING 0x00000040
#define MIIM_BITMAP 0x00000080
#define MIIM_FTYPE 0x00000100

#define GMDI_USEDISABLED 0x0001L
#define GMDI_GOINTOPOPUPS 0x0002L

/* TrackPopupMenu(Ex) flags. */
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
/* The left, top, horizontal and left-button choices are all zero, so they are the defaults and can
   be detected only by the absence of the other bits. */
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
/* The BOOL result of the tracking call then carries the chosen command ID, with 0 for no choice,
   so an item whose ID is 0 cannot be told from a cancelled menu. */
#define TPM_RETURNCMD 0x0100L

/* WM_MENUCHAR answers (in the high word). */
#define MNC_IGNORE 0
#define MNC_CLOSE 1
/* The low word carries the item's zero-based position: MAKELRESULT(3, MNC_EXECUTE) is 0x00020003
   and runs the fourth item. */
#define MNC_EXECUTE 2
#define MNC_SELECT 3

#ifndef WM_UNINITMENUPOPUP
#define WM_UNINITMENUPOPUP 0x0125
#endif
/* Asks a "#32768" pop-up menu window for the menu it shows. */
#define MN_GETHMENU 0x01E1

typedef struct tagMENUITEMINFOA {
    /* Set it to sizeof the structure before each use; the callee uses it to tell which layout the
       caller was built with. */
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData;
    /* On a get call this goes in as the buffer size in characters and comes back as the text
       length, so reset it before using the structure for the next item. */
    UINT cch;
    HBITMAP hbmpItem;
} MENUITEMINFOA, *LPMENUITEMINFOA;
typedef const MENUITEMINFOA* LPCMENUITEMINFOA;

typedef struct tagMENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
} MENUITEMINFOW, *LPMENUITEMINFOW;
typedef const MENUITEMINFOW* LPCMENUITEMINFOW;

typedef struct tagTPMPARAMS {
    UINT cbSize;
    /* Screen coordinates of an area the pop-up should not cover, such as the button that opened
       it. */
    RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

/* Menu templates: MENU (version 0) and MENUEX (version 1). */
typedef struct {
    WORD versionNumber;
    /* Counted in bytes from the end of this header to the first item, so the items need not follow
       directly. */
    WORD offset;
} MENUITEMTEMPLATEHEADER, *PMENUITEMTEMPLATEHEADER;
/* A variable-length record: a pop-up item has no mtID and its string starts right after mtOption.
   Walk a template by hand, not by sizeof or array indexing. */
typedef struct {
    WORD mtOption;
    WORD mtID;
    WCHAR mtString[1];
} MENUITEMTEMPLATE, *PMENUITEMTEMPLATE;
/* Being void, the template types cannot be dereferenced or measured with sizeof, and the A and W
   names are the same type because template text is always Unicode. */
typedef void MENUTEMPLATEA, MENUTEMPLATEW;
typedef void *LPMENUTEMPLATEA, *LPMENUTEMPLATEW;

/* Accelerators. */
#define FVIRTKEY TRUE
/* FVIRTKEY is TRUE, that is bit 0, so the flags combine freely: Ctrl+Shift with a virtual key is
   0x01 | 0x04 | 0x08 = 0x0D. */
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

typedef struct tagACCEL {
    BYTE fVirt;
    /* A virtual-key code if fVirt has FVIRTKEY, otherwise a character code. */
    WORD key;
    WORD cmd;
} ACCEL, *LPACCEL;

ZEL_BEGIN_DECLS
ZEL_API HMENU WINAPI CreateMenu(void);
ZEL_API HMENU WINAPI CreatePopupMenu(void);
/* Submenus go with their parent, and a menu attached to a window goes with the window, so destroy
   only menus that are attached to neither. */
ZEL_API BOOL WINAPI DestroyMenu(HMENU hMenu);
ZEL_API BOOL WINAPI IsMenu(HMENU hMenu);
ZEL_API HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName);
ZEL_API HMENU WINAPI LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
ZEL_API HMENU WINAPI LoadMenuIndirectA(const MENUTEMPLATEA* lpMenuTemplate);
ZEL_API HMENU WINAPI LoadMenuIndirectW(const MENUTEMPLATEW* lpMenuTemplate);
ZEL_API BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
ZEL_API BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
/* The new item goes in front of the one uPosition names; with MF_BYPOSITION, a position of
   (UINT)-1 appends it at the end. */
ZEL_API BOOL WINAPI InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                                LPCSTR lpNewItem);
ZEL_API BOOL WINAPI InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                                LPCWSTR lpNewItem);
ZEL_API BOOL WINAPI ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                                LPCSTR lpNewItem);
ZEL_API BOOL WINAPI ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                                LPCWSTR lpNewItem);
ZEL_API BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
/* Unlike DeleteMenu it only detaches a submenu and leaves its handle valid, so the caller must
   reuse or destroy it. */
ZEL_API BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
ZEL_API int WINAPI GetMenuItemCount(HMENU hMenu);
/* Returns (UINT)-1 for an item that opens a submenu as well as for a bad position; use GetSubMenu
   to tell them apart. */
ZEL_API UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos);
ZEL_API int WINAPI GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax,
                                  UINT flags);
ZEL_API int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax,
                                  UINT flags);
/* Returns (UINT)-1 if the item is missing, so check that before testing bits, since all of them
   are then set. For a submenu the low byte holds the flags and the high byte the item count. */
ZEL_API UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
ZEL_API DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
ZEL_API BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
ZEL_API BOOL WINAPI CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags);
ZEL_API HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos);
ZEL_API BOOL WINAPI GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition,
                                     LPMENUITEMINFOA lpmii);
ZEL_API BOOL WINAPI GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition,
                                     LPMENUITEMINFOW lpmii);
ZEL_API BOOL WINAPI SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPositon,
                                     LPCMENUITEMINFOA lpmii);
ZEL_API BOOL WINAPI SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPositon,
                                     LPCMENUITEMINFOW lpmii);
ZEL_API BOOL WINAPI InsertMenuItemA(HMENU hmenu, UINT item, BOOL fByPosition,
                                    LPCMENUITEMINFOA lpmi);
ZEL_API BOOL WINAPI InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition,
                                    LPCMENUITEMINFOW lpmi);
ZEL_API BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
ZEL_API UINT WINAPI GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags);
ZEL_API LONG WINAPI GetMenuCheckMarkDimensions(void);
ZEL_API BOOL WINAPI SetMenuItemBitmaps(HMENU hMenu, UINT uPosition, UINT uFlags,
                                       HBITMAP hBitmapUnchecked, HBITMAP hBitmapChecked);
ZEL_API BOOL WINAPI HiliteMenuItem(HWND hWnd, HMENU hMenu, UINT uIDHiliteItem, UINT uHilite);

ZEL_API HMENU WINAPI GetMenu(HWND hWnd);
/* The menu that was attached before is not destroyed, so fetch it with GetMenu first if it is no
   longer needed. */
ZEL_API BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu);
/* Needed after changing the items of a menu bar that is already on screen, as the item calls do
   not repaint it. */
ZEL_API BOOL WINAPI DrawMenuBar(HWND hWnd);
ZEL_API BOOL WINAPI GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem);
ZEL_API int WINAPI MenuItemFromPoint(HWND hWnd, HMENU hMenu, POINT ptScreen);
/* With bRevert FALSE it gives a copy the window may modify; with TRUE it resets the menu to the
   standard one and returns NULL. */
ZEL_API HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert);
ZEL_API BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                                   const RECT* prcRect);
ZEL_API BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd,
                                     LPTPMPARAMS lptpm);
ZEL_API BOOL WINAPI EndMenu(void);

ZEL_API HACCEL WINAPI LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName);
ZEL_API HACCEL WINAPI LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName);
ZEL_API HACCEL WINAPI CreateAcceleratorTableA(LPACCEL paccel, int cAccel);
ZEL_API HACCEL WINAPI CreateAcceleratorTableW(LPACCEL paccel, int cAccel);
ZEL_API BOOL WINAPI DestroyAcceleratorTable(HACCEL hAccel);
/* With a NULL destination it returns the number of entries, so call it twice: once to size the
   array and once to fill it. */
ZEL_API int WINAPI CopyAcceleratorTableA(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries);
ZEL_API int WINAPI CopyAcceleratorTableW(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries);
/* Call it before TranslateMessage and skip both translation and dispatch on a nonzero result, or
   the same keystroke is handled twice. */
ZEL_API int WINAPI TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
ZEL_API int WINAPI TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
ZEL_END_DECLS

#ifdef UNICODE
#define LoadMenu LoadMenuW
#define LoadMenuIndirect LoadMenuIndirectW
#define AppendMenu AppendMenuW
#define InsertMenu InsertMenuW
#define ModifyMenu ModifyMenuW
#define GetMenuString GetMenuStringW
#define GetMenuItemInfo GetMenuItemInfoW
#define SetMenuItemInfo SetMenuItemInfoW
#define InsertMenuItem InsertMenuItemW
#define MENUITEMINFO MENUITEMINFOW
#define LPMENUITEMINFO LPMENUITEMINFOW
#define LPCMENUITEMINFO LPCMENUITEMINFOW
#define LoadAccelerators LoadAcceleratorsW
#define CreateAcceleratorTable CreateAcceleratorTableW
#define CopyAcceleratorTable CopyAcceleratorTableW
#define TranslateAccelerator TranslateAcceleratorW
#else
#define LoadMenu LoadMenuA
#define LoadMenuIndirect LoadMenuIndirectA
#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define ModifyMenu ModifyMenuA
#define GetMenuString GetMenuStringA
#define GetMenuItemInfo GetMenuItemInfoA
#define SetMenuItemInfo SetMenuItemInfoA
#define InsertMenuItem InsertMenuItemA
#define MENUITEMINFO MENUITEMINFOA
#define LPMENUITEMINFO LPMENUITEMINFOA
#define LPCMENUITEMINFO LPCMENUITEMINFOA
#define LoadAccelerators LoadAcceleratorsA
#define CreateAcceleratorTable CreateAcceleratorTableA
#define CopyAcceleratorTable CopyAcceleratorTableA
#define TranslateAccelerator TranslateAcceleratorA
#endif
