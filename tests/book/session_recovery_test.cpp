// Recovery from a crashed session: the Book rebuilt from the index backup
// and the items where they lie, written under a new name, checked first.
#include "book/session_recovery.h"

#include <gtest/gtest.h>

#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class SessionRecoveryTest : public ::testing::Test, public test::BookFixture {
  protected:
    fs::path path() const { return dir / "book.qzd"; }
    fs::path crashed() const { return dir / "crashed"; }
    BookContext context() { return {dir / "work", &prompter, "qzdoc"}; }
    // Opens the Book, saves it (the index backup is written), and keeps a
    // copy of its session folder as a crash would leave it; the session's
    // Page file there.
    fs::path saveAndCrash() {
        auto book = makeBook();
        EXPECT_TRUE(book->open(path()).ok());
        EXPECT_TRUE(book->save(path(), SaveMode::Save).ok());
        recordSessionOfBook(dir / "work", path(), book->session().name());
        fs::remove_all(crashed());
        fs::copy(book->session().folder(), crashed());
        return crashed() / (book->session().name() + ".tmp");
    }
    void damageRecords() {
        std::uint64_t at = 0;
        {
            auto b = makeBook();
            ASSERT_TRUE(b->open(path()).ok());
            at = b->layout().records.start;
        }
        auto f = DataFile::open(path(), DataFile::Mode::ReadWrite);
        ASSERT_TRUE(f->writeAt(at, Bytes(600, 0xEE)));
    }
};

TEST_F(SessionRecoveryTest, ADamagedBookIsRebuiltUnderANewName) {
    auto pages = makeSavedBook(path());
    const fs::path chosen = saveAndCrash();
    damageRecords();
    const std::string damaged = test::readFile(path());
    EXPECT_FALSE(makeBook()->open(path()).ok());

    auto recovered = recoverFromSession(chosen, context());
    ASSERT_TRUE(recovered.ok()) << recovered.error().message;
    EXPECT_EQ(*recovered, dir / "book恢复.qzd");
    auto book = makeBook();
    ASSERT_TRUE(book->open(*recovered).ok());
    expectPages(*book, pages);
    EXPECT_EQ(test::readFile(path()), damaged);  // the user's file as it was
    // Again: another new name, never the first one written over.
    auto again = recoverFromSession(chosen, context());
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, dir / "book恢复2.qzd");
}

// Refused, and nothing written: the Book saved since by another session
// (other figures), an index backup cut short, a session nobody recorded.
TEST_F(SessionRecoveryTest, RefusedWhenTheBookOrTheBackupDoesNotMatch) {
    makeSavedBook(path());
    const fs::path chosen = saveAndCrash();
    {
        auto book = makeBook();
        ASSERT_TRUE(book->open(path()).ok());
        addPage(*book, "e.txt", test::textBytes(100));
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    EXPECT_FALSE(recoverFromSession(chosen, context()).ok());

    const fs::path backup = crashed() / ("bf" + chosen.stem().string() + ".tmp");
    fs::resize_file(backup, fs::file_size(backup) - 7);
    EXPECT_FALSE(readIndexBackup(backup).ok());
    EXPECT_FALSE(recoverFromSession(crashed() / "nobody.tmp", context()).ok());
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("恢复"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace qz::store
