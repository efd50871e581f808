/* winmm: the interface between the multimedia system and its installable drivers: the device
   message numbers, the open descriptions and DriverCallback. */
#pragma once
#include <mmsystem.h>

/* Messages that every device entry point receives. */
#define DRVM_INIT 100
#define DRVM_EXIT 101
#define DRVM_USER 0x4000
#define DRVM_MAPPER 0x2000
#define DRVM_MAPPER_STATUS (DRVM_MAPPER + 0)
#define DRV_MCI_FIRST DRV_RESERVED

/* Wave output: wodMessage. */
#define WODM_INIT DRVM_INIT
#define WODM_GETNUMDEVS 3
#define WODM_GETDEVCAPS 4
#define WODM_OPEN 5
#define WODM_CLOSE 6
#define WODM_PREPARE 7
#define WODM_UNPREPARE 8
#define WODM_WRITE 9
#define WODM_PAUSE 10
#define WODM_RESTART 11
#define WODM_RESET 12
#define WODM_GETPOS 13
#define WODM_GETPITCH 14
#define WODM_SETPITCH 15
#define WODM_GETVOLUME 16
#define WODM_SETVOLUME 17
#define WODM_GETPLAYBACKRATE 18
#define WODM_SETPLAYBACKRATE 19
#define WODM_BREAKLOOP 20

/* Wave input: widMessage. */
#define WIDM_INIT DRVM_INIT
#define WIDM_GETNUMDEVS 50
#define WIDM_GETDEVCAPS 51
#define WIDM_OPEN 52
#define WIDM_CLOSE 53
#define WIDM_PREPARE 54
#define WIDM_UNPREPARE 55
#define WIDM_ADDBUFFER 56
#define WIDM_START 57
#define WIDM_STOP 58
#define WIDM_RESET 59
#define WIDM_GETPOS 60

/* MIDI output: modMessage. */
#define MODM_INIT DRVM_INIT
#define MODM_GETNUMDEVS 1
#define MODM_GETDEVCAPS 2
#define MODM_OPEN 3
#define MODM_CLOSE 4
#define MODM_PREPARE 5
#define MODM_UNPREPARE 6
#define MODM_DATA 7
#define MODM_LONGDATA 8
#define MODM_RESET 9
#define MODM_GETVOLUME 10
#define MODM_SETVOLUME 11
#define MODM_CACHEPATCHES 12
#define MODM_CACHEDRUMPATCHES 13

/* MIDI input: midMessage. */
#define MIDM_INIT DRVM_INIT
#define MIDM_GETNUMDEVS 53
#define MIDM_GETDEVCAPS 54
#define MIDM_OPEN 55
#define MIDM_CLOSE 56
#define MIDM_PREPARE 57
#define MIDM_UNPREPARE 58
#define MIDM_ADDBUFFER 59
#define MIDM_START 60
#define MIDM_STOP 61
#define MIDM_RESET 62

/* Auxiliary devices: auxMessage. */
#define AUXM_INIT DRVM_INIT
#define AUXDM_GETNUMDEVS 3
#define AUXDM_GETDEVCAPS 4
#define AUXDM_GETVOLUME 5
#define AUXDM_SETVOLUME 6

/* Mixers: mxdMessage. */
#define MXDM_INIT DRVM_INIT
#define MXDM_USER DRV_USER
#define MXDM_BASE 1
#define MXDM_GETNUMDEVS MXDM_BASE
#define MXDM_GETDEVCAPS (MXDM_BASE + 1)
#define MXDM_OPEN (MXDM_BASE + 2)
#define MXDM_CLOSE (MXDM_BASE + 3)
#define MXDM_GETLINEINFO (MXDM_BASE + 4)
#define MXDM_GETLINECONTROLS (MXDM_BASE + 5)
#define MXDM_GETCONTROLDETAILS (MXDM_BASE + 6)
#define MXDM_SETCONTROLDETAILS (MXDM_BASE + 7)

/* What WinMM hands a driver when it opens a device. */
typedef struct waveopendesc_tag {
    HWAVE hWave;
    LPWAVEFORMATEX lpFormat;
    DWORD_PTR dwCallback;
    DWORD_PTR dwInstance;
    UINT uMappedDeviceID;
    DWORD_PTR dnDevNode;
} WAVEOPENDESC, *PWAVEOPENDESC, *LPWAVEOPENDESC;

typedef struct midiopenstrmid_tag {
    DWORD dwStreamID;
    UINT uDeviceID;
} MIDIOPENSTRMID;

typedef struct midiopendesc_tag {
    HMIDI hMidi;
    DWORD_PTR dwCallback;
    DWORD_PTR dwInstance;
    DWORD_PTR dnDevNode;
    DWORD cIds;
    MIDIOPENSTRMID rgIds[1];
} MIDIOPENDESC, *PMIDIOPENDESC, *LPMIDIOPENDESC;

typedef struct tMIXEROPENDESC {
    HMIXER hmx;
    LPVOID pReserved0;
    DWORD_PTR dwCallback;
    DWORD_PTR dwInstance;
    DWORD_PTR dnDevNode;
} MIXEROPENDESC, *PMIXEROPENDESC, *LPMIXEROPENDESC;

/* DriverCallback's kinds: the callback bits of the open flags shifted down by 16. */
#define DCB_NOSWITCH 0x0008
#define DCB_TYPEMASK 0x0007
#define DCB_NULL 0x0000
#define DCB_WINDOW 0x0001
#define DCB_TASK 0x0002
#define DCB_FUNCTION 0x0003
#define DCB_EVENT 0x0005

/* Device entry points a driver exports. */
typedef DWORD(APIENTRY* DRIVERMSGPROC)(UINT uDeviceID, UINT uMsg, DWORD_PTR dwUser,
                                       DWORD_PTR dwParam1, DWORD_PTR dwParam2);

/* Multimedia tasks: threads that drivers start for their devices. */
typedef VOID(CALLBACK* LPTASKCALLBACK)(DWORD_PTR dwInst);
#define TASKERR_NOTASKSUPPORT 1
#define TASKERR_OUTOFMEMORY 2

ZEL_BEGIN_DECLS
/* Delivers a device message to the client's callback (dwFlags: DCB_*). TRUE when the callback
   was made or queued. Function callbacks run on WinMM's callback thread, in the order the
   driver made them. */
ZEL_API BOOL APIENTRY DriverCallback(DWORD_PTR dwCallback, DWORD dwFlags, HDRVR hDevice,
                                     DWORD dwMsg, DWORD_PTR dwUser, DWORD_PTR dwParam1,
                                     DWORD_PTR dwParam2);
ZEL_API UINT APIENTRY mmTaskCreate(LPTASKCALLBACK lpfn, HANDLE* lph, DWORD_PTR dwInst);
ZEL_API VOID APIENTRY mmTaskBlock(DWORD h);
ZEL_API BOOL APIENTRY mmTaskSignal(DWORD h);
ZEL_API VOID APIENTRY mmTaskYield(VOID);
ZEL_API DWORD APIENTRY mmGetCurrentTask(VOID);
ZEL_END_DECLS
