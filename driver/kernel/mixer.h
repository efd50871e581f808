/*
 * The card's mixer: its topology (lines, controls and list texts, fixed by the card type),
 * the store of control values, the change list behind the notifications, and the meters.
 */
#pragma once
#include "driver.h"

#define MIXER_MAX_LINES 11
#define MIXER_MAX_CONTROLS 29
#define MIXER_MAX_TEXTS 10
#define MIXER_NOT_SAVED 255

/* Control types, flags and component types of the multimedia mixer interface. */
#define MIXERCONTROL_CONTROLTYPE_VOLUME 0x50030001
#define MIXERCONTROL_CONTROLTYPE_MUTE 0x20010002
#define MIXERCONTROL_CONTROLTYPE_ONOFF 0x20010001
#define MIXERCONTROL_CONTROLTYPE_MIXER 0x71010001
#define MIXERCONTROL_CONTROLTYPE_SINGLESELECT 0x70010000
#define MIXERCONTROL_CONTROLTYPE_DECIBELS 0x30040000
#define MIXERCONTROL_CONTROLTYPE_SLIDER 0x40020000
#define MIXERCONTROL_CONTROLTYPE_PEAKMETER 0x10020001
#define MIXERCONTROL_CT_UNITS_MASK 0x00FF0000
#define MIXERCONTROL_CT_UNITS_SIGNED 0x00020000
#define MIXERCONTROL_CONTROLF_UNIFORM 1
#define MIXERCONTROL_CONTROLF_MULTIPLE 2
#define MIXERLINE_LINEF_ACTIVE 1
#define MIXERLINE_LINEF_SOURCE 0x80000000

/* One value per control. */
typedef struct _MIXER_VALUE {
    UCHAR Signed;    /* signed or decibel units */
    UCHAR SaveIndex; /* number among the saved controls, MIXER_NOT_SAVED for meters */
    UCHAR List;      /* the multiple-select control */
    UCHAR Boolean;   /* boolean units (mutes, on-off, list controls) */
    SHORT Min;
    SHORT Max;
    union {
        ULONG Whole; /* item mask of the multiple-select control */
        struct {
            USHORT Left; /* also the selected item of a single-select control */
            USHORT Right;
        } Channels;
    } u;
} MIXER_VALUE, *PMIXER_VALUE;

/* An entry of the change list: one per saved control and one per line. */
typedef struct _MIXER_CHANGE_ITEM {
    LIST_ENTRY Entry;
    ULONGLONG Stamp;
    USHORT Message;
    USHORT Id;
} MIXER_CHANGE_ITEM, *PMIXER_CHANGE_ITEM;

struct _MIXER_INFO {
    ULONG Signature;
    ULONG Family; /* the card type the topology was built for */
    ULONGLONG Counter;
    LIST_ENTRY NotifyQueue;
    LIST_ENTRY ChangeList;
    ULONG NumberOfLines;
    ULONG NumberOfControls;
    ULONG NumberOfTexts;
    MIXER_DD_LINE_INFO Lines[MIXER_MAX_LINES];
    MIXER_DD_CONTROL_INFO Controls[MIXER_MAX_CONTROLS];
    MIXER_DD_CONTROL_LISTTEXT Texts[MIXER_MAX_TEXTS];
    MIXER_VALUE Values[MIXER_MAX_CONTROLS];
    ULONG NumberOfSaved;
    MIXER_CHANGE_ITEM ControlItems[MIXER_MAX_CONTROLS];
    MIXER_CHANGE_ITEM LineItems[MIXER_MAX_LINES];
    /* Meters. */
    LONGLONG LastPeakTime;
    USHORT PeakLeft;
    USHORT PeakRight;
    ULONG Refreshes;
    /* Last digital receive rate code a client set, and the synthesizer recording rate item. */
    ULONG LastDATRateCode;
    ULONG SynthRateItem;
    PCARD_INSTANCE pCard;
};

/* Family layout: which ids the family's controls and lines take, 0xFF when absent. */
typedef struct _MIXER_FAMILY_IDS {
    UCHAR MainSynthLine, DaughterLine, LineInLine, MicLine, SpdifLine, DigitalSynthLine;
    UCHAR SynthVolume, SynthMute, VoiceGain, DaughterVolume, DaughterMute;
    UCHAR LineVolume, LineGain, LineMeter, MicVolume, MicGain, MicMeter;
    UCHAR LineFallback, DATRate, DigitalMeter, SynthRecordMeter, SynthRate;
} MIXER_FAMILY_IDS;

BOOLEAN InitMixerForCardType(PMIXER_INFO pMixer, ULONG Type, ULONG CardNumber);
ULONG SoundMixerBlockSize(PMIXER_INFO pMixer);
BOOLEAN SoundMixerHasReservedSlot(ULONG Family);
VOID SoundMixerFamilyIds(ULONG Family, MIXER_FAMILY_IDS* Ids);
