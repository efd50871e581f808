/*
 * CZelBank: one bank in memory, the synth bank that mirrors a synthesizer or the scratch bank
 * that lives only on the PC. Up to 512 programs, 512 keymaps and 1024 sample headers, each kept
 * as the block the synthesizer stores and indexed by id, plus the packed lists of sample
 * records (samples that come from WAV files) and aliases (sample ids that play another's data).
 */
#pragma once
#include <afx.h>
#include <zelblock.h>
#include <zelcom.h>

#define BANK_PROGRAM_SLOTS 512
#define BANK_KEYMAP_SLOTS 512
#define BANK_SAMPLE_SLOTS 1024
#define BANK_LIST_SLOTS 1024 /* records and aliases */
#define BANK_FIRST_FREE_KEYMAP 130
#define BANK_FIRST_FREE_SAMPLE 330
#define BANK_ROM_SAMPLES 330

/* The ROM samples' rate in Hz and original size (0 for an unused or non-ROM id). */
DWORD RomSampleRate(DWORD id);
DWORD RomSampleSize(DWORD id);

class CZelBank : public CObject {
  public:
    CZelBank();
    ~CZelBank() override;
    CZelBank(const CZelBank&) = delete;
    CZelBank& operator=(const CZelBank&) = delete;

    void Clear();

    /* Objects. Replace stores a private copy of the block (length field + 22 bytes) at id;
       an id outside the kind's range is ignored. */
    void ReplaceProgram(WORD id, const BYTE* block);
    void ReplaceKeymap(WORD id, const BYTE* block);
    void ReplaceSampleHdr(WORD id, const BYTE* block);
    void DeleteProgram(WORD id);
    void DeleteKeymap(WORD id);
    void DeleteSampleHdr(WORD id, BOOL withAlias);

    /* The block of a kind (OBJECT_KEYMAP, OBJECT_SAMPLE_HDR, OBJECT_PROGRAM) at id and its size;
       NULL and 0 for an empty or out-of-range id. */
    const BYTE* Object(BYTE type, DWORD id) const;
    WORD ObjectSize(BYTE type, DWORD id) const;

    /* Aliases and sample records. */
    void AddAlias(const AliasRecord* alias);
    void AddSampleRecord(const char* path, WORD id, BYTE channel); /* reads the WAV file's format */
    void AppendRecord(const SampleRecord* record, WORD id);        /* a copy carrying id */
    void DeleteSampleRecord(WORD id);
    BOOL ResolveAlias(WORD id, WORD* target) const;
    WORD Resolved(WORD id) const; /* the alias target, or id itself */
    BOOL IsExternal(WORD id) const;
    int RecordIndex(WORD id) const;
    int FindRecord(const char* fileName, BYTE channel) const;
    const SampleRecord* Record(WORD id) const; /* of the resolved id, or NULL */

    /* Name lists: one element per present object in ascending id order; the count. */
    WORD ListProgramNames(NameAndId* list) const;
    WORD ListKeymapNames(NameAndId* list) const;
    WORD ListSampleNames(NameAndId* list) const;

    /* Free slots: the preferred id when empty, else the first empty id of the free range;
       0xFFFF when none. */
    WORD FindFreeKeymapSlot(WORD preferred) const;
    WORD FindFreeSampleSlot(WORD preferred) const;

    /* How many keymap elements name the sample header id, and how many play the sample id
       (both sides resolved through the aliases). */
    DWORD SampleHdrUsageCount(WORD id) const;
    DWORD SampleUsageCount(WORD id) const;

    void CopyFrom(const CZelBank& other);
    WORD CopyProgramFrom(const CZelBank& source, BYTE* program, DWORD size);
    BOOL FindSameSampleHdr(const CZelBank& source, WORD id, WORD* found) const;
    BOOL HoldsSameObject(const BYTE* block, DWORD size, WORD id) const;

    /* Sums over the bank, for the bank file and the memory checks. */
    DWORD ProgramBytes() const;
    DWORD KeymapBytes() const;
    DWORD SampleHdrBytes() const;
    DWORD RecordBytes() const;
    DWORD OriginalSampleBytes() const;

    /* Talk to the synthesizer with that index: the full read and the quick verification. */
    void ReadFromSynth(int synthIndex);
    void VerifyWithSynth(int synthIndex);

    /* The bank file: a result code; TRUE when saved. */
    WORD OpenFile(const char* path);
    BOOL SaveFile(const char* path, BOOL withSamples);

    LONG dirtyCount = 0;
    WORD programSize[BANK_PROGRAM_SLOTS] = {};
    BYTE* programs[BANK_PROGRAM_SLOTS] = {};
    WORD programCount = 0;
    WORD keymapSize[BANK_KEYMAP_SLOTS] = {};
    BYTE* keymaps[BANK_KEYMAP_SLOTS] = {};
    WORD keymapCount = 0;
    WORD sampleHdrSize[BANK_SAMPLE_SLOTS] = {};
    BYTE* sampleHdrs[BANK_SAMPLE_SLOTS] = {};
    WORD sampleHdrCount = 0;
    SampleRecord* records[BANK_LIST_SLOTS] = {};
    WORD recordSize[BANK_LIST_SLOTS] = {};
    WORD recordCount = 0;
    AliasRecord aliases[BANK_LIST_SLOTS] = {};
    WORD aliasCount = 0;
    CString filePath;
    WORD version = 0x0102;
    CString bankName;

  private:
    void ReadWhole(int synthIndex, BOOL verify);
    void Replace(BYTE type, WORD id, const BYTE* block);
    void Delete(BYTE type, WORD id);
    WORD ListNames(BYTE type, DWORD limit, NameAndId* list) const;
    WORD CopySampleHdrFrom(const CZelBank& source, WORD s, BOOL* failed);
    void ReadObjects(class SynthDevice* synth, BYTE type, DWORD limit, UINT status, DWORD* done,
                     DWORD total, BOOL verify, BOOL* stopped);
};
