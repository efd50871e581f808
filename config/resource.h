// Resource identifiers of the configuration library.
#pragma once

// Strings.
#define IDS_CONFIG_CAPTION 1
#define IDS_INSTALL_CAPTION 4
#define IDS_ABOUT 6
#define IDS_DEVICE_BUSY 10
#define IDS_ERR_NO_CARD 11
#define IDS_ERR_INTERRUPT 14
#define IDS_ERR_PORT 15
#define IDS_ERR_MEMORY 17
#define IDS_ERR_UNEXPECTED 18
#define IDS_ERR_VOLUME 21
#define IDS_CARD_CAPTION 22 /* 22 + card index */
#define IDS_ERR_PNP_ADDRESS 25
#define IDS_ERR_NO_HARDWARE 26
#define IDS_ADD_SECOND_CARD 40
#define IDS_ADD_THIRD_CARD 41
#define IDS_REMOVE_CARD 42
#define IDS_HELP 43

// Controls of the hardware page.
#define IDC_DAUGHTERBOARD 1054
#define IDC_DAUGHTERBOARD_LABEL 1055
#define IDC_VOLUME_TEXT 1057
#define IDC_EDIT_VOLUME 1058
#define IDC_CARD_TYPE 1079
#define IDC_DSP_PORT 1080
#define IDC_CONTROL_PORT 1081
#define IDC_DSP_IRQ 1082
#define IDC_SHARED_MEMORY 1083
#define IDC_SYNTH_PORT 1084
#define IDC_SYNTH_IRQ 1085
#define IDC_SYNTH_PORT_LABEL 1086
#define IDC_SYNTH_IRQ_LABEL 1087
#define IDC_CARD_INFO 1089
#define IDC_ERROR_TEXT 1045
#define IDC_ABOUT_TEXT 1091
#define IDC_ERROR_HELP 9

// The icon of the about box.
#define IDI_DRIVER 100

// System-menu commands of the sheet (compared with their low four bits cleared).
#define IDM_ABOUT 2000
#define IDM_HELP 2016
#define IDM_ADD_CARD 2032
#define IDM_REMOVE_CARD 2048

// The help context of the hardware page.
#define HELP_CONTEXT_HARDWARE 101
