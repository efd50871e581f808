/*
 * The ROM samples' rates and original sizes, generated from the synthesizer's factory data.
 */
#include "bank.h"

namespace rom {
#include <zelrom_tables.inc>
}

DWORD RomSampleRate(DWORD id) {
    return id < BANK_ROM_SAMPLES ? rom::RomSampleRate[id] : 0;
}

DWORD RomSampleSize(DWORD id) {
    return id < BANK_ROM_SAMPLES ? rom::RomSampleSize[id] : 0;
}
