/* kernel32: files, folders, paths, drives and the file search. */
#pragma once
#include <windef.h>
#include <zel/winbase_core.h>

#ifndef FILE_ATTRIBUTE_READONLY
/* The guard tests only FILE_ATTRIBUTE_READONLY but covers the whole group, so a header that
   defines that one name earlier must supply the others too. */
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#endif

/* These are alternatives, not bits to combine. CREATE_NEW fails if the file exists, OPEN_EXISTING
   and TRUNCATE_EXISTING fail if it does not, and CREATE_ALWAYS discards old contents. */
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

/* The flags sit in the top byte, clear of the FILE_ATTRIBUTE_ bits, because both travel in
   dwFlagsAndAttributes: delete-on-close plus temporary is 0x04000000 | 0x100 = 0x04000100. */
#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_OVERLAPPED 0x40000000
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_FLAG_POSIX_SEMANTICS 0x01000000

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

/* This is also a legal low half of a position, such as 0x1FFFFFFFF. A caller that uses the high
   half must check GetLastError before it treats the value as a failure. */
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
/* All bits are set, so a failed query also passes a test such as "& FILE_ATTRIBUTE_DIRECTORY".
   Compare with this value before testing single bits. */
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003
#define FILE_TYPE_REMOTE 0x8000

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

/* OpenFile and the 16-bit style file calls. */
#define OFS_MAXPATHNAME 128
/* Access is a two-bit field and sharing a field under mask 0x70, so extract and compare them. For
   0x42, & 3 gives 2 (OF_READWRITE) and & 0x70 gives 0x40 (OF_SHARE_DENY_NONE). The zero values
   cannot be found with a bit test. */
#define OF_READ 0x00000000
#define OF_WRITE 0x00000001
#define OF_READWRITE 0x00000002
#define OF_SHARE_COMPAT 0x00000000
#define OF_SHARE_EXCLUSIVE 0x00000010
#define OF_SHARE_DENY_WRITE 0x00000020
#define OF_SHARE_DENY_READ 0x00000030
#define OF_SHARE_DENY_NONE 0x00000040
/* From here on each value is a single bit that can be added to an access and a sharing mode, as in
   OF_CREATE | OF_WRITE = 0x1001. */
#define OF_PARSE 0x00000100
#define OF_DELETE 0x00000200
#define OF_VERIFY 0x00000400
#define OF_CANCEL 0x00000800
#define OF_CREATE 0x00001000
#define OF_PROMPT 0x00002000
#define OF_EXIST 0x00004000
#define OF_REOPEN 0x00008000

typedef struct _OFSTRUCT {
    /* Holds the record's size in one byte. The size is 8 + OFS_MAXPATHNAME = 136, so a path array
       of 248 or more would no longer fit the count. */
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT, *POFSTRUCT;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    /* The high half comes first, the reverse of FILETIME, so the pair cannot be read as one
       little-endian 64-bit integer. Combine it as (High << 32) | Low: 5 GiB is High 1, Low
       0x40000000. */
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    /* Holds the bare name of the match without its folder; the caller must join it to the search
       path before opening the file. */
    CHAR cFileName[MAX_PATH];
    /* An 8.3 name needs at most 12 characters and a terminator, so it fits. The field is empty
       when the file has no separate short name. */
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

/* Matches the A record up to dwReserved1, but the name arrays differ in element size, so a pointer
   to one record must not be cast to the other. */
typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

/* Has the same fields in the same order as the start of both find-data records, up to
   nFileSizeLow, but carries no name. */
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

typedef enum _GET_FILEEX_INFO_LEVELS {
    GetFileExInfoStandard,
    /* An upper bound (1), not a level that can be requested. The one real level is 0, for which
       lpFileInformation must point to a WIN32_FILE_ATTRIBUTE_DATA. */
    GetFileExMaxInfoLevel
} GET_FILEEX_INFO_LEVELS;

typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    /* The two index halves together with dwVolumeSerialNumber identify a file, so two open handles
       refer to the same file when all three values match. */
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *PBY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

ZEL_BEGIN_DECLS
ZEL_API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                  DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                  HANDLE hTemplateFile);
ZEL_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                  DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                  HANDLE hTemplateFile);
/* On a synchronous read, TRUE with a count of zero means end of file, so a read loop must test the
   count as well as the result. lpNumberOfBytesRead may be null only when lpOverlapped is not. */
ZEL_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                             LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
ZEL_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                              LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
/* With a non-null lpDistanceToMoveHigh the two halves form one signed 64-bit distance, and the
   high half is overwritten with the new position's. To step back one byte both halves must be -1;
   a high half of 0 would mean forward by 4294967295. */
ZEL_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                    DWORD dwMoveMethod);
ZEL_API BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                     PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod);
ZEL_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
ZEL_API BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
/* Cuts or extends the file at the current file pointer, so the pointer has to be moved to the
   wanted length first. */
ZEL_API BOOL WINAPI SetEndOfFile(HANDLE hFile);
ZEL_API BOOL WINAPI FlushFileBuffers(HANDLE hFile);
ZEL_API BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime,
                                LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime);
/* A null time pointer leaves that time unchanged, so one of the three can be set alone. */
ZEL_API BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime,
                                const FILETIME* lpLastAccessTime, const FILETIME* lpLastWriteTime);
ZEL_API DWORD WINAPI GetFileType(HANDLE hFile);
ZEL_API BOOL WINAPI GetFileInformationByHandle(HANDLE hFile,
                                               LPBY_HANDLE_FILE_INFORMATION lpFileInformation);

ZEL_API BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
ZEL_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
ZEL_API BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
ZEL_API BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                              BOOL bFailIfExists);
ZEL_API BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
ZEL_API BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
ZEL_API BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
ZEL_API BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
/* Creates only the last component of the path; the parent folders must exist already. */
ZEL_API BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
ZEL_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName,
                                     LPSECURITY_ATTRIBUTES lpSecurityAttributes);
ZEL_API BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName);
ZEL_API BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);
ZEL_API DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);
ZEL_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
ZEL_API BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
ZEL_API BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
ZEL_API BOOL WINAPI GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                         LPVOID lpFileInformation);
ZEL_API BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                         LPVOID lpFileInformation);

/* Opens the search and also delivers the first match, so a loop must handle the record before it
   calls FindNextFile. The handle is released with FindClose, not CloseHandle. */
ZEL_API HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
ZEL_API HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
/* FALSE with ERROR_NO_MORE_FILES is the normal end of the search; another error code means that
   the search broke off. */
ZEL_API BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
ZEL_API BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
ZEL_API BOOL WINAPI FindClose(HANDLE hFindFile);

/* On success the result excludes the terminator; if the buffer is too small it is the size needed,
   terminator included. For "C:\a", a buffer of 5 gives 4 and a buffer of 4 gives 5, so success is
   a nonzero result below the size. lpFilePart points into lpBuffer and lives only as long as it. */
ZEL_API DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                                      LPSTR* lpFilePart);
ZEL_API DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                                      LPWSTR* lpFilePart);
/* Here the buffer comes before its size, the reverse of GetFullPathName. */
ZEL_API DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);
ZEL_API DWORD WINAPI GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer);
ZEL_API DWORD WINAPI GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer);
ZEL_API DWORD WINAPI GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer);
ZEL_API DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
ZEL_API DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
ZEL_API BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName);
ZEL_API BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName);
ZEL_API DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
ZEL_API DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
/* With uUnique zero it picks an unused name and creates the empty file; with another value it only
   builds the name. No size is passed, so lpTempFileName must have room for MAX_PATH characters. */
ZEL_API UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                     LPSTR lpTempFileName);
ZEL_API UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                     LPWSTR lpTempFileName);
/* Free bytes are the product of the first three results, and must be multiplied in 64 bits: 8
   sectors * 512 bytes * 2000000 clusters = 8192000000, which overflows a DWORD. */
ZEL_API BOOL WINAPI GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                      LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                      LPDWORD lpTotalNumberOfClusters);
ZEL_API BOOL WINAPI GetDiskFreeSpaceW(LPCWSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                      LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                      LPDWORD lpTotalNumberOfClusters);
ZEL_API BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName,
                                        PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                        PULARGE_INTEGER lpTotalNumberOfBytes,
                                        PULARGE_INTEGER lpTotalNumberOfFreeBytes);
ZEL_API BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName,
                                        PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                        PULARGE_INTEGER lpTotalNumberOfBytes,
                                        PULARGE_INTEGER lpTotalNumberOfFreeBytes);
ZEL_API UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName);
ZEL_API UINT WINAPI GetDriveTypeW(LPCWSTR lpRootPathName);
/* Bit 0 stands for A:, bit 1 for B: and so on, so 0x0C means that C: and D: exist. */
ZEL_API DWORD WINAPI GetLogicalDrives(void);

ZEL_API HFILE WINAPI OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle);
ZEL_API HFILE WINAPI _lopen(LPCSTR lpPathName, int iReadWrite);
ZEL_API HFILE WINAPI _lcreat(LPCSTR lpPathName, int iAttribute);
ZEL_API HFILE WINAPI _lclose(HFILE hFile);
/* Failure is HFILE_ERROR (-1) seen through an unsigned type, 0xFFFFFFFF, so a "< 0" test cannot
   catch it. */
ZEL_API UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
ZEL_API UINT WINAPI _lwrite(HFILE hFile, LPCCH lpBuffer, UINT uBytes);
ZEL_API LONG WINAPI _llseek(HFILE hFile, LONG lOffset, int iOrigin);

/* MSVC code gets these two from the C run-time's stdlib.h; they live here because the C
   library of this host has no such functions. */
#define _MAX_PATH 260
/* Room for a letter, a colon and the terminator. Like the other limits here, it counts the
   terminator. */
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256
/* "C:\dir\file.txt" splits into "C:", "\dir\", "file" and ".txt": the separators stay with their
   parts. No sizes are passed, so the buffers should have the _MAX_ lengths above. */
ZEL_API void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
ZEL_API void _makepath(char* path, const char* drive, const char* dir, const char* fname,
                       const char* ext);
ZEL_END_DECLS

#ifdef UNICODE
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAW LPWIN32_FIND_DATA;
/* These macros replace the bare word wherever it appears, class members included. Files that share
   a class with a method of such a name must agree on UNICODE, or they will see differently named
   methods. */
#define CreateFile CreateFileW
#define DeleteFile DeleteFileW
#define CopyFile CopyFileW
#define MoveFile MoveFileW
#define MoveFileEx MoveFileExW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define GetFileAttributes GetFileAttributesW
#define SetFileAttributes SetFileAttributesW
#define GetFileAttributesEx GetFileAttributesExW
#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW
#define GetFullPathName GetFullPathNameW
#define GetShortPathName GetShortPathNameW
#define GetLongPathName GetLongPathNameW
#define GetCurrentDirectory GetCurrentDirectoryW
#define SetCurrentDirectory SetCurrentDirectoryW
#define GetTempPath GetTempPathW
#define GetTempFileName GetTempFileNameW
#define GetDiskFreeSpace GetDiskFreeSpaceW
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExW
#define GetDriveType GetDriveTypeW
#else
/* Must offer the same generic names as the UNICODE branch, so a new A/W pair needs a line in both.
   OpenFile and the _l functions have no line because they exist only with narrow strings. */
typedef WIN32_FIND_DATAA WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAA LPWIN32_FIND_DATA;
#define CreateFile CreateFileA
#define DeleteFile DeleteFileA
#define CopyFile CopyFileA
#define MoveFile MoveFileA
#define MoveFileEx MoveFileExA
#define CreateDirectory CreateDirectoryA
#define RemoveDirectory RemoveDirectoryA
#define GetFileAttributes GetFileAttributesA
#define SetFileAttributes SetFileAttributesA
#define GetFileAttributesEx GetFileAttributesExA
#define FindFirstFile FindFirstFileA
#define FindNextFile FindNextFileA
#define GetFullPathName GetFullPathNameA
#define GetShortPathName GetShortPathNameA
#define GetLongPathName GetLongPathNameA
#define GetCurrentDirectory GetCurrentDirectoryA
#define SetCurrentDirectory SetCurrentDirectoryA
#define GetTempPath GetTempPathA
#define GetTempFileName GetTempFileNameA
#define GetDiskFreeSpace GetDiskFreeSpaceA
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExA
#define GetDriveType GetDriveTypeA
#endif
