/* Internet shortcuts: the shell's object for ".url" files and the interface that sets and
   reads its address. The object is saved and loaded through IPersistFile. */
#pragma once
#include <objbase.h>
#include <windows.h>

DEFINE_GUID(CLSID_InternetShortcut, 0xFBF23B40, 0xE3F0, 0x101B, 0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E,
            0x56, 0xF8);
DEFINE_GUID(IID_IUniformResourceLocatorA, 0xFBF23B80, 0xE3F0, 0x101B, 0x84, 0x88, 0x00, 0xAA, 0x00,
            0x3E, 0x56, 0xF8);
DEFINE_GUID(IID_IUniformResourceLocatorW, 0xCABB0DA0, 0xDA57, 0x11CF, 0x99, 0x74, 0x00, 0x20, 0xAF,
            0xD7, 0x97, 0x62);

/* SetURL: the address has no protocol and none was to be guessed. */
#define URL_E_INVALID_SYNTAX ((HRESULT)0x80041001L)

/* SetURL: guess the protocol of an address without one, or use the default one. */
#define IURL_SETURL_FL_GUESS_PROTOCOL 0x0001
#define IURL_SETURL_FL_USE_DEFAULT_PROTOCOL 0x0002

/* InvokeCommand: user interface allowed; the default verb instead of pcszVerb. */
#define IURL_INVOKECOMMAND_FL_ALLOW_UI 0x0001
#define IURL_INVOKECOMMAND_FL_USE_DEFAULT_VERB 0x0002

typedef struct urlinvokecommandinfoA {
    DWORD dwcbSize;
    DWORD dwFlags;
    HWND hwndParent;
    LPCSTR pcszVerb;
} URLINVOKECOMMANDINFOA, *PURLINVOKECOMMANDINFOA;

typedef struct urlinvokecommandinfoW {
    DWORD dwcbSize;
    DWORD dwFlags;
    HWND hwndParent;
    LPCWSTR pcszVerb;
} URLINVOKECOMMANDINFOW, *PURLINVOKECOMMANDINFOW;

/* The address text from GetURL comes from the task allocator (CoTaskMemFree); none set gives
   S_FALSE and a null text. */
interface IUniformResourceLocatorA : public IUnknown {
    STDMETHOD(SetURL)(LPCSTR pcszURL, DWORD dwInFlags) = 0;
    STDMETHOD(GetURL)(LPSTR* ppszURL) = 0;
    STDMETHOD(InvokeCommand)(PURLINVOKECOMMANDINFOA purlici) = 0;
};

interface IUniformResourceLocatorW : public IUnknown {
    STDMETHOD(SetURL)(LPCWSTR pcszURL, DWORD dwInFlags) = 0;
    STDMETHOD(GetURL)(LPWSTR* ppszURL) = 0;
    STDMETHOD(InvokeCommand)(PURLINVOKECOMMANDINFOW purlici) = 0;
};

typedef IUniformResourceLocatorA* PIUniformResourceLocatorA;
typedef IUniformResourceLocatorW* PIUniformResourceLocatorW;

#ifdef UNICODE
#define IUniformResourceLocator IUniformResourceLocatorW
#define IID_IUniformResourceLocator IID_IUniformResourceLocatorW
#define URLINVOKECOMMANDINFO URLINVOKECOMMANDINFOW
#define PURLINVOKECOMMANDINFO PURLINVOKECOMMANDINFOW
#else
#define IUniformResourceLocator IUniformResourceLocatorA
#define IID_IUniformResourceLocator IID_IUniformResourceLocatorA
#define URLINVOKECOMMANDINFO URLINVOKECOMMANDINFOA
#define PURLINVOKECOMMANDINFO PURLINVOKECOMMANDINFOA
#endif
