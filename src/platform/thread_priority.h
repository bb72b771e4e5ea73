// The calling thread's share of the processors.
#pragma once

namespace qz::platform {

// Lowers the calling thread (and the threads it starts afterwards, which
// inherit it) to background priority, so that work nobody waits for (an
// auto-save) never takes the processor from the window's thread. False
// when the system refused; the work then runs at its usual priority.
bool lowerCurrentThreadPriority();

}  // namespace qz::platform
