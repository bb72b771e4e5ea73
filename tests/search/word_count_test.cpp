/*
 * Checks character counting. countCharacters works on raw GBK or UTF-8 strings; per-Page and
 * whole-Book counts work on an imported Book through the WordCounts fixture. Counts are in
 * characters, not bytes, and line breaks are skipped. Text, web and RTF Pages are counted, but a
 * Word Page only once a Word index exists. The count shares the search TextCache, taking Page text
 * from it and leaving text there for later searches. It reports cancellation when its Progress was
 * cancelled.
 */
#include <gtest/gtest.h>

#include "import/importer.h"
#include "search/full_text_index.h"
#include "search/word_count.h"
#include "support/book_builder.h"
#include "text/gbk_codec.h"

namespace qz::search {
namespace {

namespace fs = std::filesystem;

// Same helper as in the search tests: a UTF-8 literal converted to GBK text.
std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

TEST(CountCharacters, OneForEachCharacterWhateverItsBytes) {
    struct Case {
        const char* what;
        std::string text;
        bool utf8;
        std::uint64_t count;
    };
    // A GBK pair counts once even when its trail byte is in the ASCII range, and a lone lead byte
    // at the end still counts as one character. CR and LF never count in either encoding.
    const Case cases[] = {
        {"empty", "", false, 0},
        {"latin with spaces", "ab cd", false, 5},
        {"GBK double-byte", gbk("中文字数"), false, 4},
        {"GBK mixed", gbk("第1章 abc"), false, 7},
        {"GBK trail byte in the ASCII range", gbk("丂@"), false, 2},  // 81 40, then '@'
        {"GBK lone lead byte at the end", "a\xD6", false, 2},
        {"line breaks do not count", "a\r\nb\nc\r", false, 3},
        {"UTF-8 Chinese", "中文ab", true, 4},
        {"UTF-8 no-break space",
         "第\xC2\xA0"
         "1",
         true, 3},
        {"UTF-8 four-byte", "\xF0\x9F\x93\x96!", true, 2},
        {"UTF-8 line breaks", "中\r\n文\n", true, 2},
    };
    // The utf8 flag selects how the bytes are split into characters.
    for (const auto& c : cases) EXPECT_EQ(countCharacters(c.text, c.utf8), c.count) << c.what;
}

class WordCounts : public ::testing::Test, public test::BookFixture {
  protected:
    void SetUp() override {
        book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
    }
    void take(const std::vector<fs::path>& files) {
        tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
        import::ImportRequest r;
        r.files = files;
        r.placement = import::Placement::After;
        auto report = import::runImport(*book, editor, r);
        ASSERT_TRUE(report.failures.empty()) << report.failures.front().reason;
    }
    const store::DirectoryRecord& record(std::size_t i) { return book->tree().main()[i].record; }
    // Counts one Page, optionally through a cache; a failed count records a test failure and gives
    // 0.
    std::uint64_t pageCount(std::size_t i, TextCache* cache = nullptr) {
        auto n = countPageWords(*book, record(i), cache);
        EXPECT_TRUE(n.ok());
        return n ? *n : 0;
    }
    std::unique_ptr<store::OpenBook> book;
};

const fs::path kFixtures = QZ_FIXTURES;

TEST_F(WordCounts, TextAndWebPagesCountAndOtherKindsDoNot) {
    take({test::touch(dir / "a.txt", gbk("中文 text\r\n第二行")),
          test::touch(dir / "b.htm",
                      "<html><head><title>T</title><script>var x;</script></head>"
                      "<body>网页<b>body</b></body></html>"),
          test::touch(dir / "c.rtf", "{\\rtf1\\ansi\\ansicpg936 rich\\par}"),
          test::touch(dir / "d.jpg", "\xFF\xD8\xFF not really"), kFixtures / "words.docx"});
    EXPECT_EQ(pageCount(0), 10u);  // "中文 text" and "第二行"
    // "网页" and "body" give 6; the title "T" and the script are not counted.
    EXPECT_EQ(pageCount(1), 6u);   // the body only
    // "rich" gives 4.
    EXPECT_EQ(pageCount(2), 4u);   // rich text by its plain text
    EXPECT_FALSE(hasCountableText(record(3)));
    EXPECT_FALSE(hasCountableText(record(4)));  // a Word Page without an index
    EXPECT_EQ(pageCount(4), 0u);

    // Book total over the three countable Pages: 10 + 6 + 4 = 20; the JPEG and the unindexed Word
    // Page are not counted as pages.
    const auto total = countBookWords(*book, nullptr, {}, nullptr, 2);
    EXPECT_EQ(total.pages, 3u);
    EXPECT_EQ(total.characters, 20u);
    EXPECT_EQ(total.unreadable, 0u);
    EXPECT_FALSE(total.cancelled);
}

TEST_F(WordCounts, AWordPageCountsOnceItHasAnIndex) {
    take({kFixtures / "words.docx"});
    ASSERT_FALSE(hasCountableText(record(0)));
    ASSERT_TRUE(buildIndexes(*book, IndexKinds::Word).ok());
    ASSERT_TRUE(hasCountableText(record(0)));
    EXPECT_GT(pageCount(0), 0u);
    // The Book total equals this one Page's count, since it is the only Page.
    EXPECT_EQ(countBookWords(*book).characters, pageCount(0));
}

TEST_F(WordCounts, ReadsThroughTheSearchCache) {
    take({test::touch(dir / "a.txt", "one two"), test::touch(dir / "b.htm", "<body>x</body>")});
    TextCache cache;
    // A search fills the cache; the count then takes the text from it.
    runSearch(*book, {.query = "zzz"}, &cache);
    const auto filled = cache.bytes();
    ASSERT_GT(filled, 0u);
    // "one two" is 7 characters and "x" is 1, giving 8.
    EXPECT_EQ(countBookWords(*book, &cache).characters, 8u);
    EXPECT_EQ(cache.bytes(), filled);  // nothing read twice

    // What the cache holds for a Page is what is counted.
    TextCache planted;
    // The planted text differs from the Page's real "one two", so a count of 5 proves the cached
    // text is what gets counted.
    planted.put(record(0), std::make_shared<const PageText>(PageText{gbk("缓存里的字"), false}));
    EXPECT_EQ(countPageWords(*book, record(0), &planted).value(), 5u);
    // And a count leaves the texts for the next search.
    TextCache fresh;
    (void)countBookWords(*book, &fresh);
    // Counting into an empty cache fills it exactly as much as the search did.
    EXPECT_EQ(fresh.bytes(), filled);
}

TEST_F(WordCounts, ACancelledCountSaysSo) {
    std::vector<fs::path> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(test::touch(dir / ("p" + std::to_string(i) + ".txt"), "words"));
    take(files);
    Progress progress;
    progress.cancel();
    // Cancelled before the count starts, so it must say so and cover fewer than all 40 Pages.
    const auto total = countBookWords(*book, nullptr, {}, &progress, 2);
    EXPECT_TRUE(total.cancelled);
    EXPECT_LT(total.pages, 40u);

    Progress full;
    const auto all = countBookWords(*book, nullptr, {}, &full, 2);
    EXPECT_EQ(all.pages, 40u);
    // Each Page holds "words", five characters, so 40 × 5 = 200; the Progress ends with done equal
    // to total.
    EXPECT_EQ(all.characters, 200u);
    EXPECT_EQ(full.state().done, 40u);
    EXPECT_EQ(full.state().total, 40u);
}

}  // namespace
}  // namespace qz::search
