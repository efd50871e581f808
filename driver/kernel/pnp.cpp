/*
 * Bringing a card onto the bus: the plug-and-play configuration port (presence check and the
 * programming of the DSP and MPU-401 logical devices), the claims and mappings of the host
 * port, the shared-memory window and the MPU-401, the board information, and the resource
 * reports that let the system find conflicts with other cards and drivers.
 */
#include "driver.h"

/* Paragraphs and bank codes of the known shared-memory windows. */
static const struct {
    // The paragraph is the address divided by 16, so 0xC8000 pairs with 0xC800. InitPnPConfig
    // reads the paragraph and SoundInitMemory the bank code, so a new window needs both.
    ULONG Address;
    USHORT Paragraph;
    UCHAR BankCode;
} KnownWindows[] = {
    {0xB0000, 0xB000, 1}, {0xC8000, 0xC800, 2}, {0xD0000, 0xD000, 3}, {0xD4000, 0xD400, 4},
    {0xD8000, 0xD800, 5}, {0xE0000, 0xE000, 6}, {0xE8000, 0xE800, 7},
};

/* ---- Resource reports ---- */

typedef struct {
    CM_RESOURCE_LIST List;
    // CM_RESOURCE_LIST brings one descriptor itself, so this makes room for four; the wave-in
    // device uses the most, three. The Add functions index past the first descriptor into this
    // array, so it must directly follow List.
    CM_PARTIAL_RESOURCE_DESCRIPTOR More[3];
} SOUND_RESOURCE_LIST;

// Takes the next free descriptor and raises Count, as the two functions below do, so Count must
// start at zero. None of them checks for room in the list.
static VOID AddPort(PCM_PARTIAL_RESOURCE_LIST l, ULONG Base, ULONG Length) {
    PCM_PARTIAL_RESOURCE_DESCRIPTOR d = &l->PartialDescriptors[l->Count++];
    d->Type = CmResourceTypePort;
    d->ShareDisposition = CmResourceShareDeviceExclusive;
    d->Flags = CM_RESOURCE_PORT_IO;
    d->u.Port.Start.QuadPart = Base;
    d->u.Port.Length = Length;
}

static VOID AddInterrupt(PCM_PARTIAL_RESOURCE_LIST l, ULONG Interrupt) {
    PCM_PARTIAL_RESOURCE_DESCRIPTOR d = &l->PartialDescriptors[l->Count++];
    d->Type = CmResourceTypeInterrupt;
    d->ShareDisposition = CmResourceShareDeviceExclusive;
    d->Flags = CM_RESOURCE_INTERRUPT_LATCHED;
    // Level and vector are the bus interrupt number as configured, not the system vector that
    // HalGetInterruptVector returns for the connection.
    d->u.Interrupt.Level = Interrupt;
    d->u.Interrupt.Vector = Interrupt;
    d->u.Interrupt.Affinity = (KAFFINITY)-1;
}

static VOID AddMemory(PCM_PARTIAL_RESOURCE_LIST l, ULONG Base, ULONG Length) {
    PCM_PARTIAL_RESOURCE_DESCRIPTOR d = &l->PartialDescriptors[l->Count++];
    d->Type = CmResourceTypeMemory;
    d->ShareDisposition = CmResourceShareDeviceExclusive;
    d->Flags = CM_RESOURCE_MEMORY_READ_WRITE;
    d->u.Memory.Start.QuadPart = Base;
    d->u.Memory.Length = Length;
}

/* Reports what the card has claimed so far on one of its devices. */
static NTSTATUS SoundReportDevice(PCARD_INSTANCE pCard, ULONG Index) {
    PDEVICE_OBJECT DeviceObject = pCard->pDeviceObject[Index];
    if (DeviceObject == NULL) return STATUS_SUCCESS;
    SOUND_RESOURCE_LIST r;
    RtlZeroMemory(&r, sizeof(r));
    r.List.Count = 1;
    r.List.List[0].InterfaceType = pCard->BusType;
    r.List.List[0].BusNumber = pCard->BusNumber;
    PCM_PARTIAL_RESOURCE_LIST l = &r.List.List[0].PartialResourceList;
    // Each report is built anew from the card's claim fields and holds the device's whole list, so
    // a claim is dropped by clearing its field and reporting again. A field of zero means nothing
    // claimed.
    switch (Index) {
        case WaveOutDeviceIndex:
            if (pCard->ClaimedPnPPort) AddPort(l, pCard->ClaimedPnPPort, CFG_PORT_COUNT);
            break;
        case WaveInDeviceIndex:
            if (pCard->ClaimedPort) AddPort(l, pCard->ClaimedPort, HOST_PORT_COUNT);
            if (pCard->ClaimedInterrupt) AddInterrupt(l, pCard->ClaimedInterrupt);
            if (pCard->ClaimedMemory) AddMemory(l, pCard->ClaimedMemory, SMA_SIZE);
            break;
        case MPU401InDeviceIndex:
            if (pCard->ClaimedMPUPort) AddPort(l, pCard->ClaimedMPUPort, MPU_PORT_COUNT);
            if (pCard->ClaimedMPUInterrupt) AddInterrupt(l, pCard->ClaimedMPUInterrupt);
            break;
    }
    BOOLEAN Conflict = FALSE;
    // The structure already counts one descriptor: three claims add two more, while one or none
    // add nothing. The test also keeps Count - 1, which is unsigned, from wrapping around for an
    // empty list.
    ULONG Size = sizeof(CM_RESOURCE_LIST) +
                 (l->Count > 1 ? l->Count - 1 : 0) * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
    NTSTATUS Status = IoReportResourceUsage(NULL, pCard->pDriverObject, NULL, 0, DeviceObject,
                                            &r.List, Size, FALSE, &Conflict);
    // The call can succeed and still flag a conflict; callers look only at the status, so the flag
    // becomes a failure.
    if (NT_SUCCESS(Status) && Conflict) Status = STATUS_DEVICE_CONFIGURATION_ERROR;
    return Status;
}

/* Claims one more resource on a device; on failure the claim is dropped again. */
static NTSTATUS SoundClaim(PCARD_INSTANCE pCard, ULONG Index, ULONG* Field, ULONG Value) {
    *Field = Value;
    // The field is set before this call because SoundReportDevice reads the claims from the card.
    NTSTATUS Status = SoundReportDevice(pCard, Index);
    if (!NT_SUCCESS(Status)) {
        *Field = 0;
        // Reports the list without the refused resource; this result is ignored so that the caller
        // gets the first failure.
        SoundReportDevice(pCard, Index);
    }
    return Status;
}

/* Claims the DSP interrupt (latched, exclusive) beside the host port and the window, so that
   a line that another device or card already holds is found before the routine is connected. */
NTSTATUS SoundClaimInterrupt(PCARD_INSTANCE pCard, ULONG Interrupt) {
    return SoundClaim(pCard, WaveInDeviceIndex, &pCard->ClaimedInterrupt, Interrupt);
}

// Reports again what the claim fields hold, device by device. It stops at the first failure, and
// the reports made before it stay.
NTSTATUS SoundReportResourceUsage(PCARD_INSTANCE pCard) {
    static const ULONG Devices[] = {WaveOutDeviceIndex, WaveInDeviceIndex, MPU401InDeviceIndex};
    for (ULONG Index : Devices) {
        NTSTATUS Status = SoundReportDevice(pCard, Index);
        if (!NT_SUCCESS(Status)) return Status;
    }
    return STATUS_SUCCESS;
}

/* Withdraws whatever the device claimed (an empty list). */
VOID SoundWithdrawResources(PDEVICE_OBJECT DeviceObject) {
    CM_RESOURCE_LIST Empty;
    BOOLEAN Conflict = FALSE;
    // Zeroed, the list has a Count of 0 and names no resources. The card's claim fields are not
    // touched, so a later SoundReportDevice would report them again.
    RtlZeroMemory(&Empty, sizeof(Empty));
    IoReportResourceUsage(NULL, DeviceObject->DriverObject, NULL, 0, DeviceObject, &Empty,
                          sizeof(Empty), FALSE, &Conflict);
}

/* ---- Mapping ---- */

/* Translates a port range on the card's bus; *InIoSpace tells that it stays a port address. */
static PUCHAR SoundMapPortAddress(PCARD_INSTANCE pCard, ULONG Port, ULONG Length, PBOOLEAN Mapped) {
    PHYSICAL_ADDRESS Address;
    PHYSICAL_ADDRESS Translated;
    // 1 asks for I/O space. The HAL writes back where the address ended up: 0 is memory space,
    // which needs a mapping; otherwise the translated address is used directly.
    ULONG AddressSpace = 1;
    Address.QuadPart = Port;
    *Mapped = FALSE;
    if (!HalTranslateBusAddress(pCard->BusType, pCard->BusNumber, Address, &AddressSpace,
                                &Translated)) {
        return NULL;
    }
    if (AddressSpace == 0) {
        *Mapped = TRUE;
        // *Mapped is TRUE here even if the mapping fails, so callers test the pointer first. Only
        // a mapped address may go to MmUnmapIoSpace, with the same length.
        return (PUCHAR)MmMapIoSpace(Translated, Length, MmNonCached);
    }
    return (PUCHAR)(ULONG_PTR)Translated.QuadPart;
}

/* Whether another card of this driver uses the same mapped address. */
static BOOLEAN SoundPortUsedByOtherCard(PCARD_INSTANCE pCard, PUCHAR Address, BOOLEAN Mpu) {
    // The cards form a ring, so the walk ends back at pCard, and a lone card linked to itself is
    // compared with nothing. Callers rule out a NULL address first, as it would match a card whose
    // base is unset.
    for (PCARD_INSTANCE p = pCard->Next; p != pCard; p = p->Next) {
        if ((Mpu ? p->Hw.MPUPortBase : p->Hw.PortBase) == Address) return TRUE;
    }
    return FALSE;
}

/* ---- Configuration port ---- */

static VOID WriteCFGRegister(PSOUND_HARDWARE pHw, UCHAR Register, UCHAR Value) {
    // Register number first, then the data at the next port; another selection between the two
    // would send the value to the wrong register.
    WRITE_PORT_UCHAR(pHw->PnPPortBase, Register);
    WRITE_PORT_UCHAR(pHw->PnPPortBase + 1, Value);
}

static UCHAR ReadCFGRegister(PSOUND_HARDWARE pHw, UCHAR Register) {
    WRITE_PORT_UCHAR(pHw->PnPPortBase, Register);
    return READ_PORT_UCHAR(pHw->PnPPortBase + 1);
}

/* 0 when the card keeps test patterns in register 0x61 of both logical devices, else 5. */
static ULONG VerifyHWExists(PSOUND_HARDWARE pHw) {
    for (UCHAR Device = 0; Device < 2; Device++) {
        WriteCFGRegister(pHw, CFG_REG_LOGICAL_DEVICE, Device);
        // The old value is written back before the result is judged, so a failed test also puts it
        // back.
        UCHAR Kept = ReadCFGRegister(pHw, CFG_REG_IO0_LOW);
        BOOLEAN Ok = TRUE;
        // 0xAA and 0x55 are complements, so every bit has to hold both a 1 and a 0. A port that
        // reads 0xFF because nothing answers fails the first comparison.
        WriteCFGRegister(pHw, CFG_REG_IO0_LOW, 0xAA);
        if (ReadCFGRegister(pHw, CFG_REG_IO0_LOW) != 0xAA) Ok = FALSE;
        WriteCFGRegister(pHw, CFG_REG_IO0_LOW, 0x55);
        if (ReadCFGRegister(pHw, CFG_REG_IO0_LOW) != 0x55) Ok = FALSE;
        WriteCFGRegister(pHw, CFG_REG_IO0_LOW, Kept);
        if (!Ok) return 5;
    }
    return 0;
}

typedef struct {
    UCHAR Device;
    ULONG Io0;
    ULONG Io1;
    ULONG Interrupt;
    USHORT Paragraph;
} LOGICAL_DEVICE_SETTINGS;

static VOID WriteLogicalDevice(PSOUND_HARDWARE pHw, const LOGICAL_DEVICE_SETTINGS* s) {
    // The device is selected first because the register writes below act on the selected one.
    WriteCFGRegister(pHw, CFG_REG_LOGICAL_DEVICE, s->Device);
    WriteCFGRegister(pHw, CFG_REG_IO0_HIGH, (UCHAR)(s->Io0 >> 8));
    WriteCFGRegister(pHw, CFG_REG_IO0_LOW, (UCHAR)s->Io0);
    WriteCFGRegister(pHw, CFG_REG_IO1_HIGH, (UCHAR)(s->Io1 >> 8));
    WriteCFGRegister(pHw, CFG_REG_IO1_LOW, (UCHAR)s->Io1);
    WriteCFGRegister(pHw, CFG_REG_IRQ, (UCHAR)s->Interrupt);
    WriteCFGRegister(pHw, CFG_REG_IRQ_TYPE, 0);
    // The paragraph is split over two registers: 0xD800 gives 0x0D here and, cut to eight bits,
    // 0x80 in the next. These are bits 16 to 19 and 8 to 15 of the address 0xD8000.
    WriteCFGRegister(pHw, CFG_REG_MEM_HIGH, (UCHAR)((s->Paragraph >> 12) & 0x0F));
    WriteCFGRegister(pHw, CFG_REG_MEM_LOW, (UCHAR)(s->Paragraph >> 4));
    WriteCFGRegister(pHw, CFG_REG_MEM_CONTROL, 3);
    // Activation is last, so that the device starts to answer only with its ports, interrupt and
    // window set.
    WriteCFGRegister(pHw, CFG_REG_ACTIVATE, 1);
}

// Claims and maps the configuration port, checks that a card answers there, and only then programs
// it. ConfigError is set ahead of the steps that can fail, so that an early return leaves a reason
// behind.
NTSTATUS InitPnPConfig(PCARD_INSTANCE pCard, PSOUND_CONFIG_DATA Config) {
    PSOUND_HARDWARE pHw = &pCard->Hw;
    pCard->ConfigError = ConfigErrorPort;
    NTSTATUS Status =
        SoundClaim(pCard, WaveOutDeviceIndex, &pCard->ClaimedPnPPort, Config->PnPPort);
    if (!NT_SUCCESS(Status)) return Status;
    BOOLEAN Mapped;
    pHw->PnPPortBase = SoundMapPortAddress(pCard, Config->PnPPort, CFG_PORT_COUNT, &Mapped);
    if (pHw->PnPPortBase == NULL) return STATUS_DEVICE_CONFIGURATION_ERROR;

    if (VerifyHWExists(pHw) != 0) {
        pCard->ConfigError = ConfigErrorNoCard;
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }

    USHORT Paragraph = (USHORT)Config->BusAddress;
    for (const auto& w : KnownWindows) {
        if (w.Address == Config->BusAddress) Paragraph = w.Paragraph;
    }
    LOGICAL_DEVICE_SETTINGS Dsp = {CFG_LOGICAL_DSP, Config->Port, 0, Config->InterruptNumber,
                                   Paragraph};
    WriteLogicalDevice(pHw, &Dsp);
    /* A card without the on-board synthesizer leaves logical device 1 untouched. */
    if (Config->Type & CardTypeZel) {
        LOGICAL_DEVICE_SETTINGS Mpu = {CFG_LOGICAL_MPU, Config->MPUPort, 0, Config->MPUInterrupt,
                                       0};
        WriteLogicalDevice(pHw, &Mpu);
    }
    return STATUS_SUCCESS;
}

NTSTATUS SoundInitIoPort(PCARD_INSTANCE pCard, PSOUND_CONFIG_DATA Config) {
    PSOUND_HARDWARE pHw = &pCard->Hw;
    pCard->ConfigError = ConfigErrorPort;
    PUCHAR Base;
    BOOLEAN Mapped;
    Base = SoundMapPortAddress(pCard, Config->Port, HOST_PORT_COUNT, &Mapped);
    if (Base == NULL) return STATUS_DEVICE_CONFIGURATION_ERROR;
    if (SoundPortUsedByOtherCard(pCard, Base, FALSE)) return STATUS_DEVICE_CONFIGURATION_ERROR;
    NTSTATUS Status = SoundClaim(pCard, WaveInDeviceIndex, &pCard->ClaimedPort, Config->Port);
    if (!NT_SUCCESS(Status)) return Status;
    // Set only once the port is translated and claimed. SoundInitMemory and GetBoardInfo write
    // through it, so they must run after this function.
    pHw->PortBase = Base;
    return STATUS_SUCCESS;
}

NTSTATUS SoundInitMemory(PCARD_INSTANCE pCard, PSOUND_CONFIG_DATA Config) {
    PSOUND_HARDWARE pHw = &pCard->Hw;
    pCard->ConfigError = ConfigErrorMemory;
    NTSTATUS Status =
        SoundClaim(pCard, WaveInDeviceIndex, &pCard->ClaimedMemory, Config->BusAddress);
    if (!NT_SUCCESS(Status)) return Status;
    pHw->BankCode = 0;
    for (const auto& w : KnownWindows) {
        if (w.Address == Config->BusAddress) pHw->BankCode = w.BankCode;
    }
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_CONTROL, HOST_RUN);
    pHw->CurrentBank = 0;

    PHYSICAL_ADDRESS Address;
    PHYSICAL_ADDRESS Translated;
    ULONG AddressSpace = 0;
    Address.QuadPart = Config->BusAddress;
    if (HalTranslateBusAddress(pCard->BusType, pCard->BusNumber, Address, &AddressSpace,
                               &Translated)) {
        if (AddressSpace != 0) {
            pHw->SMA = (PUCHAR)(ULONG_PTR)Translated.QuadPart;
        } else {
            pHw->SMA = (PUCHAR)MmMapIoSpace(Translated, SMA_SIZE, MmNonCached);
            // Set only when MmMapIoSpace gave an address, so it tells a window that has to be
            // unmapped from one used as translated.
            pCard->MappedSMA = pHw->SMA != NULL;
        }
    }
    /* Without a window the start goes on; the DSP check then fails. */
    if (pHw->SMA != NULL) {
        pCard->ConfigError = ConfigErrorDsp;
        if (!InitializeSMA(pHw)) return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    return STATUS_SUCCESS;
}

UCHAR GetBoardInfo(PCARD_INSTANCE pCard) {
    PSOUND_HARDWARE pHw = &pCard->Hw;
    WRITE_PORT_UCHAR(pHw->PortBase + HOST_CONTROL, 0);
    pHw->BoardInfo = READ_PORT_UCHAR(pHw->PortBase + HOST_CONTROL);
    // The first read is overwritten; only this second one is kept and returned.
    pHw->BoardInfo = READ_PORT_UCHAR(pHw->PortBase + HOST_CONTROL);
    /* The DSP stays held until the boot. */
    return pHw->BoardInfo;
}

// Claims, maps, probes and connects in turn. A failure after the claim undoes the mapping,
// MPUPortBase and the claims, so the card is left without an MPU-401, which the NULL base shows.
NTSTATUS SoundInitMPU401(PCARD_INSTANCE pCard, PSOUND_CONFIG_DATA Config) {
    PSOUND_HARDWARE pHw = &pCard->Hw;
    pCard->ConfigError = ConfigErrorMpuAbsent;
    /* A port of 0xFFFFFFFF names no MPU-401: the card runs without it. */
    if (Config->MPUPort == 0xFFFFFFFF) return STATUS_DEVICE_CONFIGURATION_ERROR;

    pCard->ConfigError = ConfigErrorMpuPort;
    NTSTATUS Status =
        SoundClaim(pCard, MPU401InDeviceIndex, &pCard->ClaimedMPUPort, Config->MPUPort);
    if (!NT_SUCCESS(Status)) return Status;
    BOOLEAN Mapped;
    PUCHAR Base = SoundMapPortAddress(pCard, Config->MPUPort, MPU_PORT_COUNT, &Mapped);
    if (Base == NULL || SoundPortUsedByOtherCard(pCard, Base, TRUE)) {
        if (Base != NULL && Mapped) MmUnmapIoSpace(Base, MPU_PORT_COUNT);
        pCard->ClaimedMPUPort = 0;
        SoundReportDevice(pCard, MPU401InDeviceIndex);
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    // SoundMPU401Valid takes the port from here, so it is set before the probe and cleared again
    // if the probe fails.
    pHw->MPUPortBase = Base;
    pCard->ConfigError = ConfigErrorMpuAbsent;
    if (!SoundMPU401Valid(pHw)) {
        if (Mapped) MmUnmapIoSpace(Base, MPU_PORT_COUNT);
        pHw->MPUPortBase = NULL;
        pCard->ClaimedMPUPort = 0;
        SoundReportDevice(pCard, MPU401InDeviceIndex);
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }

    /* The MPU-401 interrupt. */
    pCard->ConfigError = ConfigErrorInterrupt;
    Status =
        SoundClaim(pCard, MPU401InDeviceIndex, &pCard->ClaimedMPUInterrupt, Config->MPUInterrupt);
    if (NT_SUCCESS(Status)) {
        KIRQL Irql;
        KAFFINITY Affinity;
        ULONG Vector = HalGetInterruptVector(pCard->BusType, pCard->BusNumber, Config->MPUInterrupt,
                                             Config->MPUInterrupt, &Irql, &Affinity);
        // The routine can run as soon as this succeeds, so MPUPortBase is already set and the
        // probe, which reads the data port itself, is over. pCard comes back to MPUISR as its
        // context.
        Status = IoConnectInterrupt(&pCard->MPUInterrupt, MPUISR, pCard, NULL, Vector, Irql, Irql,
                                    Latched, FALSE, Affinity, FALSE);
        if (!NT_SUCCESS(Status)) pCard->MPUInterrupt = NULL;
    }
    if (!NT_SUCCESS(Status)) {
        pCard->ConfigError = ConfigErrorConnect;
        if (Mapped) MmUnmapIoSpace(Base, MPU_PORT_COUNT);
        pHw->MPUPortBase = NULL;
        pCard->ClaimedMPUPort = 0;
        pCard->ClaimedMPUInterrupt = 0;
        SoundReportDevice(pCard, MPU401InDeviceIndex);
        return Status;
    }
    return STATUS_SUCCESS;
}
