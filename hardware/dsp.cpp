// The DSP: host port, shared memory, boot loader, commands and queues.
#include <zel/hw/dsp.h>
#include <zel/hw/dsp_layout.h>
#include <zel/hw/firmware.h>

namespace zel::hw {

using namespace dsp;

Dsp::Dsp(Bus& bus, std::recursive_mutex& cardMutex, const CardConfig& config, std::string name)
    : bus_(bus),
      mutex_(cardMutex),
      faults_(config.faults),
      boardInfo_(config.boardInfo),
      digitalFitted_(config.digitalInput),
      name_(std::move(name)),
      ram_(kWindowSize * kBankCount, 0) {}

Dsp::~Dsp() {
    StopDecoding();
}

void Dsp::Decode(uint16_t port, uint32_t memory, uint8_t irq) {
    std::lock_guard lock(mutex_);
    StopDecoding();
    port_ = port;
    memory_ = memory;
    irq_ = irq;
    if (port) portMapping_ = bus_.MapPorts(port, kHostPortCount, this, name_ + " host port");
    if (memory) memoryMapping_ = bus_.MapMemory(memory, kWindowSize, this, name_ + " window");
    if (irq) irqMapping_ = bus_.AttachIrq(irq, name_ + " interrupt");
    UpdateIrq();
}

void Dsp::StopDecoding() {
    std::lock_guard lock(mutex_);
    for (auto* id : {&portMapping_, &memoryMapping_, &irqMapping_}) {
        if (*id) bus_.Unmap(*id);
        *id = 0;
    }
    port_ = 0;
    memory_ = 0;
    irq_ = 0;
}

// Shared memory addressing. The DSP sees 16-bit words: bank 0 from 0x4000, bank 1 from 0x8000.
uint32_t Dsp::IndexOfDspAddress(uint16_t dspAddress) const {
    return (static_cast<uint32_t>(dspAddress) - kBank0Address) * 2;
}

uint16_t Dsp::WordAt(uint16_t dspAddress) {
    if (dspAddress < kBank0Address || dspAddress >= 0xC000) return 0xFFFF;
    uint32_t i = IndexOfDspAddress(dspAddress);
    return static_cast<uint16_t>(ram_[i] | (ram_[i + 1] << 8));
}

void Dsp::SetWordAt(uint16_t dspAddress, uint16_t value) {
    if (dspAddress < kBank0Address || dspAddress >= 0xC000) return;
    uint32_t i = IndexOfDspAddress(dspAddress);
    ram_[i] = static_cast<uint8_t>(value);
    ram_[i + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t Dsp::Bank0Word(uint32_t offset) {
    return static_cast<uint16_t>(ram_[offset] | (ram_[offset + 1] << 8));
}

void Dsp::SetBank0Word(uint32_t offset, uint16_t value) {
    ram_[offset] = static_cast<uint8_t>(value);
    ram_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The window shows the bank chosen in the control register; with bit 2 of the control
// register set the card stops decoding its window (the host can then test the address range
// for other memory), so the bus floats there.
uint8_t Dsp::ReadMemory(uint32_t address) {
    std::lock_guard lock(mutex_);
    if (control_ & kWindowOff || !memory_) return 0xFF;
    return ram_[(control_ & kBankBit) * kWindowSize + (address - memory_)];
}

void Dsp::WriteMemory(uint32_t address, uint8_t value) {
    std::lock_guard lock(mutex_);
    if (control_ & kWindowOff || !memory_) return;
    ram_[(control_ & kBankBit) * kWindowSize + (address - memory_)] = value;
}

uint8_t Dsp::ReadPort(uint16_t port) {
    std::lock_guard lock(mutex_);
    // A DSP that stays in reset answers nothing but its fixed latches.
    bool alive = phase_ != Phase::Reset && !faults_.noResetAnswer;
    switch (port - port_) {
        case kIntControl:
            return intControl_;
        case kCommand:
            if (!alive) return 0x00;
            return kReadyCode | (commandStuck_ || commandHeldBusy_ ? kCommandBusy : 0);
        case kStatus:
            if (!alive) return 0x00;
            return kRunning | (transmitFull_ ? 0 : kTransmitEmpty) |
                   (wordWaiting_ ? kWordWaiting : 0);
        case kIdentity:
            return kIdentityCode;
        case kControl:
            // The board latch answers every read; the host reads it with the DSP in reset.
            return boardInfo_;
        case kData0:
            return toHost_[0];
        case kData1:
            return toHost_[1];
        case kData2: {
            uint8_t low = toHost_[2];
            // Reading the low byte acknowledges the DSP's interrupt.
            wordWaiting_ = false;
            irqLatched_ = false;
            UpdateIrq();
            return low;
        }
        case kIntMap:
            return (intControl_ & kIntMapOpen) ? intMap_ : 0xFF;
        default:
            return 0xFF;
    }
}

void Dsp::WritePort(uint16_t port, uint8_t value) {
    std::lock_guard lock(mutex_);
    switch (port - port_) {
        case kIntControl:
            intControl_ = value & (kIntEnable | kIntMapOpen);
            UpdateIrq();
            break;
        case kCommand:
            Execute(value);
            break;
        case kControl:
            WriteControl(value);
            break;
        case kData0:
            hostWord_[0] = value;
            break;
        case kData1:
            hostWord_[1] = value;
            break;
        case kData2:
            hostWord_[2] = value;
            TakeHostWord();
            break;
        case kIntMap:
            // The map is a latch of the card's interrupt routing; the line itself follows the
            // configuration chip's interrupt register, so only its value is kept.
            if (intControl_ & kIntMapOpen) intMap_ = value;
            break;
        default:
            break;
    }
}

// Control register: 0 holds the DSP in reset; setting the run bit starts the boot loader,
// which answers with the ready code 0x12 and waits for the initialisation data.
void Dsp::WriteControl(uint8_t value) {
    control_ = value;
    if (!(value & kRunBit)) {
        phase_ = Phase::Reset;
        initData_.clear();
        commandStuck_ = false;
        transmitFull_ = false;
        midiInStarted_ = false;
        routeAnnounced_ = false;
        StopMidi();
        StopEngine(play_);
        StopEngine(record_);
        return;
    }
    if (phase_ == Phase::Reset && !faults_.noResetAnswer) {
        phase_ = Phase::Loader;
        initData_.clear();
    }
}

void Dsp::TakeHostWord() {
    if (transmitFull_ || phase_ == Phase::Reset || faults_.noResetAnswer) return;
    if (phase_ == Phase::Loader) {
        initData_.insert(initData_.end(), hostWord_.begin(), hostWord_.end());
        if (initData_.size() == firmware::kInitDataSize) FinishBoot();
        return;
    }
    // A wedged DSP leaves the first word it is given in the transmit register for good.
    if (faults_.dspIgnoresCommands) transmitFull_ = true;
}

// The loader has the whole initialisation data: it checks both images, takes the permanent
// code out of the window, and signals a good start by clearing the window's first word.
// Images that fail the check leave the loader waiting and the first word as it was.
void Dsp::FinishBoot() {
    bool codeOk = firmware::ImageValid(ram_.data(), firmware::kPermanentCodeSize, "ZELDSPPC");
    bool dataOk = firmware::ImageValid(initData_.data(), initData_.size(), "ZELDSPID");
    initData_.clear();
    if (!codeOk || !dataOk) return;
    phase_ = Phase::Running;
    SetBank0Word(0, 0);
    SetBank0Word(kDigitalFitted, digitalFitted_ ? 0 : 255);
    routing_ = 0;
    routeAnnounced_ = false;
    midiInStarted_ = false;
    // The running firmware greets the host with its version as a host word; reading its low
    // byte acknowledges the interrupt that comes with it.
    toHost_ = {0x00, static_cast<uint8_t>(firmware::kVersion >> 8),
               static_cast<uint8_t>(firmware::kVersion)};
    wordWaiting_ = true;
    irqLatched_ = true;
    UpdateIrq();
}

void Dsp::Execute(uint8_t command) {
    if (phase_ != Phase::Running || commandStuck_ || commandHeldBusy_) return;
    if (faults_.dspIgnoresCommands) {
        commandStuck_ = true;
        return;
    }
    commands_.push_back(command);
    switch (command) {
        case kCmdMidiInStart:
            midiInStarted_ = true;
            break;
        case kCmdMidiInStop:
            midiInStarted_ = false;
            break;
        case kCmdMidiOut:
            if (!midiOutSending_) MidiOutStep();
            break;
        case kCmdMidiOutRecover:
            // Forget a half-received routing announcement; the host repeats it.
            routeAnnounced_ = false;
            break;
        case kCmdHostWord:
            if (hostWord_[0] == 0 && hostWord_[1] == 0) ExecuteSubCommand(hostWord_[2]);
            break;
        case kCmdPlay:
            StartEngine(play_);
            break;
        case kCmdStopPlay:
            StopEngine(play_);
            break;
        case kCmdRecord:
            StartEngine(record_);
            break;
        case kCmdStopRecord:
            StopEngine(record_);
            break;
        default:
            break;
    }
}

void Dsp::ExecuteSubCommand(uint8_t sub) {
    switch (sub) {
        case kSubRecordAnalogue:
            settings_.recordSource = RecordSource::Analogue;
            settings_.digitalSelectConfirmed = false;
            break;
        case kSubClearPeaks:
            SetBank0Word(kInputPeakLeft, 0);
            SetBank0Word(kInputPeakRight, 0);
            ++settings_.peakClears;
            break;
        case kSubLineLevel:
            settings_.lineLevel = {ram_[kLineLevel + 1], ram_[kLineLevel]};
            break;
        case kSubAuxLevel:
            settings_.auxLevel = {ram_[kAuxLevel], ram_[kAuxLevel + 1]};
            break;
        case kSubRecordSynth:
            // The same sub-command selects the synthesizer source and applies a calibration.
            settings_.recordSource = RecordSource::Synthesizer;
            settings_.digitalSelectConfirmed = false;
            settings_.calibrationMode = Bank0Word(kCalibrationMode) & 1;
            settings_.calibrationRate = Bank0Word(kCalibrationRate);
            break;
        case kSubRecordDigital:
            settings_.recordSource = RecordSource::Digital;
            // Status answer: bit 0 receiver fitted, bit 1 locked to a signal.
            SetBank0Word(kDigitalStatus,
                         static_cast<uint16_t>((digitalFitted_ ? 1 : 0) | (digitalRate_ ? 2 : 0)));
            SetBank0Word(kDigitalRate, static_cast<uint16_t>(digitalRate_));
            break;
        case kSubMicLevel:
            settings_.micLevel = {ram_[kMicLevel], ram_[kMicLevel + 1]};
            break;
        case kSubSelectDigital2:
            settings_.digitalSelectConfirmed = true;
            break;
        case kSubSynth48k:
            settings_.synthRate = 48000;
            break;
        case kSubSynth44k:
            settings_.synthRate = 44100;
            break;
        case kSubDigitalRate:
            settings_.digitalReceiveRate = Bank0Word(kDigitalRateToSet);
            break;
        default:
            return;  // unknown sub-commands are ignored and not reported
    }
    PostMessage(kMsgCommandDone, 0);
}

// Writes one word into a shared-memory queue that the DSP fills; false when it is full or not
// laid out.
bool Dsp::QueuePut(uint32_t header, uint16_t word) {
    uint16_t start = Bank0Word(header + kQueueStart);
    uint16_t last = Bank0Word(header + kQueueLast);
    uint16_t head = Bank0Word(header + kQueueHead);
    uint16_t tail = Bank0Word(header + kQueueTail);
    if (start < kBank0Address || last == 0 || tail > last) return false;
    uint16_t next = tail == last ? 0 : tail + 1;
    if (next == head) return false;
    SetWordAt(static_cast<uint16_t>(start + tail), word);
    SetBank0Word(header + kQueueTail, next);
    return true;
}

void Dsp::PostMessage(uint8_t type, uint8_t parameter) {
    if (!QueuePut(kMessageQueueHeader, static_cast<uint16_t>(type << 8 | parameter))) {
        ++droppedMessages_;
        return;
    }
    irqLatched_ = true;
    UpdateIrq();
}

// The DSP drives its line while an interrupt is latched and the host has enabled it.
void Dsp::UpdateIrq() {
    if (irqMapping_) bus_.SetIrq(irqMapping_, irqLatched_ && (intControl_ & kIntEnable));
}

void Dsp::SetDigitalSignal(unsigned rate) {
    std::lock_guard lock(mutex_);
    if (!digitalFitted_ || rate == digitalRate_) return;
    digitalRate_ = rate;
    if (phase_ == Phase::Running) PostMessage(kMsgDigitalChanged, 0);
}

Dsp::Phase Dsp::phase() {
    std::lock_guard lock(mutex_);
    return phase_;
}

DspSettings Dsp::settings() {
    std::lock_guard lock(mutex_);
    DspSettings s = settings_;
    s.midiRouting = routing_;
    return s;
}

std::vector<uint8_t> Dsp::commands() {
    std::lock_guard lock(mutex_);
    return commands_;
}

uint16_t Dsp::Word(uint16_t dspAddress) {
    std::lock_guard lock(mutex_);
    return WordAt(dspAddress);
}

unsigned Dsp::droppedMessages() {
    std::lock_guard lock(mutex_);
    return droppedMessages_;
}

}  // namespace zel::hw
