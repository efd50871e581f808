// WinMM's callback thread: function callbacks of the devices run there, one at a time, in the
// order the drivers made them.
#pragma once
#include <mmddk.h>

#include <functional>

namespace zel::winmm {

// Queues fn for the callback thread (started at first use). False when it cannot be started.
bool QueueCallback(std::function<void()> fn);
// Returns once every callback queued before the call has run; at once on the callback thread
// itself. The application calls that hand buffers back (reset, stop, close) use it so that
// the buffers are back before they return.
void FlushCallbacks();

}  // namespace zel::winmm
