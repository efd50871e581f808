// The font table: TrueType faces found in the font folders plus those added at run time, the
// mapping of Windows face names onto them, and fonts realised at a pixel size with FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <system_error>

#include "zel/font.h"
#include "zel/text.h"

namespace zel::gdi::font {

namespace {

// FreeType objects are not thread-safe; every use goes through this lock.
std::recursive_mutex g_lock;
// Stays null until InitLibrary succeeds. The functions that open faces check for that first, and
// the handle is then kept for the life of the process.
FT_Library g_lib = nullptr;

// Sole owner of an open FreeType face. Entries and SizedFace objects share it through shared_ptr,
// so the face closes only when the last of them lets go.
struct FaceFile {
    FT_Face face = nullptr;
    ~FaceFile() {
        if (face) FT_Done_Face(face);
    }
};

// One face that can be chosen, described by what ReadFile saw when it opened the file briefly. The
// face is closed again after that, so a large font folder does not keep every file open.
struct Entry {
    std::string path;  // host path
    long index = 0;
    std::u16string family;
    std::u16string familyKey;  // upper-cased
    bool italic = false, fixed = false;
    // Width class 5 is the normal width in the OS/2 scale. PickStyle measures distance from it, so
    // a face without that table counts as normal.
    int weight = FW_NORMAL, widthClass = 5;
    BYTE ffBits = FF_SWISS;
    bool added = false;
    std::shared_ptr<FaceFile> file;  // opened on first use
};

struct Table {
    bool scanned = false;
    std::vector<Entry> entries;          // added fonts first, so they win over packaged ones
    std::map<std::string, int> addRefs;  // added host path -> times added
    // Keyed by path, face index, horizontal and vertical pixels per em. LOGFONTs that differ only
    // in underline, for example, share one SizedFace and its glyph caches.
    std::map<std::tuple<std::string, long, int, int>, std::shared_ptr<SizedFace>> sized;
    // Fonts realised before, by LOGFONT; cleared whenever the set of faces changes.
    std::unordered_map<std::string, std::shared_ptr<const Realized>> realized;
};

// The LOGFONT fields that choose a font, with the face name up to its terminator.
std::string RealizeKey(const LOGFONTW& lf) {
    // The fields before the face name are compared as raw bytes. The name is appended separately
    // because whatever lies after its terminator would otherwise give equal requests different
    // keys.
    std::string key(reinterpret_cast<const char*>(&lf), offsetof(LOGFONTW, lfFaceName));
    size_t n = zel::text::WideLength(lf.lfFaceName);
    key.append(reinterpret_cast<const char*>(lf.lfFaceName), n * sizeof(WCHAR));
    return key;
}

// Callers hold g_lock while they use the returned table, since its maps and entries have no
// locking of their own.
Table& table() {
    static Table* t = new Table;  // lives for the process; faces may outlive static teardown
    return *t;
}

bool InitLibrary() {
    // A failed start leaves the handle null, so the next call tries again. Call with g_lock held.
    if (!g_lib && FT_Init_FreeType(&g_lib) != 0) g_lib = nullptr;
    return g_lib != nullptr;
}

std::u16string Upper(std::u16string_view s) {
    return zel::text::FoldUpper(s);
}

// Reads the faces of one file into entries; returns how many.
int ReadFile(const std::string& path, bool added, std::vector<Entry>& out) {
    FT_Face face = nullptr;
    // Index -1 opens no particular face; it only tests the format and fills in num_faces, which is
    // above 1 for a collection.
    if (FT_New_Face(g_lib, path.c_str(), -1, &face) != 0) return 0;
    long count = face->num_faces;
    FT_Done_Face(face);
    int n = 0;
    for (long i = 0; i < count; ++i) {
        // A face that fails to open is skipped, and the others in the collection are still read.
        if (FT_New_Face(g_lib, path.c_str(), i, &face) != 0) continue;
        // Bitmap-only faces are left out because realising sets arbitrary pixel sizes, and a face
        // without a family name could never be matched.
        if (FT_IS_SCALABLE(face) && face->family_name) {
            Entry e;
            e.path = path;
            e.index = i;
            e.family = zel::text::Utf8ToWide(face->family_name);
            e.familyKey = Upper(e.family);
            e.italic = face->style_flags & FT_STYLE_FLAG_ITALIC;
            e.fixed = FT_IS_FIXED_WIDTH(face);
            e.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
            // FreeType reports version 0xFFFF when the font has no OS/2 table. Weight then comes
            // from the bold flag alone.
            if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
                os2 && os2->version != 0xFFFF) {
                // A weight outside 100 to 900 is ignored and the value from the style flag stays.
                // A table saying 5 on a bold face still yields FW_BOLD.
                if (os2->usWeightClass >= 100 && os2->usWeightClass <= 900)
                    e.weight = os2->usWeightClass;
                e.widthClass = os2->usWidthClass;
            }
            // The family bits come from the pitch and then the name. Fixed pitch is tested first,
            // and SANS has to be excluded because "SANS SERIF" also contains SERIF. "DEJAVU SERIF"
            // becomes FF_ROMAN; a name with neither word becomes FF_SWISS.
            std::u16string key = e.familyKey;
            if (e.fixed)
                e.ffBits = FF_MODERN;
            else if (key.find(u"SERIF") != std::u16string::npos &&
                     key.find(u"SANS") == std::u16string::npos)
                e.ffBits = FF_ROMAN;
            else
                e.ffBits = FF_SWISS;
            e.added = added;
            out.push_back(std::move(e));
            ++n;
        }
        FT_Done_Face(face);
    }
    return n;
}

// The packaged font folders, or the ':'-separated list in ZEL_FONT_PATH.
void Scan(Table& t) {
    if (t.scanned) return;
    // Set before the work, so folders that are missing or hold no fonts are not walked again on
    // each request.
    t.scanned = true;
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("ZEL_FONT_PATH"); env && *env) {
        std::string s(env);
        // Empty items are dropped: "/a::/b" gives /a and /b. At the last item b becomes size + 1,
        // which ends the loop.
        for (size_t b = 0; b <= s.size();) {
            size_t e = s.find(':', b);
            if (e == std::string::npos) e = s.size();
            if (e > b) dirs.push_back(s.substr(b, e - b));
            b = e + 1;
        }
    } else {
        dirs = {"/usr/share/fonts/truetype"};
    }
    for (const auto& d : dirs) {
        std::vector<std::string> files;
        std::error_code ec;
        // The error_code overloads keep a missing or unreadable folder from throwing; the walk of
        // that folder just stops and the next one is tried.
        for (auto it = std::filesystem::recursive_directory_iterator(d, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") files.push_back(it->path());
        }
        // Directory order is unspecified and PickStyle keeps the first of equal scores. Sorting is
        // per folder, so an earlier folder still wins over a later one.
        std::sort(files.begin(), files.end());  // deterministic choice among equal families
        for (const auto& f : files) ReadFile(f, false, t.entries);
    }
}

enum class Kind { Sans, Serif, Mono };

// Windows face names and the kind of face that stands in for them.
const std::map<std::u16string, Kind>& Aliases() {
    // Keys must be upper case, since Find looks them up with the folded name.
    static const std::map<std::u16string, Kind> m = {
        {u"MS SANS SERIF", Kind::Sans},  {u"MS SHELL DLG", Kind::Sans},
        {u"MS SHELL DLG 2", Kind::Sans}, {u"HELV", Kind::Sans},
        {u"SYSTEM", Kind::Sans},         {u"SMALL FONTS", Kind::Sans},
        {u"ARIAL", Kind::Sans},          {u"TAHOMA", Kind::Sans},
        {u"VERDANA", Kind::Sans},        {u"TIMES NEW ROMAN", Kind::Serif},
        {u"MS SERIF", Kind::Serif},      {u"TMS RMN", Kind::Serif},
        {u"TIMES", Kind::Serif},         {u"COURIER NEW", Kind::Mono},
        {u"COURIER", Kind::Mono},        {u"FIXEDSYS", Kind::Mono},
        {u"TERMINAL", Kind::Mono},
    };
    return m;
}

// Packaged families for each kind, best first (the first are metric-compatible with the
// Windows core fonts).
const std::vector<std::u16string>& Candidates(Kind k) {
    static const std::vector<std::u16string> sans = {u"LIBERATION SANS", u"DEJAVU SANS"};
    static const std::vector<std::u16string> serif = {u"LIBERATION SERIF", u"DEJAVU SERIF"};
    static const std::vector<std::u16string> mono = {u"LIBERATION MONO", u"DEJAVU SANS MONO"};
    return k == Kind::Serif ? serif : k == Kind::Mono ? mono : sans;
}

// The best style of a family for the requested weight and slant; null if no such family.
Entry* PickStyle(Table& t, const std::u16string& key, int weight, bool italic) {
    Entry* best = nullptr;
    long bestScore = 0;
    for (auto& e : t.entries) {
        if (e.familyKey != key) continue;
        long score = (e.italic != italic) * 10000L + std::abs(e.weight - weight) +
                     std::abs(e.widthClass - 5) * 1000L;
        // The strict comparison keeps the earliest entry on a tie. This is what makes the order of
        // the entries, with added fonts in front, decide between equals.
        if (!best || score < bestScore) best = &e, bestScore = score;
    }
    return best;
}

// The entry points into Table::entries, so it is valid only under the lock and until that vector
// changes. The name is what the font reports as its face, which may differ from the entry's
// family.
struct Match {
    Entry* entry = nullptr;
    std::u16string name;
};

// Tries an installed family of that name, then the alias table, then the pitch and family bits,
// then any face. The entry is null only when no face is installed at all.
Match Find(Table& t, const LOGFONTW& lf) {
    Scan(t);
    int weight = lf.lfWeight <= 0 ? FW_NORMAL : int(lf.lfWeight);
    bool italic = lf.lfItalic != 0;
    std::u16string requested(lf.lfFaceName, zel::text::WideLength(lf.lfFaceName));
    std::u16string key = Upper(requested);
    if (!key.empty()) {
        if (Entry* e = PickStyle(t, key, weight, italic)) return {e, e->family};
    }
    Kind kind = Kind::Sans;
    bool alias = false;
    // An aliased name is kept as asked: "Arial" without such a family may use Liberation Sans yet
    // still report "Arial". An unknown name reports the family really used. An empty name is no
    // alias and goes straight to the pitch bits.
    if (auto it = Aliases().find(key); it != Aliases().end()) {
        kind = it->second, alias = true;
    } else {
        // The high four bits hold the family and the low two the pitch. Fixed pitch outweighs the
        // family, so FIXED_PITCH with FF_ROMAN gives Mono.
        BYTE family = lf.lfPitchAndFamily & 0xF0;
        if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN)
            kind = Kind::Mono;
        else if (family == FF_ROMAN)
            kind = Kind::Serif;
    }
    for (const auto& c : Candidates(kind))
        if (Entry* e = PickStyle(t, c, weight, italic)) return {e, alias ? requested : e->family};
    // Nothing of that kind is installed: any face at all.
    if (!t.entries.empty()) {
        Entry* e = PickStyle(t, t.entries.front().familyKey, weight, italic);
        return {e, alias ? requested : e->family};
    }
    return {};
}

}  // namespace

// One face at one pixel size, shared by the fonts realised at that size. It holds the FaceFile
// too, so the face outlives removal from the table. The caches are mutable because they fill
// during const calls, under g_lock.
struct SizedFace {
    std::shared_ptr<FaceFile> file;
    FT_Size size = nullptr;
    // Advances and rendered glyphs of this face at this size, by character: a glyph is
    // loaded, hinted and rasterised once.
    mutable std::unordered_map<char16_t, int> advances;
    mutable std::unordered_map<char16_t, std::unique_ptr<const Glyph>> glyphs;
    // The same for the first 256 characters, by index, so that usual text costs no hashing:
    // an advance of -1 and a null glyph are not looked up yet.
    mutable std::array<int, 256> latinAdvances = MakeUnknown();
    // Borrowed pointers into glyphs, which owns them. Each Glyph is a separate allocation, so
    // growth of the map does not move it.
    mutable std::array<const Glyph*, 256> latinGlyphs{};
    static std::array<int, 256> MakeUnknown() {
        std::array<int, 256> a;
        a.fill(-1);
        return a;
    }
    ~SizedFace() {
        // The lock must be recursive: clearing the table's maps under g_lock can destroy the last
        // reference and arrive here on the same thread. The size is released in the body, before
        // the file member, because closing the face would free its sizes as well.
        std::lock_guard lock(g_lock);
        if (size) FT_Done_Size(size);
    }
    // All sizes of a file share one FT_Face, which has a single active size. This must succeed
    // before each load, or the glyph would come out at whichever size was used last.
    bool Activate() const { return FT_Activate_Size(size) == 0; }
};

namespace {
std::shared_ptr<const Realized> RealizeNew(Table& t, const LOGFONTW& lf);
}  // namespace

std::shared_ptr<const Realized> Realize(const LOGFONTW& lf) {
    std::lock_guard lock(g_lock);
    if (!InitLibrary()) return nullptr;
    Table& t = table();
    std::string key = RealizeKey(lf);
    // Equal requests get the same object back. Failures are not stored, so they are attempted anew
    // each time.
    if (auto it = t.realized.find(key); it != t.realized.end()) return it->second;
    auto font = RealizeNew(t, lf);
    if (font) {
        // Clearing drops only the table's references; fonts that callers still hold stay usable,
        // and the sized faces remain in their own map.
        if (t.realized.size() >= 256) t.realized.clear();  // a bound for programs that vary sizes
        t.realized.emplace(std::move(key), font);
    }
    return font;
}

namespace {

// Turns a request into a face, a scale and metrics. Measures are gathered in font units first and
// multiplied by pixels per unit later. Needs g_lock held and the library started.
std::shared_ptr<const Realized> RealizeNew(Table& t, const LOGFONTW& lf) {
    Match m = Find(t, lf);
    if (!m.entry) return nullptr;
    Entry& e = *m.entry;
    if (!e.file) {
        auto f = std::make_shared<FaceFile>();
        if (FT_New_Face(g_lib, e.path.c_str(), e.index, &f->face) != 0) return nullptr;
        // Stored only after the open succeeds, so a failed file leaves the entry unopened and can
        // be tried again.
        e.file = f;
    }
    FT_Face face = e.file->face;
    // The fallback of 2048 keeps the divisions by units below from dividing by zero.
    const double units = face->units_per_EM ? face->units_per_EM : 2048;
    // FreeType gives the descender as a negative number below the baseline, while the code here
    // works with positive descents.
    double winA = face->ascender, winD = -face->descender;
    double avg = face->max_advance_width / 2.0, gap = 0, hheaSpan = winA + winD;
    double strikePos = units * 0.26, strikeSize = units * 0.05;
    if (auto* hh = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
        hheaSpan = hh->Ascender - hh->Descender;
        gap = hh->Line_Gap;
    }
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
        if (os2->usWinAscent + os2->usWinDescent > 0)
            winA = os2->usWinAscent, winD = os2->usWinDescent;
        if (os2->xAvgCharWidth > 0) avg = os2->xAvgCharWidth;
        // Position is trusted only along with a positive size, so both come from the table or both
        // stay at the defaults.
        if (os2->yStrikeoutSize > 0) strikePos = os2->yStrikeoutPosition;
        if (os2->yStrikeoutSize > 0) strikeSize = os2->yStrikeoutSize;
    }
    // Guarantees a positive sum, which the cell-height case divides by.
    if (winA + winD <= 0) winA = units * 0.8, winD = units * 0.2;

    // A negative height is the em (character) height, a positive one the cell height; zero
    // asks for the default cell height.
    Metrics mt;
    LONG h = lf.lfHeight == 0 ? 16 : lf.lfHeight;
    double scale;
    // With 2048 units, winA 1854 and winD 434, a height of -16 gives ascent 14, descent 3 and a
    // 17-pixel cell at 16 ppem. A height of 16 gives ascent 13, descent 3 and 14 ppem.
    if (h < 0) {
        int ppem = std::max<LONG>(1, -h);
        scale = ppem / units;
        mt.ascent = std::lround(winA * scale);
        mt.descent = std::lround(winD * scale);
    } else {
        scale = h / (winA + winD);
        mt.ascent = std::lround(winA * scale);
        // Descent takes what is left instead of being rounded by itself, so the cell comes to the
        // requested height exactly.
        mt.descent = std::max<LONG>(0, h - mt.ascent);
    }
    int ppem = std::max(1, int(std::lround(units * scale)));
    int xppem = ppem;
    // A positive width stretches horizontally until the average character has that width: width 10
    // with avg 1024 of 2048 units gives 20. Zero or negative widths keep the face's own
    // proportions.
    if (lf.lfWidth > 0) xppem = std::max(1, int(std::lround(lf.lfWidth * units / avg)));
    double scaleX = xppem / units;

    auto key = std::make_tuple(e.path, e.index, xppem, ppem);
    // The reference names a slot that stays null if a step below fails, and the null test then
    // makes a later request build it again.
    auto& sized = t.sized[key];
    if (!sized) {
        auto s = std::make_shared<SizedFace>();
        s->file = e.file;
        if (FT_New_Size(face, &s->size) != 0) return nullptr;
        // FT_Set_Pixel_Sizes acts on the active size, so the new one has to be activated first or
        // another font's size would be changed.
        if (!s->Activate() || FT_Set_Pixel_Sizes(face, FT_UInt(xppem), FT_UInt(ppem)) != 0)
            return nullptr;
        sized = s;
    }

    mt.height = mt.ascent + mt.descent;
    mt.internalLeading = std::max<LONG>(0, mt.height - ppem);
    // The part of the hhea line spacing that the cell does not already cover. If the hhea span
    // equals winA + winD and the gap is 67 units, a scale of 1/128 gives 0.52, rounded to 1.
    mt.externalLeading = std::max<LONG>(0, std::lround((hheaSpan + gap - winA - winD) * scale));
    mt.aveCharWidth = std::max<LONG>(1, std::lround(avg * scaleX));
    mt.maxCharWidth = std::max<LONG>(1, std::lround(face->max_advance_width * scaleX));
    // Weight and slant report the request, not the chosen face; only an unspecified weight is
    // taken from the entry.
    mt.weight = lf.lfWeight <= 0 ? e.weight : lf.lfWeight;
    mt.italic = lf.lfItalic ? 1 : 0;
    mt.underlined = lf.lfUnderline ? 1 : 0;
    mt.struckOut = lf.lfStrikeOut ? 1 : 0;
    mt.charSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
    // TMPF_FIXED_PITCH is inverted in Windows: the bit set means variable pitch, hence 0 for fixed
    // faces.
    mt.pitchAndFamily =
        BYTE(e.ffBits | TMPF_TRUETYPE | TMPF_VECTOR | (e.fixed ? 0 : TMPF_FIXED_PITCH));
    mt.underlineSize = std::max<LONG>(1, std::lround(face->underline_thickness * scale));
    mt.underlineTop = mt.ascent + std::max<LONG>(1, std::lround(-face->underline_position * scale));
    // Moves a low underline up so that its bottom edge stays inside the cell, where drawing and
    // invalidation by cell height would reach it.
    mt.underlineTop = std::min(mt.underlineTop, mt.height - mt.underlineSize);
    mt.strikeSize = std::max<LONG>(1, std::lround(strikeSize * scale));
    mt.strikeTop = mt.ascent - std::lround(strikePos * scale);
    return std::make_shared<Realized>(sized, mt, m.name);
}

}  // namespace

int Realized::Advance(char16_t c) const {
    std::lock_guard lock(g_lock);
    return AdvanceLocked(c);
}

// Looks in the array, then the map, then asks FreeType. Callers hold g_lock, because loading
// overwrites the face's single glyph slot.
int Realized::AdvanceLocked(char16_t c) const {
    if (c < 256 && face_->latinAdvances[c] >= 0) return face_->latinAdvances[c];
    if (auto it = face_->advances.find(c); it != face_->advances.end()) return it->second;
    int adv = 0;
    FT_Face face = face_->file->face;
    // Advances are in 1/64 pixel, and adding 32 rounds to nearest: 490 is 7.66 pixels and gives 8.
    // The mono target matches the one used for rendering, so spacing agrees with the hinted
    // shapes.
    if (face_->Activate() && FT_Load_Char(face, c, FT_LOAD_TARGET_MONO) == 0)
        adv = int((face->glyph->advance.x + 32) >> 6);
    // A failed load is remembered as 0, unlike a failed render, which is not kept.
    face_->advances[c] = adv;
    // A negative advance must not enter the array, where it would read as unknown; the map still
    // serves it.
    if (c < 256 && adv >= 0) face_->latinAdvances[c] = adv;
    return adv;
}

// Takes the lock once for the whole string. The caller provides room for s.size() values.
void Realized::Advances(std::u16string_view s, int* out) const {
    std::lock_guard lock(g_lock);
    for (size_t i = 0; i < s.size(); ++i) out[i] = AdvanceLocked(s[i]);
}

// Returned pointers belong to the SizedFace, except for the static empty glyph, so they are good
// for as long as the font is held. Call with g_lock held.
const Glyph* Realized::RenderLocked(char16_t c) const {
    static const Glyph kNone;  // what a character FreeType cannot render draws
    if (c < 256 && face_->latinGlyphs[c]) return face_->latinGlyphs[c];
    // Inserts a null slot if the character is new. Nothing else is inserted before it is filled,
    // and the failure path erases it without touching the reference again.
    auto& kept = face_->glyphs[c];
    if (kept) {
        if (c < 256) face_->latinGlyphs[c] = kept.get();
        return kept.get();
    }
    auto g = std::make_unique<Glyph>();
    FT_Face face = face_->file->face;
    if (!face_->Activate() ||
        FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
        face_->glyphs.erase(c);  // not kept: a later call tries again
        return &kNone;
    }
    const FT_Bitmap& b = face->glyph->bitmap;
    g->left = face->glyph->bitmap_left;
    g->top = face->glyph->bitmap_top;
    g->width = int(b.width);
    g->rows = int(b.rows);
    g->coverage.assign(size_t(g->width) * size_t(g->rows), 0);
    // Glyphs up to 32 pixels wide also get one 32-bit word per row, with bit 0 as the leftmost
    // pixel.
    if (g->width <= 32) g->bits.assign(size_t(g->rows), 0);
    for (int y = 0; y < g->rows; ++y) {
        const unsigned char* row = b.buffer + std::ptrdiff_t(y) * b.pitch;
        for (int x = 0; x < g->width; ++x) {
            // Mono rows are packed with the leftmost pixel in the top bit: x = 10 is byte 1,
            // shifted right by 5. Other bitmaps are read as a byte per pixel and cut at half
            // intensity.
            bool on = b.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                                         : row[x] >= 128;
            if (!on) continue;
            g->coverage[size_t(y) * g->width + x] = 255;
            if (g->width <= 32) g->bits[size_t(y)] |= 1u << x;
        }
    }
    kept = std::move(g);
    if (c < 256) face_->latinGlyphs[c] = kept.get();
    return kept.get();
}

void Realized::Render(std::u16string_view s, std::vector<const Glyph*>* out) const {
    std::lock_guard lock(g_lock);
    out->resize(s.size());
    for (size_t i = 0; i < s.size(); ++i) (*out)[i] = RenderLocked(s[i]);
}

// Returns a copy, which stays valid without the font.
Glyph Realized::Render(char16_t c) const {
    std::lock_guard lock(g_lock);
    return *RenderLocked(c);
}

// The keep rectangle is relative to the pen on the baseline, with y growing downward, while
// Glyph::top grows upward; hence the sign changes between top and kt. An empty overlap gives an
// empty glyph.
Glyph Realized::Render(char16_t c, const RECT& keep) const {
    {
        std::lock_guard lock(g_lock);
        FT_Face face = face_->file->face;
        // Loads without FT_LOAD_RENDER, so a huge glyph's full bitmap is never allocated just to
        // find its box.
        if (!face_->Activate() ||
            FT_Load_Char(face, c, FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
            return {};
        FT_GlyphSlot slot = face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // The pixel box the renderer would fill, in pixels right of the pen and below the
            // baseline, and the part of it that is kept.
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            // The box is in 1/64 pixel and is widened to whole pixels: xMin -70 gives -2 and xMax
            // 70 gives 2. The y axis is flipped, so yMax 130 gives a top of -3.
            int64_t left = box.xMin >> 6, right = (box.xMax + 63) >> 6;
            int64_t top = -((box.yMax + 63) >> 6), bottom = -(box.yMin >> 6);
            int64_t kl = std::max<int64_t>(left, keep.left),
                    kr = std::min<int64_t>(right, keep.right);
            int64_t kt = std::max<int64_t>(top, keep.top),
                    kb = std::min<int64_t>(bottom, keep.bottom);
            if (kl >= kr || kt >= kb) return {};
            // Glyphs of usual sizes are rendered whole and cut below, exactly as unclipped
            // text is; only a huge one is rasterised into just its kept part.
            const int64_t kHuge = 1 << 20;  // pixels
            if ((right - left) * (bottom - top) > kHuge &&
                (kl != left || kr != right || kt != top || kb != bottom)) {
                Glyph g;
                g.left = int(kl);
                g.top = int(-kt);
                g.width = int(kr - kl);
                g.rows = int(kb - kt);
                FT_Bitmap b{};
                b.width = unsigned(g.width);
                b.rows = unsigned(g.rows);
                // Rows are packed bits rounded up to whole bytes, so width 10 needs 2. A positive
                // pitch puts the top row first.
                b.pitch = (g.width + 7) / 8;
                b.pixel_mode = FT_PIXEL_MODE_MONO;
                b.num_grays = 2;
                std::vector<unsigned char> bits(size_t(b.pitch) * b.rows, 0);
                b.buffer = bits.data();
                // Moves the kept box's bottom-left corner to the bitmap's origin.
                FT_Outline_Translate(&slot->outline, -FT_Pos(kl) * 64, FT_Pos(kb) * 64);
                if (FT_Outline_Get_Bitmap(g_lib, &slot->outline, &b) != 0) return {};
                g.coverage.assign(size_t(g.width) * size_t(g.rows), 0);
                for (int y = 0; y < g.rows; ++y) {
                    const unsigned char* row = bits.data() + size_t(y) * size_t(b.pitch);
                    for (int x = 0; x < g.width; ++x)
                        if ((row[x >> 3] >> (7 - (x & 7))) & 1)
                            g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = 255;
                }
                return g;
            }
        }
    }
    // The whole glyph is kept (or it is not an outline): render it as usual and cut it.
    Glyph whole = Render(c);
    int kl = std::max<int>(whole.left, keep.left),
        kr = std::min<int>(whole.left + whole.width, keep.right);
    int kt = std::max<int>(-whole.top, keep.top),
        kb = std::min<int>(whole.rows - whole.top, keep.bottom);
    if (kl >= kr || kt >= kb) return {};
    // Nothing is cut off, so the glyph is returned as it is, row words included.
    if (kl == whole.left && kr == whole.left + whole.width && kt == -whole.top &&
        kb == whole.rows - whole.top)
        return whole;
    // Only coverage is copied for a cut glyph; the row words are not filled in.
    Glyph g;
    g.left = kl;
    g.top = -kt;
    g.width = kr - kl;
    g.rows = kb - kt;
    g.coverage.resize(size_t(g.width) * size_t(g.rows));
    for (int y = 0; y < g.rows; ++y)
        memcpy(g.coverage.data() + size_t(y) * size_t(g.width),
               whole.coverage.data() + size_t(y + kt + whole.top) * size_t(whole.width) +
                   size_t(kl - whole.left),
               size_t(g.width));
    return g;
}

// Gives the family of the face really used, even for an aliased name, where the realised font
// reports the requested one.
std::u16string ResolvedFamily(const LOGFONTW& lf) {
    std::lock_guard lock(g_lock);
    if (!InitLibrary()) return {};
    Match m = Find(table(), lf);
    return m.entry ? m.entry->family : std::u16string();
}

int AddFile(const std::filesystem::path& host) {
    std::lock_guard lock(g_lock);
    if (!InitLibrary()) return 0;
    Table& t = table();
    Scan(t);
    std::string p = host.string();
    // Adding the same path again only raises its count and returns the same number of faces as
    // before. Paths are compared as given, so another spelling of the same file counts separately.
    if (auto it = t.addRefs.find(p); it != t.addRefs.end()) {
        ++it->second;
        return int(std::count_if(t.entries.begin(), t.entries.end(),
                                 [&](const Entry& e) { return e.added && e.path == p; }));
    }
    std::vector<Entry> fresh;
    int n = ReadFile(p, true, fresh);
    if (n == 0) return 0;
    // Going in front gives these faces the win on ties. The insertion moves entries, so no Match
    // may be held across it.
    t.entries.insert(t.entries.begin(), std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
    t.addRefs[p] = 1;
    t.realized.clear();
    return n;
}

bool RemoveFile(const std::filesystem::path& host) {
    std::lock_guard lock(g_lock);
    Table& t = table();
    std::string p = host.string();
    auto it = t.addRefs.find(p);
    if (it == t.addRefs.end()) return false;
    // Earlier adds of the path are still outstanding, so the faces stay.
    if (--it->second > 0) return true;
    t.addRefs.erase(it);
    // The added flag spares an entry of the same path that came from the folder scan.
    std::erase_if(t.entries, [&](const Entry& e) { return e.added && e.path == p; });
    // Fonts already realised keep their face alive; new requests no longer find it.
    std::erase_if(t.sized, [&](const auto& kv) { return std::get<0>(kv.first) == p; });
    t.realized.clear();
    return true;
}

bool IsFontFile(const std::filesystem::path& host) {
    std::lock_guard lock(g_lock);
    if (!InitLibrary()) return false;
    FT_Face face = nullptr;
    // Opens only the first face, so a collection is judged by that one, and the table is left
    // unchanged.
    if (FT_New_Face(g_lib, host.string().c_str(), 0, &face) != 0) return false;
    bool ok = FT_IS_SCALABLE(face);
    FT_Done_Face(face);
    return ok;
}

}  // namespace zel::gdi::font
