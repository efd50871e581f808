/*
 * The configuration library's shared declarations: the settings record of one card, the
 * application object that holds the records for one call of an export, and the card-key and
 * service functions that the exports and the hardware sheet use.
 */
#pragma once
#include <afxwin.h>
#include <zelcard.h>

#include "drvutil.h"

/* Flags of a CardRecord (memory only). */
#define CARD_CONFIGURED 0x1      /* the settings are in the registry */
#define CARD_RELOAD_FAILED 0x2   /* written, but restarting the running driver failed */
#define CARD_CHANGED 0x4         /* the user changed a configured card */
#define CARD_NEW 0x80            /* a card being installed */
#define CARD_START_FAILED 0x8000 /* the driver stayed stopped and its error was shown */
#define CARD_OK_PRESSED 0x10000  /* OK was pressed on a changed card */

/* The library's own code for an invalid volume message. */
#define CONFIG_ERROR_VOLUME 32

struct CardRecord {
    DWORD Index;
    DWORD PnpPort;
    DWORD Port;
    DWORD MpuPort;
    DWORD Interrupt;
    DWORD MpuIrq;
    DWORD BusAddress;
    DWORD BitMode;
    DWORD WaitState;
    DWORD Type;
    DWORD BoardInfo;
    DWORD Patchbay;
    DWORD LoadType;
    DWORD Flags;
    DWORD ConfigError;
    DWORD VolumeType;
    BYTE Volume[SOUND_MIDI_VOLUME_MAX];
};

class CTvProperties;

class ConfigApp : public CWinApp {
  public:
    ConfigApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    LONG Configure(HWND parent);
    LONG Install(HWND parent);
    LONG Remove(HWND parent);
    LONG AddCard(HWND parent, DWORD index);
    LONG ApplyCard(CardRecord& record, HWND parent);
    LONG RemoveLastCard(HWND parent);
    void ShowHelp(HWND owner, UINT command, DWORD_PTR data);

    REG_ACCESS Node{};
    CardRecord Cards[ZEL_MAX_CARDS]{};
    DWORD CardCount = 0;
    BOOL Installing = FALSE;
    CTvProperties* OpenSheet = nullptr;

    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

ConfigApp& TheConfigApp();

/* Card keys and values; positions count the subkeys of Parameters in enumeration order. */
LONG CountCardKeys(PREG_ACCESS node, DWORD* count);
HKEY CreateCardKey(LPCWSTR service, DWORD* number);
BOOL DeleteCardKey(LPCWSTR service, DWORD number);
BOOL DeleteCardKeyAt(LPCWSTR service, DWORD position);
HKEY OpenCardKey(LPCWSTR service, DWORD position);
LONG ReadCardValue(PREG_ACCESS node, DWORD position, LPCWSTR name, DWORD* value);
LONG ReadCardBinary(PREG_ACCESS node, DWORD position, LPCWSTR name, BYTE* data, DWORD size);
LONG WriteCardValue(PREG_ACCESS node, DWORD position, LPCWSTR name, DWORD value);
LONG WriteCardBinary(PREG_ACCESS node, DWORD position, LPCWSTR name, const BYTE* data, DWORD size);
void DefaultCardRecord(CardRecord& record, DWORD index);
void ReadCardRecord(PREG_ACCESS node, CardRecord& record);
BOOL WriteCardRecord(PREG_ACCESS node, const CardRecord& record);

/* The driver's service. */
BOOL IsDriverRunning(PREG_ACCESS node);
BOOL StartDriverService(PREG_ACCESS node);
BOOL StopDriverService(PREG_ACCESS node);
BOOL ReloadDriver(LPCWSTR service, PREG_ACCESS node);
BOOL DeleteDriverService(PREG_ACCESS node);
LONG DrvRemoveDriver(PREG_ACCESS node);

/* Dialogs. */
INT_PTR ShowConfigError(DWORD code, CWnd* parent);
CStringW ConfigErrorText(DWORD code);
