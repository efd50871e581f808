/*
 * SynthDevice: the API's object for one on-board synthesizer: its MIDI ports, the buffers of
 * its SysEx transaction, and one method per request of the synthesizer's protocol or group of
 * channel messages.
 */
#pragma once
#include <afx.h>
#include <mmsystem.h>
#include <zelcom.h>
#include <zelsysex.h>

#include <string>

#include "bank.h"

/* The request a MIDI-in driver takes through midiInGetDevCapsA with a buffer size of 1. */
#pragma pack(push, 1)
typedef struct VolumeRequest {
    WORD Marker;  /* 0x5442 */
    WORD Command; /* 30 set volume, 31 get volume */
    DWORD Volume;
} VolumeRequest;
#pragma pack(pop)
static_assert(sizeof(VolumeRequest) == 8);

#define VOLUME_REQUEST_MARKER 0x5442
#define VOLUME_SET 30
#define VOLUME_GET 31

/* Why a synth bank's dirty count is set. */
#define DIRTY_EDIT 0
#define DIRTY_BANK_LOADED 1
#define DIRTY_BANK_SAVED 2
#define DIRTY_RESET 3

/* Results of the reads. */
#define SYNTH_NO_OBJECT 0xFFFF
#define SYNTH_FAILED 0xFFFE

class SynthDevice : public CObject {
  public:
    SynthDevice(WORD outputId, const char* outputName, int synthIndex);
    ~SynthDevice() override;
    SynthDevice(const SynthDevice&) = delete;
    SynthDevice& operator=(const SynthDevice&) = delete;

    /* Ports */
    BOOL OpenOutput();
    BOOL OpenInput(int card);
    void ClosePorts();
    BOOL Initialize();

    /* Transactions and queries */
    BOOL Transact(const BYTE* frame, DWORD length, DWORD timeout, WORD expected);
    VersionInfo RequestVersion();
    void RequestConfiguration(DWORD* patchMemory, DWORD* sampleMemory);
    void RequestFreeMemory(DWORD* freePatch, DWORD* freeSample);
    WORD ReadHeader(BYTE* record);
    WORD ReadProgramHeader(WORD id);
    WORD ReadKeymapHeader(WORD id);
    WORD ReadSampleHdrHeader(WORD id);
    WORD ReadProgram(WORD id, BYTE* dest, DWORD size);
    WORD ReadKeymap(WORD id, BYTE* dest, DWORD size);
    WORD ReadSampleHdr(WORD id, BYTE* dest, DWORD size);
    WORD ProbeFreeKeymapSlot();
    WORD ProbeFreeSampleHdrSlot();
    void ReadSampleHdrName(WORD id, char* dest);
    WORD ReadProgramLayerHead(WORD id);

    /* Writes and deletes */
    BOOL WriteObject(const BYTE* block, DWORD size);
    BOOL WriteAlias(const AliasRecord* alias);
    void SendDeleteProgram(WORD id);
    void SendDeleteKeymap(WORD id);
    void SendDeleteSampleHdr(WORD id);
    void SendDeleteAlias(WORD id);
    void SendDeleteSample(WORD id);
    void SendDeleteSampleAndHdr(WORD id);
    BOOL SynthHolds(const BYTE* block, DWORD size, WORD id);

    /* Channel messages and effects */
    MMRESULT SendShortMessage(BYTE status, BYTE data1, BYTE data2);
    void SendProgramChange(int channel, int program);
    void SetReverbLevel(int channel, int level);
    void SetChorusLevel(int channel, int level);
    void SetReverbPreset(int preset);
    void SetChorusPreset(int preset);
    void SetTuning(int channel, LONG cents);
    LONG GetTuning(int channel);
    MMRESULT SetVolume(DWORD volume);
    DWORD GetVolume();
    MMRESULT SendDaughterboardShortMessage(BYTE status, BYTE data1, BYTE data2);
    void SetDaughterboardReverbLevel(int level);
    void SetDaughterboardChorusLevel(int level);
    void SetDaughterboardReverbPreset(int preset);
    void SetDaughterboardChorusPreset(int preset);
    BOOL SendDaughterboardSysex(const BYTE* bytes, DWORD length, WORD expected, DWORD timeout);
    void SetDaughterboardFXPreset(int preset);

    /* Dirty bits and state */
    BOOL IsSampleDirty(WORD id, int owner);
    BOOL IsProgramDirty(WORD id, int owner);
    BOOL IsKeymapDirty(WORD id, int owner);
    void MarkAllDirty();
    void Pause(DWORD milliseconds);
    BOOL ResetSynth();

    /* The synth bank: filled from the synthesizer (or checked against a bank file), and the
       dirty count with its key in zelcom.ini. */
    void ReadWholeBank();
    void SetDirty(LONG count, int reason);

    /* State the API reads. */
    char synthName[16] = {};
    std::string inputDeviceName;
    LONG reverbPreset = 1, chorusPreset = 1;
    LONG dbFXPreset = 0, dbReverbPreset = 1, dbChorusPreset = 1;
    CZelBank bank;
    LONG dirtyCount = 0;
    BOOL dirtyFlagWritten = FALSE;
    WORD outputDeviceId;
    WORD inputDeviceId = 0xFFFF;
    LONG daughterboardDeviceId = -1;
    int synthIndex;
    WORD timeout = 0;
    BOOL initialised = FALSE;
    HMIDIOUT outputHandle = NULL;
    HMIDIOUT daughterboardHandle = NULL;
    HMIDIIN inputHandle = NULL;
    VersionInfo version = {};
    DWORD volume = 127;
    LONG tuning[16] = {};
    DWORD sampleDirty[1024];
    DWORD programDirty[512];
    DWORD keymapDirty[512];
    std::string outputDeviceName;

  private:
    BOOL Request(BYTE command, const void* record, DWORD length, WORD expected, DWORD timeout);
    BOOL Reply(BYTE command, BYTE* dest, DWORD wanted);
    WORD ReadObjectHeader(BYTE type, WORD id, DWORD recordLength);
    WORD ReadObject(BYTE type, WORD id, DWORD recordLength, BYTE* dest, DWORD size);
    void SendDelete(BYTE type, WORD id);
    void ChannelController(int channel, BYTE controller, int value);
    void SendResource(UINT id);
    void WaitOutputIdle();

    HGLOBAL receiveMemory_ = NULL, sendMemory_ = NULL, outHeaderMemory_ = NULL,
            inHeaderMemory_ = NULL;
    BYTE* receive_ = NULL;
    BYTE* send_ = NULL;
    MIDIHDR* outHeader_ = NULL;
    MIDIHDR* inHeader_ = NULL;
    DWORD patchDelay_ = 0, sampleDelay_ = 0;
};
