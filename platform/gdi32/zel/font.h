// The font table and realised fonts: Windows face names mapped onto the TrueType files found
// in the font folders (or added with AddFontResource), rendered with FreeType at 96 dpi in
// monochrome with hinting, so that metrics and pixels are exact for a given file and size.
#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zel::gdi::font {

// Integer pixel metrics of a realised font, as GetTextMetrics reports them.
struct Metrics {
    LONG height = 0, ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
    LONG aveCharWidth = 0, maxCharWidth = 0, weight = FW_NORMAL;
    BYTE italic = 0, underlined = 0, struckOut = 0, pitchAndFamily = 0, charSet = ANSI_CHARSET;
    // Lines drawn for underlined and struck-out fonts: top row below the cell top, thickness.
    LONG underlineTop = 0, underlineSize = 1, strikeTop = 0, strikeSize = 1;
};

// A rendered glyph: coverage (0 or 255) rows of `width` bytes, its top-left `left` pixels
// right of the pen and `top` pixels above the baseline.
struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

struct SizedFace;

// A LOGFONT resolved to one face at one pixel size.
class Realized {
  public:
    Realized(std::shared_ptr<SizedFace> face, Metrics m, std::u16string name)
        : face_(std::move(face)), metrics_(m), name_(std::move(name)) {}
    const Metrics& metrics() const { return metrics_; }
    // The face name GetTextFace reports: the requested Windows name when it is one we map,
    // otherwise the family actually used.
    const std::u16string& faceName() const { return name_; }
    int Advance(char16_t c) const;
    Glyph Render(char16_t c) const;
    // Only the part of the glyph inside `keep` (pixels right of the pen and below the
    // baseline), so that a glyph of a huge font costs no more than the area it is drawn on.
    Glyph Render(char16_t c, const RECT& keep) const;

  private:
    std::shared_ptr<SizedFace> face_;
    Metrics metrics_;
    std::u16string name_;
};

// The font that a LOGFONT maps to; null when no font file could be found at all.
std::shared_ptr<const Realized> Realize(const LOGFONTW& lf);

// The family a LOGFONT face name resolves to, for tests of the name mapping.
ZEL_API std::u16string ResolvedFamily(const LOGFONTW& lf);

// Font files added at run time, by host path. AddFile returns the number of faces added
// (0 when the file is not a font); a file added twice must be removed twice.
int AddFile(const std::filesystem::path& host);
bool RemoveFile(const std::filesystem::path& host);
// Whether a host file is a font FreeType can open (for CreateScalableFontResource).
bool IsFontFile(const std::filesystem::path& host);

}  // namespace zel::gdi::font
