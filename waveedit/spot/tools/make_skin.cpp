// Draws every skin image of the editor's tool bar (both layouts: backgrounds, buttons with their
// pressed, latched and disabled looks, level-meter cells, displays, the state indicator, the
// logo and the drag icon), packs each into a BMZ container, and writes the resource lines that
// name them. All images share one colour table whose index 3 is the transparent colour; two of
// them are 4-bit. The output depends only on this program.
//   make_skin <output folder>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bmzwriter.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Indices of the shared colour table.
constexpr uint8_t K = 0;
constexpr uint8_t T = 3;           // transparent (olive)
constexpr uint8_t GREY_BASE = 16;  // 16..47: greys from black to white
constexpr uint8_t AMBER = 48;
constexpr uint8_t LCD_BG = 49;
constexpr uint8_t LCD_FG = 50;
constexpr uint8_t LIT_GREEN = 51;
constexpr uint8_t DIM_GREEN = 52;
constexpr uint8_t LIT_YELLOW = 53;
constexpr uint8_t DIM_YELLOW = 54;
constexpr uint8_t LIT_RED = 55;
constexpr uint8_t DIM_RED = 56;
constexpr uint8_t REC_RED = 57;
constexpr uint8_t BLUE = 58;
constexpr uint8_t PANEL_BLUE = 59;
// The last of the 16 VGA entries, so it can be used in a 4-bit image too; the constants from 16 up
// cannot.
constexpr uint8_t WHITE = 15;
// The level is not clamped: 32 would already give index 48, which is AMBER.
uint8_t Grey(int level) {
    return uint8_t(GREY_BASE + level);
}  // level 0..31

// The first 16 entries double as the whole table of a 4-bit image, so their order matters for both
// depths. Entries above 59 stay black.
std::vector<Rgb> Palette() {
    std::vector<Rgb> p(256, Rgb{0, 0, 0});
    const Rgb vga[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                         {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                         {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                         {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) p[i] = vga[i];
    // Spreads 32 levels over 0..255 with integer division: level 24 gives 24 * 255 / 31 = 197,
    // level 31 gives 255.
    for (int i = 0; i < 32; ++i)
        p[GREY_BASE + i] = {uint8_t(i * 255 / 31), uint8_t(i * 255 / 31), uint8_t(i * 255 / 31)};
    p[AMBER] = {255, 176, 0};
    p[LCD_BG] = {96, 120, 72};
    p[LCD_FG] = {16, 24, 8};
    p[LIT_GREEN] = {40, 230, 40};
    p[DIM_GREEN] = {20, 70, 20};
    p[LIT_YELLOW] = {250, 230, 40};
    p[DIM_YELLOW] = {80, 72, 16};
    p[LIT_RED] = {250, 40, 30};
    p[DIM_RED] = {80, 16, 12};
    p[REC_RED] = {220, 20, 20};
    p[BLUE] = {40, 80, 200};
    p[PANEL_BLUE] = {48, 56, 72};
    return p;
}

// A picture of colour indices, one byte per pixel, rows from the top down. Rectangles include
// their left and top edges and exclude the right and bottom ones.
struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int width, int height, uint8_t fill)
        : w(width), h(height), px(size_t(width * height), fill) {}
    // Drops points outside the picture, so the drawing functions need no clipping of their own.
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y * w + x)] = c;
    }
    void Fill(int l, int t, int r, int b, uint8_t c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) Set(x, y, c);
    }
    // Light goes to the top and left, dark to the bottom and right, which looks raised; swapping
    // the two looks sunken. The columns are drawn after the rows and decide the shared corners:
    // top right is dark, bottom left is light.
    void Frame(int l, int t, int r, int b, uint8_t light, uint8_t dark) {
        for (int x = l; x < r; ++x) Set(x, t, light), Set(x, b - 1, dark);
        for (int y = t; y < b; ++y) Set(l, y, light), Set(r - 1, y, dark);
    }
};

// A 3x5 font for the buttons' labels.
const std::map<char, const char*> kFont = {
    {'A', "010101111101101"}, {'C', "011100100100011"}, {'D', "110101101101110"},
    {'E', "111100110100111"}, {'F', "111100110100100"}, {'H', "101101111101101"},
    {'I', "111010010010111"}, {'L', "100100100100111"}, {'M', "101111111101101"},
    {'N', "110101101101101"}, {'O', "010101101101010"}, {'P', "110101110100100"},
    {'R', "110101110101101"}, {'S', "011100010001110"}, {'T', "111010010010010"},
    {'U', "101101101101111"}, {'V', "101101101101010"}, {'W', "101101111111101"},
    {'X', "101101010101101"}, {'Y', "101101010010010"}, {'B', "110101110101110"},
    {'K', "101101110101101"}, {'G', "011100101101011"},
};

// Each character takes 3 pixels and a gap of 1. One that is missing from the font still advances
// x, so it leaves a blank.
void Text(Canvas& c, int x, int y, const char* s, uint8_t color) {
    for (; *s; ++s, x += 4) {
        auto it = kFont.find(*s);
        if (it == kFont.end()) continue;
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 3; ++k)
                if (it->second[r * 3 + k] == '1') c.Set(x + k, y + r, color);
    }
}

enum class Glyph { Label, Start, Stop, Play, Record, Pause, End, PlayPause };

// Draws around the centre (cx, cy). The label is used only by Glyph::Label, and Record ignores the
// colour given, so it stays red in each look.
void DrawGlyph(Canvas& c, Glyph g, const char* label, int cx, int cy, uint8_t color) {
    switch (g) {
        case Glyph::Label:
            // n letters are 4n - 1 pixels wide. Three letters start at cx - 5 and end at cx + 5,
            // and the five rows run from cy - 2 to cy + 2.
            Text(c, cx - int(std::strlen(label)) * 2 + 1, cy - 2, label, color);
            break;
        case Glyph::Stop:
            c.Fill(cx - 4, cy - 4, cx + 4, cy + 4, color);
            break;
        case Glyph::Play:
        case Glyph::Start:
        case Glyph::End:
            // Eight columns form the triangle and lose a pixel above and below at every second
            // one: 9 pixels high at i = 0, 3 at i = 7. Start runs the columns from right to left,
            // so its tip points left.
            for (int i = 0; i < 8; ++i) {
                int x = g == Glyph::Start ? cx + 3 - i : cx - 3 + i;
                for (int y = cy - 4 + i / 2; y <= cy + 4 - i / 2; ++y) c.Set(x, y, color);
            }
            // The bar covers cx - 5 and cx - 4, meeting the tip at cx - 4; for End the bar begins
            // at cx + 5, next to the tip at cx + 4.
            if (g == Glyph::Start) c.Fill(cx - 5, cy - 4, cx - 3, cy + 5, color);
            if (g == Glyph::End) c.Fill(cx + 5, cy - 4, cx + 7, cy + 5, color);
            break;
        case Glyph::Record:
            for (int y = -4; y <= 4; ++y)
                for (int x = -4; x <= 4; ++x)
                    if (x * x + y * y <= 17) c.Set(cx + x, cy + y, REC_RED);
            break;
        case Glyph::Pause:
            c.Fill(cx - 4, cy - 4, cx - 1, cy + 5, color);
            c.Fill(cx + 1, cy - 4, cx + 4, cy + 5, color);
            break;
        case Glyph::PlayPause:
            // Both signs sit left of the centre, which leaves the right part of the button free
            // for the window that Button cuts there.
            DrawGlyph(c, Glyph::Play, label, cx - 14, cy, color);
            DrawGlyph(c, Glyph::Pause, label, cx - 2, cy, color);
            break;
    }
}

enum class Look { Normal, Pressed, Latched, Disabled };

// A button face: rounded corners left transparent, a bevel, the glyph moved one pixel when
// pressed.
Canvas Button(int w, int h, Glyph g, const char* label, Look look, int windowRight = 0) {
    Canvas c(w, h, T);
    // Normal and disabled buttons share this face; they differ only in the ink of the glyph.
    uint8_t body = look == Look::Pressed ? Grey(17) : look == Look::Latched ? AMBER : Grey(24);
    c.Fill(0, 0, w, h, body);
    for (int k = 0; k < 2; ++k) {  // rounded corners
        // Clears two pixels in the outermost column and one in the next, so each corner loses
        // three: (0, 0), (0, 1) and (1, 0) at the top left.
        for (int j = 0; j < 2 - k; ++j) {
            c.Set(k, j, T), c.Set(w - 1 - k, j, T), c.Set(k, h - 1 - j, T),
                c.Set(w - 1 - k, h - 1 - j, T);
        }
    }
    // Pressed swaps the bevel's bright and dark sides, so the face looks sunken.
    uint8_t light = look == Look::Pressed ? Grey(10) : WHITE,
            dark = look == Look::Pressed ? WHITE : Grey(10);
    // The bevel stops two pixels short of each end, or it would paint over the transparent
    // corners.
    for (int x = 2; x < w - 2; ++x) c.Set(x, 0, light), c.Set(x, h - 1, dark);
    for (int y = 2; y < h - 2; ++y) c.Set(0, y, light), c.Set(w - 1, y, dark);
    int shift = look == Look::Pressed ? 1 : 0;
    uint8_t ink = look == Look::Disabled ? Grey(16) : K;
    DrawGlyph(c, g, label, w / 2 + shift, h / 2 + shift, ink);
    // Has to come after the face and the glyph, which would otherwise cover it. For a 60x20 button
    // and windowRight 16 the hole is x 44..55, y 4..15, in the same place when pressed.
    if (windowRight) c.Fill(w - windowRight, 4, w - 4, h - 4, T);  // shows the indicator below
    return c;
}

Canvas Panel(int w, int h, uint8_t fill) {
    Canvas c(w, h, fill);
    c.Frame(0, 0, w, h, Grey(28), Grey(6));
    return c;
}

// Collects the resource lines and the success of the whole run while images are written one by
// one. The folder must be set before the first Write and must exist already, as it is not created
// here.
struct Writer {
    std::string dir;
    std::vector<Rgb> palette = Palette();
    std::string rc;
    bool ok = true;

    // Builds a complete bitmap file in memory, packs it and saves it as skin<id>.bmz. The depth is
    // 8 or 4. The id forms the file name, so using one twice would overwrite the first image and
    // repeat its resource line.
    void Write(int id, const Canvas& c, int bits = 8) {
        int colors = bits == 8 ? 256 : 16;
        // Rows are padded to a multiple of 4 bytes: 26 pixels at 8 bits take 28 bytes, 6 pixels at
        // 4 bits take 4.
        size_t stride = (size_t(c.w) * bits + 31) / 32 * 4;
        bmz::Bytes dib;
        bmz::Bytes file{'B', 'M'};
        // The pixels start after the two headers and the full table: 14 + 40 + 1024 = 1078 at 8
        // bits, 14 + 40 + 64 = 118 at 4 bits.
        uint32_t offBits = 14 + 40 + uint32_t(colors) * 4;
        bmz::Put32(file, offBits + uint32_t(stride * size_t(c.h)));
        bmz::Put32(file, 0);
        bmz::Put32(file, offBits);
        auto put16 = [&](uint16_t v) {
            file.push_back(uint8_t(v)), file.push_back(uint8_t(v >> 8));
        };
        bmz::Put32(file, 40);
        bmz::Put32(file, uint32_t(c.w));
        bmz::Put32(file, uint32_t(c.h));
        put16(1);
        put16(uint16_t(bits));
        // Compression, image size, two resolutions, colours used and important colours. Zero
        // colours used means the full table for the depth, so the loop below must write 256 or 16
        // entries.
        for (int i = 0; i < 6; ++i) bmz::Put32(file, 0);
        for (int i = 0; i < colors; ++i)
            file.insert(file.end(), {palette[i].b, palette[i].g, palette[i].r, 0});
        // A positive height means that the bottom row comes first in the file.
        for (int y = c.h - 1; y >= 0; --y) {
            bmz::Bytes row(stride, 0);
            for (int x = 0; x < c.w; ++x) {
                uint8_t p = c.px[size_t(y * c.w + x)];
                // At 4 bits the left pixel of a pair goes into the high half. The mask keeps only
                // the low four bits, so a colour above 15 would turn into another one: LIT_GREEN,
                // 51, would become 3 and be transparent.
                if (bits == 8)
                    row[size_t(x)] = p;
                else
                    row[size_t(x / 2)] |= uint8_t(x & 1 ? p & 15 : (p & 15) << 4);
            }
            file.insert(file.end(), row.begin(), row.end());
        }
        bmz::Bytes packed = bmz::Pack(file);
        std::string name = "skin" + std::to_string(id) + ".bmz";
        std::ofstream o(dir + "/" + name, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
        // Once false it stays false, so main can check a single flag after all images.
        ok = ok && !packed.empty() && o.good();
        rc += std::to_string(id) + " BMZ \"" + name + "\"\n";
    }
};

// Needs at least two ids. The toggle flag matters only when there is a third: it chooses the
// latched look over the disabled one.
struct ButtonDef {
    std::vector<int> ids;  // normal, pressed, and latched (toggle) or disabled
    bool toggle;
    Glyph glyph;
    const char* label;
};

void Buttons(Writer& out, int w, int h, const std::vector<ButtonDef>& defs) {
    for (const auto& b : defs) {
        out.Write(b.ids[0], Button(w, h, b.glyph, b.label, Look::Normal));
        out.Write(b.ids[1], Button(w, h, b.glyph, b.label, Look::Pressed));
        if (b.ids.size() > 2)
            out.Write(b.ids[2],
                      Button(w, h, b.glyph, b.label, b.toggle ? Look::Latched : Look::Disabled));
    }
}

// The file, edit and effect buttons: the same labels in both layouts.
std::vector<ButtonDef> EditButtons(const std::vector<std::vector<int>>& ids) {
    // Matched to the ids by position: the third group gets "SAV" in either layout. A list may be
    // shorter than the 21 labels but not longer, and an entry moved in one place must move in the
    // others.
    const char* labels[] = {"NEW", "OPN", "SAV", "CUT", "CPY", "PST", "MIX",
                            "ERS", "DEL", "CRP", "PCB", "UND", "RED", "SCL",
                            "ECH", "REV", "NRM", "FIN", "FOT", "DC",  "MXR"};
    std::vector<ButtonDef> out;
    for (size_t i = 0; i < ids.size(); ++i) out.push_back({ids[i], false, Glyph::Label, labels[i]});
    return out;
}

// The black frame is part of the size, so a cell of 6 shows 4x4 pixels of its colour and one of 5
// shows 3x3.
Canvas Cell(int size, uint8_t color) {
    Canvas c(size, size, color);
    c.Frame(0, 0, size, size, K, K);
    return c;
}

void Standard(Writer& out) {
    Canvas bg = Panel(600, 70, Grey(20));
    // The dark grey comes first here, so the groups look sunken into the raised panel.
    bg.Frame(4, 4, 200, 38, Grey(12), Grey(28));   // transport group
    bg.Frame(4, 40, 596, 67, Grey(12), Grey(28));  // edit row
    out.Write(154, bg);
    Buttons(out, 26, 24,
            {{{157, 158}, false, Glyph::Start, ""},
             {{159, 160}, false, Glyph::Stop, ""},
             {{155, 156, 213}, true, Glyph::Play, ""},
             {{161, 162, 163}, true, Glyph::Record, ""},
             {{164, 165, 214}, true, Glyph::Pause, ""},
             {{166, 167}, false, Glyph::End, ""}});
    Buttons(out, 24, 22,
            EditButtons({{168, 169},      {170, 171},      {173, 174, 254}, {175, 176, 240},
                         {177, 178, 241}, {181, 182, 242}, {179, 180, 243}, {185, 186, 252},
                         {187, 188, 244}, {199, 200, 253}, {183, 184, 256}, {189, 190, 245},
                         {219, 220, 246}, {191, 192, 251}, {193, 194, 261}, {201, 202, 259},
                         {197, 198, 258}, {210, 212, 248}, {238, 239, 249}, {203, 204, 247},
                         {205, 206}}));
    out.Write(216, Panel(150, 28, LCD_BG));
    out.Write(218, Panel(122, 26, K));
    Canvas logo = Panel(60, 26, PANEL_BLUE);
    Text(logo, 8, 4, "KLANG", WHITE);
    for (int x = 4; x < 56; ++x)
        logo.Set(x, 18 + ((x / 3) % 4 == 0 ? -2 : (x / 3) % 4 == 2 ? 2 : 0), AMBER);
    out.Write(217, logo);
    Canvas drag(28, 24, T);  // a page with a wave on it; the rest transparent
    drag.Fill(6, 1, 22, 23, WHITE);
    drag.Frame(6, 1, 22, 23, Grey(8), Grey(8));
    // x % 4 gives heights 10, 12, 14 and 16, a sawtooth that runs three times across the page.
    for (int x = 8; x < 20; ++x) drag.Set(x, 12 + ((x % 4) - 1) * 2, BLUE);
    out.Write(227, drag);
    // The first group of cells is 4-bit: the VGA colours of the table's first 16 entries.
    out.Write(222, Cell(6, 2), 4);
    // Index 10 is the bright green of the VGA entries and 2 above is the dark one. Cells at depth
    // 4 must keep to indices below 16; the ones below use higher indices and so need the default 8
    // bits.
    out.Write(221, Cell(6, 10), 4);
    out.Write(225, Cell(6, DIM_YELLOW));
    out.Write(226, Cell(6, LIT_YELLOW));
    out.Write(223, Cell(6, DIM_RED));
    out.Write(224, Cell(6, LIT_RED));
}

void Compact(Writer& out) {
    Canvas bg = Panel(580, 54, Grey(20));
    bg.Frame(3, 3, 210, 28, Grey(12), Grey(28));
    bg.Frame(3, 28, 576, 52, Grey(12), Grey(28));
    out.Write(300, bg);
    Buttons(out, 28, 20,
            {{{303, 304}, false, Glyph::Start, ""},
             {{305, 306}, false, Glyph::Stop, ""},
             {{307, 308, 309}, true, Glyph::Record, ""},
             {{312, 313}, false, Glyph::End, ""}});
    // The last argument opens the window at the right of both looks. The three state panels below
    // have the same 60x20 size, so a panel placed at the button's position shows its colour
    // through the hole.
    out.Write(399, Button(60, 20, Glyph::PlayPause, "", Look::Normal, 16));
    out.Write(400, Button(60, 20, Glyph::PlayPause, "", Look::Pressed, 16));
    const uint8_t states[3] = {DIM_GREEN, LIT_GREEN, AMBER};  // stopped, playing, paused
    // The ids 396, 397 and 398 follow the order of the states array.
    for (int i = 0; i < 3; ++i) out.Write(396 + i, Panel(60, 20, states[i]));
    Buttons(out, 22, 20,
            EditButtons({{314, 315},      {316, 317},      {318, 319, 387}, {320, 321, 374},
                         {322, 323, 375}, {326, 327, 376}, {324, 325, 377}, {330, 331, 385},
                         {332, 333, 378}, {344, 345, 386}, {328, 329, 388}, {334, 335, 379},
                         {361, 362, 380}, {336, 337, 384}, {338, 339, 391}, {346, 347, 390},
                         {342, 343, 389}, {353, 355, 382}, {372, 373, 383}, {348, 349, 381},
                         {350, 351}}));
    out.Write(358, Panel(82, 20, K));
    out.Write(360, Panel(126, 20, K));
    out.Write(364, Cell(5, DIM_GREEN));
    out.Write(363, Cell(5, LIT_GREEN));
    out.Write(367, Cell(5, DIM_YELLOW));
    out.Write(368, Cell(5, LIT_YELLOW));
    out.Write(365, Cell(5, DIM_RED));
    out.Write(366, Cell(5, LIT_RED));
}

}  // namespace

// Returns 2 for a wrong argument count and 1 when an image or the resource script could not be
// written. A failed image does not stop the others; the exit code reports it at the end.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_skin <output folder>\n");
        return 2;
    }
    Writer out;
    out.dir = argv[1];
    out.rc = "// The tool bar's skin images (drawn and packed at build time).\n";
    Standard(out);
    Compact(out);
    // Written last, because Standard and Compact append a line to the text for each image.
    std::ofstream rc(out.dir + "/skin.rc", std::ios::trunc);
    rc << out.rc;
    return out.ok && rc.good() ? 0 : 1;
}
