/* Device control codes: how a control code packs the device type, the function, the buffer
   method and the access the caller's handle needs. */
#pragma once
#include <windef.h>

#ifndef CTL_CODE
/* The device type sits in bits 16-31, the access in 14-15, the function in 2-13 and the method in
   0-1. Nothing is masked, so a function above 0xFFF would spill into the access bits. Type 0x22
   with function 0x800, METHOD_BUFFERED and FILE_ANY_ACCESS gives 0x220000 | 0x2000 = 0x222000. */
#define CTL_CODE(DeviceType, Function, Method, Access)                                          \
    ((ULONG)(((ULONG)(DeviceType) << 16) | ((ULONG)(Access) << 14) | ((ULONG)(Function) << 2) | \
             (ULONG)(Method)))
#define DEVICE_TYPE_FROM_CTL_CODE(ctrlCode) (((DWORD)(ctrlCode & 0xffff0000)) >> 16)
#define METHOD_BUFFERED 0
#define METHOD_IN_DIRECT 1
#define METHOD_OUT_DIRECT 2
#define METHOD_NEITHER 3
#define FILE_ANY_ACCESS 0
/* This has the same value as FILE_ANY_ACCESS, so a packed code cannot show which of the two was
   written. */
#define FILE_SPECIAL_ACCESS (FILE_ANY_ACCESS)
/* Read and write are separate bits and may be ORed; both together put 0xC000 into the code. */
#define FILE_READ_ACCESS (0x0001)
#define FILE_WRITE_ACCESS (0x0002)
#endif

#ifndef FILE_DEVICE_BEEP
#define FILE_DEVICE_BEEP 0x00000001
#define FILE_DEVICE_CD_ROM 0x00000002
#define FILE_DEVICE_CONTROLLER 0x00000004
#define FILE_DEVICE_DISK 0x00000007
#define FILE_DEVICE_FILE_SYSTEM 0x00000009
#define FILE_DEVICE_KEYBOARD 0x0000000b
#define FILE_DEVICE_MIDI_IN 0x0000000d
#define FILE_DEVICE_MIDI_OUT 0x0000000e
#define FILE_DEVICE_MOUSE 0x0000000f
#define FILE_DEVICE_NULL 0x00000015
#define FILE_DEVICE_PARALLEL_PORT 0x00000016
#define FILE_DEVICE_PRINTER 0x00000018
#define FILE_DEVICE_SERIAL_PORT 0x0000001b
#define FILE_DEVICE_SCREEN 0x0000001c
#define FILE_DEVICE_SOUND 0x0000001d
#define FILE_DEVICE_UNKNOWN 0x00000022
#define FILE_DEVICE_VIDEO 0x00000023
#define FILE_DEVICE_WAVE_IN 0x00000025
#define FILE_DEVICE_WAVE_OUT 0x00000026
#endif
