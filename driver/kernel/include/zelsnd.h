/*
 * The sound-device control interface between the kernel driver zelvanor and the user-mode
 * driver library: device kinds, the device name prototypes, the control codes, the state
 * values and the records that cross (little-endian, packed).
 *
 * Include <ntddk.h> (kernel mode) or <windows.h> (user mode) first: this header only uses
 * the basic Windows types.
 */
#pragma once

#pragma pack(push, 1)

/* Kind of a sound device, the data of its value in the card's volatile Devices list. */
typedef enum _SOUND_DEVICE_KIND {
    WaveInDevice = 1,
    WaveOutDevice = 2,
    MidiInDevice = 3,
    MidiOutDevice = 4,
    AuxDevice = 5,
    MixerDevice = 6
} SOUND_DEVICE_KIND;
typedef ULONG SoundDeviceKind;

/* Name of the volatile subkey of a card key that lists the card's devices. */
#define SOUND_DEVICES_SUBKEY_NAME u"Devices"

/* Control codes: device type 0x1D; code = type << 16 | access << 14 | function << 2 | method. */
#define IOCTL_SOUND_BASE 0x1D
#define SOUND_CTL_METHOD_BUFFERED 0
#define SOUND_CTL_METHOD_NEITHER 3
#define SOUND_CTL_ACCESS_ANY 0
#define SOUND_CTL_ACCESS_READ 1
#define SOUND_CTL_ACCESS_WRITE 2
#define SOUND_CTL_CODE(function, method, access) \
    ((ULONG)((IOCTL_SOUND_BASE << 16) | ((access) << 14) | ((function) << 2) | (method)))

#define IOCTL_WAVE_QUERY_FORMAT SOUND_CTL_CODE(0x01, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_WAVE_SET_FORMAT SOUND_CTL_CODE(0x02, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_WAVE_GET_CAPABILITIES SOUND_CTL_CODE(0x03, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_WAVE_SET_STATE SOUND_CTL_CODE(0x04, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_WAVE_GET_STATE SOUND_CTL_CODE(0x05, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_WAVE_GET_POSITION SOUND_CTL_CODE(0x06, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_WAVE_SET_VOLUME SOUND_CTL_CODE(0x07, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_WAVE_GET_VOLUME SOUND_CTL_CODE(0x08, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_WAVE_SET_PITCH SOUND_CTL_CODE(0x09, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_WAVE_GET_PITCH SOUND_CTL_CODE(0x0A, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_WAVE_SET_PLAYBACK_RATE SOUND_CTL_CODE(0x0B, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_WAVE_GET_PLAYBACK_RATE SOUND_CTL_CODE(0x0C, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_WAVE_SET_LOW_PRIORITY SOUND_CTL_CODE(0x10, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_WAVE_CALIBRATE_AD SOUND_CTL_CODE(0x10, 0, SOUND_CTL_ACCESS_ANY)

#define IOCTL_MIDI_GET_CAPABILITIES SOUND_CTL_CODE(0x81, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_MIDI_SET_STATE SOUND_CTL_CODE(0x82, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_MIDI_GET_STATE SOUND_CTL_CODE(0x83, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_MIDI_SET_VOLUME SOUND_CTL_CODE(0x84, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_MIDI_GET_VOLUME SOUND_CTL_CODE(0x85, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_MIDI_PLAY SOUND_CTL_CODE(0x86, SOUND_CTL_METHOD_NEITHER, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_MIDI_CACHE_PATCHES SOUND_CTL_CODE(0x88, 0, SOUND_CTL_ACCESS_WRITE)
#define IOCTL_MIDI_CACHE_DRUM_PATCHES SOUND_CTL_CODE(0x89, 0, SOUND_CTL_ACCESS_WRITE)

#define IOCTL_AUX_GET_CAPABILITIES SOUND_CTL_CODE(0x101, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_AUX_SET_VOLUME SOUND_CTL_CODE(0x102, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_AUX_GET_VOLUME SOUND_CTL_CODE(0x103, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_SOUND_GET_CHANGED_VOLUME SOUND_CTL_CODE(0x104, 0, SOUND_CTL_ACCESS_READ)

#define IOCTL_MIX_GET_CONFIGURATION SOUND_CTL_CODE(0x181, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_MIX_GET_CONTROL_DATA SOUND_CTL_CODE(0x183, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_MIX_GET_LINE_DATA SOUND_CTL_CODE(0x184, 0, SOUND_CTL_ACCESS_READ)
#define IOCTL_MIX_REQUEST_NOTIFY SOUND_CTL_CODE(0x185, 0, SOUND_CTL_ACCESS_READ)

/* States of IOCTL_WAVE_SET_STATE / IOCTL_WAVE_GET_STATE and of the MIDI codes. */
#define WAVE_DD_STOP 1
#define WAVE_DD_PLAY 2
#define WAVE_DD_RECORD 3
#define WAVE_DD_RESET 4
#define MIDI_DD_STOP 1
#define MIDI_DD_RECORD 3
#define MIDI_DD_RESET 4

/* A volume: the level 0-0xFFFF in the upper 16 bits of each word. */
typedef struct _WAVE_DD_VOLUME {
    ULONG Left;
    ULONG Right;
} WAVE_DD_VOLUME, *PWAVE_DD_VOLUME;

/* Position of a wave device; SampleCount = ByteCount * 8 / (bits * channels). */
typedef struct _WAVE_DD_POSITION {
    ULONG SampleCount;
    ULONG ByteCount;
} WAVE_DD_POSITION, *PWAVE_DD_POSITION;

/* Answer of a MIDI-in read: the time of the first byte in milliseconds since input started,
   then the bytes received (the read's length is 8 + their count). */
typedef struct _MIDI_DD_INPUT_DATA {
    LARGE_INTEGER Time;
    UCHAR Data[1];
} MIDI_DD_INPUT_DATA, *PMIDI_DD_INPUT_DATA;
#define MIDI_DD_INPUT_HEADER_SIZE 8
#define MIDI_DD_INPUT_MIN_SIZE 16

typedef struct _MIDI_DD_CACHE_PATCHES {
    ULONG Bank;
    ULONG Flags;
    USHORT Patches[128];
} MIDI_DD_CACHE_PATCHES, *PMIDI_DD_CACHE_PATCHES;

/* Change-notification request of the mixer device; sent back with the time and flag of the
   previous answer. */
typedef struct _MIXER_DD_REQUEST_NOTIFY {
    ULONG TimeLow;
    ULONG TimeHigh;
    UCHAR Initialized;
    UCHAR Reserved;
    USHORT Message; /* MM_MIXM_LINE_CHANGE (0x3D0) or MM_MIXM_CONTROL_CHANGE (0x3D1) */
    ULONG Id;       /* line or control id */
} MIXER_DD_REQUEST_NOTIFY, *PMIXER_DD_REQUEST_NOTIFY;
#define MIXER_DD_MSG_LINE_CHANGE 0x3D0
#define MIXER_DD_MSG_CONTROL_CHANGE 0x3D1

/* Mixer configuration block: this header, L line records, C control records, in the
   daughterboard families one zero-filled control slot, then the list-text records. */
typedef struct _MIXER_DD_CONFIGURATION_INFO {
    ULONG Size;
    USHORT wMid;
    USHORT wPid;
    ULONG vDriverVersion;
    ULONG NameStringId;
    ULONG fdwSupport;
    ULONG NumberOfDestinations;
    ULONG NumberOfLines;
    ULONG NumberOfControls;
} MIXER_DD_CONFIGURATION_INFO, *PMIXER_DD_CONFIGURATION_INFO;

typedef struct _MIXER_DD_LINE_INFO {
    UCHAR Destination;
    UCHAR Source;
    UCHAR cChannels;
    UCHAR cConnections;
    UCHAR cControls;
    UCHAR Reserved[3];
    ULONG dwUser;
    SHORT ShortNameStringId;
    SHORT LongNameStringId;
    ULONG dwComponentType;
    USHORT Type; /* target type, MIXERLINE_TARGETTYPE_* */
    USHORT wPid;
    SHORT PnameStringId;
    UCHAR Reserved2[2];
} MIXER_DD_LINE_INFO, *PMIXER_DD_LINE_INFO;

typedef struct _MIXER_DD_CONTROL_INFO {
    ULONG dwControlType;
    ULONG fdwControl;
    UCHAR LineID;
    UCHAR cMultipleItems;
    SHORT ShortNameStringId;
    SHORT LongNameStringId;
    UCHAR Reserved[2];
    LONG Bounds[6];
    ULONG Metrics[6];
    ULONG TextDataOffset;
} MIXER_DD_CONTROL_INFO, *PMIXER_DD_CONTROL_INFO;

typedef struct _MIXER_DD_CONTROL_LISTTEXT {
    ULONG dwParam1;
    ULONG dwParam2;
    SHORT SubControlTextStringId;
    USHORT ControlId;
} MIXER_DD_CONTROL_LISTTEXT, *PMIXER_DD_CONTROL_LISTTEXT;

#pragma pack(pop)

/* Identity of every capability record and of the mixer. */
#define ZEL_MANUFACTURER_ID 21
#define ZEL_DRIVER_VERSION 0x100
#define ZEL_PID_WAVEOUT 30
#define ZEL_PID_WAVEIN 31
#define ZEL_PID_MIDIOUT_MPU401 20
#define ZEL_PID_MIDIOUT_HEADER 25
#define ZEL_PID_MIDIOUT_EXTERNAL 26
#define ZEL_PID_MIDIIN_MPU401 22
#define ZEL_PID_MIDIIN_HEADER 28
#define ZEL_PID_MIDIIN_EXTERNAL 29
#define ZEL_PID_AUX 32
#define ZEL_PID_MIXER 36

/* String ids of the device names in the user-mode library's string table: the first card's
   id; the second and third card add ZEL_STRING_CARD_STEP once and twice. */
#define ZEL_STRING_CARD_STEP 12
#define IDS_WAVEOUT_PNAME 100
#define IDS_WAVEIN_PNAME 101
#define IDS_MIDIOUT_MPU401_PNAME 102
#define IDS_MIDIIN_MPU401_PNAME 103
#define IDS_MIDIOUT_HEADER_PNAME 104
#define IDS_MIDIIN_HEADER_PNAME 105
#define IDS_MIDIOUT_EXTERNAL_PNAME 106
#define IDS_MIDIIN_EXTERNAL_PNAME 107
#define IDS_AUX_PNAME 108
#define IDS_AUX2_PNAME 109
#define IDS_MIXER_PNAME 110

#ifdef __cplusplus
static_assert(sizeof(WAVE_DD_VOLUME) == 8);
static_assert(sizeof(WAVE_DD_POSITION) == 8);
static_assert(sizeof(MIDI_DD_CACHE_PATCHES) == 264);
static_assert(sizeof(MIXER_DD_REQUEST_NOTIFY) == 16);
static_assert(sizeof(MIXER_DD_CONFIGURATION_INFO) == 32);
static_assert(sizeof(MIXER_DD_LINE_INFO) == 28);
static_assert(sizeof(MIXER_DD_CONTROL_INFO) == 68);
static_assert(sizeof(MIXER_DD_CONTROL_LISTTEXT) == 12);
static_assert(IOCTL_WAVE_QUERY_FORMAT == 0x1D4004 && IOCTL_WAVE_CALIBRATE_AD == 0x1D0040);
static_assert(IOCTL_MIDI_PLAY == 0x1D821B && IOCTL_MIX_REQUEST_NOTIFY == 0x1D4614);
#endif
