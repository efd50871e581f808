/*
 * CZelKeymap: the editor's model of one keymap, a list of key zones each playing one sample
 * header. Element k covers element k-1's high key + 1 (the keymap's low key for the first) to
 * its own high key. Every change writes the whole keymap back at once.
 */
#pragma once
#include <afx.h>

#include "zelblock.h"

class CZelKeymap : public CObject {
  public:
    CZelKeymap();
    ~CZelKeymap() override;

    void Clear();
    void Load(BOOL inScratch, DWORD scratchBank, DWORD synth, WORD number);
    WORD CreateKeymap(BOOL inScratch, DWORD scratchBank, DWORD synth, LPCSTR name, DWORD number);
    /* The number used in the high 16 bits, the rewrite's result in the low 16 bits. */
    DWORD CopyKeymapTo(BOOL inScratch, DWORD scratchBank, DWORD synth, LPCSTR name,
                       DWORD number) const;
    /* Fills the object from a KeymapBlock of at most size readable bytes. */
    void Parse(const BYTE* block, UINT size);
    void Build(BYTE* buffer);
    UINT Size() const { return 24 + 4 * m_count; }
    WORD Rewrite();
    void GetName(LPSTR buffer, int capacity) const;
    WORD SetName(LPCSTR text);
    BYTE GetElementLowKey(UINT k) const;
    WORD SetElementLowKey(UINT k, UINT key);
    WORD SetElementHighKey(UINT k, UINT key);
    WORD SetElementAmpAdjust(UINT k, int value);
    WORD InsertElement(UINT position, int ampAdjust, WORD sampleNumber);
    WORD DeleteElement(UINT k);

    BlockHeader m_header;
    BYTE m_lowKey;
    BYTE m_highKey;
    BYTE m_count;
    KeymapElement m_elements[MAX_KEYMAP_ELEMENTS];
    BOOL m_inScratch;
    DWORD m_scratchBank;
    DWORD m_synth;
};
