// The MPU-401 compatible UART in front of the on-board synthesizer: data port at its base,
// status and command port at base + 1. Status bit 6 set: not ready for a byte; bit 7 set: no
// byte to read. Command 0xFF resets it and 0x3F enters UART mode; both are acknowledged with
// 0xFE. In UART mode every byte written to the data port goes to the synthesizer side: it is
// recorded in the tap and handed to the on-board synthesizer (or to a responder a test sets in
// its place), whose answers come back as input. Output goes at wire speed: with a time source,
// status bit 6 stays set for one byte time after each data byte.
#pragma once
#include <zel/hw/api.h>
#include <zel/hw/bus.h>
#include <zel/hw/midi.h>
#include <zel/hw/synth.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zel::hw {

class ZEL_HW_API Mpu401 : public PortDevice {
  public:
    static constexpr uint8_t kStatusNotReady = 0x40;
    static constexpr uint8_t kStatusNoData = 0x80;
    static constexpr uint8_t kAck = 0xFE;
    static constexpr uint8_t kCmdReset = 0xFF;
    static constexpr uint8_t kCmdUart = 0x3F;
    // Bytes the card's input FIFO holds; further input waits on the synthesizer's side and
    // moves in as the host reads. With a time source the synthesizer's bytes arrive at wire
    // speed; without one they arrive at once.
    static constexpr size_t kFifoSize = 64;

    Mpu401(Bus& bus, std::recursive_mutex& cardMutex, std::string name);
    ~Mpu401() override;

    void Decode(uint16_t port, uint8_t irq);
    void StopDecoding();
    uint16_t Port() const { return port_; }
    uint8_t Irq() const { return irq_; }

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

    bool uartMode();
    std::vector<uint8_t> tap();            // every byte written to the data port in UART mode
    std::vector<uint8_t> commandsTaken();  // every command byte
    // A scripted device in place of the synthesizer (none: the synthesizer again).
    void SetResponder(MidiResponder responder);
    Synthesizer& synth() { return synth_; }
    void SetTimeSource(TimeSource* time);
    // Bytes arriving from the synthesizer.
    void Feed(const std::vector<uint8_t>& bytes);

  private:
    void Acknowledge();
    void FromSynth(uint8_t byte);
    void Pump();
    void WireStep();
    void StopWire();
    void UpdateIrq(bool pulse);
    void StopBusy();

    Bus& bus_;
    std::recursive_mutex& mutex_;
    std::string name_;
    uint16_t port_ = 0;
    uint8_t irq_ = 0;
    Bus::MappingId portMapping_ = 0, irqMapping_ = 0;

    bool uart_ = false;
    std::deque<uint8_t> fifo_;
    std::deque<uint8_t> waiting_;
    std::vector<uint8_t> tap_;
    std::vector<uint8_t> commands_;
    MidiResponder responder_;
    TimeSource* time_ = nullptr;
    TimeSource::TimerId timer_ = 0;
    uint64_t serial_ = 0;
    // Output is busy for one byte time after each data byte; a timer at the exact deadline
    // clears it, so that a clock driven by its deadlines stops there and not a millisecond on.
    bool outputBusy_ = false;
    TimeSource::TimerId busyTimer_ = 0;
    uint64_t busySerial_ = 0;
    Synthesizer synth_;
};

}  // namespace zel::hw
