/* implode: the compression kit whose "implode" format the skin bitmaps are stored in. One call
   compresses or decompresses one complete stream; the data comes and goes through the caller's
   read and write callbacks, and all working state lives in the caller's work buffer. */
#pragma once
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Literal modes (first byte of a stream). */
#define CMP_BINARY 0 /* literals stored as 8 raw bits */
#define CMP_ASCII 1  /* literals coded with the fixed literal table */

/* Results of implode and explode. */
#define CMP_NO_ERROR 0
#define CMP_INVALID_DICTSIZE 1
#define CMP_INVALID_MODE 2
#define CMP_BAD_DATA 3
#define CMP_ABORT 4

/* Sizes of the work buffers the caller provides. */
#define CMP_BUFFER_SIZE 36312
#define EXP_BUFFER_SIZE 12596

/* Read: fill buf with at most *size bytes; returns the count, 0 at the end of the input.
   Write: take *size bytes from buf. */
typedef unsigned int (*IMPLODE_READ)(char* buf, unsigned int* size, void* param);
typedef void (*IMPLODE_WRITE)(char* buf, unsigned int* size, void* param);

/* Compresses the whole input into one stream; dictSize is 1024, 2048 or 4096 bytes and type
   CMP_BINARY or CMP_ASCII. The work buffer holds CMP_BUFFER_SIZE bytes. */
ZEL_API unsigned int implode(IMPLODE_READ read, IMPLODE_WRITE write, char* workBuf, void* param,
                             unsigned int* type, unsigned int* dictSize);
/* Decompresses one stream up to its end code. The work buffer holds EXP_BUFFER_SIZE bytes. */
ZEL_API unsigned int explode(IMPLODE_READ read, IMPLODE_WRITE write, char* workBuf, void* param);

#ifdef __cplusplus
}
#endif
