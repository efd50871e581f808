/* Base types with their Windows widths on an LP64 host. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#define ZEL_API __attribute__((visibility("default")))
#ifdef __cplusplus
#define ZEL_EXTERN_C extern "C"
/* Opens a brace that ZEL_END_DECLS must close in the same header. Declarations between them get C
   linkage, so C and C++ callers link to the same unmangled names. */
#define ZEL_BEGIN_DECLS extern "C" {
#define ZEL_END_DECLS }
#else
#define ZEL_EXTERN_C
#define ZEL_BEGIN_DECLS
#define ZEL_END_DECLS
#endif

/* Calling conventions do not exist on this target; the names stay for the source. */
#define WINAPI
#define APIENTRY
#define CALLBACK
#define PASCAL
#define CDECL
#define __stdcall
#define __cdecl
#define _stdcall
#define _cdecl
#define FAR
#define NEAR
#define far
#define near
#define CONST const
#define IN
#define OUT
#define OPTIONAL
#define UNALIGNED

/* __declspec(x) maps onto the matching attribute; unknown ones must be added here. */
#define __declspec(x) __zel_declspec_##x
#define __zel_declspec_dllexport __attribute__((visibility("default")))
/* Import and export are the same here: ELF has no import marking, so one declaration can serve
   both the library and its users. */
#define __zel_declspec_dllimport __attribute__((visibility("default")))
/* __thread variables need a constant initializer, and inside a function they must also be static
   or extern. */
#define __zel_declspec_thread __thread
#define __zel_declspec_noreturn __attribute__((noreturn))
#define __zel_declspec_novtable
/* Weak definitions let several object files define the same variable, and the linker keeps one of
   them. */
#define __zel_declspec_selectany __attribute__((weak))
/* No prologue or epilogue is generated, so the body must be assembly that does its own return. */
#define __zel_declspec_naked __attribute__((naked))
#define __zel_declspec_noinline __attribute__((noinline))
#define __zel_declspec_uuid(x)
/* __declspec(align(8)) pastes the prefix onto "align" only, giving __zel_declspec_align(8), which
   is then expanded as this macro. */
#define __zel_declspec_align(n) __attribute__((aligned(n)))

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef short SHORT;
typedef unsigned short USHORT;
/* A plain long has 64 bits on LP64, so LONG and ULONG take fixed 32-bit types. Structure layouts
   and the sign tests on status codes depend on that width. */
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONG64;
typedef uint64_t ULONG64;
typedef uint64_t DWORD64;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int32_t LONG32;
typedef uint32_t ULONG32;
typedef uint32_t DWORD32;
typedef int64_t INT64;
typedef uint64_t UINT64;
/* The _PTR types follow the pointer width, 64 bits here. A pointer kept in a LONG or ULONG instead
   would lose its upper half. */
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;
typedef uint8_t BOOLEAN;
typedef BOOLEAN* PBOOLEAN;
typedef float FLOAT;
typedef double DOUBLE;
#ifdef __cplusplus
/* wchar_t is usually 32 bits wide on LP64 hosts, so wide text uses 16-bit units, and literals need
   the u prefix, not L. In C++ char16_t is a type of its own, so overloads can tell WCHAR from
   USHORT. */
typedef char16_t WCHAR;
#else
typedef uint16_t WCHAR;
#endif
typedef WCHAR* PWCHAR;
typedef WCHAR* LPWCH;
typedef CHAR* PCHAR;
typedef CHAR* LPCH;
typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* LPCWCH;
typedef const CHAR* LPCCH;
typedef LONG* PLONG;
typedef ULONG* PULONG;
typedef SHORT* PSHORT;
typedef USHORT* PUSHORT;
typedef UCHAR* PUCHAR;
typedef LONGLONG* PLONGLONG;
typedef ULONGLONG* PULONGLONG;
typedef ULONG_PTR* PULONG_PTR;
typedef SIZE_T* PSIZE_T;
/* Failure codes have the top bit set and test as negative, which works only while this type is
   signed and exactly 32 bits wide. */
typedef LONG HRESULT;
typedef LONG NTSTATUS;
typedef DWORD_PTR* PDWORD_PTR;
typedef ULONG LCID;
typedef unsigned short LANGID;
typedef LONG SCODE;

#ifdef UNICODE
typedef WCHAR TCHAR;
typedef WCHAR TBYTE;
#define __TEXT(quote) u##quote
#else
typedef char TCHAR;
typedef unsigned char TBYTE;
#define __TEXT(quote) quote
#endif
/* The extra step expands a macro argument before the prefix is pasted. With NAME defined as "x",
   TEXT(NAME) gives u"x" in a UNICODE build, while __TEXT(NAME) would give the unknown token uNAME. */
#define TEXT(quote) __TEXT(quote)
typedef TCHAR* PTCHAR;
typedef TCHAR* LPTSTR;
typedef TCHAR* PTSTR;
typedef const TCHAR* LPCTSTR;
typedef const TCHAR* PCTSTR;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
/* Each handle name becomes a pointer to its own struct type, so C++ rejects one kind of handle
   where another is expected. The struct only serves to make the type distinct. */
#define DECLARE_HANDLE(name) \
    struct name##__ {        \
        int unused;          \
    };                       \
    typedef struct name##__* name

/* The two halves overlay the 64-bit value, low half first, which matches a little-endian host.
   QuadPart = -1 reads back as LowPart 0xFFFFFFFF and HighPart -1; HighPart is signed because it
   carries the sign. */
typedef union _LARGE_INTEGER {
    struct {
        ULONG LowPart;
        LONG HighPart;
    };
    /* Names the same bytes again for code that writes u.LowPart because it avoids anonymous
       structs. */
    struct {
        ULONG LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
    struct {
        ULONG LowPart;
        ULONG HighPart;
    };
    struct {
        ULONG LowPart;
        ULONG HighPart;
    } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

/* The link is embedded in the record it chains, and CONTAINING_RECORD leads from the link back to
   the record. Such lists are circular: an empty list head points to itself in both directions, so
   a null link does not mark the end. */
typedef struct _LIST_ENTRY {
    struct _LIST_ENTRY* Flink;
    struct _LIST_ENTRY* Blink;
} LIST_ENTRY, *PLIST_ENTRY;

/* The sublanguage goes above the ten bits of the primary language: LANG_ENGLISH with
   SUBLANG_ENGLISH_US gives (1 << 10) | 9 = 0x409. PRIMARYLANGID and SUBLANGID take it apart again
   into 9 and 1. */
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
/* The sort order fills the high word, so with SORT_DEFAULT the locale has the same number as its
   language. LOCALE_USER_DEFAULT is therefore 0x400 and LOCALE_SYSTEM_DEFAULT 0x800. */
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define SORT_DEFAULT 0x0
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
#define LANG_SYSTEM_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)
#define LOCALE_USER_DEFAULT MAKELCID(LANG_USER_DEFAULT, SORT_DEFAULT)
#define LOCALE_SYSTEM_DEFAULT MAKELCID(LANG_SYSTEM_DEFAULT, SORT_DEFAULT)

#define FIELD_OFFSET(type, field) ((LONG)offsetof(type, field))
/* The record that holds `field` at `address`, found with offsetof (taking the field's address
   through a null pointer would be undefined). */
#define CONTAINING_RECORD(address, type, field) \
    ((type*)((PCHAR)(address) - offsetof(type, field)))
#define UNREFERENCED_PARAMETER(P) ((void)(P))
/* Works on real arrays only. Given a pointer to 4-byte elements it compiles and yields 8 / 4 = 2,
   whatever the length of the data. */
#define ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))
#define RTL_NUMBER_OF(a) ARRAYSIZE(a)

/* Access rights shared by objects of every kind. */
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
/* Equals DELETE, READ_CONTROL, WRITE_DAC and WRITE_OWNER together; STANDARD_RIGHTS_ALL adds
   SYNCHRONIZE. */
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define SPECIFIC_RIGHTS_ALL 0x0000FFFFL
#define MAXIMUM_ALLOWED 0x02000000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L

/* File access rights and sharing. */
#define FILE_READ_DATA 0x0001
/* Files and directories share these bits, so 0x0001 means reading data or listing entries
   depending on what the handle refers to. */
#define FILE_LIST_DIRECTORY 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_ADD_FILE 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_READ_EA 0x0008
#define FILE_WRITE_EA 0x0010
#define FILE_EXECUTE 0x0020
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100
#define FILE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1FF)
/* Expands to 0x120089. It shares READ_CONTROL and SYNCHRONIZE with the write set (0x120116) and
   the execute set (0x1200A0), so a non-zero AND with one of these sets does not prove that kind of
   access. */
#define FILE_GENERIC_READ \
    (STANDARD_RIGHTS_READ | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA | SYNCHRONIZE)
#define FILE_GENERIC_WRITE                                                             \
    (STANDARD_RIGHTS_WRITE | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | \
     FILE_APPEND_DATA | SYNCHRONIZE)
#define FILE_GENERIC_EXECUTE \
    (STANDARD_RIGHTS_EXECUTE | FILE_READ_ATTRIBUTES | FILE_EXECUTE | SYNCHRONIZE)
/* These bits say what other opens may do at the same time; a share mode of 0 lets no one else open
   the file. */
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
