/*
 * Result codes and records of the synth-bank API, shared with the patch editor.
 */
#pragma once
#include <windows.h>

#define ZELCOM_OK 0
#define ZELCOM_ERR_NO_MEMORY 2
#define ZELCOM_ERR_NO_SAMPLE_SLOT 5
#define ZELCOM_ERR_NOT_EXTERNAL 6
#define ZELCOM_ERR_SAMPLE_RAM 8
#define ZELCOM_ERR_SAMPLE_SEND 9
#define ZELCOM_ERR_NO_KEYMAP_SLOT 10
#define ZELCOM_ERR_KEYMAP_SEND 12
#define ZELCOM_ERR_PROGRAM_SEND 13
#define ZELCOM_ERR_BANK_OPEN 111
#define ZELCOM_ERR_BANK_SAVE 112
#define ZELCOM_ERR_BANK_UPLOAD 113
#define ZELCOM_ERR_BAD_SYNTH 114
#define ZELCOM_ERR_BAD_BANK 115
#define ZELCOM_ERR_NO_FILE 116
#define ZELCOM_ERR_NOT_BANK_FILE 117
#define ZELCOM_ERR_READ 118
#define ZELCOM_ERR_NO_PROGRAM 134
#define ZELCOM_ERR_NULL_BUFFER 135
#define ZELCOM_ERR_NO_KEYMAP 136
#define ZELCOM_ERR_NO_SAMPLE_HDR 137
#define ZELCOM_ERR_SEND 138
#define ZELCOM_ERR_PATCH_RAM 139
#define ZELCOM_ERR_SAMPLE_RAM_ALL 140

/* Why a WAV file cannot be downloaded (_ZelcomIsSampleDownloadable@12). */
enum WavReason : DWORD {
    WAV_OK = 0,
    WAV_NO_SYNTH_MEMORY = 2,
    WAV_NOT_PCM = 3,
    WAV_UNREADABLE = 6,
    WAV_BAD_RESOLUTION = 7,
    WAV_BAD_SYNTH = 114,
};

#pragma pack(push, 1)

/* The unpacked answer of SX_VERSION: firmware (major in the high byte), database, sound ROM. */
typedef struct VersionInfo {
    WORD Firmware;
    WORD Database;
    WORD SoundRom;
} VersionInfo;

/* The element of the name lists: the block's id, then its 16 name bytes as they stand. */
typedef struct NameAndId {
    WORD Id;
    char Name[16];
} NameAndId;

/* A sample id that plays another sample's data. */
typedef struct AliasRecord {
    BYTE Type; /* 5 */
    BYTE Flag; /* 0 */
    WORD AliasId;
    WORD TargetId;
} AliasRecord;

/* A sample that comes from a WAV file; FileName runs to Size - 16 bytes, zero-terminated. */
typedef struct SampleRecord {
    DWORD Size; /* 17 + length of the file name */
    WORD Id;
    BYTE Resolution;
    BYTE Channel; /* 0 mono, 1 left, 2 right */
    DWORD Rate;
    DWORD OriginalSize; /* sample frames x bits per sample */
    char FileName[1];
} SampleRecord;

#pragma pack(pop)

static_assert(sizeof(VersionInfo) == 6);
static_assert(sizeof(NameAndId) == 18);
static_assert(sizeof(AliasRecord) == 6);
static_assert(offsetof(SampleRecord, FileName) == 16);
