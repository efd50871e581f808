/* advapi32: the registry. */
#pragma once
#include <windef.h>
#include <winerror.h>
#include <zel/winbase_core.h>

/* Value types. */
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
/* The same number as REG_DWORD, so a switch cannot have a case for both. Only the big-endian form
   needs its bytes swapped on a little-endian host. */
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
/* Holds NUL-terminated strings one after another, closed by an empty string. "ab" and "c" are
   stored as a b 0 c 0 0: six characters, or 12 bytes in the wide form. */
#define REG_MULTI_SZ 7
#define REG_RESOURCE_LIST 8
#define REG_FULL_RESOURCE_DESCRIPTOR 9
#define REG_RESOURCE_REQUIREMENTS_LIST 10
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

/* Key access rights. */
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
/* These two bits pick the 64-bit or 32-bit view of the registry rather than granting a right. None
   of the combined masks below contains them, so a caller has to OR one in. */
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
/* Expands to 0x20019. Registry keys are not waitable, hence the masking of SYNCHRONIZE; here it
   changes nothing, since no term has that bit, but in KEY_ALL_ACCESS it does. */
#define KEY_READ \
    ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE)
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE)
/* The same value as KEY_READ, so the two cannot be told apart in a granted mask. */
#define KEY_EXECUTE ((KEY_READ) & ~SYNCHRONIZE)
/* STANDARD_RIGHTS_ALL brings SYNCHRONIZE in and the mask takes it out again: 0x1F003F becomes
   0xF003F. */
#define KEY_ALL_ACCESS                                                             \
    ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | \
      KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) &                     \
     ~SYNCHRONIZE)

/* RegCreateKeyEx options and dispositions. */
#define REG_OPTION_RESERVED 0x00000000L
/* Zero, so it cannot be tested with AND; a key is non-volatile when REG_OPTION_VOLATILE is absent. */
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_OPTION_CREATE_LINK 0x00000002L
#define REG_OPTION_BACKUP_RESTORE 0x00000004L
#define REG_OPTION_OPEN_LINK 0x00000008L
/* The union of the options, 0xF. A non-zero result of options & ~REG_LEGAL_OPTION means that an
   unknown bit was passed. */
#define REG_LEGAL_OPTION                                                   \
    (REG_OPTION_RESERVED | REG_OPTION_NON_VOLATILE | REG_OPTION_VOLATILE | \
     REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE | REG_OPTION_OPEN_LINK)
/* Dispositions are separate answers written through lpdwDisposition, to be compared with == and
   not tested as flags. */
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

/* The predefined keys: 32-bit values sign-extended to the pointer width. */
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
/* LONG is signed, so widening it to ULONG_PTR copies the top bit upwards and gives
   0xFFFFFFFF80000001. Without the LONG step the value would be 0x0000000080000001, which compares
   unequal to this handle. */
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_PERFORMANCE_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000004))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))
#define HKEY_DYN_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000006))

/* The functions below return the error code itself, with ERROR_SUCCESS (0) for success, so a test
   such as "if (RegOpenKeyExW(...))" is true on failure. The reason is in the return value, not in
   GetLastError. */
ZEL_BEGIN_DECLS
ZEL_API LONG WINAPI RegCloseKey(HKEY hKey);
ZEL_API LONG WINAPI RegFlushKey(HKEY hKey);

ZEL_API LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
ZEL_API LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
/* On success the key stored through phkResult belongs to the caller, who must release it with
   RegCloseKey. samDesired limits what later calls on that key may do; RegOpenKeyA has no such
   argument. */
ZEL_API LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                  PHKEY phkResult);
ZEL_API LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                  PHKEY phkResult);
ZEL_API LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
ZEL_API LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
/* Opens the key if it exists and creates it otherwise; lpdwDisposition tells which happened. The
   const before LPSECURITY_ATTRIBUTES applies to the pointer, because it qualifies a typedef, and
   not to the structure it points to. */
ZEL_API LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                    DWORD dwOptions, REGSAM samDesired,
                                    const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                    PHKEY phkResult, LPDWORD lpdwDisposition);
ZEL_API LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                    DWORD dwOptions, REGSAM samDesired,
                                    const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                    PHKEY phkResult, LPDWORD lpdwDisposition);
/* Removes a subkey by name, whereas RegDeleteValueA removes a value stored in hKey itself. */
ZEL_API LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
ZEL_API LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);

/* cchName is passed by value, so the name's length is not reported back. RegEnumKeyExA takes a
   pointer instead: capacity on entry, length on return, so a loop must reset it before each call. */
ZEL_API LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
ZEL_API LONG WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);
ZEL_API LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                  LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                  PFILETIME lpftLastWriteTime);
/* Enumeration counts dwIndex up from 0 until ERROR_NO_MORE_ITEMS. Adding or deleting subkeys
   during the loop shifts the indexes, so entries may be skipped or repeated. */
ZEL_API LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                  LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                  PFILETIME lpftLastWriteTime);
ZEL_API LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass,
                                     LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                     LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                     LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                     LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                     PFILETIME lpftLastWriteTime);
/* The maxima let a caller size its buffers once before enumerating. Name lengths are in characters
   without the terminator, so a longest name of 10 needs room for 11; lpcbMaxValueLen is in bytes. */
ZEL_API LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass,
                                     LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                     LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                     LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                     LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                     PFILETIME lpftLastWriteTime);

/* The second argument names a subkey, not a value: this older form reads that key's unnamed value.
   Its size goes through a signed PLONG, unlike the LPDWORD of RegQueryValueExA. */
ZEL_API LONG WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData);
ZEL_API LONG WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData);
ZEL_API LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                     LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
/* lpcbData counts bytes even in the wide form: capacity on entry, size of the data on return. A
   null lpData asks for the size alone. Stored strings may lack their terminator, so a reader
   should not rely on finding one. */
ZEL_API LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                     LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
ZEL_API LONG WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData,
                                 DWORD cbData);
ZEL_API LONG WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData,
                                 DWORD cbData);
ZEL_API LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                   const BYTE* lpData, DWORD cbData);
/* cbData is in bytes and should include the terminator of a string type: the wide string "abc"
   takes (3 + 1) * 2 = 8. */
ZEL_API LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                   const BYTE* lpData, DWORD cbData);
ZEL_API LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName,
                                  LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                  LPBYTE lpData, LPDWORD lpcbData);
/* The two sizes use different units, characters for the name and bytes for the data. Both are
   overwritten on return and must be set again before the next index. */
ZEL_API LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
                                  LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                  LPBYTE lpData, LPDWORD lpcbData);
ZEL_API LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
ZEL_API LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
ZEL_END_DECLS

#ifdef UNICODE
#define RegOpenKey RegOpenKeyW
#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKey RegCreateKeyW
#define RegCreateKeyEx RegCreateKeyExW
#define RegDeleteKey RegDeleteKeyW
#define RegEnumKey RegEnumKeyW
#define RegEnumKeyEx RegEnumKeyExW
#define RegQueryInfoKey RegQueryInfoKeyW
#define RegQueryValue RegQueryValueW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValue RegSetValueW
#define RegSetValueEx RegSetValueExW
#define RegEnumValue RegEnumValueW
#define RegDeleteValue RegDeleteValueW
#else
#define RegOpenKey RegOpenKeyA
#define RegOpenKeyEx RegOpenKeyExA
#define RegCreateKey RegCreateKeyA
#define RegCreateKeyEx RegCreateKeyExA
#define RegDeleteKey RegDeleteKeyA
#define RegEnumKey RegEnumKeyA
#define RegEnumKeyEx RegEnumKeyExA
#define RegQueryInfoKey RegQueryInfoKeyA
#define RegQueryValue RegQueryValueA
#define RegQueryValueEx RegQueryValueExA
#define RegSetValue RegSetValueA
#define RegSetValueEx RegSetValueExA
#define RegEnumValue RegEnumValueA
#define RegDeleteValue RegDeleteValueA
#endif
