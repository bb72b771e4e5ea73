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
    const DirectoryRecord& record(std::size_t i) { return book->tree().main[i].record; }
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
    page.content = "{\\rtf1\\ansi\\ansicpg936 " + gbk("中文 \\b 粗体\\b0") + "\\par}";
    page.text = gbk("中文 粗体");
    page.linkData = "vi-1";
    auto stored = book->storeRichTextPage(2, page);
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_TRUE(*stored);
    EXPECT_EQ(record(2).istxt(), 0);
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
    const std::size_t exact = 32000 + (32768 - record(2).flen());
    struct Case {
        std::size_t size;
        bool textPart;
    };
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
    book->tree().main[3].record.setLinkType(1);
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
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 400000;  // the session Page file cannot take 1 MB more
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    RichTextPage page;
    page.content = noise(1000000, 3);
    page.text = "x";
    auto r = book->storeRichTextPage(2, page);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(r.ok());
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
    ASSERT_TRUE(*book->storeRichTextPage(1, page));
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_NE(prompter.messages.back().find("2M"), std::string::npos);
    EXPECT_EQ(pageOf(1).size(), page.content.size());
}

TEST_F(RichTextStore, AnnotationsTravelWithTheBook) {
    EXPECT_EQ(book->annotations(), "");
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
    std::vector<Result<StoredPage>> appended;
    std::thread worker([&] {
        for (const auto& bytes : imported) {
            const auto record = encodeSource(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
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
        ASSERT_TRUE(book->adoptPage(1, *appended[k]).ok());
        EXPECT_TRUE(pageOf(1) == imported[k]) << k;
    }
    EXPECT_TRUE(pageOf(0) == stored.back());
}

}  // namespace
}  // namespace qz::store
