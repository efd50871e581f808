/*
 * CZelSampleHdr: the editor's model of one sample header: where the sample lies in sample
 * memory, its loop, amplitude and pitch and its attack envelope. Every change is written back
 * at once. Numbers at or above the sample-header limit are never read or written.
 */
#pragma once
#include <afx.h>

#include "zelblock.h"

class CZelSampleHdr : public CObject {
  public:
    explicit CZelSampleHdr(UINT limit = 512);
    ~CZelSampleHdr() override;

    void Clear();
    void Load(BOOL inScratch, DWORD scratchBank, DWORD synth, DWORD number);
    /* 1 when a header was made and written, else 0; the rewrite's result goes to *result so
       that the caller can report a failed write. */
    int CreateSampleHdr(BOOL inScratch, DWORD scratchBank, DWORD synth, LPCSTR name, DWORD number,
                        WORD* result = nullptr);
    void CopySampleHdrFrom(const CZelSampleHdr& other);
    /* Asked when every slot is taken: the number of a header to overwrite (limit = the number
       of slots), or -1 to make none. The program sets it to its question and slot dialog;
       without it a full bank makes nothing. */
    static int (*s_chooseSlotToOverwrite)(UINT limit);
    /* Fills the object from a SampleHdrBlock of at most size readable bytes. */
    void Parse(const BYTE* block, UINT size);
    void Build(BYTE* buffer) const;
    UINT Size() const { return 46 + 4 * m_segmentCount; }
    WORD Rewrite();

    WORD SetSampleStart(DWORD value);
    WORD SetSampleEnd(DWORD value);
    WORD SetLoopStart(DWORD value);
    WORD SetAmpAdjust(int value);
    WORD SetFlags(int value);
    WORD SetMaxTranspose(int value);
    WORD SetSegmentCount(UINT n);
    WORD SetSegmentSlope(UINT k, int value);
    WORD SetSegmentSampleCount(UINT k, UINT value);
    WORD SetDecaySlope(int value);
    WORD SetReleaseSlope(int value);
    WORD SetName(LPCSTR text);
    void GetName(LPSTR buffer, int capacity) const;
    BOOL GetLoopOn() const;
    WORD SetLoopOn(BOOL on);
    int GetRootKey() const;
    int GetRootFine() const;
    WORD SetRootKey(int key, int fine);

    UINT GetResolution() const;
    DWORD GetSampleRate() const;
    DWORD GetSampleFileName(LPSTR buffer, UINT capacity) const;
    BOOL IsAlias(WORD* target) const;
    BOOL IsExternal() const;

    BlockHeader m_header;
    DWORD m_sampleStart;
    DWORD m_sampleEnd;
    DWORD m_loopStart;
    signed char m_ampAdjust;
    BYTE m_flags;
    short m_maxTranspose;
    BOOL m_loopOn;
    BOOL m_loopBeforeStart;
    BYTE m_segmentCount;
    SampleEnvEntry m_segments[MAX_SAMPLE_ENV_SEGMENTS];
    short m_decaySlope;
    short m_releaseSlope;
    BOOL m_inScratch;
    DWORD m_scratchBank;
    DWORD m_synth;
    UINT m_limit;

  private:
    /* The pitch term 12 x log2(96000 / rate), 0 for an unknown rate. */
    double RateTerm() const;
};
