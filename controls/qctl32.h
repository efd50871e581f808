// The window classes of the custom-control library "QCTL32.DLL": their styles, private
// messages and notification codes, for the library and for programs that use its controls.
#pragma once
#include <windows.h>

// Colour messages shared by several classes: wParam = redraw flag, lParam = colour.
#define CTLM_SETTEXTCOLOR 1174
#define CTLM_SETHILITECOLOR 1175
#define CTLM_SETSHADOWCOLOR 1176
#define CTLM_SETFACECOLOR 1177

// ---- "Knob" ----
#define KNBS_NOTIFYATEND 0x04
#define KNBS_DOT 0x08
#define KNBS_FOCUSABLE 0x10
#define KNBS_FULLCIRCLE 0x20

#define KNB_SETBMP 1075
#define KNB_SETRANGE 1076
#define KNB_GETRANGE 1077
#define KNB_SETPOS 1078
#define KNB_GETPOS 1079

#define KNBN_CHANGED 0x33
#define KNBN_BUTTONDOWN 0x34
#define KNBN_BUTTONUP 0x35
#define KNBN_WRAPPED 0x36

// The message format of KNB_SETBMP: handles travel as 32-bit values.
#pragma pack(push, 1)
typedef struct tagKnbBmpInfo {
    DWORD hBmp;     // knob bitmap (0: the shared face)
    DWORD hBmpDot;  // dot bitmap (0: the shared dot)
    LONG cx;
    LONG cy;
    LONG radius;
} KnbBmpInfo;
#pragma pack(pop)

// ---- "Bitmap Slider" and "SlbThumb" ----
#define SLBS_VERT 0x01
#define SLBS_SMALL 0x02
#define SLBS_DRAWNTHUMB 0x04
#define SLBS_SHOWFOCUS 0x10
#define SLBS_NOCENTERLINE 0x20
#define SLBS_NOTICKS 0x40
#define SLBS_FLAT 0x80

#define SLB_SETPOS 1025
#define SLB_GETPOS 1026
#define SLB_SETRANGE 1029
#define SLB_GETRANGE 1030
#define SLB_SETFLAG 1031
#define SLB_GETFLAG 1032
#define SLB_SETACCENTCOLOR 1033
#define SLB_SETFOCUSCOLOR 1034

// Messages of the thumb (the slider sends them; owners may too).
#define SLBT_SETPOS 1025
#define SLBT_GETPOS 1026
#define SLBT_SETRANGE 1029
#define SLBT_GETRANGE 1030
#define SLBT_SETFLAG 1031
#define SLBT_GETFLAG 1032
#define SLBT_TOMIN 1033
#define SLBT_LINEUP 1034
#define SLBT_LINEDOWN 1035
#define SLBT_PAGEUP 1036
#define SLBT_PAGEDOWN 1037
#define SLBT_TOMAX 1038
#define SLBT_SETTRACK 1039
#define SLBT_GETTRACK 1040
#define SLBT_SETFOCUSLOOK 1041
#define SLBT_GETFOCUSLOOK 1042
#define SLBT_SETOWNER 1043
#define SLBT_GETOWNER 1044
#define SLBT_SETFOCUSCOLOR 1045
#define SLBT_GETOWNERID 1061

#define SLBN_TOMIN 1
#define SLBN_TOMAX 2
#define SLBN_LINEUP 3
#define SLBN_LINEDOWN 4
#define SLBN_PAGEUP 5
#define SLBN_PAGEDOWN 6
#define SLBN_THUMBDOWN 7
#define SLBN_THUMBTRACK 8
#define SLBN_THUMBUP 9

// ---- "NumType" ----
#define NTS_NOFRAME 0x0004
#define NTS_WRAP 0x0020
#define NTS_ALLOWNONE 0x0040
#define NTS_LED 0x0080
#define NTS_PARENTFORMAT 0x0100
#define NTS_NOTIFYSTEP 0x0400
#define NTS_PARENTMOUSE 0x0800
#define NTS_PARENTKEYS 0x1000
#define NTS_PARENTFOCUS 0x2000
#define NTS_INVERSE 0x4000

#define NTM_SETVALUE 1094
#define NTM_GETVALUE 1095
#define NTM_SETRANGE 1096
#define NTM_GETFRAMEWIDTH 1097
#define NTM_GETBUTTONWIDTH 1098
#define NTM_GETBUTTONHEIGHT 1099
#define NTM_SETNONETEXT 1100
#define NTM_SETREPEAT 1101
#define NTM_SETUSERDATA 1102

#define VN_CHANGED 525
#define VN_WRAPPED 526
// Codes of the registered message "VN_MESSAGE".
#define VN_GETVALUE 527
#define VN_GETTEXT 528
#define VN_KEY 529
#define VN_MOUSE 530
#define VN_SETFOCUS 531

// The record that "VN_MESSAGE" points to. It carries the field's handle and a buffer
// address, so it takes its natural layout.
typedef struct tagVnInfo {
    WORD wID;
    WORD wReserved1;
    HWND hwnd;
    UINT msg;
    WORD wParam;
    WORD wReserved2;
    LPARAM lParam;
    LONG lValue;
    LPSTR lpText;  // 32 bytes
} VnInfo;

typedef struct tagNtRange {
    LONG lMin;
    LONG lMax;
} NtRange;

typedef struct tagNtRepeat {
    LONG lDelay;   // first period, ms
    LONG lAccel;   // ticks before the fast period, counting the first step
    LONG lPeriod;  // fast period, ms
} NtRepeat;

// ---- "Bitmap Button" ----
#define PBNS_LEFTEDGE 0x0001
#define PBNS_THINTOP 0x0002
#define PBNS_NOEMBOSS 0x0004
#define PBNS_NORIGHTEDGE 0x0008
#define PBNS_GREENLAMP 0x0010
#define PBNS_REDLAMP 0x0020
#define PBNS_BLUELAMP 0x0040
#define PBNS_LATCHLOOK 0x0080
#define PBNS_FOCUSABLE 0x0100
#define PBNS_NODEFFRAME 0x0200
#define PBNS_ALWAYSENABLED 0x0400
#define PBNS_DEFAULT 0x1000
#define PBNS_SUNKENEDGE 0x2000
#define PBNS_PLAIN 0x4000
#define PBNS_SHALLOW 0x8000

#define PBB_SETBITMAP 1025
#define PBB_REPEAT 1027
#define PBB_SETDEFAULT 1028
#define PBB_SETLATCH 1041
#define PBB_GETLATCH 1042
#define PBB_SETUSERWORD 1043
#define PBB_SETRECOLOR 1044

#define PBN_DOWN 1
#define PBN_DBLDOWN 2
#define PBN_REPEAT 3
#define PBN_UP 4
#define PBN_SHFTUP 5
#define PBN_CTRLUP 6
#define PBN_LEAVE 7
#define PBN_ENTER 8

// ---- "Num" ----
#define NUMS_SINGLE 0x0008
#define NUMS_SPIN 0x0010
#define NUMS_OWNERDRAW 0x0020
#define NUMS_WRAP 0x0040
#define NUMS_NONEVALUE 0x0080
#define NUMS_TIME 0x0100
#define NUMS_HUNDREDTHS 0x0200
#define NUMS_NOTIFYEACH 0x0400
#define NUMS_CENTER 0x0800
#define NUMS_GREEN 0x1000
#define NUMS_CYAN 0x2000
#define NUMS_NOBEVEL 0x8000

#define NUMM_SETMIN 1054
#define NUMM_SETMAX 1055
#define NUMM_SETPAGE 1056

#define NUMN_CHANGED 1
#define NUMN_WRAPPED 11

// Control type of the selector's owner-draw record.
#define ODT_QCTLNUM 0xFFFA

// ---- "3DFrame" ----
#define FRS_BORDER 0x0001
#define FRS_RAISED 0x0002
#define FRS_GROOVE 0x0004
#define FRS_SINGLE 0x0008
#define FRS_CENTER 0x0010
#define FRS_RIGHT 0x0020
#define FRS_TOP 0x0040
#define FRS_BOTTOM 0x0080
#define FRS_RED 0x0100
#define FRS_OPAQUE 0x0200
#define FRS_GREEN 0x1000
#define FRS_CYAN 0x2000
#define FRS_NOOUTER 0x4000
#define FRS_EMBOSS 0x8000

// ---- "Emboss" ----
#define EMS_LEFT 0x0001
#define EMS_RIGHT 0x0002
#define EMS_FLAT 0x0010
#define EMS_GREEN 0x0020
#define EMS_CYAN 0x0040

// ---- "LED BMP" ----
#define LBS_RED 0x0001
#define LBS_CYAN 0x0002
#define LBS_DIMOFF 0x0100

#define LBM_SETBITMAP 1025
#define LBM_SETSTATE 1026

// ---- "LED NUMBER" ----
#define LNS_SINGLE 0x0001
#define LNS_RED 0x0002
#define LNS_BIG 0x0004
#define LNS_SMALL 0x0008

#define LNM_SETVALUE 1025

// ---- "Ironing Board" ----
#define IBS_SCALE 0x0001

#define IBM_GETVALUE 1026
#define IBM_SETCURSOR 1027
#define IBM_SETCOLOR 1028
#define IBM_SETRANGE 1029
#define IBM_GETRANGE 1030

// ---- "Chk" ----
#define CHKS_LAMPMASK 0x0003
#define CHKS_NOLAMP 0x0004
#define CHKS_BITMAP 0x0008
#define CHKS_FRAME 0x0010
#define CHKS_THIN 0x0020
#define CHKS_PUSHLOOK 0x0080
#define CHKS_REPEAT 0x0100
#define CHKS_CENTER 0x4000
#define CHKS_EMBOSS 0x8000

#define CHK_SETFACECOLOR 1027
#define CHK_SETBITMAP 1028

// ---- "Swi" ----
#define SWIS_RED 0x0001
#define SWIS_GREEN 0x0002
#define SWIS_FLAT 0x0004
#define SWIS_BITMAP 0x0008
#define SWIS_RIGHT 0x0010
#define SWIS_NOFOCUS 0x0020
#define SWIS_EMBOSS 0x0040
#define SWIS_BLUE 0x8000
