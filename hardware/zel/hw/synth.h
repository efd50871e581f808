// The on-board synthesizer behind the MPU-401. It takes the bytes the UART passes on at wire
// speed, keeps MIDI channel state, and serves the SysEx protocol of its maker (F0 07 21 01
// command ... F7): objects (programs, keymaps, sample headers) in RAM over a factory ROM bank,
// aliases, sample memory, version, configuration and free-memory queries, and the reset. It
// renders no audio. Replies are sent from timers on the card's time source, one frame each,
// never from inside the port write that completed the request.
#pragma once
#include <zel/hw/api.h>
#include <zel/hw/midi.h>
#include <zel/hw/time_source.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zel::hw {

struct SynthSettings {
    uint16_t firmware = 0x0101;  // major in the high byte: 0x0100 is 1.0 (no SX_RESET)
    uint16_t database = 0x0101;
    uint16_t soundRom = 0x0101;
    uint32_t patchMemory = 65536;
    uint32_t sampleMemory = 2 * 1024 * 1024;
    uint32_t answerDelayMs = 1;  // from the request's F7 to the first reply byte
    // When set, every free-memory query answers these two values.
    std::optional<std::array<uint32_t, 2>> fixedFreeMemory;
    bool operator==(const SynthSettings&) const = default;
};

enum class MalformedReply {
    None,
    Truncated,       // the frame is cut after its command byte
    WrongCommand,    // another command byte is echoed
    OtherType,       // the block names another object type
    OtherId,         // the block names another id
    NoEnd,           // the closing F7 is missing
    Oversized,       // the reply runs over 4,100 bytes
    UnsolicitedFirst,// another SysEx frame precedes the answer
    Late,            // the answer comes after the host's 2,000 ms time-out
};

struct SynthFaults {
    bool noReply = false;        // no read is answered
    unsigned noReplyNext = 0;    // the next n reads are not answered
    MalformedReply malformed = MalformedReply::None;
    bool patchFull = false;      // patch memory shows no room
    bool sampleFull = false;     // sample memory shows no room
    bool slowReply = false;      // answers come after the host's 2,000 ms time-out
    uint32_t slowDigestMs = 0;   // input is ignored for this long after a write or sample
    bool operator==(const SynthFaults&) const = default;
};

struct FactoryBank;

// What one MIDI channel holds.
struct SynthChannel {
    uint16_t program = 0;  // bank (controller 0) × 128 + program change
    uint8_t bank = 0;
    uint8_t reverb = 0;    // controller 91
    uint8_t chorus = 0;    // controller 93
    uint16_t fineTuning = 8192;  // registered parameter 1: controller 6 × 128 + the last 38
    std::map<uint16_t, uint8_t> nrpn;  // non-registered parameter number -> controller 6 value
    std::set<uint8_t> heldNotes;
    // Parameter selection: registered (101/100) or non-registered (99/98), whichever came last.
    uint16_t rpn = 0x7F7F, nrpnNumber = 0x7F7F;
    bool nrpnSelected = false;
    uint8_t dataLsb = 0;
};

enum class SynthObject : uint8_t { Keymap = 1, SampleHeader = 2, Program = 3 };

class ZEL_HW_API Synthesizer {
  public:
    static constexpr size_t kMaxReplyBytes = 4100;
    static constexpr uint16_t kRomSamples = 330;

    // reply takes each byte the synthesizer sends back; it is called with mutex held.
    Synthesizer(std::recursive_mutex& mutex, std::function<void(uint8_t)> reply);
    ~Synthesizer();
    Synthesizer(const Synthesizer&) = delete;
    Synthesizer& operator=(const Synthesizer&) = delete;

    void SetTimeSource(TimeSource* time);
    void Configure(const SynthSettings& settings);
    void SetFaults(const SynthFaults& faults);
    SynthSettings settings();

    // One byte from the UART.
    void Receive(uint8_t byte);

    // What tests read.
    std::optional<std::vector<uint8_t>> object(SynthObject type, uint16_t id);  // RAM, else ROM
    std::optional<std::vector<uint8_t>> ramObject(SynthObject type, uint16_t id);
    std::optional<std::vector<uint8_t>> romObject(SynthObject type, uint16_t id);
    std::optional<uint16_t> alias(uint16_t id);
    std::optional<std::vector<uint8_t>> ramSample(uint16_t id);
    uint32_t patchUsed();
    uint32_t sampleUsed();
    SynthChannel channel(unsigned index);
    uint8_t sampleRateCode();
    std::vector<std::string> log();
    std::vector<uint8_t> replyTap();  // every byte sent back, in order
    uint16_t sampleIdLimit();          // 512, or 1024 with more than 100,000 bytes of patch memory

  private:
    struct Pending;
    void Log(std::string line);
    void Parse(uint8_t byte);
    void ChannelByte(uint8_t byte);
    void Controller(unsigned ch, uint8_t number, uint8_t value);
    void Frame();
    void StreamByte(uint8_t byte);
    void EndStream(bool good);
    void Answer(uint8_t command, std::vector<uint8_t> record);
    void Send(std::vector<uint8_t> bytes, Ticks delay);
    void Digest();
    bool InRange(SynthObject type, uint32_t id);
    uint32_t PatchFree();
    uint32_t SampleFree();
    std::map<uint16_t, std::vector<uint8_t>>& Ram(SynthObject type);
    const std::map<uint16_t, std::vector<uint8_t>>& Rom(SynthObject type);
    void Store(std::vector<uint8_t> block);
    void Delete(uint8_t type, uint16_t id);
    void CheckStructure(const std::vector<uint8_t>& block);

    std::recursive_mutex& mutex_;
    std::function<void(uint8_t)> reply_;
    TimeSource* time_ = nullptr;
    SynthSettings settings_;
    SynthFaults faults_;

    // Parser state.
    bool inSysex_ = false;
    std::vector<uint8_t> sysex_;
    uint8_t running_ = 0;
    std::vector<uint8_t> data_;
    Ticks deafUntil_ = 0;
    // An open sample stream.
    bool streaming_ = false;
    uint16_t streamId_ = 0;
    uint32_t streamCount_ = 0, streamTaken_ = 0;
    bool streamKeep_ = false;
    bool streamTail_ = true;  // the 16 closing bytes were zero
    std::vector<uint8_t> streamData_;

    std::array<std::map<uint16_t, std::vector<uint8_t>>, 3> ram_;
    std::map<uint16_t, uint16_t> aliases_;
    std::map<uint16_t, std::vector<uint8_t>> samples_;
    std::array<SynthChannel, 16> channels_;
    uint8_t rateCode_ = 0;
    std::vector<std::string> log_;
    std::vector<uint8_t> replyTap_;
    std::map<TimeSource::TimerId, bool> timers_;
    uint64_t serial_ = 0;
};

// The structure check of a stored block: returns an empty string when the block keeps the
// layout rules of its type, else what is wrong.
ZEL_HW_API std::string CheckSynthBlock(const uint8_t* block, size_t size, uint32_t sampleBytes);

// The factory bank in ROM: programs, keymaps and sample headers, keyed by (type, id).
struct FactoryBank {
    std::map<uint16_t, std::vector<uint8_t>> programs, keymaps, sampleHeaders;
};
ZEL_HW_API const FactoryBank& TheFactoryBank();

// Rate in Hz and original size of each ROM sample, indexed by id; unused ids hold 0.
struct RomSampleTables {
    std::array<uint32_t, 330> rate, size;
};
ZEL_HW_API const RomSampleTables& TheRomSampleTables();

}  // namespace zel::hw
