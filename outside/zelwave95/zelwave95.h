// The card's Windows 95 wave driver, as the multimedia system opens it for DirectSound: it
// takes the card through zeldsp's API, boots the DSP with the card's firmware and lays out the
// play queue at the front of the shared memory; closing gives the card back.
#pragma once
#include <vmm.h>

#pragma GCC visibility push(default)
extern "C" {
BOOL ZelWave95_Open(DEVNODE dspDevnode);
void ZelWave95_Close(DEVNODE dspDevnode);
// Makes this driver the card's wave device for the stand-in's multimedia system.
void ZelWave95_Install(void);
}
#pragma GCC visibility pop
