/* The Windows 95 virtual machine manager as a dynamically loaded virtual device sees it: the
 * device descriptor block, the register frames of control calls and API calls, the system
 * heap, physical-to-linear mapping, port I/O, the shell's message boxes and the byte, word and
 * dword accessors through which a device reaches linear memory. */
#pragma once
#include <windef.h>

/* The stand-in exports every service named here. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

typedef DWORD HVM;
typedef DWORD DEVNODE;
typedef DWORD CONFIGRET;

/* Carry flag in an EFlags image. */
#define CF_MASK 0x00000001

/* System control messages. */
#define SYS_DYNAMIC_DEVICE_INIT 0x1B
#define SYS_DYNAMIC_DEVICE_EXIT 0x1C
#define PNP_NEW_DEVNODE 0x22

/* Registers of a control call: message in EAX, its parameter in EBX; the device answers in
 * EAX and the carry flag. */
typedef struct VXD_CONTROL_REGS {
    DWORD EAX, EBX, ECX, EDX, ESI, EDI;
    DWORD EFlags;
} VXD_CONTROL_REGS;

/* A caller's client register frame. V86Mode tells how ES is to be read: as a real-mode
 * segment or as a protected-mode selector. */
typedef struct CLIENT_REGS {
    DWORD Client_EAX, Client_EBX, Client_ECX, Client_EDX;
    WORD Client_ES;
    DWORD Client_EFlags;
    BOOL V86Mode;
} CLIENT_REGS;

typedef void (*VXD_CONTROL_PROC)(VXD_CONTROL_REGS* regs);
typedef void (*VXD_API_PROC)(HVM vm, CLIENT_REGS* client);

/* Device descriptor block. */
typedef struct VXD_DESC_BLOCK {
    DWORD DDB_Next;
    WORD DDB_SDK_Version;
    WORD DDB_Req_Device_Number;
    BYTE DDB_Dev_Major_Version;
    BYTE DDB_Dev_Minor_Version;
    WORD DDB_Flags;
    BYTE DDB_Name[8];
    DWORD DDB_Init_Order;
    VXD_CONTROL_PROC DDB_Control_Proc;
    VXD_API_PROC DDB_V86_API_Proc;
    VXD_API_PROC DDB_PM_API_Proc;
    void* DDB_V86_API_CSIP;
    void* DDB_PM_API_CSIP;
    void* DDB_Reference_Data;
    void* DDB_Service_Table_Ptr;
    DWORD DDB_Service_Table_Size;
    void* DDB_Win32_Service_Table;
} VXD_DESC_BLOCK;

#define DDK_VERSION 0x0400
#define UNDEFINED_INIT_ORDER 0x80000000

/* System heap. */
#define HEAPZEROINIT 0x00000001
#define HEAPSWAP 0x00000200
void* _HeapAllocate(DWORD bytes, DWORD flags);
DWORD _HeapFree(void* block, DWORD flags);

/* Physical memory below 1 MB seen through a system linear alias; 0xFFFFFFFF on failure. */
DWORD _MapPhysToLinear(DWORD physical, DWORD bytes, DWORD flags);

/* Linear memory. A device never dereferences a linear address; it reads and writes it here. */
BYTE Vmm_Read8(DWORD linear);
WORD Vmm_Read16(DWORD linear);
DWORD Vmm_Read32(DWORD linear);
void Vmm_Write8(DWORD linear, BYTE value);
void Vmm_Write16(DWORD linear, WORD value);
void Vmm_Write32(DWORD linear, DWORD value);

/* Port I/O on the machine's bus. */
BYTE _inp(WORD port);
void _outp(WORD port, BYTE value);

char* _lstrcpyn(char* dest, const char* source, DWORD count);

HVM Get_Sys_VM_Handle(void);

/* Flat address of a client's ES:BX: segment * 16 + offset in V86 mode, selector base +
 * offset in protected mode; 0xFFFFFFFF for an unknown selector. */
DWORD Map_Flat_ES_BX(const CLIENT_REGS* client);

#define MB_OK_FLAGS 0x00000000
typedef void (*SHELL_MESSAGE_CALLBACK)(DWORD response, DWORD refData);
/* Queues a message box for the virtual machine; returns a handle, 0 on failure. */
DWORD SHELL_Message(HVM vm, DWORD flags, const char* message, const char* caption,
                    SHELL_MESSAGE_CALLBACK callback, DWORD refData);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop
