#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qz::platform {

bool lowerCurrentThreadPriority() {
    // On Linux a nice value belongs to the thread named by its id; the
    // idle scheduling class is not used, as it could starve the save
    // under a steady load and leave the Book unsaved.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, tid, 15) == 0;
}

}  // namespace qz::platform
