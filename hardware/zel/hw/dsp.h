// The card's DSP as the host sees it: the 16-port host port, the banked 32 KB shared memory
// behind the memory window, the boot loader, the commands with their host-word sub-commands,
// the five shared-memory queues, the DSP's messages and its latched interrupt, the MIDI
// connectors of the daughterboard header and the external port, and the digital input.
// Every handshake completes inside the port access that starts it.
#pragma once
#include <zel/hw/api.h>
#include <zel/hw/bus.h>
#include <zel/hw/card_config.h>
#include <zel/hw/midi.h>
#include <zel/hw/time_source.h>

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zel::hw {

enum class RecordSource { None, Analogue, Synthesizer, Digital };
// The inputs in front of the ADC that the host's input levels control.
enum class AnalogueInput { Line, Microphone };

// What the DSP has taken in through its commands, for tests to look at.
struct DspSettings {
    RecordSource recordSource = RecordSource::None;
    bool digitalSelectConfirmed = false;
    unsigned synthRate = 0;  // 44100 or 48000 after a synthesizer rate sub-command
    std::array<uint8_t, 2> lineLevel{}, micLevel{}, auxLevel{};  // [channel bit 0, bit 1]
    bool calibrationMode = false;
    unsigned calibrationRate = 0;
    unsigned digitalReceiveRate = 0;
    unsigned peakClears = 0;
    uint8_t midiRouting = 0;  // the routing byte of the MIDI ports, as last set by the host
};

class ZEL_HW_API Dsp : public PortDevice, public MemoryDevice {
  public:
    enum class Phase { Reset, Loader, Running };

    Dsp(Bus& bus, std::recursive_mutex& cardMutex, const CardConfig& config, std::string name);
    ~Dsp() override;

    // Decoding, set by the configuration chip's activation; 0 leaves a resource undecoded.
    void Decode(uint16_t port, uint32_t memory, uint8_t irq);
    void StopDecoding();
    uint16_t Port() const { return port_; }
    uint32_t Memory() const { return memory_; }
    uint8_t Irq() const { return irq_; }

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;
    uint8_t ReadMemory(uint32_t address) override;
    void WriteMemory(uint32_t address, uint8_t value) override;

    // The DSP's own view.
    Phase phase();
    DspSettings settings();
    std::vector<uint8_t> commands();     // every command the DSP took, in order
    uint16_t Word(uint16_t dspAddress);  // a word of the shared memory by DSP address
    unsigned droppedMessages();

    // MIDI connectors: bytes the DSP sent out of each (taps), bytes arriving at each, and the
    // device plugged into each, which answers on the same connector's input.
    std::vector<uint8_t> HeaderOut();
    std::vector<uint8_t> ExternalOut();
    void FeedHeaderIn(const std::vector<uint8_t>& bytes);
    void FeedExternalIn(const std::vector<uint8_t>& bytes);
    void SetHeaderResponder(MidiResponder responder);
    void SetExternalResponder(MidiResponder responder);

    // Timed work (playing and recording) runs on this time source; without one, play and
    // record commands are taken but nothing moves.
    void SetTimeSource(TimeSource* time);
    // DAC tap: every frame played, in blocks of one format.
    struct PlayedBlock {
        unsigned rate, bits, channels;
        std::vector<uint8_t> bytes;
    };
    std::vector<PlayedBlock> Played();
    // What a recording source delivers, as bytes in the format being recorded. When the
    // selected source runs dry the DSP records silence.
    void FeedRecordSource(RecordSource source, const std::vector<uint8_t>& bytes);
    // The line and microphone inputs, as bytes in the format being recorded. Once either was
    // fed, the analogue source records, per sample, what was fed as that source plus each
    // input scaled by its applied level (level / 255 of the channel: 0 shuts the input off).
    // Levels apply when the host's level sub-command is taken, not when the bytes are written.
    void FeedAnalogueInput(AnalogueInput input, const std::vector<uint8_t>& bytes);

    // Digital input: the sample rate the receiver has locked to, 0 when there is no signal.
    // A change while the DSP runs is reported with a digital-input message.
    void SetDigitalSignal(unsigned rate);

  private:
    uint16_t Bank0Word(uint32_t offset);
    void SetBank0Word(uint32_t offset, uint16_t value);
    uint32_t IndexOfDspAddress(uint16_t dspAddress) const;
    uint16_t WordAt(uint16_t dspAddress);
    void SetWordAt(uint16_t dspAddress, uint16_t value);

    void WriteControl(uint8_t value);
    void TakeHostWord();
    void FinishBoot();
    void Execute(uint8_t command);
    void ExecuteSubCommand(uint8_t sub);
    void MidiOutStep();
    void SendMidi(uint8_t byte);
    void MidiInStep();
    void Forward(bool header, uint8_t byte);
    void StopMidi();
    bool QueuePut(uint32_t header, uint16_t word);
    void PostMessage(uint8_t type, uint8_t parameter);
    void UpdateIrq();

    // Play and record engines (one per direction).
    struct Engine {
        bool play;
        bool running = false;
        bool jobActive = false;
        bool playedAny = false;
        TimeSource::TimerId timer = 0;
        uint64_t tickSerial = 0;
        uint16_t head = 0;
        uint16_t buffer = 0, count = 0, bits = 0, channels = 0, rate = 0, id = 0;
        uint32_t total = 0, done = 0, frameBytes = 1;
        Ticks start = 0;
    };
    void StartEngine(Engine& e);
    void StopEngine(Engine& e);
    void BeginJob(Engine& e);
    void LoadJob(Engine& e);
    void Tick(Engine& e);
    void Transfer(Engine& e, uint32_t upTo);
    void FinishJob(Engine& e);
    void ScheduleTick(Engine& e);
    Ticks JobEnd(const Engine& e) const;

    Bus& bus_;
    std::recursive_mutex& mutex_;
    CardFaults faults_;
    uint8_t boardInfo_;
    bool digitalFitted_;
    std::string name_;

    uint16_t port_ = 0;
    uint32_t memory_ = 0;
    uint8_t irq_ = 0;
    Bus::MappingId portMapping_ = 0, memoryMapping_ = 0, irqMapping_ = 0;

    std::vector<uint8_t> ram_;  // bank 0 then bank 1
    Phase phase_ = Phase::Reset;
    uint8_t control_ = 0;
    uint8_t intControl_ = 0;
    uint8_t intMap_ = 0;
    bool irqLatched_ = false;
    std::array<uint8_t, 3> hostWord_{};
    std::array<uint8_t, 3> toHost_{};
    bool wordWaiting_ = false;
    bool transmitFull_ = false;
    bool commandStuck_ = false;
    std::vector<uint8_t> initData_;
    std::vector<uint8_t> commands_;
    DspSettings settings_;
    unsigned droppedMessages_ = 0;

    // MIDI.
    uint8_t routing_ = 0;
    bool routeAnnounced_ = false;
    bool midiInStarted_ = false;
    std::vector<uint8_t> headerOut_, externalOut_;
    MidiResponder headerResponder_, externalResponder_;
    // With a time source, output goes out at wire speed: one byte is on the wire at a time.
    bool midiOutSending_ = false;
    bool midiOutReport_ = false;
    TimeSource::TimerId midiOutTimer_ = 0;
    uint64_t midiOutSerial_ = 0;
    // Bytes on their way in over each input wire.
    std::deque<uint8_t> headerWire_, externalWire_;
    TimeSource::TimerId midiInTimer_ = 0;
    uint64_t midiInSerial_ = 0;

    unsigned digitalRate_ = 0;

    TimeSource* time_ = nullptr;
    Engine play_{true};
    Engine record_{false};
    std::vector<PlayedBlock> played_;
    std::array<std::vector<uint8_t>, 4> sources_;  // by RecordSource
    std::array<size_t, 4> sourceRead_{};
    std::array<std::vector<uint8_t>, 2> inputs_;  // by AnalogueInput
    std::array<size_t, 2> inputRead_{};
    bool inputsFed_ = false;
    void MixAnalogueSample(const Engine& e, uint32_t index, uint8_t* out);
};

}  // namespace zel::hw
