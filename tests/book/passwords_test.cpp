/*
 * Tests a Book's open and edit passwords. Opening re-prompts until the right password is given and
 * is cancelled when the answers run out. changePassword rejects a mismatched confirmation or a
 * wrong old password without touching the file, and on success rewrites only the header. The
 * stored field differs even for the same password. A damaged field is refused before any prompt.
 * The edit password takes a read-only Book out of reading mode. A remembered verifier lets a Book
 * open unasked until its password changes. makeProtected saves a one-Page Book that each test
 * reopens.
 */
#include <gtest/gtest.h>

#include "book/open_book.h"
#include "book/remembered_passwords.h"
#include "format/password_field.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;

class Passwords : public ::testing::Test, public test::BookFixture {
  protected:
    fs::path path() const { return dir / "book.qzd"; }
    // A saved Book whose open password is `password`.
    void makeProtected(const std::string& password) {
        auto book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
        addPage(*book, "a.txt", test::textBytes(100));
        // The old password is "" because a new Book has none. The last two arguments are the new
        // password and its confirmation.
        ASSERT_TRUE(book->changePassword(BookPassword::Open, "", password, password).ok());
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
};

TEST_F(Passwords, TheOpenPasswordIsAskedUntilRight) {
    makeProtected("开门123");
    {
        auto book = makeBook();
        // The prompter hands out answers in order, so the first open attempt fails once, with one
        // "wrong password" message, before the second answer succeeds.
        prompter.passwords = {"wrong", "开门123"};
        ASSERT_TRUE(book->open(path()).ok());
        EXPECT_EQ(std::count(prompter.messages.begin(), prompter.messages.end(), "密码错误"), 1);
        EXPECT_EQ(book->tree().main().size(), 1u);
    }
    // Given up: not opened.
    auto book = makeBook();
    // The single wrong answer is used up, the prompt is given up, and the open ends Cancelled with
    // the tree left empty.
    prompter.passwords = {"nope"};
    auto r = book->open(path());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Cancelled);
    EXPECT_TRUE(book->tree().main().empty());
}

TEST_F(Passwords, ChangingAsksTheOldOneAndWritesOnlyTheHeader) {
    makeProtected("old");
    auto book = makeBook();
    prompter.passwords = {"old"};
    ASSERT_TRUE(book->open(path()).ok());
    // The whole file is captured so the failed changes below can be shown to write nothing.
    const std::string before = test::readFile(path());
    EXPECT_FALSE(book->changePassword(BookPassword::Open, "old", "new1", "new2").ok());
    EXPECT_EQ(prompter.messages.back(), "两次输入的密码不一致!");
    EXPECT_FALSE(book->changePassword(BookPassword::Open, "bad", "new", "new").ok());
    EXPECT_EQ(prompter.messages.back(), "输入打开文档密码错误!");
    EXPECT_EQ(test::readFile(path()), before);  // wrong passwords change nothing

    ASSERT_TRUE(book->changePassword(BookPassword::Open, "old", "new", "new").ok());
    EXPECT_EQ(prompter.messages.back(), "密码修改成功!");
    const std::string after = test::readFile(path());
    ASSERT_EQ(after.size(), before.size());
    // Only bytes before offset 256 may differ. The 20 bytes at offset 130, which the field test
    // below also compares, must change.
    EXPECT_EQ(after.substr(256), before.substr(256));  // the rest of the file untouched
    EXPECT_NE(after.substr(130, 20), before.substr(130, 20));
    book.reset();

    auto again = makeBook();
    // The old password is now rejected, so the second queued answer is needed to open the Book.
    prompter.passwords = {"old", "new"};
    ASSERT_TRUE(again->open(path()).ok());
    // Set to the empty text: no password is asked any more.
    ASSERT_TRUE(again->changePassword(BookPassword::Open, "new", "", "").ok());
    again.reset();
    auto free = makeBook();
    // With no answers queued, the open can succeed only because no password is asked.
    prompter.passwords.clear();
    EXPECT_TRUE(free->open(path()).ok());
}

TEST_F(Passwords, TheSamePasswordNeverGivesTheSameField) {
    makeProtected("same");
    const std::string first = test::readFile(path()).substr(130, 20);
    // The first file is removed so the second makeProtected writes a fresh Book rather than
    // touching the old one.
    fs::remove(path());
    makeProtected("same");
    // Equal passwords must still give different stored fields.
    EXPECT_NE(test::readFile(path()).substr(130, 20), first);
}

TEST_F(Passwords, ADamagedFieldOpensForNoOne) {
    makeProtected("right");
    // Flipping one bit inside the stored field makes it unverifiable for every password.
    rewriteHeader(path(), [](BookHeader& h) { h.openPasswordField()[4] ^= 0x10; });
    auto book = makeBook();
    prompter.passwords = {"right"};
    auto r = book->open(path());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Password);
    // The queued answer is still there, so the damage is detected before the prompter is
    // consulted.
    EXPECT_EQ(prompter.passwords.size(), 1u);  // not even asked
}

TEST_F(Passwords, TheEditPasswordOpensAPublishedBookForEditing) {
    {
        auto book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
        addPage(*book, "a.txt", test::textBytes(100));
        ASSERT_TRUE(book->changePassword(BookPassword::Edit, "", "author", "author").ok());
        book->header().setOpenMode(OpenMode::ReadOnly);
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    auto book = makeBook();
    // No answer is queued, so only the edit password is set and the read-only Book opens in
    // reading mode.
    ASSERT_TRUE(book->open(path()).ok());
    ASSERT_TRUE(book->readingMode());
    EXPECT_FALSE(book->changePassword(BookPassword::Edit, "reader", "x", "x").ok());
    EXPECT_TRUE(book->readingMode());
    // Passing the right edit password as old, new and confirm leaves it unchanged but ends reading
    // mode.
    ASSERT_TRUE(book->changePassword(BookPassword::Edit, "author", "author", "author").ok());
    EXPECT_FALSE(book->readingMode());
}

TEST_F(Passwords, ARememberedBookOpensWithoutAskingTillItsPasswordChanges) {
    makeProtected("pw");
    const RememberedPasswords remembered(dir / "opened.lst");
    auto withMemory = [&] {
        return std::make_unique<OpenBook>(BookContext{
            .workRoot = dir / "work", .prompter = &prompter, .remembered = &remembered});
    };
    {
        auto book = withMemory();
        prompter.passwords = {"pw"};
        // The user ticks "remember" on this prompt, which is what writes opened.lst.
        prompter.rememberPasswords = true;
        ASSERT_TRUE(book->open(path()).ok());
    }
    // Only the verifier is kept, in a file only the user reads.
    const std::string kept = test::readFile(dir / "opened.lst");
    EXPECT_EQ(kept.find("pw"), std::string::npos);
    // Only the owner read and write bits may be set on the remembered file.
    EXPECT_EQ(fs::status(dir / "opened.lst").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    {
        auto book = withMemory();
        prompter.passwords.clear();
        ASSERT_TRUE(book->open(path()).ok());  // not asked
        ASSERT_TRUE(book->changePassword(BookPassword::Open, "pw", "new", "new").ok());
    }
    auto book = withMemory();
    prompter.passwords.clear();
    // The remembered verifier no longer matches the changed password, and with no answers queued
    // the open fails.
    EXPECT_FALSE(book->open(path()).ok());  // a new password is asked again
}

}  // namespace
}  // namespace qz::store
