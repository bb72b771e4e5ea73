// check on a pool of threads: the same damage found, reported in the same
// order, as on one thread, for each kind of damage a flipped byte makes.
#include "book/book_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

using Findings = std::vector<std::pair<std::size_t, std::string>>;

// Each row flips one byte of a Directory's Page, `from` bytes after the
// Page item starts (negative: before its end); the Book checksum is set
// right again, so that only check sees the damage.
struct Flip {
    std::size_t directory;
    long from;
};
struct Corruption {
    const char* what;
    std::vector<Flip> flips;
};

class BookCheckTest : public ::testing::Test, protected test::BookFixture {
  protected:
    // 70 Directories (several runs of the pool): compressed text, stored
    // pictures, stamped PDFs and web pages packed with their side folder.
    void SetUp() override {
        auto book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
        const fs::path side = dir / "web_files";
        const Bytes picture = test::randomBytes(3000, 5);
        fs::create_directories(side);
        test::writeFile(side / "pic.png", std::string(picture.begin(), picture.end()));
        test::writeFile(dir / "web.htm", "<html><body><img src=\"web_files/pic.png\">" +
                                             std::string(5000, 'w') + "</body></html>");
        for (int i = 0; i < 70; ++i) {
            const std::string n = std::to_string(i);
            switch (i % 4) {
                case 0:
                    addPage(*book, n + ".txt", test::textBytes(4000 + i));
                    break;
                case 1:
                    addPage(*book, n + ".jpg", test::randomBytes(2000 + i, i));
                    break;
                case 2:
                    addPage(*book, n + ".pdf", test::textBytes(900 + i));
                    break;
                default: {
                    const std::size_t at = addPage(*book, n + ".txt", test::textBytes(10));
                    auto web = book->appendWebPage(dir / "web.htm", side);
                    ASSERT_TRUE(web.ok());
                    ASSERT_TRUE(book->adoptPage(at, *web).ok());
                }
            }
        }
        ASSERT_TRUE(book->save(pristine(), SaveMode::Save).ok());
        book->close();
    }
    fs::path pristine() const { return dir / "pristine.qzd"; }

    // Where Directory `i`'s Page item starts in the Book file, and its end.
    std::pair<std::uint64_t, std::uint64_t> pageOf(std::size_t i) {
        auto book = makeBook();
        EXPECT_TRUE(book->open(pristine()).ok());
        const DirectoryRecord& r = book->tree().main()[i].record;
        auto where = book->locator().page(r);
        EXPECT_TRUE(where.ok());
        return {where->offset, where->offset + r.pageItemBytes()};
    }

    // A copy of the pristine Book with `c`'s bytes flipped and its checksum
    // set right again, so that only decoding sees the damage.
    fs::path damagedCopy(const Corruption& c);

    static Findings check(OpenBook& book, unsigned threads) {
        Findings found;
        const std::size_t bad = checkDirectories(
            book, threads,
            [&](std::size_t i, std::string_view what) { found.emplace_back(i, what); });
        EXPECT_EQ(bad, found.size());
        return found;
    }
};

fs::path BookCheckTest::damagedCopy(const Corruption& c) {
    const fs::path damaged = dir / "damaged.qzd";
    fs::copy_file(pristine(), damaged, fs::copy_options::overwrite_existing);
    auto f = DataFile::open(damaged, DataFile::Mode::ReadWrite);
    EXPECT_TRUE(f.ok());
    for (const Flip& flip : c.flips) {
        const auto [start, end] = pageOf(flip.directory);
        const std::uint64_t pos = flip.from >= 0 ? start + static_cast<std::uint64_t>(flip.from)
                                                 : end - static_cast<std::uint64_t>(-flip.from);
        std::array<std::uint8_t, 1> b{};
        EXPECT_TRUE(f->readAt(pos, b));
        b[0] ^= 0x5A;
        EXPECT_TRUE(f->writeAt(pos, b));
    }
    std::array<std::uint8_t, 4> sum{};
    writeLE<std::uint32_t>(sum, 0, computeBookChecksum(*f, 0, f->size()));
    EXPECT_TRUE(f->writeAt(228, sum));
    return damaged;
}

const Corruption kCorruptions[] = {
    {"nothing damaged", {}},
    {"a compressed text's stream", {{0, 40}}},
    {"a stored picture's bytes", {{1, 1000}}},
    {"a stamped PDF's size field", {{2, 34}}},
    {"a stream's Adler-32 at its end", {{4, -11}}},
    {"a web page's packed picture", {{3, -200}}},
    {"a packed folder's entry header", {{7, 4}}},
    {"damage in the first, a middle and the last run", {{0, 50}, {33, 60}, {69, -300}}},
};

TEST_F(BookCheckTest, APoolFindsWhatOneThreadFindsInTheSameOrder) {
    for (const Corruption& c : kCorruptions) {
        SCOPED_TRACE(c.what);
        const fs::path damaged = damagedCopy(c);
        auto book = makeBook();
        ASSERT_TRUE(book->open(damaged).ok());
        const Findings serial = check(*book, 1);
        EXPECT_EQ(check(*book, 2), serial);
        EXPECT_EQ(check(*book, 4), serial);
        std::vector<std::size_t> hit;
        for (const auto& f : serial)
            if (hit.empty() || hit.back() != f.first) hit.push_back(f.first);
        std::vector<std::size_t> flipped;
        for (const Flip& flip : c.flips) flipped.push_back(flip.directory);
        EXPECT_EQ(hit, flipped);
        // The check reads the Pages of a run in one piece: it says what
        // verifying each Directory on its own, read where it lies, says.
        Findings alone;
        for (std::size_t i = 0; i < book->tree().absoluteCount(); ++i)
            book->verifyDirectory(i, [&](std::string_view what) { alone.emplace_back(i, what); });
        EXPECT_EQ(alone, serial);
        book->close();
    }
}

// A save verifies what it copies on threads of its own, beside the copy,
// in runs read in one piece: one flipped byte anywhere fails it, naming
// the Directory, and leaves no new Book.
TEST_F(BookCheckTest, ASaveFailsOnEachDamageTheCheckFinds) {
    for (const Corruption& c : kCorruptions) {
        SCOPED_TRACE(c.what);
        const fs::path damaged = damagedCopy(c);
        const fs::path target = dir / "saved.qzd";
        fs::remove(target);
        auto book = makeBook();
        ASSERT_TRUE(book->open(damaged).ok());
        auto saved = book->save(target, SaveMode::SaveAs);
        if (c.flips.empty()) {
            EXPECT_TRUE(saved.ok());
        } else {
            ASSERT_FALSE(saved.ok());
            EXPECT_EQ(saved.error().code, ErrorCode::Item);
            bool named = false;
            for (const Flip& flip : c.flips)
                named =
                    named || saved.error().message.find("第" + std::to_string(flip.directory + 1) +
                                                        "个目录") != std::string::npos;
            EXPECT_TRUE(named) << saved.error().message;
            EXPECT_FALSE(fs::exists(target));
        }
        book->close();
    }
}

}  // namespace
}  // namespace qz::store
