// The synthesizer's own reader of its object blocks: it walks a stored block by the layout
// rules and says what breaks them, so that a block the host should never have written shows.
#include <zel/hw/synth.h>

namespace zel::hw {

namespace {

constexpr size_t kHeader = 22;

// Builds the value from single bytes, so the pointer needs no alignment.
unsigned Word(const uint8_t* p) {
    return p[0] | p[1] << 8;
}
uint32_t Dword(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The size a segment's kind gives it, or 0 when the bytes that tell it lie outside [p, end).
size_t SegmentSize(const uint8_t* p, const uint8_t* end) {
    // Works from the kind and the bytes that decide the size, not from the length byte, which
    // Segment compares afterwards.
    if (end - p < 2) return 0;
    switch (p[0] & 0xF0) {
    case 0x10:
    case 0x40: return 6;
    case 0x20: {
        if (end - p < 3) return 0;
        unsigned c = p[2];
        // Three fields of the configuration byte add steps of 2 bytes each. 0x25 gives 5 + 0 + 1 =
        // 6 steps and so 14 + 12 = 26 bytes.
        return 14 + 2 * ((c & 7) + ((c >> 3) & 3) + ((c >> 5) & 3));
    }
    case 0xC0:
        if (end - p < 3) return 0;
        // Filter types 0 and 8 to 15 have the short form; the others fall through to the form with
        // modulators.
        if ((p[2] & 0x0F) == 0 || (p[2] & 0x0F) >= 8) return 4;
        [[fallthrough]];
    case 0xD0:
    case 0xE0:
        if (end - p < 10) return 0;
        // Byte 9 counts modulators of 4 bytes, so three of them make 22 bytes.
        return 10 + 4 * size_t(p[9]);
    default: return 0;
    }
}

// Checks one segment of the expected kind set at p; returns its size, 0 with why on a fault.
size_t Segment(const uint8_t* p, const uint8_t* end, std::string* why) {
    size_t size = SegmentSize(p, end);
    // The comma sets the message and then returns 0, which callers take as failure.
    if (!size) return *why = "segment cut off or of no known kind", 0;
    if (size > size_t(end - p)) return *why = "segment runs past the block", 0;
    // The length is one byte, so a size above 255 cannot match.
    if (p[1] != size) return *why = "segment length byte does not match its kind", 0;
    unsigned kind = p[0] & 0xF0;
    // The short filter form is only 4 bytes long, so byte 9 is read just for longer segments.
    if ((kind == 0xC0 || kind == 0xD0 || kind == 0xE0) && size > 4 && p[9] > 8)
        return *why = "more than 8 modulators", 0;
    if (kind == 0xC0 && ((p[0] & 0x0F) != (p[2] & 0x0F)))
        return *why = "filter type differs from its segment id", 0;
    return size;
}

// Returns an empty string when the layer is sound and sets size only then, to the head plus its
// segments.
std::string CheckLayer(const uint8_t* p, const uint8_t* end, size_t* size) {
    if (end - p < 16) return "layer head runs past the block";
    // The high key comes before the low one, and the velocities are laid out the same way.
    if (p[3] > p[2] || p[2] > 127) return "layer key range out of order";
    if (p[5] > p[4] || p[4] > 127) return "layer velocity range out of order";
    const uint8_t* q = p + 16;
    std::string why;
    unsigned locals = 0;
    while (q < end && ((q[0] & 0xF0) == 0x10 || (q[0] & 0xF0) == 0x20 || (q[0] & 0xF0) == 0x40)) {
        // The limit covers the three local kinds together.
        if (++locals > 16) return "more than 16 local segments";
        size_t n = Segment(q, end, &why);
        if (!n) return why;
        q += n;
    }
    // After the locals a layer must have exactly this run: one 0xD0 segment, two filters and one
    // 0xE0.
    for (unsigned kind : {0xD0u, 0xC0u, 0xC0u, 0xE0u}) {
        if (q >= end || (q[0] & 0xF0) != kind) return "CCD segments missing or out of order";
        size_t n = Segment(q, end, &why);
        if (!n) return why;
        q += n;
    }
    *size = static_cast<size_t>(q - p);
    return "";
}

std::string CheckProgram(const uint8_t* b, size_t size) {
    // Guards the two counts at 24 and 25, which are read next.
    if (size < 26) return "program shorter than 26 bytes";
    unsigned layers = b[24], globals = b[25];
    if (layers > 32) return "more than 32 layers";
    if (globals > 8) return "more than 8 global segments";
    const uint8_t* end = b + size;
    const uint8_t* q = b + 26 + 2 * layers;
    if (q > end) return "layer offsets run past the block";
    std::string why;
    for (unsigned i = 0; i < globals; ++i) {
        // At the end of the block the kind becomes 0, so a missing global is reported without
        // reading past it.
        unsigned kind = q < end ? q[0] & 0xF0 : 0;
        if (kind != 0x10 && kind != 0x20 && kind != 0x40) return "global segment of another kind";
        size_t n = Segment(q, end, &why);
        if (!n) return why;
        q += n;
    }
    size_t total = static_cast<size_t>(q - b);
    for (unsigned i = 0; i < layers; ++i) {
        // Offsets count from the end of the header: 10 means byte 32 of the block.
        size_t at = kHeader + Word(b + 26 + 2 * i);
        if (at < static_cast<size_t>(q - b)) return "layer offset inside the globals";
        if (at >= size) return "layer offset outside the block";
        size_t n = 0;
        why = CheckLayer(b + at, end, &n);
        if (!why.empty()) return "layer " + std::to_string(i) + ": " + why;
        total += n;
    }
    // A gap adds nothing to the total and a layer listed twice adds its size twice, so either one
    // shows here.
    if (total != size) return "size differs from the sum of its parts";
    return "";
}

std::string CheckKeymap(const uint8_t* b, size_t size) {
    // Cannot wrap, as CheckSynthBlock has refused sizes below the header.
    size_t length = size - kHeader;
    if (length < 2 || (length - 2) % 4) return "keymap length not 2 + 4 x elements";
    size_t elements = (length - 2) / 4;
    if (elements > 128) return "more than 128 keymap elements";
    // Starts one below the byte at 22, so the first key may equal that byte but not lie under it.
    // It is signed because a 0 there gives -1.
    int last = int(b[22]) - 1;
    for (size_t e = 0; e < elements; ++e) {
        int key = b[24 + 4 * e];
        if (key > 127) return "keymap key above 127";
        if (key <= last) return "keymap keys not rising";
        last = key;
    }
    return "";
}

std::string CheckSampleHeader(const uint8_t* b, size_t size, uint32_t sampleBytes) {
    size_t length = size - kHeader;
    // The fixed 24 bytes are 16 before the envelope and two closing pairs of 4 after it.
    if (length < 24 || (length - 24) % 4) return "sample header length not 24 + 4 x segments";
    size_t segments = (length - 24) / 4;
    if (segments > 16) return "more than 16 envelope segments";
    for (size_t s = 0; s < segments; ++s)
        if (Word(b + 40 + 4 * s) == 0) return "envelope segment with no sample count";
    // The two closing pairs follow the last segment, and their counts must be 0 where a segment's
    // must not.
    if (Word(b + 40 + 4 * segments) || Word(b + 44 + 4 * segments)) return "decay or release count not 0";
    uint32_t start = Dword(b + 22), end = Dword(b + 26), loop = Dword(b + 30);
    if (!(start <= loop && loop <= end)) return "sample start, loop and end out of order";
    // The end may equal the sample's size. UINT32_MAX as the size lets any end pass.
    if (end > sampleBytes) return "sample end beyond its sample";
    return "";
}

}  // namespace

std::string CheckSynthBlock(const uint8_t* block, size_t size, uint32_t sampleBytes) {
    // These two checks come first because the readers below subtract the header size and trust
    // that size matches the length field.
    if (size < kHeader) return "shorter than its header";
    if (kHeader + Word(block + 4) != size) return "length field does not match the block";
    switch (block[0]) {
    case 1: return CheckKeymap(block, size);
    case 2: return CheckSampleHeader(block, size, sampleBytes);
    case 3: return CheckProgram(block, size);
    default: return "unknown object type";
    }
}

}  // namespace zel::hw
