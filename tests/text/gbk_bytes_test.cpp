#include "text/gbk_bytes.h"

#include <gtest/gtest.h>

namespace qz::text {
namespace {

// "中a文" in GBK: D6 D0 61 CE C4
const std::string kMixed =
    "\xD6\xD0"
    "a"
    "\xCE\xC4";

TEST(GbkBytes, LeadBytes) {
    EXPECT_FALSE(isLeadByte('\x80'));
    EXPECT_TRUE(isLeadByte('\x81'));
    EXPECT_TRUE(isLeadByte('\xFE'));
    EXPECT_FALSE(isLeadByte('\xFF'));
    EXPECT_FALSE(isLeadByte('A'));
}

TEST(GbkBytes, CutNeverLeavesHalfACharacter) {
    const struct {
        std::string text;
        std::size_t max;
        std::string expected;
    } cases[] = {
        {kMixed, 0, ""},
        {kMixed, 1, ""},
        {kMixed, 2, "\xD6\xD0"},
        {kMixed, 3,
         "\xD6\xD0"
         "a"},
        {kMixed, 4,
         "\xD6\xD0"
         "a"},
        {kMixed, 5, kMixed},
        {kMixed, 99, kMixed},
        // A second byte that looks like a lead byte is still a second byte.
        {"\xB0\xA1\xB0\xA1", 3, "\xB0\xA1"},
        {"a\xB0\xA1", 2, "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(cutToBytes(c.text, c.max), c.expected) << c.max;
}

TEST(GbkBytes, CharStartFromTheBytesBeforeIt) {
    // Agrees with a walk from the start at every position.
    const std::string texts[] = {
        "\xD6\xD0\xCE\xC4"
        "ab\x81"
        "A\xB2\xD8\xB2",
        "\x81\x81\x81\x81\x81", "plain",
        "\x81"
        "a"
        "\xFF\x81"};
    for (const auto& s : texts) {
        std::size_t walked = 0;
        for (std::size_t pos = 0; pos < s.size(); ++pos) {
            while (walked + charLength(s, walked) <= pos) walked += charLength(s, walked);
            EXPECT_EQ(charStartAtOrBefore(s, pos), walked) << s << " @" << pos;
        }
    }
}

TEST(GbkBytes, DropTrailingHalf) {
    EXPECT_EQ(dropTrailingHalf("ab\xD6"), "ab");
    EXPECT_EQ(dropTrailingHalf(kMixed), kMixed);
    // D6 D6 is one character: nothing to drop.
    EXPECT_EQ(dropTrailingHalf("\xD6\xD6"), "\xD6\xD6");
    EXPECT_EQ(dropTrailingHalf("\xD6\xD6\xD6"), "\xD6\xD6");
    EXPECT_EQ(dropTrailingHalf(""), "");
}

TEST(GbkBytes, CaseMappingTouchesAsciiLettersOnly) {
    // 0xC4 0x61 is one character whose second byte is 'a'.
    EXPECT_EQ(upperAscii("ab\xC4"
                         "a"
                         "c"),
              "AB\xC4"
              "a"
              "C");
    EXPECT_EQ(lowerAscii("C:\\Books\\\xD6\xD0.QZD"), "c:\\books\\\xD6\xD0.qzd");
}

TEST(GbkBytes, FindNeverStartsOnASecondByte) {
    // "啊" is B0 A1; searching "\xA1\xB0" in "啊啊" must not match across.
    const std::string hay = "\xB0\xA1\xB0\xA1";
    EXPECT_EQ(find(hay, "\xA1\xB0"), std::string_view::npos);
    EXPECT_EQ(find(hay, "\xB0\xA1", 1), 2u);
    EXPECT_EQ(find(kMixed, "a"), 2u);
    // 'a' as the second byte of C4 61 is not a match.
    EXPECT_EQ(find("\xC4"
                   "a",
                   "a"),
              std::string_view::npos);
    EXPECT_EQ(findNoCase("xx\xC4"
                         "a"
                         "A",
                         "a"),
              4u);
    EXPECT_TRUE(containsNoCase("C:\\Books\\Demo.QZD", "demo.qzd"));
    EXPECT_FALSE(contains("abc", "abcd"));
}

// The bytes matching only at second bytes is no match; a later match at a
// character start is still found, also when the search starts inside a
// character.
TEST(GbkBytes, FindPastSecondByteMatches) {
    const struct {
        std::string hay;
        std::string needle;
        std::size_t from;
        std::size_t found;
    } cases[] = {
        {"\xC4"
         "ab",
         "a", 0, std::string_view::npos},
        {"\xC4"
         "aa",
         "a", 0, 2},
        {"\xC4"
         "a\xC4"
         "aa",
         "a", 1, 4},
        {"\xB0\xA1\xB0\xA1"
         "x",
         "\xA1\xB0", 0, std::string_view::npos},
        {"\xB0\xA1"
         "http:ml-",
         "http:ml-", 1, 2},
        {"abc", "", 3, 3},
        {"abc", "a", 4, std::string_view::npos},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::find(c.hay, c.needle, c.from), c.found) << c.hay << " / " << c.needle;
}

// The capture's search: from a known character start, ASCII case folded,
// GBK second bytes never starting a match unless every byte may.
TEST(GbkBytes, FindNoCaseFromAKnownStart) {
    constexpr auto npos = std::string_view::npos;
    struct Case {
        std::string hay, needle;
        std::size_t from;
        bool anyByte;
        std::size_t found;
    };
    const Case cases[] = {
        {"<IMG SRC=x>", "src=", 0, false, 5},
        {"<img Src=x>", "SRC=", 0, true, 5},
        {"src= src=", "src=", 1, false, 5},
        // "瑂" is AC 53: its second byte reads 'S' but starts no match in GBK.
        {"\xAC"
         "Src=1 src=2",
         "src=", 0, false, 7},
        {"\xAC"
         "Src=1",
         "src=", 0, true, 1},
        // A walk from `from` pairs the bytes: C4 E3 is one character here.
        {"\xC4\xE3"
         "a",
         "a", 0, false, 2},
        {"\xC4"
         "a"
         "\xC4"
         "A",
         "a", 0, false, npos},
        {"x\xC4"
         "aA",
         "a", 0, false, 3},
        // At the very end, and one byte short of it.
        {"abc url(", "URL(", 0, false, 4},
        {"abc url", "url(", 0, false, npos},
        {"", "a", 0, false, npos},
        {"abc", "", 1, false, 1},
        {"abc", "", 4, false, npos},
        {"abc", "a", 4, false, npos},
        // No letter: both cases are the same byte.
        {"a/*url*/b", "/*URL*/", 0, false, 1},
        {"A-a", "-A", 0, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findNoCaseFrom(c.hay, c.needle, c.from, c.anyByte), c.found)
            << "\"" << c.hay << "\" in \"" << c.needle << "\" from " << c.from;
}

TEST(GbkBytes, EqualsNoCase) {
    EXPECT_TRUE(equalsNoCase("Form7", "FORM7"));
    EXPECT_TRUE(equalsNoCase("\xD6\xD0x", "\xD6\xD0X"));
    // Second bytes 'a' and 'A' are different characters.
    EXPECT_FALSE(
        equalsNoCase("\xC4"
                     "a",
                     "\xC4"
                     "A"));
    EXPECT_FALSE(equalsNoCase("ab", "abc"));
}

}  // namespace
}  // namespace qz::text
