#include "search/matching.h"

#include <gtest/gtest.h>

#include <random>

#include "search/keywords.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::search {
namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

bool matches(const std::string& text, const std::string& query, bool initials = false) {
    const std::string upper = text::upperAscii(query);
    return matchesText(text, splitKeywords(upper), initials && queryFlags(query).initialsCapable);
}

TEST(Matching, KeywordsLetterCaseAndTrailBytes) {
    struct Case {
        std::string text, query;
        bool initials, want;
    };
    const Case cases[] = {
        {"Hello World", "world", false, true},
        {"Hello World", "WORLD+hello", false, true},
        {"Hello World", "world+moon", false, false},
        {gbk("第一章 总论"), gbk("总论"), false, true},
        {gbk("第一章 总论"), gbk("第一+总论"), false, true},
        // "藏" is 0xB2 0xD8; searching 0xD8 0x..: a match inside it is no match.
        {gbk("藏A"), std::string("\xD8") + "A", false, false},
        // "丁" is 0xB6 0xA1, "A" after a lead byte is a trail byte in GBK.
        {"\x81"
         "A",
         "A", false, false},
        // An ASCII letter that is a trail byte is not upper-cased either.
        {"\x81"
         "a",
         "A", false, false},
        {"A B", "A++B", false, false},
        {"A+B", "A++B", false, true},
        {gbk("中国人民"), "ZGRM", true, true},
        {gbk("中国人民"), "zg", true, true},
        {gbk("中国人民"), "ZGRM", false, false},
        {gbk("中国人民"), "Z G", true, false},  // a blank: no initials
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches(c.text, c.query, c.initials), c.want)
            << text::gbkToUtf8Lossy(c.text) << " / " << text::gbkToUtf8Lossy(c.query);
}

TEST(Matching, NamesByKeywordsOrTheWholeQuerysInitials) {
    const std::string name = gbk("北京大学");
    EXPECT_TRUE(matchesName(name, {gbk("大学")}, gbk("大学"), false));
    EXPECT_TRUE(matchesName(name, {"BJ"}, "BJDX", true));  // the whole query, not split
    EXPECT_FALSE(matchesName(name, {"BJ", "DX"}, "BJ+DX", true));
}

TEST(Matching, FindInGbkSkipsMatchesInsideCharacters) {
    const std::string hay = gbk("长城") + "A" + gbk("长");
    EXPECT_EQ(findInGbk(hay, gbk("城")), 2u);
    EXPECT_EQ(findInGbk(hay, "A"), 4u);
    EXPECT_EQ(findInGbk(hay, gbk("长"), 1), 5u);
    // Trail byte of "长" (0xB3 0xA4) followed by the lead of "城" (0xB3 0xC7).
    EXPECT_EQ(findInGbk(hay, "\xA4\xB3"), std::string::npos);
    // Long texts take the 16-at-a-time path: the same answers, at every offset.
    for (std::size_t pad = 0; pad < 40; ++pad) {
        const std::string filler(pad, 'x');
        const std::string longHay =
            filler + gbk("长城长城长城长城长城长城长城长城") + "NEEDLE" + filler;
        EXPECT_EQ(findInGbk(longHay, "NEEDLE"), pad + 32) << pad;
        EXPECT_EQ(findInGbk(longHay, "\xA4\xB3\xC7"), std::string::npos) << pad;
        EXPECT_EQ(findInGbk(longHay, gbk("城长")), pad + 2) << pad;
        EXPECT_EQ(findInGbk(longHay, "NEEDLEX"), std::string::npos) << pad;
    }
}

TEST(Matching, TheOperatorGrammar) {
    const std::string text = "alpha beta gamma delta";
    struct Case {
        const char* query;
        int want;
    };
    const Case cases[] = {
        {"alpha and gamma", 1},
        {"alpha and omega", 0},
        {"omega or beta", 1},
        {"omega or zeta", 0},
        {"alpha sub omega", 1},
        {"alpha sub beta", 0},
        {"alpha xor beta", 0},
        {"alpha xor omega", 1},
        {"alpha and/pre gamma", 1},
        {"gamma and/pre alpha", 0},
        {"beta and/near gamma", 1},
        {"alpha and/near delta", 0},
        {"alpha near/n=8 gamma", 1},
        {"alpha near/n=2 delta", 0},
        {"alpha pre/n=8 gamma", 1},
        // "pre" keeps the order: the right text before the left is no match.
        {"gamma pre/n=50 alpha", 0},
        // A missing left term is no match, near or not.
        {"omega near/n=100 alpha", 0},
        {"ALPHA and GAMMA", 1},  // the query is lower-cased
        {"alpha and ", 1},       // ends in an operator: the empty rest occurs
        {"alpha near/n=x gamma", -1},
        {"alpha pre/n=5", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(matchesGrammar(text, c.query), c.want) << c.query;
}

TEST(Matching, SnippetIsOneLineAroundTheKeyword) {
    const std::string text = "first line\r\nthe KEYWORD is here\r\nlast";
    EXPECT_EQ(snippetAround(text, "KEYWORD", 20), "  the KEYWORD is her");
    EXPECT_EQ(snippetAround(text, "HERE", 12), " is here  la");
    // Never half a character.
    const std::string chinese = gbk("一二三四五六七八九十");
    const std::string piece = snippetAround(chinese, gbk("九"), 5);
    EXPECT_TRUE(text::utf8ToGbk(text::gbkToUtf8(piece).text).ok);
    EXPECT_EQ(piece.size() % 2, 0u);
}

// A text searched in pieces finds what the whole finds, with the same
// snippet, wherever the pieces are cut (a keyword across a cut included)
// and never inside a double-byte character.
TEST(Matching, PiecesFindWhatTheWholeFinds) {
    std::string filler;
    for (int i = 0; i < 40; ++i) filler += gbk("填充文字 filler ");
    const struct {
        std::string text;
        std::vector<std::string> keywords;
    } cases[] = {
        {filler + "the KEYWORD here" + filler, {"KEYWORD"}},
        {filler + gbk("关键词") + filler + "second", {gbk("关键词"), "SECOND"}},
        {filler + gbk("关键词"), {gbk("关键词"), "ABSENT"}},
        // 0xD8 0x41 exists only across "藏" and "A": no match.
        {filler + gbk("藏A") + filler,
         {"\xD8"
          "A"}},
        {"\x81"
         "a tail" +
             filler,
         {"A TAIL"}},
        {"short", {"SHORT"}},
        {filler, {}},
    };
    for (const auto& c : cases) {
        const std::string first = c.keywords.empty() ? "" : c.keywords.front();
        for (std::size_t size : {1u, 2u, 3u, 7u, 100u, 4096u}) {
            StreamMatcher m(c.keywords, first);
            for (std::size_t at = 0; at < c.text.size();) {
                // Pieces end on a character boundary, as the reader hands them.
                std::size_t end = std::min(c.text.size(), at + size);
                end = text::charStartAtOrBefore(c.text, end);
                if (end <= at) end = at + text::charLength(c.text, at);
                m.feed(std::string_view(c.text).substr(at, end - at));
                at = end;
            }
            const bool whole = containsAll(text::upperAscii(c.text), c.keywords);
            EXPECT_EQ(m.allFound(), whole) << c.text.substr(c.text.size() - 20) << " / " << size;
            if (whole) {
                EXPECT_EQ(m.snippet(), snippetAround(c.text, first)) << size;
            }
        }
    }
}

// What matching the text as read gives must be what converting it to GBK
// and matching there gives: hit or not, and the snippet.
void expectAsInGbk(const std::string& text, bool utf8, const std::string& query, bool want) {
    const auto keywords = splitKeywords(text::upperAscii(query));
    const std::string gbkText = utf8 ? text::utf8ToGbkBestFit(text) : text;
    const bool reference = matchesUpperText(text::upperAscii(gbkText), keywords, false);
    const auto got = PageMatcher(keywords, keywords.front()).match(text, utf8);
    const std::string what = (utf8 ? text : text::gbkToUtf8Lossy(text)).substr(0, 60) + " / " +
                             text::gbkToUtf8Lossy(query);
    EXPECT_EQ(reference, want) << what;
    ASSERT_EQ(got.has_value(), reference) << what;
    if (got) {
        EXPECT_EQ(*got, snippetAround(gbkText, keywords.front())) << what;
    }
}

TEST(Matching, ATextAsReadMatchesAsItsGbkForm) {
    std::string prose;  // puts the keyword beyond the snippet's lead-in
    for (int i = 0; i < 30; ++i) prose += "填充 filler 文字，";
    const struct {
        std::string text;  // UTF-8; each case also runs on its GBK form
        const char* query;
        bool want;
    } cases[] = {
        {"Hello World", "world", true},
        {"Hello World", "WORLD+hello", true},
        {"Hello World", "world+moon", false},
        {prose + "配置 HTTP 服务" + prose, "http 服务", true},
        {prose + "配置 HTTP 服务" + prose, "配置+absent", false},
        // Full-width letters are characters of their own: never folded.
        {"ＡＢＣ abc", "ａｂｃ", false},
        {"ＡＢＣ abc", "ＡＢＣ", true},
        {"ＡＢＣ abc", "ABC", true},
        // Dropped by the conversion: a keyword across them is found.
        {prose + "配\u200B置" + prose, "配置", true},
        {"soft\u00ADhyphen", "softhyphen", true},
        {prose + "方向\u200E标记 emoji\uFE0F 标签\U000E0041" + prose, "方向标记+emoji 标签", true},
        // No-break and other spaces become spaces.
        {prose + "第\u00A01\u2002章" + prose, "第 1 章", true},
        {prose + "a\u2212b x\u2011y" + prose, "a-b+x-y", true},
        {prose + "第\u00A01章" + prose, "1章", true},
        // A character GBK lacks becomes "?".
        {prose + "emoji \U0001F600 and \u0E01" + prose, "emoji ? and ?", true},
        {prose + "emoji \U0001F600" + prose, "emoji", true},
        {"euro \u20AC sign", "\u20AC", true},
        // Near the ends: the snippet's lead-in and width cut short.
        {"关键词" + prose, "关键词", true},
        {prose + "关键词", "关键词", true},
        {"\u00A0\u00A0\u00A0" + prose + "关键", "关键", true},
    };
    for (const auto& c : cases) {
        const std::string query = text::utf8ToGbkBestFit(c.query);
        expectAsInGbk(c.text, true, query, c.want);
        expectAsInGbk(text::utf8ToGbkBestFit(c.text), false, query, c.want);
    }
    // GBK: "癮" is 0xB0 0x61 and "癆" 0xB0 0x41, whose second bytes are
    // letters: they are neither folded nor a match for "A".
    const struct {
        std::string text;
        std::string query;
        bool want;
    } gbkCases[] = {
        {gbk("癮"), gbk("癆"), false},    {gbk("癮"), "A", false},      {gbk("癮a"), "A", true},
        {gbk("x癮A"), gbk("x癮a"), true}, {gbk("癆"), gbk("癆"), true},
    };
    for (const auto& c : gbkCases) {
        expectAsInGbk(c.text, false, c.query, c.want);
        expectAsInGbk(text::gbkToUtf8(c.text).text, true, c.query, c.want);
    }
}

// Random texts of the characters where the two could part: letters of
// both cases, full-width ones, dropped and replaced characters, "?" and
// characters GBK lacks, at random places.
TEST(Matching, RandomTextsAsReadMatchAsTheirGbkForm) {
    const std::vector<std::string> pieces = {
        "a",      "A",          "b",      "配",     "置",     " ",          "-",
        "?",      "Ａ",         "\u00A0", "\u200B", "\u2212", "\U0001F600", "\u200F",
        "\uFE0F", "\U000E0020", "癮",     "\r\n",   "，"};
    std::mt19937 rng(7);
    auto randomText = [&](std::size_t n) {
        std::string t;
        for (std::size_t i = 0; i < n; ++i) t += pieces[rng() % pieces.size()];
        return t;
    };
    for (int i = 0; i < 400; ++i) {
        const std::string text = randomText(20 + rng() % 200);
        std::string query = randomText(1 + rng() % 3);
        if (rng() % 4 == 0) query += "+" + randomText(1 + rng() % 2);
        const std::string q = text::utf8ToGbkBestFit(query);
        if (text::trim(q).empty()) continue;
        const auto keywords = splitKeywords(text::upperAscii(q));
        const std::string gbkText = text::utf8ToGbkBestFit(text);
        const bool reference = matchesUpperText(text::upperAscii(gbkText), keywords, false);
        for (bool utf8 : {true, false}) {
            const auto got =
                PageMatcher(keywords, keywords.front()).match(utf8 ? text : gbkText, utf8);
            ASSERT_EQ(got.has_value(), reference) << text << " / " << query << " " << utf8;
            if (got) {
                ASSERT_EQ(*got, snippetAround(gbkText, keywords.front())) << text;
            }
        }
    }
}

TEST(Matching, TheWebSearchAddressKeepsTheQueryInsideItsParameter) {
    EXPECT_EQ(webSearchAddress("search.example/find", "a&b #c", "{ID}"),
              "http://search.example/find?linkcs=a%26b%20%23c&bkid=%7BID%7D");
    EXPECT_EQ(webSearchAddress("https://s.example/q", "中", "x"),
              "https://s.example/q?linkcs=%E4%B8%AD&bkid=x");
    EXPECT_EQ(webSearchAddress("", "www.example.org", "x"), "http://www.example.org");
    EXPECT_EQ(webSearchAddress("", "plain words", "x"), "");
}

}  // namespace
}  // namespace qz::search
