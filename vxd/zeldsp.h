// zeldsp's shared definitions: the card table, the configuration routines and the DirectSound
// driver's registration, used by the virtual device and its DirectSound driver.
#pragma once
#include <configmg.h>
#include <dsdriver.h>
#include <vmm.h>

// Lays out the record kept for a card and the fixed-size table of those records, with the
// identifiers and routine declarations that go with them.
#define ZELDSP_DEVICE_ID 0x3B31
#define ZELDSP_VERSION 0x0401
#define ZELDSP_MAX_CARDS 4

#define ZELDSP_API_GET_VERSION 0x0300
#define ZELDSP_API_GET_CONFIG 0x0301
#define ZELDSP_API_ACQUIRE 0x0302
#define ZELDSP_API_RELEASE 0x0303

// A forward declaration is enough because CardSlot holds only a pointer to this type, so the
// header needs no layout for it.
struct DsHalDriver;

struct CardSlot {
    WORD version;
    DWORD dspDevnode;
    DWORD mpuDevnode;
    DWORD memoryBase;
    WORD dspPort;
    WORD mpuPort;
    WORD configPort;
    BYTE dspIrq;
    BYTE mpuIrq;
    WORD clientWord1;
    WORD clientWord2;
    DWORD dualPortDevnode;
    WORD dualPort0;
    WORD dualPort1;
    WORD dualPortIrq;
    DWORD singlePortDevnode;
    WORD singlePort;
    WORD acquireCount;
    DWORD owner;
    DWORD memoryLinear;
    DsHalDriver* dsDriver;
};

struct LogicalDeviceConfig {
    BYTE number;
    WORD io0;
    WORD io1;
    WORD irq;
    WORD memory;
};

enum ZeldspText {
    TEXT_MIDI_BUSY,
    TEXT_WAVE_BUSY,
    TEXT_DRIVER_DESC,
    TEXT_MEMORY_OCCUPIED,
    TEXT_NOT_FOUND,
    TEXT_CAPTION,
};
// The bound equals the number of ZeldspText values, which run from 0 to TEXT_CAPTION at 5. Adding
// a text means changing both.
extern const char* const g_Texts[6];
// Valid indexes are 0 to 3.
extern CardSlot g_Cards[ZELDSP_MAX_CARDS];

CardSlot* FindCardSlot(DWORD key);
void ShowText(int text);

void RegisterDsDriver(DEVNODE devnode);
void DeregisterDsDriver(DEVNODE devnode);
