// A Book written section by section reads back the same, from a Book file
// and from inside an executable where every position is shifted by E.
#include "format/book_file.h"

#include <gtest/gtest.h>

#include "format/book_writer.h"
#include "format/content_record.h"
#include "format/data_file.h"
#include "format/embedded_book.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace qz::store {
namespace {

using test::Bytes;

// The expected bytes of each opaque area are built once so that expectReadsBack can compare them
// with what the layout locates. The attachment index is 120 bytes of value 1 rather than random
// bytes.
const Bytes kLinkArea = test::randomBytes(33);
const Bytes kMusicArea = test::randomBytes(50, 4);
const Bytes kAttachmentIndex = Bytes(120, 1);
const Bytes kAttachmentData = test::randomBytes(64, 5);
const Bytes kSummaryArea = test::randomBytes(20, 6);
const Bytes kWebTemplate = test::randomBytes(30, 7);
const Bytes kBookSettings = test::randomBytes(40, 8);

// Builds a Book with three Directories where only the second directory record points at page
// content. Every other area gets fixed bytes, so a read-back can be checked byte for byte.
BookSections sampleBook() {
    BookSections s;
    s.header = BookHeader::makeNew("qzdoc");
    s.header.setNoticeKey(7);
    s.notice = "{\\rtf1 notice}";
    // Each tree entry pairs a level with its text. The first text is raw non-ASCII bytes, so the
    // tree round-trip also covers bytes outside ASCII.
    s.tree = {{0, "\xB5\xDA\xD2\xBB"}, {1, "child"}, {0, "last"}};
    // The page is 3000 bytes of text encoded as one content record, and its encoded size becomes
    // flen of record 1.
    Bytes page = encodeRecord(test::textBytes(3000));
    Bytes pageArea(4 + page.size(), 0);  // the 32-bit prefix, then the record
    std::copy(page.begin(), page.end(), pageArea.begin() + 4);
    s.pageArea = pageArea;
    for (std::size_t i = 0; i < s.tree.size(); ++i) {
        DirectoryRecord r;
        r.setDirectoryId("{id-" + std::to_string(i) + "}");
        // Only record 1 gets ft 1 and an flen, so it is the one Directory whose page is read back.
        // Records 0 and 2 keep their defaults apart from their ids.
        if (i == 1) {
            r.setFt(1);
            r.setFlen(static_cast<std::uint32_t>(page.size()));
            r.setPageSelector(0);
            r.setIsv(1);
        }
        s.records.push_back(r);
    }
    s.linkArea = kLinkArea;
    // The id checked in expectReadsBack is this name without its .bj ending, 261213010203.
    s.settings.setBookmarkFileName("261213010203.bj");
    s.annotationRecord = encodeRecord(test::asBytes("annotation"));
    s.musicArea = kMusicArea;
    s.interfaceBlock.fill(0x5C);
    s.attachmentIndex = kAttachmentIndex;
    s.attachmentData = kAttachmentData;
    s.summaryArea = kSummaryArea;
    s.webTemplate = kWebTemplate;
    s.bookSettings = kBookSettings;
    return s;
}

class BookFiles : public ::testing::Test {
  protected:
    test::TempDir dir_;
};

// Checks one Book found at base with the given length, so the same checks serve a file where the
// Book starts at 0 and an executable where it starts later. Every position in the layout is
// absolute within f.
void expectReadsBack(const DataFile& f, std::uint64_t base, std::uint64_t length,
                     const BookSections& s) {
    auto view = readBookStructure(f, base, length);
    ASSERT_TRUE(view.ok()) << view.error().message;
    const BookLayout& l = view->layout;
    EXPECT_EQ(view->header.directoryCount(), 3);
    EXPECT_TRUE(view->header.headerChecksumValid());
    // The stored checksum must equal one computed afresh over the same range, which ties the
    // writer's checksum to computeBookChecksum.
    EXPECT_EQ(view->header.bookChecksum(), computeBookChecksum(f, base, length));
    EXPECT_EQ(view->settings.bookId(), "261213010203");

    EXPECT_EQ(*readNotice(f, l, view->header), s.notice);
    auto records = readDirectoryRecords(f, l, view->header);
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records->size(), 3u);
    EXPECT_EQ((*records)[2].directoryId(), "{id-2}");
    auto tree = readTreeText(f, l, view->header);
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(*parseTreeText(*tree), s.tree);

    // The Page item: a 32-bit zero, then the record, at area start + ft - 1.
    const DirectoryRecord& r = (*records)[1];
    std::vector<std::uint8_t> stored(r.flen());
    // With ft 1 the offset is pageArea.start + 1 - 1 + 4, that is the area start plus the 4-byte
    // prefix. The flen bytes from there are the encoded record.
    ASSERT_TRUE(f.readAt(l.pageArea.start + r.ft() - 1 + 4, stored));
    EXPECT_EQ(*decodeRecord(stored), test::textBytes(3000));

    auto annotation = readAreaRecord(f, l.annotation);
    ASSERT_TRUE(annotation.ok());
    EXPECT_EQ(*annotation, test::asBytes("annotation"));
    auto iface = readInterfaceBlock(f, l);
    ASSERT_TRUE(iface.ok());
    // sampleBook filled the whole interface block with 0x5C, so any index inside it, here 395,
    // must read that value.
    EXPECT_EQ((*iface)[395], 0x5C);

    // Reads exactly the located length from the located start. A wrong start or length changes the
    // bytes and fails the comparisons below.
    auto bytesOf = [&](const Area& a) {
        std::vector<std::uint8_t> b(a.length);
        EXPECT_TRUE(f.readAt(a.start, b));
        return b;
    };
    EXPECT_EQ(bytesOf(l.linkArea), kLinkArea);
    EXPECT_EQ(bytesOf(l.musicArea), kMusicArea);
    EXPECT_EQ(bytesOf(l.attachmentIndex), kAttachmentIndex);
    EXPECT_EQ(bytesOf(l.attachmentData), kAttachmentData);
    EXPECT_EQ(bytesOf(l.summaryArea), kSummaryArea);
    EXPECT_EQ(bytesOf(l.webTemplate), kWebTemplate);
    EXPECT_EQ(bytesOf(l.bookSettings), kBookSettings);
    // sampleBook sets no external files, so that area must be absent.
    EXPECT_FALSE(l.externalFiles.present());
    // The header copy ends a normal-mode Book.
    ASSERT_TRUE(l.trailingHeader.present());
    // The trailing header copy is written last, so it must end at the Book's last byte, base +
    // length.
    EXPECT_EQ(l.trailingHeader.end(), base + length);
}

TEST_F(BookFiles, WrittenBookReadsBack) {
    BookSections s = sampleBook();
    auto f = DataFile::open(dir_ / "book.qzd", DataFile::Mode::ReadWrite);
    ASSERT_TRUE(f.ok());
    // In an empty file the Book starts at offset 0, and the whole file size is its length.
    auto start = writeBook(*f, s);
    ASSERT_TRUE(start.ok());
    EXPECT_EQ(*start, 0u);
    expectReadsBack(*f, 0, f->size(), s);
}

TEST_F(BookFiles, BookInsideAnExecutableReadsTheSameShiftedByE) {
    BookSections s = sampleBook();
    auto f = DataFile::open(dir_ / "reader", DataFile::Mode::ReadWrite);
    ASSERT_TRUE(f.ok());
    // 12345 random bytes come before the Book, so writeBook must report 12345 as its start.
    ASSERT_TRUE(f->append(test::randomBytes(12345, 9)));
    auto start = writeBook(*f, s);
    ASSERT_TRUE(start.ok());
    EXPECT_EQ(*start, 12345u);
    // The footer records where the Book starts, which lets findEmbeddedBook recover the start and
    // length from the file alone.
    ASSERT_TRUE(appendFooter(*f, EmbeddedKind::ReaderBook, *start).ok());

    auto embedded = findEmbeddedBook(*f, EmbeddedKind::ReaderBook);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->start, 12345u);
    expectReadsBack(*f, embedded->start, embedded->length, s);
}

// A Book with a header and a bookmark name but no tree, records or areas must still parse: zero
// Directories, empty tree text and no records.
TEST_F(BookFiles, EmptyBook) {
    BookSections s;
    s.header = BookHeader::makeNew("qzdoc");
    s.settings.setBookmarkFileName("1.bj");
    auto f = DataFile::open(dir_ / "empty.qzd", DataFile::Mode::ReadWrite);
    ASSERT_TRUE(writeBook(*f, s).ok());
    auto view = readBookStructure(*f, 0, f->size());
    ASSERT_TRUE(view.ok());
    EXPECT_EQ(view->header.directoryCount(), 0);
    auto tree = readTreeText(*f, view->layout, view->header);
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(*tree, "");
    EXPECT_TRUE(readDirectoryRecords(*f, view->layout, view->header)->empty());
}

// With 4096 * 500 + 10 bytes of value 1, the sum counts the 2048000 bytes of the first 500 blocks,
// drops the 4 bytes of the checksum field, then subtracts the fixed 0x5A17.
TEST_F(BookFiles, ChecksumCoversAtMost500BlocksAndSkipsItsField) {
    auto f = DataFile::open(dir_ / "sum", DataFile::Mode::ReadWrite);
    Bytes data(4096 * 500 + 10, 1);
    ASSERT_TRUE(f->append(data));
    const std::uint32_t expected = 4096 * 500 - 4 - 0x5A17u;
    EXPECT_EQ(computeBookChecksum(*f, 0, f->size()), expected);
    // Bytes past the 500th block and in the field itself do not count.
    std::array<std::uint8_t, 1> x{9};
    // Offset 2048003 lies past the 500th block and offset 229 lies inside the field at 228 to 231,
    // so neither write moves the sum.
    ASSERT_TRUE(f->writeAt(4096 * 500 + 3, x));
    ASSERT_TRUE(f->writeAt(229, x));
    EXPECT_EQ(computeBookChecksum(*f, 0, f->size()), expected);
    // The last byte of the 500th block goes from 1 to 9, which adds exactly 8.
    ASSERT_TRUE(f->writeAt(4096 * 500 - 1, x));
    EXPECT_EQ(computeBookChecksum(*f, 0, f->size()), expected + 8);
}

// Each case damages a copy of a good header, so only one bad value is tested at a time. The record
// size has its own error code, and every other overrun is reported as damage.
TEST_F(BookFiles, LengthsThatRunPastTheBookAreRefused) {
    BookSections s = sampleBook();
    auto f = DataFile::open(dir_ / "book.qzd", DataFile::Mode::ReadWrite);
    ASSERT_TRUE(writeBook(*f, s).ok());
    auto header = *readHeader(*f, 0);
    const std::uint64_t size = f->size();
    const struct {
        const char* name;
        void (*damage)(BookHeader&);
        ErrorCode code;
    } cases[] = {
        {"tree length", [](BookHeader& h) { h.setTreeRecordLength(0xFFFFFF00u); },
         ErrorCode::Damaged},
        {"count", [](BookHeader& h) { h.setDirectoryCount(0x7FFFFFFF); }, ErrorCode::Damaged},
        {"negative count", [](BookHeader& h) { h.setDirectoryCount(-1); }, ErrorCode::Damaged},
        {"record size", [](BookHeader& h) { h.setRecordSize(300); }, ErrorCode::RecordSize},
        {"notice", [](BookHeader& h) { h.setNoticeLength(0xFFFFFFFFu); }, ErrorCode::Damaged},
    };
    for (const auto& c : cases) {
        BookHeader h = header;
        c.damage(h);
        auto l = locateLeadingAreas(h, 0, size);
        ASSERT_FALSE(l.ok()) << c.name;
        EXPECT_EQ(l.error().code, c.code) << c.name;
    }
    // A settings block whose absolute positions point past the end.
    auto l = locateLeadingAreas(header, 0, size);
    ASSERT_TRUE(l.ok());
    SettingsBlock b = *readSettingsBlock(*f, *l);
    // A summary area that starts at the file size leaves no room for it, so placing the trailing
    // areas must fail.
    b.setSummaryAreaStart(static_cast<std::uint32_t>(size));
    EXPECT_FALSE(locateTrailingAreas(*l, b, header.version()).ok());
}

TEST(BookChecksum, IsTheByteSumOfTheFirst500BlocksWithoutItsOwnField) {
    test::TempDir dir;
    const Bytes bytes = test::randomBytes(2100000, 12);
    test::writeFile(dir / "b", std::string(bytes.begin(), bytes.end()));
    auto f = DataFile::open(dir / "b", DataFile::Mode::Read);
    // A byte-by-byte reference: it sums at most 500 blocks from base and skips offsets 228 to 231
    // of the Book. The uint32 subtraction wraps, so even a zero-length Book has a defined expected
    // value.
    auto naive = [&](std::uint64_t base, std::uint64_t length) {
        std::uint32_t sum = 0;
        const std::uint64_t limit = std::min<std::uint64_t>(length, 4096 * 500);
        for (std::uint64_t i = 0; i < limit; ++i)
            if (i < 228 || i >= 232) sum += bytes[base + i];
        return sum - format::kBookChecksumOffset;
    };
    // The cases cover no bytes, a range ending before the field, one ending inside it and one just
    // past it. They also cover an odd base beyond 500 blocks, and lengths below and above that
    // limit.
    const struct {
        std::uint64_t base, length;
    } cases[] = {{0, 0},        {0, 5},      {0, 230}, {0, 300}, {3, 4096 * 500 + 7},
                 {17, 2000000}, {0, 2100000}};
    for (const auto& c : cases)
        EXPECT_EQ(computeBookChecksum(*f, c.base, c.length), naive(c.base, c.length))
            << c.base << "+" << c.length;
}

}  // namespace
}  // namespace qz::store
