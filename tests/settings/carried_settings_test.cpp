#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "common/byte_io.h"
#include "settings/carried_settings.h"
#include "settings/software_settings.h"
#include "support/temp_dir.h"

namespace qz::settings {
namespace {

// Where a Book keeps its copy of some of the author's settings, as a
// published Book from an older program has them.
TEST(CarriedSettings, EachSettingLandsAtItsPlaceInTheBook) {
    const struct {
        std::size_t record, block;
        std::uint32_t value;
        bool wide;
    } cases[] = {
        {0, 196, rgb(1, 2, 3), true},     // main window colour
        {12, 200, rgb(4, 5, 6), true},    // menu background
        {20, 208, rgb(7, 8, 9), true},    // menu font colour
        {688, 260, 14, true},             // tree font size
        {711, 361, 1, false},             // no bookmark tab
        {1008, 500, rgb(9, 9, 9), true},  // keyword background
        {1058, 542, 1, false},            // search display
        {1110, 577, 1, false},            // no in-page bookmarks
        {1112, 584, 1, false},            // no web search
        {1133, 611, 33, false},           // tree item spacing
        {1136, 615, 1, false},            // Enter and Space turn pages
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        SoftwareSettings own;
        if (c.wide)
            writeLE<std::uint32_t>(own.bytes(), c.record, c.value);
        else
            own.setByteAt(c.record, static_cast<std::uint8_t>(c.value));
        store::SettingsBlock book;
        carryInterfaceSettings(own, book);
        EXPECT_EQ(c.wide ? readLE<std::uint32_t>(book.bytes(), c.block) : book.bytes()[c.block],
                  c.value);
        // A reader with other settings sees the author's.
        SoftwareSettings reader;
        reader.setByteAt(c.record, 0);
        if (c.wide) writeLE<std::uint32_t>(reader.bytes(), c.record, 0xABCDEF);
        const SoftwareSettings seen = readingSettings(reader, book);
        EXPECT_EQ(c.wide ? readLE<std::uint32_t>(seen.bytes(), c.record) : seen.byteAt(c.record),
                  c.value);
    }
}

TEST(CarriedSettings, TreeFontNameTravelsWhole) {
    SoftwareSettings own;
    store::SettingsBlock book;
    carryInterfaceSettings(own, book);
    EXPECT_TRUE(carriesInterfaceSettings(book));
    EXPECT_EQ(readingSettings(SoftwareSettings(), book).treeFontName(), own.treeFontName());
    EXPECT_FALSE(own.treeFontName().empty());
}

TEST(CarriedSettings, ABookWithoutACopyKeepsTheReadersSettings) {
    SoftwareSettings reader;
    writeLE<std::uint32_t>(reader.bytes(), 12, rgb(10, 20, 30));
    const store::SettingsBlock bare;  // zeros, as saved before copies were carried
    EXPECT_FALSE(carriesInterfaceSettings(bare));
    EXPECT_EQ(readingSettings(reader, bare).bytes(), reader.bytes());
}

TEST(CarriedSettings, NoTwoSettingsShareAPlace) {
    std::array<int, 1720> record{};
    std::array<int, 660> block{};
    for (const CarriedField& f : carriedFields()) {
        for (std::size_t i = 0; i < f.size; ++i) {
            EXPECT_EQ(record.at(f.record + i)++, 0) << f.record;
            EXPECT_EQ(block.at(f.block + i)++, 0) << f.block;
        }
    }
}

// A record written by an old version is migrated once and stamped: its
// rows do not run again over what the user set meanwhile.
TEST(CarriedSettings, AConfirmedSaveStopsTheMigrationRows) {
    test::TempDir dir;
    const auto file = dir.path() / "qzwsini1.ini";
    SoftwareSettings old;
    old.setByteAt(697, 5);  // "8.9.5"
    std::memcpy(old.bytes().data() + 698, "8.9.5", 5);
    ASSERT_TRUE(old.save(file, false));
    SoftwareSettings first = SoftwareSettings::load(file);
    const std::uint8_t migrated = first.byteAt(1112);
    first.setByteAt(1112, static_cast<std::uint8_t>(migrated ^ 1));
    ASSERT_TRUE(first.save(file, true));
    EXPECT_EQ(SoftwareSettings::load(file).version(), kSettingsVersion);
    EXPECT_EQ(SoftwareSettings::load(file).byteAt(1112), migrated ^ 1);
}

}  // namespace
}  // namespace qz::settings
