/*
 * Checks how the settings block and header store a publisher's choices. A title and tip are cut to
 * fit without splitting a GBK character, and hidden menus are stored in a salted form that decodes
 * the same for every salt. Importing a settings exchange file copies the sender's publishing
 * choices, while the receiver keeps its counts, area positions, Book id and password verifiers. A
 * file of the wrong size, or with byte 0 or 4 altered, changes nothing. A range check proves that
 * every copied range lies outside the section places, and confinedName reduces a stored path to
 * its last plain name or refuses it.
 */
#include <gtest/gtest.h>

#include "common/byte_io.h"
#include "format/book_format.h"
#include "format/book_settings.h"
#include "format/password_field.h"
#include "text/gbk_codec.h"

namespace qz::store {
namespace {

// Converts a UTF-8 literal to the GBK bytes that the stored fields are compared in.
std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

std::string times(const char* utf8, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += gbk(utf8);
    return out;
}

TEST(BookTitle, TitleAndTipAreCutAtCharacterBoundaries) {
    // In the third case, "a" plus 30 double-byte characters is 61 bytes. Cutting at 60 would halve
    // the last character, so 59 bytes remain.
    const struct {
        std::string title, tip, storedTitle, storedTip;
    } cases[] = {
        {gbk("电子书"), "", gbk("电子书"), ""},
        {gbk("书"), gbk("提示"), gbk("书"), gbk("提示")},
        // 61 bytes: the title field holds 60, the cut may not split a character.
        {"a" + times("书", 30), "", "a" + times("书", 29), ""},
        // 60 + 5 + 79 > 128: the tip is shortened, on a boundary.
        {std::string(60, 'T'), "x" + times("长", 40), std::string(60, 'T'), "x" + times("长", 31)},
    };
    // In the last case the title keeps 60 bytes and the tip keeps 1 + 31 * 2 = 63. With the 5
    // bytes counted in the case comment that makes 128, and one more two-byte character would pass
    // the limit checked below.
    for (const auto& c : cases) {
        SettingsBlock block;
        setBookTitle(block, c.title, c.tip);
        const BookTitle read = bookTitle(block);
        EXPECT_EQ(read.title, c.storedTitle);
        EXPECT_EQ(read.tip, c.storedTip);
        EXPECT_LE(block.bookText().size(), 128u);
    }
}

// The salt changes the stored bytes, since byte 153 differs between salts 10 and 109. Decoding
// still gives back the same three hidden menus.
TEST(HiddenMenus, StoredBytesChangeWithTheSaltButReadTheSame) {
    HiddenMenus hidden{};
    hidden[static_cast<std::size_t>(BookMenu::Passwords)] = true;
    hidden[static_cast<std::size_t>(BookMenu::Notes)] = true;
    hidden[static_cast<std::size_t>(BookMenu::NextPage)] = true;
    SettingsBlock a, b;
    setHiddenMenus(a, hidden, 10);
    setHiddenMenus(b, hidden, 109);
    EXPECT_EQ(hiddenMenus(a), hidden);
    EXPECT_EQ(hiddenMenus(b), hidden);
    EXPECT_NE(a.bytes()[153], b.bytes()[153]);
    EXPECT_EQ(a.bytes()[356], 1);
    // A block never written shows every menu.
    EXPECT_EQ(hiddenMenus(SettingsBlock()), HiddenMenus{});
    // Nothing hidden, any salt.
    for (int salt = 10; salt <= 109; ++salt) {
        // Every salt from 10 to 109 with nothing hidden must decode to nothing hidden, so no salt
        // alone reads as a hidden menu.
        SettingsBlock c;
        setHiddenMenus(c, HiddenMenus{}, static_cast<std::uint8_t>(salt));
        EXPECT_EQ(hiddenMenus(c), HiddenMenus{}) << salt;
    }
}

// A Book's own block and header, as saved: counts, areas, id, passwords.
struct OpenBookBytes {
    BookHeader header = BookHeader::makeNew("qzdoc");
    SettingsBlock block;
    // Gives each field the import must keep a distinct value. The EXPECT_TRUE calls report a
    // password that could not be set.
    OpenBookBytes() {
        header.setDirectoryCount(12);
        header.setPageAreaLength(5000);
        header.setBookChecksum(0x12345678);
        EXPECT_TRUE(setPassword(header.openPasswordField(), "open"));
        EXPECT_TRUE(setPassword(header.editPasswordField(), "edit"));
        block.setBookmarkFileName("261214010101.bj");
        block.setSummaryAreaStart(777);
        block.setAttachmentIndexStart(888);
        block.setReservedLength(99);
        EXPECT_TRUE(setUpgradePassword(block, "up"));
        setBookTitle(block, "Mine", "");
    }
};

TEST(SettingsExchange, ACraftedFileChangesNoCountAreaIdOrPassword) {
    OpenBookBytes mine;
    // The sender's file: other counts, areas, id and verifiers, and the
    // publishing choices that should come over.
    OpenBookBytes theirs;
    // Each value set here differs from mine's, so any field that leaks through the import shows up
    // in the checks after it.
    theirs.header.setDirectoryCount(99999);
    theirs.header.setPageAreaLength(1);
    theirs.header.setBookChecksum(1);
    ASSERT_TRUE(setPassword(theirs.header.openPasswordField(), "evil"));
    ASSERT_TRUE(setPassword(theirs.header.editPasswordField(), "evil"));
    theirs.block.setBookmarkFileName("000000000000.bj");
    theirs.block.setSummaryAreaStart(1);
    theirs.block.setAttachmentIndexStart(1);
    theirs.block.setReservedLength(1);
    ASSERT_TRUE(setUpgradePassword(theirs.block, "evil"));
    setBookTitle(theirs.block, "Theirs", "tip");
    theirs.block.setFullScreenAtStart(true);
    HiddenMenus hidden{};
    hidden[0] = true;
    setHiddenMenus(theirs.block, hidden, 42);
    theirs.header.setOpenMode(OpenMode::Browse);
    theirs.header.bytes()[218] = 1;

    // The exchange file is 8 bytes followed by a full settings block and a full header.
    const std::string file = settingsExchangeFile(theirs.header, theirs.block);
    ASSERT_EQ(file.size(), 8 + format::kSettingsBlockBytes + format::kHeaderBytes);
    // A copy of mine from before the import, used for the Book id check.
    const OpenBookBytes before = mine;
    ASSERT_TRUE(takeSettingsExchangeFile(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), mine.header,
        mine.block));

    EXPECT_EQ(mine.header.directoryCount(), 12);
    EXPECT_EQ(mine.header.pageAreaLength(), 5000u);
    EXPECT_EQ(mine.header.bookChecksum(), 0x12345678u);
    EXPECT_TRUE(passwordMatches(mine.header.openPasswordField(), "open"));
    EXPECT_TRUE(passwordMatches(mine.header.editPasswordField(), "edit"));
    EXPECT_TRUE(passwordMatches(mine.block.upgradePasswordVerifier(), "up"));
    EXPECT_EQ(mine.block.bookId(), before.block.bookId());
    EXPECT_EQ(mine.block.summaryAreaStart(), 777u);
    EXPECT_EQ(mine.block.attachmentIndexStart(), 888u);
    EXPECT_EQ(mine.block.reservedLength(), 99u);
    // What a publisher shares comes over.
    EXPECT_EQ(bookTitle(mine.block).title, "Theirs");
    EXPECT_TRUE(mine.block.fullScreenAtStart());
    EXPECT_EQ(hiddenMenus(mine.block), hidden);
    EXPECT_EQ(mine.header.openMode(), OpenMode::Browse);
    EXPECT_EQ(mine.header.bytes()[218], 1);
}

// An empty file, a file one byte short, and files with byte 0 set to 2 or byte 4 set to 0x20 are
// each refused. The target block must then compare equal to its bytes from before the attempt.
TEST(SettingsExchange, OtherFilesAreRefused) {
    OpenBookBytes mine;
    const std::string good = settingsExchangeFile(mine.header, mine.block);
    auto broken = [&](std::size_t at, char v) {
        std::string f = good;
        f[at] = v;
        return f;
    };
    for (const std::string& f :
         {std::string(), good.substr(0, good.size() - 1), broken(0, 2), broken(4, 0x20)}) {
        OpenBookBytes target;
        const auto bytes = target.block.bytes();
        EXPECT_FALSE(takeSettingsExchangeFile(
            std::span(reinterpret_cast<const std::uint8_t*>(f.data()), f.size()), target.header,
            target.block));
        EXPECT_EQ(target.block.bytes(), bytes);
    }
}

// The ranges are half-open: [from, to) is disjoint from a kept [a, b) when it ends at or before a
// or starts at or after b. So a range ending at 220 may touch {220, 224} without overlapping it.
TEST(SettingsExchange, PublishingRangesLeaveTheSectionPlacesAlone) {
    // Section starts and lengths, the Book id and the upgrade verifier.
    const std::pair<std::size_t, std::size_t> kept[] = {
        {220, 224}, {232, 236}, {268, 289}, {292, 304}, {305, 322}, {324, 325},
        {328, 332}, {336, 340}, {348, 352}, {368, 372}, {388, 392}, {400, 404},
        {424, 428}, {464, 472}, {484, 492}, {588, 592}};
    for (auto [from, to] : publishingBlockRanges())
        for (auto [a, b] : kept) EXPECT_TRUE(to <= a || from >= b) << from << ".." << to;
}

// Either separator counts, so the last component is kept from Windows and Unix paths alike. An
// empty name, .., a name ending in \.., or a drive prefix yields nothing.
TEST(ConfinedName, OnlyAPlainNameIsLeft) {
    const struct {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"btpic.jpg", "btpic.jpg"},     {"C:\\Books\\inipzs.files\\about\\btpic.jpg", "btpic.jpg"},
        {"../../etc/passwd", "passwd"}, {"..", std::nullopt},
        {"a\\..", std::nullopt},        {"", std::nullopt},
        {"C:evil", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(confinedName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qz::store
