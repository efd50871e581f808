// Building the Quick Patch View's texts from the model objects.
#include "quickview.h"

#include <stdarg.h>
#include <stdio.h>

namespace {

// The view's text: lines are appended while they fit in the buffer.
class ViewText {
  public:
    // Formats into a fixed buffer first, so one line yields at most 511 characters and anything
    // longer is cut. The length is measured from the buffer, not taken from vsnprintf, whose
    // result would count the cut characters too.
    void Line(const char* format, ...) {
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        size_t length = strlen(line);
        // The text stays at 63,999 characters or fewer. A line is left out whole, and later,
        // shorter lines may still be added after it.
        if (text_.GetLength() + length >= QUICK_VIEW_CAPACITY) return;
        text_ += line;
    }
    CStringA Text() const { return text_; }

  private:
    CStringA text_;
};

// Shows a signed byte as its stored bit pattern: -5 gives 251. Passed directly, it would be
// sign-extended and print as -5.
unsigned U8(signed char b) {
    return static_cast<BYTE>(b);
}
// Low byte first: 0x91, 0x01 gives 0x191, which is 401.
unsigned U16(const BYTE* p) {
    return p[0] | p[1] << 8;
}

void Lfo(ViewText& t, const BYTE* s) {
    t.Line("\tType And ID: 0x%02X\r\n", s[0]);
    t.Line("\tLength: %d\r\n", s[1]);
    t.Line("\tShape/Phase: 0x%02X\r\n", s[2]);
    t.Line("\tMin Rate: 0x%02X\r\n", s[3]);
    t.Line("\tMax Rate: 0x%02X\r\n", s[4]);
    t.Line("\tRate Control: 0x%02X\r\n", s[5]);
}

// An envelope is eight fixed bytes followed by two bytes for each point. The number of points is
// not stored as such but worked out from the configuration byte.
void Env(ViewText& t, const BYTE* s) {
    t.Line("\tType And ID: 0x%02X\r\n", s[0]);
    t.Line("\tLength: %d\r\n", s[1]);
    t.Line("\tConfiguration: 0x%02X\r\n", s[2]);
    t.Line("\tTrigger Control: 0x%02X\r\n", s[3]);
    t.Line("\tAttack Rate Control: 0x%02X\r\n", s[4]);
    t.Line("\tDecay Rate Control: 0x%02X\r\n", s[5]);
    t.Line("\tRelease Rate Control: 0x%02X\r\n", s[6]);
    t.Line("\tStart Value: 0x%02X\r\n", s[7]);
    // There are at least three points, so an envelope without extra ones prints three time lines
    // and three value lines.
    UINT points = EnvExtraPoints(s[2]) + 3;
    for (UINT k = 0; k < points; ++k) {
        // In the block the value comes before the time, while the text shows the time first: for k
        // = 0 the time is byte 9 and the value byte 8, for k = 1 they are bytes 11 and 10.
        t.Line("\tSegment %d Time: %d\r\n", k + 1, s[8 + 2 * k + 1]);
        t.Line("\tSegment %d Value: %d\r\n", k + 1, s[8 + 2 * k]);
    }
}

void Fun(ViewText& t, const BYTE* s) {
    t.Line("\tType And ID: 0x%02X\r\n", s[0]);
    t.Line("\tLength: %d\r\n", s[1]);
    t.Line("\tSelector: 0x%02X\r\n", s[2]);
    t.Line("\tInput 1: 0x%02X\r\n", s[3]);
    t.Line("\tInput 2: 0x%02X\r\n", s[4]);
    t.Line("\tInput 3: 0x%02X\r\n", s[5]);
}

// The slots of a layer or of the globals, each under its kind's running number.
void Slots(ViewText& t, const SegmentSlots& slots, UINT count, int layer) {
    // Each kind counts for itself, and empty slots use up no number: slots holding LFO, nothing,
    // FUN, LFO are titled LFO1, FUN1 and LFO2. Layer 0 selects the global titles, so real layers
    // are numbered from 1.
    int lfo = 0, env = 0, fun = 0;
    for (UINT s = 0; s < count; ++s) {
        // A slot is in use when its first byte, the type and ID, is not 0. The kinds are tried in
        // this order and the first match wins, so a slot prints at most one segment.
        if (slots.lfo[s][0]) {
            if (layer)
                t.Line("\r\nLayer %d Local LFO%d \r\n", layer, ++lfo);
            else
                t.Line("\r\nGlobal LFO%d \r\n", ++lfo);
            Lfo(t, slots.lfo[s]);
        } else if (slots.env[s][0]) {
            if (layer)
                t.Line("\r\nLayer %d Local Envelope%d\r\n", layer, ++env);
            else
                t.Line("\r\nGlobal Envelope%d\r\n", ++env);
            Env(t, slots.env[s]);
        } else if (slots.fun[s][0]) {
            if (layer)
                t.Line("\r\nLayer %d Local FUN %d\r\n", layer, ++fun);
            else
                t.Line("\r\nGlobal FUN%d\r\n", ++fun);
            Fun(t, slots.fun[s]);
        }
    }
}

// The modulators that the CCD's count byte names, at most eight.
void Modulators(ViewText& t, const BYTE* ccd, const Modulator* mods) {
    // The count is printed as stored, before the limit is applied. A count byte of 12 therefore
    // shows as 12 with eight modulators listed below it, and mods is not read past its
    // MAX_MODULATORS entries.
    t.Line("\tModulator Count: %d\r\n", ccd[9]);
    UINT count = ccd[9] < MAX_MODULATORS ? ccd[9] : MAX_MODULATORS;
    for (UINT k = 0; k < count; ++k) {
        t.Line("\tModulator%d\r\n", k + 1);
        t.Line("\t    Input Control: 0x%02X\r\n", mods[k].InputControl);
        t.Line("\t    Minimum Depth: %d\r\n", U8(mods[k].MinimumDepth));
        t.Line("\t    Maximum Depth: %d\r\n", U8(mods[k].MaximumDepth));
        t.Line("\t    Depth Control: 0x%02X\r\n", mods[k].DepthControl);
    }
}

// Prints the layer head, then its local segments, then the pitch, filter and amp blocks in that
// order. The block bytes are read by fixed offset, and n is the layer's number as shown, counted
// from 1.
void Layer(ViewText& t, const CZelLayer& l, int n) {
    const LayerHead& h = l.m_head;
    t.Line("\r\nLayer %d\r\n", n);
    t.Line("\tFlags: 0x%04X\r\n", h.Flags);
    t.Line("\tHigh Key: %d\r\n", h.HighKey);
    t.Line("\tLow Key: %d\r\n", h.LowKey);
    t.Line("\tHigh Velocity: %d\r\n", h.HighVelocity);
    t.Line("\tLow Velocity: %d\r\n", h.LowVelocity);
    t.Line("\tTimbre Shift: 0x%02X\r\n", U8(h.TimbreShift));
    t.Line("\tPan: 0x%02X\r\n", h.Pan);
    t.Line("\tExclusive Zone: %d\r\n", h.ExclusiveZone);
    t.Line("\tKeymap Number: %d\r\n", h.KeymapNumber);
    t.Line("\tLayer Delay: %d\r\n", h.LayerDelay);
    t.Line("\tOutput Pair: %d\r\n", h.OutputPair);
    t.Line("\tModulator Count: %d\r\n", h.ModulatorCount);
    t.Line("\tActual Modulator Count: %d\r\n", l.m_segmentCount);
    // All local slots are scanned whatever m_segmentCount says, because a used slot may come after
    // an empty one.
    Slots(t, l.Slots(), LOCAL_SLOTS, n);

    const BYTE* p = l.m_pitch;
    t.Line("\r\nLayer %d Pitch CCD\r\n", n);
    t.Line("\tType And ID: 0x%02X\r\n", p[0]);
    t.Line("\tLength: %d\r\n", p[1]);
    t.Line("\tConfiguration: 0x%02X\r\n", p[2]);
    // The keymap number takes two bytes, 4 and 5, so the coarse pitch follows at byte 6.
    t.Line("\tKeymap Number: %d\r\n", U16(p + 4));
    t.Line("\tCoarse Pitch: %d\r\n", p[6]);
    t.Line("\tFine Pitch: %d\r\n", p[7]);
    t.Line("\tDetune Controller: %d\r\n", p[8]);
    Modulators(t, p, l.m_pitchMods);

    for (int f = 0; f < 2; ++f) {
        const BYTE* c = l.m_filter[f];
        t.Line("\r\nLayer %d Filter%d CCD\r\n", n, f + 1);
        t.Line("\tType And ID: 0x%02X\r\n", c[0]);
        t.Line("\tLength: %d\r\n", c[1]);
        t.Line("\tConfiguration: 0x%02X\r\n", c[2]);
        // A filter that is off ends after its configuration line: neither its tuning fields nor
        // its modulators are shown. The loop still goes on to the other filter.
        if (!FilterIsOn(c[2])) continue;
        t.Line("\tCoarse Filter: %d\r\n", c[4]);
        t.Line("\tFine Filter: %d\r\n", c[5]);
        t.Line("\tVelocity Track: %d\r\n", c[7]);
        t.Line("\tKey Tracking: %d\r\n", c[8]);
        Modulators(t, c, l.m_filterMods[f]);
    }

    const BYTE* a = l.m_amp;
    t.Line("\r\nLayer %d Amp CCD\r\n", n);
    t.Line("\tType And ID: 0x%02X\r\n", a[0]);
    t.Line("\tLength: %d\r\n", a[1]);
    t.Line("\tConfiguration: 0x%02X\r\n", a[2]);
    t.Line("\tCoarse Adjust: %d\r\n", a[4]);
    t.Line("\tVelocity Tracking: %d\r\n", a[5]);
    t.Line("\tKey Tracking: %d\r\n", a[6]);
    t.Line("\tXFade Conroller: %d\r\n", a[7]);
    Modulators(t, a, l.m_ampMods);
}

}  // namespace

// Prints the header fields, then the global segments, then each layer. The counts are shown as
// stored, even where fewer items are listed.
CStringA QuickViewProgramText(const CZelProgram& program) {
    ViewText t;
    char name[17];
    program.GetName(name, sizeof name);
    t.Line("\r\n");
    t.Line("Patch Number: %d\r\n", program.m_header.Id);
    t.Line("Patch Name: %s\r\n", name);
    t.Line("Patch Size: %d\r\n", program.m_header.Length);
    t.Line("Global Flags: 0x%02X\r\n", program.m_globalFlags[0]);
    t.Line("Global Count: %d\r\n", program.m_globalCount);
    t.Line("Layer Count: %d\r\n", program.m_layerCount);
    // Limits the scan to the slots that exist, should the stored count be larger than
    // GLOBAL_SLOTS.
    UINT globals = program.m_globalCount < GLOBAL_SLOTS ? program.m_globalCount : GLOBAL_SLOTS;
    Slots(t, program.GlobalSlots(), globals, 0);
    // An empty layer entry is passed over without renumbering the rest: if the second of three is
    // null, the text shows Layer 1 and Layer 3.
    for (UINT i = 0; i < program.m_layerCount; ++i)
        if (program.m_layers[i]) Layer(t, *program.m_layers[i], static_cast<int>(i + 1));
    return t.Text();
}

// The elements are listed in stored order and numbered from 1. Unlike a modulator's depth bytes,
// the amp adjustment keeps its sign, so -3 prints as -3.
CStringA QuickViewKeymapText(const CZelKeymap& keymap) {
    ViewText t;
    char name[17];
    keymap.GetName(name, sizeof name);
    t.Line("\r\n");
    t.Line("Keymap Number: %d\r\n", keymap.m_header.Id);
    t.Line("Keymap Name: %s\r\n", name);
    t.Line("Keymap Size: %d\r\n", keymap.m_header.Length);
    t.Line("Keymap Element Count: %d\r\n", keymap.m_count);
    t.Line("Keymap Low Key: %d\r\n", keymap.m_lowKey);
    t.Line("Keymap High Key: %d\r\n", keymap.m_highKey);
    for (UINT k = 0; k < keymap.m_count; ++k) {
        const KeymapElement& e = keymap.m_elements[k];
        t.Line("\r\n");
        t.Line("Keymap Element %d \r\n", k + 1);
        t.Line("\tHigh Key:  %d \r\n", e.HighKey);
        t.Line("\tAmp Adj:  %d \r\n", e.AmpAdj);
        t.Line("\tSample Number:  %d \r\n", e.SampleNumber);
    }
    return t.Text();
}

// The lines for the sample file and the linked header appear only when they apply, so the number
// of lines before Sample Start varies.
CStringA QuickViewSampleHdrText(const CZelSampleHdr& header) {
    ViewText t;
    char name[17];
    header.GetName(name, sizeof name);
    t.Line("\r\n");
    t.Line("Sample Header Number: %d\r\n", header.m_header.Id);
    t.Line("Sample Header Name: %s\r\n", name);
    t.Line("Sample Header Size: %d\r\n", header.m_header.Length);
    if (header.IsExternal()) {
        // Zeroed so that the name prints as empty text if the call writes nothing into it.
        char file[261] = {};
        header.GetSampleFileName(file, sizeof file);
        t.Line("Sample Header Sample: %s\r\n", file);
    }
    WORD target = 0;
    if (header.IsAlias(&target)) t.Line("Sample Header Linked to: %d\r\n", target);
    // These offsets go through int to match %d; a value above 0x7FFFFFFF would print as negative.
    t.Line("Sample Start: %d\r\n", static_cast<int>(header.m_sampleStart));
    t.Line("Sample End: %d\r\n", static_cast<int>(header.m_sampleEnd));
    t.Line("Loop Of Sample: %d\r\n", static_cast<int>(header.m_loopStart));
    t.Line("Amplitude Adjust: %d\r\n", header.m_ampAdjust);
    t.Line("Sample Flags: 0x%X\r\n", header.m_flags);
    t.Line("Max Transpose: %d\r\n", static_cast<WORD>(header.m_maxTranspose));
    t.Line("Number Of Envelope Segments: %d\r\n", header.m_segmentCount);
    for (UINT k = 0; k < header.m_segmentCount; ++k) {
        t.Line("\r\n");
        t.Line("Envelope Segment %d\r\n", k + 1);
        t.Line("\tSlope: %d\r\n", header.m_segments[k].Slope);
        t.Line("\tSample Count: %d\r\n", header.m_segments[k].SampleCount);
    }
    // These two slopes are shown as unsigned 16-bit numbers, so -1 prints as 65535, whereas the
    // slopes of the numbered segments above print with their sign.
    t.Line("Envelope Decay Segment Slope %d\r\n", static_cast<WORD>(header.m_decaySlope));
    t.Line("Envelope Release Segment Slope %d\r\n", static_cast<WORD>(header.m_releaseSlope));
    t.Line("\r\n");
    return t.Text();
}
