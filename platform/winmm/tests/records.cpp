// Record layouts that drivers, files and applications share.
#include <gtest/gtest.h>
#include <mmddk.h>

#include <cstddef>

// Pins the sizes and offsets of multimedia records at compile time and checks at run time how
// four-character codes are built. The A and W forms of the capability records differ by 32 bytes,
// one more for each of the 32 characters of the name.
static_assert(sizeof(WAVEOUTCAPSA) == 52 && sizeof(WAVEOUTCAPSW) == 84);
static_assert(sizeof(WAVEINCAPSA) == 48 && sizeof(WAVEINCAPSW) == 80);
static_assert(sizeof(MIDIOUTCAPSA) == 52 && sizeof(MIDIOUTCAPSW) == 84);
static_assert(sizeof(MIDIINCAPSA) == 44 && sizeof(MIDIINCAPSW) == 76);
static_assert(sizeof(MIXERCAPSA) == 48 && sizeof(MIXERCAPSW) == 80);
static_assert(sizeof(AUXCAPSA) == 48 && sizeof(AUXCAPSW) == 80);
// Records stored in files keep their byte layouts.
static_assert(sizeof(WAVEFORMAT) == 14 && sizeof(PCMWAVEFORMAT) == 16);
// Packed: natural alignment would round the 18 bytes up to 20.
static_assert(sizeof(WAVEFORMATEX) == 18 && offsetof(WAVEFORMATEX, cbSize) == 16);
static_assert(sizeof(MMCKINFO) == 20);
static_assert(sizeof(MMTIME) == 12);
// Records without pointers keep their Windows sizes; those with pointers their natural ones.
static_assert(sizeof(MIXERCONTROLW) == 228 && sizeof(MIXERCONTROLA) == 148);
static_assert(sizeof(MIXERCONTROLDETAILS_LISTTEXTW) == 136);
// Five 4-byte fields end at 20, and the 8-byte dwUser is aligned to 24.
static_assert(sizeof(MIXERLINEW) == 288 && offsetof(MIXERLINEW, dwUser) == 24);
static_assert(sizeof(WAVEHDR) == 48 && sizeof(MIDIHDR) == 120);
static_assert(sizeof(MIXERCONTROLDETAILS) == 40);

TEST(Records, FourCharacterCodes) {
    // The first character is the lowest byte: 'R' is 0x52, 'I' 0x49 and 'F' 0x46.
    EXPECT_EQ(mmioFOURCC('R', 'I', 'F', 'F'), 0x46464952u);
    struct Case {
        const char* text;
        UINT flags;
        FOURCC expected;
    } cases[] = {
        {"WAVE", 0, mmioFOURCC('W', 'A', 'V', 'E')},
        {"wav", 0, mmioFOURCC('w', 'a', 'v', ' ')},
        {"fmt", MMIO_TOUPPER, mmioFOURCC('F', 'M', 'T', ' ')},
        {"toolong", 0, mmioFOURCC('t', 'o', 'o', 'l')},
        {"", 0, mmioFOURCC(' ', ' ', ' ', ' ')},
    };
    // Short strings are filled with spaces, long ones cut after four characters, and case changes
    // only with MMIO_TOUPPER.
    for (auto& c : cases) {
        EXPECT_EQ(mmioStringToFOURCCA(c.text, c.flags), c.expected) << c.text;
    }
    EXPECT_EQ(mmioStringToFOURCCW(u"data", MMIO_TOUPPER), mmioFOURCC('D', 'A', 'T', 'A'));
}
