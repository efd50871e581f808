// The DSP's play and record engines. Each direction takes job descriptors from its job queue
// in shared memory, moves the job's bytes at the job's sample rate (playing into the DAC tap,
// recording from the selected source into the record buffer), keeps the remaining-bytes word
// up to date, and reports each finished job in the message queue before taking the next.
#include <zel/hw/dsp.h>
#include <zel/hw/dsp_layout.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace zel::hw {

using namespace dsp;

namespace {
// How often a running engine moves its bytes.
constexpr Ticks kTickPeriod = 5 * kTicksPerMillisecond;
// A count word of 0xFFFF repeats the job until the host stops the channel; any other count
// plays it once.
constexpr uint16_t kRepeatForever = 0xFFFF;
}  // namespace

void Dsp::SetTimeSource(TimeSource* time) {
    std::lock_guard lock(mutex_);
    StopEngine(play_);
    StopEngine(record_);
    StopMidi();
    time_ = time;
}

std::vector<Dsp::PlayedBlock> Dsp::Played() {
    std::lock_guard lock(mutex_);
    return played_;
}

void Dsp::FeedRecordSource(RecordSource source, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    auto& feed = sources_[static_cast<size_t>(source)];
    feed.insert(feed.end(), bytes.begin(), bytes.end());
}

void Dsp::FeedAnalogueInput(AnalogueInput input, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    auto& feed = inputs_[static_cast<size_t>(input)];
    feed.insert(feed.end(), bytes.begin(), bytes.end());
    inputsFed_ = true;
}

namespace {

// One sample of the given width from little-endian bytes, as a signed value (8-bit samples
// are unsigned with 0x80 as silence).
int32_t DecodeSample(const uint8_t* p, unsigned bytes) {
    switch (bytes) {
        case 1:
            return int32_t(p[0]) - 0x80;
        case 2:
            return int16_t(uint16_t(p[0] | p[1] << 8));
        default: {
            uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            return int32_t(v << 8) >> 8;
        }
    }
}

void EncodeSample(int32_t value, unsigned bytes, uint8_t* p) {
    const int32_t max = bytes == 1 ? 127 : bytes == 2 ? 32767 : 8388607;
    value = std::clamp(value, -max - 1, max);
    if (bytes == 1) {
        p[0] = uint8_t(value + 0x80);
        return;
    }
    for (unsigned i = 0; i < bytes; ++i) p[i] = uint8_t(uint32_t(value) >> (8 * i));
}

}  // namespace

// Writes the sample that starts at byte `index` of the record job: the analogue source's
// sample plus the line and microphone samples, each scaled by the level of its channel.
void Dsp::MixAnalogueSample(const Engine& e, uint32_t index, uint8_t* out) {
    const unsigned bytes = std::max<unsigned>(1, e.bits / 8);
    const unsigned channel = e.channels > 1 ? (index / bytes) % e.channels : 0;
    auto take = [&](std::vector<uint8_t>& feed, size_t& read) {
        if (read + bytes > feed.size()) return 0;
        int32_t v = DecodeSample(feed.data() + read, bytes);
        read += bytes;
        return v;
    };
    auto analogue = static_cast<size_t>(RecordSource::Analogue);
    int64_t sum = take(sources_[analogue], sourceRead_[analogue]);
    const std::array<uint8_t, 2>* levels[2] = {&settings_.lineLevel, &settings_.micLevel};
    for (size_t i = 0; i < 2; ++i) {
        int32_t v = take(inputs_[i], inputRead_[i]);
        sum += int64_t(v) * (*levels[i])[channel & 1] / 255;
    }
    EncodeSample(static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)), bytes, out);
}

// A play command while the channel runs is already covered: the engine reads the queue's
// tail again at the end of every job.
void Dsp::StartEngine(Engine& e) {
    if (e.running || !time_) return;
    e.running = true;
    e.playedAny = false;
    if (e.play) SetBank0Word(kStatusWord, Bank0Word(kStatusWord) | kStatusPlaying);
    BeginJob(e);
}

// Stopping recording hands back the job in progress with what it holds, so that the host's
// wait for the last record job ends; stopping playback leaves the job where it is.
void Dsp::StopEngine(Engine& e) {
    if (e.timer && time_) time_->Cancel(e.timer);
    e.timer = 0;
    ++e.tickSerial;
    if (!e.running) return;
    if (!e.play && e.jobActive) {
        uint64_t frames = static_cast<uint64_t>(time_->Now() - e.start) * e.rate / kTicksPerSecond;
        Transfer(e, static_cast<uint32_t>(std::min<uint64_t>(e.total, frames * e.frameBytes)));
        PostMessage(kMsgRecordDone, static_cast<uint8_t>(e.id));
        uint16_t last = Bank0Word(kRecordQueueHeader + kQueueLast);
        SetBank0Word(kRecordQueueHeader + kQueueHead, e.head + 8 > last ? 0 : e.head + 8);
    }
    e.running = false;
    e.jobActive = false;
    if (e.play) SetBank0Word(kStatusWord, Bank0Word(kStatusWord) & ~kStatusPlaying);
}

void Dsp::BeginJob(Engine& e) {
    const uint32_t header = e.play ? kPlayQueueHeader : kRecordQueueHeader;
    uint16_t start = Bank0Word(header + kQueueStart);
    uint16_t head = Bank0Word(header + kQueueHead);
    uint16_t tail = Bank0Word(header + kQueueTail);
    if (head == tail || start < kBank0Address) {
        // Out of jobs: the channel stops. A play channel that played something says so.
        bool played = e.play && e.playedAny;
        e.running = true;
        StopEngine(e);
        if (played) PostMessage(kMsgPlayEnd, 0);
        return;
    }
    e.head = head;
    LoadJob(e);
    e.done = 0;
    e.jobActive = true;
    e.start = time_->Now();
    SetBank0Word(e.play ? kPlayRemaining : kRecordRemaining, static_cast<uint16_t>(e.total));
    if (e.total == 0 || e.rate == 0) {
        FinishJob(e);
        return;
    }
    ScheduleTick(e);
}

// Takes the descriptor at the queue's head. A repeating job is read again at every pass, so
// that a host can change its format while it plays.
void Dsp::LoadJob(Engine& e) {
    const uint32_t header = e.play ? kPlayQueueHeader : kRecordQueueHeader;
    uint16_t d = static_cast<uint16_t>(Bank0Word(header + kQueueStart) + e.head);
    e.buffer = WordAt(d + kJobBuffer / 2);
    e.count = WordAt(d + kJobCount / 2);
    e.bits = WordAt(d + kJobBits / 2);
    e.channels = WordAt(d + kJobChannels / 2);
    e.rate = WordAt(d + kJobRate / 2);
    e.id = WordAt(d + kJobId / 2);
    e.frameBytes = std::max<uint32_t>(1, (e.bits + 7) / 8) * std::max<uint32_t>(1, e.channels);
    uint32_t bytes = WordAt(d + kJobBytes / 2);
    // The job never runs past the end of the DSP's memory.
    uint32_t room = e.buffer >= kBank0Address ? 0x10000 - IndexOfDspAddress(e.buffer) : 0;
    e.total = std::min(bytes, room) / e.frameBytes * e.frameBytes;
}

Ticks Dsp::JobEnd(const Engine& e) const {
    Ticks frames = e.total / e.frameBytes;
    return e.start + (frames * kTicksPerSecond + e.rate - 1) / e.rate;
}

void Dsp::ScheduleTick(Engine& e) {
    // Ticks fall on a fixed grid of the time base, so that the bytes moved by a given time do
    // not depend on when the job started.
    Ticks next = std::min((time_->Now() / kTickPeriod + 1) * kTickPeriod, JobEnd(e));
    // A tick that was already on its way when the engine stopped finds a newer serial.
    uint64_t serial = ++e.tickSerial;
    e.timer = time_->Schedule(next, [this, &e, serial] {
        std::lock_guard lock(mutex_);
        if (serial != e.tickSerial) return;
        e.timer = 0;
        if (e.running && e.jobActive) Tick(e);
    });
}

void Dsp::Tick(Engine& e) {
    Ticks elapsed = time_->Now() - e.start;
    uint64_t frames = static_cast<uint64_t>(elapsed) * e.rate / kTicksPerSecond;
    Transfer(e, static_cast<uint32_t>(std::min<uint64_t>(e.total, frames * e.frameBytes)));
    if (e.done < e.total) {
        ScheduleTick(e);
        return;
    }
    if (e.play && e.count == kRepeatForever) {
        e.start = JobEnd(e);
        e.done = 0;
        LoadJob(e);
        if (e.total == 0 || e.rate == 0) {
            FinishJob(e);
            return;
        }
        SetBank0Word(kPlayRemaining, static_cast<uint16_t>(e.total));
        ScheduleTick(e);
        return;
    }
    FinishJob(e);
}

namespace {

// Largest sample magnitude of each channel, on a 16-bit scale (8-bit samples are unsigned,
// wider ones signed and little-endian).
std::array<uint16_t, 2> Peaks(const uint8_t* data, uint32_t bytes, unsigned bits,
                              unsigned channels) {
    std::array<uint16_t, 2> peak{};
    const unsigned width = std::max(1u, (bits + 7) / 8);
    const unsigned frame = width * std::max(1u, channels);
    for (uint32_t f = 0; f + frame <= bytes; f += frame)
        for (unsigned c = 0; c < std::max(1u, channels); ++c) {
            const uint8_t* s = data + f + c * width;
            int32_t v = width == 1 ? (s[0] - 128) * 256
                                   : static_cast<int16_t>(s[width - 2] | s[width - 1] << 8);
            auto magnitude = static_cast<uint16_t>(std::min(32767, std::abs(v)));
            peak[c & 1] = std::max(peak[c & 1], magnitude);
        }
    if (channels < 2) peak[1] = peak[0];
    return peak;
}

}  // namespace

// Moves the job's bytes from done up to upTo and keeps the channel's peak words, which the
// host reads and clears.
void Dsp::Transfer(Engine& e, uint32_t upTo) {
    if (upTo <= e.done) return;
    uint32_t base = IndexOfDspAddress(e.buffer);
    if (e.play) {
        if (played_.empty() || played_.back().rate != e.rate || played_.back().bits != e.bits ||
            played_.back().channels != e.channels)
            played_.push_back({e.rate, e.bits, e.channels, {}});
        auto& out = played_.back().bytes;
        out.insert(out.end(), ram_.begin() + base + e.done, ram_.begin() + base + upTo);
        e.playedAny = true;
        SetBank0Word(kPlayPosition, static_cast<uint16_t>(upTo));
        SetBank0Word(kPlayPosition + 2, static_cast<uint16_t>(upTo >> 16));
    } else {
        auto source = static_cast<size_t>(settings_.recordSource);
        auto& feed = sources_[source];
        size_t& read = sourceRead_[source];
        uint8_t silence = e.bits == 8 ? 0x80 : 0x00;
        if (settings_.recordSource == RecordSource::Analogue && inputsFed_) {
            // Whole samples: a sample's bytes are written when its first byte is reached
            // (jobs hold whole frames, so a job starts on a sample).
            const unsigned bytes = std::max<unsigned>(1, e.bits / 8);
            for (uint32_t i = e.done; i < upTo; ++i) {
                if (i % bytes != 0) continue;
                uint8_t sample[4];
                MixAnalogueSample(e, i, sample);
                for (unsigned k = 0; k < bytes && i + k < e.total; ++k)
                    ram_[base + i + k] = sample[k];
            }
        } else {
            for (uint32_t i = e.done; i < upTo; ++i)
                ram_[base + i] = read < feed.size() ? feed[read++] : silence;
        }
    }
    auto peak = Peaks(ram_.data() + base + e.done, upTo - e.done, e.bits, e.channels);
    const uint32_t left = e.play ? kOutputPeakLeft : kInputPeakLeft;
    const uint32_t right = e.play ? kOutputPeakRight : kInputPeakRight;
    SetBank0Word(left, std::max(Bank0Word(left), peak[0]));
    SetBank0Word(right, std::max(Bank0Word(right), peak[1]));
    e.done = upTo;
    SetBank0Word(e.play ? kPlayRemaining : kRecordRemaining,
                 static_cast<uint16_t>(e.total - e.done));
}

void Dsp::FinishJob(Engine& e) {
    const uint32_t header = e.play ? kPlayQueueHeader : kRecordQueueHeader;
    uint16_t last = Bank0Word(header + kQueueLast);
    e.jobActive = false;
    SetBank0Word(header + kQueueHead, e.head + 8 > last ? 0 : e.head + 8);
    PostMessage(e.play ? kMsgPlayDone : kMsgRecordDone, static_cast<uint8_t>(e.id));
    BeginJob(e);
}

}  // namespace zel::hw
