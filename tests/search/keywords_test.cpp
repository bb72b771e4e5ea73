#include "search/keywords.h"

#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace qz::search {
namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

TEST(Keywords, SplittingAtPluses) {
    using K = std::vector<std::string>;
    const std::vector<std::pair<std::string, K>> cases = {
        {"A+B", {"A", "B"}},
        {"A+", {"A+"}},
        {"+A", {"+A"}},
        {"A++B", {"A+", "B"}},
        {gbk("A＋B+C"), {gbk("A＋B"), "C"}},  // the ASCII plus comes first
        {gbk("中文＋文字"), {gbk("中文"), gbk("文字")}},
        {"ABC", {"ABC"}},
        {"", {""}},
        {"1+2+3+4+5+6+7+8+9+10+11+12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10+11+12"}},
    };
    for (const auto& [query, want] : cases) EXPECT_EQ(splitKeywords(query), want) << query;
    EXPECT_EQ(splitKeywords("A+B", true), K{"A+B"});
    // Other full-width characters share the plus's lead byte: no separators.
    EXPECT_EQ(splitKeywords(gbk("ＡＢ")).size(), 1u);
    // Nor is a plus's byte pair made of the end of one character and the
    // start of the next ("。" ends in 0xA3).
    EXPECT_EQ(splitKeywords(gbk("。") + "\xAB\xA1").size(), 1u);
}

TEST(Keywords, QueryFlags) {
    struct Case {
        std::string query;
        bool doubleByte, initials;
    };
    for (const Case& c :
         {Case{"ZG", false, true}, Case{"zg1", false, true}, Case{"Z G", false, false},
          Case{gbk("中国"), true, false}, Case{"A+B", false, false}}) {
        const auto f = queryFlags(c.query);
        EXPECT_EQ(f.doubleByte, c.doubleByte) << c.query;
        EXPECT_EQ(f.initialsCapable, c.initials) << c.query;
    }
}

}  // namespace
}  // namespace qz::search
