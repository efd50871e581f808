/*
 * The card's registry record: defaults, reading each value of the card key, and writing back
 * the values the driver found.
 */
#include "driver.h"

#include <zel/hw/firmware.h>

/* Value names are compared without regard to case (ASCII is all they use). */
static BOOLEAN SoundNameIs(PCWSTR Name, PCWSTR Expected) {
    // The mismatch test comes before the end test, so a zero in only one name fails: "Port"
    // against "PortX" stops at 0 against 'X'. Reaching a == 0 therefore proves that both names
    // ended together.
    for (;; Name++, Expected++) {
        WCHAR a = *Name, b = *Expected;
        // Only the local copies are folded: 'p' (0x70) becomes 'P' (0x50). Characters outside a to
        // z are compared as they are.
        if (a >= 'a' && a <= 'z') a = (WCHAR)(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = (WCHAR)(b - 'a' + 'A');
        if (a != b) return FALSE;
        if (a == 0) return TRUE;
    }
}

// Has to run before SoundReadConfiguration fills the record, since values the key lacks keep what
// is set here. The record must not own a MixerSettings block yet, because the pointer is cleared
// without being freed.
VOID SoundSetConfigDefaults(PSOUND_CONFIG_DATA Config) {
    // Zeroing makes MixerSettings NULL, which SoundReadConfiguration tests before it frees an old
    // block, and supplies the terminator that the PresetsFile loop does not copy.
    RtlZeroMemory(Config, sizeof(*Config));
    Config->Port = SOUND_DEF_PORT;
    Config->PnPPort = SOUND_DEF_PNPPORT;
    Config->MPUPort = SOUND_DEF_MPUPORT;
    Config->InterruptNumber = SOUND_DEF_INTERRUPT;
    Config->MPUInterrupt = SOUND_DEF_MPUIRQ;
    Config->BusAddress = SOUND_DEF_BUSADDRESS;
    Config->BitMode = SOUND_DEF_BITMODE;
    Config->WaitState = SOUND_DEF_WAITSTATE;
    Config->PatchBay = SOUND_DEF_PATCHBAY;
    Config->Type = SOUND_DEF_TYPE;
    const WCHAR* File = SOUND_DEF_PRESETSFILE;
    for (ULONG i = 0; File[i] != 0; i++) Config->PresetsFile[i] = File[i];
    Config->DspCode = zel::hw::firmware::kPermanentCode.data();
    Config->DspCodeLength = zel::hw::firmware::kPermanentCodeSize;
    Config->DspInitData = zel::hw::firmware::kInitData.data();
    Config->DspInitDataLength = zel::hw::firmware::kInitDataSize;
}

/* Per-value callback of the registry query: stores each known value; unknown values and
   known names of another type are ignored. */
NTSTATUS SoundReadConfiguration(PWSTR ValueName, ULONG ValueType, PVOID ValueData,
                                ULONG ValueLength, PVOID Context, PVOID EntryContext) {
    (void)EntryContext;
    // Each path returns STATUS_SUCCESS, since a failing status from the callback would end the
    // registry query and leave later values unread.
    PSOUND_CONFIG_DATA Config = (PSOUND_CONFIG_DATA)Context;

    if (ValueType == REG_DWORD && ValueLength >= sizeof(ULONG)) {
        // Ties each value name to the ULONG field it fills through a member pointer, so a new
        // DWORD setting needs only a row here and the field itself.
        static const struct {
            PCWSTR Name;
            ULONG SOUND_CONFIG_DATA::*Field;
        } Dwords[] = {
            {SOUND_REG_PORT, &SOUND_CONFIG_DATA::Port},
            {SOUND_REG_PNPPORT, &SOUND_CONFIG_DATA::PnPPort},
            {SOUND_REG_MPUPORT, &SOUND_CONFIG_DATA::MPUPort},
            {SOUND_REG_INTERRUPT, &SOUND_CONFIG_DATA::InterruptNumber},
            {SOUND_REG_MPUIRQ, &SOUND_CONFIG_DATA::MPUInterrupt},
            {SOUND_REG_BUSADDRESS, &SOUND_CONFIG_DATA::BusAddress},
            {SOUND_REG_BITMODE, &SOUND_CONFIG_DATA::BitMode},
            {SOUND_REG_WAITSTATE, &SOUND_CONFIG_DATA::WaitState},
            {SOUND_REG_PATCHBAY, &SOUND_CONFIG_DATA::PatchBay},
            {SOUND_REG_TYPE, &SOUND_CONFIG_DATA::Type},
            {SOUND_REG_LOADTYPE, &SOUND_CONFIG_DATA::LoadType},
            {SOUND_REG_DSPCODE, &SOUND_CONFIG_DATA::DSPCode},
            {SOUND_REG_PRESETS, &SOUND_CONFIG_DATA::Presets},
            {SOUND_REG_MIDIVOLUMETYPE, &SOUND_CONFIG_DATA::MidiVolumeType},
        };
        for (const auto& d : Dwords) {
            if (SoundNameIs(ValueName, d.Name)) {
                Config->*d.Field = *(PULONG)ValueData;
                break;
            }
        }
        return STATUS_SUCCESS;
    }

    if (ValueType == REG_SZ && SoundNameIs(ValueName, SOUND_REG_PRESETSFILE)) {
        ULONG Chars = ValueLength / sizeof(WCHAR);
        // One character less than the array holds, so the last one stays zero however the registry
        // string ends. The division above drops an odd byte: a ValueLength of 7 gives 3
        // characters.
        const ULONG Max = sizeof(Config->PresetsFile) / sizeof(WCHAR) - 1;
        if (Chars > Max) Chars = Max;
        RtlZeroMemory(Config->PresetsFile, sizeof(Config->PresetsFile));
        RtlCopyMemory(Config->PresetsFile, ValueData, Chars * sizeof(WCHAR));
        return STATUS_SUCCESS;
    }

    if (ValueType == REG_BINARY && SoundNameIs(ValueName, SOUND_REG_MIXERSETTINGS)) {
        /* Used only when the count fits and the length is exactly that of the count. */
        if (ValueLength < 8) return STATUS_SUCCESS;
        PULONG Words = (PULONG)ValueData;
        // Word 0 is the type, word 1 the count, and the settings start at word 2, hence the 8
        // bytes required above.
        ULONG Count = Words[1];
        // The limit is tested as well as the length because 4 * Count wraps: a Count of 0x40000000
        // would give an expected length of 8. For 3 settings the length must be 20.
        if (Count > SOUND_MIXER_SETTINGS_MAX || ValueLength != 4 * Count + 8) {
            return STATUS_SUCCESS;
        }
        // The record owns its block, so a repeated value must release the earlier copy before the
        // pointer is replaced.
        if (Config->MixerSettings != NULL) {
            ExFreePool(Config->MixerSettings);
            Config->MixerSettings = NULL;
        }
        if (Count == 0) return STATUS_SUCCESS;
        PULONG Copy =
            (PULONG)ExAllocatePoolWithTag(PagedPool, Count * sizeof(ULONG), SOUND_POOL_TAG);
        if (Copy == NULL) return STATUS_SUCCESS;
        RtlCopyMemory(Copy, Words + 2, Count * sizeof(ULONG));
        Config->MixerSettings = Copy;
        Config->MixerSettingsCount = Count;
        Config->MixerSettingsType = Words[0];
        return STATUS_SUCCESS;
    }

    if (ValueType == REG_BINARY && SoundNameIs(ValueName, SOUND_REG_MIDIVOLUME)) {
        // A longer value is dropped whole rather than cut, leaving MidiVolume and its length as
        // they were.
        if (ValueLength <= SOUND_MIDI_VOLUME_MAX) {
            RtlZeroMemory(Config->MidiVolume, sizeof(Config->MidiVolume));
            RtlCopyMemory(Config->MidiVolume, ValueData, ValueLength);
            Config->MidiVolumeLength = ValueLength;
        }
        return STATUS_SUCCESS;
    }
    return STATUS_SUCCESS;
}

/* Writes back "Port", "Bus Address", "Interrupt", "Type" and "BoardInfo", in this order. */
NTSTATUS SoundSaveConfig(PCARD_INSTANCE pCard) {
    PSOUND_CONFIG_DATA Config = &pCard->Config;
    // Bus address, interrupt and type are taken from the card's own fields, while the port and
    // board info come from Config.
    const struct {
        PCWSTR Name;
        ULONG Value;
    } Values[] = {
        {SOUND_REG_PORT, Config->Port},
        {SOUND_REG_BUSADDRESS, pCard->BusAddress},
        {SOUND_REG_INTERRUPT, pCard->InterruptNumber},
        {SOUND_REG_TYPE, pCard->Type},
        {SOUND_REG_BOARDINFO, Config->BoardInfo},
    };
    for (const auto& v : Values) {
        NTSTATUS Status = SoundWriteRegistryDWORD(&pCard->RegistryPath, v.Name, v.Value);
        // The first failure ends the loop; values written before it stay in the registry.
        if (!NT_SUCCESS(Status)) return Status;
    }
    return STATUS_SUCCESS;
}
