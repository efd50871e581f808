/*
 * CZelProgram: the editor's model of one synthesizer program. Every setter that changes a
 * value rebuilds the whole program block and writes it back at once, into the synthesizer
 * (followed by a program change so that the change is heard) or into a scratch bank. Results
 * are 0 (stored, or nothing to change), 2 (no memory for the block) or the API's code.
 */
#pragma once
#include "layer.h"

/* Fields of the layer head, by their byte offset (the 16-bit ones are marked). */
enum LayerField {
    LAYER_FLAGS = 0,  // 16-bit
    LAYER_HIGH_KEY = 2,
    LAYER_LOW_KEY = 3,
    LAYER_HIGH_VELOCITY = 4,
    LAYER_LOW_VELOCITY = 5,
    LAYER_TIMBRE_SHIFT = 6,
    LAYER_PAN = 7,
    LAYER_EXCLUSIVE_ZONE = 8,
    LAYER_KEYMAP = 10,  // 16-bit
    LAYER_DELAY = 12,   // 16-bit
};

/* Fields of the CCDs, by their byte offset in the CCD. */
enum PitchField {
    PITCH_KEYMAP = 4 /* 16-bit */,
    PITCH_COARSE = 6,
    PITCH_FINE = 7,
    PITCH_DETUNE = 8
};
enum FilterField {
    FILTER_CONFIG = 2,
    FILTER_COARSE = 4,
    FILTER_FINE = 5,
    FILTER_VELOCITY_TRACK = 7,
    FILTER_KEY_TRACK = 8,
};
enum AmpField {
    AMP_CONFIG = 2,
    AMP_COARSE = 4,
    AMP_VELOCITY_TRACK = 5,
    AMP_KEY_TRACK = 6,
    AMP_XFADE = 7,
};
enum ModulatorField { MOD_INPUT = 0, MOD_MIN_DEPTH = 1, MOD_MAX_DEPTH = 2, MOD_DEPTH_CONTROL = 3 };

/* Fields of the LFO, ENV and FUN segments, by their byte offset; ENV_CURVE is bit 7 of the
   ENV's Configuration. */
enum LfoField { LFO_SHAPE_PHASE = 2, LFO_MIN_RATE = 3, LFO_MAX_RATE = 4, LFO_RATE_CONTROL = 5 };
enum EnvField {
    ENV_TRIGGER = 3,
    ENV_ATTACK_RATE = 4,
    ENV_DECAY_RATE = 5,
    ENV_RELEASE_RATE = 6,
    ENV_START_VALUE = 7,
    ENV_CURVE = 0x100,
};
enum EnvPointField { ENV_POINT_VALUE = 0, ENV_POINT_TIME = 1 };
enum FunField { FUN_SELECTOR = 2, FUN_INPUT1 = 3, FUN_INPUT2 = 4, FUN_INPUT3 = 5 };
enum EnvSection { ENV_ATTACK = 0, ENV_DECAY = 1, ENV_RELEASE = 2 };

class CZelProgram : public CObject {
  public:
    explicit CZelProgram(DWORD channel = 0);
    ~CZelProgram() override;

    void Clear();
    void Load(BOOL inScratch, DWORD scratchBank, DWORD synth, WORD number);
    WORD NewProgram(WORD number, LPCSTR name);
    /* Fills the object from a ProgramBlock of at most size readable bytes. */
    void Parse(const BYTE* block, UINT size);
    void Build(BYTE* buffer);
    WORD Size() const;
    void GetName(LPSTR buffer, int capacity) const;
    WORD SetName(LPCSTR text);
    WORD SetLayerCount(UINT n);
    WORD DeleteLayer(UINT k);
    WORD Rewrite();

    WORD SetLayerField(UINT layer, LayerField field, int value);
    WORD SetPitchField(UINT layer, PitchField field, int value);
    WORD SetFilterField(UINT layer, UINT filter, FilterField field, int value);
    WORD SetFilterConfig(UINT layer, UINT filter, BYTE value);
    WORD SetAmpField(UINT layer, AmpField field, int value);
    WORD SetPitchModulator(UINT layer, UINT k, ModulatorField field, int value);
    WORD SetFilterModulator(UINT layer, UINT filter, UINT k, ModulatorField field, int value);
    WORD SetAmpModulator(UINT layer, UINT k, ModulatorField field, int value);
    WORD SetLocalLfoField(UINT layer, UINT slot, LfoField field, int value);
    WORD SetLocalEnvField(UINT layer, UINT slot, EnvField field, int value);
    WORD SetLocalEnvPoint(UINT layer, UINT slot, UINT k, EnvPointField field, int value);
    WORD SetLocalFunField(UINT layer, UINT slot, FunField field, int value);
    WORD SetGlobalLfoField(UINT slot, LfoField field, int value);
    WORD SetGlobalEnvField(UINT slot, EnvField field, int value);
    WORD SetGlobalEnvPoint(UINT slot, UINT k, EnvPointField field, int value);
    WORD SetGlobalFunField(UINT slot, FunField field, int value);

    WORD SetLocalLfoCount(UINT layer, UINT n) { return SetLocalCount(layer, SEG_LFO, n); }
    WORD SetLocalEnvCount(UINT layer, UINT n) { return SetLocalCount(layer, SEG_ENV, n); }
    WORD SetLocalFunCount(UINT layer, UINT n) { return SetLocalCount(layer, SEG_FUN, n); }
    WORD SetGlobalLfoCount(UINT n) { return SetGlobalCount(SEG_LFO, n); }
    WORD SetGlobalEnvCount(UINT n) { return SetGlobalCount(SEG_ENV, n); }
    WORD SetGlobalFunCount(UINT n) { return SetGlobalCount(SEG_FUN, n); }
    WORD SetEnvSectionCount(UINT layer, UINT slot, EnvSection section, UINT n);
    WORD SetGlobalEnvSectionCount(UINT slot, EnvSection section, UINT n);
    WORD SetPitchModCount(UINT layer, UINT n);
    WORD SetFilterModCount(UINT layer, UINT filter, UINT n);
    WORD SetAmpModCount(UINT layer, UINT n);
    WORD DeletePitchMod(UINT layer, UINT k);
    WORD DeleteFilterMod(UINT layer, UINT filter, UINT k);
    WORD DeleteAmpMod(UINT layer, UINT k);

    CZelLayer* Layer(UINT k) const { return k < m_layerCount ? m_layers[k] : nullptr; }
    SegmentSlots GlobalSlots() const;

    CZelLayer* m_layers[MAX_LAYERS];
    BlockHeader m_header;
    BYTE m_globalFlags[2];
    BYTE m_layerCount;
    BYTE m_globalCount;
    WORD m_layerOffsets[MAX_LAYERS];
    BYTE m_globalLfo[GLOBAL_SLOTS][LFO_SEGMENT_SIZE];
    BYTE m_globalEnv[GLOBAL_SLOTS][ENV_SEGMENT_MAX];
    BYTE m_globalFun[GLOBAL_SLOTS][FUN_SEGMENT_SIZE];
    BYTE m_globalLfoCount, m_globalEnvCount, m_globalFunCount;
    BOOL m_inScratch;
    DWORD m_scratchBank;
    DWORD m_synth;
    DWORD m_channel;

  private:
    WORD SetLocalCount(UINT layer, BYTE kind, UINT n);
    WORD SetGlobalCount(BYTE kind, UINT n);
    WORD SetModCount(BYTE* head, BYTE* count, Modulator* mods, UINT n, bool filter);
    WORD DeleteMod(BYTE* head, BYTE* count, Modulator* mods, UINT k, bool filter);
};

/* Stores value into a byte of a block field when it differs; true when it changed. */
bool StoreByte(BYTE& field, int value);
/* The same for a 16-bit little-endian field. */
bool StoreWord(BYTE* field, int value);
/* Copies a name into a 16-byte field, zero-padded; true when the field changed. */
bool StoreName(char* field, LPCSTR text);
/* A 16-byte name field as text: " " when empty, else at most min(capacity - 1, 16)
   characters and the terminator. */
void CopyName(const char* field, LPSTR buffer, int capacity);
