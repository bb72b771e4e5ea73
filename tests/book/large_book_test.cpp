// Large-file Books: items kept in the data folder beside an index-only Book
// file, written by the index save, read back, compacted, and never lost to
// a crash or let out of their folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "book/attachments.h"
#include "book/large_data.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

std::uint64_t sizeOf(const fs::path& p) {
    return fs::file_size(p);
}

class LargeBook : public ::testing::TestWithParam<DataMode>, public test::BookFixture {
  protected:
    fs::path path() { return dir / "law.qzd"; }

    std::unique_ptr<OpenBook> openIt() {
        auto book = makeBook();
        auto r = book->open(path());
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return book;
    }

    // A large-file Book of `mode` holding `pages`, saved and closed.
    std::vector<Bytes> makeLarge(DataMode mode, std::vector<Bytes> pages) {
        auto made = createLargeBook(dir / "law.txt", mode, "qzdoc", &prompter);
        EXPECT_TRUE(made.ok());
        EXPECT_EQ(*made, path());  // ".qzd" in place of any other extension
        auto book = openIt();
        for (std::size_t k = 0; k < pages.size(); ++k)
            addPage(*book, "p" + std::to_string(k) + (k % 2 ? ".jpg" : ".pdf"), pages[k]);
        auto s = book->save(path(), SaveMode::Save);
        EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message);
        return pages;
    }

    static std::vector<Bytes> somePages() {
        return {test::textBytes(5000), test::randomBytes(70000, 2), test::textBytes(300),
                test::randomBytes(10, 3)};
    }
};

TEST_P(LargeBook, PagesLiveInTheDataFolderAndReadBack) {
    const DataMode mode = GetParam();
    auto pages = makeLarge(mode, somePages());
    const fs::path folder = mode == DataMode::LargeFile ? dir / "lawqz" : dir / "supqzlaw";
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(folder / "！说明！.txt"));
    // The Book file is the index only: far smaller than its Pages.
    EXPECT_LT(sizeOf(path()), 70000u);

    auto book = openIt();
    EXPECT_EQ(book->dataMode(), mode);
    expectPages(*book, pages);
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(book->verifyDirectory(i, [](std::string_view) {}), 0u) << i;

    // A Page added later and saved again joins the others.
    pages.push_back(test::randomBytes(4000, 9));
    addPage(*book, "late.jpg", pages.back());
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book.reset();
    book = openIt();
    expectPages(*book, pages);

    // "另存为" elsewhere makes a normal Book with everything inside; the
    // open Book keeps its mode.
    ASSERT_TRUE(book->save(dir / "whole.qzd", SaveMode::SaveAs).ok());
    EXPECT_EQ(book->dataMode(), mode);
    EXPECT_EQ(book->path(), path());
    auto whole = makeBook();
    ASSERT_TRUE(whole->open(dir / "whole.qzd").ok());
    EXPECT_EQ(whole->header().dataMode(), DataMode::Inside);
    expectPages(*whole, pages);
}

TEST_P(LargeBook, DamagedOrMissingDataGivesAClearError) {
    const DataMode mode = GetParam();
    makeLarge(mode, {test::randomBytes(200000, 5)});
    fs::path data;
    if (mode == DataMode::LargeFile) {
        data = dir / "lawqz" / "qzdatafile.yda";
    } else {
        for (auto& e : fs::recursive_directory_iterator(dir / "supqzlaw"))
            if (e.path().extension() == ".da") data = e.path();
    }
    ASSERT_FALSE(data.empty());
    const auto size = sizeOf(data);
    {
        // A flipped byte in the middle of the Page's record.
        auto f = DataFile::open(data, DataFile::Mode::ReadWrite);
        std::array<std::uint8_t, 1> b{};
        ASSERT_TRUE(f->readAt(size - 100000, b));
        b[0] ^= 0x5A;
        ASSERT_TRUE(f->writeAt(size - 100000, b));
    }
    {
        auto book = openIt();
        std::vector<std::string> reported;
        EXPECT_EQ(book->verifyDirectory(0, [&](std::string_view t) { reported.emplace_back(t); }),
                  1u);
        EXPECT_FALSE(book->readPage(0).ok());
    }
    fs::resize_file(data, size / 2);
    {
        auto book = openIt();
        auto page = book->readPage(0);
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.error().code, ErrorCode::PastEnd);
        EXPECT_NE(page.error().message.find(data.filename().string()), std::string::npos);
    }
    // No data at all: refused at opening, with the mode's message.
    fs::remove_all(mode == DataMode::LargeFile ? dir / "lawqz" : dir / "supqzlaw");
    auto book = makeBook();
    EXPECT_FALSE(book->open(path()).ok());
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_NE(
        prompter.messages.back().find(mode == DataMode::LargeFile ? "不存在Qz格式大文件数据"
                                                                  : "不存在Qz格式超大文件数据"),
        std::string::npos);
}

// Attachments in the data folder: added, read back after the index save,
// one deleted and another added after that, and every one still whole
// after the next save and opening.
TEST_P(LargeBook, AttachmentsAreAddedOpenedAndDeleted) {
    makeLarge(GetParam(), {test::textBytes(500), test::randomBytes(3000, 4)});
    auto file = [&](const std::string& name, const Bytes& bytes) {
        test::writeFile(dir / name, std::string(bytes.begin(), bytes.end()));
        return dir / name;
    };
    const Bytes a = test::randomBytes(3'000'000, 21), b = test::textBytes(900),
                c = test::randomBytes(5000, 23);
    auto extracted = [&](OpenBook& book, std::size_t index, std::size_t position) {
        Attachments at(book, prompter);
        auto list = at.list(index);
        EXPECT_TRUE(list.ok());
        if (!list.ok() || position >= list->size()) return std::string("(none)");
        const fs::path out = dir / "out.bin";
        fs::remove(out);
        auto done = at.extract(index, (*list)[position], out);
        EXPECT_TRUE(done.ok()) << (done.ok() ? "" : done.error().message);
        return test::readFile(out);
    };
    auto str = [](const Bytes& x) { return std::string(x.begin(), x.end()); };
    {
        auto book = openIt();
        Attachments at(*book, prompter);
        auto report = at.import(1, {file("a.bin", a), file("b.txt", b)});
        ASSERT_TRUE(report.ok());
        EXPECT_EQ(report->stored, 2u);
        // Before the save: from the session.
        EXPECT_TRUE(extracted(*book, 1, 0) == str(a));
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
        // After it, from the data folder, in the same session.
        EXPECT_TRUE(extracted(*book, 1, 0) == str(a));
        EXPECT_EQ(extracted(*book, 1, 1), str(b));
    }
    {
        auto book = openIt();
        EXPECT_TRUE(extracted(*book, 1, 0) == str(a));
        Attachments at(*book, prompter);
        // Deleting one brings the others along into the new index.
        ASSERT_TRUE(at.remove(1, 0).ok());
        ASSERT_TRUE(at.import(1, {file("c.jpg", c)}).ok());
        EXPECT_EQ(extracted(*book, 1, 0), str(b));
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    auto book = openIt();
    Attachments at(*book, prompter);
    ASSERT_EQ(at.list(1)->size(), 2u);
    EXPECT_EQ(at.list(1)->at(0).name(), "b.txt");
    EXPECT_EQ(extracted(*book, 1, 0), str(b));
    EXPECT_EQ(extracted(*book, 1, 1), str(c));
    EXPECT_EQ(at.list(0)->size(), 0u);
    EXPECT_EQ(book->verifyDirectory(1, [](std::string_view) {}), 0u);
    ASSERT_TRUE(at.clear(1).ok());
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book.reset();
    book = openIt();
    ASSERT_EQ(book->tree().main().size(), 2u);
    EXPECT_EQ(book->tree().main()[1].record.attachmentCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, LargeBook,
                         ::testing::Values(DataMode::LargeFile, DataMode::VeryLargeFile));

using LargeFileBook = LargeBook;

TEST_F(LargeFileBook, DataFoldersAreNamedAfterTheBook) {
    EXPECT_EQ(largeDataFolder(dir / "law.qzd"), dir / "lawqz");
    EXPECT_EQ(veryLargeDataFolder(dir / "law.qzd"), dir / "supqzlaw");
    // A short name uses the folder without "qz" when only that one has data.
    EXPECT_EQ(largeDataFolder(dir / "law~1.qzd"), dir / "law~1qz");
    fs::create_directories(dir / "law~1");
    test::writeFile(dir / "law~1" / "qzdatafile.yda", "");
    EXPECT_EQ(largeDataFolder(dir / "law~1.qzd"), dir / "law~1");
    fs::create_directories(dir / "law~1qz");
    test::writeFile(dir / "law~1qz" / "qzdatafile.yda", "");
    EXPECT_EQ(largeDataFolder(dir / "law~1.qzd"), dir / "law~1qz");
    EXPECT_EQ(largeDataFolder(dir / "law~3.qzd"), dir / "law~3qz");
}

TEST_F(LargeFileBook, DataFileNamesAreFoundWhateverTheirCase) {
    auto pages = makeLarge(DataMode::LargeFile, somePages());
    fs::rename(dir / "lawqz" / "qzdatafile.yda", dir / "lawqz" / "QZDataFile.YDA");
    auto book = openIt();
    expectPages(*book, pages);
}

TEST_F(LargeFileBook, ADirectoryFileOutsideItsFolderIsRefused) {
    auto pages = makeLarge(DataMode::VeryLargeFile, somePages());
    auto book = openIt();
    // An id that names another folder.
    DirectoryRecord r = book->tree().main()[0].record;
    for (const char* id : {"../../etc/passwd", "..", "", "a/b"}) {
        r.setDirectoryId(id);
        std::vector<std::uint8_t> out;
        auto p = book->copyPage(r, [&](std::span<const std::uint8_t>) { return true; });
        ASSERT_FALSE(p.ok()) << id;
        EXPECT_EQ(p.error().code, ErrorCode::Refused) << id;
    }
    // A data file that is a link to a file elsewhere.
    const DirectoryRecord& first = book->tree().main()[0].record;
    auto file = directoryDataFile(dir / "supqzlaw", first);
    ASSERT_TRUE(file.ok());
    fs::copy_file(*file, dir / "outside.da");
    fs::remove(*file);
    fs::create_symlink(dir / "outside.da", *file);
    auto p = book->readPage(0);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error().code, ErrorCode::Refused);
}

TEST_F(LargeFileBook, MakingOneNeverReplacesAFileUnasked) {
    for (std::size_t size : {std::size_t{10}, std::size_t{5000}}) {
        test::writeFile(path(), std::string(size, 'x'));
        prompter.answer(Answer::No);
        EXPECT_FALSE(createLargeBook(path(), DataMode::LargeFile, "qzdoc", &prompter).ok());
        EXPECT_EQ(sizeOf(path()), size);
        EXPECT_FALSE(createLargeBook(path(), DataMode::LargeFile, "qzdoc", nullptr).ok());
        EXPECT_EQ(sizeOf(path()), size);
    }
    prompter.answer(Answer::Yes);
    ASSERT_TRUE(createLargeBook(path(), DataMode::LargeFile, "qzdoc", &prompter).ok());
    auto book = openIt();
    EXPECT_EQ(book->dataMode(), DataMode::LargeFile);
    EXPECT_TRUE(book->tree().main().empty());
}

TEST_F(LargeFileBook, CompactionDropsUnusedBytesAndKeepsEveryPage) {
    auto pages = makeLarge(DataMode::LargeFile, somePages());
    {
        // Replaced and removed Pages leave their bytes behind.
        auto book = openIt();
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(book->storePageFile(1, dir / "src-p1.jpg").ok());
            ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
        }
        ASSERT_TRUE(book->removePage(3).ok());
        pages[3].clear();
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    const fs::path data = dir / "lawqz" / "qzdatafile.yda";
    const auto before = sizeOf(data);
    {
        // Under the thresholds nothing is rewritten.
        auto book = openIt();
        auto r = book->compactData();
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(r->compacted);
        EXPECT_EQ(sizeOf(data), before);
        r = book->compactData(CompactThresholds::always());
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_TRUE(r->compacted);
        EXPECT_GT(r->freedBytes, 3 * 60000u);
        expectPages(*book, pages);
    }
    EXPECT_LT(sizeOf(data), before - 3 * 60000);
    for (auto& e : fs::directory_iterator(dir / "lawqz"))
        EXPECT_EQ(e.path().filename().string().find("qzindex"), std::string::npos) << e.path();
    auto book = openIt();
    expectPages(*book, pages);
}

TEST_F(LargeFileBook, EachDataFileKeepsToTheSizeLimit) {
    auto pages = makeLarge(DataMode::LargeFile, somePages());
    const fs::path data = dir / "lawqz" / "qzdatafile.yda";
    // Nearly full (a sparse file): a small Page still fits and reads back
    // from there.
    fs::resize_file(data, kMaxBookData - (1 << 20));
    {
        auto book = openIt();
        pages.push_back(test::randomBytes(1000, 11));
        addPage(*book, "last.jpg", pages.back());
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    auto book = openIt();
    expectPages(*book, pages);
    EXPECT_GT(book->tree().main()[pages.size() - 1].record.ft(), kMaxBookData - (1 << 20));
    // One that would pass the limit is refused, and the data file stays.
    const auto size = sizeOf(data);
    const fs::path big = dir / "big.jpg";
    test::writeFile(big, std::string(2 << 20, 'x'));
    auto stored = book->storePageFile(0, big);
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().code, ErrorCode::TooLarge);
    EXPECT_EQ(sizeOf(data), size);
}

// In very-large-file mode each Directory's data file keeps to the limit
// (its items are addressed by 32-bit offsets into it): a Directory whose
// file is nearly full refuses what would not fit, when it is stored and
// not at the next save, while the others take it.
TEST_F(LargeFileBook, EachDirectoryFileKeepsToTheSizeLimit) {
    auto pages = makeLarge(DataMode::VeryLargeFile, somePages());
    fs::path full;
    {
        auto book = openIt();
        auto file = directoryDataFile(dir / "supqzlaw", book->tree().main()[0].record);
        ASSERT_TRUE(file.ok());
        full = *file;
    }
    fs::resize_file(full, kMaxBookData - (1 << 20));  // sparse
    auto book = openIt();
    const auto& first = book->tree().main()[0].record;
    EXPECT_GE(book->fullestDataFile(), kMaxBookData - (1 << 20));
    // The figure may reach the limit exactly, not one byte beyond.
    const std::uint64_t room = kMaxBookData - book->dataSize() - sizeOf(full);
    EXPECT_TRUE(book->withinSizeLimit(room, &first));
    EXPECT_FALSE(book->withinSizeLimit(room + 1, &first));
    EXPECT_TRUE(book->withinSizeLimit(room + 1, &book->tree().main()[1].record));

    const fs::path big = dir / "big.jpg";
    test::writeFile(big, std::string(2 << 20, 'x'));
    prompter.messages.clear();
    auto stored = book->storePageFile(0, big);
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().code, ErrorCode::TooLarge);
    EXPECT_EQ(prompter.messages.back(), msg::kTooLarge);
    Attachments attachments(*book, prompter);
    auto attached = attachments.import(0, {big});
    ASSERT_FALSE(attached.ok());
    EXPECT_EQ(attached.error().code, ErrorCode::TooLarge);
    // A small Page still fits the full one; another Directory takes the
    // large one. (What the session holds counts for every Directory: the
    // save may move all of it into one file.)
    pages[0] = test::randomBytes(1000, 12);
    test::writeFile(dir / "small.jpg", std::string(pages[0].begin(), pages[0].end()));
    ASSERT_TRUE(book->storePageFile(0, dir / "small.jpg").ok());
    ASSERT_TRUE(book->storePageFile(1, big).ok());
    pages[1] = test::asBytes(std::string(2 << 20, 'x'));
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book.reset();
    book = openIt();
    EXPECT_GT(book->tree().main()[0].record.ft(), kMaxBookData - (1 << 20));
    expectPages(*book, pages);
}

TEST_F(LargeFileBook, AVeryLargeFileBookIsNotCompacted) {
    makeLarge(DataMode::VeryLargeFile, somePages());
    auto book = openIt();
    EXPECT_FALSE(book->compactData(CompactThresholds::always()).ok());
}

TEST_F(LargeFileBook, KilledCompactionsLoseNothing) {
    std::vector<Bytes> pages;
    for (unsigned k = 0; k < 12; ++k) pages.push_back(test::randomBytes(1 << 20, 100 + k));
    makeLarge(DataMode::LargeFile, pages);
    {
        auto book = openIt();
        for (std::size_t k = 0; k < pages.size(); k += 2)
            ASSERT_TRUE(book->storePageFile(
                                k, dir / ("src-p" + std::to_string(k) + (k % 2 ? ".jpg" : ".pdf")))
                            .ok());
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    auto compactInChild = [&] {
        auto book = makeBook();
        if (!book->open(path()).ok()) _exit(3);
        _exit(book->compactData(CompactThresholds::always()).ok() ? 0 : 4);
    };
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) compactInChild();
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto took = std::chrono::steady_clock::now() - t0;
    {
        auto book = openIt();
        expectPages(*book, pages);
        // Leave garbage for the next rounds to drop.
        ASSERT_TRUE(book->storePageFile(0, dir / "src-p0.pdf").ok());
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }

    std::mt19937 rng(7);
    int killed = 0;
    for (int k = 0; k < 12; ++k) {
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(took) *
                           std::uniform_real_distribution<double>(0.0, 1.1)(rng);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) compactInChild();
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) ++killed;
        auto book = openIt();
        expectPages(*book, pages);
        for (std::size_t i = 0; i < pages.size(); ++i)
            ASSERT_EQ(book->verifyDirectory(i, [](std::string_view) {}), 0u) << k << " " << i;
        ASSERT_TRUE(book->storePageFile(0, dir / "src-p0.pdf").ok());
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace qz::store
