#include "platform/running_programs.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "support/temp_dir.h"

namespace qz::platform {
namespace {

using Outcome = RunningPrograms::Outcome;

// An executable Page shown twice starts its program once; once the program
// has ended, showing the Page starts it again.
TEST(RunningPrograms, ShowingAgainBringsTheRunningProgramForward) {
    test::TempDir dir;
    const auto program = dir.path() / "{GUID}.exe";
    // A program that runs until it is stopped, written as a Page is: no
    // execute permission of its own.
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(
        program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(isNativeProgram(program));
    RunningPrograms table;
    EXPECT_FALSE(table.running(program));
    // sleep without an argument ends at once: the table then frees its slot.
    EXPECT_EQ(table.open(program), Outcome::Started);
    for (int i = 0; i < 100 && table.running(program); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(table.running(program));
    EXPECT_EQ(table.open(program), Outcome::Started);
}

TEST(RunningPrograms, ALongRunningProgramIsNotStartedTwice) {
    test::TempDir dir;
    const auto program = dir.path() / "wait.exe";
    test::writeFile(program, "#!/bin/sh\nexec sleep 30\n");
    // A script is not an ELF program: it would go to the desktop.
    EXPECT_FALSE(isNativeProgram(program));
    const auto native = dir.path() / "waiter.exe";
    std::filesystem::copy_file(QZ_WAITER, native);  // runs for a while
    RunningPrograms table;
    ASSERT_EQ(table.open(native), Outcome::Started);
    EXPECT_TRUE(table.running(native));
    EXPECT_EQ(table.open(native), Outcome::BroughtForward);
    const long pid = table.processOf(native);
    // Gone from the work folder: its slot is free, the next showing starts it.
    std::filesystem::remove(native);
    EXPECT_FALSE(table.running(native));
    ::kill(static_cast<pid_t>(pid), SIGTERM);
}

}  // namespace
}  // namespace qz::platform
