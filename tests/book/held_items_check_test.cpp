// The background check of a held Book file: it finds what a save's own
// check finds, and it vouches only for the file it read.
#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "book/held_items_check.h"
#include "book/open_book.h"
#include "format/data_file.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;

class HeldItemsCheck : public ::testing::Test, public test::BookFixture {
  public:
    std::unique_ptr<OpenBook> openBook(const fs::path& p) {
        auto book = std::make_unique<OpenBook>(BookContext{dir / "work", &prompter, "qzdoc"});
        auto r = book->open(p);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return book;
    }
    // A Book of three Pages, the second deflated and past the first
    // 2,048,000 bytes, where only decoding finds damage.
    void saveBook(const fs::path& p) {
        auto book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
        addPage(*book, "a.txt", test::textBytes(1000));
        addPage(*book, "b.htm", test::randomBytes(3 * 1024 * 1024, 5));
        addPage(*book, "c.txt", test::textBytes(2000));
        ASSERT_TRUE(book->save(p, SaveMode::Save).ok());
    }
    static void flipByte(const fs::path& p, std::uint64_t at) {
        auto f = DataFile::open(p, DataFile::Mode::ReadWrite);
        std::array<std::uint8_t, 1> b{};
        ASSERT_TRUE(f->readAt(at, b));
        b[0] ^= 0x10;
        ASSERT_TRUE(f->writeAt(at, b));
    }
};

TEST_F(HeldItemsCheck, PassesWholeBooksAndFailsDamagedOrStoppedOnes) {
    const fs::path good = dir / "good.qzd", bad = dir / "bad.qzd";
    saveBook(good);
    saveBook(bad);
    flipByte(bad, 2600000);
    std::atomic<bool> go{false}, stopped{true};
    auto g = openBook(good);
    auto b = openBook(bad);
    EXPECT_TRUE(verifyHeldItems(heldItems(*g), go));
    EXPECT_FALSE(verifyHeldItems(heldItems(*b), go));
    EXPECT_FALSE(verifyHeldItems(heldItems(*g), stopped));
}

TEST_F(HeldItemsCheck, VouchesOnlyForTheFileItRead) {
    const fs::path good = dir / "good.qzd", bad = dir / "bad.qzd";
    saveBook(good);
    saveBook(bad);
    flipByte(bad, 2600000);
    auto g = openBook(good);
    auto b = openBook(bad);
    b->state() = ChangeState::Changed;
    // Another Book's check says nothing of this one: its save still decodes
    // and refuses the damaged item.
    b->noteHeldItemsVerified(*g->reader());
    auto r = b->save(dir / "copy.qzd", SaveMode::SaveAs);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Item);
    EXPECT_FALSE(fs::exists(dir / "copy.qzd"));
    // A check of the good Book's own file lets its save copy without decoding.
    auto held = heldItems(*g);
    std::atomic<bool> go{false};
    ASSERT_TRUE(verifyHeldItems(held, go));
    g->noteHeldItemsVerified(*held.reader);
    g->state() = ChangeState::Changed;
    EXPECT_TRUE(g->save(dir / "copy.qzd", SaveMode::SaveAs).ok());
    auto copy = openBook(dir / "copy.qzd");
    EXPECT_TRUE(copy->readPage(1).ok());
}

}  // namespace
}  // namespace qz::store
