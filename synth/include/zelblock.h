/*
 * The synthesizer's object blocks: every object travels as its memory image, byte for byte.
 * All multi-byte fields are little-endian; the records below are packed to their wire sizes.
 */
#pragma once
#include <windows.h>

enum ObjectType : BYTE {
    OBJECT_NONE = 0,
    OBJECT_KEYMAP = 1,
    OBJECT_SAMPLE_HDR = 2,
    OBJECT_PROGRAM = 3,
    OBJECT_ALIAS = 5, /* only as the type of a delete request */
};

/* Limits that every reader and writer of a block keeps. */
#define BLOCK_HEADER_SIZE 22
#define MAX_FRAME_RECORD 3582 /* the largest record that fits one frame in a 4,100-byte buffer */
#define MAX_LAYERS 32
#define MAX_GLOBAL_SEGMENTS 8
#define MAX_LOCAL_SEGMENTS 16
#define MAX_MODULATORS 8
#define MAX_KEYMAP_ELEMENTS 128
#define MAX_SAMPLE_ENV_SEGMENTS 16

/* Segment kinds: the high nibble of a segment's first byte. */
#define SEG_LFO 0x10
#define SEG_ENV 0x20
#define SEG_FUN 0x40
#define SEG_FILTER_CCD 0xC0
#define SEG_PITCH_CCD 0xD0
#define SEG_AMP_CCD 0xE0

#pragma pack(push, 1)

typedef struct BlockHeader {
    BYTE ObjectType;
    BYTE Flag;
    WORD Id;
    WORD Length; /* bytes after the header */
    char Name[16];
} BlockHeader;

typedef struct ProgramBlock {
    BlockHeader Header;
    BYTE GlobalFlags;
    BYTE Reserved;
    BYTE LayerCount;
    BYTE GlobalCount;
    WORD LayerOffsets[1]; /* LayerCount of them, counted from byte 22 */
} ProgramBlock;

typedef struct LayerHead {
    WORD Flags;
    BYTE HighKey;
    BYTE LowKey;
    BYTE HighVelocity;
    BYTE LowVelocity;
    signed char TimbreShift;
    BYTE Pan;
    BYTE ExclusiveZone;
    BYTE Reserved;
    WORD KeymapNumber;
    WORD LayerDelay;
    BYTE OutputPair;
    BYTE ModulatorCount;
} LayerHead;

#define LAYER_IGNORE_NOTE_OFF 0x0008
#define LAYER_INVERT_XFADE 0x0010
#define LAYER_NATURAL_ENV_OFF 0x0020
#define LAYER_NOISE_ON 0x0040

typedef struct LfoSegment {
    BYTE TypeAndId;
    BYTE Length;
    BYTE ShapePhase;
    BYTE MinRate;
    BYTE MaxRate;
    BYTE RateControl;
} LfoSegment;

typedef struct FunSegment {
    BYTE TypeAndId;
    BYTE Length;
    BYTE Selector;
    BYTE Input1;
    BYTE Input2;
    BYTE Input3;
} FunSegment;

typedef struct EnvPoint {
    signed char Value;
    BYTE Time;
} EnvPoint;

typedef struct EnvSegment {
    BYTE TypeAndId;
    BYTE Length;
    BYTE Configuration;
    BYTE TriggerControl;
    BYTE AttackRateControl;
    BYTE DecayRateControl;
    BYTE ReleaseRateControl;
    signed char StartValue;
    EnvPoint Points[1]; /* 3 to 16 */
} EnvSegment;

typedef struct Modulator {
    BYTE InputControl;
    signed char MinimumDepth;
    signed char MaximumDepth;
    BYTE DepthControl;
} Modulator;

/* The pitch, filter and amp CCDs share this form; bytes 4-8 differ by kind. A filter CCD
   whose type (Configuration bits 0-3) is 0 or 8-15 is only its first 4 bytes. */
typedef struct CcdSegment {
    BYTE TypeAndId;
    BYTE Length;
    BYTE Configuration;
    BYTE Reserved;
    BYTE Kind[5];
    BYTE ModulatorCount;
    Modulator Modulators[1];
} CcdSegment;

typedef struct KeymapElement {
    BYTE HighKey;
    signed char AmpAdj;
    WORD SampleNumber;
} KeymapElement;

typedef struct KeymapBlock {
    BlockHeader Header;
    BYTE LowKey;
    BYTE HighKey;
    KeymapElement Elements[1];
} KeymapBlock;

typedef struct SampleEnvEntry {
    short Slope;
    WORD SampleCount;
} SampleEnvEntry;

typedef struct SampleHdrBlock {
    BlockHeader Header;
    DWORD SampleStart;
    DWORD SampleEnd;
    DWORD LoopOfSample;
    signed char AmplitudeAdjust;
    BYTE SampleFlags;
    short MaxTranspose;
    SampleEnvEntry Envelope[1]; /* segments, then the decay and release entries */
} SampleHdrBlock;

#pragma pack(pop)

static_assert(sizeof(BlockHeader) == 22);
static_assert(offsetof(ProgramBlock, LayerOffsets) == 26);
static_assert(sizeof(LayerHead) == 16);
static_assert(sizeof(LfoSegment) == 6 && sizeof(FunSegment) == 6);
static_assert(offsetof(EnvSegment, Points) == 8 && sizeof(EnvPoint) == 2);
static_assert(offsetof(CcdSegment, Modulators) == 10 && sizeof(Modulator) == 4);
static_assert(offsetof(KeymapBlock, Elements) == 24 && sizeof(KeymapElement) == 4);
static_assert(offsetof(SampleHdrBlock, Envelope) == 38 && sizeof(SampleEnvEntry) == 4);
