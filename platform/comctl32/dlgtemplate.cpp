// Dialog templates in memory: a bounded walk over the header, its strings and every item.
#include "dlgtemplate.h"

#include <cstring>

namespace zel::comctl {

namespace {

// Parses a dialog template front to back with a cursor that refuses to pass the given limit, so a
// read that does not fit ends the walk with no result. ReadTemplate tells the two layouts apart,
// keeps the few fields callers want and steps over the rest just to find where the last item ends.
// WithStyle relies on that size and layout flag to copy the same bytes and patch the two style
// fields.
class Reader {
  public:
    Reader(const uint8_t* p, size_t limit) : p_(p), limit_(limit) {}

    bool Word(WORD* out = nullptr) {
        if (at_ + 2 > limit_) return false;
        if (out) memcpy(out, p_ + at_, 2);
        at_ += 2;
        return true;
    }
    bool Dword(DWORD* out = nullptr) {
        if (at_ + 4 > limit_) return false;
        if (out) memcpy(out, p_ + at_, 4);
        at_ += 4;
        return true;
    }
    bool Skip(size_t n) {
        // Comparing with the bytes left, rather than adding n to the position, keeps a huge n from
        // wrapping around. at_ never exceeds limit_, so the subtraction cannot underflow.
        if (n > limit_ - at_) return false;
        at_ += n;
        return true;
    }
    // A zero-terminated UTF-16 string.
    bool String(std::u16string* out = nullptr) {
        for (;;) {
            WORD c;
            if (!Word(&c)) return false;
            if (!c) return true;
            if (out) out->push_back(static_cast<char16_t>(c));
        }
    }
    // A string or, after 0xFFFF, an ordinal.
    bool StringOrOrdinal(std::u16string* out = nullptr) {
        WORD first;
        if (at_ + 2 > limit_) return false;
        memcpy(&first, p_ + at_, 2);
        // These four bytes are the marker, only peeked at so far, and the ordinal after it; out
        // stays as it was.
        if (first == 0xFFFF) return Skip(4);
        return String(out);
    }
    bool AlignDword() {
        // Padding counts from the template's start, not from the memory address: at offset 30 the
        // pad is 2, at 32 it is 0.
        size_t pad = (4 - at_ % 4) % 4;
        if (at_ + pad > limit_) {
            // The last item may end without its padding.
            return false;
        }
        at_ += pad;
        return true;
    }
    size_t At() const { return at_; }

  private:
    const uint8_t* p_;
    size_t limit_;
    size_t at_ = 0;
};

}  // namespace

std::optional<TemplateInfo> ReadTemplate(const void* data, size_t limit) {
    if (!data) return std::nullopt;
    auto* bytes = static_cast<const uint8_t*>(data);
    Reader r(bytes, limit);
    TemplateInfo info;
    WORD version = 0, signature = 0;
    if (limit >= 4) {
        memcpy(&version, bytes, 2);
        memcpy(&signature, bytes + 2, 2);
    }
    info.extended = version == 1 && signature == 0xFFFF;
    DWORD exStyle = 0;
    WORD count = 0, x, y, cx, cy;
    if (info.extended) {
        // The extended header stores exStyle before style; the plain one has them the other way
        // round.
        if (!r.Skip(4) || !r.Dword() || !r.Dword(&exStyle) || !r.Dword(&info.style))
            return std::nullopt;
    } else if (!r.Dword(&info.style) || !r.Dword(&exStyle)) {
        return std::nullopt;
    }
    if (!r.Word(&count) || !r.Word(&x) || !r.Word(&y) || !r.Word(&cx) || !r.Word(&cy))
        return std::nullopt;
    info.cx = static_cast<short>(cx);
    info.cy = static_cast<short>(cy);
    if (!r.StringOrOrdinal() || !r.StringOrOrdinal() || !r.String(&info.caption))
        return std::nullopt;
    if (info.style & DS_SETFONT) {
        if (!r.Word()) return std::nullopt;
        if (info.extended && !r.Skip(4)) return std::nullopt;
        if (!r.String()) return std::nullopt;
    }
    for (WORD i = 0; i < count; ++i) {
        if (!r.AlignDword()) return std::nullopt;
        size_t fixed = info.extended ? 24 : 18;
        if (!r.Skip(fixed) || !r.StringOrOrdinal() || !r.StringOrOrdinal()) return std::nullopt;
        WORD extra;
        if (!r.Word(&extra) || !r.Skip(extra)) return std::nullopt;
    }
    // The size ends right after the last item's extra data, without rounding up to a DWORD.
    info.size = r.At();
    return info;
}

std::vector<uint8_t> WithStyle(const void* data, const TemplateInfo& info, DWORD style,
                               DWORD addExStyle) {
    // Needs the info that ReadTemplate returned for this same data, since size and offsets are not
    // checked again.
    auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> copy(bytes, bytes + info.size);
    size_t styleAt = info.extended ? 12 : 0;
    size_t exAt = info.extended ? 8 : 4;
    memcpy(copy.data() + styleAt, &style, 4);
    DWORD ex;
    memcpy(&ex, copy.data() + exAt, 4);
    ex |= addExStyle;
    memcpy(copy.data() + exAt, &ex, 4);
    return copy;
}

}  // namespace zel::comctl
