/*
 * Converts text between code page 1252, UTF-8 and UTF-16, and compares UTF-8 strings without
 * regard to case. UTF-16 is the hub: conversions between the two byte encodings and case folding
 * pass through it. Input that cannot be represented is replaced, not refused, with '?' in 1252 and
 * U+FFFD in Unicode, and an optional flag tells the caller. The functions keep no state between
 * calls.
 */
#include "zel/text.h"

namespace zel::text {
namespace {

// Code page 1252 differs from Latin-1 only in 0x80-0x9F.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns the byte, or -1 if the character has none. The table index gives the byte: U+2122 stands
// at index 25, so it becomes 0x80 + 25 = 0x99.
int WideToCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return 0x80 + i;
    return -1;
}

}  // namespace

std::u16string AnsiToWide(std::string_view ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    // The loop variable must be unsigned: as a negative char, 0xE9 would fail the range test and
    // widen to 0xFFE9.
    for (unsigned char c : ansi) out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    return out;
}

std::string WideToAnsi(std::u16string_view wide, bool* lossy) {
    std::string out;
    out.reserve(wide.size());
    if (lossy) *lossy = false;
    for (size_t i = 0; i < wide.size(); ++i) {
        int b = WideToCp1252(wide[i]);
        if (b < 0) {
            if (lossy) *lossy = true;
            // A surrogate pair is one character.
            if (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size()) ++i;
            b = '?';
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}

std::string WideToUtf8(std::u16string_view wide, bool* invalid) {
    if (invalid) *invalid = false;
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t cp = wide[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] < 0xE000) {
            // Each half carries 10 bits above 0x10000: D83C DFB5 gives 0x10000 + 0xF000 + 0x3B5 =
            // U+1F3B5.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // A surrogate without its partner has no valid UTF-8 form.
            cp = 0xFFFD;
            if (invalid) *invalid = true;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // The 16 bits split 4, 6 and 6: U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string Utf8ToWide(std::string_view utf8, bool* invalid) {
    if (invalid) *invalid = false;
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        // The smallest code point that needs n bytes; a lower result is an overlong form, such as
        // E0 80 80. A byte that cannot start a sequence leaves n at 0.
        uint32_t cp = 0, minimum = 0;
        size_t n = 0;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            n = 2;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
            minimum = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            n = 4;
            minimum = 0x10000;
        }
        // Checked before the loop so that a sequence cut off at the end is never read past the
        // string.
        bool ok = n > 0 && i + n <= utf8.size();
        for (size_t k = 1; ok && k < n; ++k) {
            unsigned char cc = utf8[i + k];
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Surrogates are refused here too: ED A0 80 would decode to U+D800.
        if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) ok = false;
        if (!ok) {
            if (invalid) *invalid = true;
            out.push_back(0xFFFD);
            // Skips one byte, not n, so that valid text after a broken lead byte survives: C3 41
            // gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string AnsiToUtf8(std::string_view ansi) { return WideToUtf8(AnsiToWide(ansi)); }
// Both flags are dropped: a malformed byte turns into U+FFFD, which 1252 lacks, and ends up as
// '?'.
std::string Utf8ToAnsi(std::string_view utf8) { return WideToAnsi(Utf8ToWide(utf8)); }

// Counts units up to the terminator; a null pointer has length 0.
size_t WideLength(const char16_t* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

char16_t FoldUpper(char16_t c) {
    if (c >= u'a' && c <= u'z') return c - 32;
    // 0xF7 is the division sign; subtracting 32 would turn it into the multiplication sign.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    // The one small letter here whose capital lies outside Latin-1.
    if (c == 0xFF) return 0x178;
    // U+0131, U+0138, U+0149 and U+017F stay as they are because the code point before each is not
    // its capital.
    if (c >= 0x100 && c < 0x180 && (c & 1) && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F && !(c >= 0x139 && c <= 0x148))
        return c - 1;
    // In this stretch the capitals are odd and the small letters even, hence its exclusion above:
    // U+013A folds to U+0139.
    if (c >= 0x139 && c <= 0x148 && !(c & 1)) return c - 1;
    if (c == 0x17A || c == 0x17C || c == 0x17E) return c - 1;
    return c;
}

// Folds unit by unit, so the length never changes and surrogate pairs pass through untouched.
std::u16string FoldUpper(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out) c = FoldUpper(c);
    return out;
}

std::string FoldUpperUtf8(std::string_view utf8) { return WideToUtf8(FoldUpper(Utf8ToWide(utf8))); }

// Returns -1, 0 or 1. Pure ASCII is compared in place, without building converted copies.
int CompareNoCase(std::string_view a, std::string_view b) {
    bool ascii = true;
    for (unsigned char c : a) ascii &= c < 0x80;
    for (unsigned char c : b) ascii &= c < 0x80;
    if (ascii) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            char16_t x = FoldUpper(static_cast<char16_t>(a[i]));
            char16_t y = FoldUpper(static_cast<char16_t>(b[i]));
            if (x != y) return x < y ? -1 : 1;
        }
        // With equal common parts the shorter string sorts first.
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    // One non-ASCII byte in either string sends both through UTF-16, where order follows the
    // folded code units.
    std::u16string x = FoldUpper(Utf8ToWide(a)), y = FoldUpper(Utf8ToWide(b));
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

bool EqualNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

}  // namespace zel::text
