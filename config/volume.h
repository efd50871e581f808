// The daughterboard volume message as the user types it: shown as hexadecimal text and read
// back into the bytes the driver sends.
#pragma once
#include <windows.h>

#include <string>

#include <zelcard.h>

enum class VolumeParse {
    Ok,       // a message from F0 through F7
    Invalid,  // shown as the library's invalid-message error
    Empty,    // no byte between F0 and F7: asked for again without an error
};

// Each byte as "%02x " from the first through the first F7, at most the whole record.
std::u16string FormatVolumeMessage(const BYTE (&volume)[SOUND_MIDI_VOLUME_MAX]);

// Reads the text into out (F0 through F7, never more than the record holds); on Ok, *length
// is the number of bytes.
VolumeParse ParseVolumeMessage(const std::u16string& text, BYTE (&out)[SOUND_MIDI_VOLUME_MAX],
                               size_t* length);
