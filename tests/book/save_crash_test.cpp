// A save killed at any moment leaves the Book at its path either as it was
// or as it was being saved: never damaged, never gone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class SaveCrash : public ::testing::Test, public test::BookFixture {
  protected:
    fs::path path() { return dir / "book.qzd"; }

    // In a child: open the Book, add Page `k`, save over it.
    [[noreturn]] void childSave(int k) {
        auto book = makeBook();
        if (!book->open(path()).ok()) _exit(3);
        addPage(*book, "p" + std::to_string(k) + ".txt", marker(k));
        _exit(book->save(path(), SaveMode::Save).ok() ? 0 : 4);
    }
    static Bytes marker(int k) {
        Bytes b =
            test::randomBytes(3 << 20, static_cast<unsigned>(100 + k));  // slow enough to interrupt
        b[0] = static_cast<std::uint8_t>(k);
        return b;
    }
};

TEST_F(SaveCrash, KilledSavesLeaveTheOldOrTheNewBook) {
    makeSavedBook(path());
    std::size_t count = 4;

    // One uninterrupted save tells how long a save takes here.
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) childSave(0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto saveTime = std::chrono::steady_clock::now() - t0;
    ++count;

    std::mt19937 rng(42);
    const auto budget = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int killedMidway = 0;
    for (int k = 1; k <= 30 && std::chrono::steady_clock::now() < budget; ++k) {
        auto delay = std::chrono::duration_cast<std::chrono::microseconds>(saveTime) *
                     std::uniform_real_distribution<double>(0.0, 1.2)(rng);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) childSave(k);
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) ++killedMidway;

        auto book = makeBook();
        auto opened = book->open(path());
        ASSERT_TRUE(opened.ok()) << "after kill " << k << ": " << opened.error().message;
        const std::size_t now = book->tree().main().size();
        ASSERT_TRUE(now == count || now == count + 1) << now << " vs " << count;
        for (std::size_t i = 0; i < now; ++i) ASSERT_TRUE(book->readPage(i).ok()) << i;
        if (now == count + 1) {
            auto last = book->readPage(now - 1);
            EXPECT_EQ(*last, marker(k));
            count = now;
        }
    }
    EXPECT_GT(killedMidway, 0);

    // A later save clears what killed saves left beside the Book.
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".book.qzd.saving"), std::string::npos)
            << e.path();
}

}  // namespace
}  // namespace qz::store
