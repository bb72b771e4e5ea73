// Merging another Book: what it carries, and that a crafted or damaged
// other Book is refused with the open Book exactly as it was; a merge or a
// backup killed at any moment leaves the Book and the earlier backup whole.
#include "book/book_merge.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "book/book_backup.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class BookMergeTest : public ::testing::Test, public test::BookFixture {
  protected:
    fs::path path() const { return dir / "book.qzd"; }
    fs::path otherPath() const { return dir / "other.qzd"; }
    tree::TreeEditor editor(OpenBook& b) {
        return tree::TreeEditor(b.tree(), settings, prompter, b.state());
    }
    // The other Book: two Directories of its own, saved.
    std::vector<Bytes> makeOther() {
        auto book = makeBook();
        EXPECT_TRUE(book->createNew().ok());
        std::vector<Bytes> pages = {test::textBytes(800), test::randomBytes(3000, 9)};
        addPage(*book, "x.txt", pages[0]);
        addPage(*book, "y.pdf", pages[1], 0);
        EXPECT_TRUE(book->save(otherPath(), SaveMode::Save).ok());
        return pages;
    }
    // Changes record `index` of the Book file at `p` and makes its
    // checksums right again, as a crafted file would have them.
    void patchRecord(const fs::path& p, std::size_t index,
                     const std::function<void(DirectoryRecord&)>& change) {
        std::uint64_t at = 0;
        std::size_t size = 0;
        {
            auto b = makeBook();
            ASSERT_TRUE(b->open(p).ok());
            at = b->layout().records.start + index * b->layout().recordSize;
            size = b->layout().recordSize;
        }
        auto f = DataFile::open(p, DataFile::Mode::ReadWrite);
        ASSERT_TRUE(f.ok());
        Bytes bytes(size);
        ASSERT_TRUE(f->readAt(at, bytes));
        DirectoryRecord r(bytes);
        change(r);
        std::copy_n(r.bytes().begin(), std::min(size, r.bytes().size()), bytes.begin());
        ASSERT_TRUE(f->writeAt(at, bytes));
        f->close();
        rewriteHeader(p, [](BookHeader&) {});
    }
};

TEST_F(BookMergeTest, MergedDirectoriesComeAfterTheLastWithEveryPage) {
    auto mine = makeSavedBook(path());
    auto theirs = makeOther();
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    auto ed = editor(*book);
    auto merged = mergeBook(*book, ed, otherPath(), MergeMode::Import);
    ASSERT_TRUE(merged.ok()) << merged.error().message;
    EXPECT_EQ(merged->count, 2u);
    EXPECT_EQ(merged->first, mine.size());
    EXPECT_EQ(merged->newGuids, 0u);
    EXPECT_EQ(book->tree().main()[merged->first + 1].depth, 1);  // y stays x's child
    std::vector<Bytes> all = mine;
    all.insert(all.end(), theirs.begin(), theirs.end());
    expectPages(*book, all);
    // Kept through a save, and the saved Book reads whole.
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    expectPages(*book, all);
    EXPECT_TRUE(verifyBookFile(path(), book->context()).ok());
}

// Merged into itself: every GUID clashes, so every merged one is new; the
// Directories that were there keep theirs.
TEST_F(BookMergeTest, ClashingGuidsAreMadeNew) {
    makeSavedBook(path());
    fs::copy_file(path(), otherPath());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    std::vector<std::string> before;
    for (const auto& n : book->tree().main().nodes()) before.push_back(n.record.directoryId());
    auto ed = editor(*book);
    auto merged = mergeBook(*book, ed, otherPath(), MergeMode::Import);
    ASSERT_TRUE(merged.ok()) << merged.error().message;
    EXPECT_EQ(merged->newGuids, before.size());
    std::set<std::string> seen;
    const auto& m = book->tree().main();
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (i < before.size()) {
            EXPECT_EQ(m[i].record.directoryId(), before[i]);
        }
        EXPECT_TRUE(seen.insert(m[i].record.directoryId()).second) << i;
    }
}

// Crafted other Books: lengths and positions past the file, items said to
// lie in session files, no Book at all. Each is refused, the open Book
// exactly as it was: tree, state, Pages.
TEST_F(BookMergeTest, CraftedOtherBooksAreRefusedWithTheBookUnchanged) {
    struct Case {
        const char* name;
        std::function<void(DirectoryRecord&)> change;
    };
    const std::vector<Case> cases = {
        {"Page length past the end", [](DirectoryRecord& r) { r.setFlen(0x7ffffff0); }},
        {"Page position past the end", [](DirectoryRecord& r) { r.setFt(0x7ffffff0); }},
        {"Page in a session file", [](DirectoryRecord& r) { r.setPageSelector(1); }},
        {"Page in a data volume", [](DirectoryRecord& r) { r.setPageSelector(3); }},
        {"link data past the end",
         [](DirectoryRecord& r) {
             r.setLks(5);
             r.setLinkLength(0x7ffffff0);
         }},
    };
    auto mine = makeSavedBook(path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeOther();
        patchRecord(otherPath(), 1, c.change);
        auto book = makeBook();
        ASSERT_TRUE(book->open(path()).ok());
        prompter.messages.clear();
        auto ed = editor(*book);
        auto merged = mergeBook(*book, ed, otherPath(), MergeMode::Import);
        EXPECT_FALSE(merged.ok());
        EXPECT_EQ(std::as_const(*book).state(), ChangeState::Unchanged);
        expectPages(*book, mine);
        ASSERT_FALSE(prompter.messages.empty());
        EXPECT_NE(prompter.messages.back().find(msg::kMergeBadFormat), std::string::npos)
            << prompter.messages.back();
    }
    test::writeFile(otherPath(), "not a Book at all, only some words");
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    auto ed = editor(*book);
    EXPECT_FALSE(mergeBook(*book, ed, otherPath(), MergeMode::Import).ok());
    expectPages(*book, mine);
}

TEST_F(BookMergeTest, RefusedWhenTheSumReachesTheDirectoryLimit) {
    makeSavedBook(path());
    makeOther();
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    settings.directoryLimit = book->tree().main().size() + 2;  // the sum must stay below it
    auto ed = editor(*book);
    EXPECT_FALSE(mergeBook(*book, ed, otherPath(), MergeMode::Import).ok());
    EXPECT_EQ(book->tree().main().size(), 4u);
    settings.directoryLimit = book->tree().main().size() + 3;
    auto ed2 = editor(*book);
    EXPECT_TRUE(mergeBook(*book, ed2, otherPath(), MergeMode::Import).ok());
}

// A merge that is saved, and a backup, each killed at random moments: the
// Book opens with the Directories it had or with the merged ones too, and
// the backup of the name is always a whole Book.
TEST_F(BookMergeTest, KilledMergesAndBackupsLeaveTheBookAndTheBackupWhole) {
    // Large enough to be caught midway.
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    addPage(*book, "big.jpg", test::randomBytes(3 << 20, 5));
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book.reset();
    auto other = makeBook();
    ASSERT_TRUE(other->createNew().ok());
    addPage(*other, "big2.jpg", test::randomBytes(3 << 20, 6));
    ASSERT_TRUE(other->save(otherPath(), SaveMode::Save).ok());
    other.reset();
    const fs::path folder = dir / "backups";
    const BookContext ctx{dir / "work", &prompter, "qzdoc"};
    ASSERT_TRUE(makeBackup(path(), {.folder = folder}, ctx).ok());
    const fs::path newest = backupPath(folder, path(), "", 1);

    auto child = [&](bool merge) {
        if (merge) {
            auto b = makeBook();
            if (!b->open(path()).ok()) _exit(3);
            auto ed = editor(*b);
            if (!mergeBook(*b, ed, otherPath(), MergeMode::Import).ok()) _exit(4);
            _exit(b->save(path(), SaveMode::Save).ok() ? 0 : 5);
        }
        _exit(makeBackup(path(), {.folder = folder}, ctx).ok() ? 0 : 6);
    };
    auto timed = [&](bool merge) {
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) child(merge);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << merge;
        return std::chrono::steady_clock::now() - t0;
    };
    const auto backupTime = timed(false);
    std::size_t count = 1;
    std::mt19937 rng(7);
    const auto budget = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int killedMidway[2] = {0, 0};  // backups, merges
    for (int k = 0; k < 16 && std::chrono::steady_clock::now() < budget; ++k) {
        const bool merge = k % 2 == 1;
        const auto took = merge ? backupTime * 3 : backupTime;
        auto delay = std::chrono::duration_cast<std::chrono::microseconds>(took) *
                     std::uniform_real_distribution<double>(0.0, 1.2)(rng);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) child(merge);
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) ++killedMidway[merge ? 1 : 0];

        auto b = makeBook();
        ASSERT_TRUE(b->open(path()).ok()) << "after kill " << k;
        const std::size_t now = b->tree().main().size();
        ASSERT_TRUE(now == count || now == count + 1) << now << " vs " << count;
        count = now;
        b.reset();
        ASSERT_TRUE(fs::exists(newest)) << "after kill " << k;
        EXPECT_TRUE(verifyBookFile(newest, ctx).ok()) << "after kill " << k;
    }
    EXPECT_GT(killedMidway[0], 0);
    EXPECT_GT(killedMidway[1], 0);
    // The next backup clears what killed ones left in the folder.
    ASSERT_TRUE(makeBackup(path(), {.folder = folder}, ctx).ok());
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string().find(".saving"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace qz::store
