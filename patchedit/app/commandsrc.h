// Resource numbers of the main dialog's commands.
#pragma once

#define ID_LOAD_WAV_FILE 32785
#define ID_SYSEX_DUMP 32852
#define ID_NOTES_IN_ROOTKEY 143
#define ID_GRAPHICAL_ENVELOPES 144
#define ID_LIMIT_SAMPLE_RANGE 145

#define IDS_WAV_NO_SYNTH_MEMORY 39
#define IDS_WAV_RESOLUTION 40
#define IDS_WAV_UNKNOWN 41
#define IDS_WAV_NAME_TOO_LONG 43
#define IDS_WAV_HEADER_ERROR 46
#define IDS_WAV_FILTER 119
#define IDS_ASK_SAVE_SYNTH 151
#define IDS_ASK_SAVE_SCRATCH 152
#define IDS_SYX_FILTER 900

// Private message from the main dialog to the active page: with wParam 1 the page refreshes.
#ifndef ZEM_REFRESH
#define ZEM_REFRESH 0x484
#endif
