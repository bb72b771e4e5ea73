#include "search/search_options.h"

#include <gtest/gtest.h>

namespace qz::search {
namespace {

using settings::SoftwareSettings;
using D = SearchOptions::Display;

// Each setting is read from the user's settings while the Book is edited
// and from the Book's copy while it is read; a save carries the user's.
TEST(SearchOptions, TheBookOpenForReadingBringsItsOwnCopy) {
    SoftwareSettings mine;  // as a first start leaves them: no web search
    mine.migrate(mine.version());
    const struct {
        std::size_t offset;
        std::uint8_t value;
        bool (*read)(const SearchOptions&);
    } cases[] = {
        {1004, 1, [](const SearchOptions& o) { return o.orderBox; }},
        {1056, 1, [](const SearchOptions& o) { return o.contentByDefault; }},
        {1057, 1, [](const SearchOptions& o) { return o.noContentSearch; }},
        {1059, 1, [](const SearchOptions& o) { return o.noInitialsOption; }},
        {1098, 1, [](const SearchOptions& o) { return o.plusIsPlain; }},
        {1112, 0, [](const SearchOptions& o) { return o.webSearch; }},  // on at 0
        {1123, 1, [](const SearchOptions& o) { return o.initialsByDefault; }},
    };
    for (const auto& c : cases) {
        SoftwareSettings on;
        on.setByteAt(c.offset, c.value);
        store::SettingsBlock blank, carried;
        carrySearchSettings(on, carried);
        EXPECT_TRUE(c.read(searchOptions(on, blank, store::OpenMode::Normal))) << c.offset;
        EXPECT_FALSE(c.read(searchOptions(mine, blank, store::OpenMode::Normal))) << c.offset;
        // Read: the Book's copy, whatever the reader set.
        EXPECT_TRUE(c.read(searchOptions(mine, carried, store::OpenMode::Browse))) << c.offset;
        EXPECT_TRUE(c.read(searchOptions(mine, carried, store::OpenMode::ReadOnly))) << c.offset;
        store::SettingsBlock off;
        carrySearchSettings(mine, off);
        EXPECT_FALSE(c.read(searchOptions(on, off, store::OpenMode::Browse))) << c.offset;
    }
}

TEST(SearchOptions, DisplayColoursAndTheBoxesThatDependOnOthers) {
    SoftwareSettings s;
    store::SettingsBlock block;
    const auto normal = [&] { return searchOptions(s, block, store::OpenMode::Normal); };
    EXPECT_EQ(normal().display, D::PathList);
    // A colour of 0 is the default one, in the Book's copy too.
    EXPECT_EQ(normal().keywordBackground, settings::rgb(10, 36, 106));
    EXPECT_EQ(normal().keywordColour, settings::rgb(255, 0, 0));
    EXPECT_EQ(searchOptions(s, block, store::OpenMode::Browse).keywordColour,
              settings::rgb(255, 0, 0));
    s.setSearchKeywordBackground(settings::rgb(1, 2, 3));
    carrySearchSettings(s, block);
    EXPECT_EQ(searchOptions(SoftwareSettings(), block, store::OpenMode::Browse).keywordBackground,
              settings::rgb(1, 2, 3));

    // The order box: on, beside the single list, and not hidden with the
    // pinyin option.
    const struct {
        std::uint8_t display, order, noInitials;
        D shown;
        bool box;
    } boxes[] = {
        {1, 1, 0, D::SingleList, true},  {2, 1, 0, D::PathList, false},
        {0, 1, 0, D::Tree, false},       {1, 0, 0, D::SingleList, false},
        {1, 1, 1, D::SingleList, false}, {7, 1, 0, D::PathList, false},
    };
    for (const auto& b : boxes) {
        s.setByteAt(1058, b.display);
        s.setByteAt(SoftwareSettings::kSearchOrderBox, b.order);
        s.setByteAt(SoftwareSettings::kNoInitialsOption, b.noInitials);
        EXPECT_EQ(normal().display, b.shown) << int(b.display);
        EXPECT_EQ(normal().orderBoxShown(), b.box) << int(b.display) << int(b.order);
    }

    // The tree filter box: the reader's own setting, in browse mode only.
    s.setByteAt(SoftwareSettings::kTreeFilterBox, 1);
    EXPECT_TRUE(searchOptions(s, block, store::OpenMode::Browse).treeFilterBox);
    EXPECT_FALSE(searchOptions(s, block, store::OpenMode::ReadOnly).treeFilterBox);
    EXPECT_FALSE(normal().treeFilterBox);
    s.setByteAt(SoftwareSettings::kTreeFilterBox, 0);
    EXPECT_FALSE(searchOptions(s, block, store::OpenMode::Browse).treeFilterBox);
}

}  // namespace
}  // namespace qz::search
