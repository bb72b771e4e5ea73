#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace qz::platform {
namespace {

int niceOfThisThread() {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// Only the thread that asks is lowered, and the threads it starts after
// (an auto-save's checking threads) follow it; the window's thread keeps
// its priority.
TEST(ThreadPriority, OnlyTheAskingThreadAndItsChildrenAreLowered) {
    const int before = niceOfThisThread();
    int lowered = before, child = before;
    std::thread worker([&] {
        ASSERT_TRUE(lowerCurrentThreadPriority());
        lowered = niceOfThisThread();
        std::thread([&] { child = niceOfThisThread(); }).join();
    });
    worker.join();
    EXPECT_GT(lowered, before);
    EXPECT_EQ(child, lowered);
    EXPECT_EQ(niceOfThisThread(), before);
}

}  // namespace
}  // namespace qz::platform
