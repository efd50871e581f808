/*
 * The synthesizer device's channel messages, effects, tuning, volume, daughterboard presets,
 * dirty bits, pause and reset. A channel above 15 (other than 16, all channels) or a data value
 * outside 0-127 would corrupt the status byte of the message: nothing is sent for it.
 */
#include <zelsysex32.h>

#include <cmath>
#include <cstring>

#include "frame.h"
#include "synthdev.h"

namespace {

constexpr int kAllChannels = 16;
constexpr UINT IDS_RESETTING = 341;
constexpr UINT kPresetFirst = 102, kPresetLast = 103;
// Indexed by preset number. Entry 0 is a filler: SetDaughterboardFXPreset reads the table only for
// presets 1 to 8.
constexpr UINT kPresetResource[9] = {0, 112, 114, 115, 119, 117, 118, 110, 116};

bool IsData(int value) {
    return value >= 0 && value <= 127;
}

}  // namespace

// Packs the message the way midiOutShortMsg wants it, status in the low byte: status 0xB0,
// controller 91, value 64 becomes 0x00405BB0. With no open output it returns 1, which is not
// MMSYSERR_NOERROR, so callers that chain messages stop there.
MMRESULT SynthDevice::SendShortMessage(BYTE status, BYTE data1, BYTE data2) {
    if (outputHandle == NULL) return 1;
    if (status < 0x80 || data1 > 127 || data2 > 127) return MMSYSERR_INVALPARAM;
    return midiOutShortMsg(outputHandle, (DWORD)status | (DWORD)data1 << 8 | (DWORD)data2 << 16);
}

void SynthDevice::ChannelController(int channel, BYTE controller, int value) {
    // The range check has to come before the cast to BYTE. A value of 300 would otherwise shrink
    // to 44 and pass the check in SendShortMessage.
    if (!IsData(value)) return;
    if (channel == kAllChannels) {
        for (int c = 0; c < 16; ++c) SendShortMessage((BYTE)(0xB0 + c), controller, (BYTE)value);
    } else if (channel >= 0 && channel < 16) {
        SendShortMessage((BYTE)(0xB0 + channel), controller, (BYTE)value);
    }
}

// Programs 0-511 do not fit in one data byte, so the number is split into a bank (controller 0)
// and a program within it. Program 300 goes out as bank 2, program 44. Channel 16 widens the loop
// to channels 0-15.
void SynthDevice::SendProgramChange(int channel, int program) {
    if (program < 0 || program > 511) return;
    int first = channel == kAllChannels ? 0 : channel, last = channel == kAllChannels ? 15 : channel;
    if (first < 0 || last > 15) return;
    for (int c = first; c <= last; ++c) {
        // The bank must be selected before the program change, which takes effect in the bank
        // current at that moment. Bank 0 is put back afterwards, so that a later plain program
        // change from elsewhere does not land in the bank chosen here.
        SendShortMessage((BYTE)(0xB0 + c), 0, (BYTE)(program / 128));
        if (SendShortMessage((BYTE)(0xC0 + c), (BYTE)(program % 128), 0) == MMSYSERR_NOERROR)
            SendShortMessage((BYTE)(0xB0 + c), 0, 0);
    }
}

void SynthDevice::SetReverbLevel(int channel, int level) {
    ChannelController(channel, 91, level);
}

void SynthDevice::SetChorusLevel(int channel, int level) {
    ChannelController(channel, 93, level);
}

// Controllers 99 and 98 select non-registered parameter 1, and controller 6 then gives its value,
// so the order matters. The chain stops at the first message that fails, and the preset reaches
// the profile only when all three were accepted. The field takes the new preset either way.
void SynthDevice::SetReverbPreset(int preset) {
    if (!IsData(preset)) return;
    reverbPreset = preset;
    if (SendShortMessage(0xB0, 99, 0) == MMSYSERR_NOERROR && SendShortMessage(0xB0, 98, 1) == MMSYSERR_NOERROR &&
        SendShortMessage(0xB0, 6, (BYTE)preset) == MMSYSERR_NOERROR)
        ZelcomWriteProfileInt(synthName, "Reverb Preset", preset);
}

// Works as SetReverbPreset does, except that controller 98 selects parameter 2.
void SynthDevice::SetChorusPreset(int preset) {
    if (!IsData(preset)) return;
    chorusPreset = preset;
    if (SendShortMessage(0xB0, 99, 0) == MMSYSERR_NOERROR && SendShortMessage(0xB0, 98, 2) == MMSYSERR_NOERROR &&
        SendShortMessage(0xB0, 6, (BYTE)preset) == MMSYSERR_NOERROR)
        ZelcomWriteProfileInt(synthName, "Chorus Preset", preset);
}

/* Registered parameter 1 (fine tuning): x = (cents + 100) x 81.92, kept within 0-16383. */
void SynthDevice::SetTuning(int channel, LONG cents) {
    if (channel != kAllChannels && (channel < 0 || channel > 15)) return;
    double x = ((double)cents + 100.0) * 81.92;
    if (x > 16383) x = 16383;
    if (x < 0) x = 0;
    // The 14-bit value is sent as two 7-bit halves. 0 cents gives 8192, sent as coarse 64 and fine
    // 0; 50 cents gives 12288, coarse 96 and fine 0; 100 cents gives 16384, which is cut to 16383,
    // so both halves are 127.
    int v = (int)std::floor(x);
    for (int c = 0; c < 16; ++c) {
        if (channel != kAllChannels && c != channel) continue;
        // Keeps the cents as asked for, not the limited value, and this is what GetTuning returns.
        tuning[c] = cents;
        // Controllers 100 and 101 choose the parameter that the two data entry messages after them
        // change, so they must go first on each channel.
        ChannelController(c, 100, 1);
        ChannelController(c, 101, 0);
        ChannelController(c, 38, v & 0x7F);
        ChannelController(c, 6, (v >> 7) & 0x7F);
    }
}

LONG SynthDevice::GetTuning(int channel) {
    return channel >= 0 && channel < 16 ? tuning[channel] : 0;
}

MMRESULT SynthDevice::SetVolume(DWORD newVolume) {
    volume = newVolume;
    VolumeRequest request = {VOLUME_REQUEST_MARKER, VOLUME_SET, newVolume};
    UINT id = 0;
    // The capabilities call needs a device id, not a handle. If the id cannot be had, that error
    // is returned, though the volume field already holds the new value.
    MMRESULT r = midiInGetID(inputHandle, &id);
    if (r != MMSYSERR_NOERROR) return r;
    return midiInGetDevCapsA(id, (LPMIDIINCAPSA)&request, 1);
}

/* A driver that answers the request fills in the volume; the record starts with the volume
   last set, so an unanswered request yields that. */
DWORD SynthDevice::GetVolume() {
    VolumeRequest request = {VOLUME_REQUEST_MARKER, VOLUME_GET, volume};
    UINT id = 0;
    // With a size of 1, an ordinary capabilities answer can overwrite no more than the first byte
    // of Marker, so Volume keeps its starting value.
    if (midiInGetID(inputHandle, &id) == MMSYSERR_NOERROR) midiInGetDevCapsA(id, (LPMIDIINCAPSA)&request, 1);
    volume = request.Volume;
    return volume;
}

MMRESULT SynthDevice::SendDaughterboardShortMessage(BYTE status, BYTE data1, BYTE data2) {
    if (daughterboardHandle == NULL) return 1;
    if (status < 0x80 || data1 > 127 || data2 > 127) return MMSYSERR_INVALPARAM;
    return midiOutShortMsg(daughterboardHandle, (DWORD)status | (DWORD)data1 << 8 | (DWORD)data2 << 16);
}

void SynthDevice::SetDaughterboardReverbLevel(int level) {
    if (IsData(level)) SendDaughterboardShortMessage(0xB0, 91, (BYTE)level);
}

void SynthDevice::SetDaughterboardChorusLevel(int level) {
    if (IsData(level)) SendDaughterboardShortMessage(0xB0, 93, (BYTE)level);
}

// Uses the same parameter numbers as the main synthesizer's presets, but the results of the
// messages are not looked at: the field and the profile are updated in each case where the preset
// is 0-127.
void SynthDevice::SetDaughterboardReverbPreset(int preset) {
    if (!IsData(preset)) return;
    SendDaughterboardShortMessage(0xB0, 99, 0);
    SendDaughterboardShortMessage(0xB0, 98, 1);
    SendDaughterboardShortMessage(0xB0, 6, (BYTE)preset);
    dbReverbPreset = preset;
    ZelcomWriteProfileInt(synthName, "Daughterboard Reverb Preset", preset);
}

void SynthDevice::SetDaughterboardChorusPreset(int preset) {
    if (!IsData(preset)) return;
    SendDaughterboardShortMessage(0xB0, 99, 0);
    SendDaughterboardShortMessage(0xB0, 98, 2);
    SendDaughterboardShortMessage(0xB0, 6, (BYTE)preset);
    dbChorusPreset = preset;
    ZelcomWriteProfileInt(synthName, "Daughterboard Chorus Preset", preset);
}

BOOL SynthDevice::SendDaughterboardSysex(const BYTE* bytes, DWORD length, WORD expected, DWORD timeoutMs) {
    if (daughterboardHandle == NULL || !bytes || length > SYSEX_BUFFER_SIZE) return 0;
    // The send buffer and its header are shared with other transactions, so the output must be
    // idle before they are overwritten.
    WaitOutputIdle();
    std::memcpy(send_, bytes, length);
    std::memset(outHeader_, 0, sizeof *outHeader_);
    outHeader_->lpData = (LPSTR)send_;
    outHeader_->dwBufferLength = length;
    std::memset(inHeader_, 0, sizeof *inHeader_);
    inHeader_->lpData = (LPSTR)receive_;
    inHeader_->dwBufferLength = SYSEX_BUFFER_SIZE;
    // The message leaves through the daughterboard's output, but a reply is taken from the main
    // synthesizer's input handle.
    SysexTransaction t = {expected, 0, inputHandle, inHeader_};
    return SendRecvSysex(daughterboardHandle, outHeader_, &t, timeoutMs) == 0;
}

// Sends a stored SysEx message and expects no reply. If the resource is not found or cannot be
// loaded, nothing is sent.
void SynthDevice::SendResource(UINT id) {
    HINSTANCE module = ZelcomResources();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), "SYSEXSTRINGS");
    HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
    const BYTE* bytes = loaded ? (const BYTE*)LockResource(loaded) : NULL;
    if (bytes) SendDaughterboardSysex(bytes, SizeofResource(module, found), 0, 0);
}

void SynthDevice::SetDaughterboardFXPreset(int preset) {
    dbFXPreset = preset;
    // Preset 0 sends the first resource alone. Any other sends the first, its own, and after 200
    // ms the last: preset 3 sends 102, 115, then 103.
    if (preset >= 0 && preset <= 8) {
        SendResource(kPresetFirst);
        if (preset > 0) {
            SendResource(kPresetResource[preset]);
            Pause(200);
            SendResource(kPresetLast);
        }
    }
    ZelcomWriteProfileInt(synthName, "Daughterboard FX Preset", preset);
}

/* ---- dirty bits and state ---- */

BOOL SynthDevice::IsSampleDirty(WORD id, int owner) {
    // Each slot holds 32 bits, one per owner, and the shift brings the owner's bit down to bit 0:
    // with 0x08 stored, owner 3 reads 1 and owner 2 reads 0. The range tests come first, so a bad
    // id or owner yields 0 without touching the array.
    return id < 1024 && owner >= 0 && owner < 32 && (sampleDirty[id] >> owner & 1);
}

BOOL SynthDevice::IsProgramDirty(WORD id, int owner) {
    return id < 512 && owner >= 0 && owner < 32 && (programDirty[id] >> owner & 1);
}

BOOL SynthDevice::IsKeymapDirty(WORD id, int owner) {
    return id < 512 && owner >= 0 && owner < 32 && (keymapDirty[id] >> owner & 1);
}

// Filling with 0xFF sets the bit of all 32 owners at once. Sample slots from the limit upward are
// cleared instead: with a limit of 600, slots 600-1023 read as not dirty. The limit is held to
// 0-1024 so that the fill stays inside the array.
void SynthDevice::MarkAllDirty() {
    std::memset(programDirty, 0xFF, sizeof programDirty);
    std::memset(keymapDirty, 0xFF, sizeof keymapDirty);
    LONG limit = g_sampleSlotLimit < 0 ? 0 : g_sampleSlotLimit > 1024 ? 1024 : g_sampleSlotLimit;
    std::memset(sampleDirty, 0, sizeof sampleDirty);
    std::memset(sampleDirty, 0xFF, (size_t)limit * sizeof sampleDirty[0]);
}

/* Waits until more than the given milliseconds have passed; elapsed ticks keep it right when
   the tick count wraps. */
void SynthDevice::Pause(DWORD milliseconds) {
    // Spins without yielding, so the calling thread is busy throughout. Even 0 milliseconds waits
    // until the tick count changes.
    DWORD start = GetTickCount();
    while (GetTickCount() - start <= milliseconds) {
    }
}

BOOL SynthDevice::ResetSynth() {
    RequestVersion();
    // Audition is switched off for the reset, and the earlier setting is restored once the bank
    // has been reopened.
    BOOL audition = g_auditionEnabled;
    EnableAudition(0);
    ZelcomStatus(IDS_RESETTING, synthName);
    ZelcomProgress(0, 100);
    // Firmware below 0x0101 is emptied object by object; later firmware gets the single reset
    // request.
    if (version.Firmware < 0x0101) {
        LONG limit = g_sampleSlotLimit;
        LONG total = limit + 1024;
        ZelcomProgress(0, total);
        for (LONG id = 0; id <= limit; ++id) SendDeleteSampleAndHdr((WORD)id);
        ZelcomProgress(limit, total);
        for (WORD id = 0; id <= 512; ++id) SendDeleteKeymap(id);
        ZelcomProgress(limit + 512, total);
        for (WORD id = 0; id <= 512; ++id) SendDeleteProgram(id);
        ZelcomProgress(total, total);
    } else {
        Request(SX_RESET, NULL, 0, 0, timeout);
    }
    // What owners knew of the synthesizer's contents no longer holds after a reset, so their dirty
    // bits are set and the bank is reopened from ROM.ZBF.
    MarkAllDirty();
    bank.OpenFile((ZelcomLibraryFolder() + "\\ROM.ZBF").c_str());
    EnableAudition(audition);
    Pause(patchDelay_);
    ZelcomProgress(100, 100);
    return 1;
}
