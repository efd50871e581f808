/*
 * The synthesizer's SysEx protocol: the frame F0 07 21 01 command payload F7, the command
 * bytes, the 7-bit packing of payloads, the frame builders every request goes through, and
 * the transaction record of the SysEx transport library.
 */
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include "zelblock.h"

enum SysexCommand : BYTE {
    SX_READ_HEADER = 0x01,
    SX_READ_DATA = 0x02,
    SX_WRITE_OBJECT = 0x03,
    SX_DELETE_OBJECT = 0x04,
    SX_SAMPLE_DATA = 0x05,
    SX_WRITE_ALIAS = 0x06,
    SX_DELETE_SAMPLE = 0x07,
    SX_VERSION = 0x0A,
    SX_CONFIGURATION = 0x0B,
    SX_FREE_MEMORY = 0x0C,
    SX_RESET = 0x0D,
    SX_SET_SAMPLE_RATE = 0x0E,
};

#define SYSEX_FRAME_HEAD 5 /* F0 07 21 01 command */
#define SYSEX_BUFFER_SIZE 4100
#define SYSEX_TIMED_OUT 0x8000

/* What the caller of _SendRecvSysex@16 passes: it owns the record and its buffers. */
typedef struct SysexTransaction {
    WORD expected;      /* reply buffers to queue and replies to wait for */
    WORD received;      /* replies counted so far, written by the transport */
    HMIDIIN input;      /* the synthesizer's open MIDI-in device */
    LPMIDIHDR headers;  /* expected MIDIHDR records */
} SysexTransaction;

/* Packed size of n bytes: ceil(8n / 7). */
inline DWORD Pack7Size(DWORD n) {
    return (8 * n + 6) / 7;
}

/* Packs n bytes seven bits to the byte, most significant bit first; returns the bytes written. */
inline DWORD Pack7(const BYTE* source, DWORD n, BYTE* dest) {
    DWORD out = 0;
    for (DWORD g = 0; g < n; g += 7) {
        DWORD len = n - g < 7 ? n - g : 7;
        const BYTE* b = source + g;
        for (DWORD i = 0; i <= len; ++i) {
            unsigned high = i > 0 ? (unsigned)b[i - 1] << (7 - i) : 0;
            unsigned low = i < len ? (unsigned)b[i] >> (i + 1) : 0;
            dest[out++] = (BYTE)((high | low) & 0x7F);
        }
    }
    return out;
}

/* Rebuilds up to wanted bytes from packedCount packed bytes; stops at whichever ends first
   and leaves the rest of dest untouched. Returns the bytes rebuilt. */
inline DWORD Unpack7(const BYTE* packed, DWORD packedCount, BYTE* dest, DWORD wanted) {
    DWORD out = 0;
    for (DWORD g = 0; g < packedCount && out < wanted; g += 8) {
        DWORD len = packedCount - g < 8 ? packedCount - g : 8;
        const BYTE* in = packed + g;
        for (DWORD k = 0; k + 1 < len && out < wanted; ++k)
            dest[out++] = (BYTE)(in[k] << (k + 1) | (in[k + 1] & 0x7F) >> (6 - k));
    }
    return out;
}

/* Builds a whole frame around a record into dest (which holds at least Pack7Size(n) + 6
   bytes) and returns its length. */
inline DWORD BuildSysexFrame(BYTE command, const void* record, DWORD n, BYTE* dest) {
    dest[0] = 0xF0;
    dest[1] = 0x07;
    dest[2] = 0x21;
    dest[3] = 0x01;
    dest[4] = command;
    DWORD packed = record && n ? Pack7((const BYTE*)record, n, dest + SYSEX_FRAME_HEAD) : 0;
    dest[SYSEX_FRAME_HEAD + packed] = 0xF7;
    return packed + SYSEX_FRAME_HEAD + 1;
}

/* The record of a read request: type, 0, id, zeros up to its length (22 to 532 bytes). */
inline DWORD BuildObjectRequest(BYTE command, BYTE type, WORD id, DWORD length, BYTE* dest) {
    BYTE record[532] = {};
    if (length > sizeof record) length = sizeof record;
    record[0] = type;
    record[2] = (BYTE)id;
    record[3] = (BYTE)(id >> 8);
    return BuildSysexFrame(command, record, length, dest);
}
