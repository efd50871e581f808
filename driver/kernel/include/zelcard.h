/*
 * The registry record of one card, under the service's Parameters key: the value names, the
 * card type bits, the defaults the driver uses when a value is absent and the configuration
 * error codes the driver reports. Shared by the kernel driver and the configuration library.
 */
#pragma once

#define ZEL_SERVICE_NAME u"zelvanor"
#define ZEL_PARAMETERS_KEY u"Parameters"
#define ZEL_MAX_CARDS 3

/* Value names (the driver compares them without regard to case). */
#define SOUND_REG_PORT u"Port"
#define SOUND_REG_PNPPORT u"PnP Port"
#define SOUND_REG_MPUPORT u"MPU Port"
#define SOUND_REG_INTERRUPT u"Interrupt"
#define SOUND_REG_MPUIRQ u"MPU IRQ"
#define SOUND_REG_BUSADDRESS u"Bus Address"
#define SOUND_REG_BITMODE u"BitMode"
#define SOUND_REG_WAITSTATE u"WaitState"
#define SOUND_REG_PATCHBAY u"PatchBay"
#define SOUND_REG_TYPE u"Type"
#define SOUND_REG_BOARDINFO u"BoardInfo"
#define SOUND_REG_LOADTYPE u"Load Type"
#define SOUND_REG_DSPCODE u"DSPCode"
#define SOUND_REG_PRESETS u"Presets"
#define SOUND_REG_PRESETSFILE u"Presets File"
#define SOUND_REG_MIDIVOLUMETYPE u"MIDI Volume Type"
#define SOUND_REG_MIDIVOLUME u"MIDI Volume"
#define SOUND_REG_MIXERSETTINGS u"Mixer Settings"
#define SOUND_REG_CONFIGERROR u"Configuration Error"

/* Card type bits ("Type"). */
#define CardTypeZel 0x1
#define CardTypeKetral 0x2
#define CardTypeDaughterboard 0x4
#define CardTypeDigitalIn 0x8

/* Driver defaults for absent values. "MPU Port", "MPU IRQ" and "Type" have none of their
   own; the configuration library's installation defaults stand in for them. */
#define SOUND_DEF_PORT 0x290
#define SOUND_DEF_PNPPORT 0x270
#define SOUND_DEF_MPUPORT 0x330
#define SOUND_DEF_INTERRUPT 10
#define SOUND_DEF_MPUIRQ 5
#define SOUND_DEF_BUSADDRESS 0xD0000
#define SOUND_DEF_BITMODE 8
#define SOUND_DEF_WAITSTATE 0
#define SOUND_DEF_PATCHBAY 0
#define SOUND_DEF_TYPE CardTypeZel
#define SOUND_DEF_PRESETSFILE u"pro1xr.mpp"

/* "MIDI Volume": the daughterboard volume message template, at most 20 bytes. */
#define SOUND_MIDI_VOLUME_MAX 20
/* "Mixer Settings": card type, count n (at most 29), then n 32-bit values. */
#define SOUND_MIXER_SETTINGS_MAX 29

/* "Configuration Error": the start-up step that failed. */
typedef enum _ConfigErrorCode {
    ConfigErrorBus = 0,       /* bus, registry record, or resource report / conflict */
    ConfigErrorMemory = 1,    /* claiming the shared-memory window */
    ConfigErrorInterrupt = 2, /* DSP interrupt not acceptable, or the DSP does not answer */
    ConfigErrorDevice = 5,    /* creating a device object */
    ConfigErrorDsp = 6,       /* booting the DSP or setting up the shared memory */
    ConfigErrorPort = 7,      /* configuration port or host port */
    ConfigErrorConnect = 9,   /* claiming or connecting an interrupt */
    ConfigErrorNoCard = 12,   /* no card answers on the configuration port */
    ConfigErrorMpuPort = (int)0x80000002,  /* MPU-401 port (not fatal) */
    ConfigErrorMpuAbsent = (int)0x80000003 /* MPU-401 absent or not in UART mode (not fatal) */
} ConfigErrorCode;
#define CONFIG_ERROR_NONE 0xFFFFFFFFu
