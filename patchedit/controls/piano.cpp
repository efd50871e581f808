// Drawing the keyboard, laying out the key outlines and playing the key under the mouse.
#include "piano.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace {

// Halves go towards plus infinity, so 2.5 gives 3 and -2.5 gives -2.
int RoundHalfUpInt(double x) {
    return static_cast<int>(floor(x + 0.5));
}

// The white key that each black key follows: C# after C (0), D# after D (1), F# after F (3),
// G# after G (4), A# after A (5).
const int kWhiteIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
const bool kBlack[12] = {false, true,  false, true,  false, false,
                         true,  false, true,  false, true,  false};

// An outline as eight points: the rectangle's corners with the top-left and top-right
// notches (a notch of zero size where there is none), clockwise from the top-left.
void Outline(POINT* p, int left, int top, int right, int bottom, int leftNotchX, int leftNotchY,
             int rightNotchX, int rightNotchY) {
    // The point order is relied on elsewhere: p[4] and p[5] carry the full right, bottom and left
    // edges, p[7].x and p[6].y the left notch, p[2].x and p[3].y the right one. KeyHitTest,
    // KeyPosition and Mouse read these indices directly.
    p[0] = {leftNotchX, top};
    p[1] = {rightNotchX, top};
    p[2] = {rightNotchX, rightNotchY};
    p[3] = {right, rightNotchY};
    p[4] = {right, bottom};
    p[5] = {left, bottom};
    p[6] = {left, leftNotchY};
    p[7] = {leftNotchX, leftNotchY};
}

}  // namespace

VPianoKeyboard::VPianoKeyboard(UINT firstOctave, LONG sound, LONG velocity, LONG channel,
                               HMIDIOUT midiOut, int height, int whiteWidth, LONG labelMode)
    : m_firstOctave(firstOctave),
      m_sound(sound),
      m_velocity(velocity),
      m_channel(channel),
      m_midiOut(midiOut),
      m_soundingKey(-1),
      m_lastKey(-1),
      m_visibleOctaves(0),
      m_labelMode(labelMode) {
    // With m_lastKey at -1, Mouse and KeyHitTest refuse every point until Paint has laid out some
    // keys.
    memset(m_outlines, 0, sizeof m_outlines);
    LONG units = GetDialogBaseUnits();
    double bx = LOWORD(units), by = HIWORD(units);
    m_whiteWidth = RoundHalfUpInt(whiteWidth * bx / 8);
    m_octaveWidth = 7 * m_whiteWidth;
    m_blackWidth = RoundHalfUpInt((whiteWidth - 4) * bx / 8);
    // Centres a black key on the line between two white ones. With a base width of 8 and
    // whiteWidth 12, white keys are 12 pixels wide and black ones 8, so the offset is 8 and C#
    // covers 8 to 16 around the line at 12.
    m_blackOffset = m_whiteWidth - m_blackWidth / 2;
    // The two thirds are cut to a whole unit before scaling: a height of 45 gives 30 units.
    m_blackHeight = RoundHalfUpInt(trunc(height * 0.667) * by / 16);
    m_labelX = RoundHalfUpInt(3 * bx / 8);
    m_labelY = RoundHalfUpInt(16 * by / 16);
    if (labelMode == 1) m_labelY -= RoundHalfUpInt(6 * by / 16);
    LOGFONTA font = {};
    if (labelMode == 1) {
        font.lfHeight = 10;
        strcpy(font.lfFaceName, "Small Fonts");
    } else {
        font.lfHeight = 5;
        font.lfPitchAndFamily = FF_SWISS;
        strcpy(font.lfFaceName, "Helv");
    }
    m_font = CreateFontIndirectA(&font);
}

VPianoKeyboard::~VPianoKeyboard() {
    if (m_font) DeleteObject(m_font);
}

void VPianoKeyboard::Paint(HDC dc, int left, int top, int right, int bottom) {
    // Rounded up so that a partly visible octave counts: 100 pixels with octaves of 84 give 2.
    m_visibleOctaves = m_octaveWidth > 0 ? (right - left + m_octaveWidth - 1) / m_octaveWidth : 0;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, left, top, right, bottom);
    // Separators between the white keys, no further than the 75th white key.
    UINT whiteKeys = m_firstOctave * 7;
    // Key 127 is the 75th white key: ten octaves hold 70 and the last, partial one adds C to G.
    // Starting at octave 10 the count begins at 70, so five separators are drawn.
    for (int x = left + m_whiteWidth; x < right && m_whiteWidth > 0 && whiteKeys < 75;
         x += m_whiteWidth) {
        MoveToEx(dc, x, top, nullptr);
        LineTo(dc, x, bottom);
        ++whiteKeys;
    }
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
    HGDIOBJ oldFont = SelectObject(dc, m_font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    LONG index = 0;
    // The rectangles of the keys laid out, for the notches of the white keys.
    RECT rects[PIANO_MAX_KEYS];
    bool black[PIANO_MAX_KEYS];
    for (LONG o = 0; o < m_visibleOctaves; ++o) {
        int x0 = left + static_cast<int>(o) * 7 * m_whiteWidth;
        for (int n = 0; n < 12 && index < PIANO_MAX_KEYS; ++n) {
            // The index runs over white and black keys alike from the C of the first octave, so
            // key number and index differ by m_firstOctave * 12. KeyNumber depends on this.
            unsigned key = (m_firstOctave + o) * 12 + n;
            int k = kWhiteIndex[n];
            int keyLeft =
                kBlack[n] ? x0 + k * m_whiteWidth + m_blackOffset : x0 + k * m_whiteWidth + 1;
            // Left edges grow with n, so once a key starts past the right edge the rest of the
            // octave does too.
            if (key >= 128 || keyLeft >= right) break;
            if (kBlack[n]) {
                int xb = keyLeft;
                int xr = std::min(xb + m_blackWidth, right);
                // The previous black key left the grey pen selected, so the frame needs the black
                // one again.
                SelectObject(dc, GetStockObject(BLACK_PEN));
                Rectangle(dc, xb, top, xr, top + m_blackHeight);
                // Only the inside of the frame is kept; the outlines below allow for the border
                // pixel.
                rects[index] = {xb + 1, top + 1, xr - 1, top + m_blackHeight - 1};
                SelectObject(dc, grey);
                MoveToEx(dc, xb + 2, top + 1, nullptr);
                LineTo(dc, xb + 2, top + m_blackHeight - 4);
                LineTo(dc, xr - 2, top + m_blackHeight - 4);
            } else {
                rects[index] = {x0 + k * m_whiteWidth + 1, top + 1,
                                std::min(x0 + (k + 1) * m_whiteWidth, right - 1), bottom - 1};
                if (n == 0) {
                    char label[12];
                    int digits =
                        snprintf(label, sizeof label, "%u", m_firstOctave + static_cast<UINT>(o));
                    // Octave 10 has two digits and starts 3 pixels further left to stay in its
                    // key.
                    int x = rects[index].left + m_labelX - (digits == 2 ? 3 : 0) -
                            (m_labelMode == 1 ? 2 : 0);
                    TextOutA(dc, x, bottom - 1 - m_labelY, label, digits);
                }
            }
            black[index] = kBlack[n];
            ++index;
        }
        if (index >= PIANO_MAX_KEYS || (m_firstOctave + o + 1) * 12 >= 128) break;
    }
    m_lastKey = index - 1;
    // The outlines: a white key loses the parts under its black neighbours.
    for (LONG i = 0; i <= m_lastKey; ++i) {
        const RECT& r = rects[i];
        int lx = r.left, ly = r.top, rx = r.right, ry = r.top;
        // Black neighbours sit at i - 1 and i + 1. With the sizes 12 and 8, D spans 13 to 24, C# 9
        // to 15 and D# 21 to 27, so the upper part of D narrows to 16 to 20. E and F have no black
        // key between them and keep a plain edge there. The min and max stop a notch from passing
        // the key's far side.
        if (!black[i]) {
            if (i > 0 && black[i - 1])
                lx = std::min(rects[i - 1].right + 1, r.right), ly = rects[i - 1].bottom + 1;
            if (i < m_lastKey && black[i + 1])
                rx = std::max(rects[i + 1].left - 1, r.left), ry = rects[i + 1].bottom + 1;
        }
        Outline(m_outlines[i], r.left, r.top, r.right, r.bottom, lx, ly, rx, ry);
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // A pen must not be deleted while selected, so this follows the restoring of the old one.
    DeleteObject(grey);
}

// Edges are inclusive, while the notch tests are strict, so neighbouring keys share no point: at
// the sizes above, x = 14 near the top fails for D, whose notch ends at 16, and hits C#.
BOOL VPianoKeyboard::KeyHitTest(int index, int x, int y) const {
    if (index < 0 || index > m_lastKey) return FALSE;
    const POINT* p = m_outlines[index];
    int left = p[5].x, right = p[4].x, top = p[0].y, bottom = p[4].y;
    if (x < left || x > right || y < top || y > bottom) return FALSE;
    if (y < p[6].y && x < p[7].x) return FALSE;  // the top-left notch
    if (y < p[3].y && x > p[2].x) return FALSE;  // the top-right notch
    return TRUE;
}

// An index outside the array leaves both outputs untouched, so callers set them beforehand. Either
// pointer may be null.
void VPianoKeyboard::KeyPosition(int index, int* left, int* right) const {
    if (index < 0 || index >= PIANO_MAX_KEYS) return;
    if (left) *left = m_outlines[index][5].x;
    if (right) *right = m_outlines[index][4].x;
}

// Status goes in the low byte, then key, then velocity: channel 2, key 48 and velocity 90 make
// 0x5A3092. The masks keep channel and velocity from spilling into neighbouring bits.
void VPianoKeyboard::NoteOn(BYTE key) {
    midiOutShortMsg(m_midiOut, static_cast<DWORD>((0x90 | (m_channel & 0x0F)) | key << 8 |
                                                  (m_velocity & 0x7F) << 16));
}

void VPianoKeyboard::NoteOff(BYTE key) {
    midiOutShortMsg(m_midiOut, static_cast<DWORD>((0x80 | (m_channel & 0x0F)) | key << 8));
}

void VPianoKeyboard::Mark(HWND host, LONG index) {
    // The mark is an exclusive-or fill, so drawing it again removes it.
    HDC dc = GetDC(host);
    int oldRop = SetROP2(dc, R2_XORPEN);
    int oldFill = SetPolyFillMode(dc, WINDING);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(GRAY_BRUSH));
    // The raster operation would apply to a pen as well, so the fill is drawn without a border.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, m_outlines[index], 8);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SetPolyFillMode(dc, oldFill);
    SetROP2(dc, oldRop);
    ReleaseDC(host, dc);
}

BOOL VPianoKeyboard::Mouse(HWND host, int x, int y, UINT message) {
    if (m_lastKey < 0) return FALSE;
    int areaLeft = m_outlines[0][5].x, areaTop = m_outlines[0][0].y;
    int areaRight = m_outlines[m_lastKey][4].x, areaBottom = m_outlines[m_lastKey][4].y;
    bool inside = x >= areaLeft && x <= areaRight && y >= areaTop && y <= areaBottom;
    // Outside the keys only a button release ends the note; a move leaves it sounding and marked.
    if (!inside) {
        if (m_soundingKey >= 0 && message == WM_LBUTTONUP) {
            NoteOff(KeyNumber(m_soundingKey));
            Mark(host, m_soundingKey);
            m_soundingKey = -1;
        }
        return FALSE;
    }
    // Moving within the same key must not strike it again.
    if (m_soundingKey >= 0 && message == WM_MOUSEMOVE && KeyHitTest(m_soundingKey, x, y))
        return TRUE;
    // Whatever gets here ends the current key: a release, a new press or a move to another key.
    // Dragging from key 48 to 50 thus sends note-off 48 before note-on 50.
    if (m_soundingKey >= 0) {
        NoteOff(KeyNumber(m_soundingKey));
        Mark(host, m_soundingKey);
        m_soundingKey = -1;
    }
    // The button state is not looked at, so a move passed by the host plays a key even without a
    // press before it.
    if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE) {
        for (LONG i = 0; i <= m_lastKey; ++i) {
            if (!KeyHitTest(i, x, y)) continue;
            Mark(host, i);
            // With m_sound zero the key is still marked and remembered, so m_soundingKey really
            // means the marked key.
            if (m_sound) NoteOn(KeyNumber(i));
            m_soundingKey = i;
            break;
        }
    }
    return TRUE;
}
