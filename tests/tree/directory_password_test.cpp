/*
 * Checks setDirectoryPassword on the tree A, A1, A11, A2, B. It checks the old password and the
 * confirmation, writes the password into the record, reports through the prompter and sets the
 * change state. passwordProtector gives the index whose password guards a Directory, its own or an
 * ancestor's set with subtree, and directoryPasswordMatches tests a candidate.
 */
#include "tree/directory_password.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace qz::tree {
namespace {

class DirectoryPasswords : public ::testing::Test {
  protected:
    // A .A1 ..A11 .A2 B
    void SetUp() override {
        std::vector<store::TreeLine> lines = {{0, "A"}, {1, "A1"}, {2, "A11"}, {1, "A2"}, {0, "B"}};
        std::vector<store::DirectoryRecord> records(lines.size());
        tree_.main() = *DirectoryTree::fromLines(lines, records);
    }
    // Shares one prompter and one change state across calls, so each call's message and the
    // Changed flag can be checked.
    Status set(std::size_t index, DirectoryPasswordChange c) {
        return setDirectoryPassword(tree_, index, c, prompter_, state_);
    }

    BookTree tree_;
    test::ScriptedPrompter prompter_;
    store::ChangeState state_ = store::ChangeState::Unchanged;
};

TEST_F(DirectoryPasswords, ProtectingWithAndWithoutSubDirectories) {
    ASSERT_TRUE(set(0, {.newUtf8 = "锁", .confirmUtf8 = "锁", .subtree = true}).ok());
    EXPECT_EQ(state_, store::ChangeState::Changed);
    EXPECT_EQ(prompter_.messages.back(), "密码修改成功!");
    // With subtree set on A, indexes 0 to 3 (A and its descendants) report 0 as protector while B
    // stays unguarded. The match is exact, so a trailing space fails.
    for (std::size_t i : {0u, 1u, 2u, 3u}) EXPECT_EQ(passwordProtector(tree_, i), 0u) << i;
    EXPECT_FALSE(passwordProtector(tree_, 4));
    EXPECT_TRUE(directoryPasswordMatches(tree_, 0, "锁"));
    EXPECT_FALSE(directoryPasswordMatches(tree_, 0, "锁 "));

    // Again without the sub-Directories: only A itself is guarded.
    ASSERT_TRUE(set(0, {.oldUtf8 = "锁", .newUtf8 = "new", .confirmUtf8 = "new"}).ok());
    EXPECT_EQ(passwordProtector(tree_, 0), 0u);
    EXPECT_FALSE(passwordProtector(tree_, 2));
    // A1's own password guards A11 when asked to.
    ASSERT_TRUE(set(1, {.newUtf8 = "x", .confirmUtf8 = "x", .subtree = true}).ok());
    // Setting A again without subtree stopped guarding A11; A1's own subtree password now guards
    // it, so the protector is 1.
    EXPECT_EQ(passwordProtector(tree_, 2), 1u);
    EXPECT_EQ(passwordProtector(tree_, 1), 1u);
}

TEST_F(DirectoryPasswords, WrongOldMismatchAndRemoval) {
    ASSERT_TRUE(set(4, {.newUtf8 = "b", .confirmUtf8 = "b"}).ok());
    const auto stored = tree_.main()[4].record.bytes();
    // A wrong old password and a mismatched confirmation are each refused with their own message,
    // and the record bytes stay as they were.
    EXPECT_FALSE(set(4, {.oldUtf8 = "a", .newUtf8 = "c", .confirmUtf8 = "c"}).ok());
    EXPECT_EQ(prompter_.messages.back(), "密码错误");
    EXPECT_FALSE(set(4, {.oldUtf8 = "b", .newUtf8 = "c", .confirmUtf8 = "d"}).ok());
    EXPECT_EQ(prompter_.messages.back(), "两次输入的密码不一致!");
    EXPECT_EQ(tree_.main()[4].record.bytes(), stored);  // wrong passwords change nothing
    // An empty new password removes the protection.
    ASSERT_TRUE(set(4, {.oldUtf8 = "b"}).ok());
    EXPECT_FALSE(passwordProtector(tree_, 4));
    // An empty new password clears the guard and drops the record's password marker below 20.
    EXPECT_LT(tree_.main()[4].record.passwordMarker(), 20);
}

TEST_F(DirectoryPasswords, ANoteFileOnlyItsOwnerReads) {
    test::TempDir dir;
    const auto note = dir.path() / "mm.txt";
    // The note file gets one line of the Directory name, a colon and the password, with mode 0600,
    // and the last message names its path.
    ASSERT_TRUE(set(3, {.newUtf8 = "pw", .confirmUtf8 = "pw", .noteFile = note}).ok());
    EXPECT_EQ(test::readFile(note), "A2:pw\n");
    struct stat st {};
    ASSERT_EQ(::stat(note.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(prompter_.messages.back().find(note.string()), std::string::npos);
}

}  // namespace
}  // namespace qz::tree
