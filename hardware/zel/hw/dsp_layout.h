// Host port registers and the layout of the DSP's shared memory, as both sides use them.
#pragma once

#include <cstdint>

namespace zel::hw::dsp {

// Host port: 16 ports at the DSP's first I/O base.
constexpr uint32_t kHostPortCount = 16;
enum HostRegister : uint16_t {
    kIntControl = 0,  // bit 0 interrupt enable, bit 1 opens the map register
    kCommand = 1,     // write: command; read: bit 7 busy, else the DSP's ready code
    kStatus = 2,      // bit 0 word to the host waiting, bit 1 transmit empty, bit 2 running
    kIdentity = 3,    // reads 0x0F
    kControl = 4,     // write: 0 reset, 2 + bank run; read: board information
    kData0 = 5,       // host word, high byte
    kData1 = 6,
    kData2 = 7,  // low byte; writing it sends the word, reading it acknowledges the interrupt
    kIntMap = 9,
};
enum IntControlBits : uint8_t { kIntEnable = 0x01, kIntMapOpen = 0x02 };
enum StatusBits : uint8_t { kWordWaiting = 0x01, kTransmitEmpty = 0x02, kRunning = 0x04 };
enum ControlBits : uint8_t { kBankBit = 0x01, kRunBit = 0x02, kWindowOff = 0x04 };
constexpr uint8_t kCommandBusy = 0x80;
constexpr uint8_t kReadyCode = 0x12;
constexpr uint8_t kIdentityCode = 0x0F;

// Shared memory: two banks of 32 KB, one shown in the window at a time.
constexpr uint32_t kWindowSize = 0x8000;
constexpr uint32_t kBankCount = 2;
// The DSP addresses the memory in 16-bit words: bank 0 from 0x4000, bank 1 from 0x8000.
constexpr uint16_t kBank0Address = 0x4000;
constexpr uint16_t kBank1Address = 0x8000;

// Bank 0 offsets.
constexpr uint32_t kPlayBuffers = 0x0000;
constexpr uint32_t kPlayBufferSize = 9216;
constexpr uint32_t kPlayJobs = 0x6C00;
constexpr uint32_t kRecordJobs = 0x6C30;
constexpr uint32_t kJobSize = 16;
constexpr uint32_t kPlayQueueHeader = 0x7F00;
constexpr uint32_t kRecordQueueHeader = 0x7F08;
constexpr uint32_t kMidiOutQueueHeader = 0x7F10;
constexpr uint32_t kMidiInQueueHeader = 0x7F18;
constexpr uint32_t kMessageQueueHeader = 0x7F20;
constexpr uint32_t kPlayRemaining = 0x7F40;
constexpr uint32_t kRecordRemaining = 0x7F42;
constexpr uint32_t kOutputLevelLeft = 0x7F44;
constexpr uint32_t kOutputLevelRight = 0x7F46;
constexpr uint32_t kMonitorLevelLeft = 0x7F48;
constexpr uint32_t kMonitorLevelRight = 0x7F4A;
constexpr uint32_t kStatusWord = 0x7F6A;
constexpr uint32_t kCalibrationMode = 0x7F6C;
constexpr uint32_t kInputPeakLeft = 0x7F70;
constexpr uint32_t kInputPeakRight = 0x7F72;
constexpr uint32_t kMicLevel = 0x7F74;   // bytes: channel bit 0, channel bit 1
constexpr uint32_t kLineLevel = 0x7F78;  // bytes: channel bit 1, channel bit 0
constexpr uint32_t kAuxLevel = 0x7F7A;   // bytes: channel bit 0, channel bit 1
constexpr uint32_t kCalibrationRate = 0x7F86;
constexpr uint32_t kOutputPeakLeft = 0x7F9C;
constexpr uint32_t kOutputPeakRight = 0x7F9E;
constexpr uint32_t kDigitalFitted = 0x7FB0;  // 255 when no digital input is fitted
constexpr uint32_t kDigitalStatus = 0x7FB2;
constexpr uint32_t kDigitalRate = 0x7FB6;
constexpr uint32_t kPlayPosition = 0x7FB8;  // 32-bit
constexpr uint32_t kDigitalRateToSet = 0x7FBC;

// Bit of the status word that is set while the play channel runs.
constexpr uint16_t kStatusPlaying = 0x4000;

// Queue header words (each 16-bit): start address, last index, head, tail.
enum QueueHeaderWord : uint32_t { kQueueStart = 0, kQueueLast = 2, kQueueHead = 4, kQueueTail = 6 };

// Job descriptor words.
enum JobWord : uint32_t {
    kJobBuffer = 0,
    kJobBytes = 2,
    kJobCount = 4,
    kJobBits = 6,
    kJobChannels = 8,
    kJobRate = 10,
    kJobId = 12,
    kJobState = 14,
};
enum JobState : uint16_t { kJobFree = 0, kJobQueued = 2, kJobRecorded = 4, kJobClaimed = 8 };

// Commands and host-word sub-commands.
enum Command : uint8_t {
    kCmdPlay = 0x92,
    kCmdStopPlay = 0x93,
    kCmdRecord = 0x96,
    kCmdStopRecord = 0x97,
    kCmdMidiInStart = 0x98,
    kCmdMidiInStop = 0x99,
    kCmdMidiOut = 0x9A,
    kCmdMidiOutRecover = 0x9B,
    kCmdHostWord = 0x9C,
};
enum SubCommand : uint8_t {
    kSubRecordAnalogue = 0,
    kSubClearPeaks = 1,
    kSubLineLevel = 2,
    kSubAuxLevel = 3,
    kSubRecordSynth = 4,
    kSubRecordDigital = 5,
    kSubMicLevel = 6,
    kSubSelectDigital2 = 7,
    kSubSynth48k = 8,
    kSubSynth44k = 9,
    kSubDigitalRate = 10,
};

// DSP messages: type in the high byte, parameter in the low byte.
enum MessageType : uint8_t {
    kMsgPlayDone = 0,
    kMsgRecordDone = 1,
    kMsgCommandDone = 2,
    kMsgDigitalChanged = 3,
    kMsgMidiInput = 14,
    kMsgPlayEnd = 15,
};

// MIDI output queue words.
constexpr uint16_t kMidiRouteAnnounce = 0xFE00;
constexpr uint16_t kMidiRouteSet = 0xFF00;
constexpr uint16_t kMidiSendAndReport = 0x0200;
// Routing byte: bits 0-1 output (1 header, 2 external), bit 2 input (4 header, 0 external).
constexpr uint8_t kRouteOutHeader = 1;
constexpr uint8_t kRouteOutExternal = 2;
constexpr uint8_t kRouteInHeader = 4;

}  // namespace zel::hw::dsp
