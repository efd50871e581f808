// Resource identifiers of the multimedia control panel.
#pragma once

#define IDS_APPLET_NAME 1
#define IDS_APPLET_INFO 2
#define IDS_CAPTION 3
#define IDS_RESTART 4
#define IDS_FAILED 5

#define IDD_AUDIO 100
#define IDD_VIDEO 101
#define IDD_MIDI 102
#define IDD_DEVICES 103

// Control numbers extend the number of their page's dialog: 1021 belongs to IDD_MIDI 102, 1031 to
// 1034 to IDD_DEVICES 103.
#define IDC_MIDI_OUTPUTS 1021
#define IDC_DEVICES 1031
#define IDC_DEVICE_ADD 1032
#define IDC_DEVICE_REMOVE 1033
#define IDC_DEVICE_PROPERTIES 1034
