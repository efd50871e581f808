/* kernel32: the module loader, resources of loaded modules and the error mode. */
#pragma once
#include <windef.h>

/* Declares the kernel32 calls that load a module, look up its exports and read the resources
   inside it. A load call gives an HMODULE, which the export and resource lookups take, and
   FreeLibrary gives that reference back. Resource data is reached in steps: FindResource gives an
   HRSRC, LoadResource turns it into an HGLOBAL, and LockResource turns that into a pointer. Except
   for GetProcAddress, calls that take or return text have an A and a W form, and UNICODE picks the
   one the plain name means. */
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

/* Separate bits, so dwFlags of LoadLibraryEx can combine them with OR. A module loaded as a data
   file is there for its resources, not for calling its exports. */
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000

/* Left as the last error when a callback ended an enumeration by returning FALSE, so a deliberate
   stop can be told from a failure. */
#define ERROR_RESOURCE_ENUM_USER_STOP 15106L

/* lpType can be an integer id in the low 16 bits of the pointer, so a callback must test for that
   before reading it as text. */
typedef BOOL(CALLBACK* ENUMRESTYPEPROCA)(HMODULE hModule, LPSTR lpType, LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESTYPEPROCW)(HMODULE hModule, LPWSTR lpType, LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESNAMEPROCA)(HMODULE hModule, LPCSTR lpType, LPSTR lpName,
                                         LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESNAMEPROCW)(HMODULE hModule, LPCWSTR lpType, LPWSTR lpName,
                                         LONG_PTR lParam);

ZEL_BEGIN_DECLS
/* A module's entry point. Declared here so that a C++ definition gets C linkage, which is how
 * the module's registration stub finds it; it stays private to its module. */
BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
ZEL_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
ZEL_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
ZEL_API HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
ZEL_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
ZEL_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
/* Export names are narrow text, hence no W form. An ordinal can be passed in the low word of
   lpProcName instead of a name. */
ZEL_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
ZEL_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
ZEL_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
ZEL_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
/* nSize counts characters, not bytes: for a WCHAR array it is the number of elements. */
ZEL_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
ZEL_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);
ZEL_API UINT WINAPI SetErrorMode(UINT uMode);
ZEL_API UINT WINAPI GetErrorMode(void);

ZEL_API HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
ZEL_API HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
/* Type comes before name here, the reverse of FindResource. Both are the same pointer type, so the
   compiler accepts them swapped. */
ZEL_API HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
ZEL_API HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName,
                                     WORD wLanguage);
ZEL_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
ZEL_API LPVOID WINAPI LockResource(HGLOBAL hResData);
/* Takes the HRSRC from the find call, not the HGLOBAL from LoadResource. */
ZEL_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
ZEL_API BOOL WINAPI FreeResource(HGLOBAL hResData);
ZEL_API BOOL WINAPI EnumResourceTypesA(HMODULE hModule, ENUMRESTYPEPROCA lpEnumFunc,
                                       LONG_PTR lParam);
ZEL_API BOOL WINAPI EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc,
                                       LONG_PTR lParam);
ZEL_API BOOL WINAPI EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc,
                                       LONG_PTR lParam);
ZEL_API BOOL WINAPI EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc,
                                       LONG_PTR lParam);
ZEL_END_DECLS

#ifdef UNICODE
#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
#define GetModuleHandle GetModuleHandleW
#define GetModuleFileName GetModuleFileNameW
#define FindResource FindResourceW
#define FindResourceEx FindResourceExW
#define EnumResourceTypes EnumResourceTypesW
#define EnumResourceNames EnumResourceNamesW
#define ENUMRESTYPEPROC ENUMRESTYPEPROCW
#define ENUMRESNAMEPROC ENUMRESNAMEPROCW
#else
#define LoadLibrary LoadLibraryA
#define LoadLibraryEx LoadLibraryExA
#define GetModuleHandle GetModuleHandleA
#define GetModuleFileName GetModuleFileNameA
#define FindResource FindResourceA
#define FindResourceEx FindResourceExA
#define EnumResourceTypes EnumResourceTypesA
#define EnumResourceNames EnumResourceNamesA
#define ENUMRESTYPEPROC ENUMRESTYPEPROCA
#define ENUMRESNAMEPROC ENUMRESNAMEPROCA
#endif
