// The MPU-401 UART: reset and UART commands, the input FIFO and its interrupt, the output tap.
#include <zel/hw/mpu401.h>

namespace zel::hw {

Mpu401::Mpu401(Bus& bus, std::recursive_mutex& cardMutex, std::string name)
    : bus_(bus), mutex_(cardMutex), name_(std::move(name)), synth_(cardMutex, [this](uint8_t b) { FromSynth(b); }) {}

Mpu401::~Mpu401() {
    StopDecoding();
    std::lock_guard lock(mutex_);
    StopBusy();
    if (timer_ && time_) time_->Cancel(timer_);
}

void Mpu401::Decode(uint16_t port, uint8_t irq) {
    std::lock_guard lock(mutex_);
    StopDecoding();
    port_ = port;
    irq_ = irq;
    if (port) portMapping_ = bus_.MapPorts(port, 2, this, name_);
    if (irq) irqMapping_ = bus_.AttachIrq(irq, name_ + " interrupt");
    UpdateIrq(false);
}

void Mpu401::StopDecoding() {
    std::lock_guard lock(mutex_);
    if (portMapping_) bus_.Unmap(portMapping_);
    if (irqMapping_) bus_.Unmap(irqMapping_);
    portMapping_ = irqMapping_ = 0;
    port_ = 0;
    irq_ = 0;
}

uint8_t Mpu401::ReadPort(uint16_t port) {
    std::lock_guard lock(mutex_);
    if (port == port_ + 1) {
        uint8_t status = fifo_.empty() ? kStatusNoData : 0;
        if (outputBusy_) status |= kStatusNotReady;
        return status;
    }
    if (fifo_.empty()) return 0xFF;
    uint8_t byte = fifo_.front();
    fifo_.pop_front();
    Pump();
    // Each byte taken while more wait drops and raises the line again, so an edge-triggered
    // controller sees a new request for the rest.
    UpdateIrq(true);
    return byte;
}

void Mpu401::WritePort(uint16_t port, uint8_t value) {
    std::lock_guard lock(mutex_);
    if (port == port_ + 1) {
        commands_.push_back(value);
        if (value == kCmdReset) {
            // Reset leaves UART mode and empties the FIFO; it is acknowledged in any mode, so
            // that a driver starting again finds the port from whatever state it was left in.
            uart_ = false;
            fifo_.clear();
            StopWire();
            Acknowledge();
        } else if (!uart_) {
            if (value == kCmdUart) uart_ = true;
            Acknowledge();
        }
        // In UART mode other commands are ignored.
        return;
    }
    // In the intelligent mode data bytes belong to its protocol, which this card does not
    // serve; they are dropped.
    if (!uart_) return;
    tap_.push_back(value);
    if (time_) {
        StopBusy();
        outputBusy_ = true;
        uint64_t serial = busySerial_;
        busyTimer_ = time_->Schedule(time_->Now() + kMidiByteTicks, [this, serial] {
            std::lock_guard lock(mutex_);
            if (serial != busySerial_) return;
            busyTimer_ = 0;
            outputBusy_ = false;
        });
    }
    if (responder_)
        responder_(value, [this](uint8_t b) { FromSynth(b); });
    else
        synth_.Receive(value);
}

// The acknowledgement comes from the UART itself, not over the synthesizer's wire.
void Mpu401::Acknowledge() {
    if (fifo_.size() < kFifoSize) fifo_.push_back(kAck);
    UpdateIrq(false);
}

void Mpu401::FromSynth(uint8_t byte) {
    waiting_.push_back(byte);
    Pump();
}

// Keeps the synthesizer's bytes moving into the FIFO: all that fit at once without a time
// source, else one per byte time, pausing while the FIFO is full.
void Mpu401::Pump() {
    if (!time_) {
        while (!waiting_.empty() && fifo_.size() < kFifoSize) {
            fifo_.push_back(waiting_.front());
            waiting_.pop_front();
        }
        UpdateIrq(false);
        return;
    }
    if (timer_ || waiting_.empty() || fifo_.size() >= kFifoSize) return;
    uint64_t serial = ++serial_;
    timer_ = time_->Schedule(time_->Now() + kMidiByteTicks, [this, serial] {
        std::lock_guard lock(mutex_);
        if (serial != serial_) return;
        timer_ = 0;
        WireStep();
    });
}

void Mpu401::WireStep() {
    if (!waiting_.empty() && fifo_.size() < kFifoSize) {
        fifo_.push_back(waiting_.front());
        waiting_.pop_front();
        UpdateIrq(false);
    }
    Pump();
}

void Mpu401::StopBusy() {
    if (busyTimer_ && time_) time_->Cancel(busyTimer_);
    busyTimer_ = 0;
    outputBusy_ = false;
    ++busySerial_;
}

void Mpu401::StopWire() {
    if (timer_ && time_) time_->Cancel(timer_);
    timer_ = 0;
    ++serial_;
    waiting_.clear();
}

void Mpu401::SetTimeSource(TimeSource* time) {
    std::lock_guard lock(mutex_);
    if (timer_ && time_) time_->Cancel(timer_);
    timer_ = 0;
    ++serial_;
    StopBusy();
    time_ = time;
    synth_.SetTimeSource(time);
    Pump();
}

// The line is high while the FIFO holds a byte.
void Mpu401::UpdateIrq(bool pulse) {
    if (!irqMapping_) return;
    if (pulse) bus_.SetIrq(irqMapping_, false);
    bus_.SetIrq(irqMapping_, !fifo_.empty());
}

bool Mpu401::uartMode() {
    std::lock_guard lock(mutex_);
    return uart_;
}

std::vector<uint8_t> Mpu401::tap() {
    std::lock_guard lock(mutex_);
    return tap_;
}

std::vector<uint8_t> Mpu401::commandsTaken() {
    std::lock_guard lock(mutex_);
    return commands_;
}

void Mpu401::SetResponder(MidiResponder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void Mpu401::Feed(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    for (uint8_t b : bytes) waiting_.push_back(b);
    Pump();
}

}  // namespace zel::hw
