/*
 * Tests storeRichTextPage, which writes an editor's page (content, search text and optional link
 * data) into a Directory's record. It covers the record fields that result, the 32,768-byte
 * boundary where a separate text part appears, and plain, empty and outside-linked pages. It also
 * checks that a failed write keeps the old page, that large pages trigger a warning, and that tree
 * listeners hear of each real store. The word-wrap byte, annotations, and a store racing an
 * import's appends to the same session file are tested too. SetUp saves a sample Book and reopens
 * it for every test. pageOf returns a Page's bytes as a string, and gbk turns UTF-8 literals into
 * GBK.
 */
#include <signal.h>
#include <sys/resource.h>

#include <thread>

#include <gtest/gtest.h>

#include "format/content_record.h"
#include "support/book_builder.h"
#include "text/gbk_codec.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class RichTextStore : public ::testing::Test, public test::BookFixture {
  protected:
    void SetUp() override {
        pages = makeSavedBook(path());
        book = makeBook();
        ASSERT_TRUE(book->open(path()).ok());
    }
    fs::path path() const { return dir / "book.qzd"; }
    std::string pageOf(std::size_t i) {
        auto p = book->readPage(i);
        EXPECT_TRUE(p.ok());
        return p ? std::string(p->begin(), p->end()) : std::string();
    }
    const DirectoryRecord& record(std::size_t i) { return book->tree().main()[i].record; }
    static std::string gbk(const char* utf8) { return text::utf8ToGbk(utf8).text; }
    static std::string noise(std::size_t n, unsigned seed) {
        Bytes b = test::randomBytes(n, seed);
        return std::string(b.begin(), b.end());
    }
    std::vector<Bytes> pages;
    std::unique_ptr<OpenBook> book;
};

TEST_F(RichTextStore, StoredPagesComeBackAfterASave) {
    RichTextPage page;
    // The RTF declares code page 936, and its body text is converted to GBK to match.
    page.content = "{\\rtf1\\ansi\\ansicpg936 " + gbk("中文 \\b 粗体\\b0") + "\\par}";
    page.text = gbk("中文 粗体");
    page.linkData = "vi-1";
    // The result carries a bool that says whether the Page was actually stored, separate from any
    // error.
    auto stored = book->storeRichTextPage(2, page);
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_TRUE(*stored);
    EXPECT_EQ(record(2).istxt(), 0);
    // A stored editor page becomes kind 0 with format mark 71. A small page has no separate text
    // part, so htl stays 0.
    EXPECT_EQ(record(2).formatMark(), 71);
    EXPECT_EQ(record(2).htl(), 0u);
    EXPECT_GT(record(2).lks(), 0);  // its link data
    EXPECT_NE(book->state(), ChangeState::Unchanged);
    EXPECT_EQ(pageOf(2), page.content);
    const auto linkLength = record(2).linkLength();
    EXPECT_GT(linkLength, 0u);
    EXPECT_EQ(*book->readPageLinkData(2), "vi-1");

    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    EXPECT_EQ(pageOf(2), page.content);
    EXPECT_GT(record(2).lks(), 0);  // the link data travels with the Page
    // The link length must survive the save exactly, not just be nonzero.
    EXPECT_EQ(record(2).linkLength(), linkLength);
    EXPECT_EQ(*book->readPageLinkData(2), "vi-1");
    EXPECT_TRUE(book->readPage(0).ok() && *book->readPage(0) == pages[0]);
}

TEST_F(RichTextStore, TheTextPartFromTheBoundaryOn) {
    // Incompressible content: find the size whose record is 32,768 bytes.
    RichTextPage page;
    page.text = gbk("搜索用的文字");
    page.content = noise(32000, 1);
    ASSERT_TRUE(book->storeRichTextPage(2, page).ok());
    // Random noise does not compress, so the record grows byte for byte with the content. For
    // example, if 32000 bytes gave a 32,050-byte record, exact would be 32000 + 718 = 32718.
    const std::size_t exact = 32000 + (32768 - record(2).flen());
    struct Case {
        std::size_t size;
        bool textPart;
    };
    // A different seed keeps the same size. At exact the record is 32,768 bytes with no text part.
    // One byte more adds a text part, and flen becomes 32,769 plus that part plus 4 bytes.
    for (const Case c : {Case{exact, false}, Case{exact + 1, true}}) {
        page.content = noise(c.size, 2);
        ASSERT_TRUE(book->storeRichTextPage(2, page).ok());
        if (!c.textPart) {
            EXPECT_EQ(record(2).flen(), 32768u);
            EXPECT_EQ(record(2).htl(), 0u);
        } else {
            ASSERT_GT(record(2).htl(), 0u);
            EXPECT_EQ(record(2).flen(), 32769u + record(2).htl() + 4);
        }
        EXPECT_EQ(pageOf(2), page.content) << c.size;  // never the text part
    }
}

TEST_F(RichTextStore, PlainEmptyAndLinkedPages) {
    RichTextPage page;
    page.plainText = true;
    page.content = page.text = gbk("纯文本");
    page.linkData = "haslink";
    ASSERT_TRUE(*book->storeRichTextPage(2, page));
    // A plain-text page ignores the link data it was given and marks lks as -1.
    EXPECT_EQ(record(2).lks(), -1);
    EXPECT_EQ(record(2).linkLength(), 0u);
    EXPECT_EQ(pageOf(2), page.content);

    // An empty editor: an empty record, its link data dropped.
    RichTextPage empty;
    empty.linkData = "vi-2";
    ASSERT_TRUE(*book->storeRichTextPage(2, empty));
    EXPECT_EQ(record(2).flen(), 0u);
    EXPECT_EQ(record(2).linkLength(), 0u);
    EXPECT_EQ(pageOf(2), "");

    // A Directory linked to an outside file is not written by the editor.
    book->tree().main()[3].record.setLinkType(1);
    const auto before = record(3).bytes();
    page.plainText = false;
    EXPECT_FALSE(*book->storeRichTextPage(3, page));
    EXPECT_TRUE(record(3).bytes() == before);
}

TEST_F(RichTextStore, AFullDiskLeavesTheOldPage) {
    const std::string old = pageOf(2);
    const auto before = record(2).bytes();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Past the RLIMIT_FSIZE limit the kernel sends SIGXFSZ, which would kill the test. With the
    // signal ignored, the write fails with an error instead.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 400000;  // the session Page file cannot take 1 MB more
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    RichTextPage page;
    page.content = noise(1000000, 3);
    page.text = "x";
    auto r = book->storeRichTextPage(2, page);
    // The limit and handler are restored before any check, so a failing assertion cannot leave
    // them set for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(r.ok());
    // The failed store must not leave a half-updated record; the old bytes and Page remain.
    EXPECT_TRUE(record(2).bytes() == before);
    EXPECT_EQ(pageOf(2), old);
    // And the next store works.
    page.content = "{\\rtf1 again}";
    ASSERT_TRUE(book->storeRichTextPage(2, page).ok());
    EXPECT_EQ(pageOf(2), page.content);
}

TEST_F(RichTextStore, ALargePageIsWarnedAboutAndStored) {
    RichTextPage page;
    page.content = std::string(kLargeRichText + 1, 'a');
    page.text = "a";
    // A page one byte over kLargeRichText is still stored, but the prompter shows a warning
    // mentioning 2M.
    ASSERT_TRUE(*book->storeRichTextPage(1, page));
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_NE(prompter.messages.back().find("2M"), std::string::npos);
    EXPECT_EQ(pageOf(1).size(), page.content.size());
}

// The Directories whose data the tree's views were told changed.
class DataLog : public tree::TreeListener {
  public:
    // Only DataChanged events are kept, with the id of the Directory they name.
    void changed(const tree::TreeChange& c) override {
        if (c.kind == tree::TreeChange::Kind::DataChanged) nodes.push_back(c.node);
    }
    std::vector<tree::DirectoryId> nodes;
};

TEST_F(RichTextStore, AStoreKeepsThePagesLinksAndTellsTheViews) {
    RichTextPage first;
    first.content = "{\\rtf1 one}";
    first.text = "one";
    first.linkData = "vi-1";
    ASSERT_TRUE(*book->storeRichTextPage(2, first));
    DataLog log;
    book->tree().addListener(&log);
    // Each real store to Directory 2 must announce exactly one data change, for that Directory
    // alone.
    const std::vector<tree::DirectoryId> two{book->tree().main()[2].id};

    // Stored again without link data: the Directory's stay with the Page.
    RichTextPage again;
    again.content = "{\\rtf1 two}";
    again.text = "two";
    // The page leaves link data unset, unlike the explicit empty string below, so the Page keeps
    // vi-1.
    ASSERT_TRUE(*book->storeRichTextPage(2, again));
    EXPECT_EQ(pageOf(2), again.content);
    EXPECT_EQ(*book->readPageLinkData(2), "vi-1");
    EXPECT_EQ(log.nodes, two);

    // Empty link data given: the links go.
    log.nodes.clear();
    again.linkData = "";
    ASSERT_TRUE(*book->storeRichTextPage(2, again));
    EXPECT_EQ(record(2).linkLength(), 0u);
    EXPECT_EQ(log.nodes, two);

    // Nothing stored, nothing announced.
    log.nodes.clear();
    book->tree().main()[3].record.setLinkType(1);
    // A refused store announces nothing.
    EXPECT_FALSE(*book->storeRichTextPage(3, again));
    EXPECT_TRUE(log.nodes.empty());
    book->tree().removeListener(&log);
}

TEST_F(RichTextStore, WordWrapFlipsItsByteMarksTheBookAndTellsTheViews) {
    const std::uint8_t wrapped = record(1).musicSelectorByte();
    ASSERT_LE(wrapped, 9);
    // The wrapped byte is at most 9, and turning wrap off adds 10 to it.
    const std::uint8_t unwrapped = static_cast<std::uint8_t>(wrapped + 10);
    DataLog log;
    book->tree().addListener(&log);
    const std::vector<tree::DirectoryId> one{book->tree().main()[1].id};
    const struct {
        bool on;
        std::uint8_t byte;
    } steps[] = {{false, unwrapped}, {false, unwrapped}, {true, wrapped}, {true, wrapped}};
    for (const auto& step : steps) {
        book->state() = ChangeState::Unchanged;
        log.nodes.clear();
        ASSERT_TRUE(book->setWordWrap(1, step.on).ok());
        EXPECT_EQ(record(1).musicSelectorByte(), step.byte) << step.on;
        EXPECT_NE(book->state(), ChangeState::Unchanged);
        EXPECT_EQ(log.nodes, one);
    }
    // Index 99 is past the main tree and fails with Index.
    EXPECT_EQ(book->setWordWrap(99, false).error().code, ErrorCode::Index);
    book->tree().removeListener(&log);

    // A Book open for reading keeps its bytes.
    book->header().setOpenMode(OpenMode::Browse);
    // Browse mode is saved with SaveAs so the reopened copy opens in reading mode.
    ASSERT_TRUE(book->save(dir / "browse.qzd", SaveMode::SaveAs).ok());
    book = makeBook();
    ASSERT_TRUE(book->open(dir / "browse.qzd").ok());
    ASSERT_TRUE(book->readingMode());
    const auto before = book->tree().node(1)->record.bytes();
    const auto state = book->state();
    EXPECT_EQ(book->setWordWrap(1, false).error().code, ErrorCode::ReadingMode);
    EXPECT_TRUE(book->tree().node(1)->record.bytes() == before);
    // In reading mode setWordWrap fails with ReadingMode and changes neither the record nor the
    // change state.
    EXPECT_EQ(book->state(), state);
}

TEST_F(RichTextStore, AnnotationsTravelWithTheBook) {
    EXPECT_EQ(book->annotations(), "");
    // The annotation text is stored as GBK bytes with CRLF line ends and must come back byte for
    // byte after a save.
    const std::string box = gbk("..注释\r\n内容\r\n....\r\n");
    book->setAnnotations(box);
    EXPECT_EQ(book->annotations(), box);
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    EXPECT_EQ(book->annotations(), box);
}

// The editor stores a Page on the GUI thread while an import's worker
// appends Pages to the same session file: each append keeps its own bytes.
TEST_F(RichTextStore, AStoreRacingAnImportAppendLeavesBothReadable) {
    constexpr int kRounds = 24;
    std::vector<std::string> imported;
    for (int k = 0; k < kRounds; ++k) imported.push_back(noise(40000, 100 + k));
    // appended is written only by the worker and read only after join.
    std::vector<Result<StoredPage>> appended;
    std::thread worker([&] {
        for (const auto& bytes : imported) {
            const auto record = encodeSource(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            // Each encoded record is appended to the session file on the worker thread while the
            // main thread stores editor pages into Directory 0.
            appended.push_back(book->appendPageRecord(2, record));
        }
    });
    std::vector<std::string> stored;
    for (int k = 0; k < kRounds; ++k) {
        RichTextPage page;
        page.content = "{\\rtf1 " + noise(40000, 500 + k) + "}";
        page.text = "t";
        auto r = book->storeRichTextPage(0, page);
        EXPECT_TRUE(r.ok() && *r) << k;
        EXPECT_TRUE(pageOf(0) == page.content) << k;
        stored.push_back(page.content);
    }
    worker.join();
    ASSERT_EQ(appended.size(), imported.size());
    for (std::size_t k = 0; k < appended.size(); ++k) {
        ASSERT_TRUE(appended[k].ok()) << k << ": " << appended[k].error().message;
        // Appended records are attached by adoptPage one at a time into Directory 1. Reading each
        // back shows its bytes were not overwritten by the concurrent stores.
        ASSERT_TRUE(book->adoptPage(1, *appended[k]).ok());
        EXPECT_TRUE(pageOf(1) == imported[k]) << k;
    }
    EXPECT_TRUE(pageOf(0) == stored.back());
}

}  // namespace
}  // namespace qz::store
