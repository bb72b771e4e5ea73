#include "format/build_info.h"

#include <gtest/gtest.h>

#include "common/byte_io.h"
#include "format/data_file.h"
#include "format/embedded_book.h"
#include "format/icon_file.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace qz::store {
namespace {

TEST(BuildInfo, FixedVersionParts) {
    using V = std::array<std::uint8_t, 4>;
    const std::vector<std::pair<std::string, V>> cases = {
        {"9.0.74.1", {9, 0, 74, 1}}, {"9.0.300.1", {9, 0, 44, 1}},  // each part modulo 256
        {"2.5.1", {2, 5, 0, 0}},  // the last part needs a dot unless it is the fourth
        {"1.2.3.4.", {1, 2, 3, 4}},  {"a.7.x.2", {0, 7, 0, 2}},    {"", {0, 0, 0, 0}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(fixedFileVersion(text), want) << text;
}

TEST(BuildInfo, SlotsCutAtCharacterBoundaries) {
    BuildInfo info;
    info.set("ProductVersion", "1.0.0 build 20261213 final");  // 20 characters at most
    EXPECT_EQ(info.value("ProductVersion"), "1.0.0 build 20261213");
    info.set("ProductVersion", "2.0   ");
    EXPECT_EQ(info.value("ProductVersion"), "2.0");
    // 19 bytes then a double-byte character: the character does not fit.
    info.set("ProductVersion", std::string(19, 'x') + "\xD6\xD0");
    EXPECT_EQ(info.value("ProductVersion"), std::string(19, 'x'));
    info.set("Comments", "line\r\nbreak");
    EXPECT_EQ(info.value("Comments"), "line  break");
    EXPECT_EQ(info.value("CompanyName"), "");
}

// A value is what the block writes and reads back: line breaks become
// blanks before the slot's padding is dropped, so none is left at the end.
TEST(BuildInfo, AValueReadsBackAsSet) {
    const struct {
        const char* value;
        const char* kept;
    } cases[] = {
        {"2.0\r", "2.0"},
        {"2.0\r\n", "2.0"},
        {"\xB6\xC1\xB1\xBE\r", "\xB6\xC1\xB1\xBE"},  // GBK, cut off after its CR
        {"a \r \n", "a"},
        {"a\rb", "a b"},
    };
    for (const auto& c : cases) {
        BuildInfo info;
        info.set("ProductVersion", c.value);
        EXPECT_EQ(info.value("ProductVersion"), c.kept) << c.value;
        auto again = decodeBuildInfo(encodeBuildInfo(info));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->value("ProductVersion"), c.kept) << c.value;
    }
}

TEST(BuildInfo, RoundTripThroughAProgramFile) {
    test::TempDir dir;
    auto file = DataFile::open(dir / "program", DataFile::Mode::ReadWrite);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->append(test::randomBytes(4000)));
    EXPECT_FALSE(readBuildInfo(*file));
    BuildInfo info;
    info.set("ProductName", "\xCE\xC4\xCA\xE9");
    info.set("FILEVERSIONINFO", "1.2.3.4");
    info.icon = test::randomBytes(300, 4);
    ASSERT_TRUE(appendBuildInfo(*file, info).ok());
    ASSERT_TRUE(file->append(test::randomBytes(1000, 5)));  // the Book
    const std::uint64_t bookAt = 4000 + encodeBuildInfo(info).size() + kFooterBytes;
    ASSERT_TRUE(appendFooter(*file, EmbeddedKind::ReaderBook, bookAt).ok());
    auto back = readBuildInfo(*file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values, info.values);
    EXPECT_TRUE(back->icon == info.icon);
    // A new build starts from the program alone.
    EXPECT_EQ(programPartLength(*file), 4000u);

    // A damaged block is no information.
    std::vector<std::uint8_t> bad = encodeBuildInfo(info);
    writeLE<std::uint32_t>(bad, 0, 100000);
    EXPECT_FALSE(decodeBuildInfo(bad));
}

std::vector<std::uint8_t> iconFile(const std::vector<std::size_t>& imageSizes) {
    std::vector<std::uint8_t> ico(6 + 16 * imageSizes.size());
    writeLE<std::uint16_t>(ico, 2, 1);
    writeLE<std::uint16_t>(ico, 4, static_cast<std::uint16_t>(imageSizes.size()));
    for (std::size_t i = 0; i < imageSizes.size(); ++i) {
        ico[6 + 16 * i] = static_cast<std::uint8_t>(16 * (i + 1));  // width
        writeLE<std::uint32_t>(ico, 6 + 16 * i + 8, static_cast<std::uint32_t>(imageSizes[i]));
        writeLE<std::uint32_t>(ico, 6 + 16 * i + 12, static_cast<std::uint32_t>(ico.size()));
        ico.insert(ico.end(), imageSizes[i], static_cast<std::uint8_t>('a' + i));
    }
    return ico;
}

TEST(IconFile, ImagesComeOutAsSingleImageFiles) {
    const auto ico = iconFile({40, 70, 25});
    EXPECT_EQ(iconImageCount(ico), 3);
    for (int n = 1; n <= 3; ++n) {
        auto one = extractIconImage(ico, n);
        ASSERT_TRUE(one) << n;
        EXPECT_EQ(iconImageCount(*one), 1);
        EXPECT_EQ(readLE<std::uint32_t>(*one, 18), 22u);
        EXPECT_EQ((*one)[6], 16 * n);  // its own entry
        const std::size_t size = std::vector<std::size_t>{40, 70, 25}[n - 1];
        ASSERT_EQ(one->size(), 22 + size);
        EXPECT_EQ((*one)[22], 'a' + n - 1);
        EXPECT_EQ(one->back(), 'a' + n - 1);
    }
    EXPECT_FALSE(extractIconImage(ico, 0));
    EXPECT_FALSE(extractIconImage(ico, 4));
    EXPECT_FALSE(iconImageCount(std::vector<std::uint8_t>{'M', 'Z', 0, 0, 0, 0}));
    // Within the limit exactly, and one byte over.
    EXPECT_TRUE(iconFits(16980));
    EXPECT_FALSE(iconFits(16981));
}

}  // namespace
}  // namespace qz::store
