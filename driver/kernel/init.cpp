/*
 * Driver entry, the start of each card found under the service's Parameters key, shutdown,
 * unload and the release of every card.
 */
#include "driver.h"

#include <zel/hw/firmware.h>

// Walks the card keys under the service's Parameters key, builds one CARD_INSTANCE for each, and
// later releases them all. DriverEntry drives SoundEnumSubkeys, which calls SoundCardInstanceInit
// with the path of each key until one fails. The instances form a ring shared by the start, unload
// and cleanup code: SoundLastCard is the newest card and its Next is the first, so with cards 0, 1
// and 2 it points at 2 and 2's Next is 0. A card joins the ring before most of its setup, so a
// half-built card is still reported and released. Failure of one card fails the whole start and
// releases the cards already running.
PCARD_INSTANCE SoundLastCard = NULL;

// Interrupt numbers a card record may name. The driver default 10 passes; a record with 3, for
// example, is refused with ConfigErrorInterrupt before the line is claimed.
static const ULONG AcceptedInterrupts[] = {5, 7, 9, 10, 11, 12, 15};

/* Writes one REG_DWORD value into the key at the absolute path. */
NTSTATUS SoundWriteRegistryDWORD(PUNICODE_STRING KeyPath, PCWSTR ValueName, ULONG Value) {
    // Only the Buffer of the path is used, not its Length, so the string must be zero-terminated.
    // The copy that SoundCardInstanceInit keeps in RegistryPath meets this.
    return RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, KeyPath->Buffer, ValueName, REG_DWORD,
                                 &Value, sizeof(Value));
}

/* Calls Routine for every subkey of <RegistryPathName>\<Subkey> with the subkey's full path,
   stopping at the first failure. */
NTSTATUS SoundEnumSubkeys(PUNICODE_STRING RegistryPathName, PCWSTR Subkey,
                          NTSTATUS (*Routine)(PWSTR, PVOID), PVOID Context) {
    OBJECT_ATTRIBUTES Attributes;
    HANDLE ServiceKey;
    HANDLE SubkeyHandle;
    UNICODE_STRING SubkeyName;
    NTSTATUS Status;

    InitializeObjectAttributes(&Attributes, RegistryPathName, OBJ_CASE_INSENSITIVE, NULL, NULL);
    Status = ZwOpenKey(&ServiceKey, KEY_READ, &Attributes);
    if (!NT_SUCCESS(Status)) return Status;

    RtlInitUnicodeString(&SubkeyName, Subkey);
    InitializeObjectAttributes(&Attributes, &SubkeyName, OBJ_CASE_INSENSITIVE, ServiceKey, NULL);
    Status = ZwOpenKey(&SubkeyHandle, KEY_ENUMERATE_SUB_KEYS, &Attributes);
    // The subkey was opened relative to this handle but does not depend on it afterwards, so the
    // handle can go before the result is checked, which covers both outcomes.
    ZwClose(ServiceKey);
    if (!NT_SUCCESS(Status)) return STATUS_DEVICE_CONFIGURATION_ERROR;

    // Each index is read twice: once without a buffer to learn the size, then into a block of that
    // size. Status carries the reason for leaving the loop, and every exit passes through the
    // ZwClose below it.
    for (ULONG Index = 0;; Index++) {
        ULONG Length = 0;
        Status = ZwEnumerateKey(SubkeyHandle, Index, KeyBasicInformation, NULL, 0, &Length);
        if (Status == STATUS_NO_MORE_ENTRIES) {
            /* No card key at all is a configuration error. */
            Status = Index == 0 ? STATUS_DEVICE_CONFIGURATION_ERROR : STATUS_SUCCESS;
            break;
        }
        // The two buffer codes are the expected answer to the sizing call. Any other failure ends
        // the walk and is returned as it is.
        if (Status != STATUS_BUFFER_TOO_SMALL && Status != STATUS_BUFFER_OVERFLOW &&
            !NT_SUCCESS(Status)) {
            break;
        }
        PKEY_BASIC_INFORMATION Info =
            (PKEY_BASIC_INFORMATION)ExAllocatePoolWithTag(PagedPool, Length, SOUND_POOL_TAG);
        if (Info == NULL) {
            Status = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
        ULONG Returned = 0;
        Status = ZwEnumerateKey(SubkeyHandle, Index, KeyBasicInformation, Info, Length, &Returned);
        if (!NT_SUCCESS(Status)) {
            /* The name changed between sizing and reading. */
            ExFreePool(Info);
            Status = STATUS_INTERNAL_ERROR;
            break;
        }
        /* Full path: service key path \ subkey \ card key name. */
        ULONG NameChars = Info->NameLength / sizeof(WCHAR);
        ULONG SubkeyChars = 0;
        while (Subkey[SubkeyChars]) SubkeyChars++;
        // Taken from Length because a UNICODE_STRING need not be zero-terminated. The key name in
        // Info is not terminated either and is counted the same way, in bytes divided by the
        // character size.
        ULONG PathChars = RegistryPathName->Length / sizeof(WCHAR);
        // Two separators and the terminator are added. A service path of 60 characters, the 10 of
        // "Parameters" and a key name of 7 give 60+1+10+1+7+1 = 80 characters, with the
        // terminating zero at index 79.
        ULONG Total = PathChars + 1 + SubkeyChars + 1 + NameChars + 1;
        PWSTR Path = (PWSTR)ExAllocatePoolWithTag(PagedPool, Total * sizeof(WCHAR), SOUND_POOL_TAG);
        if (Path == NULL) {
            ExFreePool(Info);
            Status = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
        ULONG n = 0;
        for (ULONG i = 0; i < PathChars; i++) Path[n++] = RegistryPathName->Buffer[i];
        Path[n++] = L'\\';
        for (ULONG i = 0; i < SubkeyChars; i++) Path[n++] = Subkey[i];
        Path[n++] = L'\\';
        for (ULONG i = 0; i < NameChars; i++) Path[n++] = Info->Name[i];
        Path[n] = 0;
        ExFreePool(Info);

        // The path lives only for the duration of this call. A routine that needs it later must
        // copy it, as SoundCardInstanceInit does.
        Status = Routine(Path, Context);
        ExFreePool(Path);
        if (!NT_SUCCESS(Status)) break;
    }
    ZwClose(SubkeyHandle);
    return Status;
}

static BOOLEAN SoundBusExists(INTERFACE_TYPE Type) {
    // Zero on input asks for memory space rather than port space. The translated address itself is
    // not used; only success or failure counts.
    ULONG Translated = 0;
    PHYSICAL_ADDRESS Address;
    PHYSICAL_ADDRESS Out;
    Address.QuadPart = 0;
    /* The HAL can translate on a bus that exists. */
    return HalTranslateBusAddress(Type, 0, Address, &Translated, &Out);
}

static BOOLEAN SoundInterruptAccepted(ULONG Interrupt) {
    for (ULONG i = 0; i < sizeof(AcceptedInterrupts) / sizeof(AcceptedInterrupts[0]); i++) {
        if (AcceptedInterrupts[i] == Interrupt) return TRUE;
    }
    return FALSE;
}

/* Claims the DSP interrupt and connects the interrupt routine. */
static NTSTATUS SoundConnectInterrupt(PCARD_INSTANCE pCard, ULONG InterruptNumber,
                                      PKSERVICE_ROUTINE Routine, PKINTERRUPT* Interrupt) {
    KIRQL Irql;
    KAFFINITY Affinity;
    // The interrupt number serves as both bus level and bus vector. The HAL returns the system
    // vector, the IRQL and the processor set that IoConnectInterrupt needs.
    ULONG Vector = HalGetInterruptVector(pCard->BusType, pCard->BusNumber, InterruptNumber,
                                         InterruptNumber, &Irql, &Affinity);
    // Connected as edge-triggered and not shared, with the card as the routine's context. No spin
    // lock is passed, so the system uses the one inside the interrupt object. The caller must have
    // claimed the line already.
    return IoConnectInterrupt(Interrupt, Routine, pCard, NULL, Vector, Irql, Irql, Latched, FALSE,
                              Affinity, FALSE);
}

/* Sets up the card's hardware: configuration port, host port, window, DSP boot, interrupt,
   digital input and MPU-401. */
static NTSTATUS SoundInitHardwareConfig(PCARD_INSTANCE pCard, PSOUND_CONFIG_DATA Config) {
    PSOUND_HARDWARE pHw = &pCard->Hw;
    NTSTATUS Status;

    // A failure in any of these steps returns at once without undoing the earlier ones; what was
    // set up stays recorded in the card, where SoundCleanup finds it.
    Status = InitPnPConfig(pCard, Config);
    if (!NT_SUCCESS(Status)) return Status;
    Status = SoundInitIoPort(pCard, Config);
    if (!NT_SUCCESS(Status)) return Status;
    Status = SoundInitMemory(pCard, Config);
    if (!NT_SUCCESS(Status)) return Status;
    Config->BoardInfo = GetBoardInfo(pCard);

    BOOLEAN Alive = FALSE;
    // Boots the DSP up to five times and stops at the first pass in which it answers. The
    // interrupt is checked, claimed and connected on the first pass only, and that connection
    // stays in place for the repeated boots.
    for (int Pass = 0; Pass < 5 && !Alive; Pass++) {
        if (pHw->SMA != NULL) {
            pHw->DspBooted = UploadDSPCode(pHw, Config->DspCode, Config->DspCodeLength,
                                           Config->DspInitData, Config->DspInitDataLength);
        }
        if (Pass == 0) {
            // Set before the checks and left in place after a successful connection, so a DSP that
            // never answers in five passes is also reported with this code. Only the claim and
            // connect failures replace it.
            pCard->ConfigError = ConfigErrorInterrupt;
            if (!SoundInterruptAccepted(Config->InterruptNumber)) {
                return STATUS_DEVICE_CONFIGURATION_ERROR;
            }
            /* A line that another device holds is refused before anything is connected. */
            Status = SoundClaimInterrupt(pCard, Config->InterruptNumber);
            if (!NT_SUCCESS(Status)) {
                pCard->ConfigError = ConfigErrorConnect;
                return Status;
            }
            Status =
                SoundConnectInterrupt(pCard, Config->InterruptNumber, SoundISR, &pCard->Interrupt);
            if (!NT_SUCCESS(Status)) {
                pCard->ConfigError = ConfigErrorConnect;
                // SoundCleanup disconnects whatever is not NULL here, so a failed connection must
                // leave NULL.
                pCard->Interrupt = NULL;
                return Status;
            }
            pHw->Interrupt = pCard->Interrupt;
            SetIntMap(pHw, 0);
        }
        /* Let the card raise its interrupt: once it is connected, and again after every
           repeated boot. */
        WRITE_PORT_UCHAR(pHw->PortBase + HOST_INT_CONTROL,
                         READ_PORT_UCHAR(pHw->PortBase + HOST_INT_CONTROL) | HOST_INT_ENABLE);
        Alive = SoundCheckDSP(pHw);
    }
    if (!Alive) return STATUS_DEVICE_BUSY;

    DATInstalled(pCard);
    // The message template is taken over for type 6 only. For other types the card's copy keeps
    // its zeroes and length 0, while the type itself is stored in every case.
    if (Config->MidiVolumeType == 6) {
        RtlCopyMemory(pCard->MidiVolume, Config->MidiVolume, sizeof(pCard->MidiVolume));
        pCard->MidiVolumeLength = Config->MidiVolumeLength;
    }
    pCard->MidiVolumeType = Config->MidiVolumeType;

    if (pCard->Type & CardTypeZel) {
        Status = SoundInitMPU401(pCard, Config);
        // Success alone is not enough: with no port base the card is treated as having no MPU-401,
        // just as on a failure.
        if (NT_SUCCESS(Status) && pHw->MPUPortBase != NULL) {
            SoundSetMPU401UARTMode(pHw);
            pCard->MPUUart = TRUE;
        } else {
            /* Not fatal: the card runs without its on-board synthesizer, and the type written
               back keeps those devices off at the next start too. */
            pCard->Type &= ~CardTypeZel;
            // Both copies of the type change together. Later steps test pCard->Type, so with 0x5
            // reduced to 0x4 the MPU-401 output devices are skipped but the daughterboard ones are
            // still made.
            Config->Type = pCard->Type;
        }
    }
    return STATUS_SUCCESS;
}

/* Builds and starts one card. */
NTSTATUS SoundCardInstanceInit(PWSTR RegistryPathName, PVOID Context) {
    PDRIVER_OBJECT DriverObject = (PDRIVER_OBJECT)Context;
    NTSTATUS Status;

    /* 1. The instance. */
    PCARD_INSTANCE pCard =
        (PCARD_INSTANCE)ExAllocatePoolWithTag(NonPagedPool, sizeof(CARD_INSTANCE), SOUND_POOL_TAG);
    if (pCard == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    // The zeroes matter: SoundCleanup decides by NULL pointers and FALSE flags what a half-built
    // card owns, and ConfigError starts as 0, which is ConfigErrorBus.
    RtlZeroMemory(pCard, sizeof(CARD_INSTANCE));
    pCard->Key = CARD_SIGNATURE;
    pCard->pDriverObject = DriverObject;

    ULONG PathChars = 0;
    while (RegistryPathName[PathChars]) PathChars++;
    PWSTR PathCopy =
        (PWSTR)ExAllocatePoolWithTag(NonPagedPool, (PathChars + 1) * sizeof(WCHAR), SOUND_POOL_TAG);
    if (PathCopy == NULL) {
        // The card is not in the ring yet, so nobody else would free it. Once it has been linked
        // in below, failures simply return and leave the release to SoundCleanup.
        ExFreePool(pCard);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The terminator is copied too, because the registry calls that use this path take a
    // zero-terminated string. SoundCleanup frees the copy.
    RtlCopyMemory(PathCopy, RegistryPathName, (PathChars + 1) * sizeof(WCHAR));
    pCard->RegistryPath.Buffer = PathCopy;
    pCard->RegistryPath.Length = (USHORT)(PathChars * sizeof(WCHAR));
    pCard->RegistryPath.MaximumLength = (USHORT)((PathChars + 1) * sizeof(WCHAR));

    KeInitializeMutex(&pCard->DeviceMutex, 2);
    KeInitializeMutex(&pCard->MidiMutex, 1);
    KeInitializeMutex(&pCard->HwMutex, 3);
    for (int i = 0; i < 4; i++) {
        KeInitializeEvent(&pCard->CommandEvents[i], SynchronizationEvent, FALSE);
    }
    KeInitializeEvent(&pCard->MidiOutEvent, SynchronizationEvent, FALSE);
    // Starts signalled, unlike the events above, so the wait in SoundUnload passes unless
    // something has taken the signal in the meantime.
    KeInitializeEvent(&pCard->StartupEvent, SynchronizationEvent, TRUE);
    pCard->Hw.HwMutex = &pCard->HwMutex;

    // A first card points to itself. A later one is inserted between the last card and the first,
    // which keeps the ring in enumeration order and numbers the cards 0, 1, 2. A fourth gets
    // number 3, is refused below, and so makes the whole start fail.
    if (SoundLastCard == NULL) {
        pCard->Next = pCard;
        pCard->CardNumber = 0;
    } else {
        pCard->Next = SoundLastCard->Next;
        SoundLastCard->Next = pCard;
        pCard->CardNumber = SoundLastCard->CardNumber + 1;
    }
    SoundLastCard = pCard;

    /* A fourth card key has no device names of its own: refuse it. */
    if (pCard->CardNumber >= ZEL_MAX_CARDS) return STATUS_DEVICE_CONFIGURATION_ERROR;
    Status = TvoxAllocateWave(pCard);
    if (!NT_SUCCESS(Status)) return Status;
    Status = SoundAllocateMidi(pCard);
    if (!NT_SUCCESS(Status)) return Status;

    /* 2. The bus. */
    pCard->ConfigError = ConfigErrorBus;
    if (SoundBusExists(Isa)) {
        pCard->BusType = Isa;
    } else if (SoundBusExists(Eisa)) {
        pCard->BusType = Eisa;
    } else {
        return STATUS_DEVICE_DOES_NOT_EXIST;
    }
    pCard->BusNumber = 0;

    /* 3. The registry record. */
    PSOUND_CONFIG_DATA Config = &pCard->Config;
    // Defaults go in first, so a value that the record does not contain keeps its default when the
    // query below has run.
    SoundSetConfigDefaults(Config);
    {
        RTL_QUERY_REGISTRY_TABLE Table[2];
        // The zeroed second entry ends the table. In the first, the NULL name with no flags makes
        // the query call SoundReadConfiguration for every value of the key.
        RtlZeroMemory(Table, sizeof(Table));
        Table[0].QueryRoutine = SoundReadConfiguration;
        Status = RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, pCard->RegistryPath.Buffer, Table,
                                        Config, NULL);
        if (!NT_SUCCESS(Status)) return Status;
    }
    /* "Type" must name a card family: the four type bits, at most one card model (none
       mixes like the second model). Anything else is a value out of range in the card's
       record, reported as such before a device is made for it. */
    if ((Config->Type & ~0xFul) != 0 ||
        (Config->Type & (CardTypeZel | CardTypeKetral)) == (CardTypeZel | CardTypeKetral)) {
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    pCard->InterruptNumber = Config->InterruptNumber;
    pCard->BusAddress = Config->BusAddress;
    // From here on pCard->Type decides which devices the card gets. A type of 0x5 has passed the
    // check above; 0x3 names both models and 0x10 lies outside the four bits, so both were
    // refused.
    pCard->Type = Config->Type;

    /* 4. The first devices. */
    Status = TvCreateDevice(pCard, WaveInDeviceIndex, TRUE);
    if (!NT_SUCCESS(Status)) return Status;
    Status = TvCreateDevice(pCard, WaveOutDeviceIndex, TRUE);
    if (!NT_SUCCESS(Status)) return Status;
    // Remembers that the MPU-401 input device exists. The hardware step can clear CardTypeZel
    // after this point, so the type bit alone would no longer tell SoundInitMidiPorts.
    BOOLEAN MpuInCreated = FALSE;
    if (pCard->Type & CardTypeZel) {
        Status = TvCreateDevice(pCard, MPU401InDeviceIndex, TRUE);
        if (!NT_SUCCESS(Status)) return Status;
        MpuInCreated = TRUE;
    }

    /* 5. Shutdown notification. */
    Status = IoRegisterShutdownNotification(pCard->pDeviceObject[WaveInDeviceIndex]);
    if (!NT_SUCCESS(Status)) return Status;
    // SoundCleanup unregisters only when this is set. The registration hangs on the wave input
    // device, which therefore has to be created first and deleted after the unregistration.
    pCard->ShutdownRegistered = TRUE;

    /* 6. The hardware. */
    Status = SoundInitHardwareConfig(pCard, Config);
    if (!NT_SUCCESS(Status)) return Status;

    /* 7. MIDI ports. */
    Status = SoundInitMidiPorts(pCard, MpuInCreated);
    if (!NT_SUCCESS(Status)) return Status;

    /* 8. Flags derived from the type. */
    pCard->DigitalIn = (pCard->Type & CardTypeDigitalIn) != 0;
    pCard->Daughterboard = (pCard->Type & CardTypeDaughterboard) != 0;

    /* 9. Resources. */
    Status = SoundReportResourceUsage(pCard);
    if (!NT_SUCCESS(Status)) {
        // Earlier steps have left their own code in ConfigError; a resource conflict is reported
        // as a bus error instead.
        pCard->ConfigError = ConfigErrorBus;
        return Status;
    }

    /* 10. The remaining devices. */
    static const struct {
        UCHAR Index;
        BOOLEAN Listed;
        // Type bit the card must have for this row, or 0 for a device made on every card. A card
        // of type 0x2 gets only the rows with 0.
        ULONG NeedsType;
    } Remaining[] = {
        {HeaderOutDeviceIndex, TRUE, CardTypeDaughterboard},
        {HeaderOut1DeviceIndex, FALSE, CardTypeDaughterboard},
        {HeaderInDeviceIndex, TRUE, CardTypeDaughterboard},
        {ExtOutDeviceIndex, TRUE, 0},
        {ExtOut1DeviceIndex, FALSE, 0},
        {ExtInDeviceIndex, TRUE, 0},
        {ExtInDeviceIndex, FALSE, 0},
        {MPU401OutDeviceIndex, TRUE, CardTypeZel},
        {MPU401Out1DeviceIndex, FALSE, CardTypeZel},
        {AuxDeviceIndex, TRUE, 0},
        {MixerDeviceIndex, TRUE, 0},
    };
    for (const auto& r : Remaining) {
        if (r.NeedsType != 0 && !(pCard->Type & r.NeedsType)) continue;
        Status = TvCreateDevice(pCard, r.Index, r.Listed);
        if (!NT_SUCCESS(Status)) return Status;
    }

    /* 11. Wave devices and mixer. */
    Status = TvoxInitWave(pCard);
    if (!NT_SUCCESS(Status)) return Status;
    if (pCard->pDeviceObject[MixerDeviceIndex] != NULL) {
        // Saved settings count only if they were stored for the same card type. If the MPU-401 was
        // not found and the type changed during this start, the saved block no longer matches and
        // is not used.
        BOOLEAN UseSaved =
            Config->MixerSettings != NULL && Config->MixerSettingsType == pCard->Type;
        Status = SoundMixerInit(SoundDeviceInfo(pCard->pDeviceObject[MixerDeviceIndex]),
                                Config->MixerSettings, UseSaved);
    }
    if (Config->MixerSettings != NULL) {
        ExFreePool(Config->MixerSettings);
        // Cleared after the free so that SoundCleanup does not free the block a second time. This
        // happens before the mixer's status is checked, so the block is released on failure as
        // well.
        Config->MixerSettings = NULL;
    }
    if (!NT_SUCCESS(Status)) return Status;

    /* 12. Write back what was found. */
    Status = SoundSaveConfig(pCard);
    if (!NT_SUCCESS(Status)) return Status;

    /* 13. Started. */
    pCard->ConfigError = CONFIG_ERROR_NONE;
    return STATUS_SUCCESS;
}

/* Releases every card of the ring and every device of the driver. */
VOID SoundCleanup(PCARD_INSTANCE pFirst) {
    // Picked up from the cards in the loop, since the ring is gone by the time the devices are
    // deleted. With no card it stays NULL and there is nothing to delete.
    PDRIVER_OBJECT DriverObject = NULL;
    if (pFirst != NULL) {
        PCARD_INSTANCE pCard = pFirst;
        do {
            // Read before the card is freed at the end of the pass. The loop condition afterwards
            // compares addresses only and does not touch the freed first card.
            PCARD_INSTANCE pNext = pCard->Next;
            DriverObject = pCard->pDriverObject;
            // Interrupts are disconnected before the window is unmapped and the wave, MIDI and
            // mixer data are freed, so an interrupt routine cannot run on memory that is gone.
            if (pCard->Interrupt != NULL) {
                IoDisconnectInterrupt(pCard->Interrupt);
                ResetTvoxIRQ(&pCard->Hw);
            }
            if (pCard->MPUInterrupt != NULL) IoDisconnectInterrupt(pCard->MPUInterrupt);
            if (pCard->ShutdownRegistered) {
                IoUnregisterShutdownNotification(pCard->pDeviceObject[WaveInDeviceIndex]);
            }
            // The window is unmapped only when this card's mapping was created for it; without
            // MappedSMA the pointer is not a mapping to undo.
            if (pCard->MappedSMA && pCard->Hw.SMA != NULL) {
                MmUnmapIoSpace(pCard->Hw.SMA, SMA_SIZE);
            }
            SoundMidiFree(pCard);
            SoundMixerFree(pCard);
            TvoxFreeWave(pCard);
            if (pCard->Config.MixerSettings != NULL) ExFreePool(pCard->Config.MixerSettings);

            /* The volatile device list goes with the card. */
            UNICODE_STRING Name;
            OBJECT_ATTRIBUTES Attributes;
            HANDLE CardKey;
            HANDLE DevicesKey;
            InitializeObjectAttributes(&Attributes, &pCard->RegistryPath, OBJ_CASE_INSENSITIVE,
                                       NULL, NULL);
            // Failure to open either key is ignored: a card that stopped early may have no device
            // list, and the release has to go on.
            if (NT_SUCCESS(ZwOpenKey(&CardKey, KEY_ALL_ACCESS, &Attributes))) {
                RtlInitUnicodeString(&Name, SOUND_DEVICES_SUBKEY_NAME);
                InitializeObjectAttributes(&Attributes, &Name, OBJ_CASE_INSENSITIVE, CardKey, NULL);
                if (NT_SUCCESS(ZwOpenKey(&DevicesKey, KEY_ALL_ACCESS, &Attributes))) {
                    ZwDeleteKey(DevicesKey);
                    ZwClose(DevicesKey);
                }
                ZwClose(CardKey);
            }
            if (pCard->RegistryPath.Buffer != NULL) ExFreePool(pCard->RegistryPath.Buffer);
            ExFreePool(pCard);
            pCard = pNext;
        } while (pCard != pFirst);
    }
    SoundLastCard = NULL;
    // Devices go last because the loop above still needs the wave input device of each card. The
    // loop takes the head of the driver's list each time, so SoundFreeDevice must unlink the
    // device or this never ends.
    if (DriverObject != NULL) {
        while (DriverObject->DeviceObject != NULL) SoundFreeDevice(DriverObject->DeviceObject);
    }
}

// Handles the shutdown request for the one card whose device received it, as each card registers
// its own wave input device. Nothing is released here; only the mixer settings are saved.
NTSTATUS SoundShutdown(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    PLOCAL_DEVICE_INFO pLDI = SoundDeviceInfo(DeviceObject);
    PCARD_INSTANCE pCard = pLDI->pCard;
    if (pCard->pDeviceObject[MixerDeviceIndex] != NULL) SoundSaveMixerSettings(pCard);
    Irp->IoStatus.Status = STATUS_SUCCESS;
    Irp->IoStatus.Information = 0;
    IoCompleteRequest(Irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
}

// Reaches the ring through whichever device heads the driver's list. Its card need not be card 0,
// but a ring can be walked in full from any member.
VOID SoundUnload(PDRIVER_OBJECT DriverObject) {
    if (DriverObject->DeviceObject == NULL) return;
    PCARD_INSTANCE pFirst = SoundDeviceInfo(DriverObject->DeviceObject)->pCard;
    KeWaitForSingleObject(&pFirst->StartupEvent, Executive, KernelMode, FALSE, NULL);
    PCARD_INSTANCE pCard = pFirst;
    do {
        // Settings are saved for all cards before SoundCleanup frees the mixers. A failed start
        // calls SoundCleanup directly and saves nothing.
        if (pCard->pDeviceObject[MixerDeviceIndex] != NULL) SoundSaveMixerSettings(pCard);
        pCard = pCard->Next;
    } while (pCard != pFirst);
    SoundCleanup(pFirst);
}

// Carries the count and the error code through the second walk over the card keys, since
// SoundEnumSubkeys passes its routine a single context pointer.
typedef struct {
    ULONG Created; /* card keys that got an instance */
    ULONG Seen;
    ULONG Code;
} SOUND_UNTRIED_CONTEXT;

// Relies on the second walk visiting the keys in the same order as the first. With three keys and
// a failure at the second, Created is 2, so the keys seen as 0 and 1 are passed over and the third
// gets the code. A failed write is ignored so that the remaining keys are still reached.
static NTSTATUS SoundMarkUntriedCard(PWSTR RegistryPathName, PVOID Context) {
    SOUND_UNTRIED_CONTEXT* Untried = (SOUND_UNTRIED_CONTEXT*)Context;
    if (Untried->Seen++ >= Untried->Created) {
        ULONG Value = Untried->Code;
        RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, RegistryPathName, SOUND_REG_CONFIGERROR,
                              REG_DWORD, &Value, sizeof(Value));
    }
    return STATUS_SUCCESS;
}

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
    SoundLastCard = NULL;
    DriverObject->MajorFunction[IRP_MJ_CREATE] = SoundDispatch;
    DriverObject->MajorFunction[IRP_MJ_CLOSE] = SoundDispatch;
    DriverObject->MajorFunction[IRP_MJ_READ] = SoundDispatch;
    DriverObject->MajorFunction[IRP_MJ_WRITE] = SoundDispatch;
    DriverObject->MajorFunction[IRP_MJ_DEVICE_CONTROL] = SoundDispatch;
    DriverObject->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = SoundDispatch;
    DriverObject->MajorFunction[IRP_MJ_CLEANUP] = SoundDispatch;
    DriverObject->MajorFunction[IRP_MJ_SHUTDOWN] = SoundShutdown;
    DriverObject->DriverUnload = SoundUnload;

    NTSTATUS Status =
        SoundEnumSubkeys(RegistryPath, ZEL_PARAMETERS_KEY, SoundCardInstanceInit, DriverObject);

    /* Every card that was created reports how far it came. */
    ULONG Created = 0;
    ULONG FailedCode = CONFIG_ERROR_NONE;
    if (SoundLastCard != NULL) {
        // The card after the last one is the first, so the cards are reported in the order in
        // which they were created.
        PCARD_INSTANCE pFirst = SoundLastCard->Next;
        PCARD_INSTANCE pCard = pFirst;
        do {
            SoundWriteRegistryDWORD(&pCard->RegistryPath, SOUND_REG_CONFIGERROR,
                                    pCard->ConfigError);
            // The walk stops at the first failure, so at most one card, the last in the ring,
            // holds an error code here.
            if (pCard->ConfigError != CONFIG_ERROR_NONE) FailedCode = pCard->ConfigError;
            Created++;
            pCard = pCard->Next;
        } while (pCard != pFirst);
    }
    /* The card keys after a failed card were never tried; they get the failing step's code
       too, so that none keeps a "started" value from an earlier start. */
    if (!NT_SUCCESS(Status) && Created != 0) {
        SOUND_UNTRIED_CONTEXT Untried = {Created, 0, FailedCode};
        SoundEnumSubkeys(RegistryPath, ZEL_PARAMETERS_KEY, SoundMarkUntriedCard, &Untried);
    }

    if (!NT_SUCCESS(Status)) {
        // The system does not call the unload routine of a driver whose entry fails, so everything
        // created so far, including cards that started properly, must be released here. The error
        // codes were written before this, while the cards and their paths still existed.
        SoundCleanup(SoundLastCard != NULL ? SoundLastCard->Next : NULL);
        return Status;
    }
    return STATUS_SUCCESS;
}
