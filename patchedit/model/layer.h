/*
 * CZelLayer: one layer of a program, split into its head, its local LFO, ENV and FUN segments
 * sorted by slot, and its pitch, filter and amp CCDs with their modulators. The program object
 * owns the layers and changes them; a layer never talks to the synth-bank API.
 */
#pragma once
#include <afx.h>

#include "zelblock.h"

#define LOCAL_SLOTS 16
#define GLOBAL_SLOTS 8
#define LFO_SEGMENT_SIZE 6
#define FUN_SEGMENT_SIZE 6
#define ENV_SEGMENT_MAX 40
#define CCD_HEAD_SIZE 10
#define FILTER_SHORT_SIZE 4

/* Points beyond the three that every envelope has, from its Configuration byte. */
inline UINT EnvExtraPoints(BYTE configuration) {
    return (configuration & 7) + ((configuration >> 3) & 3) + ((configuration >> 5) & 3);
}
inline UINT EnvSegmentSize(BYTE configuration) {
    return 14 + 2 * EnvExtraPoints(configuration);
}
/* A filter CCD carries its values and modulators only for filter types 1-7. */
inline bool FilterIsOn(BYTE configuration) {
    BYTE type = configuration & 0x0F;
    return type >= 1 && type <= 7;
}

/* The LFO, ENV and FUN slots of a layer (16) or of a program's globals (8), with their counts. */
struct SegmentSlots {
    BYTE (*lfo)[LFO_SEGMENT_SIZE];
    BYTE (*env)[ENV_SEGMENT_MAX];
    BYTE (*fun)[FUN_SEGMENT_SIZE];
    BYTE* lfoCount;
    BYTE* envCount;
    BYTE* funCount;
    BYTE* total;
    UINT slots;

    bool Occupied(UINT slot) const { return lfo[slot][0] || env[slot][0] || fun[slot][0]; }
    /* The size of what Build writes for the slot: the first of LFO, ENV, FUN present. */
    UINT SlotSize(UINT slot) const;
    /* Writes the slot's segment; returns its size. */
    UINT BuildSlot(UINT slot, BYTE* out) const;
    /* Sets the number of segments of one kind (SEG_LFO, SEG_ENV, SEG_FUN); true when it
       changed. */
    bool SetKindCount(BYTE kind, UINT n);
};

/* Changes the count of one section of an ENV segment (0 attack, 1 decay, 2 release); true when
   it changed. */
bool ChangeEnvSection(BYTE* env, int section, UINT count);

class CZelLayer : public CObject {
  public:
    CZelLayer();
    ~CZelLayer() override;

    void Reset();
    void SetDefaultState();
    /* Fills the layer from a LayerBlock of at most size readable bytes; never reads past them. */
    void Parse(const BYTE* block, UINT size);
    void Build(BYTE* buffer) const;
    WORD Size() const;
    void CopyFrom(const CZelLayer& other);
    UINT EnvPointCount(UINT slot) const;
    SegmentSlots Slots() const;

    LayerHead m_head;
    BYTE m_segmentCount;
    BYTE m_lfoCount;
    BYTE m_lfo[LOCAL_SLOTS][LFO_SEGMENT_SIZE];
    BYTE m_envCount;
    BYTE m_env[LOCAL_SLOTS][ENV_SEGMENT_MAX];
    BYTE m_funCount;
    BYTE m_fun[LOCAL_SLOTS][FUN_SEGMENT_SIZE];
    BYTE m_pitch[CCD_HEAD_SIZE];
    BYTE m_pitchModCount;
    Modulator m_pitchMods[MAX_MODULATORS];
    BYTE m_filter[2][CCD_HEAD_SIZE];
    BYTE m_filterModCount[2];
    Modulator m_filterMods[2][MAX_MODULATORS];
    BYTE m_amp[CCD_HEAD_SIZE];
    BYTE m_ampModCount;
    Modulator m_ampMods[MAX_MODULATORS];
};
