// The synthesizer's input parser, its object store and its replies.
#include <zel/hw/synth.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace zel::hw {

namespace {

// Matched against bytes 1 to 3 of a message, right after 0xF0. Answer spells the same three bytes
// out itself, so a change here needs one there too.
constexpr uint8_t kMaker[3] = {0x07, 0x21, 0x01};
// The command is byte 4 of a message, and a reply carries the command it answers in the same
// place.
constexpr uint8_t kReadHeader = 0x01, kReadData = 0x02, kWriteObject = 0x03, kDeleteObject = 0x04,
                  kSampleData = 0x05, kWriteAlias = 0x06, kDeleteSample = 0x07, kVersion = 0x0A,
                  kConfiguration = 0x0B, kFreeMemory = 0x0C, kReset = 0x0D, kSampleRate = 0x0E;
// Bytes in a block's header. The length field at offset 4 counts what follows the header, so a
// block of 28 bytes holds 6 there.
constexpr size_t kHeader = 22;
// Charged against patch memory for each alias entry, though an alias stores no block.
constexpr uint32_t kAliasCost = 6;
// Takes the place of the configured answer delay when a reply is to come late.
constexpr Ticks kLateDelay = 2500 * kTicksPerMillisecond;

// Undoes Pack: each group of up to eight 7-bit bytes, highest bits first, gives one byte fewer
// than it has. For example 0x40 0x40 is 1000000 1000000, whose first eight bits are 0x81.
std::vector<uint8_t> Unpack(const uint8_t* in, size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n * 7 / 8);
    for (size_t g = 0; g < n; g += 8) {
        size_t len = std::min<size_t>(8, n - g);
        uint64_t bits = 0;
        // The places a short group lacks are filled with zeros, so its bits stay at the top of the
        // 56 and the shifts below serve full and short groups alike.
        for (size_t i = 0; i < 8; ++i) bits = (bits << 7) | (i < len ? (in[g + i] & 0x7F) : 0);
        // A group of one byte yields nothing, since 7 bits cannot fill a byte.
        for (size_t i = 0; i + 1 < len; ++i) out.push_back(static_cast<uint8_t>(bits >> (48 - 8 * i)));
    }
    return out;
}

// Turns each group of up to seven bytes into one byte more, all below 0x80 so that none reads as a
// status byte inside SysEx. 2 bytes become 3, 7 become 8 and 8 become 10.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (size_t g = 0; g < in.size(); g += 7) {
        size_t len = std::min<size_t>(7, in.size() - g);
        uint64_t bits = 0;
        for (size_t i = 0; i < 7; ++i) bits = (bits << 8) | (i < len ? in[g + i] : 0);
        // The last pass of a short group sends its leftover bits padded with zeros on the right;
        // for a full group i reaches 7 and the shift 0.
        for (size_t i = 0; i <= len; ++i) out.push_back(static_cast<uint8_t>((bits >> (49 - 7 * i)) & 0x7F));
    }
    return out;
}

// Low byte first. There is no bounds check, so callers make sure of the record's size beforehand.
uint16_t Word(const std::vector<uint8_t>& r, size_t at) {
    return static_cast<uint16_t>(r[at] | r[at + 1] << 8);
}
// The top byte is widened to unsigned before its shift, because 0x80 << 24 does not fit a signed
// int.
uint32_t Dword(const std::vector<uint8_t>& r, size_t at) {
    return r[at] | r[at + 1] << 8 | r[at + 2] << 16 | static_cast<uint32_t>(r[at + 3]) << 24;
}
void PutDword(std::vector<uint8_t>& r, uint32_t v) {
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string Hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%02X", v);
    return b;
}

}  // namespace

// The mutex belongs to the caller and must outlive this object. It has to be recursive: public
// methods lock it and then call others that lock it again, as object does with ramObject.
Synthesizer::Synthesizer(std::recursive_mutex& mutex, std::function<void(uint8_t)> reply)
    : mutex_(mutex), reply_(std::move(reply)) {}

// Pending replies hold a bare pointer to this object, so their timers are cancelled before it
// goes.
Synthesizer::~Synthesizer() {
    SetTimeSource(nullptr);
}

void Synthesizer::SetTimeSource(TimeSource* time) {
    std::lock_guard lock(mutex_);
    // The timers belong to the old source, so they are cancelled there before time_ is replaced.
    if (time_)
        for (auto& [id, _] : timers_) time_->Cancel(id);
    timers_.clear();
    // A callback that has already started may be past cancelling. It finds a serial other than the
    // one it captured and sends nothing.
    ++serial_;
    time_ = time;
}

// Replaces the settings whole and leaves stored objects as they are, even if they now exceed the
// memory sizes.
void Synthesizer::Configure(const SynthSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

// The countdown in noReplyNext lives in this copy, so setting the faults again restarts it.
void Synthesizer::SetFaults(const SynthFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

SynthSettings Synthesizer::settings() {
    std::lock_guard lock(mutex_);
    return settings_;
}

// Takes no lock itself: the calls to it come from the input path, where Receive already holds the
// mutex.
void Synthesizer::Log(std::string line) {
    log_.push_back(std::move(line));
}

// The limit follows from the patch memory: 100000 bytes still give 512, one more gives 1024.
uint16_t Synthesizer::sampleIdLimit() {
    std::lock_guard lock(mutex_);
    return settings_.patchMemory > 100000 ? 1024 : 512;
}

// The wider limit goes by the sample header type, which callers also pass to check sample and
// alias ids. Keymaps and programs stay at ids 0 to 511.
bool Synthesizer::InRange(SynthObject type, uint32_t id) {
    return id < (type == SynthObject::SampleHeader ? sampleIdLimit() : 512u);
}

// Types 1 to 3 map to slots 0 to 2. The type must be checked first, as InRange looks at the id
// alone and type 0 would index far outside the array.
std::map<uint16_t, std::vector<uint8_t>>& Synthesizer::Ram(SynthObject type) {
    return ram_[static_cast<size_t>(type) - 1];
}
// The ROM is the one factory bank every synthesizer shares.
const std::map<uint16_t, std::vector<uint8_t>>& Synthesizer::Rom(SynthObject type) {
    const FactoryBank& bank = TheFactoryBank();
    return type == SynthObject::Keymap ? bank.keymaps : type == SynthObject::SampleHeader ? bank.sampleHeaders : bank.programs;
}

// Counts whole blocks, headers included, plus the aliases. Two aliases and one 28-byte keymap use
// 2 * 6 + 28 = 40 bytes; the factory bank costs nothing.
uint32_t Synthesizer::patchUsed() {
    std::lock_guard lock(mutex_);
    uint32_t used = static_cast<uint32_t>(aliases_.size()) * kAliasCost;
    for (auto& kind : ram_)
        for (auto& [id, block] : kind) used += static_cast<uint32_t>(block.size());
    return used;
}

// A stream announced with a count of 1016 is stored as 1000 bytes and still costs 1016 here.
uint32_t Synthesizer::sampleUsed() {
    std::lock_guard lock(mutex_);
    uint32_t used = 0;
    // A sample costs its data count: its bytes and the 16 closing zeros.
    for (auto& [id, data] : samples_) used += static_cast<uint32_t>(data.size()) + 16;
    return used;
}

uint32_t Synthesizer::PatchFree() {
    if (faults_.patchFull) return 0;
    uint32_t used = patchUsed();
    // Usage can exceed the memory after Configure lowers it, and the unsigned subtraction would
    // then wrap to a huge amount.
    return used >= settings_.patchMemory ? 0 : settings_.patchMemory - used;
}

uint32_t Synthesizer::SampleFree() {
    if (faults_.sampleFull) return 0;
    uint32_t used = sampleUsed();
    return used >= settings_.sampleMemory ? 0 : settings_.sampleMemory - used;
}

// ---- input ----

void Synthesizer::Receive(uint8_t byte) {
    std::lock_guard lock(mutex_);
    // Bytes that arrive during the deaf spell are lost, even in mid-message. Without a time source
    // there is no such spell.
    if (time_ && time_->Now() < deafUntil_) return;
    // Stream data is raw, so it must bypass Parse, where 0xF7 or 0xF8 would be taken for a status.
    if (streaming_) return StreamByte(byte);
    Parse(byte);
}

void Synthesizer::Parse(uint8_t byte) {
    if (byte >= 0xF8) return;  // real-time messages pass through everything
    if (inSysex_) {
        if (byte < 0x80) {
            sysex_.push_back(byte);
            // The start of a sample stream is its 12 bytes; the raw data follows at once.
            if (sysex_.size() == 12 && sysex_[4] == kSampleData &&
                std::equal(kMaker, kMaker + 3, sysex_.begin() + 1)) {
                // After the 5 bytes up to the command come 7 packed ones. They unpack to 6: a
                // 16-bit id and a 32-bit count.
                auto record = Unpack(sysex_.data() + 5, 7);
                streamId_ = Word(record, 0);
                streamCount_ = Dword(record, 2);
                streamTaken_ = 0;
                streamTail_ = true;
                streamData_.clear();
                streaming_ = true;
                inSysex_ = false;
                // A refused stream is still counted through to its end with this flag off;
                // otherwise its raw bytes would be parsed as messages.
                streamKeep_ = true;
                // The count includes the 16 closing zeros, so a smaller one leaves no room for
                // them. With a count of 0 the next byte must already be 0xF7.
                if (streamCount_ < 16) {
                    Log("sample " + std::to_string(streamId_) + ": data count below 16");
                    streamKeep_ = false;
                } else if (streamId_ < kRomSamples) {
                    Log("sample " + std::to_string(streamId_) + ": ROM id, stream consumed");
                    streamKeep_ = false;
                } else if (!InRange(SynthObject::SampleHeader, streamId_)) {
                    Log("sample " + std::to_string(streamId_) + ": id out of range, dropped");
                    streamKeep_ = false;
                } else {
                    // The new sample replaces the old one, so the old one's cost counts as free.
                    // With 100 bytes free and 484 stored under this id, a count up to 600 fits.
                    uint32_t old = samples_.count(streamId_) ? uint32_t(samples_[streamId_].size()) + 16 : 0;
                    if (SampleFree() + (faults_.sampleFull ? 0 : old) < streamCount_) {
                        Log("sample " + std::to_string(streamId_) + ": no sample memory, dropped");
                        streamKeep_ = false;
                    }
                }
                // Reserved only after the checks, so a refused count allocates nothing and the
                // subtraction cannot wrap.
                if (streamKeep_) streamData_.reserve(streamCount_ - 16);
            }
            return;
        }
        if (byte == 0xF7) {
            inSysex_ = false;
            Frame();
            return;
        }
        // The status byte is not lost: control falls out of this block and it is handled below, so
        // a 0x90 here starts a note message.
        Log("status " + Hex(byte) + " inside SysEx: message dropped");
        inSysex_ = false;
        sysex_.clear();
    }
    if (byte == 0xF0) {
        inSysex_ = true;
        // 0xF0 stays at index 0, which puts the maker bytes at 1 and the command at 4.
        sysex_.assign(1, byte);
        running_ = 0;
        return;
    }
    // An end with no open message is ignored, and running status survives it.
    if (byte == 0xF7) return;
    if (byte >= 0xF1) {  // system common: cancels running status, carries nothing kept here
        running_ = 0;
        data_.clear();
        return;
    }
    ChannelByte(byte);
}

// Gathers data bytes until the message is whole, then empties data_ but keeps running_. So 0x90 60
// 100 60 0 is a note on followed by a note off under one status.
void Synthesizer::ChannelByte(uint8_t byte) {
    if (byte & 0x80) {
        running_ = byte;
        // A new status discards a half-received message.
        data_.clear();
        return;
    }
    if (!running_) return;
    data_.push_back(byte);
    uint8_t kind = running_ & 0xF0;
    // Program change and channel pressure carry one data byte, the others two. Kinds that are not
    // acted on must be counted as well, or later data would be read out of step.
    size_t need = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    if (data_.size() < need) return;
    unsigned ch = running_ & 0x0F;
    SynthChannel& c = channels_[ch];
    switch (kind) {
    case 0x90:
        // A note on with velocity 0 means note off and falls through to it.
        if (data_[1]) {
            c.heldNotes.insert(data_[0]);
            break;
        }
        [[fallthrough]];
    case 0x80:
        c.heldNotes.erase(data_[0]);
        break;
    case 0xB0:
        Controller(ch, data_[0], data_[1]);
        break;
    case 0xC0:
        // The bank is applied at the program change: bank 1 and program 5 give 133, and a later
        // bank select leaves that alone until the next program change.
        c.program = static_cast<uint16_t>(c.bank * 128 + data_[0]);
        break;
    default:
        break;
    }
    data_.clear();
}

void Synthesizer::Controller(unsigned ch, uint8_t number, uint8_t value) {
    SynthChannel& c = channels_[ch];
    switch (number) {
    case 0: c.bank = value; break;
    case 91: c.reverb = value; break;
    case 93: c.chorus = value; break;
    // Held until controller 6 arrives, so for fine tuning the low part must be sent first.
    case 38: c.dataLsb = value; break;
    // Each half replaces its own byte of the number and keeps the other. The last of 98 to 101
    // decides whether data entry goes to an NRPN or an RPN.
    case 98: c.nrpnNumber = static_cast<uint16_t>((c.nrpnNumber & 0xFF00) | value); c.nrpnSelected = true; break;
    case 99: c.nrpnNumber = static_cast<uint16_t>((c.nrpnNumber & 0x00FF) | value << 8); c.nrpnSelected = true; break;
    case 100: c.rpn = static_cast<uint16_t>((c.rpn & 0xFF00) | value); c.nrpnSelected = false; break;
    case 101: c.rpn = static_cast<uint16_t>((c.rpn & 0x00FF) | value << 8); c.nrpnSelected = false; break;
    case 6:
        if (c.nrpnSelected) {
            // 0x7F7F is the null number, which switches data entry off.
            if (c.nrpnNumber != 0x7F7F) c.nrpn[c.nrpnNumber] = value;
        } else if (c.rpn == 0x0001) {
            // Joins two 7-bit halves: 64 with a low part of 0 gives 8192.
            c.fineTuning = static_cast<uint16_t>(value << 7 | c.dataLsb);
        }
        break;
    case 0x7B:
        if (value == 0) c.heldNotes.clear();
        break;
    default: break;
    }
}

void Synthesizer::StreamByte(uint8_t byte) {
    // Once the announced count is in, exactly one byte, 0xF7, may follow. Even a real-time byte
    // spoils the stream here.
    if (streamTaken_ == streamCount_) {
        if (byte == 0xF7) return EndStream(true);
        Log("sample " + std::to_string(streamId_) + ": stream corrupted, sample dropped");
        EndStream(false);
        // The unexpected byte may open the next message, so it is parsed once streaming is off.
        // The direct call lets it through even if EndStream has just begun a deaf spell.
        Parse(byte);
        return;
    }
    // With a count of 1016 the first 1000 bytes are kept as data and the last 16 are only checked
    // for zero.
    if (streamTaken_ < streamCount_ - 16) {
        if (streamKeep_) streamData_.push_back(byte);
    } else if (byte != 0) {
        streamTail_ = false;
    }
    ++streamTaken_;
}

void Synthesizer::EndStream(bool good) {
    streaming_ = false;
    // Nonzero closing bytes are logged, but the sample is stored all the same.
    if (good && !streamTail_) Log("sample " + std::to_string(streamId_) + ": closing bytes not zero");
    if (good && streamKeep_) samples_[streamId_] = std::move(streamData_);
    streamData_ = {};
    sysex_.clear();
    // The pause follows a dropped stream as well as a stored one.
    Digest();
}

// Starts a spell in which Receive discards input. It runs after streams, object writes and
// accepted aliases, but not after deletes.
void Synthesizer::Digest() {
    if (faults_.slowDigestMs && time_)
        deafUntil_ = time_->Now() + Ticks(faults_.slowDigestMs) * kTicksPerMillisecond;
}

// ---- frames ----

void Synthesizer::Frame() {
    // Takes the message without its 0xF7, which Parse does not add to the buffer.
    std::vector<uint8_t> f = std::move(sysex_);
    sysex_.clear();
    if (f.size() < 5 || !std::equal(kMaker, kMaker + 3, f.begin() + 1)) return;  // not ours
    uint8_t command = f[4];
    const uint8_t* packed = f.data() + 5;
    size_t packedCount = f.size() - 5;
    auto record = Unpack(packed, packedCount);
    // Word and Dword do not check bounds, so each command that reads its record calls this first
    // with the size it needs.
    auto shortOf = [&](size_t need) {
        if (record.size() >= need) return false;
        Log("command " + Hex(command) + ": payload short of its record");
        return true;
    };
    switch (command) {
    case kReadHeader:
    case kReadData: {
        if (shortOf(kHeader)) return;
        uint8_t type = record[0];
        uint16_t id = Word(record, 2);
        // An unknown object is answered too, with a header of 22 zeros.
        std::vector<uint8_t> block(kHeader, 0);
        if (type >= 1 && type <= 3 && InRange(SynthObject(type), id)) {
            if (auto found = object(SynthObject(type), id)) {
                block = *found;
                if (command == kReadHeader) block.resize(kHeader);
            }
        }
        Answer(command, std::move(block));
        return;
    }
    case kWriteObject: {
        if (shortOf(kHeader)) return;
        // The length field excludes the header. Bytes beyond the size it gives are cut off below,
        // and a record with fewer is refused.
        size_t size = kHeader + Word(record, 4);
        if (record.size() < size) {
            Log("write: block shorter than its length");
            return;
        }
        record.resize(size);
        Store(std::move(record));
        // Runs even when Store has dropped the block.
        Digest();
        return;
    }
    case kDeleteObject:
        if (shortOf(kHeader)) return;
        Delete(record[0], Word(record, 2));
        return;
    case kSampleData:
        // Parse turns this command into a stream at its twelfth byte, so a frame that gets here
        // ended sooner.
        Log("sample data: frame ended before its stream");
        return;
    case kWriteAlias: {
        if (shortOf(4)) return;
        uint16_t id = Word(record, 0), target = Word(record, 2);
        if (!InRange(SynthObject::SampleHeader, id) || !InRange(SynthObject::SampleHeader, target)) {
            Log("alias " + std::to_string(id) + ": id out of range, dropped");
            return;
        }
        // Redirecting an existing alias costs nothing, so only a new one needs free memory. The
        // target need not exist.
        if (!aliases_.count(id) && PatchFree() < kAliasCost) {
            Log("alias " + std::to_string(id) + ": no patch memory, dropped");
            return;
        }
        aliases_[id] = target;
        Digest();
        return;
    }
    case kDeleteSample: {
        // A 2-byte id packs into 3 bytes, the 4-byte id of the reset by deletion into 5.
        if (shortOf(2)) return;
        uint32_t id = packedCount >= 5 && record.size() >= 4 ? Dword(record, 0) : Word(record, 0);
        // The range is tested before the cast, which would cut 66048 to 512 and delete a different
        // sample.
        if (id < kRomSamples || id > 0xFFFF || !samples_.erase(static_cast<uint16_t>(id)))
            Log("delete sample " + std::to_string(id) + ": no RAM sample");
        return;
    }
    case kVersion: {
        std::vector<uint8_t> r;
        for (uint16_t w : {settings_.firmware, settings_.database, settings_.soundRom}) {
            r.push_back(static_cast<uint8_t>(w));
            r.push_back(static_cast<uint8_t>(w >> 8));
        }
        Answer(command, std::move(r));
        return;
    }
    case kConfiguration: {
        std::vector<uint8_t> r;
        PutDword(r, settings_.patchMemory);
        PutDword(r, settings_.sampleMemory);
        Answer(command, std::move(r));
        return;
    }
    case kFreeMemory: {
        std::vector<uint8_t> r;
        // Fixed values, when set, override both computed figures. The order is patch memory, then
        // sample memory.
        auto free = settings_.fixedFreeMemory.value_or(std::array<uint32_t, 2>{PatchFree(), SampleFree()});
        PutDword(r, free[0]);
        PutDword(r, free[1]);
        Answer(command, std::move(r));
        return;
    }
    case kReset:
        if (settings_.firmware < 0x0101) {
            Log("reset: not known to firmware 1.0, ignored");
            return;
        }
        // Clears objects, aliases and samples; channel state, the rate code and the log stay.
        for (auto& kind : ram_) kind.clear();
        aliases_.clear();
        samples_.clear();
        return;
    case kSampleRate:
        // The one payload byte is sent unpacked.
        if (packedCount < 1) {
            Log("sample rate: no rate code");
            return;
        }
        // Unpack gives nothing for a single byte, so the code is read from the frame and not from
        // record.
        rateCode_ = packed[0];
        return;
    default:
        Log("unknown command " + Hex(command));
        return;
    }
}

// Expects at least a full header, whose length field fits the block; Frame sees to both.
void Synthesizer::Store(std::vector<uint8_t> block) {
    uint8_t type = block[0];
    uint16_t id = Word(block, 2);
    if (type < 1 || type > 3 || !InRange(SynthObject(type), id)) {
        Log("write: type " + std::to_string(type) + " id " + std::to_string(id) + " dropped");
        return;
    }
    auto& ram = Ram(SynthObject(type));
    uint32_t old = ram.count(id) ? static_cast<uint32_t>(ram[id].size()) : 0;
    // patchFull is tested by itself because PatchFree is then 0, and the old block's size alone
    // could still let a replacement in.
    if (faults_.patchFull || PatchFree() + old < block.size()) {
        Log("write: type " + std::to_string(type) + " id " + std::to_string(id) +
            ": no patch memory, dropped");
        return;
    }
    // Must come before the move empties the block. It logs what it finds, and the block is stored
    // either way.
    CheckStructure(block);
    ram[id] = std::move(block);
}

void Synthesizer::CheckStructure(const std::vector<uint8_t>& block) {
    // Stands for no limit, so a header whose sample is not in RAM is not measured against one.
    uint32_t sampleBytes = UINT32_MAX;
    if (block[0] == 2) {
        uint16_t id = Word(block, 2);
        auto a = aliases_.find(id);
        // An alias is followed for one step; the target's own alias, if it has one, is not looked
        // up.
        auto s = samples_.find(a == aliases_.end() ? id : a->second);
        if (s != samples_.end()) sampleBytes = static_cast<uint32_t>(s->second.size());
    }
    std::string fault = CheckSynthBlock(block.data(), block.size(), sampleBytes);
    if (!fault.empty())
        Log("structure: type " + std::to_string(block[0]) + " id " + std::to_string(Word(block, 2)) + ": " + fault);
}

void Synthesizer::Delete(uint8_t type, uint16_t id) {
    bool gone = false;
    if (type >= 1 && type <= 3)
        gone = Ram(SynthObject(type)).erase(id) > 0;
    else if (type == 5)
        gone = aliases_.erase(id) > 0;
    if (!gone) Log("delete: type " + std::to_string(type) + " id " + std::to_string(id) + ": no RAM object");
}

// ---- replies ----

void Synthesizer::Answer(uint8_t command, std::vector<uint8_t> record) {
    // Tested before the countdown, so replies suppressed here do not use it up.
    if (faults_.noReply) return;
    if (faults_.noReplyNext) {
        --faults_.noReplyNext;
        return;
    }
    Ticks delay = Ticks(settings_.answerDelayMs) * kTicksPerMillisecond;
    if (faults_.slowReply) delay = kLateDelay;
    std::vector<uint8_t> frame = {0xF0, 0x07, 0x21, 0x01, command};
    switch (faults_.malformed) {
    case MalformedReply::WrongCommand: frame[4] = static_cast<uint8_t>(command ^ 0x40); break;
    case MalformedReply::OtherType:
        // Changes only replies long enough to hold an object header, so the 8-byte memory replies
        // pass unaltered.
        if (record.size() >= kHeader) record[0] = static_cast<uint8_t>(record[0] == 3 ? 1 : 3);
        break;
    case MalformedReply::OtherId:
        // Flips the lowest bit of the id, turning 100 into 101 and 101 into 100.
        if (record.size() >= 4) record[2] ^= 1;
        break;
    // 4000 bytes pack into 4572, well over the 3,582 bytes of one SysEx frame.
    case MalformedReply::Oversized: record.resize(4000, 0x55); break;
    case MalformedReply::Late: delay = kLateDelay; break;
    case MalformedReply::UnsolicitedFirst: {
        // A frame of the synthesizer's own that answers no request.
        std::vector<uint8_t> other = {0xF0, 0x07, 0x21, 0x01, 0x20};
        auto junk = Pack(std::vector<uint8_t>(record.size(), 0x33));
        other.insert(other.end(), junk.begin(), junk.end());
        other.push_back(0xF7);
        // Scheduled ahead of the real answer, which follows below with the same delay.
        Send(std::move(other), delay);
        break;
    }
    default: break;
    }
    auto packed = Pack(record);
    // A truncated reply keeps its first five bytes and its end but has no payload.
    if (faults_.malformed != MalformedReply::Truncated) frame.insert(frame.end(), packed.begin(), packed.end());
    if (faults_.malformed != MalformedReply::NoEnd) frame.push_back(0xF7);
    Send(std::move(frame), delay);
}

void Synthesizer::Send(std::vector<uint8_t> bytes, Ticks delay) {
    // Without a time source the reply goes out inside this call, before Receive returns, and the
    // delay is ignored.
    if (!time_) {
        for (uint8_t b : bytes) {
            replyTap_.push_back(b);
            reply_(b);
        }
        return;
    }
    // The callback needs its own timer id, which is known only when Schedule returns, so both
    // share this cell. The caller holds the mutex meanwhile, which makes a callback on another
    // thread wait until the id is recorded.
    auto id = std::make_shared<TimeSource::TimerId>(0);
    uint64_t serial = serial_;
    *id = time_->Schedule(time_->Now() + delay, [this, bytes = std::move(bytes), id, serial] {
        std::lock_guard lock(mutex_);
        if (serial != serial_) return;
        timers_.erase(*id);
        for (uint8_t b : bytes) {
            replyTap_.push_back(b);
            reply_(b);
        }
    });
    timers_[*id] = true;
}

// ---- what tests read ----

std::optional<std::vector<uint8_t>> Synthesizer::ramObject(SynthObject type, uint16_t id) {
    std::lock_guard lock(mutex_);
    auto& ram = Ram(type);
    auto it = ram.find(id);
    if (it == ram.end()) return std::nullopt;
    // Returns a copy, so the caller can keep it after the lock is released.
    return it->second;
}

std::optional<std::vector<uint8_t>> Synthesizer::romObject(SynthObject type, uint16_t id) {
    std::lock_guard lock(mutex_);
    auto& rom = Rom(type);
    auto it = rom.find(id);
    if (it == rom.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<uint8_t>> Synthesizer::object(SynthObject type, uint16_t id) {
    std::lock_guard lock(mutex_);
    // A RAM object hides the factory object with the same type and id.
    if (auto r = ramObject(type, id)) return r;
    return romObject(type, id);
}

std::optional<uint16_t> Synthesizer::alias(uint16_t id) {
    std::lock_guard lock(mutex_);
    auto it = aliases_.find(id);
    if (it == aliases_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<uint8_t>> Synthesizer::ramSample(uint16_t id) {
    std::lock_guard lock(mutex_);
    auto it = samples_.find(id);
    if (it == samples_.end()) return std::nullopt;
    return it->second;
}

SynthChannel Synthesizer::channel(unsigned index) {
    std::lock_guard lock(mutex_);
    // An index outside the channel array throws std::out_of_range.
    return channels_.at(index);
}

uint8_t Synthesizer::sampleRateCode() {
    std::lock_guard lock(mutex_);
    return rateCode_;
}

std::vector<std::string> Synthesizer::log() {
    std::lock_guard lock(mutex_);
    return log_;
}

// Holds the bytes as they went out, spoiled replies included; each is recorded just before reply_
// gets it.
std::vector<uint8_t> Synthesizer::replyTap() {
    std::lock_guard lock(mutex_);
    return replyTap_;
}

}  // namespace zel::hw
