// What must never happen to a user's data, path by path: sessions shared
// between processes, damage read back as good, saves that drop items or
// replace another's Book, reading that writes, leftovers of killed runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "book/open_book.h"
#include "book/session_items.h"
#include "book/work_folder.h"
#include "common/byte_io.h"
#include "format/book_file.h"
#include "format/book_writer.h"
#include "format/content_record.h"
#include "format/data_file.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Fixture for the data-safety tests. openBook checks the open with EXPECT rather than ASSERT, so
// it returns the OpenBook even when opening failed.
class DataSafety : public ::testing::Test, public test::BookFixture {
  public:
    fs::path path() { return dir / "book.qzd"; }
    // readOnly fills the fourth BookContext field. The work root is dir/"work", the same one whose
    // folders the stale-folder tests count.
    std::unique_ptr<OpenBook> openBook(const fs::path& p, bool readOnly = false) {
        auto book =
            std::make_unique<OpenBook>(BookContext{dir / "work", &prompter, "qzdoc", readOnly});
        auto r = book->open(p);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return book;
    }
    // The modification time in nanoseconds, used to show that a read-only open left the file
    // untouched.
    static std::int64_t modified(const fs::path& p) { return identityOf(p)->modifiedNs; }
};

// --- Concurrency: every process works in folders of its own -------------

TEST_F(DataSafety, ASessionNeverMovesIntoAFolderThatExistsAlready) {
    // Both creates get the same time point, so they compete for one session name.
    const auto now = std::chrono::system_clock::now();
    const fs::path root = dir / "work";
    // Another process has just made the folder for the same millisecond and
    // not yet filled it.
    fs::create_directories(root / sessionNameAt(now));
    auto a = SessionFiles::create(root, now);
    auto b = SessionFiles::create(root, now);
    ASSERT_TRUE(a.ok() && b.ok());
    // Neither session may move into the folder made beforehand, and the two must not share a
    // folder.
    EXPECT_NE(a->folder(), root / sessionNameAt(now));
    EXPECT_NE(a->folder(), b->folder());
}

TEST_F(DataSafety, StaleSessionFoldersGoLiveOnesStay) {
    auto live = makeBook();
    ASSERT_TRUE(live->createNew().ok());
    const fs::path liveFolder = live->session().folder();

    // A process killed while it had a Book open leaves its folder behind.
    pid_t child = ::fork();
    if (child == 0) {
        // Allocated with new and never deleted, so no destructor removes its session folder.
        OpenBook* leaked = new OpenBook(BookContext{dir / "work", nullptr, "qzdoc"});
        (void)leaked->createNew();
        std::ofstream(leaked->session().folder() / "dead-marker") << "x";
        ::_exit(0);  // no destructor runs, as after kill -9
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::size_t folders = 0;
    for (const auto& e : fs::directory_iterator(dir / "work")) folders += e.is_directory();
    // Two folders at this point: the live Book's and the dead child's.
    ASSERT_EQ(folders, 2u);
    // A folder without a marker (an older program's, or one being made) stays.
    fs::create_directories(dir / "work" / "unmarked");

    // Only the dead child's marked folder is removed. The live folder keeps its marker and the
    // unmarked folder is left alone, so three folders become two.
    EXPECT_EQ(removeStaleWorkFolders(dir / "work"), 1u);
    EXPECT_TRUE(fs::exists(liveFolder / kOwnerMarker));
    EXPECT_TRUE(fs::exists(dir / "work" / "unmarked"));
    folders = 0;
    for (const auto& e : fs::directory_iterator(dir / "work")) folders += e.is_directory();
    EXPECT_EQ(folders, 2u);
}

TEST_F(DataSafety, ACrashedSessionWithItemsIsKeptForRecovery) {
    fs::path session;
    pid_t child = ::fork();
    if (child == 0) {
        OpenBook* leaked = new OpenBook(BookContext{dir / "work", nullptr, "qzdoc"});
        (void)leaked->createNew();
        addPage(*leaked, "typed.txt", test::textBytes(300));
        ::_exit(0);  // a crash: the Page lives only in the session files
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's session is the only folder under work, so the loop leaves it in session.
    for (const auto& e : fs::directory_iterator(dir / "work")) session = e.path();
    ASSERT_FALSE(session.empty());
    // The session holds a Page, so the sweep keeps it and removes nothing.
    EXPECT_EQ(removeStaleWorkFolders(dir / "work"), 0u);
    EXPECT_TRUE(fs::exists(session));
    // Ten days later nobody recovered it: it goes.
    for (const auto& e : fs::directory_iterator(session))
        fs::last_write_time(e.path(),
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 11));
    EXPECT_EQ(removeStaleWorkFolders(dir / "work"), 1u);
    EXPECT_FALSE(fs::exists(session));
}

// A command's session (nothing to recover) goes once its process is gone,
// even holding a fresh Page; a live one stays while its process runs.
TEST_F(DataSafety, ACrashedCommandSessionGoesWhateverItHolds) {
    // Designated initializers leave the other BookContext fields at their defaults; recoverable =
    // false marks a session with nothing to recover.
    const BookContext command{.workRoot = dir / "work", .recoverable = false};
    OpenBook live(command);
    ASSERT_TRUE(live.createNew().ok());
    addPage(live, "live.txt", test::textBytes(300));
    pid_t child = ::fork();
    if (child == 0) {
        OpenBook* leaked = new OpenBook(command);
        (void)leaked->createNew();
        addPage(*leaked, "typed.txt", test::textBytes(300));
        ::_exit(0);  // killed mid-command
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's folder goes even though it holds a Page; the live one stays while its process
    // runs.
    EXPECT_EQ(removeStaleWorkFolders(dir / "work"), 1u);
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir / "work")) left.push_back(e.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], live.session().folder());
    EXPECT_TRUE(live.readPage(0).ok());
}

TEST_F(DataSafety, ClosingRemovesOnlyItsOwnFolder) {
    auto a = makeBook();
    auto b = makeBook();
    ASSERT_TRUE(a->createNew().ok());
    ASSERT_TRUE(b->createNew().ok());
    addPage(*b, "p.txt", test::textBytes(100));
    // The path is taken before `a` closes, to show that closing `a` does not touch b's Pages file.
    const fs::path bPages = b->session().file(SessionFileKind::Pages);
    a->close();
    EXPECT_TRUE(fs::exists(bPages));
    auto page = b->readPage(0);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(*page, test::textBytes(100));
}

TEST_F(DataSafety, TemporariesOfDeadSavesGoThoseOfLiveOnesStay) {
    makeSavedBook(path());
    // Two save temporaries beside the Book. The live one is locked by `held`, the dead one by
    // nothing.
    const fs::path dead = dir / ".book.qzd.saving999999";
    const fs::path live = dir / ".book.qzd.saving999998";
    test::writeFile(dead, "half a Book");
    test::writeFile(live, "a Book being written");
    auto held = DataFile::open(live, DataFile::Mode::Read);
    ASSERT_TRUE(held->tryLockExclusive());  // as a running save holds it
    // Opening the Book clears the unlocked temporary and leaves the locked one.
    auto book = openBook(path());
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
}

// --- Damage is reported, never delivered ---------------------------------

TEST_F(DataSafety, AFlippedBytePastTheCheckedStartIsFoundByReadAndCheck) {
    {
        auto book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
        addPage(*book, "a.txt", test::textBytes(1000));
        // 3 MiB of random data keeps b.htm's stored bytes well past the 2,048,000-byte mark.
        addPage(*book, "b.htm", test::randomBytes(3 * 1024 * 1024, 5));  // chunked, deflated
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    // Flip one byte beyond the first 2,048,000 (the Book checksum's reach).
    {
        auto f = DataFile::open(path(), DataFile::Mode::ReadWrite);
        std::array<std::uint8_t, 1> b{};
        // Offset 2,600,000 lies beyond the checksum's reach, inside b.htm's bytes; a.txt occupies
        // only the early part of the file.
        const std::uint64_t at = 2600000;
        ASSERT_TRUE(f->readAt(at, b));
        b[0] ^= 0x10;
        ASSERT_TRUE(f->writeAt(at, b));
    }
    // The open succeeds because the flip is outside what the checksum covers. The damage only
    // shows when Page 1 is decoded.
    auto book = openBook(path(), true);
    EXPECT_TRUE(book->readPage(0).ok());
    auto page = book->readPage(1);
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error().code, ErrorCode::Damaged);
    std::vector<std::string> reports;
    // verifyDirectory returns the number of problems found and reports each one through the
    // callback: one for Directory 1, none for Directory 0.
    EXPECT_EQ(book->verifyDirectory(1, [&](std::string_view w) { reports.emplace_back(w); }), 1u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Page"), std::string::npos);
    EXPECT_EQ(book->verifyDirectory(0, [](std::string_view) {}), 0u);
}

TEST_F(DataSafety, ALargePageIsStreamedInPieces) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    const Bytes big = test::textBytes(9 * 1024 * 1024);
    addPage(*book, "big.htm", big);
    std::size_t largest = 0, total = 0;
    // Returning true continues the copy. Nine MiB must arrive in total, in pieces of at most 1 MiB
    // (1u << 20).
    auto r = book->copyPage(0, [&](std::span<const std::uint8_t> piece) {
        largest = std::max(largest, piece.size());
        total += piece.size();
        return true;
    });
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(total, big.size());
    EXPECT_LE(largest, 1u << 20);
}

// --- Saves: all or nothing, and only over what is ours -------------------

TEST_F(DataSafety, ASaveThatCannotReadAnItemFailsAndLeavesTheBook) {
    makeSavedBook(path());
    const std::string before = test::readFile(path());
    auto book = openBook(path());
    // Pointing the third Directory's item beyond the Page area makes reading it fail during the
    // save.
    book->tree().main()[2].record.setFt(0x7FFFFFF0);  // points past the Page area
    book->state() = ChangeState::Changed;
    auto r = book->save(path(), SaveMode::Save);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Item);
    // The message names the Directory by its position counted from one, so index 2 appears as 第3个.
    EXPECT_NE(r.error().message.find("第3个目录"), std::string::npos) << r.error().message;
    // The failed Save leaves the file byte for byte as it was, and the failed SaveAs leaves no
    // file at all.
    EXPECT_EQ(test::readFile(path()), before);
    EXPECT_FALSE(book->save(dir / "copy.qzd", SaveMode::SaveAs).ok());
    EXPECT_FALSE(fs::exists(dir / "copy.qzd"));
}

TEST_F(DataSafety, EverySaveVerifiesTheItemsItCopies) {
    // Damage beyond the first 2,048,000 bytes passes the Book checksum:
    // only decoding the item (its stream and Adler-32) finds it.
    {
        auto book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
        addPage(*book, "a.txt", test::textBytes(1000));
        addPage(*book, "b.htm", test::randomBytes(3 * 1024 * 1024, 5));
        addPage(*book, "c.txt", test::textBytes(2000));
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    {
        auto f = DataFile::open(path(), DataFile::Mode::ReadWrite);
        std::array<std::uint8_t, 1> b{};
        // The same flip as above, landing in b.htm, the Directory at index 1.
        ASSERT_TRUE(f->readAt(2600000, b));
        b[0] ^= 0x10;
        ASSERT_TRUE(f->writeAt(2600000, b));
    }
    const std::string before = test::readFile(path());
    auto book = openBook(path());
    book->state() = ChangeState::Changed;
    struct Case {
        const char* what;
        std::function<Status()> save;
        fs::path target;
    };
    // Each way of saving must decode item 1 and fail with Item, naming 第2个. The sub-tree at index
    // 1 is included.
    const Case cases[] = {
        {"save", [&] { return book->save(path(), SaveMode::Save); }, path()},
        {"save as", [&] { return book->save(dir / "as.qzd", SaveMode::SaveAs); }, dir / "as.qzd"},
        {"sub-tree", [&] { return book->savePartial(dir / "part.qzd", 1); }, dir / "part.qzd"},
    };
    for (const auto& c : cases) {
        prompter.messages.clear();
        auto r = c.save();
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().code, ErrorCode::Item) << c.what;
        EXPECT_NE(r.error().message.find("第2个目录"), std::string::npos) << r.error().message;
        // The target of Save is compared whole after the loop, since it existed before.
        if (c.target != path()) {
            EXPECT_FALSE(fs::exists(c.target)) << c.what;
        }
    }
    EXPECT_EQ(test::readFile(path()), before);
    // The Directories without damage still save on their own.
    EXPECT_TRUE(book->savePartial(dir / "part.qzd", 2).ok());
}

// A save decodes the items of the Book file it wrote itself only once: the
// next save checks what the session added since, and only that.
TEST_F(DataSafety, ASaveAfterASaveStillVerifiesWhatTheSessionAdded) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    addPage(*book, "a.txt", test::textBytes(1000));
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    const fs::path pages = book->session().file(SessionFileKind::Pages);
    // The Pages file's size after the first save. The flip at before + 2,600,000 therefore lands
    // in the bytes b.htm added since that save.
    const std::uint64_t before = fs::file_size(pages);
    addPage(*book, "b.htm", test::randomBytes(3 * 1024 * 1024, 5));
    {
        auto f = DataFile::open(pages, DataFile::Mode::ReadWrite);
        std::array<std::uint8_t, 1> b{};
        const std::uint64_t at = before + 2600000;
        ASSERT_TRUE(f->readAt(at, b));
        b[0] ^= 0x10;
        ASSERT_TRUE(f->writeAt(at, b));
    }
    // The second save must decode b.htm even though the first save already verified a.txt.
    auto r = book->save(path(), SaveMode::Save);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Item);
    EXPECT_NE(r.error().message.find("第2个目录"), std::string::npos) << r.error().message;
    // The first Directory, verified at the first save, saves on its own.
    EXPECT_TRUE(book->savePartial(dir / "part.qzd", 0).ok());
    auto part = openBook(dir / "part.qzd");
    EXPECT_TRUE(part->readPage(0).ok());
}

TEST_F(DataSafety, OfTwoSavesToOneTargetOnlyOneIsReportedDone) {
    const auto pagesA = makeSavedBook(dir / "a.qzd");
    makeSavedBook(dir / "b.qzd");
    auto a = openBook(dir / "a.qzd");
    auto b = openBook(dir / "b.qzd");
    b->tree().main()[0].name = "b";
    b->state() = ChangeState::Changed;
    const fs::path target = dir / "t.qzd";
    // b saves to the target while a is writing its copy of it.
    auto racing = [&](const fs::path& t) {
        Progress bar;
        std::optional<Status> inner;
        bar.setObserver(
            [&](const Progress::State&) {
                if (!inner) inner = b->save(t, SaveMode::SaveAs);
            },
            std::chrono::milliseconds(0));
        auto outer = a->save(t, SaveMode::SaveAs, &bar);
        // *inner relies on the observer having fired at least once during a's save.
        return std::pair{outer, *inner};
    };
    // A new target: the first to put its file there wins, the other is told.
    auto [first, second] = racing(target);
    EXPECT_TRUE(second.ok());
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().code, ErrorCode::AlreadyOpen);
    EXPECT_EQ(openBook(target, true)->tree().main()[0].name, "b");
    EXPECT_FALSE(a->dataError());
    // An existing target is held by the save writing it: the other waits its
    // turn by being refused.
    auto [again, refused] = racing(target);
    EXPECT_TRUE(again.ok());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, ErrorCode::AlreadyOpen);
    auto saved = openBook(target, true);
    expectPages(*saved, pagesA);
}

TEST_F(DataSafety, OnlyRegularFilesAreSavedOver) {
    makeSavedBook(path());
    auto book = openBook(path());
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir / "to-fifo");
    fs::create_directories(dir / "folder");
    // A FIFO, a link to it and a folder. Save and savePartial are both refused for each, and the
    // refusal counts as no data error.
    for (const fs::path& target : {fifo, dir / "to-fifo", dir / "folder"}) {
        // Refused at once: nothing opens a FIFO (that would wait for a writer).
        auto r = book->save(target, SaveMode::SaveAs);
        ASSERT_FALSE(r.ok()) << target;
        EXPECT_FALSE(book->savePartial(target, 0).ok()) << target;
        EXPECT_FALSE(book->dataError());
    }
    // All three targets are left as they were, and the folder stays empty.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST_F(DataSafety, APageTurningBookKeepsEveryPage) {
    const auto pages = makeSavedBook(path());
    // Sets the page-turning flag in the header; both Save and SaveAs must keep every Page.
    rewriteHeader(path(), [](BookHeader& h) { h.setPageTurning(true); });
    {
        auto book = openBook(path());
        book->state() = ChangeState::Changed;
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
        ASSERT_TRUE(book->save(dir / "as.qzd", SaveMode::SaveAs).ok());
    }
    for (const fs::path& p : {path(), dir / "as.qzd"}) {
        auto book = openBook(p, true);
        expectPages(*book, pages);
    }
}

TEST_F(DataSafety, ABookWithItsDataInALargeFileFolderIsNotOpened) {
    makeSavedBook(path());
    // A header claiming its data lives in a large-file folder. The open fails with LargeFile, the
    // tree stays empty and the file is unchanged.
    rewriteHeader(path(), [](BookHeader& h) { h.setDataMode(DataMode::LargeFile); });
    const std::string before = test::readFile(path());
    auto book = makeBook();
    auto r = book->open(path());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::LargeFile);
    EXPECT_TRUE(book->tree().main().empty());
    EXPECT_EQ(test::readFile(path()), before);
}

TEST_F(DataSafety, ACancelledSaveLeavesTheOldBook) {
    makeSavedBook(path());
    const std::string before = test::readFile(path());
    auto book = openBook(path());
    // An 18 MiB (18u << 20) random Page, so the save takes more than one slice.
    addPage(*book, "more.jpg", test::randomBytes(18u << 20, 4));  // more than one slice
    // Cancels at the first progress text starting with each of two stage names in turn. Each
    // cancelled save must leave the file, the data-error flag and dir free of changes.
    for (const char* when : {"正在初始化数据", "正在写正文数据"}) {
        Progress progress;
        progress.setObserver(
            [&](const Progress::State& s) {
                if (s.text.rfind(when, 0) == 0) progress.cancel();
            },
            std::chrono::milliseconds(0));
        auto r = book->save(path(), SaveMode::Save, &progress);
        ASSERT_FALSE(r.ok()) << when;
        EXPECT_EQ(r.error().code, ErrorCode::Cancelled) << when;
        EXPECT_EQ(test::readFile(path()), before) << when;
        EXPECT_FALSE(book->dataError()) << when;
        // No ".saving" temporary may be left in dir after a cancel.
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".saving"), std::string::npos);
    }
    // Nothing was lost: the next save has every Page.
    Progress watched;
    ASSERT_TRUE(book->save(path(), SaveMode::Save, &watched).ok());
    // The full save reports done equal to total.
    EXPECT_EQ(watched.state().done, watched.state().total);
    book.reset();
    // Five Directories: the saved Book's four plus the Page added above.
    EXPECT_EQ(openBook(path(), true)->tree().main().size(), 5u);
}

TEST_F(DataSafety, ACancelledOpeningLeavesAnEmptyBookAndTheFileAsItWas) {
    makeSavedBook(path());
    const std::string before = test::readFile(path());
    auto book = makeBook();
    Progress progress;
    progress.setObserver(
        [&](const Progress::State& s) {
            // Cancels only on an exact match with this progress text.
            if (s.text == "正在读目录树") progress.cancel();
        },
        std::chrono::milliseconds(0));
    auto r = book->open(path(), std::nullopt, &progress);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Cancelled);
    // After the cancel nothing is open and the tree is empty. The file is not held, so the second
    // open below succeeds at once.
    EXPECT_FALSE(book->isOpen());
    EXPECT_TRUE(book->tree().main().empty());
    EXPECT_EQ(test::readFile(path()), before);
    // Nothing holds the file: it opens again at once.
    Progress watched;
    ASSERT_TRUE(book->open(path(), std::nullopt, &watched).ok());
    EXPECT_EQ(watched.state().done, watched.state().total);
}

TEST_F(DataSafety, ItemsAreReadFromTheFileHeldOpenWhateverHappensToItsPath) {
    auto pages = makeSavedBook(path());
    auto book = openBook(path());
    // The open file is moved away and an unrelated file takes its path.
    fs::rename(path(), dir / "moved-away.qzd");
    test::writeFile(path(), "something else entirely");
    // The path now names another file: saving over it is refused, saving
    // elsewhere still has every Page.
    EXPECT_FALSE(book->save(path(), SaveMode::Save).ok());
    ASSERT_TRUE(book->save(dir / "rescued.qzd", SaveMode::SaveAs).ok());
    book.reset();
    auto rescued = openBook(dir / "rescued.qzd", true);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto p = rescued->readPage(i);
        ASSERT_TRUE(p.ok()) << i;
        EXPECT_EQ(*p, pages[i]) << i;
    }
}

TEST_F(DataSafety, ABookReplacedByOneOfTheSameSizeIsNoticed) {
    makeSavedBook(path());
    auto book = openBook(path());
    // Another program writes a file of exactly the same size in its place.
    const std::string same(test::readFile(path()).size(), 'x');
    test::writeFile(dir / "other", same);
    fs::rename(dir / "other", path());
    book->state() = ChangeState::Changed;
    auto r = book->save(path(), SaveMode::Save);
    ASSERT_FALSE(r.ok());
    // The save fails with Changed and the replacement is left as it was.
    EXPECT_EQ(r.error().code, ErrorCode::Changed);
    EXPECT_EQ(test::readFile(path()), same);
}

TEST_F(DataSafety, ABookAnotherProcessHoldsIsNotSavedOver) {
    makeSavedBook(path());
    makeSavedBook(dir / "mine.qzd");
    // `other` keeps its lock on path(), as another process would.
    auto other = openBook(path());  // holds its lock as another process would
    const std::string before = test::readFile(path());
    auto mine = openBook(dir / "mine.qzd");
    prompter.messages.clear();
    auto r = mine->save(path(), SaveMode::SaveAs);
    ASSERT_FALSE(r.ok());
    // The whole message must equal msg::kAlreadyOpen.
    EXPECT_EQ(r.error().message, msg::kAlreadyOpen);
    EXPECT_EQ(test::readFile(path()), before);
    EXPECT_FALSE(mine->savePartial(path(), 0).ok());
    EXPECT_EQ(test::readFile(path()), before);
    // Saving over its own file is, of course, fine.
    EXPECT_TRUE(mine->save(dir / "mine.qzd", SaveMode::Save).ok());
}

TEST_F(DataSafety, SavesKeepModeAndFollowLinks) {
    makeSavedBook(path());
    // Mode 0640, then a link. A save through the link must keep both the link and the mode of the
    // file it points to.
    ASSERT_EQ(::chmod(path().c_str(), 0640), 0);
    fs::create_symlink(path(), dir / "link.qzd");
    auto book = openBook(dir / "link.qzd");
    addPage(*book, "new.txt", test::textBytes(50));
    ASSERT_TRUE(book->save(dir / "link.qzd", SaveMode::Save).ok());
    EXPECT_TRUE(fs::is_symlink(dir / "link.qzd"));
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    // Masking with 07777 compares the permission and special bits only.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    book.reset();
    // Four Directories from makeSavedBook plus new.txt.
    EXPECT_EQ(openBook(path(), true)->tree().main().size(), 5u);
}

TEST_F(DataSafety, AttachmentsOfDeletedDirectoriesSurviveASaveAndComeBack) {
    // A Directory with one Attachment, stored as the attachment panel does:
    // [30-byte header][record] in the session file, then its entry.
    const Bytes content = test::textBytes(4000);
    {
        auto book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
        addPage(*book, "a.txt", test::textBytes(10));
        addPage(*book, "b.txt", test::textBytes(20));
        auto fj = DataFile::open(book->session().file(SessionFileKind::Attachments),
                                 DataFile::Mode::ReadWrite);
        Bytes rec = encodeRecord(content);
        // A 30-byte header with the record's size at offset 8, followed by the encoded record;
        // append reports where it landed in dataAt.
        Bytes item(30, 0);
        item[0] = 255, item[2] = 255, item[3] = 1;
        writeLE<std::uint32_t>(item, 8, static_cast<std::uint32_t>(rec.size()));
        item.insert(item.end(), rec.begin(), rec.end());
        std::uint64_t dataAt = 0, indexAt = 0;
        ASSERT_TRUE(fj->append(item, &dataAt));
        // A 120-byte index entry: the data position at offset 0 and the record size at offset 4.
        // Its own position goes into indexAt.
        Bytes entry(120, 0);
        writeLE<std::uint32_t>(entry, 0, static_cast<std::uint32_t>(dataAt));
        writeLE<std::uint32_t>(entry, 4, static_cast<std::uint32_t>(rec.size()));
        ASSERT_TRUE(fj->append(entry, &indexAt));
        auto& r = book->tree().main()[1].record;
        // Directory 1's record points at that entry through its index position, with a count of
        // one.
        r.setAttachmentCount(1);
        r.setAttachmentIndexPosition(static_cast<std::uint32_t>(indexAt));
        r.setAttachmentSelector(1);
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    auto book = openBook(path());
    ASSERT_EQ(book->tree().main()[1].record.attachmentCount(), 1u);
    tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
    // deleteml(1) moves Directory 1 into the bin, still carrying its attachment.
    ASSERT_TRUE(editor.deleteml(1).ok());
    ASSERT_EQ(book->tree().bin()[0].record.attachmentCount(), 1u);
    // This save replaces the file the attachment was read from, so restoring it afterwards depends
    // on what the session kept.
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());  // the old file goes
    ASSERT_TRUE(editor.restore(0).ok());
    // current() after the restore is the index where the Directory came back.
    const auto back = static_cast<std::size_t>(book->tree().current());
    ASSERT_EQ(book->tree().main()[back].record.attachmentCount(), 1u);
    // Any report fails the test, both in the session and after reopening the saved file.
    EXPECT_EQ(book->verifyDirectory(back, [](std::string_view w) { ADD_FAILURE() << w; }), 0u);
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book.reset();
    auto again = openBook(path(), true);
    ASSERT_EQ(again->tree().main()[back].record.attachmentCount(), 1u);
    EXPECT_EQ(again->verifyDirectory(back, [](std::string_view w) { ADD_FAILURE() << w; }), 0u);
}

TEST_F(DataSafety, NothingIsStoredPastTheSizeLimit) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    addPage(*book, "a.txt", test::textBytes(10));
    tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
    // Adds an empty Directory; its index in `added` receives both stores.
    auto added = editor.addtreeml(tree::AddMode::After, {});
    ASSERT_TRUE(added.ok());
    const fs::path pages = book->session().file(SessionFileKind::Pages);
    const auto before = fs::file_size(pages);

    // A file larger than any Book may hold: refused before anything is read.
    const fs::path huge = dir / "huge.mp4";
    { std::ofstream(huge) << ""; }
    // resize_file makes the file one byte larger than kMaxBookData without writing its contents.
    fs::resize_file(huge, kMaxBookData + 1);  // sparse
    prompter.messages.clear();
    auto r = book->storePageFile(*added, huge);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, msg::kTooLarge);
    // The prompter shows exactly one message, kTooLarge, and the Pages file does not grow.
    EXPECT_EQ(prompter.messages, std::vector<std::string>{msg::kTooLarge});
    EXPECT_EQ(fs::file_size(pages), before);

    // A small file into a Book already at the limit: stored nowhere.
    fs::resize_file(pages, kMaxBookData - 10);
    test::writeFile(dir / "small.txt", std::string(5000, 'q'));
    r = book->storePageFile(*added, dir / "small.txt");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::TooLarge);
    EXPECT_EQ(fs::file_size(pages), kMaxBookData - 10);
    EXPECT_EQ(book->tree().main()[*added].record.flen(), 0u);
}

// --- Reading never writes --------------------------------------------------

TEST_F(DataSafety, AnOldHeaderIsUpgradedOnlyWhenTheBookMayBeWritten) {
    {
        // Writes a minimal Book: a new header and a bookmark file name, with nothing else set.
        auto file = DataFile::open(path(), DataFile::Mode::ReadWrite);
        BookSections s;
        s.header = BookHeader::makeNew("qzdoc");
        s.settings.setBookmarkFileName(newBookmarkFileName());
        ASSERT_TRUE(writeBook(*file, s).ok());
    }
    // The header is set back to version 2.1.
    rewriteHeader(path(), [](BookHeader& h) { h.setVersion("2.1"); });
    const std::string old = test::readFile(path());
    const auto time = modified(path());
    {
        auto reading = openBook(path(), true);
        // A read-only open reports 2.2 in memory, but the file's bytes and modification time stay
        // the same.
        EXPECT_EQ(reading->header().version(), "2.2");
    }
    EXPECT_EQ(test::readFile(path()), old);
    EXPECT_EQ(modified(path()), time);
    { auto editing = openBook(path()); }
    EXPECT_EQ(readHeader(*DataFile::open(path(), DataFile::Mode::Read), 0)->version(), "2.2");
    EXPECT_TRUE(openBook(path(), true)->isOpen());
}

TEST_F(DataSafety, ClosingAReadingModeBookWithHiddenDirectoriesWritesNothing) {
    makeSavedBook(path());
    {
        auto book = openBook(path());
        tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
        // Hides Directory 0 together with its child.
        ASSERT_TRUE(editor.setHidden(0, 1).ok());  // with its child
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    // The header's open mode is set to ReadOnly.
    rewriteHeader(path(), [](BookHeader& h) { h.setOpenMode(OpenMode::ReadOnly); });
    const std::string before = test::readFile(path());
    const auto time = modified(path());
    std::vector<std::uint32_t> pagePositions;
    {
        auto book = openBook(path());
        // Two visible and two hidden Directories. No record update is needed, so closing writes
        // nothing and the time stays the same.
        ASSERT_EQ(book->tree().main().size(), 2u);
        ASSERT_EQ(book->tree().hidden().size(), 2u);
        EXPECT_FALSE(book->needsRecordUpdate());
    }
    EXPECT_EQ(test::readFile(path()), before);
    EXPECT_EQ(modified(path()), time);

    // A bookmark set on a Directory after the hidden ones goes back into
    // that Directory's own slot, and nowhere else.
    {
        auto book = openBook(path());
        // absoluteCount covers hidden and visible Directories, so each one's ft is recorded for
        // the comparison below.
        for (std::size_t i = 0; i < book->tree().absoluteCount(); ++i)
            pagePositions.push_back(book->tree().node(i)->record.ft());
        // Visible index 1 is the fourth Directory in the file, because the two hidden ones come
        // before it.
        book->tree().main()[1].record.setBookmarkFlag(1);  // the file's fourth
        book->setBookmarksChanged(true);
        // Writes the changed records into the existing file.
        ASSERT_TRUE(book->updateRecordsInPlace().ok());
    }
    auto book = openBook(path());
    EXPECT_EQ(book->tree().main()[1].record.bookmarkFlag(), 1);
    EXPECT_EQ(book->tree().main()[0].record.bookmarkFlag(), 0);
    for (std::size_t i = 0; i < book->tree().absoluteCount(); ++i) {
        // Every ft matches and every Page reads, so the in-place write changed only the bookmark
        // flag of visible index 1.
        EXPECT_EQ(book->tree().node(i)->record.ft(), pagePositions[i]) << i;
        EXPECT_TRUE(book->readPage(i).ok()) << i;
    }
}

TEST_F(DataSafety, ATreeTextLongerThanItsDirectoriesIsRefused) {
    // A few KB that inflate to megabytes of empty lines, for one Directory.
    const Bytes bomb = encodeSource(Bytes(8 * kMaxTreeLineBytes, '\n'));
    const fs::path file = dir / "tree.bin";
    test::writeFile(file, std::string(bomb.begin(), bomb.end()));
    auto f = DataFile::open(file, DataFile::Mode::Read);
    BookHeader h = BookHeader::makeNew("qzdoc");
    BookLayout l;
    // The tree area spans the whole file.
    l.tree = Area{0, bomb.size()};
    for (int count : {1, 6}) {
        h.setDirectoryCount(count);
        auto r = readTreeText(*f, l, h);
        ASSERT_FALSE(r.ok()) << count;
        EXPECT_EQ(r.error().code, ErrorCode::Damaged);
    }
    h.setDirectoryCount(8);
    EXPECT_TRUE(readTreeText(*f, l, h).ok());
}

}  // namespace
}  // namespace qz::store
