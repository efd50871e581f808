// The DSP's MIDI ports: the output queue sent out of the daughterboard header or the external
// connector as the routing byte says, and input from the connector that the routing forwards,
// into the MIDI input queue. With a time source both run at wire speed; without one every
// byte moves at once.
#include <zel/hw/dsp.h>
#include <zel/hw/dsp_layout.h>

namespace zel::hw {

using namespace dsp;

// Takes words from the output queue until a byte goes on the wire; routing words take no wire
// time. A byte queued as "send and report" is reported once it has left.
void Dsp::MidiOutStep() {
    if (midiOutReport_) {
        midiOutReport_ = false;
        PostMessage(kMsgCommandDone, 0);
    }
    midiOutSending_ = false;
    const uint32_t h = kMidiOutQueueHeader;
    uint16_t start = Bank0Word(h + kQueueStart);
    uint16_t last = Bank0Word(h + kQueueLast);
    if (start < kBank0Address || last == 0 || phase_ != Phase::Running) return;
    for (;;) {
        uint16_t head = Bank0Word(h + kQueueHead);
        uint16_t tail = Bank0Word(h + kQueueTail);
        if (head == tail || head > last) return;
        uint16_t word = WordAt(static_cast<uint16_t>(start + head));
        SetBank0Word(h + kQueueHead, head == last ? 0 : head + 1);
        if (word == kMidiRouteAnnounce) {
            routeAnnounced_ = true;
            continue;
        }
        if ((word & 0xFF00) == kMidiRouteSet) {
            routing_ = static_cast<uint8_t>(word);
            routeAnnounced_ = false;
            continue;
        }
        bool report = (word & 0xFF00) == kMidiSendAndReport;
        if (!report && (word & 0xFF00) != 0) continue;  // not a word the DSP knows
        SendMidi(static_cast<uint8_t>(word));
        if (!time_) {
            if (report) PostMessage(kMsgCommandDone, 0);
            continue;
        }
        midiOutSending_ = true;
        midiOutReport_ = report;
        uint64_t serial = ++midiOutSerial_;
        midiOutTimer_ = time_->Schedule(time_->Now() + kMidiByteTicks, [this, serial] {
            std::lock_guard lock(mutex_);
            if (serial == midiOutSerial_) MidiOutStep();
        });
        return;
    }
}

void Dsp::SendMidi(uint8_t byte) {
    auto reply = [this](bool header) {
        return [this, header](uint8_t b) { (header ? headerWire_ : externalWire_).push_back(b); };
    };
    if (routing_ & kRouteOutHeader) {
        headerOut_.push_back(byte);
        if (headerResponder_) headerResponder_(byte, reply(true));
    }
    if (routing_ & kRouteOutExternal) {
        externalOut_.push_back(byte);
        if (externalResponder_) externalResponder_(byte, reply(false));
    }
    if (!headerWire_.empty() || !externalWire_.empty()) MidiInStep();
}

// Bytes take one byte time each to come in over their wire, the two wires side by side;
// without a time source they come in at once.
void Dsp::MidiInStep() {
    auto arrive = [this] {
        for (bool header : {true, false}) {
            auto& wire = header ? headerWire_ : externalWire_;
            if (wire.empty()) continue;
            uint8_t byte = wire.front();
            wire.pop_front();
            Forward(header, byte);
        }
    };
    if (!time_) {
        while (!headerWire_.empty() || !externalWire_.empty()) arrive();
        return;
    }
    if (midiInTimer_ || (headerWire_.empty() && externalWire_.empty())) return;
    uint64_t serial = ++midiInSerial_;
    midiInTimer_ = time_->Schedule(time_->Now() + kMidiByteTicks, [this, serial, arrive] {
        std::lock_guard lock(mutex_);
        if (serial != midiInSerial_) return;
        midiInTimer_ = 0;
        arrive();
        MidiInStep();
    });
}

// A byte reaches the host only while MIDI input is started and the routing forwards its
// connector; other bytes are lost, as on the wire. The DSP says "input waiting" when a byte
// lands in an input queue that the host had emptied.
void Dsp::Forward(bool header, uint8_t byte) {
    if (phase_ != Phase::Running || !midiInStarted_) return;
    if (((routing_ & kRouteInHeader) != 0) != header) return;
    bool wasEmpty =
        Bank0Word(kMidiInQueueHeader + kQueueHead) == Bank0Word(kMidiInQueueHeader + kQueueTail);
    if (QueuePut(kMidiInQueueHeader, byte) && wasEmpty) PostMessage(kMsgMidiInput, 0);
}

void Dsp::StopMidi() {
    if (time_) {
        if (midiOutTimer_) time_->Cancel(midiOutTimer_);
        if (midiInTimer_) time_->Cancel(midiInTimer_);
    }
    midiOutTimer_ = midiInTimer_ = 0;
    ++midiOutSerial_;
    ++midiInSerial_;
    midiOutSending_ = false;
    midiOutReport_ = false;
    headerWire_.clear();
    externalWire_.clear();
}

void Dsp::FeedHeaderIn(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    headerWire_.insert(headerWire_.end(), bytes.begin(), bytes.end());
    MidiInStep();
}

void Dsp::FeedExternalIn(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    externalWire_.insert(externalWire_.end(), bytes.begin(), bytes.end());
    MidiInStep();
}

void Dsp::SetHeaderResponder(MidiResponder responder) {
    std::lock_guard lock(mutex_);
    headerResponder_ = std::move(responder);
}

void Dsp::SetExternalResponder(MidiResponder responder) {
    std::lock_guard lock(mutex_);
    externalResponder_ = std::move(responder);
}

std::vector<uint8_t> Dsp::HeaderOut() {
    std::lock_guard lock(mutex_);
    return headerOut_;
}

std::vector<uint8_t> Dsp::ExternalOut() {
    std::lock_guard lock(mutex_);
    return externalOut_;
}

}  // namespace zel::hw
