/* The configuration manager's records and calls as a device driver uses them, and the
 * multimedia devnode loader that hands a devnode's configuration events to its driver. */
#pragma once
#include <vmm.h>

/* The stand-in exports every service named here. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

#define CR_SUCCESS 0x00
#define CR_DEFAULT 0x01
#define CR_OUT_OF_MEMORY 0x02
#define CR_INVALID_DEVNODE 0x05
#define CR_NO_SUCH_VALUE 0x25
#define CR_FAILURE 0x13

#define ALLOC_LOG_CONF 0x00000002

#define MAX_MEM_REGISTERS 9
#define MAX_IO_PORTS 20
#define MAX_IRQS 7
#define MAX_DMA_CHANNELS 7

/* An allocated configuration of a devnode. */
typedef struct CMCONFIG {
    WORD wNumMemWindows;
    DWORD dMemBase[MAX_MEM_REGISTERS];
    DWORD dMemLength[MAX_MEM_REGISTERS];
    WORD wMemAttrib[MAX_MEM_REGISTERS];
    WORD wNumIOPorts;
    WORD wIOPort_Base[MAX_IO_PORTS];
    WORD wIOPort_Length[MAX_IO_PORTS];
    WORD wNumIRQs;
    BYTE bIRQRegisters[MAX_IRQS];
    BYTE bIRQAttrib[MAX_IRQS];
    WORD wNumDMAs;
    BYTE bDMALst[MAX_DMA_CHANNELS];
    WORD wDMAAttrib[MAX_DMA_CHANNELS];
} CMCONFIG;

typedef DWORD CMBUSTYPE;
#define BusType_None 0x00000000
#define BusType_ISAPNP 0x00000001
#define BusType_PCMCIA 0x00000008

CONFIGRET CM_Get_Alloc_Log_Conf(CMCONFIG* config, DEVNODE devnode, DWORD flags);
CONFIGRET CM_Get_Bus_Info(DEVNODE devnode, CMBUSTYPE* busType, DWORD* infoSize, void* info,
                          DWORD flags);

/* Configuration events. */
typedef DWORD CONFIGFUNC;
typedef DWORD SUBCONFIGFUNC;
#define CONFIG_FILTER 0
#define CONFIG_START 1
#define CONFIG_STOP 2
#define CONFIG_TEST 3
#define CONFIG_REMOVE 4
#define CONFIG_SHUTDOWN 13
#define CONFIG_TEST_CAN_STOP 0
#define CONFIG_TEST_CAN_REMOVE 1

typedef CONFIGRET (*CMCONFIGHANDLER)(CONFIGFUNC func, SUBCONFIGFUNC subFunc, DEVNODE devnode,
                                     DWORD refData, DWORD flags);

/* The multimedia devnode loader takes the devnode's configuration events for the driver. */
CONFIGRET MMDEVLDR_Register_Device_Driver(DEVNODE devnode, CMCONFIGHANDLER handler,
                                          DWORD refData);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop
