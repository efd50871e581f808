/* NT base definitions: status tests, counted strings and object attributes. */
#pragma once
#include <windef.h>

#define NTAPI
#define NTSYSAPI ZEL_API
#define NTKERNELAPI ZEL_API
#define NTHALAPI ZEL_API

typedef char CCHAR;
typedef short CSHORT;
typedef ULONG CLONG;
typedef CCHAR* PCCHAR;
typedef CSHORT* PCSHORT;
typedef ULONG LOGICAL;
typedef LONG KPRIORITY;
typedef LARGE_INTEGER PHYSICAL_ADDRESS, *PPHYSICAL_ADDRESS;

/* The signed comparison only checks that the top bit is clear, so informational codes pass too:
   0x40000000 satisfies both this and NT_INFORMATION, while a warning such as 0x80000005 is
   negative and fails. */
#define NT_SUCCESS(Status) (((NTSTATUS)(Status)) >= 0)
/* The top two bits hold the severity. The ULONG cast makes the shift fill with zeros, so
   0xC0000005 gives 3; a signed shift would normally give -1 and match no test. */
#define NT_INFORMATION(Status) ((((ULONG)(Status)) >> 30) == 1)
#define NT_WARNING(Status) ((((ULONG)(Status)) >> 30) == 2)
#define NT_ERROR(Status) ((((ULONG)(Status)) >> 30) == 3)

/* Counted strings: Length and MaximumLength are in bytes; Buffer need not be terminated. */
typedef struct _UNICODE_STRING {
    /* Being a USHORT byte count, this caps a string at 65535 bytes; divide by sizeof(WCHAR) for
       the number of characters. */
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

typedef struct _STRING {
    USHORT Length;
    USHORT MaximumLength;
    PCHAR Buffer;
} STRING, *PSTRING, ANSI_STRING, *PANSI_STRING, OEM_STRING, *POEM_STRING;
typedef const STRING* PCANSI_STRING;

#define UNICODE_NULL ((WCHAR)0)
#define ANSI_NULL ((CHAR)0)

/* Attributes of an object name given to an open or create. */
#define OBJ_INHERIT 0x00000002L
#define OBJ_PERMANENT 0x00000010L
#define OBJ_EXCLUSIVE 0x00000020L
#define OBJ_CASE_INSENSITIVE 0x00000040L
#define OBJ_OPENIF 0x00000080L
#define OBJ_OPENLINK 0x00000100L
#define OBJ_KERNEL_HANDLE 0x00000200L
/* The OR of the seven flags above, so a new flag must be added here too. */
#define OBJ_VALID_ATTRIBUTES 0x000003F2L

typedef struct _OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    PUNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
} OBJECT_ATTRIBUTES, *POBJECT_ATTRIBUTES;

/* Stores the name pointer without copying the string, so n must outlive the use of p. The argument
   p is evaluated six times and must have no side effects. */
#define InitializeObjectAttributes(p, n, a, r, s) \
    do {                                          \
        (p)->Length = sizeof(OBJECT_ATTRIBUTES);  \
        (p)->RootDirectory = (r);                 \
        (p)->Attributes = (a);                    \
        (p)->ObjectName = (n);                    \
        (p)->SecurityDescriptor = (s);            \
        (p)->SecurityQualityOfService = NULL;     \
    } while (0)

typedef struct _SINGLE_LIST_ENTRY {
    struct _SINGLE_LIST_ENTRY* Next;
} SINGLE_LIST_ENTRY, *PSINGLE_LIST_ENTRY;

typedef LIST_ENTRY* PRLIST_ENTRY;
