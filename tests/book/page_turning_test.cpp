/*
 * Tests the page-turning layer against small trees of bare records. pageList picks the Directories
 * that become pages and gives each a side value. SpreadPlan groups those entries into spreads,
 * splitting multi-part texts into several sheets. The fixture test checks that a web Page's
 * picture is what admits it to the list, and that the picture survives an index store and a save.
 * treeOf lets each case spell out only the record fields that matter to it.
 */
#include "book/page_turning.h"

#include <gtest/gtest.h>

#include "format/content_kind.h"
#include "format/page_kinds.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A tree of records only: kind, Page length, page mode.
struct Rec {
    // With these defaults a record is a 100-byte kind-11 Page in mode 0 with no link data and no
    // password, so a case lists fields only up to the last one that differs.
    std::uint8_t kind = 11;
    std::uint32_t flen = 100;
    std::uint8_t mode = 0;
    std::uint32_t link = 0;  // link data length (a web Page's page picture)
    std::uint8_t password = 0;
};

tree::BookTree treeOf(std::initializer_list<Rec> recs) {
    tree::BookTree t;
    std::vector<tree::TreeNode> nodes;
    for (const Rec& r : recs) {
        tree::TreeNode n;
        n.record.setIstxt(r.kind);
        n.record.setFlen(r.flen);
        // ft is set whenever flen is nonzero, so a zero-length record also reads as having no
        // data.
        n.record.setFt(r.flen ? 1 : 0);
        n.record.setPageTurnMode(r.mode);
        if (r.link) {
            n.record.setLks(1);
            n.record.setLinkLength(r.link);
        }
        // Only the first password byte is set; the "behind a password" case shows that a nonzero
        // value keeps the entry out of the list.
        n.record.passwordBytes()[0] = r.password;
        nodes.push_back(std::move(n));
    }
    t.main().append(std::move(nodes));
    return t;
}

TEST(PageList, TakesTextPicturesAndWebPagesWithAPicture) {
    struct Case {
        const char* what;
        tree::BookTree tree;
        std::vector<TurnEntry> expected;
    };
    // In "kinds", entries 1, 3, 6, 7 and 9 are dropped: a 20-byte kind-0 record (a 21-byte one
    // stays in), a 10-byte kind-12 record, kind 14, a kind-10 Page with no link data, and kind 13.
    // The kept entries alternate sides 1, 2, 1, 2, 1. Mode 2 on the first entry gives it side 3,
    // while on a later entry it still gets side 2.
    const std::vector<Case> cases = {
        {"kinds",
         treeOf({{0, 21},
                 {0, 20},
                 {11, 11},
                 {12, 10},
                 {15},
                 {16},
                 {14},
                 {10, 500, 0, 0},
                 {10, 500, 0, 11},
                 {13}}),
         {{0, 1}, {2, 2}, {4, 1}, {5, 2}, {8, 1}}},
        {"first forced full", treeOf({{11, 100, 2}, {11}, {11}}), {{0, 3}, {1, 1}, {2, 2}}},
        {"second forced full is a right page",
         treeOf({{11}, {11, 100, 2}, {11}}),
         {{0, 1}, {1, 2}, {2, 1}}},
        {"behind a password", treeOf({{11, 100, 0, 0, 40}, {11}}), {{1, 1}}},
        {"only Word documents", treeOf({{14}, {14}}), {}},
    };
    // The case name is streamed into each failure so the failing table row can be identified.
    for (const auto& c : cases) EXPECT_EQ(pageList(c.tree), c.expected) << c.what;
}

TEST(SpreadPlan, PairsPagesAndSplitsTexts) {
    // Entry 1 is a text of two pages; entry 3 is set to full page.
    const std::vector<int> parts = {1, 2, 1, 1, 1};
    // Entry 1 has two parts, so there are 1+2+1+1+1 = 6 sheets. Sheets 1 and 2 are entry 1's
    // parts, and sheet 4 is entry 3, which is forced whole.
    SpreadPlan plan(
        {{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 1}}, [](std::size_t e) { return e == 3; },
        [&](std::size_t e) { return parts[e]; });
    struct Want {
        std::size_t first, count;
        bool whole;
        std::size_t firstEntry, lastEntry;
    };
    // The text's second part shares spread 1 with entry 2. Entry 3 takes spread 2 alone, which
    // leaves entry 4 single on spread 3.
    const std::vector<Want> want = {
        {0, 2, false, 0, 1}, {2, 2, false, 1, 2}, {4, 1, true, 3, 3}, {5, 1, false, 4, 4}};
    for (std::size_t k = 0; k < want.size(); ++k) {
        auto s = plan.spread(k);
        ASSERT_TRUE(s) << k;
        EXPECT_EQ(s->first, want[k].first) << k;
        EXPECT_EQ(s->count, want[k].count) << k;
        EXPECT_EQ(s->whole, want[k].whole) << k;
        EXPECT_EQ(plan.entryRange(*s), std::make_pair(want[k].firstEntry, want[k].lastEntry)) << k;
    }
    // Only four spreads exist, and entry 5 is past the five entries given.
    EXPECT_FALSE(plan.spread(4));
    EXPECT_EQ(plan.sheet(2).part, 1);
    EXPECT_EQ(plan.spreadOfEntry(2), 1u);  // beside the text's last page
    EXPECT_EQ(plan.spreadOfEntry(4), 3u);
    EXPECT_FALSE(plan.spreadOfEntry(5));
}

class PagePicture : public ::testing::Test, public test::BookFixture {};

// A web Page's page picture is its link data: kept by a save, and by
// building the Page's index text.
TEST_F(PagePicture, SurvivesTheIndexAndASave) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    const std::size_t web = addPage(*book, "a.htm", test::textBytes(400));
    ASSERT_EQ(book->tree().node(web)->record.istxt(), kind::kWeb);
    // A web Page with text but no link data is not pageable yet.
    EXPECT_TRUE(pageList(book->tree()).empty());
    const Bytes jpeg = test::randomBytes(3000, 7);
    ASSERT_TRUE(storePagePicture(*book, web, jpeg).ok());
    EXPECT_EQ(pageList(book->tree()).size(), 1u);
    // Storing the index text must leave the link data that holds the picture intact.
    ASSERT_TRUE(book->storeIndexText(web, "index words").ok());
    EXPECT_EQ(*readPagePicture(*book, web), jpeg);
    const fs::path path = dir / "b.qzd";
    ASSERT_TRUE(book->save(path, SaveMode::Save).ok());
    book.reset();
    auto again = makeBook();
    ASSERT_TRUE(again->open(path).ok());
    EXPECT_EQ(*readPagePicture(*again, web), jpeg);
    EXPECT_EQ(*again->readTextPart(again->tree().node(web)->record), "index words");
}

}  // namespace
}  // namespace qz::store
