/* kernel32: device control and asynchronous (overlapped) I/O. */
#pragma once
#include <zel/winbase_core.h>

/* The routine gets back the same OVERLAPPED pointer that started the transfer, so a caller can
   embed that record in a larger one and recover its own state from it. */
typedef VOID(WINAPI* LPOVERLAPPED_COMPLETION_ROUTINE)(DWORD dwErrorCode,
                                                      DWORD dwNumberOfBytesTransfered,
                                                      LPOVERLAPPED lpOverlapped);

ZEL_BEGIN_DECLS

ZEL_API BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                                    DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize,
                                    LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);
/* With bWait zero, an unfinished operation gives FALSE and ERROR_IO_INCOMPLETE, which means "ask
   again", not a failed transfer. */
ZEL_API BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                                        LPDWORD lpNumberOfBytesTransferred, BOOL bWait);
ZEL_API BOOL WINAPI CancelIo(HANDLE hFile);
/* There is no byte-count result here: the count reaches lpCompletionRoutine. Buffer and OVERLAPPED
   must therefore outlive this call. */
ZEL_API BOOL WINAPI ReadFileEx(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                               LPOVERLAPPED lpOverlapped,
                               LPOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);
ZEL_API BOOL WINAPI WriteFileEx(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                LPOVERLAPPED lpOverlapped,
                                LPOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);

ZEL_END_DECLS
