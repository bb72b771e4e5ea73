// Which reader a search uses for each Page kind: the same Pages, stored
// under every kind, read alike by kinds that share a reader and unlike by
// kinds that do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "format/content_kind.h"
#include "search/page_text.h"
#include "support/book_builder.h"
#include "text/atomic_file.h"
#include "text/gbk_codec.h"

namespace qz::search {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = QZ_FIXTURES;

// The kinds that share a reader, as the program has always grouped them.
const std::vector<std::set<int>> kReaderGroups = {
    {0},            // rich text (plain text when marked so)
    {1},            // single-file web page
    {10},           // web page
    {2, 3, 7, 25},  // old Office: XML when it is a zip, else the converter
    {42, 43, 47},   // Office Open XML
    {4},            // PDF
};

class KindReaders : public ::testing::Test, public test::BookFixture {};

TEST_F(KindReaders, KindsSharingAReaderReadAlike) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    const std::vector<fs::path> payloads = {
        test::touch(dir / "a.rtf", "{\\rtf1\\ansi \\b rich\\b0  text\\par}"),
        test::touch(dir / "b.bin", "<html><body>web <b>body</b></body></html>"),
        test::touch(dir / "c.mht",
                    "MIME-Version: 1.0\r\nContent-Type: multipart/related;\r\n"
                    "\tboundary=\"XX\"\r\n\r\n--XX\r\nContent-Type: text/html\r\n\r\n"
                    "<body>single file</body>\r\n--XX--\r\n"),
        kFixtures / "words.docx",
        kFixtures / "words.pdf",
    };
    const std::size_t at = addPage(*book, "first.rtf", test::Bytes{'{', '}'});
    TextExtractors ex;
    ex.scratch = dir / "scratch";
    ex.officeText = [](const fs::path&) -> std::optional<std::string> { return "converted"; };
    // Each payload stored as a Page of `kind` (its item's layout follows
    // the kind), read as a search reads it.
    auto readAll = [&](std::uint8_t kind) {
        std::vector<std::string> texts;
        for (const auto& p : payloads) {
            auto page = book->appendPageFile(p, kind);
            EXPECT_TRUE(page.ok());
            if (!page || !book->adoptPage(at, *page)) return texts;
            auto t = pageSearchText(*book, book->tree().main()[at].record, ex);
            EXPECT_TRUE(t.ok()) << int(kind) << " " << p << " " << (t ? "" : t.error().message);
            texts.push_back(t ? text::gbkToUtf8Lossy(*t) : "");
        }
        return texts;
    };
    std::map<std::vector<std::string>, std::set<int>> byTexts;
    for (int k = 0; k < 256; ++k)
        if (store::isKnownKind(static_cast<std::uint8_t>(k)))
            byTexts[readAll(static_cast<std::uint8_t>(k))].insert(k);
    // Every other kind has no text at all.
    std::set<int> none;
    for (const auto& [texts, kinds] : byTexts)
        if (texts == std::vector<std::string>(payloads.size())) none = kinds;
    std::set<int> withoutReader;
    for (int k = 0; k < 256; ++k)
        if (store::isKnownKind(static_cast<std::uint8_t>(k)) &&
            std::none_of(kReaderGroups.begin(), kReaderGroups.end(),
                         [&](const std::set<int>& g) { return g.count(k) > 0; }))
            withoutReader.insert(k);
    EXPECT_EQ(none, withoutReader);
    EXPECT_EQ(none.size(), 20u);
    std::vector<std::set<int>> groups;
    for (const auto& [texts, kinds] : byTexts)
        if (kinds != none) groups.push_back(kinds);
    std::sort(groups.begin(), groups.end());
    auto expected = kReaderGroups;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(groups, expected);
    // And each reader reads what it is for.
    EXPECT_NE(readAll(0)[0].find("rich text"), std::string::npos);
    EXPECT_NE(readAll(1)[2].find("single file"), std::string::npos);
    EXPECT_NE(readAll(10)[1].find("web body"), std::string::npos);
    EXPECT_EQ(readAll(2)[1], "converted");
    EXPECT_NE(readAll(2)[3].find("第 1 章"), std::string::npos);
    EXPECT_NE(readAll(42)[3].find("第 1 章"), std::string::npos);
    EXPECT_EQ(readAll(42)[1], "");
    EXPECT_NE(readAll(4)[4].find("搜索测试"), std::string::npos);
}

}  // namespace
}  // namespace qz::search
