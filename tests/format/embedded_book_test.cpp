#include "format/embedded_book.h"

#include <gtest/gtest.h>

#include "common/byte_io.h"
#include "format/data_file.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace qz::store {
namespace {

TEST(EmbeddedBook, FooterRoundTripAndTampering) {
    auto f = makeFooter(EmbeddedKind::ReaderBook, 1000, 5000);
    auto book = parseFooter(f, 1000 + 5000 + kFooterBytes);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->start, 1000u);
    EXPECT_EQ(book->length, 5000u);
    std::uint32_t marker = readLE<std::uint32_t>(f, 8);
    EXPECT_GE(marker, 345u);
    EXPECT_LE(marker, 682u);

    // Sizes that do not add up to the footer's place.
    EXPECT_FALSE(parseFooter(f, 1000 + 5000 + kFooterBytes + 1));
    // Any changed byte breaks the checksum.
    for (std::size_t i : {0u, 8u, 16u, 24u, 33u}) {
        auto bad = f;
        bad[i] ^= 1;
        EXPECT_FALSE(parseFooter(bad, 6040)) << i;
    }
    // A Book shorter than a header is no Book.
    auto tiny = makeFooter(EmbeddedKind::ReaderBook, 0, 100);
    EXPECT_FALSE(parseFooter(tiny, 100 + kFooterBytes));
}

TEST(EmbeddedBook, FindsReaderAndHelpBooksThroughTheChain) {
    test::TempDir dir;
    auto path = dir / "reader";
    auto file = DataFile::open(path, DataFile::Mode::ReadWrite);
    ASSERT_TRUE(file.ok());
    auto exe = test::randomBytes(3000);
    ASSERT_TRUE(file->append(exe));
    EXPECT_FALSE(findEmbeddedBook(*file, EmbeddedKind::ReaderBook));
    EXPECT_EQ(executablePartLength(*file), 3000u);

    // The program with its help Book ...
    ASSERT_TRUE(file->append(test::randomBytes(700, 2)));
    ASSERT_TRUE(appendFooter(*file, EmbeddedKind::HelpBook, 3000).ok());
    const std::uint64_t helpExeEnd = file->size();
    EXPECT_FALSE(findEmbeddedBook(*file, EmbeddedKind::ReaderBook));
    // ... copied whole as the executable part of a Reader build.
    ASSERT_TRUE(file->append(test::randomBytes(900, 3)));
    ASSERT_TRUE(appendFooter(*file, EmbeddedKind::ReaderBook, helpExeEnd).ok());

    auto reader = findEmbeddedBook(*file, EmbeddedKind::ReaderBook);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->start, helpExeEnd);
    EXPECT_EQ(reader->length, 900u);
    auto help = findEmbeddedBook(path, EmbeddedKind::HelpBook);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->start, 3000u);
    EXPECT_EQ(help->length, 700u);
    EXPECT_EQ(executablePartLength(*file), helpExeEnd);
}

}  // namespace
}  // namespace qz::store
