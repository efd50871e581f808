// Rounding, file-name and note-name helpers.
#include "helpers.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

// Converts between the editor's raw values and the texts it shows, using no shared state; the text
// writers fill buffers that the caller supplies. NoteName and ParseNoteName agree on octave = note
// / 12, so a change to one needs the same change in the other.
LONGLONG RoundHalfUp(double x) {
    double f = floor(x);
    return static_cast<LONGLONG>(x - f < 0.5 ? f : ceil(x));
}

bool FileExists(LPCSTR path) {
    // Sharing both ways lets the check succeed while another program holds the file open, provided
    // that program shares it too. A folder gives false, since opening one needs a further flag.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

void ShortFileName(LPCSTR path, LPSTR name, UINT capacity) {
    if (!name || capacity == 0) return;
    char shortPath[MAX_PATH] = {};
    DWORD length = GetShortPathNameA(path, shortPath, sizeof shortPath);
    // A length of at least the buffer size means that the path did not fit. Both failures become
    // an empty string, and so an empty name.
    if (length == 0 || length >= sizeof shortPath) shortPath[0] = 0;
    const char* slash = strrchr(shortPath, '\\');
    lstrcpynA(name, slash ? slash + 1 : shortPath, static_cast<int>(capacity));
}

void NoteName(LPSTR text, BYTE note, bool flats) {
    static const char* const kFlats[12] = {"C",  "Db", "D",  "Eb", "E",  "F",
                                           "Gb", "G",  "Ab", "A",  "Bb", "B"};
    static const char* const kSharps[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                            "F#", "G",  "G#", "A",  "A#", "B"};
    // Note 61 gives octave 5 and index 61 - 60 = 1, "Db" or "C#".
    int octave = note / 12;
    const char* pitch = (flats ? kFlats : kSharps)[note - octave * 12];
    strcpy(text, pitch);
    sprintf(text + strlen(pitch), "%d", octave);
}

// Exactly 1048576 bytes still shows as "1024 KB", because the first test is strict. 5000 bytes is
// 4 KB with 904 left over, and 904 * 0.009765625 = 8.8 is cut to 8, giving "4.8 KB".
void FormatMemorySize(LPSTR text, DWORD bytes) {
    // The tenth is the remainder's share of 1024, cut to one digit (10 / 1024 per unit).
    if (bytes > 1048576)
        sprintf(text, "%u.%1.1u MB", bytes / 1048576,
                static_cast<unsigned>((bytes / 1024 % 1024) * 0.009765625));
    else if (bytes >= 10240)
        sprintf(text, "%u KB", bytes / 1024);
    else
        sprintf(text, "%u.%1.1u KB", bytes / 1024,
                static_cast<unsigned>((bytes % 1024) * 0.009765625));
}

bool ParseNoteName(LPCSTR text, BYTE* note) {
    size_t length = strlen(text);
    size_t used = 0;
    BYTE value = 0;
    // Returns how many digits it read, which the caller adds to the count of used characters.
    // "300" yields 300 & 0xFF = 44.
    auto number = [&](size_t at, int* out) {
        size_t end = at;
        int n = 0;
        // Kept modulo 256 as it is read, so that any run of digits is taken.
        while (end < length && isdigit(static_cast<unsigned char>(text[end])))
            n = (n * 10 + (text[end++] - '0')) & 0xFF;
        *out = n;
        return end - at;
    };
    if (length && isdigit(static_cast<unsigned char>(text[0]))) {
        int n = 0;
        used = number(0, &n);
        value = static_cast<BYTE>(n);
    } else if (length) {
        static const int kPitch[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
        char letter = static_cast<char>(toupper(static_cast<unsigned char>(text[0])));
        if (letter >= 'A' && letter <= 'G') {
            value = static_cast<BYTE>(kPitch[letter - 'A']);
            used = 1;
            if (text[1] == '#') {
                ++value;
                used = 2;
            } else if (text[1] == 'b') {
                // For "Cb5" the byte wraps from 0 to 255, and adding 60 wraps it back to 59.
                --value;
                used = 2;
            }
            if (used < length && isdigit(static_cast<unsigned char>(text[used]))) {
                int octave = 0;
                used += number(used, &octave);
                value = static_cast<BYTE>(value + 12 * static_cast<signed char>(octave));
            }
        }
    }
    // Leftover characters reject the text: "C5x" uses 2 of 3. On failure *note stays untouched.
    if (used == 0 || used != length) return false;
    if (note) *note = value;
    return true;
}
