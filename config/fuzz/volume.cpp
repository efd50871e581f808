// The volume message reader on arbitrary text: it never stores more than the record holds,
// and what it accepts runs from F0 to F7.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "volume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    BYTE out[SOUND_MIDI_VOLUME_MAX] = {};
    size_t length = 0;
    if (ParseVolumeMessage(text, out, &length) == VolumeParse::Ok &&
        (length < 3 || length > SOUND_MIDI_VOLUME_MAX || out[0] != 0xF0 || out[length - 1] != 0xF7))
        abort();
    return 0;
}
