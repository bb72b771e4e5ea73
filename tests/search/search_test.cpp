/*
 * Drives the search module end to end on a freshly created Book. Each test imports files as
 * Directories through the importer, then checks several things: extracted Page text, hit order and
 * scope, the text cache, stored full-text indexes, the web-index journal, cancellation, piecewise
 * plain-text reading, GBK matching of web pages, summary searches and hidden Directories. The
 * Searching fixture makes a new Book in SetUp. Its take helper must run before textOf or find,
 * because both address Directories by their position in the main tree. Queries and expected texts
 * are written as UTF-8 literals and passed through gbk or the lossy converter, since Page search
 * text is GBK.
 */
#include <gtest/gtest.h>

#include <regex>

#include <atomic>

#include "import/importer.h"
#include "search/full_text_index.h"
#include "search/keywords.h"
#include "search/matching.h"
#include "search/page_text.h"
#include "search/search_job.h"
#include "support/book_builder.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "tree/properties.h"

namespace qz::search {
namespace {

namespace fs = std::filesystem;

// Converts a UTF-8 literal to GBK and keeps only the converted text, for page contents and queries
// that must match GBK search text.
std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

// Each test gets its own new Book; dir, settings, prompter and makeBook come from the BookFixture
// base.
class Searching : public ::testing::Test, public test::BookFixture {
  protected:
    void SetUp() override {
        book = makeBook();
        // A failed createNew stops the test here, before any helper touches the tree.
        ASSERT_TRUE(book->createNew().ok());
    }
    // Imports `files` as Directories, after the last one (or as children of `parent`).
    void take(const std::vector<fs::path>& files, std::optional<std::size_t> parent = {}) {
        // The editor works on the Book's own tree and state, so imported Directories land in the
        // tree that runSearch later walks.
        tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
        import::ImportRequest r;
        r.files = files;
        r.anchor = parent;
        // With a parent the files become its children; without one they follow the last Directory,
        // so repeated calls append in order.
        r.placement = parent ? import::Placement::Child : import::Placement::After;
        auto report = import::runImport(*book, editor, r);
        // gtest evaluates the streamed message only when the assertion fails, so front() is
        // reached only when the failure list is not empty.
        ASSERT_TRUE(report.failures.empty()) << report.failures.front().reason;
    }
    // Returns the search text of main-tree Directory i as UTF-8, or an empty string with a
    // recorded failure when extraction fails. ex lets a test plug in extractors such as an office
    // converter.
    std::string textOf(std::size_t i, const TextExtractors& ex = {}) {
        auto t = pageSearchText(*book, book->tree().main()[i].record, ex);
        EXPECT_TRUE(t.ok());
        return t ? text::gbkToUtf8Lossy(*t) : std::string();
    }
    // Keeps only the tree index of each hit, in the order runSearch returns them; cache and ex are
    // passed through so tests can watch conversions.
    std::vector<std::size_t> find(SearchRequest r, TextCache* cache = nullptr,
                                  const TextExtractors& ex = {}) {
        std::vector<std::size_t> out;
        for (const auto& h : runSearch(*book, std::move(r), cache, ex)) out.push_back(h.index);
        return out;
    }
    std::unique_ptr<store::OpenBook> book;
};

// Folder of sample office and PDF documents, taken from the QZ_FIXTURES macro.
const fs::path kFixtures = QZ_FIXTURES;

// The files are imported in order, so Directory i holds file i: GBK text, UTF-8 text, RTF, HTML, a
// quoted-printable MHT, then docx, xlsx, pptx, PDF and an old .doc.
TEST_F(Searching, EveryKindOfPageHasItsText) {
    const std::string nbsp =
        "第\xC2\xA0"
        "1\xC2\xA0章";  // as LibreOffice writes it
    take({test::touch(dir / "a.txt", gbk("纯文本 GBK")),
          test::touch(dir / "b.txt", "UTF-8 " + nbsp),
          test::touch(dir / "c.rtf", "{\\rtf1\\ansi\\ansicpg936 \\b rich\\b0  text\\par}"),
          test::touch(dir / "d.htm",
                      "<html><head><title>T</title><script>var hidden;</script></head>"
                      "<body>网页 <b>body</b></body></html>"),
          test::touch(dir / "e.mht",
                      "MIME-Version: 1.0\r\nContent-Type: multipart/related;\r\n"
                      "\tboundary=\"XX\"\r\n\r\n--XX\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                      "<body>single =E6=96=87=\r\nfile</body>\r\n--XX--\r\n"),
          kFixtures / "words.docx", kFixtures / "sheet.xlsx", kFixtures / "slides.pptx",
          kFixtures / "words.pdf", kFixtures / "words.doc"});
    EXPECT_EQ(textOf(0), "纯文本 GBK");
    EXPECT_EQ(textOf(1), "UTF-8 第 1 章");  // no-break spaces are spaces, not "?"
    // Trimmed so that whitespace around the text does not matter. The HTML case also shows that
    // the title and the script are left out of the page text.
    EXPECT_EQ(text::trim(textOf(2)), "rich text");
    EXPECT_EQ(text::trim(textOf(3)), "网页 body");
    // The quoted-printable soft line break "=\r\n" joins the decoded character directly to "file",
    // with no space between them.
    EXPECT_EQ(text::trim(textOf(4)), "single 文file");
    EXPECT_NE(textOf(5).find("第 1 章 text"), std::string::npos) << textOf(5);
    EXPECT_NE(textOf(6).find("苹果"), std::string::npos) << textOf(6);
    EXPECT_NE(textOf(7).find("幻灯片 One & only"), std::string::npos) << textOf(7);
    EXPECT_NE(textOf(7).find("Second 中"), std::string::npos) << textOf(7);
    // "Second" must come before "Tenth", so the pptx text keeps the order in which the slides are
    // stored.
    EXPECT_LT(textOf(7).find("Second"), textOf(7).find("Tenth"));
    EXPECT_NE(textOf(8).find("搜索测试"), std::string::npos) << textOf(8);
    // An old Word file goes to the converter the front end gives.
    EXPECT_EQ(textOf(9), "");
    // This converter ignores the content and returns the extension it was handed, which shows that
    // the .doc Page reached officeText with its extension kept.
    TextExtractors ex;
    ex.scratch = dir / "scratch";
    ex.officeText = [](const fs::path& f) -> std::optional<std::string> {
        return "converted " + f.extension().string();
    };
    EXPECT_EQ(textOf(9, ex), "converted .doc");
}

TEST_F(Searching, ScopeHitsInTreeOrderAndTheFirstHitOnly) {
    take({test::touch(dir / "p1.txt", "apple"), test::touch(dir / "p2.txt", "pear")});
    // Index 1 is p2, so c1 and c2 become its children at indexes 2 and 3, and p3 then lands at
    // index 4.
    take({test::touch(dir / "c1.txt", "apple pie"), test::touch(dir / "c2.txt", "apple")}, 1);
    take({test::touch(dir / "p3.txt", "apple")});
    // p1 p2 [c1 c2] p3
    EXPECT_EQ(find({.query = "apple"}), (std::vector<std::size_t>{0, 2, 3, 4}));
    // The upper-case query still matches lower-case text, and "+" requires every keyword, so only
    // c1 ("apple pie") matches.
    EXPECT_EQ(find({.query = "APPLE+pie"}), (std::vector<std::size_t>{2}));
    // under limits the search to the sub-tree of Directory 1; p2 itself holds "pear", so only its
    // children match.
    EXPECT_EQ(find({.query = "apple", .under = 1}), (std::vector<std::size_t>{2, 3}));
    // Name searches start at the first Directory, ending with the sub-tree.
    EXPECT_EQ(find({.query = "p", .mode = SearchMode::Name, .under = 1}),
              (std::vector<std::size_t>{0, 1}));
    // Only the first hit in tree order, p1, is returned.
    EXPECT_EQ(find({.query = "apple", .firstHitOnly = true}), (std::vector<std::size_t>{0}));
    // A query made only of spaces gives no hits.
    EXPECT_TRUE(find({.query = "  "}).empty());
}

TEST_F(Searching, TheSecondSearchReadsFromTheCache) {
    std::vector<fs::path> files;
    for (int i = 0; i < 20; ++i)
        files.push_back(test::touch(dir / ("d" + std::to_string(i) + ".doc"), "x"));
    take(files);
    // Atomic so that the count stays exact even if the converter is called from several threads.
    std::atomic<int> converted{0};
    TextExtractors ex;
    ex.scratch = dir / "scratch";
    ex.officeText = [&](const fs::path&) -> std::optional<std::string> {
        ++converted;
        return std::string("word text");
    };
    TextCache cache;
    // The first search converts all 20 Pages. The second search, with a different query, converts
    // none, so the cache keeps converted text whatever the query was.
    EXPECT_EQ(find({.query = "WORD"}, &cache, ex).size(), 20u);
    EXPECT_EQ(converted, 20);
    EXPECT_EQ(find({.query = "text"}, &cache, ex).size(), 20u);
    EXPECT_EQ(converted, 20);
    // A cache too small for anything reads every time.
    TextCache tiny(4);
    find({.query = "x"}, &tiny, ex);
    // 20 conversions from the first search plus 20 more here, since the tiny cache served none of
    // them.
    EXPECT_EQ(converted, 40);
}

TEST_F(Searching, AnIndexIsSearchedWithoutItsReaderAndCanBeCleared) {
    take({kFixtures / "words.doc", test::touch(dir / "w.htm", "<body>indexed page</body>")});
    TextExtractors ex;
    ex.scratch = dir / "scratch";
    ex.officeText = [](const fs::path&) -> std::optional<std::string> {
        return std::string("from the converter");
    };
    // Only w.htm is a web page, so exactly one Page is indexed in this pass.
    auto web = buildIndexes(*book, IndexKinds::Web);
    ASSERT_TRUE(web.ok());
    EXPECT_EQ(web->indexed, 1u);
    // The Word pass can read words.doc only through the converter in ex.
    auto word = buildIndexes(*book, IndexKinds::Word, std::nullopt, ex);
    ASSERT_TRUE(word.ok());
    EXPECT_EQ(word->indexed, 1u);
    // A second Word pass finds no candidates, because a Page that is already indexed is not a
    // candidate again.
    EXPECT_EQ(buildIndexes(*book, IndexKinds::Word, std::nullopt, ex)->candidates, 0u);
    // Saved and opened again: the converter is not needed any more.
    ASSERT_TRUE(book->save(dir / "i.qzd", store::SaveMode::Save).ok());
    // Dropping the Book and opening the saved file gives an object with no extractors at all.
    book.reset();
    book = makeBook();
    ASSERT_TRUE(book->open(dir / "i.qzd").ok());
    EXPECT_GT(book->tree().main()[0].record.htl(), 0u);
    // "converter" occurs only in the converted text, so this hit must come from the saved index.
    EXPECT_EQ(find({.query = "converter"}), (std::vector<std::size_t>{0}));
    EXPECT_EQ(find({.query = "indexed"}), (std::vector<std::size_t>{1}));
    // The Pages themselves are untouched.
    EXPECT_EQ(book->verifyDirectory(0, [](std::string_view w) { ADD_FAILURE() << w; }), 0u);
    auto page = book->readPage(0);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(std::string(page->begin(), page->end()), test::readFile(kFixtures / "words.doc"));
    // Both indexed Pages are cleared, which gives a count of 2.
    EXPECT_EQ(*clearIndexes(*book), 2u);
    EXPECT_TRUE(find({.query = "converter"}).empty());
    // The HTML Page still matches after clearing, because its text is read from the page itself
    // rather than from the index.
    EXPECT_EQ(find({.query = "indexed"}), (std::vector<std::size_t>{1}));
}

// A web-index run keeps a journal: emptied at its start, then a line
// "index:name  time" (GBK, CR LF) before each Page after the first.
TEST_F(Searching, AWebIndexRunJournalsEachFurtherPage) {
    // Three web pages a, b and c at indexes 0 to 2, all new to indexing.
    take({test::touch(dir / "a.htm", "<body>one</body>"),
          test::touch(dir / "b.htm", "<body>two</body>"),
          test::touch(dir / "c.htm", "<body>three</body>")});
    const fs::path journal = dir / "webindex.txt";
    // This stale content must not survive the run.
    test::writeFile(journal, "an old run\r\n");
    auto web = buildIndexes(*book, IndexKinds::Web, std::nullopt, {}, nullptr, journal);
    ASSERT_TRUE(web.ok());
    EXPECT_EQ(web->indexed, 3u);
    EXPECT_TRUE(web->failed.empty());
    const std::string text = test::readFile(journal);
    // Only b (index 1) and c (index 2) have a line, each with a stamp of the form shown. The full
    // match also proves that the old content was removed.
    const std::regex line(
        R"(1:b  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\r\n2:c  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\r\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    // Nothing to do: the journal is emptied all the same.
    ASSERT_TRUE(buildIndexes(*book, IndexKinds::Web, std::nullopt, {}, nullptr, journal).ok());
    // When every Page is already indexed, the journal file is removed rather than left in place.
    EXPECT_FALSE(fs::exists(journal));
}

TEST_F(Searching, ACancelledSearchEndsWithoutHits) {
    std::vector<fs::path> files;
    for (int i = 0; i < 50; ++i)
        files.push_back(test::touch(dir / ("f" + std::to_string(i) + ".txt"), "needle"));
    take(files);
    Progress progress;
    // Cancelled before the job even starts.
    progress.cancel();
    // All 50 Pages contain "needle", so any hit at all would show that the cancel was ignored.
    SearchJob job(*book, {.query = "needle"}, nullptr, {}, &progress);
    job.start();
    std::vector<SearchHit> hits;
    // Drains the job by calling take until it returns false, collecting whatever hits it delivers.
    while (job.take(hits, true)) {
    }
    EXPECT_TRUE(hits.empty());
}

// A large plain-text Page is searched in pieces: keywords across the cuts
// between them are found, with the snippet the whole text gives, in GBK
// and in UTF-8 (stored with its mark where GBK lacks a character).
TEST_F(Searching, ALargePlainTextPageIsSearchedInPieces) {
    // About 3 MiB (3 << 20 bytes) of GBK filler, so the Page is read in several pieces.
    std::string filler;
    while (filler.size() < (3u << 20)) filler += gbk("填充的文字 filler text ");
    std::string gbkText = filler;
    // Across every power-of-two offset a reader could cut at.
    for (std::size_t at = 4096; at < gbkText.size(); at *= 2) {
        // Stepping back to a character start keeps the insert from splitting a double-byte GBK
        // character. Starting at or before at - 3 makes the 10-byte keyword (two GBK characters
        // plus six letters) cross offset at.
        const std::size_t start = text::charStartAtOrBefore(gbkText, at - 3);
        gbkText.insert(start, gbk("关键NEEDLE"));
    }
    // "LAST" ends the text, so the final piece has to be searched too.
    gbkText += "LAST";
    const std::string utf8Text = "\xEF\xBB\xBF" + text::gbkToUtf8Lossy(gbkText) + "\xE2\x82\xA9";
    take({test::touch(dir / "a.txt", gbkText), test::touch(dir / "b.txt", utf8Text)});
    // i = 0 is the GBK Page and i = 1 the UTF-8 one; both must stream and search alike.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& r = book->tree().main()[i].record;
        ASSERT_TRUE(hasPlainTextPage(r));
        auto whole = pageSearchText(*book, r);
        ASSERT_TRUE(whole.ok());
        // The pieces make the whole text, each ending on a character start.
        std::string joined;
        std::size_t pieces = 0;
        // Returning true from the callback asks for the next piece.
        ASSERT_TRUE(streamPlainTextPage(*book, r, [&](std::string_view piece) {
                        joined += piece;
                        ++pieces;
                        EXPECT_EQ(text::charStartAtOrBefore(*whole, joined.size()), joined.size());
                        return true;
                    }).ok());
        EXPECT_GT(pieces, 1u);
        EXPECT_TRUE(joined == *whole) << i;
        // Lower-case queries cover four cases: a keyword across a cut, two keywords joined by "+"
        // with one of them at the very end, the end alone, and a "+" with an absent keyword, which
        // must give no hit.
        for (const char* q : {"关键needle", "needle+last", "last", "关键needle+absent"}) {
            const std::string query = gbk(q);
            const auto hits = runSearch(*book, {.query = query, .under = i});
            // The expected answer comes from a one-shot match on the whole text with upper-cased
            // ASCII keywords, so piecewise searching must agree with it.
            const bool want = matchesText(*whole, splitKeywords(text::upperAscii(query)), false);
            ASSERT_EQ(hits.size(), want ? 1u : 0u) << i << " " << q;
            if (want) {
                // The snippet must equal the one cut around the first keyword in the whole text,
                // whatever the positions of the piece boundaries.
                EXPECT_EQ(hits[0].snippet,
                          snippetAround(*whole, splitKeywords(text::upperAscii(query)).front()))
                    << i << " " << q;
            }
        }
    }
}

// Web pages are searched in the encoding they were read in; hits and
// snippets are those of their text in GBK.
TEST_F(Searching, WebPagesAreMatchedAsTheirTextInGbk) {
    // Five pages: one declaring UTF-8, one declaring gb2312 with GBK bytes, a UTF-8 page with a
    // leading mark, a page with no declaration, and a UTF-8 page with a zero-width character
    // inside "配置".
    take(
        {test::touch(dir / "a.htm",
                     "<html><head><meta charset=\"utf-8\"><title>t</title></head><body><p>网页<b>配"
                     "</b>置 Tom&amp;Jerry &#20013;文 ＡＢＣ</p></body></html>"),
         // "癮" is 0xB0 0x61: its second byte is an "a".
         test::touch(dir / "b.htm", gbk("<html><head><meta charset=\"gb2312\"></head><body>"
                                        "癮 Tom&amp;Jerry 配置</body></html>")),
         test::touch(dir / "c.htm", "\xEF\xBB\xBF<body>带标记的 UTF-8 页面 配置 abc</body>"),
         test::touch(dir / "d.htm", "<body>没有声明编码的页面，内容是中文的配置说明。</body>"),
         test::touch(dir / "e.htm", "<meta charset=utf-8><body>零宽配\u200B置</body>")});
    // Each query is listed with the main-tree indexes it must hit, in tree order.
    const struct {
        const char* query;
        std::vector<std::size_t> hits;
    } cases[] = {
        {"配置", {0, 1, 2, 3, 4}},  // across markup and a dropped character
        {"tom&jerry", {0, 1}},
        {"中文", {0, 3}},  // "&#20013;文"
        {"abc", {2}},      // full-width letters are not "abc"
        {"ＡＢＣ", {0}},
        {"a", {2}},  // not the second byte of "癮"
        {"癮", {1}},
        {"癆", {}},
        {"零宽配置", {4}},
        {"页面+UTF-8", {2}},
        {"absent", {}},
    };
    for (const auto& c : cases) {
        const std::string query = gbk(c.query);
        const auto hits = runSearch(*book, {.query = query});
        std::vector<std::size_t> got;
        // Each hit's snippet is also checked against the one cut from that Page's whole GBK search
        // text.
        for (const auto& h : hits) {
            got.push_back(h.index);
            auto whole = pageSearchText(*book, book->tree().main()[h.index].record);
            ASSERT_TRUE(whole.ok());
            EXPECT_EQ(h.snippet,
                      snippetAround(*whole, splitKeywords(text::upperAscii(query)).front()))
                << c.query << " " << h.index;
        }
        EXPECT_EQ(got, c.hits) << c.query;
    }
}

TEST_F(Searching, ABookPublishedForReadingCarriesItsSummaryList) {
    take({test::touch(dir / "a.txt", "a"), test::touch(dir / "b.txt", "b"),
          test::touch(dir / "c.txt", "c")});
    tree::PropertiesEditor props(book->tree(), settings, prompter, book->state(), *book);
    // The summary contains a CR LF; summaryIndex below shows the break removed and the text
    // upper-cased.
    ASSERT_TRUE(props.storeSummary(0, "first\r\nsummary").ok());
    ASSERT_TRUE(props.storeSummary(2, gbk("第三 Third")).ok());
    // Summary search on the Book while it is still open for editing.
    EXPECT_EQ(find({.query = "third", .mode = SearchMode::Summary}), (std::vector<std::size_t>{2}));
    // Browse mode makes the reopened Book open for reading, where summaryIndex is available.
    book->header().setOpenMode(store::OpenMode::Browse);
    ASSERT_TRUE(book->save(dir / "r.qzd", store::SaveMode::Save).ok());
    book.reset();
    book = makeBook();
    ASSERT_TRUE(book->open(dir / "r.qzd").ok());
    ASSERT_TRUE(book->readingMode());
    // One entry per Directory: the upper-cased summary with line breaks dropped and a space
    // appended. Directory 1 has no summary and gets a lone space.
    EXPECT_EQ(book->summaryIndex(),
              (std::vector<std::string>{"FIRSTSUMMARY ", " ", gbk("第三 THIRD") + " "}));
    EXPECT_EQ(find({.query = "third", .mode = SearchMode::Summary}), (std::vector<std::size_t>{2}));
    // "FIRSTSUM" matches only because the break between "first" and "summary" was removed.
    EXPECT_EQ(find({.query = "FIRSTSUM", .mode = SearchMode::Summary}),
              (std::vector<std::size_t>{0}));
}

// A Book open for reading keeps its hidden Directories out of the tree but
// not out of searches: their hits carry indexes past the main tree.
TEST_F(Searching, HiddenDirectoriesOfABookOpenForReadingAreSearched) {
    take({test::touch(dir / "a.txt", "needle one"), test::touch(dir / "b.txt", "needle two"),
          test::touch(dir / "c.txt", "three")});
    // Index 1 is b, so d becomes b's child.
    take({test::touch(dir / "d.txt", "needle four")}, 1);  // under b
    {
        tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
        // Hides Directory 1, b. After reopening for reading, b and its child d are out of the main
        // tree, as the asserts below show.
        ASSERT_TRUE(editor.setHidden(1, 1).ok());
    }
    book->header().setOpenMode(store::OpenMode::Browse);
    ASSERT_TRUE(book->save(dir / "h.qzd", store::SaveMode::Save).ok());
    book.reset();
    book = makeBook();
    ASSERT_TRUE(book->open(dir / "h.qzd").ok());
    ASSERT_EQ(book->tree().main().size(), 2u);  // a, c; then b and d hidden
    ASSERT_EQ(book->tree().hidden().size(), 2u);
    // Hits in hidden Directories are numbered after the main tree: a is 0, c is 1, b is 2 and d is
    // 3. c holds no "needle", so it never appears.
    const struct {
        SearchRequest request;
        std::vector<std::size_t> hits;
    } cases[] = {
        {{.query = "needle"}, {0, 2, 3}},
        {{.query = "needle", .under = 2}, {2, 3}},  // b and its sub-Directory
        {{.query = "needle", .under = 3}, {3}},
        {{.query = "needle", .under = 0}, {0}},
        {{.query = "d", .mode = SearchMode::Name}, {3}},
        {{.query = "b", .mode = SearchMode::Name, .under = 2}, {2}},
    };
    for (const auto& c : cases) EXPECT_EQ(find(c.request), c.hits) << c.request.query;
    // For a Name search under b (index 2), the scope starts at the first Directory, 0, and ends at
    // d, 3, the end of b's sub-tree.
    const auto scope = searchScope(book->tree(), SearchMode::Name, 2);
    EXPECT_EQ(scope.first, 0u);
    EXPECT_EQ(scope.last, 3u);
}

}  // namespace
}  // namespace qz::search
