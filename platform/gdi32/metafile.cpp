// Metafile DCs: a DC kind of its own that accepts drawing calls; closing it produces a
// metafile (header and end record) in memory or in the named file.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "internal.h"
#include "zel/paths.h"
#include "zel/text.h"

namespace zel::gdi {
namespace {

// Length of the metafile header in 16-bit words, 18 bytes. Serialize writes exactly this many,
// ValidHeader refuses an image that declares another length, and PlayMetaFile relies on that to
// find the first record at word 9.
constexpr size_t kHeaderWords = 9;

// Stores a 32-bit value low word first at w[at] and w[at + 1]; both words must exist already.
void PutDword(std::vector<WORD>& w, size_t at, DWORD v) {
    w[at] = WORD(v & 0xFFFF);
    w[at + 1] = WORD(v >> 16);
}

// The header, the records and the end-of-file record as bytes.
std::vector<uint8_t> Serialize(const DC& dc, bool disk) {
    // The header words start as zeros and are filled in below, because the total size is known
    // only after the records and the end record have been appended.
    std::vector<WORD> w(kHeaderWords);
    w[0] = disk ? 2 : 1;
    w[1] = WORD(kHeaderWords);
    w[2] = 0x0300;
    w.insert(w.end(), dc.metaWords.begin(), dc.metaWords.end());
    // The end record is three words long: a size of 3 in two words, then function 0, which
    // PlayMetaFile takes as a complete image.
    const WORD eof[] = {3, 0, 0};
    w.insert(w.end(), std::begin(eof), std::end(eof));
    // The total counts header, records and end record in words. A DC with nothing recorded gives 9
    // + 3 = 12 words, or 24 bytes, the smallest image ValidHeader accepts.
    PutDword(w, 3, DWORD(w.size()));
    // The number of slots the records refer to. PlayMetaFile sizes its object table from this
    // word, so it has to cover each slot MetaSelect handed out.
    w[5] = WORD(dc.metaObjects.size());
    // The end record does not go through Append, so its 3 words are the lower bound when nothing
    // was recorded.
    PutDword(w, 6, std::max<DWORD>(dc.metaMaxRecord, 3));
    w[8] = 0;
    std::vector<uint8_t> out(w.size() * 2);
    // Words are split low byte first by hand, so the image does not depend on the host's byte
    // order.
    for (size_t i = 0; i < w.size(); i++) {
        out[2 * i] = uint8_t(w[i] & 0xFF);
        out[2 * i + 1] = uint8_t(w[i] >> 8);
    }
    return out;
}

// Adds one record: a 32-bit size, the function, then the parameters. The size is in words and
// includes its own three leading words, so a record with two parameters has size 5. It also keeps
// the largest record size, which Serialize puts in the header.
void Append(DC& dc, WORD func, const std::vector<WORD>& params) {
    DWORD size = DWORD(3 + params.size());
    dc.metaWords.push_back(WORD(size & 0xFFFF));
    dc.metaWords.push_back(WORD(size >> 16));
    dc.metaWords.push_back(func);
    dc.metaWords.insert(dc.metaWords.end(), params.begin(), params.end());
    dc.metaMaxRecord = std::max(dc.metaMaxRecord, size);
}

// A parameter word: raw words (colours, raster operations) pass as they are; coordinates are
// kept to the signed 16 bits a record holds.
WORD Word(int v) {
    // For example 65535 passes as 0xFFFF, while 70000 becomes 32767 and -40000 becomes -32768
    // instead of wrapping round.
    return v >= -32768 && v <= 65535 ? WORD(v) : WORD(int16_t(std::clamp(v, -32768, 32767)));
}

// The header of a metafile image: FALSE when the bytes cannot be one.
bool ValidHeader(const uint8_t* data, size_t size) {
    // The minimum is the header plus a three-word end record. An odd size is refused because the
    // image is read in whole words.
    if (!data || size < kHeaderWords * 2 + 6 || size % 2) return false;
    auto word = [&](size_t i) { return WORD(data[2 * i] | data[2 * i + 1] << 8); };
    WORD type = word(0), header = word(1), version = word(2);
    // Only the type, header length and version are judged here. The declared sizes are not
    // compared with the data; PlayMetaFile checks each record's length as it reaches it.
    return (type == 1 || type == 2) && header == kHeaderWords &&
           (version == 0x0100 || version == 0x0300);
}

}  // namespace

// The parameters must come in stored order, which for most calls is the reverse of the API's
// argument order: a line's y comes before its x.
void MetaRecord(DC& dc, WORD func, std::initializer_list<int> params) {
    std::vector<WORD> w;
    w.reserve(params.size());
    for (int v : params) w.push_back(Word(v));
    Append(dc, func, w);
}

// The parameters are the point count followed by x, y pairs in natural order, so three points make
// 7 parameters and a record of 10 words. The count is capped at 0x7FFF and further points are
// dropped.
void MetaRecordPoints(DC& dc, WORD func, const POINT* pts, int n) {
    n = std::min(n, 0x7FFF);
    std::vector<WORD> w;
    w.reserve(size_t(n) * 2 + 1);
    w.push_back(WORD(n));
    for (int i = 0; i < n; i++) {
        w.push_back(Word(pts[i].x));
        w.push_back(Word(pts[i].y));
    }
    Append(dc, func, w);
}

// A pen or brush is created in the metafile's object table the first time it is selected,
// then selected by its slot.
void MetaSelect(DC& dc, const GdiObject& object) {
    // Objects are matched by handle. When the handle is new, slot equals the current table size,
    // which is the index push_back gives it below.
    auto it = std::find(dc.metaObjects.begin(), dc.metaObjects.end(), object.handle);
    size_t slot = size_t(it - dc.metaObjects.begin());
    if (it == dc.metaObjects.end()) {
        if (object.type == OBJ_BRUSH) {
            auto& b = static_cast<const Brush&>(object);
            // The record has no room for a pattern's pixels, so a brush that is neither hollow nor
            // hatched is written as a solid one in its color.
            UINT style = b.style == BS_HOLLOW || b.style == BS_HATCHED ? b.style : BS_SOLID;
            MetaRecord(
                dc, kMetaCreateBrush,
                {int(style), int(b.color & 0xFFFF), int(b.color >> 16), int(b.hatch & 0xFFFF)});
        } else {
            // Anything that is not a brush is taken to be a pen, so callers must pass only these
            // two kinds.
            auto& p = static_cast<const Pen&>(object);
            // The third word stays 0 and the player does not read it; the color follows in words 3
            // and 4, low half first.
            MetaRecord(dc, kMetaCreatePen,
                       {p.Style(), p.width, 0, int(p.color & 0xFFFF), int(p.color >> 16)});
        }
        // Each create record needs exactly one entry here. The player puts a new object in its
        // lowest empty slot, so the numbers agree only while both sides count creations alike.
        dc.metaObjects.push_back(object.handle);
    }
    MetaRecord(dc, kMetaSelectObject, {int(slot)});
}

void MetaRecordBlt(DC& dc, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                   int ySrc, int wSrc, int hSrc, DWORD rop) {
    // The operation index alone decides whether a source is needed. For PATCOPY it is 0xF0, whose
    // result does not change with the source bit, so a short PatBlt record is enough and hdcSrc is
    // never looked at.
    uint32_t idx = (rop >> 16) & 0xFF;
    if (!RopUsesSource(idx)) {
        MetaRecord(dc, kMetaPatBlt,
                   {int(rop & 0xFFFF), int(rop >> 16), hDest, wDest, yDest, xDest});
        return;
    }
    auto src = GetDC(hdcSrc);
    if (!src || !src->Target()) return;
    // Both corners are mapped to find the source's size in pixels: with a scale of 2, a width of
    // 10 units gives 20 pixels. The absolute values below allow for axes that run backwards or
    // negative extents.
    POINT s0 = src->LtoS(xSrc, ySrc), s1 = src->LtoS(xSrc + wSrc, ySrc + hSrc);
    LONG w = std::abs(s1.x - s0.x), h = std::abs(s1.y - s0.y);
    // A record's size is counted in 32 bits of words: larger pictures are not recorded.
    if (w == 0 || h == 0 || int64_t(w) * h > (int64_t(1) << 24)) return;
    // The source's pixels as the device shows them, through a 32-bit DIB section.
    BITMAPINFO bmi{};
    // A positive height makes the rows bottom-up. At 32 bits per pixel rows need no padding, so
    // the pixels take exactly w * h * 4 bytes.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC tmp = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(tmp, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        if (dib) DeleteObject(dib);
        DeleteDC(tmp);
        return;
    }
    HGDIOBJ old = SelectObject(tmp, dib);
    // The copy is always SRCCOPY; the caller's raster operation goes into the record and is
    // applied at playback.
    StretchBlt(tmp, 0, 0, w, h, hdcSrc, xSrc, ySrc, wSrc, hSrc, SRCCOPY);
    SelectObject(tmp, old);
    // Eleven parameters in the order the player reads them back: raster operation, color usage,
    // source height and width, source y and x (0, as the whole picture is stored), then
    // destination height, width, y and x.
    std::vector<WORD> words = {
        WORD(rop & 0xFFFF), WORD(rop >> 16), WORD(DIB_RGB_COLORS), Word(h),    Word(w), 0, 0,
        Word(hDest),        Word(wDest),     Word(yDest),          Word(xDest)};
    size_t at = words.size();
    size_t bytes = sizeof(BITMAPINFOHEADER) + size_t(w) * size_t(h) * 4;
    // Both parts have an even byte count, so halving is exact. A 2 by 2 picture needs 40 + 16 = 56
    // bytes, or 28 words, after the eleven parameters.
    words.resize(at + bytes / 2);
    std::memcpy(words.data() + at, &bmi.bmiHeader, sizeof(BITMAPINFOHEADER));
    // The pixels belong to the DIB section, so they must be copied before it is deleted.
    std::memcpy(words.data() + at + sizeof(BITMAPINFOHEADER) / 2, bits, size_t(w) * size_t(h) * 4);
    DeleteObject(dib);
    DeleteDC(tmp);
    Append(dc, kMetaStretchDib, words);
}

}  // namespace zel::gdi

using namespace zel::gdi;

extern "C" {

ZEL_API HDC WINAPI CreateMetaFileW(LPCWSTR pszFile) {
    StockObject(0);
    std::string path;
    if (pszFile) {
        DWORD_PTR err = 0;
        auto host = zel::paths::Resolve(zel::text::WideToUtf8(pszFile), &err);
        if (!host) {
            SetLastError(DWORD(err ? err : ERROR_PATH_NOT_FOUND));
            return nullptr;
        }
        // Opening with trunc creates or empties the file now, so a path that cannot be written
        // fails here and not after everything has been recorded. The records themselves are
        // written by CloseMetaFile.
        std::ofstream probe(*host, std::ios::binary | std::ios::trunc);
        if (!probe) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        path = host->string();
    }
    // An empty path marks a memory metafile; CloseMetaFile tests it to choose the header type and
    // whether to write a file.
    auto dc = std::make_shared<DC>(DC::Kind::Meta);
    dc->metaPath = path;
    // The DC must be in the handle table first, because ResetDCState is given the handle.
    HDC h = static_cast<HDC>(GdiTable::Get().Insert(dc));
    ResetDCState(h);
    return h;
}

ZEL_API HDC WINAPI CreateMetaFileA(LPCSTR pszFile) {
    // Null is passed on unconverted, since it asks for a memory metafile.
    if (!pszFile) return CreateMetaFileW(nullptr);
    std::u16string w = zel::text::AnsiToWide(pszFile);
    return CreateMetaFileW(w.c_str());
}

// Ends the recording. Once hdc is accepted as a metafile DC it is deleted on success and on a
// failed write alike, so the caller must not use it again; a handle of another kind is left alone.
ZEL_API HMETAFILE WINAPI CloseMetaFile(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc || dc->kind != DC::Kind::Meta) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto mf = std::make_shared<MetaFile>();
    // The new object keeps the bytes even when a file is written, so playback and
    // GetMetaFileBitsEx never go back to the disk.
    mf->data = Serialize(*dc, !dc->metaPath.empty());
    if (!dc->metaPath.empty()) {
        std::ofstream out(dc->metaPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(mf->data.data()), std::streamsize(mf->data.size()));
        if (!out) {
            DeleteDC(hdc);
            // Set after DeleteDC, so that call cannot replace the error code.
            SetLastError(ERROR_WRITE_FAULT);
            return nullptr;
        }
    }
    DeleteDC(hdc);
    return static_cast<HMETAFILE>(GdiTable::Get().Insert(mf));
}

ZEL_API BOOL WINAPI DeleteMetaFile(HMETAFILE hmf) {
    auto mf = GdiTable::Get().LookupAs<MetaFile>(hmf, OBJ_METAFILE);
    if (!mf) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    GdiTable::Get().Remove(hmf);
    return TRUE;
}

ZEL_API UINT WINAPI GetMetaFileBitsEx(HMETAFILE hMF, UINT cbBuffer, LPVOID lpData) {
    auto mf = GdiTable::Get().LookupAs<MetaFile>(hMF, OBJ_METAFILE);
    if (!mf) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A null buffer asks for the size needed, in bytes.
    if (!lpData) return UINT(mf->data.size());
    // The copy is all or nothing: a short buffer receives no bytes and the result is 0.
    if (cbBuffer < mf->data.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpData, mf->data.data(), mf->data.size());
    return UINT(mf->data.size());
}

// The bytes are copied, so the caller keeps its own buffer. Only the header is checked here, so an
// image with broken records still gets a handle and fails when played.
ZEL_API HMETAFILE WINAPI SetMetaFileBitsEx(UINT cbBuffer, const BYTE* lpData) {
    if (!ValidHeader(lpData, cbBuffer)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    auto mf = std::make_shared<MetaFile>();
    mf->data.assign(lpData, lpData + cbBuffer);
    return static_cast<HMETAFILE>(GdiTable::Get().Insert(mf));
}

// Plays the records into a DC. The DC's state is saved around the playback and the objects
// the records created are deleted at the end. A record that runs past the end or names no
// object stops or is skipped; the result is FALSE when the image was cut short.
ZEL_API BOOL WINAPI PlayMetaFile(HDC hdc, HMETAFILE hmf) {
    auto mf = GdiTable::Get().LookupAs<MetaFile>(hmf, OBJ_METAFILE);
    if (!mf) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!GetDC(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::vector<uint8_t> data = mf->data;  // the records stay put while they play
    if (!ValidHeader(data.data(), data.size())) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const size_t words = data.size() / 2;
    auto word = [&](size_t i) { return WORD(data[2 * i] | data[2 * i + 1] << 8); };
    // Slots start as null, which stands for empty. The count is a 16-bit word, so the table cannot
    // exceed 65535 entries.
    std::vector<HGDIOBJ> table(word(5));
    // The level number is needed twice: as the floor for restore records and for the final
    // RestoreDC.
    int saved = SaveDC(hdc);
    BOOL complete = FALSE;
    size_t at = kHeaderWords;
    while (at + 3 <= words) {
        DWORD size = DWORD(word(at)) | DWORD(word(at + 1)) << 16;
        WORD func = word(at + 2);
        // A size below 3 could not cover the record's own head, and 0 would keep the loop in
        // place. Subtracting on the right avoids an overflow that at + size could have.
        if (size < 3 || size > words - at) break;
        const size_t n = size - 3, p0 = at + 3;
        // Parameters are sign-extended, and one past the record's end reads as 0, so short records
        // do not read into the next one.
        auto arg = [&](size_t i) -> int { return i < n ? int(int16_t(word(p0 + i))) : 0; };
        // The WORD casts drop the sign extension from arg; without them a low word of 0x8000 or
        // more would fill the upper half with ones.
        auto color = [&](size_t i) -> COLORREF {
            return COLORREF(WORD(arg(i))) | COLORREF(WORD(arg(i + 1))) << 16;
        };
        // Moving on before the switch lets a case skip its record with a plain break. The lambdas
        // use p0, which stays at this record.
        at += size;
        if (func == 0) {
            complete = TRUE;
            break;
        }
        switch (func) {
            case kMetaSaveDC:
                SaveDC(hdc);
                break;
            case kMetaRestoreDC: {
                // Never below the level this playback saved on entry.
                int levels = int(GetDC(hdc)->saved.size());
                // A negative value counts back from the newest level. If entry saved level 1 and a
                // record saved level 2, -1 gives 2 - 1 + 1 = 2 and is restored; a second -1 gives
                // 1, which is not above the entry level and is ignored.
                int target = arg(0) < 0 ? levels + arg(0) + 1 : arg(0);
                if (target > saved) RestoreDC(hdc, target);
                break;
            }
            case kMetaSetBkMode:
                SetBkMode(hdc, arg(0));
                break;
            case kMetaSetMapMode:
                SetMapMode(hdc, arg(0));
                break;
            case kMetaSetROP2:
                SetROP2(hdc, arg(0));
                break;
            case kMetaSetBkColor:
                SetBkColor(hdc, color(0));
                break;
            case kMetaSetTextColor:
                SetTextColor(hdc, color(0));
                break;
            case kMetaSetWindowOrg:
                // Parameters are stored last argument first, so y is word 0 and x is word 1; the
                // cases below follow the same order.
                SetWindowOrgEx(hdc, arg(1), arg(0), nullptr);
                break;
            case kMetaSetWindowExt:
                SetWindowExtEx(hdc, arg(1), arg(0), nullptr);
                break;
            case kMetaSetViewportOrg:
                SetViewportOrgEx(hdc, arg(1), arg(0), nullptr);
                break;
            case kMetaSetViewportExt:
                SetViewportExtEx(hdc, arg(1), arg(0), nullptr);
                break;
            case kMetaLineTo:
                LineTo(hdc, arg(1), arg(0));
                break;
            case kMetaMoveTo:
                MoveToEx(hdc, arg(1), arg(0), nullptr);
                break;
            case kMetaRectangle:
                Rectangle(hdc, arg(3), arg(2), arg(1), arg(0));
                break;
            case kMetaEllipse:
                Ellipse(hdc, arg(3), arg(2), arg(1), arg(0));
                break;
            case kMetaPatBlt:
                PatBlt(hdc, arg(5), arg(4), arg(3), arg(2),
                       DWORD(WORD(arg(0))) | DWORD(WORD(arg(1))) << 16);
                break;
            case kMetaPolyline:
            case kMetaPolygon: {
                size_t count = size_t(WORD(arg(0)));
                // Each point takes two words after the count, so 3 points need at least 7
                // parameters. A record with fewer is skipped and playback goes on.
                if (count < 2 || 1 + 2 * count > n) break;
                std::vector<POINT> pts(count);
                for (size_t i = 0; i < count; i++) pts[i] = {arg(1 + 2 * i), arg(2 + 2 * i)};
                if (func == kMetaPolyline)
                    Polyline(hdc, pts.data(), int(count));
                else
                    Polygon(hdc, pts.data(), int(count));
                break;
            }
            case kMetaStretchDib: {
                // A 32-bit uncompressed DIB follows the eleven parameter words.
                constexpr size_t kParams = 11, kHeader = sizeof(BITMAPINFOHEADER) / 2;
                if (n < kParams + kHeader) break;
                BITMAPINFOHEADER bih;
                std::memcpy(&bih, data.data() + 2 * (p0 + kParams), sizeof bih);
                // Computed in 64 bits because the sizes are still unchecked; even the extreme
                // 32-bit values multiply without overflow. A negative height, meaning top-down
                // rows, is allowed.
                int64_t pixels = int64_t(bih.biWidth) * std::abs(int64_t(bih.biHeight));
                // The order matters: the limits of 0x7FFF are tested before pixels * 4, which
                // keeps that product small enough. The last test makes sure the record really
                // holds all the pixels.
                if (bih.biSize != sizeof bih || bih.biWidth <= 0 || bih.biHeight == 0 ||
                    bih.biPlanes != 1 || bih.biBitCount != 32 || bih.biCompression != BI_RGB ||
                    bih.biWidth > 0x7FFF || std::abs(int64_t(bih.biHeight)) > 0x7FFF ||
                    pixels * 4 > int64_t(2 * (n - kParams - kHeader)))
                    break;
                // Records are aligned to 2 bytes only, so header and pixels are copied into 32-bit
                // storage before being used as a BITMAPINFO. The header fills the first 10
                // elements.
                std::vector<uint32_t> block(sizeof bih / 4 + size_t(pixels));
                std::memcpy(block.data(), data.data() + 2 * (p0 + kParams),
                            sizeof bih + size_t(pixels) * 4);
                StretchDIBits(hdc, arg(10), arg(9), arg(8), arg(7), arg(6), arg(5), arg(4), arg(3),
                              block.data() + sizeof bih / 4,
                              reinterpret_cast<const BITMAPINFO*>(block.data()), DIB_RGB_COLORS,
                              DWORD(WORD(arg(0))) | DWORD(WORD(arg(1))) << 16);
                break;
            }
            case kMetaCreatePen:
            case kMetaCreateBrush: {
                // The lowest empty slot is used, including one a delete record has emptied. With a
                // full table the record is skipped. If creation fails the slot stays null and
                // remains free.
                auto free = std::find(table.begin(), table.end(), nullptr);
                if (free == table.end()) break;
                if (func == kMetaCreatePen) {
                    // Only styles up to PS_INSIDEFRAME can be made from a record; a higher one,
                    // such as a user style, has no pattern data here and becomes solid.
                    int style = arg(0) & PS_STYLE_MASK;
                    if (style > PS_INSIDEFRAME) style = PS_SOLID;
                    *free = CreatePen(style, std::clamp(arg(1), 0, 1024), color(3));
                } else {
                    // The color sits in words 1 and 2 and the hatch in word 3, as MetaSelect
                    // writes them.
                    LOGBRUSH lb{UINT(WORD(arg(0))), color(1), ULONG_PTR(WORD(arg(3)))};
                    if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_HOLLOW &&
                        lb.lbStyle != BS_HATCHED)
                        lb.lbStyle = BS_SOLID;
                    if (lb.lbStyle == BS_HATCHED && lb.lbHatch > HS_DIAGCROSS)
                        lb.lbHatch = HS_DIAGCROSS;
                    *free = CreateBrushIndirect(&lb);
                }
                break;
            }
            case kMetaSelectObject:
                // The slot is read as unsigned, so a large value fails the range test and never
                // becomes a negative index. Empty slots are skipped too.
                if (size_t(WORD(arg(0))) < table.size() && table[WORD(arg(0))])
                    SelectObject(hdc, table[WORD(arg(0))]);
                break;
            case kMetaDeleteObject:
                if (size_t(WORD(arg(0))) < table.size() && table[WORD(arg(0))]) {
                    // A reference, so that clearing it empties the table slot: the slot can be
                    // reused and the loop at the end does not delete the same handle again.
                    HGDIOBJ& h = table[WORD(arg(0))];
                    DeleteObject(h);  // deleted once it is no longer selected
                    h = nullptr;
                }
                break;
            default:
                break;  // records this player does not draw are passed over
        }
    }
    // Goes back to the entry level, undoing levels the records left open. It comes before the
    // deletions because it selects the caller's pen and brush again, which releases the created
    // ones.
    RestoreDC(hdc, saved);
    for (HGDIOBJ h : table)
        if (h) DeleteObject(h);
    // Reached without an end record when the data ran out or a record size was invalid. What was
    // drawn up to then stays on the DC.
    if (!complete) SetLastError(ERROR_INVALID_DATA);
    return complete;
}

}  // extern "C"
