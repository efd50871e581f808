/*
 * The bank file (.ZBF): a whole bank's programs, keymaps and sample headers as their blocks,
 * its aliases and the records of the samples that come from WAV files. CZelBankFile reads a
 * file of any of the three versions into a BankImage and writes a BankImage as the newest
 * version; the bank store moves images in and out of its banks.
 */
#pragma once
#include <afx.h>
#include <zelblock.h>
#include <zelcom.h>

#include <memory>
#include <vector>

#define BANK_FILE_VERSION 0x0102
#define BANK_HEADER_SIZE 264
#define OLD_BANK_HEADER_SIZE 258
#define BANK_PROGRAMS 512
#define BANK_KEYMAPS 512
#define BANK_SAMPLE_HDRS 1024
#define BANK_RECORDS 1024
#define BANK_ALIASES 1024

#pragma pack(push, 1)
typedef struct BankFileHeader {
    char Magic[32];
    char Kind[32];
    WORD Version;
    WORD Reserved1;
    WORD ProgramCount;
    WORD KeymapCount;
    WORD SampleHdrCount;
    WORD SampleCount;
    DWORD Reserved2;
    DWORD ProgramOffset;
    DWORD KeymapOffset;
    DWORD SampleHdrOffset;
    DWORD SampleOffset;
    DWORD BlockBytes;
    DWORD SampleBytes;
    char BankName[64];
    WORD RecordCount;
    DWORD RecordOffset;
    WORD AliasCount;
    DWORD AliasOffset;
    BYTE Reserved3[84];
} BankFileHeader;

/* The header of versions before 0x0102. */
typedef struct OldBankFileHeader {
    char Magic[32];
    char Kind[32];
    WORD Version;
    WORD ProgramCount;
    WORD KeymapCount;
    WORD SampleHdrCount;
    WORD SampleCount;
    DWORD ProgramOffset;
    DWORD KeymapOffset;
    DWORD SampleHdrOffset;
    DWORD SampleOffset;
    DWORD BlockBytes;
    DWORD SampleBytes;
    char BankName[64];
    WORD RecordCount;
    DWORD RecordOffset;
    BYTE Reserved[90];
} OldBankFileHeader;
#pragma pack(pop)
static_assert(sizeof(BankFileHeader) == BANK_HEADER_SIZE);
static_assert(sizeof(OldBankFileHeader) == OLD_BANK_HEADER_SIZE);
static_assert(offsetof(BankFileHeader, RecordCount) == 168 &&
              offsetof(BankFileHeader, AliasOffset) == 176);
static_assert(offsetof(OldBankFileHeader, RecordCount) == 162);

/* A bank's contents as the file holds them: blocks by id (empty = no object), aliases and
   sample records in list order. */
struct BankImage {
    WORD version = BANK_FILE_VERSION;
    std::vector<BYTE> programs[BANK_PROGRAMS];
    std::vector<BYTE> keymaps[BANK_KEYMAPS];
    std::vector<BYTE> sampleHdrs[BANK_SAMPLE_HDRS];
    std::vector<AliasRecord> aliases;
    std::vector<std::vector<BYTE>> records;
};

class CZelBankFile : public CObject {
  public:
    CZelBankFile() = default;
    ~CZelBankFile() override;

    /* Reads the file at path into image (which is emptied first): ZELCOM_OK, ZELCOM_ERR_NO_FILE,
       ZELCOM_ERR_NOT_BANK_FILE or ZELCOM_ERR_READ. Sample headers are taken below slotLimit;
       for version 0x0100 and below no records are read (see RecordFromSampleHdrName). */
    WORD Read(const char* path, BankImage& image, LONG slotLimit);

    /* Writes image at path as a version 0x0102 file: into a new file beside it that replaces
       the old one only once every byte is written, so a failed save leaves the old file as it
       was. A write error shows the framework's message for its cause; FALSE on any failure. */
    BOOL Write(const char* path, const BankImage& image, BOOL withSamples, LONG slotLimit);

    static void MakeFileHeader(const BankImage& image, BankFileHeader& header, BOOL withSamples,
                               LONG slotLimit);

    BankFileHeader header = {};
    CString path;
    CFile* file = NULL;

  private:
    DWORD ReadAt(ULONGLONG offset, void* dest, DWORD count);
    DWORD ReadFromFile(ULONGLONG offset, void* dest, DWORD count);
    void CloseFile();
    ULONGLONG length_ = 0;
    /* A window of the file's bytes that the reads are served from: the file is read in a
       few large pieces, each large enough for the largest block, into one buffer that stays
       in the processor's cache while its blocks are copied out. */
    std::unique_ptr<BYTE[]> window_;
    ULONGLONG windowStart_ = 0;
    DWORD windowSize_ = 0;
    const BYTE* View(ULONGLONG offset, DWORD count);
};

/* For a version 0x0100 file: the WAV file that a sample header's name stands for (its last
   "." part, in any case, ".wavl" or ".wavr" without the channel letter, or ".wav") and the
   channel (1 first, 2 second). FALSE when the name names no WAV file. */
BOOL RecordFromSampleHdrName(const BYTE* block, DWORD size, CString& fileName, BYTE& channel);

/* The string shown for a file error by its cause; 0 for the causes that show nothing. */
UINT BankFileErrorString(int cause);
