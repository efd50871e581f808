// One kernel host for the machine's processes. The first process of a machine that needs the
// kernel host (to open a device or control a driver service) serves it: it boots the drivers
// in its own kernel host, with the card, and takes the others' requests over a local socket
// (<root>/ipc/kernel.<slot>). Every other process forwards the host's calls to it, so a
// device that one program holds is busy for another, and a volatile key a driver writes is
// the one every program reads. When the serving process is gone, the next process that needs
// the kernel host serves it. A process that shares nothing with others serves itself. The
// card's taps and the kernel host's inspection functions show the serving process's card.
#pragma once
#include "zel/device_host.h"

namespace zel::devio::shared {

// The table that device files and the service control manager use: each call goes to this
// process's own kernel host (`local`) or to the process that serves the machine's.
const KernelHost* Facade(const KernelHost& local);

// At this process's end (also without exit handlers): the serving process closes what this
// process held before the end is recorded.
void FinishAtExit();

}  // namespace zel::devio::shared
