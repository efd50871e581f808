// Draws every bitmap and icon that the control library's resource script includes, and the
// INIFILENAME data block, into one folder. The output depends on nothing but this program, so
// the build reproduces it byte for byte.
//   make_images <output folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The sixteen-colour palette (RGB order). The library draws its own pictures only in black,
// dark grey, light grey and white, which its re-colouring maps to the system button colours;
// lamps and LEDs add their signal colours.
struct Rgb {
    uint8_t r, g, b;
};
const Rgb kPalette[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                          {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                          {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
enum : uint8_t {
    K = 0,   // black
    DR = 1,  // dark red
    DG = 2,  // dark green
    DB = 4,  // dark blue
    DC = 6,  // dark cyan
    LG = 7,  // light grey 0xC0C0C0
    DK = 8,  // dark grey 0x808080
    R = 9,   // red
    G = 10,  // green
    B = 12,  // blue
    C = 14,  // cyan
    W = 15,  // white
};

// A picture as palette indices, row 0 at the top.
struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int width, int height, uint8_t fill)
        : w(width), h(height), px(size_t(width * height), fill) {}
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y * w + x)] = c;
    }
    uint8_t Get(int x, int y) const { return px[size_t(y * w + x)]; }
    void Fill(int l, int t, int r, int b, uint8_t c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) Set(x, y, c);
    }
};

std::string g_dir;

void Put16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

void Write(const std::string& name, const std::vector<uint8_t>& data) {
    std::string path = g_dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void InfoHeader(std::vector<uint8_t>& o, int w, int h, int bpp, int colours) {
    Put32(o, 40);
    Put32(o, uint32_t(w));
    Put32(o, uint32_t(h));
    Put16(o, 1);
    Put16(o, uint32_t(bpp));
    Put32(o, 0);
    Put32(o, 0);
    Put32(o, 2835);
    Put32(o, 2835);
    Put32(o, uint32_t(colours));
    Put32(o, 0);
}

// Rows bottom-up, each padded to 32 bits.
void Bits(std::vector<uint8_t>& o, const Canvas& c, int bpp, int rows) {
    int stride = ((c.w * bpp + 31) / 32) * 4;
    for (int y = rows - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(stride), 0);
        for (int x = 0; x < c.w; ++x) {
            uint8_t v = c.Get(x, y);
            if (bpp == 4)
                row[size_t(x / 2)] |= uint8_t(x % 2 ? v : v << 4);
            else if (v)
                row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
        o.insert(o.end(), row.begin(), row.end());
    }
}

void Palette16(std::vector<uint8_t>& o) {
    for (const auto& p : kPalette) {
        o.push_back(p.b);
        o.push_back(p.g);
        o.push_back(p.r);
        o.push_back(0);
    }
}

// A 16-colour .bmp file.
void Bmp4(const std::string& name, const Canvas& c) {
    std::vector<uint8_t> dib;
    InfoHeader(dib, c.w, c.h, 4, 16);
    Palette16(dib);
    Bits(dib, c, 4, c.h);
    std::vector<uint8_t> file;
    Put16(file, 0x4D42);
    Put32(file, uint32_t(14 + dib.size()));
    Put32(file, 0);
    Put32(file, 14 + 40 + 64);
    file.insert(file.end(), dib.begin(), dib.end());
    Write(name, file);
}

// A monochrome .bmp file: 0 is black, 1 is white.
void Bmp1(const std::string& name, const Canvas& c) {
    std::vector<uint8_t> dib;
    InfoHeader(dib, c.w, c.h, 1, 2);
    Put32(dib, 0x000000);
    Put32(dib, 0xFFFFFF);
    Bits(dib, c, 1, c.h);
    std::vector<uint8_t> file;
    Put16(file, 0x4D42);
    Put32(file, uint32_t(14 + dib.size()));
    Put32(file, 0);
    Put32(file, 14 + 40 + 8);
    file.insert(file.end(), dib.begin(), dib.end());
    Write(name, file);
}

// A 32 by 32 16-colour .ico file; `opaque` marks the pixels that show (the rest is
// transparent through the AND mask).
void Ico(const std::string& name, const Canvas& c, const Canvas& opaque) {
    std::vector<uint8_t> img;
    InfoHeader(img, 32, 64, 4, 16);
    Palette16(img);
    Bits(img, c, 4, 32);
    Canvas mask(32, 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) mask.Set(x, y, opaque.Get(x, y) ? 0 : 1);
    Bits(img, mask, 1, 32);
    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, 1);
    file.push_back(32);
    file.push_back(32);
    file.push_back(16);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 4);
    Put32(file, uint32_t(img.size()));
    Put32(file, 6 + 16);
    file.insert(file.end(), img.begin(), img.end());
    Write(name, file);
}

// A raised (or sunken) one-pixel 3-D edge around a rectangle.
void Edge(Canvas& c, int l, int t, int r, int b, bool raised) {
    uint8_t tl = raised ? W : DK, br = raised ? DK : W;
    for (int x = l; x < r; ++x) c.Set(x, t, tl), c.Set(x, b - 1, br);
    for (int y = t; y < b; ++y) c.Set(l, y, tl), c.Set(r - 1, y, br);
    c.Set(r - 1, t, br);
    c.Set(l, b - 1, br);
}

void DarkShadow() {
    Canvas c(8, 8, K);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2) c.Set(x, y, DK);
    Bmp4("dk_shad.bmp", c);
}

// The knob: a round face about the pivot (12, 13), lit from the top left, on light grey.
void Knob() {
    Canvas c(27, 28, LG);
    const double cx = 12, cy = 13;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 27; ++x) {
            double d = std::hypot(x - cx, y - cy);
            if (d > 12.5) continue;
            if (d > 11.5) {
                c.Set(x, y, K);  // outline
            } else if (d > 10.5) {
                c.Set(x, y, (x - cx) + (y - cy) < 0 ? W : DK);  // bevel
            } else {
                c.Set(x, y, LG);  // face; the indicator (radius 9) stays inside it
            }
        }
    Bmp4("knbbmp.bmp", c);
    Canvas dot(4, 4, K);
    dot.Set(0, 0, LG);
    dot.Set(3, 0, LG);
    dot.Set(0, 3, LG);
    dot.Set(3, 3, LG);
    dot.Set(1, 1, DK);
    Bmp4("knbdot.bmp", dot);
}

// The entry field's step buttons: an arrow in a raised (pressed: sunken) box.
void NumTypeButtons() {
    auto make = [](bool up, bool pressed, bool grey) {
        Canvas c(11, 9, LG);
        Edge(c, 0, 0, 11, 9, !pressed);
        int s = pressed ? 1 : 0;
        uint8_t ink = grey ? DK : K;
        for (int i = 0; i < 3; ++i) {
            int y = up ? 3 + i : 5 - i;
            for (int x = 5 - i; x <= 5 + i; ++x) c.Set(x + s, y + s, ink);
        }
        return c;
    };
    Bmp4("upbtn.bmp", make(true, false, false));
    Bmp4("depupbtn.bmp", make(true, true, false));
    Bmp4("dnbtn.bmp", make(false, false, false));
    Bmp4("depdnbtn.bmp", make(false, true, false));
    Bmp4("upgrybtn.bmp", make(true, false, true));
    Bmp4("dngrybtn.bmp", make(false, false, true));
}

// The button edge patterns, read by rows: black pixels take the edge colour.
void ButtonEdges() {
    Canvas top(200, 5, 1), bottom(200, 5, 1);
    for (int x = 0; x < 200; ++x) {
        top.Set(x, 0, 0);
        top.Set(x, 1, 0);
        top.Set(x, 2, x % 2);
        top.Set(x, 3, x % 4 ? 1 : 0);
        bottom.Set(x, 0, (x + 2) % 4 ? 1 : 0);
        bottom.Set(x, 1, (x + 1) % 2);
        bottom.Set(x, 2, 0);
        bottom.Set(x, 3, 0);
        bottom.Set(x, 4, 0);
    }
    Bmp1("pbnborder.bmp", top);
    Bmp1("pbnbottom.bmp", bottom);
}

// The 7 by 7 lamps: a round light on light grey.
void Lamps() {
    auto lamp = [](const char* name, uint8_t ring, uint8_t inside) {
        Canvas c(7, 7, LG);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                int d2 = (x - 3) * (x - 3) + (y - 3) * (y - 3);
                if (d2 <= 10) c.Set(x, y, d2 >= 7 ? ring : inside);
            }
        Bmp4(name, c);
    };
    lamp("bmpgron.bmp", K, G);
    lamp("bmpgroff.bmp", K, DG);
    lamp("bmprdon.bmp", K, R);
    lamp("bmprdoff.bmp", K, DR);
    lamp("bmpbuon.bmp", K, B);
    lamp("bmpbuoff.bmp", K, DB);
    lamp("bmpbkon.bmp", K, K);
    lamp("bmpbkoff.bmp", K, W);
}

// The selector's spin picture: an up arrow above a down arrow, black on white.
void NumSpin() {
    Canvas c(8, 10, 1);
    for (int i = 0; i < 4; ++i)
        for (int x = 3 - i; x <= 4 + i; ++x) {
            c.Set(x, i, 0);
            c.Set(x, 9 - i, 0);
        }
    Bmp1("numbmp.bmp", c);
}

void LedMask() {
    Canvas c(32, 32, 1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) c.Set(x, y, (x + y) % 2);
    Bmp1("lebmask.bmp", c);
}

// Seven-segment figures: segments a (top), b (top right), c (bottom right), d (bottom),
// e (bottom left), f (top left), g (middle), lit in `on`, unlit in `off`, on black.
void Segments(Canvas& c, unsigned lit, uint8_t on, uint8_t off) {
    int w = c.w, h = c.h;
    int t = w >= 13 ? 2 : 1;  // stroke width
    int l = 1, r = w - 2, top = 1, bot = h - 2, mid = h / 2;
    auto seg = [&](int bit, int x0, int y0, int x1, int y1) {
        c.Fill(x0, y0, x1, y1, (lit >> bit) & 1 ? on : off);
    };
    seg(0, l + t, top, r - t + 1, top + t);
    seg(1, r - t + 1, top + t, r + 1, mid);
    seg(2, r - t + 1, mid + 1, r + 1, bot - t + 1);
    seg(3, l + t, bot - t + 1, r - t + 1, bot + 1);
    seg(4, l, mid + 1, l + t, bot - t + 1);
    seg(5, l, top + t, l + t, mid);
    seg(6, l + t, mid - t / 2, r - t + 1, mid - t / 2 + t);
}

void LedDigits() {
    const unsigned kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const unsigned kError = 0x79;  // "E"
    struct Family {
        int base, w, h;
        uint8_t on, off;
        const char* suffix;
    } families[] = {{10, 13, 22, G, DG, ""},
                    {20, 13, 22, R, DR, "_r"},
                    {30, 17, 19, G, DG, "_b"},
                    {40, 8, 14, G, DG, "_sb"}};
    for (const auto& f : families) {
        for (int d = 0; d < 10; ++d) {
            Canvas c(f.w, f.h, K);
            Segments(c, kDigits[d], f.on, f.off);
            Bmp4("led" + std::to_string(f.base + d) + ".bmp", c);
        }
        Canvas off(f.w, f.h, K), err(f.w, f.h, K);
        Segments(off, 0, f.on, f.off);
        Segments(err, kError, f.on, f.off);
        Bmp4(std::string("lenoff") + f.suffix + ".bmp", off);
        Bmp4(std::string("lenerr") + f.suffix + ".bmp", err);
    }
}

// The switch pictures: a raised key (up) and a lit pressed key in each colour (down).
void Switches() {
    Canvas up(17, 15, LG);
    Edge(up, 0, 0, 17, 15, true);
    Edge(up, 1, 1, 16, 14, true);
    Bmp4("swiupbtn.bmp", up);
    auto down = [](const char* name, uint8_t lit) {
        Canvas c(16, 14, LG);
        Edge(c, 0, 0, 16, 14, false);
        c.Fill(2, 2, 14, 12, lit);
        Bmp4(name, c);
    };
    down("redswidnbtn.bmp", R);
    down("greenswidnbtn.bmp", G);
    down("blueswidnbtn.bmp", B);
}

// The slider thumbs: a raised cap of the given size in the icon's top-left corner, with a
// centre line across it (vertical sliders) or along it (horizontal); the focused ones carry
// a black line, the dimmed ones a grey one.
void Thumbs() {
    auto thumb = [](const char* name, int w, int h, bool vertical, uint8_t face, uint8_t line) {
        Canvas c(32, 32, K), opaque(32, 32, 0);
        opaque.Fill(0, 0, w, h, 1);
        c.Fill(0, 0, w, h, face);
        Edge(c, 0, 0, w, h, true);
        Edge(c, 1, 1, w - 1, h - 1, true);
        if (vertical)
            c.Fill(2, h / 2 - 1, w - 2, h / 2 + 1, line);
        else
            c.Fill(w / 2 - 1, 2, w / 2 + 1, h - 2, line);
        Ico(name, c, opaque);
    };
    thumb("hmed.ico", 12, 17, false, LG, DK);
    thumb("hmfocus.ico", 12, 17, false, LG, K);
    thumb("vmed.ico", 23, 32, true, LG, DK);
    thumb("vdim.ico", 23, 32, true, LG, LG);
    thumb("vmfocus.ico", 23, 32, true, LG, K);
    thumb("vsmall.ico", 19, 25, true, LG, DK);
    thumb("vsmdim.ico", 19, 25, true, LG, LG);
    thumb("vsfocus.ico", 19, 25, true, LG, K);
    thumb("vdark.ico", 14, 19, true, DK, K);
}

void IniFileName() {
    std::vector<uint8_t> data(36, 0);
    std::memcpy(data.data(), "qctl.ini", 8);
    Write("inifilename.bin", data);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_images <output folder>\n");
        return 2;
    }
    g_dir = argv[1];
    DarkShadow();
    Knob();
    NumTypeButtons();
    ButtonEdges();
    Lamps();
    NumSpin();
    LedMask();
    LedDigits();
    Switches();
    Thumbs();
    IniFileName();
    return 0;
}
