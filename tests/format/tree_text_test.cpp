/*
 * Tree text holds one line per Directory, its level given by leading tabs and each line ended by
 * CRLF. Writing then parsing must give the same lines back. Parsing refuses text that jumps more
 * than one level deeper than the line before, and repairTreeText mends such text.
 * decodeOldTreeText takes away the key older files added to each byte.
 */
#include "format/tree_text.h"

#include <gtest/gtest.h>

namespace qz::store {
namespace {

TEST(TreeText, RoundTripAndParents) {
    const std::vector<TreeLine> tree = {
        {0, "\xB5\xDA\xD2\xBB\xD5\xC2"},  // 第一章
        {1, "1.1"},
        {2, "1.1.1"},
        {1, "1.2"},
        {0, "B"},
        {0, ""},
    };
    std::string text = writeTreeText(tree);
    EXPECT_EQ(text, "\xB5\xDA\xD2\xBB\xD5\xC2\r\n\t1.1\r\n\t\t1.1.1\r\n\t1.2\r\nB\r\n\r\n");
    auto back = parseTreeText(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, tree);
    // Each parent is the nearest earlier line one level up, or -1 at level 0.
    EXPECT_EQ(treeParents(tree), (std::vector<int>{-1, 0, 1, 0, -1, -1}));

    auto empty = parseTreeText("");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(TreeText, TitlesCannotChangeTheShape) {
    std::vector<TreeLine> tree = {{0, "a\tb"}, {0, "c\r\nd"}};
    auto back = parseTreeText(writeTreeText(tree));
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->size(), 2u);
    // A tab becomes one space, and CR and LF a space each, so no title can add a line or a level.
    EXPECT_EQ((*back)[0].title, "a b");
    EXPECT_EQ((*back)[1].title, "c  d");
}

TEST(TreeText, LevelJumpsAreRefusedThenRepaired) {
    const std::string broken = "a\r\n\t\t\tdeep\r\nb\rc\r\n\t\xD6\r\n";
    EXPECT_FALSE(parseTreeText(broken).ok());
    auto repaired = repairTreeText(broken);
    const std::vector<TreeLine> expected = {
        {0, "a"},
        {1, "deep"},  // brought back to one level below its parent
        {0, "bc"},    // a lone CR inside a line is removed
        {1, ""},      // a trailing half character is dropped
    };
    EXPECT_EQ(repaired, expected);
    EXPECT_TRUE(parseTreeText(writeTreeText(repaired)).ok());
}

TEST(TreeText, OldFilesStoreTheTextRaisedByTheKey) {
    std::vector<std::uint8_t> stored = {'a' + 5, '\r' + 5, '\n' + 5, 0x02};
    // Each byte less the key, wrapping: 0x02 minus 5 gives 0xFD.
    EXPECT_EQ(decodeOldTreeText(stored, 5), std::string("a\r\n") + char(0xFD));
}

}  // namespace
}  // namespace qz::store
