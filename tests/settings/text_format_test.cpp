// The Book's default text format block, filled from the software
// settings, and the title line of text Pages read for reading.
#include <gtest/gtest.h>

#include "format/text_format_block.h"
#include "settings/software_settings.h"
#include "settings/text_format_defaults.h"
#include "text/gbk_codec.h"

namespace qz::settings {
namespace {

std::string gbk(const std::string& utf8) {
    return text::utf8ToGbk(utf8).text;
}

TEST(TitleLine, FirstNonBlankLineEndedWithinFiveHundredCharacters) {
    const struct {
        std::string text;
        int limit;
        std::optional<std::size_t> line;
    } cases[] = {
        {"第一章 开始\r\n正文", 80, 0},
        {"\r\n   \r\n第一章\r\n正文", 80, 2},
        {"\n\n标题\n正文", 80, 2},  // LF alone
        // The trimmed title counts in bytes: 10 Chinese characters are 20.
        {"一二三四五六七八九十\r\n正文", 20, std::nullopt},
        {"一二三四五六七八九十\r\n正文", 21, 0},
        {"  ab  \r\nx", 3, 0},                // trimmed: 2 bytes
        {"only one line", 80, std::nullopt},  // no line break
        {"", 80, std::nullopt},
        // The break must come within the first 500 characters.
        {std::string(499, ' ') + "\r\nTitle\r\n", 80, std::nullopt},
        {std::string(497, ' ') + "T\r\n", 80, 0},
        // A long first line is no title; a later short one is not tried.
        {std::string(100, 'x') + "\r\nshort\r\n", 80, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store::titleLineOf(gbk(c.text), c.limit), c.line) << c.text.substr(0, 40);
}

TEST(TitleLine, DoubleByteCharactersCountOnceInTheWindow) {
    // A blank line of 488 blanks and its break (489 characters), then the
    // title: its break is the 500th character with ten Chinese characters,
    // the 501st with eleven.
    const std::string blank = std::string(488, ' ') + "\r\n";
    EXPECT_EQ(store::titleLineOf(blank + gbk("一二三四五六七八九十") + "\r\n", 80), 1u);
    EXPECT_FALSE(store::titleLineOf(blank + gbk("一二三四五六七八九十百") + "\r\n", 80));
}

TEST(TitleFormat, ActiveOnlyWithFontAndSize) {
    std::array<std::uint8_t, 144> bytes{};
    store::TitleFormat none(bytes);
    EXPECT_FALSE(none.active());
    bytes[0] = 4;
    std::copy_n("\xBA\xDA\xCC\xE5", 4, bytes.begin() + 1);  // 黑体
    bytes[52] = 16;
    bytes[88] = 30;
    bytes[92] = 1;
    store::TitleFormat t(bytes);
    EXPECT_TRUE(t.active());
    EXPECT_EQ(t.size(), 16);
    EXPECT_TRUE(t.centred());
    EXPECT_EQ(t.limitOr(80), 30);
    bytes[88] = 1;  // below 2: the caller's limit
    EXPECT_EQ(store::TitleFormat(bytes).limitOr(80), 80);
}

TEST(TextFormatBlock, UsableOnlyWithSaneSizeVersionAndSpacing) {
    const struct {
        std::int32_t size;
        std::string version;
        std::int32_t spacing;
        bool usable;
    } cases[] = {
        {11, "7.6.1", 1, true},   {0, "7.6.1", 1, false}, {50, "7.6.1", 1, true},
        {51, "7.6.1", 1, false},  {11, "761", 1, false},  {11, "7.6.1", 10, true},
        {11, "7.6.1", 11, false}, {-3, "7.6.1", 1, true},
    };
    for (const auto& c : cases) {
        store::TextFormatBlock b;
        b.setSize(c.size);
        b.setVersion(c.version);
        b.setParagraph({.lineSpacing = c.spacing});
        EXPECT_EQ(b.usable(), c.usable) << c.size << " " << c.version << " " << c.spacing;
    }
}

TEST(TextFormatBlock, FilledFromTheSoftwareSettingsKeepingReservedBytes) {
    SoftwareSettings s;
    auto p = s.paragraph();
    p.start = 20;
    p.offset = -20;
    p.lineSpacing = 1.5;
    s.setParagraph(p);
    store::TextFormatBlock b;
    b.bytes()[200] = 0x5A;  // reserved: written back as read
    fillTextFormat(b, s);
    EXPECT_EQ(b.fontName(), s.textFontName());
    EXPECT_EQ(b.size(), s.textFontSize());
    EXPECT_EQ(b.paragraph().start, 20);
    EXPECT_EQ(b.paragraph().offset, -20);
    EXPECT_EQ(b.paragraph().after, p.after);
    EXPECT_EQ(b.paragraph().lineSpacing, 2);
    EXPECT_EQ(b.bytes()[200], 0x5A);
    EXPECT_TRUE(b.usable());
}

// A typed line spacing reaches the block as the same whole number whether
// the software settings window copies it or "设成默认值" stores it.
TEST(TextFormatBlock, LineSpacingIsMadeWholeAlikeOnBothPaths) {
    const struct {
        double typed;
        std::int32_t whole;
    } cases[] = {{1.0, 1}, {1.5, 2}, {2.5, 3}, {0.4, 0}, {10.0, 10}, {11, 1}, {-2, 1}};
    for (const auto& c : cases) {
        SoftwareSettings s;
        auto p = s.paragraph();
        p.lineSpacing = c.typed;
        s.setParagraph(p);
        store::TextFormatBlock copied, chosen;
        fillTextFormat(copied, s);
        setTextFormatParagraph(chosen, p);
        EXPECT_EQ(copied.paragraph().lineSpacing, c.whole) << c.typed;
        EXPECT_EQ(chosen.paragraph().lineSpacing, c.whole) << c.typed;
        EXPECT_TRUE(copied.usable()) << c.typed;  // never a spacing that voids the block
    }
}

}  // namespace
}  // namespace qz::settings
