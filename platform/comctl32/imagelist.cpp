// Image lists: equally sized images kept as 32-bit pixels with a transparency mask, added from
// bitmaps (wide ones cut into several images), from bitmaps with a mask bitmap or a mask
// colour, and from icons; drawn plainly, over a background colour, transparently, as their
// mask, or blended with the selection colour.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "common.h"

// Keeps each image as its own pair of arrays, colours and mask bytes, so the list owns no bitmap
// or device context. A handle is the address of the list itself, and a process-wide set of live
// addresses behind a mutex decides whether a handle is accepted. Adding reads a bitmap into
// COLORREFs, marks the clear pixels from a mask or a key colour, and cuts the strip into images;
// an icon is scaled into a single image. Drawing then decides pixel by pixel whether to skip, fill
// with the background, blend or copy.
struct _IMAGELIST {
    int cx = 0, cy = 0;
    // The ILC_ flags given at creation. Only ILC_MASK changes what happens here: without it, added
    // images are stored fully opaque.
    UINT flags = 0;
    int grow = 4;
    // CLR_NONE means there is no background, and clear pixels are then left undrawn.
    COLORREF background = CLR_NONE;
    // Both arrays hold cx * cy entries in the same order, so one index serves for a pixel and its
    // mask byte.
    struct Image {
        std::vector<COLORREF> pixels;  // cx * cy, row by row from the top
        std::vector<uint8_t> clear;    // 1 where the mask lets the background show
    };
    // The position in this vector is the index callers use, so removing an image renumbers those
    // after it.
    std::vector<Image> images;
};

namespace zel::comctl {

namespace {

// A function-local static is built on first use, so the lock exists however early a list is
// created.
std::mutex& ListsLock() {
    static std::mutex m;
    return m;
}
std::set<HIMAGELIST>& Lists() {
    static std::set<HIMAGELIST> lists;
    return lists;
}

// Looks the address up without reading through it, so asking about a destroyed list does not touch
// freed memory.
bool Valid(HIMAGELIST h) {
    std::lock_guard<std::mutex> g(ListsLock());
    return h && Lists().count(h);
}

// A bitmap's pixels as COLORREFs, top row first; empty when it cannot be read.
std::vector<COLORREF> Pixels(HBITMAP bmp, int* width, int* height) {
    BITMAP bm{};
    if (!bmp || !GetObjectW(bmp, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return {};
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks GetDIBits for rows from the top down, so raw[0] is the top left
    // pixel.
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so width times height DWORDs hold the bitmap exactly.
    std::vector<DWORD> raw(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    HDC screen = GetDC(nullptr);
    int lines = GetDIBits(screen, bmp, 0, bm.bmHeight, raw.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (lines <= 0) return {};
    std::vector<COLORREF> out(raw.size());
    // A DIB pixel has red in its third byte, while a COLORREF has it in the lowest, so the
    // channels are swapped: 0x00FF8000 becomes 0x000080FF.
    for (size_t i = 0; i < raw.size(); ++i)
        out[i] = RGB((raw[i] >> 16) & 0xFF, (raw[i] >> 8) & 0xFF, raw[i] & 0xFF);
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return out;
}

// Cuts a strip of pixels into images of the list's size; `clear` marks the transparent ones.
int AddStrip(HIMAGELIST l, const std::vector<COLORREF>& pixels, const std::vector<uint8_t>& clear,
             int width, int height) {
    // Whole images only: a strip 50 wide in a list of width 16 gives 3 images, and the last 2
    // columns are dropped. Rows below cy are ignored too.
    int count = width / l->cx;
    if (count <= 0 || height < l->cy) return -1;
    // The index of the first new image is the result, even when the strip gives several.
    int first = static_cast<int>(l->images.size());
    bool masked = l->flags & ILC_MASK;
    for (int k = 0; k < count; ++k) {
        _IMAGELIST::Image img;
        img.pixels.resize(static_cast<size_t>(l->cx) * l->cy);
        img.clear.assign(img.pixels.size(), 0);
        for (int y = 0; y < l->cy; ++y)
            for (int x = 0; x < l->cx; ++x) {
                // For a strip 48 wide and images 16 wide, pixel (3, 1) of image 2 is read from 48
                // + 32 + 3 = 83 and stored at 16 + 3 = 19.
                size_t from = static_cast<size_t>(y) * width + k * l->cx + x;
                size_t to = static_cast<size_t>(y) * l->cx + x;
                img.pixels[to] = pixels[from];
                img.clear[to] = masked && !clear.empty() ? clear[from] : 0;
            }
        l->images.push_back(std::move(img));
    }
    return first;
}

// Averages each channel as an int, so a sum of up to 510 fits; halves are cut off, and 255 with 0
// gives 127.
COLORREF Blend(COLORREF a, COLORREF b) {
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
               (GetBValue(a) + GetBValue(b)) / 2);
}

}  // namespace

}  // namespace zel::comctl

using namespace zel::comctl;

extern "C" {

// Positive cx and cy are a rule the other functions build on, since they divide by both. The
// initial count only reserves room; the new list is still empty.
HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
    if (cx <= 0 || cy <= 0 || initial < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* l = new _IMAGELIST();
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    l->grow = std::max(grow, 1);
    l->images.reserve(static_cast<size_t>(initial));
    // The list is entered in the set last, with its fields filled in, because Valid accepts it
    // from this point on.
    std::lock_guard<std::mutex> g(ListsLock());
    Lists().insert(l);
    return l;
}

// Erasing from the set under the lock decides who frees the list: a second call with the same
// handle erases nothing and returns FALSE before reaching the delete.
BOOL WINAPI ImageList_Destroy(HIMAGELIST l) {
    {
        std::lock_guard<std::mutex> g(ListsLock());
        if (!l || !Lists().erase(l)) return FALSE;
    }
    delete l;
    return TRUE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST l) {
    return Valid(l) ? static_cast<int>(l->images.size()) : 0;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST l, int* cx, int* cy) {
    if (!Valid(l) || !cx || !cy) return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

// Returns the index of the first image added, or -1. Without a mask the images are opaque.
int WINAPI ImageList_Add(HIMAGELIST l, HBITMAP image, HBITMAP mask) {
    if (!Valid(l)) return -1;
    int w = 0, h = 0;
    std::vector<COLORREF> pixels = Pixels(image, &w, &h);
    if (pixels.empty()) return -1;
    std::vector<uint8_t> clear;
    if (mask) {
        int mw = 0, mh = 0;
        std::vector<COLORREF> m = Pixels(mask, &mw, &mh);
        // A mask must cover the whole image to be used. One that cannot be read leaves mw and mh
        // at 0, fails this test as well, and the images are added opaque.
        if (mw >= w && mh >= h) {
            // White in the mask is where the background shows.
            clear.resize(pixels.size());
            // The mask may be wider than the image, so its rows are stepped by mw and those of the
            // result by w.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    clear[static_cast<size_t>(y) * w + x] = m[static_cast<size_t>(y) * mw + x] != 0;
        }
    }
    return AddStrip(l, pixels, clear, w, h);
}

int WINAPI ImageList_AddMasked(HIMAGELIST l, HBITMAP image, COLORREF maskColour) {
    if (!Valid(l)) return -1;
    int w = 0, h = 0;
    std::vector<COLORREF> pixels = Pixels(image, &w, &h);
    if (pixels.empty()) return -1;
    std::vector<uint8_t> clear(pixels.size());
    // The colour is compared before the pixel is blackened, and the match must be exact. Without
    // ILC_MASK the pixels keep their colour and AddStrip drops the marks.
    for (size_t i = 0; i < pixels.size(); ++i) {
        clear[i] = pixels[i] == maskColour;
        // The masked pixels of the image itself turn black, as drawing through a mask needs.
        if (clear[i] && (l->flags & ILC_MASK)) pixels[i] = 0;
    }
    return AddStrip(l, pixels, clear, w, h);
}

// An index of -1 appends; any other valid index replaces that image in place, so the remaining
// indexes stay as they were.
int WINAPI ImageList_ReplaceIcon(HIMAGELIST l, int i, HICON icon) {
    if (!Valid(l) || !icon || i < -1 || i >= static_cast<int>(l->images.size())) return -1;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return -1;
    int w = 0, h = 0, mw = 0, mh = 0;
    std::vector<COLORREF> colour = Pixels(info.hbmColor, &w, &h);
    std::vector<COLORREF> mask = Pixels(info.hbmMask, &mw, &mh);
    // GetIconInfo creates both bitmaps for the caller, who must delete them. This comes before the
    // checks below so that an early return does not leak them.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (colour.empty() || mask.empty()) return -1;
    _IMAGELIST::Image img;
    img.pixels.resize(static_cast<size_t>(l->cx) * l->cy);
    img.clear.resize(img.pixels.size());
    // Scaled to the list's size by nearest pixel.
    for (int y = 0; y < l->cy; ++y)
        for (int x = 0; x < l->cx; ++x) {
            // Maps each target pixel back to a source pixel by integer division: from 32 to 16
            // wide, x = 5 reads column 10; from 16 to 32 wide it reads column 2.
            int sx = x * w / l->cx, sy = y * h / l->cy;
            size_t to = static_cast<size_t>(y) * l->cx + x;
            img.pixels[to] = colour[static_cast<size_t>(sy) * w + sx];
            // The mask is scaled by its own width. If it is taller than the colour bitmap, only
            // its top h rows are used.
            int mx = x * mw / l->cx, my = y * std::min(mh, h) / l->cy;
            img.clear[to] = (l->flags & ILC_MASK) && mask[static_cast<size_t>(my) * mw + mx] != 0;
        }
    if (i == -1) {
        l->images.push_back(std::move(img));
        return static_cast<int>(l->images.size()) - 1;
    }
    l->images[i] = std::move(img);
    return i;
}

BOOL WINAPI ImageList_Remove(HIMAGELIST l, int i) {
    if (!Valid(l)) return FALSE;
    // Index -1 empties the list but leaves the handle, size and background in force.
    if (i == -1) {
        l->images.clear();
        return TRUE;
    }
    if (i < 0 || i >= static_cast<int>(l->images.size())) return FALSE;
    // Images after this one move down by one, so indexes a caller has kept for them must be
    // lowered too.
    l->images.erase(l->images.begin() + i);
    return TRUE;
}

// Returns the previous colour. CLR_NONE can mean either a rejected handle or a list that had no
// background.
COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST l, COLORREF colour) {
    if (!Valid(l)) return CLR_NONE;
    COLORREF old = l->background;
    l->background = colour;
    return old;
}

COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST l) {
    return Valid(l) ? l->background : CLR_NONE;
}

BOOL WINAPI ImageList_DrawEx(HIMAGELIST l, int i, HDC hdc, int x, int y, int dx, int dy,
                             COLORREF bk, COLORREF fg, UINT style) {
    if (!Valid(l) || !hdc || i < 0 || i >= static_cast<int>(l->images.size())) return FALSE;
    const _IMAGELIST::Image& img = l->images[i];
    // A size of zero or less means the full image, and a larger one is cut to it, so the loops
    // stay inside the stored arrays.
    int w = dx > 0 ? std::min(dx, l->cx) : l->cx;
    int h = dy > 0 ? std::min(dy, l->cy) : l->cy;
    // CLR_DEFAULT is resolved before the test for CLR_NONE, so a list without a background draws
    // transparently by default.
    if (bk == CLR_DEFAULT) bk = l->background;
    bool transparent = (style & ILD_TRANSPARENT) || bk == CLR_NONE;
    bool blend = style & (ILD_BLEND50 | ILD_BLEND25);
    COLORREF tint = fg == CLR_DEFAULT || fg == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT) : fg;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            size_t at = static_cast<size_t>(row) * l->cx + col;
            bool clear = img.clear[at] != 0;
            // Draws the mask instead of the colours: opaque pixels black, clear ones white, or
            // left alone when drawing transparently.
            if (style & ILD_MASK) {
                if (!clear || !transparent)
                    SetPixelV(hdc, x + col, y + row, clear ? RGB(255, 255, 255) : 0);
                continue;
            }
            COLORREF c;
            if (clear) {
                if (transparent) continue;
                c = bk;
            } else {
                c = img.pixels[at];
                // Blending touches only opaque pixels, and a foreground of CLR_NONE turns it off.
                if (blend && fg != CLR_NONE) c = Blend(c, tint);
            }
            SetPixelV(hdc, x + col, y + row, c);
        }
    return TRUE;
}

BOOL WINAPI ImageList_Draw(HIMAGELIST l, int i, HDC hdc, int x, int y, UINT style) {
    return ImageList_DrawEx(l, i, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

HIMAGELIST WINAPI ImageList_LoadImageW(HINSTANCE instance, LPCWSTR name, int cx, int grow,
                                       COLORREF mask, UINT type, UINT flags) {
    if (type != IMAGE_BITMAP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bmp = static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, flags));
    if (!bmp) return nullptr;
    BITMAP bm{};
    GetObjectW(bmp, sizeof bm, &bm);
    // Without a width the images are taken as square: a 64 by 16 bitmap gives four images of 16 by
    // 16.
    if (cx <= 0) cx = bm.bmHeight;
    UINT listFlags = ILC_COLOR24 | (mask != CLR_NONE ? ILC_MASK : 0);
    // The quotient is the number of images the strip will yield, so the list reserves room for
    // them at once.
    HIMAGELIST l = ImageList_Create(cx, bm.bmHeight, listFlags, bm.bmWidth / std::max(cx, 1), grow);
    int added =
        l ? (mask != CLR_NONE ? ImageList_AddMasked(l, bmp, mask) : ImageList_Add(l, bmp, nullptr))
          : -1;
    // The list holds its own copy of the pixels, so the bitmap is deleted whether or not adding
    // worked.
    DeleteObject(bmp);
    if (added < 0) {
        // A failed creation also arrives here with a null list, which ImageList_Destroy turns away
        // with FALSE.
        ImageList_Destroy(l);
        return nullptr;
    }
    return l;
}

HIMAGELIST WINAPI ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int grow,
                                       COLORREF mask, UINT type, UINT flags) {
    // A resource number travels in the pointer itself and points to no text, so it is passed on
    // unconverted.
    if (IS_INTRESOURCE(name))
        return ImageList_LoadImageW(instance, reinterpret_cast<LPCWSTR>(name), cx, grow, mask, type,
                                    flags);
    int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    // The length of -1 makes n count the terminator too. If conversion fails n is 0, and the
    // minimum of one character leaves an empty name.
    std::u16string wide(static_cast<size_t>(std::max(n, 1)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), n);
    return ImageList_LoadImageW(instance, wide.c_str(), cx, grow, mask, type, flags);
}
}
