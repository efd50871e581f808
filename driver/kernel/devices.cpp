/*
 * The device table (sixteen device descriptions per card), device creation with the first
 * free number, the DOS links and the volatile Devices list of each card.
 */
#include "driver.h"

#define WAVE_IN_TYPE 0x25  /* FILE_DEVICE_WAVE_IN */
#define WAVE_OUT_TYPE 0x26 /* FILE_DEVICE_WAVE_OUT */
#define MIDI_IN_TYPE 0x0D  /* FILE_DEVICE_MIDI_IN */
#define MIDI_OUT_TYPE 0x0E /* FILE_DEVICE_MIDI_OUT */
#define SOUND_TYPE 0x1D    /* FILE_DEVICE_SOUND */

/* One device description: everything but the type, kind, routines and I/O method is the same. */
#define RECORD(Type, Kind, Key, Name, Deferred, Dispatch, Caps, Io)                          \
    {                                                                                        \
        NULL, NULL, 0, Type, Kind, Key, Name, Deferred, SoundExcludeRoutine, Dispatch, Caps, \
            SoundNoVolume, Io                                                                \
    }
// Four separate characters without a terminator; SoundCreateDevice copies them as raw bytes into
// the device's Key, so they must not be handled as a C string.
#define WAVE_KEY(c) \
    { 'W', 'a', 'v', c }
#define MIDI_KEY(c) \
    { 'M', 'i', 'd', c }
// The trailing space pads the key to the same four characters as the others.
#define AUX_KEY \
    { 'A', 'u', 'x', ' ' }
#define MIXER_KEY \
    { 'M', 'i', 'x', ' ' }
/* MIDI through the DSP ports (header and external) and through the MPU-401. */
#define DSP_MIDI_OUT(Name)                                                            \
    RECORD(MIDI_OUT_TYPE, MidiOutDevice, MIDI_KEY('O'), Name, NULL, TvoxMidiDispatch, \
           TvoxMidiOutGetCaps, DO_DIRECT_IO)
// Unlike the outputs, the inputs name a deferred routine, and SoundCreateDevice sets up a DPC only
// for records that have one.
#define DSP_MIDI_IN(Name)                                                                         \
    RECORD(MIDI_IN_TYPE, MidiInDevice, MIDI_KEY('I'), Name, TvoxMidiInDeferred, TvoxMidiDispatch, \
           TvoxMidiInGetCaps, DO_DIRECT_IO)
#define MPU_MIDI_OUT(Name)                                                             \
    RECORD(MIDI_OUT_TYPE, MidiOutDevice, MIDI_KEY('O'), Name, NULL, SoundMidiDispatch, \
           TvoxMidiOutGetCaps, DO_DIRECT_IO)
#define MPU_MIDI_IN(Name)                                                        \
    RECORD(MIDI_IN_TYPE, MidiInDevice, MIDI_KEY('I'), Name, SoundMidiInDeferred, \
           SoundMidiDispatch, TvoxMidiInGetCaps, DO_DIRECT_IO)

// The order of the records is the device index: TvCreateDevice picks a record by position, and the
// same number selects the InUse entry and the card's device slot. Moving a record means changing
// the index constants with it.
#define DEVICE_RECORDS(WaveIn, WaveOut, HOut, HOut1, HIn, HIn1, EOut, EOut1, EIn, EIn1, MOut,     \
                       MOut1, MIn, MIn1, Aux, Mixer)                                              \
    RECORD(WAVE_IN_TYPE, WaveInDevice, WAVE_KEY('I'), WaveIn, TvoxWaveDeferred, TvoxWaveDispatch, \
           SoundWaveInGetCaps, DO_DIRECT_IO),                                                     \
        RECORD(WAVE_OUT_TYPE, WaveOutDevice, WAVE_KEY('O'), WaveOut, TvoxWaveDeferred,            \
               TvoxWaveDispatch, SoundWaveOutGetCaps, DO_DIRECT_IO),                              \
        DSP_MIDI_OUT(HOut), DSP_MIDI_OUT(HOut1), DSP_MIDI_IN(HIn), DSP_MIDI_IN(HIn1),             \
        DSP_MIDI_OUT(EOut), DSP_MIDI_OUT(EOut1), DSP_MIDI_IN(EIn), DSP_MIDI_IN(EIn1),             \
        MPU_MIDI_OUT(MOut), MPU_MIDI_OUT(MOut1), MPU_MIDI_IN(MIn), MPU_MIDI_IN(MIn1),             \
        RECORD(SOUND_TYPE, AuxDevice, AUX_KEY, Aux, NULL, SoundAuxDispatch, SoundAuxGetCaps,      \
               DO_BUFFERED_IO),                                                                   \
        RECORD(SOUND_TYPE, MixerDevice, MIXER_KEY, Mixer, NULL, SoundMixerDispatch,               \
               SoundMixerDumpConfiguration, DO_BUFFERED_IO)

// The names must stand in the order of the DEVICE_RECORDS parameters. The card's digit d is joined
// in as a string literal, so u"2" gives "\Device\ZelWave2In", while the first card's empty literal
// gives "\Device\ZelWaveIn".
#define CARD_NAMES(d)                                                                              \
    u"\\Device\\ZelWave" d u"In", u"\\Device\\ZelWave" d u"Out", u"\\Device\\Header" d u"Out",     \
        u"\\Device\\Header" d u"Out1", u"\\Device\\Header" d u"In", u"\\Device\\Header" d u"In1",  \
        u"\\Device\\ZelExt" d u"Out", u"\\Device\\ZelExt" d u"Out1", u"\\Device\\ZelExt" d u"In",  \
        u"\\Device\\ZelExt" d u"In1", u"\\Device\\MPU401" d u"Out", u"\\Device\\MPU401" d u"Out1", \
        u"\\Device\\MPU401" d u"In", u"\\Device\\MPU401" d u"In1", u"\\Device\\Zel" d u"Aux",      \
        u"\\Device\\Zel" d u"Mixer"

// CARD_NAMES yields sixteen arguments, but handed straight to DEVICE_RECORDS it would count as a
// single one. Passing through __VA_ARGS__ expands it first, so that its commas separate the
// parameters.
#define EXPAND(...) DEVICE_RECORDS(__VA_ARGS__)

// One block of sixteen records for each card number from 0 to 2. TvCreateDevice does not check the
// range, so CardNumber must stay within it.
const SOUND_DEVICE_INIT DeviceInit[NUMBER_OF_DEVICE_RECORDS] = {
    EXPAND(CARD_NAMES(u"")),
    EXPAND(CARD_NAMES(u"2")),
    EXPAND(CARD_NAMES(u"3")),
};

static ULONG SoundStrLen(PCWSTR s) {
    ULONG n = 0;
    while (s[n]) n++;
    return n;
}

/* Appends the decimal number to Buffer at position n; returns the new length. */
static ULONG SoundAppendNumber(PWSTR Buffer, ULONG n, ULONG Number) {
    // A 32-bit number has at most 10 decimal digits, so 12 places are enough.
    WCHAR Digits[12];
    ULONG d = 0;
    // The digits come out lowest first and are copied back in reverse: 42 is stored as '2', '4'
    // and appended as "42". Testing at the end of the loop makes 0 give "0" instead of nothing.
    do {
        Digits[d++] = (WCHAR)('0' + Number % 10);
        Number /= 10;
    } while (Number != 0);
    while (d != 0) Buffer[n++] = Digits[--d];
    // The terminator is written but not counted, so the caller's buffer needs room for one
    // character beyond the returned length.
    Buffer[n] = 0;
    return n;
}

/* Lists the device under the card key's volatile Devices subkey: its name without
   "\Device\", with its number, and its kind. */
static NTSTATUS SoundSaveDeviceName(PCARD_INSTANCE pCard, PLOCAL_DEVICE_INFO pLDI) {
    OBJECT_ATTRIBUTES Attributes;
    HANDLE CardKey;
    HANDLE DevicesKey;
    UNICODE_STRING Name;
    ULONG Disposition;

    InitializeObjectAttributes(&Attributes, &pCard->RegistryPath, OBJ_CASE_INSENSITIVE, NULL, NULL);
    NTSTATUS Status = ZwOpenKey(&CardKey, KEY_ALL_ACCESS, &Attributes);
    if (!NT_SUCCESS(Status)) return Status;
    RtlInitUnicodeString(&Name, SOUND_DEVICES_SUBKEY_NAME);
    // With CardKey as the root directory the subkey name is taken relative to the card's key, so
    // that handle must stay open until the create call has returned.
    InitializeObjectAttributes(&Attributes, &Name, OBJ_CASE_INSENSITIVE, CardKey, NULL);
    // Opens the subkey if it already exists. Being volatile, it is not kept over a restart, so the
    // list does not carry names from an earlier boot.
    Status = ZwCreateKey(&DevicesKey, KEY_ALL_ACCESS, &Attributes, 0, NULL, REG_OPTION_VOLATILE,
                         &Disposition);
    // Closed before the status is tested, so the handle is released on failure too; the handle of
    // the subkey does not depend on it.
    ZwClose(CardKey);
    if (!NT_SUCCESS(Status)) return Status;

    /* The link name is the device name without "\Device\", with its number. */
    ULONG Kind = pLDI->DeviceType;
    Status = ZwSetValueKey(DevicesKey, &pLDI->LinkName, 0, REG_DWORD, &Kind, sizeof(Kind));
    ZwClose(DevicesKey);
    return Status;
}

NTSTATUS SoundCreateDevice(const SOUND_DEVICE_INIT* Init, BOOLEAN NoNumber,
                           PDRIVER_OBJECT DriverObject, PCARD_INSTANCE pCard, PVOID pDeviceData,
                           PSOUND_HARDWARE pHw, ULONG Index, PDEVICE_OBJECT* ppDevObj) {
    // The prototype name, the digits and the terminator must fit into these 64 characters; the
    // copy below does not check this.
    WCHAR NameBuffer[64];
    UNICODE_STRING Name;
    PDEVICE_OBJECT DeviceObject = NULL;
    NTSTATUS Status;
    // SOUND_NO_NUMBER must not lie below SOUND_MAX_DEVICE_NUMBER, or the retry below would start
    // counting up from it instead of giving up after one attempt.
    ULONG Number = NoNumber ? SOUND_NO_NUMBER : 0;
    ULONG PrototypeChars = SoundStrLen(Init->PrototypeName);

    for (;;) {
        // The prototype is copied afresh on each round, wiping the digits of the last attempt, and
        // its terminator comes along for names that get no number.
        RtlCopyMemory(NameBuffer, Init->PrototypeName, (PrototypeChars + 1) * sizeof(WCHAR));
        ULONG n = PrototypeChars;
        if (Number != SOUND_NO_NUMBER) n = SoundAppendNumber(NameBuffer, n, Number);
        Name.Buffer = NameBuffer;
        // Length is in bytes and leaves out the terminator: "\Device\ZelWaveIn0" has 18 characters
        // and so a length of 36.
        Name.Length = (USHORT)(n * sizeof(WCHAR));
        Name.MaximumLength = sizeof(NameBuffer);
        Status = IoCreateDevice(DriverObject, sizeof(LOCAL_DEVICE_INFO), &Name, Init->Type, 0,
                                FALSE, &DeviceObject);
        if (NT_SUCCESS(Status)) break;
        // Any failure, not only a name already taken, leads to the next number. When the numbers
        // run out, the caller gets the fixed status below and not that of IoCreateDevice.
        if (Number < SOUND_MAX_DEVICE_NUMBER) {
            Number++;
            continue;
        }
        return STATUS_INSUFFICIENT_RESOURCES;
    }

    // Tells the I/O manager how to hand over read and write buffers: as an MDL for wave and MIDI,
    // through a system buffer for aux and mixer.
    DeviceObject->Flags |= Init->IoMethod;
    DeviceObject->AlignmentRequirement = 0;
    if (Init->DeferredRoutine != NULL) IoInitializeDpcRequest(DeviceObject, Init->DeferredRoutine);

    PLOCAL_DEVICE_INFO pLDI = SoundDeviceInfo(DeviceObject);
    RtlZeroMemory(pLDI, sizeof(*pLDI));

    /* "\DosDevices\" + the name without "\Device\". */
    static const WCHAR DosPrefix[] = u"\\DosDevices\\";
    const ULONG DevicePrefixChars = 8; /* "\Device\" */
    ULONG NameChars = Name.Length / sizeof(WCHAR);
    ULONG l = 0;
    for (; DosPrefix[l] != 0; l++) pLDI->LinkNameBuffer[l] = DosPrefix[l];
    ULONG DosChars = l;
    // Skipping the 8 characters of "\Device\" turns "\Device\ZelWaveIn0" into
    // "\DosDevices\ZelWaveIn0": 12 characters of prefix and 10 of name, so l ends at 22.
    for (ULONG i = DevicePrefixChars; i < NameChars; i++) pLDI->LinkNameBuffer[l++] = NameBuffer[i];
    pLDI->LinkNameBuffer[l] = 0;
    UNICODE_STRING LinkName;
    LinkName.Buffer = pLDI->LinkNameBuffer;
    LinkName.Length = (USHORT)(l * sizeof(WCHAR));
    LinkName.MaximumLength = sizeof(pLDI->LinkNameBuffer);
    Status = IoCreateSymbolicLink(&LinkName, &Name);
    if (!NT_SUCCESS(Status)) {
        // Without its link the device is taken back at once, so a failing call leaves no device
        // behind and does not set *ppDevObj.
        IoDeleteDevice(DeviceObject);
        return Status;
    }
    /* LinkName keeps the full link; the listed name is its part after "\DosDevices\". */
    pLDI->LinkName.Buffer = pLDI->LinkNameBuffer + DosChars;
    // This string points into LinkNameBuffer and has no storage of its own. The buffer must keep
    // the full link, which SoundFreeDevice needs to delete it.
    pLDI->LinkName.Length = (USHORT)((l - DosChars) * sizeof(WCHAR));
    pLDI->LinkName.MaximumLength = pLDI->LinkName.Length + sizeof(WCHAR);

    RtlCopyMemory(&pLDI->Key, Init->Key, sizeof(pLDI->Key));
    pLDI->pCard = pCard;
    pLDI->DeviceType = Init->DeviceType;
    // The number is cut to a byte here, so NoNumber is kept beside it to tell unnumbered devices
    // apart.
    pLDI->DeviceNumber = (UCHAR)Number;
    pLDI->DeviceIndex = (UCHAR)Index;
    pLDI->NoNumber = NoNumber;
    // Until a mixer control is assigned, the volume requests work on the device's own Volume
    // field.
    pLDI->VolumeControlId = SOUND_NO_CONTROL;
    // The list head must be valid before the first request arrives, as SoundDispatch walks this
    // queue on cleanup.
    InitializeListHead(&pLDI->VolumeQueue);
    pLDI->DeviceSpecificData = pDeviceData;
    pLDI->pHw = pHw;
    pLDI->DeviceInit = Init;
    pLDI->Volume.Left = 0xFFFF0000;
    pLDI->Volume.Right = 0xFFFF0000;
    *ppDevObj = DeviceObject;
    return STATUS_SUCCESS;
}

/* Creates device Index of the card from the table and, when asked, lists its name. */
NTSTATUS TvCreateDevice(PCARD_INSTANCE pCard, ULONG Index, BOOLEAN SaveName) {
    // Set before the work starts, so that a failure below leaves this stage recorded; success does
    // not reset it.
    pCard->ConfigError = ConfigErrorDevice;
    // Card 1 with Index 0 selects record 16, the wave input of the second block.
    const SOUND_DEVICE_INIT* Init =
        &DeviceInit[pCard->CardNumber * NUMBER_OF_DEVICES_PER_CARD + Index];
    /* The MIDI outputs carry no number. */
    BOOLEAN NoNumber = Init->DeviceType == MidiOutDevice;
    PDEVICE_OBJECT DeviceObject;
    NTSTATUS Status =
        SoundCreateDevice(Init, NoNumber, pCard->pDriverObject, pCard,
                          SoundDeviceData(pCard, Index), &pCard->Hw, Index, &DeviceObject);
    // DeviceObject is set only on success, so nothing below may run after a failure.
    if (!NT_SUCCESS(Status)) return Status;
    /* A second device of the same index (the external port's second input) keeps the first
       in the card's table. */
    if (pCard->pDeviceObject[Index] == NULL) pCard->pDeviceObject[Index] = DeviceObject;
    if (SaveName) {
        Status = SoundSaveDeviceName(pCard, SoundDeviceInfo(DeviceObject));
        // The device and its table entry stay in place when only the listing fails, so the caller
        // has to free them despite the error.
        if (!NT_SUCCESS(Status)) return Status;
    }
    return STATUS_SUCCESS;
}

/* Withdraws the device's resource claim, deletes its DOS link and the device object. */
VOID SoundFreeDevice(PDEVICE_OBJECT DeviceObject) {
    // The card's pDeviceObject table is not changed here, so an entry for this device must not be
    // used afterwards.
    PLOCAL_DEVICE_INFO pLDI = SoundDeviceInfo(DeviceObject);
    SoundWithdrawResources(DeviceObject);
    if (pLDI->LinkNameBuffer[0] != 0) {
        UNICODE_STRING LinkName;
        // Built from the buffer because the LinkName field covers only the part after
        // "\DosDevices\". The buffer lies in the device extension, so the link has to go before
        // the device object.
        RtlInitUnicodeString(&LinkName, pLDI->LinkNameBuffer);
        IoDeleteSymbolicLink(&LinkName);
    }
    IoDeleteDevice(DeviceObject);
}
