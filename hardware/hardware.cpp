// The machine's hardware set-up: parsing the set-up file and building the bus and its devices.
#include <zel/hw/hardware.h>
#include <zel/machine.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zel::hw {

// A device of another maker that holds resources: its ports read 0 and its memory range
// behaves like RAM, which is what the drivers' conflict and memory probes look for.
class OtherDevice : public PortDevice, public MemoryDevice {
  public:
    // A zero port count, interrupt number or memory length means the device does not hold that
    // resource, so nothing is mapped for it. The bus is given this object's address, so the device
    // must stay in place while its mappings exist.
    OtherDevice(Bus& bus, const OtherDeviceConfig& c) : bus_(bus), config_(c) {
        if (c.portCount) ids_.push_back(bus.MapPorts(c.portBase, c.portCount, this, c.name));
        if (c.irq) ids_.push_back(bus.AttachIrq(c.irq, c.name));
        if (c.memoryLength) {
            // The RAM gets its full size before the range is mapped, because ReadMemory and
            // WriteMemory index it directly.
            ram_.assign(c.memoryLength, 0);
            ids_.push_back(bus.MapMemory(c.memoryBase, c.memoryLength, this, c.name));
        }
    }
    // Gives every mapping back while the object still exists, so the bus is not left with a
    // pointer to a destroyed device. The bus must therefore outlive the device.
    ~OtherDevice() override {
        for (auto id : ids_) bus_.Unmap(id);
    }
    uint8_t ReadPort(uint16_t) override { return 0; }
    void WritePort(uint16_t, uint8_t) override {}
    // The address is a bus address, so the base is taken off to index the RAM. It must lie inside
    // the mapped range, as there is no check here.
    uint8_t ReadMemory(uint32_t address) override { return ram_[address - config_.memoryBase]; }
    void WriteMemory(uint32_t address, uint8_t value) override {
        ram_[address - config_.memoryBase] = value;
    }

  private:
    Bus& bus_;
    OtherDeviceConfig config_;
    std::vector<uint8_t> ram_;
    std::vector<Bus::MappingId> ids_;
};

HardwareSetup HardwareSetup::Default() {
    return HardwareSetup{{CardConfig{}}, {}};
}

namespace {

// The first erase drops leading space; base() then turns the reverse position into the one just
// past the last non-space character. A string of nothing but space is already empty after the
// first erase. The predicate takes unsigned char because std::isspace is undefined for negative
// values.
std::string Trim(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Succeeds only if the whole text is one number no greater than max; on failure *out keeps its old
// value.
bool ParseNumber(const std::string& text, uint32_t max, uint32_t* out) {
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8 and "10" gives
        // 10. std::stoul throws on empty or non-numeric text, which the handler turns into false,
        // while "5x" parses as 5 with one character used and fails the length test.
        unsigned long v = std::stoul(text, &used, 0);
        if (used != text.size() || v > max) return false;
        *out = static_cast<uint32_t>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The result says whether the word was recognised, not what it means: "off" stores false and
// returns true through the comma operator. An unknown word leaves *out alone.
bool ParseBool(const std::string& text, bool* out) {
    std::string v = Lower(text);
    if (v == "yes" || v == "1" || v == "true" || v == "on") return *out = true, true;
    if (v == "no" || v == "0" || v == "false" || v == "off") return *out = false, true;
    return false;
}

// "base count" pairs.
bool ParseRange(const std::string& text, uint32_t maxBase, uint32_t* base, uint32_t* length) {
    std::istringstream in(text);
    std::string a, b, extra;
    if (!(in >> a >> b) || (in >> extra)) return false;
    // The base is stored before the length is checked, so a false result may leave *base changed.
    // Callers pass locals and copy them only on success. A zero length is refused, since in the
    // configuration it stands for a resource not held.
    return ParseNumber(a, maxBase, base) && ParseNumber(b, 0x1000000, length) && *length > 0;
}

// Synthesizer faults: synth-no-reply[=n], synth-malformed=<kind>, synth-patch-full,
// synth-sample-full, synth-slow-reply, synth-slow-digest=<ms>.
bool ParseSynthFault(const std::string& word, SynthFaults* f) {
    // The word splits at its first '=': "synth-no-reply=3" gives the name "synth-no-reply" and the
    // argument "3". Without '=', substr(0, npos) takes the whole word and the argument is empty.
    size_t eq = word.find('=');
    std::string name = word.substr(0, eq), arg = eq == std::string::npos ? "" : word.substr(eq + 1);
    uint32_t n = 0;
    if (name == "synth-no-reply") {
        // Without a count the fault is a lasting flag; with one, the number goes to noReplyNext
        // instead.
        if (arg.empty()) return f->noReply = true, true;
        return ParseNumber(arg, 0xFFFF, &n) ? (f->noReplyNext = n, true) : false;
    }
    // A missing or bad number does not return here but falls through: "abc" is refused by the
    // argument test below, and an empty argument by the later test for synth-malformed.
    if (name == "synth-slow-digest" && ParseNumber(arg, 600000, &n)) return f->slowDigestMs = n, true;
    // Of the names still to be tested only synth-malformed takes an argument, so
    // "synth-patch-full=1" is refused.
    if (!arg.empty() && name != "synth-malformed") return false;
    if (name == "synth-patch-full") return f->patchFull = true, true;
    if (name == "synth-sample-full") return f->sampleFull = true, true;
    if (name == "synth-slow-reply") return f->slowReply = true, true;
    if (name != "synth-malformed") return false;
    static const std::pair<const char*, MalformedReply> kinds[] = {
        {"truncated", MalformedReply::Truncated},   {"wrong-command", MalformedReply::WrongCommand},
        {"other-type", MalformedReply::OtherType},  {"other-id", MalformedReply::OtherId},
        {"no-end", MalformedReply::NoEnd},          {"oversized", MalformedReply::Oversized},
        {"unsolicited", MalformedReply::UnsolicitedFirst}, {"late", MalformedReply::Late}};
    for (auto& [text, kind] : kinds)
        if (arg == text) return f->malformed = kind, true;
    // Reached for an unknown kind and also for a bare "synth-malformed", as the empty argument
    // matches no entry.
    return false;
}

// Faults are only ever switched on, so several "faults" lines in one card section add up, and an
// empty value changes nothing. Words before an unknown one have already taken effect when this
// returns false; Parse then discards the whole set-up.
bool ParseFaults(const std::string& text, CardFaults* faults, SynthFaults* synth) {
    std::istringstream in(Lower(text));
    std::string word;
    while (in >> word) {
        if (word.rfind("synth-", 0) == 0) {
            if (!ParseSynthFault(word, synth)) return false;
        } else if (word == "no-reset-answer")
            faults->noResetAnswer = true;
        else if (word == "dsp-ignores-commands")
            faults->dspIgnoresCommands = true;
        else if (word == "config-readback")
            faults->configReadbackFails = true;
        else if (word == "mpu-absent")
            faults->mpuAbsent = true;
        else
            return false;
    }
    return true;
}

// Expects a key already trimmed and in lower case, as Parse passes it. False means either an
// unknown key or a bad value, and the caller reports both the same way.
bool SetCardValue(CardConfig& c, const std::string& key, const std::string& value) {
    uint32_t n = 0;
    if (key == "model") {
        std::string v = Lower(value);
        if (v == "zelvanor") return c.model = CardModel::Zelvanor, true;
        if (v == "ketral") return c.model = CardModel::Ketral, true;
        return false;
    }
    if (key == "faults") return ParseFaults(value, &c.faults, &c.synthFaults);
    if (key == "synth version" || key == "synth database" || key == "synth sound rom") {
        if (!ParseNumber(value, 0xFFFF, &n)) return false;
        (key == "synth version" ? c.synth.firmware : key == "synth database" ? c.synth.database
                                                                             : c.synth.soundRom) =
            static_cast<uint16_t>(n);
        return true;
    }
    if (key == "patch memory") return ParseNumber(value, 0xFFFFFFFF, &c.synth.patchMemory);
    if (key == "sample memory") return ParseNumber(value, 0xFFFFFFFF, &c.synth.sampleMemory);
    if (key == "answer delay") return ParseNumber(value, 600000, &c.synth.answerDelayMs);
    if (key == "free memory") {
        std::istringstream in(value);
        std::string a, b, extra;
        uint32_t patch = 0, sample = 0;
        // Exactly two numbers are needed, patch memory first. Both go into locals, so
        // fixedFreeMemory is set only when the pair is complete.
        if (!(in >> a >> b) || (in >> extra) || !ParseNumber(a, 0xFFFFFFFF, &patch) ||
            !ParseNumber(b, 0xFFFFFFFF, &sample))
            return false;
        c.synth.fixedFreeMemory = std::array<uint32_t, 2>{patch, sample};
        return true;
    }
    if (key == "active") return ParseBool(value, &c.activeAtPowerOn);
    if (key == "daughterboard") return ParseBool(value, &c.daughterboard);
    if (key == "digital input") return ParseBool(value, &c.digitalInput);
    if (key == "memory") return ParseNumber(value, 0xFFFF00, &c.memory);
    if (key == "irq" || key == "mpu irq") {
        if (!ParseNumber(value, 15, &n)) return false;
        (key == "irq" ? c.irq : c.mpuIrq) = static_cast<uint8_t>(n);
        return true;
    }
    if (key == "board info") {
        if (!ParseNumber(value, 0xFF, &n)) return false;
        c.boardInfo = static_cast<uint8_t>(n);
        return true;
    }
    // Whatever key is left must be one of the three ports; any other gives a null pointer, which
    // is tested before the value is parsed.
    uint16_t* port = key == "config port" ? &c.configPort
                     : key == "port"      ? &c.port
                     : key == "mpu port"  ? &c.mpuPort
                                          : nullptr;
    if (!port || !ParseNumber(value, 0xFFFF, &n)) return false;
    *port = static_cast<uint16_t>(n);
    return true;
}

// The name keeps its case, since only keys are lowered. For "irq" the variable base merely holds
// the parsed number.
bool SetOtherValue(OtherDeviceConfig& o, const std::string& key, const std::string& value) {
    uint32_t base = 0, length = 0;
    if (key == "name") return o.name = value, true;
    if (key == "irq") {
        if (!ParseNumber(value, 15, &base)) return false;
        o.irq = static_cast<uint8_t>(base);
        return true;
    }
    if (key == "ports") {
        // "ports = 0x300 16" gives portBase 0x300 and portCount 16.
        if (!ParseRange(value, 0xFFFF, &base, &length)) return false;
        o.portBase = static_cast<uint16_t>(base);
        o.portCount = length;
        return true;
    }
    if (key == "memory") {
        if (!ParseRange(value, 0xFFFFFF, &base, &length)) return false;
        o.memoryBase = base;
        o.memoryLength = length;
        return true;
    }
    return false;
}

}  // namespace

// Stops at the first bad line and returns no set-up at all, never a partial one. Default() plays
// no part here.
std::optional<HardwareSetup> HardwareSetup::Parse(const std::string& text, std::string* error) {
    HardwareSetup setup;
    enum class Section { None, Card, Other } section = Section::None;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // The caller may pass a null error. The number counts raw lines, blank and comment lines
    // included, so it matches what an editor shows.
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        // A comment may start anywhere in a line, so no value, not even a name, can contain ';' or
        // '#'.
        if (auto semi = line.find_first_of(";#"); semi != std::string::npos) line.resize(semi);
        line = Trim(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // For "[card]" the ']' is at 5, so four characters are taken. Without a ']' the rest
            // of the line is taken, and the test below refuses it before the name is used. That
            // test also refuses text after the bracket.
            std::string name = Lower(Trim(line.substr(1, line.find(']') - 1)));
            if (line.back() != ']') return fail("unclosed section name");
            if (name == "card") {
                section = Section::Card;
                // Each header starts a new entry, and the settings that follow go to the last one,
                // so repeating [card] adds another card.
                setup.cards.emplace_back();
            } else if (name == "other device") {
                section = Section::Other;
                setup.others.emplace_back();
            } else {
                return fail("unknown section [" + name + "]");
            }
            continue;
        }
        // Only the first '=' separates key and value, which lets "faults = synth-no-reply=3" keep
        // its second '=' in the value.
        auto eq = line.find('=');
        if (eq == std::string::npos) return fail("expected key = value");
        std::string key = Lower(Trim(line.substr(0, eq)));
        std::string value = Trim(line.substr(eq + 1));
        // A setting before any section header has nowhere to go and is reported as a bad setting.
        bool ok = section == Section::Card    ? SetCardValue(setup.cards.back(), key, value)
                  : section == Section::Other ? SetOtherValue(setup.others.back(), key, value)
                                              : false;
        if (!ok) return fail("bad setting \"" + key + "\"");
    }
    return setup;
}

// The other devices claim their resources on the bus before any card is built. Cards are named
// from 1 in file order.
Hardware::Hardware(const HardwareSetup& setup) {
    for (const auto& o : setup.others) others_.push_back(std::make_unique<OtherDevice>(bus_, o));
    for (size_t i = 0; i < setup.cards.size(); ++i)
        cards_.push_back(
            std::make_unique<Card>(bus_, setup.cards[i], "card " + std::to_string(i + 1)));
}

// Defined here because OtherDevice is a complete type only in this file, and deleting one needs
// the complete type.
Hardware::~Hardware() = default;

void Hardware::SetTimeSource(TimeSource* time) {
    for (auto& card : cards_) card->SetTimeSource(time);
}

namespace {

// The machine component that holds the hardware built from the set-up file.
struct MachineHardwareComponent {
    std::unique_ptr<Hardware> hardware;
    // A file that cannot be opened leaves the default set-up in use, but one that opens and does
    // not parse throws with its path and line, so a mistake in it is not silently replaced by the
    // default.
    MachineHardwareComponent() {
        auto path = zel::machine().Root() / "hardware.ini";
        HardwareSetup setup = HardwareSetup::Default();
        std::ifstream file(path);
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            std::string error;
            auto parsed = HardwareSetup::Parse(text.str(), &error);
            if (!parsed) throw std::runtime_error(path.string() + ": " + error);
            setup = std::move(*parsed);
        }
        hardware = std::make_unique<Hardware>(setup);
    }
};

}  // namespace

// The component keeps ownership; callers only borrow the reference.
Hardware& MachineHardware() {
    return *zel::machine().Component<MachineHardwareComponent>().hardware;
}

}  // namespace zel::hw
