// Resources of the application and its main frame.
#pragma once

#define IDR_KM_DOCTYPE 121
// The menus of a document opened from a container and of one edited in place.
#define IDR_KM_SRVR_EMBEDDED 5
#define IDR_KM_SRVR_INPLACE 4
#define IDS_KM_APPNAME 57344
#define IDS_KM_AUDIO_EDITOR 1115
#define IDS_KM_ABOUT_BRENNIC 1117
#define IDS_KM_RATE 142
#define IDS_KM_BITS 143
#define IDS_KM_STEREO 1002
#define IDS_KM_MONO 1008
#define ID_KM_INDICATOR_RATE 57876
#define ID_KM_INDICATOR_BITS 57877
#define ID_KM_INDICATOR_CHANNELS 57878
#define ID_KM_INDICATOR_SPACE 133
