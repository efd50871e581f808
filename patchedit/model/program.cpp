// The program object: parse and build of a ProgramBlock, its setters and the write-back.
#include "program.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "zelcom32.h"

namespace {

// SetModCount gives these values to each modulator it adds.
const Modulator kNewModulator = {64, 0, 127, 64};

}  // namespace

// The value is cut to its low byte before the comparison, so -1 is stored as 255 and matches a
// stored 255. The result tells the setters whether anything changed, and they write to the bank
// just when it did.
bool StoreByte(BYTE& field, int value) {
    BYTE b = static_cast<BYTE>(value);
    if (field == b) return false;
    field = b;
    return true;
}

// The low byte comes first whatever the field's alignment: 0x0123 is stored as 0x23, 0x01.
bool StoreWord(BYTE* field, int value) {
    WORD w = static_cast<WORD>(value);
    if (field[0] == LOBYTE(w) && field[1] == HIBYTE(w)) return false;
    field[0] = LOBYTE(w);
    field[1] = HIBYTE(w);
    return true;
}

bool StoreName(char* field, LPCSTR text) {
    // Names are 16-byte fields that need no terminator; they are compared as such.
    char name[16] = {};
    // Longer text is cut to 16 bytes, shorter text is padded with zeros, and null text gives an
    // empty name. The padding matters because the comparison covers the whole field.
    if (text) memcpy(name, text, strnlen(text, sizeof name));
    if (memcmp(field, name, sizeof name) == 0) return false;
    memcpy(field, name, sizeof name);
    return true;
}

void CopyName(const char* field, LPSTR buffer, int capacity) {
    if (!buffer || capacity <= 0) return;
    // The length is bounded because a name that fills all 16 bytes has no terminator.
    size_t length = strnlen(field, 16);
    if (length == 0) {
        // An empty name is shown as a single space.
        lstrcpynA(buffer, " ", capacity);
        return;
    }
    length = std::min<size_t>(length, static_cast<size_t>(capacity - 1));
    memcpy(buffer, field, length);
    buffer[length] = 0;
}

CZelProgram::CZelProgram(DWORD channel) {
    // The layer pointers must be null before Clear runs, because Clear deletes whatever they point
    // to.
    memset(m_layers, 0, sizeof m_layers);
    m_inScratch = FALSE;
    m_scratchBank = m_synth = 0;
    Clear();
    m_channel = channel;
}

CZelProgram::~CZelProgram() {
    for (CZelLayer*& layer : m_layers) {
        delete layer;
        layer = nullptr;
    }
}

// The bank, the synth and the channel survive, so a program can be refilled and still be written
// back to the same place. The layers are deleted and their pointers nulled, which lets Clear run
// any number of times.
void CZelProgram::Clear() {
    for (CZelLayer*& layer : m_layers) {
        delete layer;
        layer = nullptr;
    }
    memset(&m_header, 0, sizeof m_header);
    memset(m_globalFlags, 0, sizeof m_globalFlags);
    m_layerCount = m_globalCount = 0;
    memset(m_layerOffsets, 0, sizeof m_layerOffsets);
    memset(m_globalLfo, 0, sizeof m_globalLfo);
    memset(m_globalEnv, 0, sizeof m_globalEnv);
    memset(m_globalFun, 0, sizeof m_globalFun);
    m_globalLfoCount = m_globalEnvCount = m_globalFunCount = 0;
}

// The total of this view is m_globalCount, so SetKindCount also updates the count that Build
// writes into the block.
SegmentSlots CZelProgram::GlobalSlots() const {
    auto* self = const_cast<CZelProgram*>(this);
    return SegmentSlots{self->m_globalLfo,       self->m_globalEnv,
                        self->m_globalFun,       &self->m_globalLfoCount,
                        &self->m_globalEnvCount, &self->m_globalFunCount,
                        &self->m_globalCount,    GLOBAL_SLOTS};
}

void CZelProgram::Load(BOOL inScratch, DWORD scratchBank, DWORD synth, WORD number) {
    m_inScratch = inScratch;
    m_scratchBank = scratchBank;
    m_synth = synth;
    Clear();
    WORD size = inScratch ? ZelcomGetSizeOfProgramInScratchBank(scratchBank, number)
                          : ZelcomGetSizeOfProgramInSynthBank(synth, number);
    if (size == 0) {
        m_header.Id = number;
        return;
    }
    BYTE* block = static_cast<BYTE*>(malloc(size));
    if (!block) return;
    BOOL fetched = inScratch ? ZelcomGetProgramInScratchBank(scratchBank, block, number)
                             : ZelcomGetProgramInSynthBank(synth, block, number);
    if (fetched)
        Parse(block, size);
    else
        m_header.Id = number;
    free(block);
}

// The bank fields must already be set, since Clear keeps them and Rewrite uses them.
WORD CZelProgram::NewProgram(WORD number, LPCSTR name) {
    Clear();
    m_header.ObjectType = OBJECT_PROGRAM;
    m_header.Id = number;
    // This Length does not last: Build replaces it with the real one before the block is inserted.
    m_header.Length = BLOCK_HEADER_SIZE;
    StoreName(m_header.Name, name ? name : "Untitled");
    m_layerCount = 1;
    // The layer's constructor already fills in the default state, so the program has one usable
    // layer at once.
    m_layers[0] = new CZelLayer;
    return Rewrite();
}

void CZelProgram::Parse(const BYTE* block, UINT size) {
    Clear();
    if (!block) return;
    // The header and the four program bytes; a block too short for them stays empty.
    if (size < sizeof(BlockHeader) + 4) {
        memcpy(&m_header, block, std::min<UINT>(size, sizeof m_header));
        return;
    }
    // Nothing is read behind the block's own length.
    memcpy(&m_header, block, sizeof m_header);
    size = std::min<UINT>(size, BLOCK_HEADER_SIZE + m_header.Length);
    memcpy(m_globalFlags, block + 22, 2);
    m_layerCount = std::min<BYTE>(block[24], MAX_LAYERS);
    m_globalCount = block[25];
    // The globals stand behind the whole offset table, however many layers it names.
    UINT pos = 26 + 2 * block[24];
    SegmentSlots globals = GlobalSlots();
    BYTE read = 0;
    // The test on pos guarantees that the three bytes up to the configuration can be read, from
    // which the length of an envelope is known.
    while (read < GLOBAL_SLOTS && read < m_globalCount && pos + 2 < size) {
        const BYTE* p = block + pos;
        BYTE kind = p[0] & 0xF0;
        UINT length = kind == SEG_ENV ? EnvSegmentSize(p[2]) : LFO_SEGMENT_SIZE;
        if (kind != SEG_LFO && kind != SEG_ENV && kind != SEG_FUN) break;
        if (pos + length > size) break;
        if (kind == SEG_LFO) {
            // Globals take slots in the order they are read, whatever slot number their first byte
            // carries.
            memcpy(globals.lfo[read], p, length);
            ++m_globalLfoCount;
        } else if (kind == SEG_ENV) {
            memcpy(globals.env[read], p, length);
            ++m_globalEnvCount;
        } else {
            memcpy(globals.fun[read], p, length);
            ++m_globalFunCount;
        }
        ++read;
        pos += length;
    }
    // The count becomes the number of globals really read. If three are declared and the second is
    // of an unknown kind, it is 1, and Build writes a matching block.
    m_globalCount = read;
    for (UINT i = 0; i < m_layerCount; ++i) {
        UINT at = 26 + 2 * i;
        m_layerOffsets[i] = at + 2 <= size ? static_cast<WORD>(block[at] | block[at + 1] << 8) : 0;
        m_layers[i] = new CZelLayer;
        UINT start = BLOCK_HEADER_SIZE + m_layerOffsets[i];
        // The layer gets the rest of the block, as its own length is not stored, and finds its end
        // at the amp CCD. A layer that would start behind the block keeps its defaults.
        if (start < size) m_layers[i]->Parse(block + start, size - start);
    }
}

WORD CZelProgram::Size() const {
    // The fixed part is the header, two flag bytes and the two counts, 26 bytes, followed by 2
    // bytes of offset per layer. Two layers and one global LFO need 26 + 4 + 6 = 36 bytes before
    // the first layer.
    UINT size = 26 + 2 * m_layerCount;
    SegmentSlots globals = GlobalSlots();
    for (UINT s = 0; s < GLOBAL_SLOTS; ++s) size += globals.SlotSize(s);
    for (UINT i = 0; i < m_layerCount; ++i)
        if (m_layers[i]) size += m_layers[i]->Size();
    return static_cast<WORD>(size);
}

// The buffer must hold Size() bytes. Build also refreshes the header's Length and the layer
// offsets in the object, so it is not const.
void CZelProgram::Build(BYTE* buffer) {
    WORD size = Size();
    m_header.Length = static_cast<WORD>(size - BLOCK_HEADER_SIZE);
    memcpy(buffer, &m_header, sizeof m_header);
    memcpy(buffer + 22, m_globalFlags, 2);
    buffer[24] = m_layerCount;
    buffer[25] = m_globalCount;
    // Room is left for the offset table, which is filled in last, when the start of each layer is
    // known.
    BYTE* out = buffer + 26 + 2 * m_layerCount;
    SegmentSlots globals = GlobalSlots();
    for (UINT s = 0; s < GLOBAL_SLOTS; ++s) out += globals.BuildSlot(s, out);
    for (UINT i = 0; i < m_layerCount; ++i) {
        // Offsets count from the end of the header, as Parse reads them. With one layer and no
        // globals the layer starts at byte 28, so its offset is 28 minus BLOCK_HEADER_SIZE.
        m_layerOffsets[i] = static_cast<WORD>(out - (buffer + BLOCK_HEADER_SIZE));
        if (m_layers[i]) {
            m_layers[i]->Build(out);
            out += m_layers[i]->Size();
        }
    }
    for (UINT i = 0; i < m_layerCount; ++i) {
        buffer[26 + 2 * i] = LOBYTE(m_layerOffsets[i]);
        buffer[27 + 2 * i] = HIBYTE(m_layerOffsets[i]);
    }
}

// The setters end here once they have changed something: the whole program is built anew and
// inserted under the header's Id, however small the change. The result code comes from the
// synth-bank insert, while a scratch bank gives 0 and gets no program change.
WORD CZelProgram::Rewrite() {
    WORD size = Size();
    if (size == 0) return 0;
    BYTE* block = static_cast<BYTE*>(malloc(size));
    if (!block) return ZELCOM_ERR_NO_MEMORY;
    Build(block);
    WORD result = 0;
    if (m_inScratch) {
        ZelcomInsertProgramInScratchBank(m_scratchBank, block, m_header.Id);
    } else {
        result = LOWORD(ZelcomInsertProgramInSynthBank(m_synth, block, m_header.Id));
        // The program change goes out even after a failed insert, as the user expects to hear
        // the program that is selected.
        ZelcomSendProgramChange(m_synth, m_channel, m_header.Id);
    }
    free(block);
    return result;
}

void CZelProgram::GetName(LPSTR buffer, int capacity) const {
    CopyName(m_header.Name, buffer, capacity);
}

WORD CZelProgram::SetName(LPCSTR text) {
    return StoreName(m_header.Name, text) ? Rewrite() : 0;
}

WORD CZelProgram::SetLayerCount(UINT n) {
    n = std::min<UINT>(n, MAX_LAYERS);
    if (n == m_layerCount) return 0;
    while (m_layerCount < n) m_layers[m_layerCount++] = new CZelLayer;
    // Layers are dropped from the end, and their pointers are nulled so that Clear does not delete
    // them a second time.
    while (m_layerCount > n) {
        --m_layerCount;
        delete m_layers[m_layerCount];
        m_layers[m_layerCount] = nullptr;
    }
    return Rewrite();
}

WORD CZelProgram::DeleteLayer(UINT k) {
    if (k >= m_layerCount) return 0;
    // The contents move down, not the pointers. With three layers and k = 0, layer 1 is copied
    // into object 0 and layer 2 into object 1, and then the last object is deleted.
    for (UINT i = k; i + 1 < m_layerCount; ++i) m_layers[i]->CopyFrom(*m_layers[i + 1]);
    --m_layerCount;
    delete m_layers[m_layerCount];
    m_layers[m_layerCount] = nullptr;
    return Rewrite();
}

WORD CZelProgram::SetLayerField(UINT layer, LayerField field, int value) {
    CZelLayer* l = Layer(layer);
    if (!l) return 0;
    // The field value is the byte offset in the layer head, so its enumerators must follow the
    // layout of LayerHead.
    BYTE* head = reinterpret_cast<BYTE*>(&l->m_head);
    // These three fields take two bytes; storing them with StoreByte would leave their high byte
    // unchanged.
    bool wide = field == LAYER_FLAGS || field == LAYER_KEYMAP || field == LAYER_DELAY;
    bool changed = wide ? StoreWord(head + field, value) : StoreByte(head[field], value);
    return changed ? Rewrite() : 0;
}

WORD CZelProgram::SetPitchField(UINT layer, PitchField field, int value) {
    CZelLayer* l = Layer(layer);
    if (!l) return 0;
    bool changed = field == PITCH_KEYMAP ? StoreWord(l->m_pitch + field, value)
                                         : StoreByte(l->m_pitch[field], value);
    return changed ? Rewrite() : 0;
}

WORD CZelProgram::SetFilterField(UINT layer, UINT filter, FilterField field, int value) {
    CZelLayer* l = Layer(layer);
    if (!l || filter > 1) return 0;
    // The configuration has its own setter, because the segment's first byte, its size and its
    // modulator count depend on it.
    if (field == FILTER_CONFIG) return SetFilterConfig(layer, filter, static_cast<BYTE>(value));
    return StoreByte(l->m_filter[filter][field], value) ? Rewrite() : 0;
}

WORD CZelProgram::SetFilterConfig(UINT layer, UINT filter, BYTE value) {
    CZelLayer* l = Layer(layer);
    if (!l || filter > 1) return 0;
    BYTE* head = l->m_filter[filter];
    if (head[2] == value) return 0;
    head[2] = value;
    // The low four bits repeat the filter type. Parse masks them off when it looks for the kind,
    // so the CCD is still recognised.
    head[0] = static_cast<BYTE>(SEG_FILTER_CCD + (value & 0x0F));
    if (FilterIsOn(value)) {
        // Modulators kept from before the filter was turned off are written again.
        l->m_filterModCount[filter] = std::min<BYTE>(head[9], MAX_MODULATORS);
        head[9] = l->m_filterModCount[filter];
        // With two modulators kept, the size byte becomes 10 + 4 * 2 = 18.
        head[1] = static_cast<BYTE>(CCD_HEAD_SIZE + 4 * l->m_filterModCount[filter]);
    } else {
        head[1] = FILTER_SHORT_SIZE;
        // The count byte in head[9] and the modulators themselves are left alone, which is what
        // lets a later change back to types 1 to 7 restore them.
        l->m_filterModCount[filter] = 0;
    }
    return Rewrite();
}

WORD CZelProgram::SetAmpField(UINT layer, AmpField field, int value) {
    CZelLayer* l = Layer(layer);
    if (!l) return 0;
    return StoreByte(l->m_amp[field], value) ? Rewrite() : 0;
}

WORD CZelProgram::SetPitchModulator(UINT layer, UINT k, ModulatorField field, int value) {
    CZelLayer* l = Layer(layer);
    if (!l || k >= MAX_MODULATORS) return 0;
    // The modulator is addressed as bytes, with the field as the offset inside it.
    return StoreByte(reinterpret_cast<BYTE*>(&l->m_pitchMods[k])[field], value) ? Rewrite() : 0;
}

WORD CZelProgram::SetFilterModulator(UINT layer, UINT filter, UINT k, ModulatorField field,
                                     int value) {
    CZelLayer* l = Layer(layer);
    if (!l || filter > 1 || k >= MAX_MODULATORS) return 0;
    BYTE* mod = reinterpret_cast<BYTE*>(&l->m_filterMods[filter][k]);
    return StoreByte(mod[field], value) ? Rewrite() : 0;
}

WORD CZelProgram::SetAmpModulator(UINT layer, UINT k, ModulatorField field, int value) {
    CZelLayer* l = Layer(layer);
    if (!l || k >= MAX_MODULATORS) return 0;
    return StoreByte(reinterpret_cast<BYTE*>(&l->m_ampMods[k])[field], value) ? Rewrite() : 0;
}

namespace {

// A segment's byte in a slot that holds a segment of that kind; null otherwise.
BYTE* SlotField(BYTE* segment, UINT offset) {
    // This keeps the LFO and FUN setters from writing into an empty slot, where a nonzero first
    // byte would make a segment appear that no count includes.
    return segment[0] ? segment + offset : nullptr;
}

bool StoreEnvField(BYTE* env, EnvField field, int value) {
    if (!env[0]) return false;
    // The curve is bit 7 of the configuration byte. The lower bits hold the point counts and must
    // stay, or the segment's size would change: 0x09 with the curve on becomes 0x89.
    if (field == ENV_CURVE) return StoreByte(env[2], (env[2] & 0x7F) | (value ? 0x80 : 0));
    return StoreByte(env[field], value);
}

bool StoreEnvPoint(BYTE* env, UINT k, EnvPointField field, int value) {
    // An envelope has at most 8 + 4 + 4 = 16 points. Points start at byte 8 and take two bytes
    // each, so the last one, k = 15, fills bytes 38 and 39 of the 40.
    if (!env[0] || k >= 16) return false;
    return StoreByte(env[8 + 2 * k + field], value);
}

}  // namespace

WORD CZelProgram::SetLocalLfoField(UINT layer, UINT slot, LfoField field, int value) {
    CZelLayer* l = Layer(layer);
    if (!l || slot >= LOCAL_SLOTS) return 0;
    BYTE* b = SlotField(l->m_lfo[slot], field);
    // The null test comes first, so an empty slot is neither written nor sent to the bank.
    return b && StoreByte(*b, value) ? Rewrite() : 0;
}

WORD CZelProgram::SetLocalEnvField(UINT layer, UINT slot, EnvField field, int value) {
    CZelLayer* l = Layer(layer);
    if (!l || slot >= LOCAL_SLOTS) return 0;
    return StoreEnvField(l->m_env[slot], field, value) ? Rewrite() : 0;
}

WORD CZelProgram::SetLocalEnvPoint(UINT layer, UINT slot, UINT k, EnvPointField field, int value) {
    CZelLayer* l = Layer(layer);
    if (!l || slot >= LOCAL_SLOTS) return 0;
    return StoreEnvPoint(l->m_env[slot], k, field, value) ? Rewrite() : 0;
}

WORD CZelProgram::SetLocalFunField(UINT layer, UINT slot, FunField field, int value) {
    CZelLayer* l = Layer(layer);
    if (!l || slot >= LOCAL_SLOTS) return 0;
    BYTE* b = SlotField(l->m_fun[slot], field);
    return b && StoreByte(*b, value) ? Rewrite() : 0;
}

WORD CZelProgram::SetGlobalLfoField(UINT slot, LfoField field, int value) {
    if (slot >= GLOBAL_SLOTS) return 0;
    BYTE* b = SlotField(m_globalLfo[slot], field);
    return b && StoreByte(*b, value) ? Rewrite() : 0;
}

WORD CZelProgram::SetGlobalEnvField(UINT slot, EnvField field, int value) {
    if (slot >= GLOBAL_SLOTS) return 0;
    return StoreEnvField(m_globalEnv[slot], field, value) ? Rewrite() : 0;
}

WORD CZelProgram::SetGlobalEnvPoint(UINT slot, UINT k, EnvPointField field, int value) {
    if (slot >= GLOBAL_SLOTS) return 0;
    return StoreEnvPoint(m_globalEnv[slot], k, field, value) ? Rewrite() : 0;
}

WORD CZelProgram::SetGlobalFunField(UINT slot, FunField field, int value) {
    if (slot >= GLOBAL_SLOTS) return 0;
    BYTE* b = SlotField(m_globalFun[slot], field);
    return b && StoreByte(*b, value) ? Rewrite() : 0;
}

WORD CZelProgram::SetLocalCount(UINT layer, BYTE kind, UINT n) {
    CZelLayer* l = Layer(layer);
    if (!l) return 0;
    // The view is a temporary, but its pointers lead into the layer, so the new segments and
    // counts stay there.
    return l->Slots().SetKindCount(kind, n) ? Rewrite() : 0;
}

WORD CZelProgram::SetGlobalCount(BYTE kind, UINT n) {
    return GlobalSlots().SetKindCount(kind, n) ? Rewrite() : 0;
}

WORD CZelProgram::SetEnvSectionCount(UINT layer, UINT slot, EnvSection section, UINT n) {
    CZelLayer* l = Layer(layer);
    // The empty slot is refused here because ChangeEnvSection does not check for one itself.
    if (!l || slot >= LOCAL_SLOTS || !l->m_env[slot][0]) return 0;
    return ChangeEnvSection(l->m_env[slot], section, n) ? Rewrite() : 0;
}

WORD CZelProgram::SetGlobalEnvSectionCount(UINT slot, EnvSection section, UINT n) {
    if (slot >= GLOBAL_SLOTS || !m_globalEnv[slot][0]) return 0;
    return ChangeEnvSection(m_globalEnv[slot], section, n) ? Rewrite() : 0;
}

// This is shared by the pitch, filter and amp CCDs. It keeps three things in step: the separate
// count, the count byte head[9] and the size byte head[1].
WORD CZelProgram::SetModCount(BYTE* head, BYTE* count, Modulator* mods, UINT n, bool filter) {
    // A filter that is off is written in its short form and takes no modulators, so any requested
    // count ends as 0.
    if (filter && !FilterIsOn(head[2])) {
        // Both bytes are stored, whichever of them changes.
        const bool sizeChanged = StoreByte(head[1], FILTER_SHORT_SIZE);
        const bool countChanged = StoreByte(*count, 0);
        return sizeChanged || countChanged ? Rewrite() : 0;
    }
    n = std::min<UINT>(n, MAX_MODULATORS);
    if (n == *count) return 0;
    // Added modulators get the default values and dropped ones are zeroed, so lowering the count
    // and raising it again does not bring old settings back.
    for (UINT i = *count; i < n; ++i) mods[i] = kNewModulator;
    for (UINT i = n; i < *count; ++i) mods[i] = Modulator{};
    *count = static_cast<BYTE>(n);
    // The size byte covers the fixed part and the modulators: n = 2 gives 18.
    head[1] = static_cast<BYTE>(CCD_HEAD_SIZE + 4 * n);
    head[9] = static_cast<BYTE>(n);
    return Rewrite();
}

WORD CZelProgram::DeleteMod(BYTE* head, BYTE* count, Modulator* mods, UINT k, bool filter) {
    if (k >= *count || k >= MAX_MODULATORS) return 0;
    // The modulators above k move down one place, and the freed last one is zeroed. Deleting k = 1
    // of three leaves the old third one at 1, a count of 2 and a size of 18.
    memmove(mods + k, mods + k + 1, (MAX_MODULATORS - k - 1) * sizeof(Modulator));
    mods[MAX_MODULATORS - 1] = Modulator{};
    --*count;
    head[9] = *count;
    if (filter && !FilterIsOn(head[2])) {
        head[1] = FILTER_SHORT_SIZE;
        *count = 0;
    } else {
        head[1] = static_cast<BYTE>(CCD_HEAD_SIZE + 4 * *count);
    }
    return Rewrite();
}

WORD CZelProgram::SetPitchModCount(UINT layer, UINT n) {
    CZelLayer* l = Layer(layer);
    // The pitch CCD has no short form, so the check for a switched-off filter is not wanted.
    return l ? SetModCount(l->m_pitch, &l->m_pitchModCount, l->m_pitchMods, n, false) : 0;
}

WORD CZelProgram::SetFilterModCount(UINT layer, UINT filter, UINT n) {
    CZelLayer* l = Layer(layer);
    if (!l || filter > 1) return 0;
    return SetModCount(l->m_filter[filter], &l->m_filterModCount[filter], l->m_filterMods[filter],
                       n, true);
}

WORD CZelProgram::SetAmpModCount(UINT layer, UINT n) {
    CZelLayer* l = Layer(layer);
    return l ? SetModCount(l->m_amp, &l->m_ampModCount, l->m_ampMods, n, false) : 0;
}

WORD CZelProgram::DeletePitchMod(UINT layer, UINT k) {
    CZelLayer* l = Layer(layer);
    return l ? DeleteMod(l->m_pitch, &l->m_pitchModCount, l->m_pitchMods, k, false) : 0;
}

WORD CZelProgram::DeleteFilterMod(UINT layer, UINT filter, UINT k) {
    CZelLayer* l = Layer(layer);
    if (!l || filter > 1) return 0;
    // Passing true lets the filter's configuration in the head decide between the long and the
    // short size.
    return DeleteMod(l->m_filter[filter], &l->m_filterModCount[filter], l->m_filterMods[filter], k,
                     true);
}

WORD CZelProgram::DeleteAmpMod(UINT layer, UINT k) {
    CZelLayer* l = Layer(layer);
    return l ? DeleteMod(l->m_amp, &l->m_ampModCount, l->m_ampMods, k, false) : 0;
}
