// Reading and showing the daughterboard volume message.
#include "volume.h"

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

bool IsSeparator(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

}  // namespace

// A record without F7 yields all twenty bytes, three characters each, so 60 characters; eight
// bytes ending in F7 give 24.
std::u16string FormatVolumeMessage(const BYTE (&volume)[SOUND_MIDI_VOLUME_MAX]) {
    static const char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    for (BYTE b : volume) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
        text += u' ';
        if (b == 0xF7) break;
    }
    return text;
}

// Bytes collect in a local array, so out and *length stay untouched unless the result is Ok.
VolumeParse ParseVolumeMessage(const std::u16string& input, BYTE (&out)[SOUND_MIDI_VOLUME_MAX],
                               size_t* length) {
    std::u16string text = input;
    // Upper case lets the searches below match "f0", "f7" and "ff" too.
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
    size_t start = text.find(u"F0");
    size_t end = text.find(u"F7");
    // FF is sought in the whole text, so "F0 F7 FF" passes here and ends as Empty.
    if (text.find(u"FF") == std::u16string::npos || start == std::u16string::npos ||
        end == std::u16string::npos || end < start)
        return VolumeParse::Invalid;
    end = text.find(u"F7", start + 2);
    if (end == std::u16string::npos) return VolumeParse::Invalid;
    text = text.substr(start, end + 2 - start);

    BYTE bytes[SOUND_MIDI_VOLUME_MAX] = {};
    size_t count = 0;
    bool closed = false;
    for (size_t i = 0; i < text.size() && !closed;) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        uint32_t value = 0;
        for (; i < text.size() && !IsSeparator(text[i]); ++i) {
            int digit = HexDigit(text[i]);
            if (digit < 0) return VolumeParse::Invalid;
            // Digits run together until a separator, and the low eight bits are kept: "17F" gives
            // 7F, while "F0FFF7" is one byte, F7, and fails the F0 check.
            value = (value << 4) | static_cast<uint32_t>(digit);
        }
        // The record holds twenty bytes: a longer message is refused, never cut or overrun.
        if (count == SOUND_MIDI_VOLUME_MAX) return VolumeParse::Invalid;
        bytes[count++] = static_cast<BYTE>(value & 0xFF);
        closed = bytes[count - 1] == 0xF7;
    }
    // The text starts with "F0", but its first byte may not: "F01" reads as 01.
    if (!closed || bytes[0] != 0xF0) return VolumeParse::Invalid;
    // Bytes between the first and last must be below 80, except FF; i + 1 < count leaves out the
    // closing F7.
    for (size_t i = 1; i + 1 < count; ++i)
        if (bytes[i] != 0xFF && bytes[i] >= 0x80) return VolumeParse::Invalid;
    if (count <= 2) return VolumeParse::Empty;
    memcpy(out, bytes, count);
    *length = count;
    return VolumeParse::Ok;
}
