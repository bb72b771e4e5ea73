#include "search/directory_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace qz::search {
namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}
std::string utf8(const std::string& g) {
    return text::gbkToUtf8(g).text;
}

// A top-level Directory per name; a name starting with '-' has no Page.
tree::DirectoryTree treeOf(const std::vector<const char*>& names) {
    std::vector<store::TreeLine> lines;
    std::vector<store::DirectoryRecord> records;
    for (const char* n : names) {
        const bool empty = n[0] == '-';
        lines.push_back({0, gbk(empty ? n + 1 : n)});
        store::DirectoryRecord r;
        r.setFlen(empty ? 0 : 100);
        records.push_back(r);
    }
    return *tree::DirectoryTree::fromLines(lines, records);
}

std::vector<std::string> namesOf(const DirectoryIndex& index) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < index.size(); ++i) out.push_back(utf8(index[i].name));
    return out;
}

TEST(DirectoryIndex, ListsDirectoriesWithAPageInNameOrder) {
    const auto t = treeOf({"中国", "-空白", "北京", "安徽", "北京"});
    DirectoryIndex index;
    index.rebuild(t);
    EXPECT_EQ(namesOf(index), (std::vector<std::string>{"安徽", "北京", "北京", "中国"}));
    // Equal names keep their tree order.
    EXPECT_EQ(index[1].id, t[2].id);
    EXPECT_EQ(index[2].id, t[4].id);
}

TEST(DirectoryIndex, TypeAheadLandsOnTheLongestSharedPrefix) {
    DirectoryIndex index;
    index.rebuild(treeOf({"中国", "中华人民", "-中文", "《红楼梦》", "“围城”", "<abc>", "Apple",
                          "\"Quote", "北京"}));
    struct Case {
        const char* typed;
        bool initials;
        const char* expected;  // "-" for no line
    };
    const std::vector<Case> cases = {
        {"ZG", true, "中国"},
        {"ZG", false, "-"},  // no name starts with a Latin Z
        {"  zhr ", true, "中华人民"},
        {"HLM", true, "《红楼梦》"},  // the leading 《 is skipped
        {"WC", true, "“围城”"},
        {"abc", false, "<abc>"},  // and a leading <, in any case
        {"quo", false, "\"Quote"},
        {"apX", false, "Apple"},  // the longest prefix that a line has: AP
        {"中华人", false, "中华人民"},
        {"中国人", false, "中国"},
        // The longest prefix any listed line shares is 中: the first line
        // with it. The Directory without a Page (中文) is not listed.
        {"中文", false, "中国"},
        {"BJ", true, "北京"},
        {"", true, "-"},
        {"   ", true, "-"},
    };
    for (const auto& c : cases) {
        const auto row = index.typeAhead(gbk(c.typed), c.initials);
        EXPECT_EQ(row ? utf8(index[*row].name) : "-", c.expected)
            << c.typed << (c.initials ? " (initials)" : "");
    }
}

TEST(DirectoryIndex, TypeAheadNeverMatchesHalfACharacter) {
    // 钟 (D6 D3) shares only its first byte with 中 (D6 D0) and 种 (D6 D6):
    // no line shares a character with it.
    DirectoryIndex index;
    index.rebuild(treeOf({"中国", "种子"}));
    ASSERT_EQ(gbk("钟")[0], gbk("中")[0]);
    EXPECT_FALSE(index.typeAhead(gbk("钟"), false));
    EXPECT_FALSE(index.typeAhead(gbk("钟表"), true));
    // A lead byte typed alone (half a character) matches nothing either.
    EXPECT_FALSE(index.typeAhead(gbk("中").substr(0, 1), false));
    const auto row = index.typeAhead(gbk("种"), false);
    ASSERT_TRUE(row);
    EXPECT_EQ(utf8(index[*row].name), "种子");
}

TEST(DirectoryIndex, NextDuplicateGoesRound) {
    DirectoryIndex index;
    index.rebuild(treeOf({"A", "B", "B", "C", "C"}));
    ASSERT_EQ(namesOf(index), (std::vector<std::string>{"A", "B", "B", "C", "C"}));
    EXPECT_EQ(index.nextDuplicate(0), 2u);
    EXPECT_EQ(index.nextDuplicate(2), 4u);
    EXPECT_EQ(index.nextDuplicate(4), 2u);  // round from the start
    EXPECT_EQ(index.nextDuplicate(99), 2u);

    DirectoryIndex unique;
    unique.rebuild(treeOf({"A", "B", "C"}));
    EXPECT_FALSE(unique.nextDuplicate(0));
    DirectoryIndex none;
    EXPECT_FALSE(none.nextDuplicate(0));
}

}  // namespace
}  // namespace qz::search
