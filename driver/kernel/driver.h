/*
 * zelvanor: the kernel-mode driver of the Zelvanor and Ketral sound cards. This header holds
 * the card instance, the device extension, the device table and the routines that the
 * driver's files share.
 */
#pragma once
#include <ntddk.h>

#include "zelcard.h"
#include "zelhw.h"
#include "zelsnd.h"

/* Pool tag "Ddk " and card signature "GDI " as they read in memory. */
#define SOUND_POOL_TAG 0x206B6444
#define CARD_SIGNATURE 0x20494447
#define MIXER_SIGNATURE 0x0078694D /* "Mix" */

#ifndef IO_SOUND_INCREMENT
#define IO_SOUND_INCREMENT 8
#endif

#define MPU_RING_SIZE 16 /* bytes the MPU-401 interrupt keeps for the deferred routine */

#define NUMBER_OF_DEVICES_PER_CARD 16
#define NUMBER_OF_DEVICE_RECORDS (NUMBER_OF_DEVICES_PER_CARD * ZEL_MAX_CARDS)
#define SOUND_NO_NUMBER 255
#define SOUND_NO_CONTROL 255
#define SOUND_MAX_DEVICE_NUMBER 100

/* Indices of the sixteen device descriptions of a card. */
enum {
    WaveInDeviceIndex = 0,
    WaveOutDeviceIndex = 1,
    HeaderOutDeviceIndex = 2,
    HeaderOut1DeviceIndex = 3,
    HeaderInDeviceIndex = 4,
    HeaderIn1DeviceIndex = 5,
    ExtOutDeviceIndex = 6,
    ExtOut1DeviceIndex = 7,
    ExtInDeviceIndex = 8,
    ExtIn1DeviceIndex = 9,
    MPU401OutDeviceIndex = 10,
    MPU401Out1DeviceIndex = 11,
    MPU401InDeviceIndex = 12,
    MPU401In1DeviceIndex = 13,
    AuxDeviceIndex = 14,
    MixerDeviceIndex = 15
};

/* Operations of the exclusion routine. */
enum {
    SoundExcludeOpen = 0,
    SoundExcludeClose,
    SoundExcludeEnter,
    SoundExcludeLeave,
    SoundExcludeQueryOpen
};

struct _LOCAL_DEVICE_INFO;
struct _CARD_INSTANCE;
typedef struct _LOCAL_DEVICE_INFO LOCAL_DEVICE_INFO, *PLOCAL_DEVICE_INFO;
typedef struct _CARD_INSTANCE CARD_INSTANCE, *PCARD_INSTANCE;

typedef NTSTATUS (*PSOUND_DISPATCH_ROUTINE)(PLOCAL_DEVICE_INFO, PIRP, PIO_STACK_LOCATION);
typedef BOOLEAN (*PSOUND_EXCLUDE_ROUTINE)(PLOCAL_DEVICE_INFO, ULONG);
typedef NTSTATUS (*PSOUND_CAPS_ROUTINE)(PLOCAL_DEVICE_INFO, PIRP, PIO_STACK_LOCATION);
typedef VOID (*PSOUND_VOLUME_ROUTINE)(PLOCAL_DEVICE_INFO);
typedef VOID (*PSOUND_LINE_NOTIFY)(PLOCAL_DEVICE_INFO, UCHAR);

/* One record of the device table. */
typedef struct _SOUND_DEVICE_INIT {
    PCWSTR LeftVolumeName;
    PCWSTR RightVolumeName;
    ULONG DefaultVolume;
    ULONG Type; /* NT device type */
    SoundDeviceKind DeviceType;
    char Key[4];
    PCWSTR PrototypeName;
    PIO_DPC_ROUTINE DeferredRoutine;
    PSOUND_EXCLUDE_ROUTINE ExclusionRoutine;
    PSOUND_DISPATCH_ROUTINE DispatchRoutine;
    PSOUND_CAPS_ROUTINE DevCapsRoutine;
    PSOUND_VOLUME_ROUTINE HwSetVolume;
    ULONG IoMethod; /* DO_DIRECT_IO or DO_BUFFERED_IO */
} SOUND_DEVICE_INIT, *PSOUND_DEVICE_INIT;

extern const SOUND_DEVICE_INIT DeviceInit[NUMBER_OF_DEVICE_RECORDS];

/* A cancellable queue of pending requests. */
typedef LIST_ENTRY SOUND_QUEUE, *PSOUND_QUEUE;

/* Device extension, created with every device object. */
struct _LOCAL_DEVICE_INFO {
    ULONG Key;
    PCARD_INSTANCE pCard;
    SoundDeviceKind DeviceType;
    UCHAR DeviceNumber; /* appended to the name, SOUND_NO_NUMBER when none */
    UCHAR DeviceIndex;
    BOOLEAN NoNumber;
    UCHAR VolumeControlId; /* mixer control carrying the volume, SOUND_NO_CONTROL when none */
    BOOLEAN PreventVolumeSetting; /* held by a writer that does not share write access */
    BOOLEAN VolumeChanged;
    LIST_ENTRY VolumeQueue; /* pending IOCTL_SOUND_GET_CHANGED_VOLUME */
    PVOID DeviceSpecificData;
    struct _SOUND_HARDWARE* pHw;
    const SOUND_DEVICE_INIT* DeviceInit;
    WAVE_DD_VOLUME Volume;
    PDEVICE_OBJECT MixerDevice;
    PSOUND_LINE_NOTIFY LineNotify;
    UNICODE_STRING LinkName;
    WCHAR LinkNameBuffer[48];
};

/* The card's hardware context: host port, shared-memory window, DSP and MPU-401 state. */
typedef struct _SOUND_HARDWARE {
    ULONG Key;
    PUCHAR PortBase;    /* host port */
    PUCHAR PnPPortBase; /* configuration port */
    PUCHAR MPUPortBase; /* MPU-401, NULL when absent */
    PUCHAR SMA;         /* mapped shared-memory window, NULL without one */
    UCHAR CurrentBank;  /* bank shown in the window */
    UCHAR BankCode;     /* window bank code of the bus address, 0 when unknown */
    UCHAR BoardInfo;
    UCHAR Pad;
    BOOLEAN DspBooted;
    KMUTEX* HwMutex;
    PKINTERRUPT Interrupt; /* the DSP interrupt once connected */
    /* Last calibration sent, to avoid repeating it. */
    BOOLEAN CalibrationValid;
    ULONG CalibrationRate;
    ULONG CalibrationMode;
    /* MPU-401 receive ring: free-running indices, each used modulo the ring size. */
    UCHAR MpuRing[MPU_RING_SIZE];
    UCHAR MpuWrite;
    UCHAR MpuRead;
    BOOLEAN MpuInputEnabled;
} SOUND_HARDWARE, *PSOUND_HARDWARE;

/* The card's values from its registry key. */
typedef struct _SOUND_CONFIG_DATA {
    ULONG Port;
    ULONG PnPPort;
    ULONG MPUPort;
    ULONG InterruptNumber;
    ULONG MPUInterrupt;
    ULONG BusAddress;
    ULONG BitMode;
    ULONG WaitState;
    ULONG PatchBay;
    ULONG Type;
    ULONG LoadType;
    ULONG DSPCode;
    ULONG Presets;
    ULONG BoardInfo;
    WCHAR PresetsFile[64];
    ULONG MidiVolumeType;
    UCHAR MidiVolume[SOUND_MIDI_VOLUME_MAX];
    ULONG MidiVolumeLength;
    PULONG MixerSettings; /* paged pool copy when valid, else NULL */
    ULONG MixerSettingsCount;
    ULONG MixerSettingsType;
    const UCHAR* DspCode;
    ULONG DspCodeLength;
    const UCHAR* DspInitData;
    ULONG DspInitDataLength;
} SOUND_CONFIG_DATA, *PSOUND_CONFIG_DATA;

/* Mixer state (built by the mixer code). */
struct _MIXER_INFO;
typedef struct _MIXER_INFO MIXER_INFO, *PMIXER_INFO;
/* The card's wave devices and MIDI ports (kept by the wave and MIDI code). */
struct _CARD_WAVE;
struct _CARD_MIDI;

/* One card. */
struct _CARD_INSTANCE {
    ULONG Key;
    PCARD_INSTANCE Next; /* ring of cards */
    ULONG CardNumber;
    INTERFACE_TYPE BusType;
    ULONG BusNumber;
    UNICODE_STRING RegistryPath; /* the card key */
    ULONG ConfigError;
    ULONG InterruptNumber;
    ULONG BusAddress;
    ULONG Type;
    BOOLEAN DigitalIn;
    BOOLEAN Daughterboard;
    ULONG MidiVolumeType;
    UCHAR MidiVolume[SOUND_MIDI_VOLUME_MAX];
    ULONG MidiVolumeLength;
    PDEVICE_OBJECT pDeviceObject[NUMBER_OF_DEVICES_PER_CARD];
    PDRIVER_OBJECT pDriverObject;
    SOUND_HARDWARE Hw;
    SOUND_CONFIG_DATA Config;
    /* Per-device data, allocated with the instance so that every card keeps its own. */
    struct _CARD_WAVE* Wave;
    struct _CARD_MIDI* Midi;
    PMIXER_INFO Mixer;
    PKINTERRUPT Interrupt;
    PKINTERRUPT MPUInterrupt;
    BOOLEAN ShutdownRegistered;
    BOOLEAN MappedSMA;
    BOOLEAN MPUUart;
    KMUTEX DeviceMutex; /* level 2: every request of the card */
    KMUTEX MidiMutex;   /* level 1 */
    KMUTEX HwMutex;     /* level 3: the DSP host interface */
    KEVENT CommandEvents[4];
    KEVENT MidiOutEvent;
    KEVENT StartupEvent; /* signalled; unload waits for it */
    /* Resources claimed per device (host side: device 0, configuration port: device 1,
       MPU-401: device 12), reported for conflict detection. */
    ULONG ClaimedPnPPort;
    ULONG ClaimedPort;
    ULONG ClaimedInterrupt;
    ULONG ClaimedMemory;
    ULONG ClaimedMPUPort;
    ULONG ClaimedMPUInterrupt;
    /* Exclusive devices: in-use flag per device index. */
    BOOLEAN InUse[NUMBER_OF_DEVICES_PER_CARD];
};

/* Driver-wide state. */
extern PCARD_INSTANCE SoundLastCard; /* most recently created; its successor is the first */

/* init.cpp */
extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);
NTSTATUS SoundEnumSubkeys(PUNICODE_STRING RegistryPathName, PCWSTR Subkey,
                          NTSTATUS (*Routine)(PWSTR, PVOID), PVOID Context);
NTSTATUS SoundCardInstanceInit(PWSTR RegistryPathName, PVOID Context);
VOID SoundCleanup(PCARD_INSTANCE pCard);
VOID SoundUnload(PDRIVER_OBJECT DriverObject);
NTSTATUS SoundShutdown(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS SoundWriteRegistryDWORD(PUNICODE_STRING KeyPath, PCWSTR ValueName, ULONG Value);

/* config.cpp */
VOID SoundSetConfigDefaults(PSOUND_CONFIG_DATA Config);
NTSTATUS SoundReadConfiguration(PWSTR ValueName, ULONG ValueType, PVOID ValueData,
                                ULONG ValueLength, PVOID Context, PVOID EntryContext);
NTSTATUS SoundSaveConfig(PCARD_INSTANCE pCard);

/* devices.cpp */
NTSTATUS TvCreateDevice(PCARD_INSTANCE pCard, ULONG Index, BOOLEAN SaveName);
NTSTATUS SoundCreateDevice(const SOUND_DEVICE_INIT* DeviceInit, BOOLEAN NoNumber,
                           PDRIVER_OBJECT DriverObject, PCARD_INSTANCE pCard, PVOID pDeviceData,
                           PSOUND_HARDWARE pHw, ULONG Index, PDEVICE_OBJECT* ppDevObj);
VOID SoundFreeDevice(PDEVICE_OBJECT DeviceObject);
PWSTR SoundCardDeviceName(ULONG Card, ULONG Index, PWSTR Buffer, ULONG Count);

/* pnp.cpp */
NTSTATUS InitPnPConfig(PCARD_INSTANCE pCard, PSOUND_CONFIG_DATA Config);
NTSTATUS SoundInitIoPort(PCARD_INSTANCE pCard, PSOUND_CONFIG_DATA Config);
NTSTATUS SoundInitMemory(PCARD_INSTANCE pCard, PSOUND_CONFIG_DATA Config);
NTSTATUS SoundInitMPU401(PCARD_INSTANCE pCard, PSOUND_CONFIG_DATA Config);
UCHAR GetBoardInfo(PCARD_INSTANCE pCard);
NTSTATUS SoundReportResourceUsage(PCARD_INSTANCE pCard);
NTSTATUS SoundClaimInterrupt(PCARD_INSTANCE pCard, ULONG Interrupt);
VOID SoundWithdrawResources(PDEVICE_OBJECT DeviceObject);

/* dsp.cpp */
BOOLEAN SendHostWord(PSOUND_HARDWARE pHw, UCHAR High, UCHAR Middle, UCHAR Low);
BOOLEAN SendDSPCommand(PSOUND_HARDWARE pHw, UCHAR Command);
BOOLEAN SendHostWordCommand(PSOUND_HARDWARE pHw, UCHAR Sub);
UCHAR SetSMABank(PSOUND_HARDWARE pHw, UCHAR Bank);
USHORT SmaReadWord(PSOUND_HARDWARE pHw, ULONG Offset);
VOID SmaWriteWord(PSOUND_HARDWARE pHw, ULONG Offset, USHORT Value);
UCHAR SmaReadByte(PSOUND_HARDWARE pHw, ULONG Offset);
VOID SmaWriteByte(PSOUND_HARDWARE pHw, ULONG Offset, UCHAR Value);
BOOLEAN UploadDSPCode(PSOUND_HARDWARE pHw, const UCHAR* Code, ULONG CodeLength, const UCHAR* Data,
                      ULONG DataLength);
BOOLEAN InitializeSMA(PSOUND_HARDWARE pHw);
VOID InitializeDAQueue(PSOUND_HARDWARE pHw, BOOLEAN Play);
VOID SetIntMap(PSOUND_HARDWARE pHw, UCHAR Value);
VOID ResetTvoxIRQ(PSOUND_HARDWARE pHw);
USHORT GetDSPStatus(PSOUND_HARDWARE pHw);
BOOLEAN ClearPeaks(PSOUND_HARDWARE pHw);
BOOLEAN SetInVolume(PSOUND_HARDWARE pHw, UCHAR Level, ULONG Which);
BOOLEAN SetMicInVolume(PSOUND_HARDWARE pHw, UCHAR Level, ULONG Which);
BOOLEAN SetAuxVolume(PSOUND_HARDWARE pHw, UCHAR Level, ULONG Which);
BOOLEAN SetSynth44(PSOUND_HARDWARE pHw);
BOOLEAN SetSynth48(PSOUND_HARDWARE pHw);
BOOLEAN WaveInFromADC(PSOUND_HARDWARE pHw);
BOOLEAN WaveInFromMic(PSOUND_HARDWARE pHw);
BOOLEAN WaveInFromSynth(PSOUND_HARDWARE pHw);
BOOLEAN WaveInFromDAT(PSOUND_HARDWARE pHw);
VOID DATInstalled(PCARD_INSTANCE pCard);
USHORT GetCurrDATRecvSampleRate(PSOUND_HARDWARE pHw);
USHORT GetDATRecvSampleRate(PSOUND_HARDWARE pHw);
BOOLEAN SetDATRecvSampleRate(PSOUND_HARDWARE pHw, USHORT Rate);
BOOLEAN SoundCheckDSP(PSOUND_HARDWARE pHw);
USHORT SmaBank0ReadWord(PSOUND_HARDWARE pHw, ULONG Offset);
VOID SmaBank0WriteWord(PSOUND_HARDWARE pHw, ULONG Offset, USHORT Value);
VOID SmaBank0WriteByte(PSOUND_HARDWARE pHw, ULONG Offset, UCHAR Value);
VOID SmaCopy(PSOUND_HARDWARE pHw, UCHAR Bank, ULONG Offset, PUCHAR Buffer, ULONG Length,
             BOOLEAN ToCard);
VOID SoundHandleDSPMessage(PCARD_INSTANCE pCard, USHORT Message);
BOOLEAN SoundISR(PKINTERRUPT Interrupt, PVOID Context);

/* mpu401.cpp */
BOOLEAN MPU401Write(PUCHAR Port, BOOLEAN Command, UCHAR Byte);
BOOLEAN SoundMPU401Valid(PSOUND_HARDWARE pHw);
VOID SoundSetMPU401UARTMode(PSOUND_HARDWARE pHw);
BOOLEAN MPUISR(PKINTERRUPT Interrupt, PVOID Context);

/* devlayer.cpp */
NTSTATUS SoundDispatch(PDEVICE_OBJECT DeviceObject, PIRP Irp);
BOOLEAN SoundExcludeRoutine(PLOCAL_DEVICE_INFO pLDI, ULONG Code);
NTSTATUS SoundSetShareAccess(PLOCAL_DEVICE_INFO pLDI, PIO_STACK_LOCATION pIrpStack);
VOID SoundAddIrpToCancellableQ(PLIST_ENTRY QueueHead, PIRP Irp, BOOLEAN Head);
PIRP SoundRemoveFromCancellableQ(PLIST_ENTRY QueueHead);
VOID SoundMoveCancellableQueue(PLIST_ENTRY From, PLIST_ENTRY To);
VOID SoundFreeQ(PLIST_ENTRY QueueHead, NTSTATUS Status);
VOID SoundFreePendingIrps(PLIST_ENTRY QueueHead, PFILE_OBJECT FileObject);
NTSTATUS SoundIoctlSetVolume(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
NTSTATUS SoundIoctlGetVolume(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
NTSTATUS SoundIoctlGetChangedVolume(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
VOID SoundVolumeNotify(PLOCAL_DEVICE_INFO pLDI);
VOID SoundNoVolume(PLOCAL_DEVICE_INFO pLDI);
BOOLEAN SoundIsWriter(PIO_STACK_LOCATION IrpStack);
NTSTATUS SoundAuxDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
NTSTATUS SoundAuxGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
NTSTATUS SoundCopyCaps(PIRP Irp, PIO_STACK_LOCATION IrpStack, const VOID* Caps, ULONG Size);
LONGLONG SoundGetTime(VOID);
VOID SoundDelay(ULONG Milliseconds);
ULONG SoundCardStringId(PLOCAL_DEVICE_INFO pLDI, ULONG FirstCardId);
/* A capability record's name carries the string id in its first 32-bit word. */
inline VOID SoundSetNameId(WCHAR* szPname, ULONG Id) {
    RtlCopyMemory(szPname, &Id, sizeof(Id));
}

/* wave.cpp, midi.cpp */
BOOLEAN TvoxLowPriorityDisplaceable(PLOCAL_DEVICE_INFO pLDI);
BOOLEAN TvoxKeepInUse(PLOCAL_DEVICE_INFO pLDI);
NTSTATUS TvoxWaveDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
NTSTATUS SoundWaveOutGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
NTSTATUS SoundWaveInGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
VOID TvoxWaveDeferred(PKDPC Dpc, PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context);
NTSTATUS TvoxMidiDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
NTSTATUS SoundMidiDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
NTSTATUS TvoxMidiOutGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
NTSTATUS TvoxMidiInGetCaps(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
VOID TvoxMidiInDeferred(PKDPC Dpc, PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context);
VOID SoundMidiInDeferred(PKDPC Dpc, PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context);

NTSTATUS TvoxAllocateWave(PCARD_INSTANCE pCard);
VOID TvoxFreeWave(PCARD_INSTANCE pCard);
NTSTATUS TvoxInitWave(PCARD_INSTANCE pCard);
NTSTATUS SoundAllocateMidi(PCARD_INSTANCE pCard);
PVOID SoundDeviceData(PCARD_INSTANCE pCard, ULONG Index);
PVOID SoundMidiPortData(PCARD_INSTANCE pCard, ULONG Index);
UCHAR SynthVolLinearToLog(ULONG VoiceGain, ULONG Level);
VOID SoundSetSynthRate(PCARD_INSTANCE pCard, UCHAR RateCode);
VOID SetSynthVolume(PCARD_INSTANCE pCard, ULONG VoiceGain, ULONG Left, ULONG Right);
VOID SetDBVolume(PCARD_INSTANCE pCard, ULONG Left, ULONG Right, ULONG MasterLeft,
                 ULONG MasterRight);
NTSTATUS SoundInitMidiPorts(PCARD_INSTANCE pCard, BOOLEAN MpuInCreated);
VOID SoundMidiFree(PCARD_INSTANCE pCard);

/* mixer.cpp */
NTSTATUS SoundMixerDispatch(PLOCAL_DEVICE_INFO pLDI, PIRP Irp, PIO_STACK_LOCATION IrpStack);
NTSTATUS SoundMixerDumpConfiguration(PLOCAL_DEVICE_INFO pLDI, PIRP Irp,
                                     PIO_STACK_LOCATION IrpStack);
NTSTATUS SoundMixerInit(PLOCAL_DEVICE_INFO pLDI, PULONG SavedValues, BOOLEAN UseSaved);
VOID SoundSaveMixerSettings(PCARD_INSTANCE pCard);
VOID SoundMixerFree(PCARD_INSTANCE pCard);
enum { RecordSourceNone, RecordSourceAnalogue, RecordSourceSynth, RecordSourceDigital };
ULONG SoundRecordSource(PCARD_INSTANCE pCard);
VOID SoundMixerDigitalInputChanged(PCARD_INSTANCE pCard);
NTSTATUS SoundWriteMixerVolume(PLOCAL_DEVICE_INFO pLDI, PWAVE_DD_VOLUME Volume);
VOID SoundReadMixerVolume(PLOCAL_DEVICE_INFO pLDI, PWAVE_DD_VOLUME Volume);
VOID SoundReadMixerCombinedVolume(PLOCAL_DEVICE_INFO pLDI, PWAVE_DD_VOLUME Volume);

inline PLOCAL_DEVICE_INFO SoundDeviceInfo(PDEVICE_OBJECT DeviceObject) {
    return (PLOCAL_DEVICE_INFO)DeviceObject->DeviceExtension;
}
