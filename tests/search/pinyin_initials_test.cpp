#include "search/pinyin_initials.h"

#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace qz::search {
namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

TEST(PinyinInitials, TextsAndCharacters) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"中国", "ZG"},
        {"啊", "A"},                 // the first level-1 code
        {"座", "Z"},                 // the last
        {"锕嗄", "AA"},              // level 2: from the table
        {"《中国》abc", " ZG abc"},  // punctuation has no initial
        {"鑫淼", "XM"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(pinyinInitials(gbk(in)), want) << in;
    // Between the X and Y ranges: answered by the table.
    EXPECT_NE(pinyinInitial(0xD1A0), ' ');
    EXPECT_EQ(pinyinInitial(0xA1A1), ' ');  // the full-width blank
    // A lead byte at the very end.
    EXPECT_EQ(pinyinInitials("ab\xD6"), "ab ");
}

}  // namespace
}  // namespace qz::search
