// Golden offsets of the fixed binary records: header, Directory record,
// settings block. Stored Books depend on every one of them.
#include <gtest/gtest.h>

#include "common/byte_io.h"
#include "format/book_header.h"
#include "format/directory_record.h"
#include "format/settings_block.h"
#include "text/gbk_codec.h"

namespace qz::store {
namespace {

// Each setter writes at a fixed offset. Strings carry a length byte in front of their text: the
// title's length is at 0, and the version's length of 6 is at 21 with its text at 22 to 27.
TEST(BookHeader, FieldsLieAtTheirOffsets) {
    BookHeader h;
    h.setTitle("T");
    h.setVersion("9.0.74");
    h.setDirectoryCount(0x01020304);
    h.setAuthor("A");
    h.setSaveDate("2026-12-13");
    h.setEditorColour(0xAABBCC);
    h.setTreeColour(0x112233);
    h.setNoticeKey(9);
    h.setTreeRecordLength(196);
    h.setPageAreaLength(200);
    h.setRecordSize(296);
    h.setNoticeLength(208);
    h.setLinkAreaLength(212);
    h.setFormatMarker(2);
    h.setPageTurning(true);
    h.setBookChecksum(0xDEADBEEF);
    h.setDataMode(DataMode::VeryLargeFile);
    h.setSignature("!!!qzdchina5!!!");
    const auto& b = h.bytes();
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 'T');
    EXPECT_EQ(b[21], 6);
    EXPECT_EQ(std::string(b.begin() + 22, b.begin() + 28), "9.0.74");
    EXPECT_EQ(readLE<std::int32_t>(b, 56), 0x01020304);
    EXPECT_EQ(b[60], 1);
    EXPECT_EQ(b[61], 'A');
    // The save date's length byte, 10, is at offset 76.
    EXPECT_EQ(b[76], 10);
    EXPECT_EQ(readLE<std::uint32_t>(b, 120), 0xAABBCCu);
    EXPECT_EQ(readLE<std::uint32_t>(b, 124), 0x112233u);
    EXPECT_EQ(b[129], 9);
    // Each of these lengths is set to its own offset, so one loop checks every position. Offset
    // 204 holds the record size.
    for (std::size_t off : {196u, 200u, 208u, 212u}) EXPECT_EQ(readLE<std::uint32_t>(b, off), off);
    EXPECT_EQ(readLE<std::uint32_t>(b, 204), 296u);
    EXPECT_EQ(b[223], 2);
    EXPECT_EQ(b[224], 1);
    EXPECT_EQ(readLE<std::uint32_t>(b, 228), 0xDEADBEEFu);
    // DataMode::VeryLargeFile is stored as 2.
    EXPECT_EQ(b[233], 2);
    // The signature's length byte, 15, is at 238, and its text runs from 239 to 253.
    EXPECT_EQ(b[238], 15);
    EXPECT_EQ(std::string(b.begin() + 239, b.begin() + 254), "!!!qzdchina5!!!");
}

TEST(BookHeader, NewBookDefaults) {
    BookHeader h = BookHeader::makeNew("qzdoc");
    EXPECT_EQ(text::gbkToUtf8(h.title()).text, "欢迎使用qzdoc");
    // The author is compared as raw stored bytes, not as decoded text.
    EXPECT_EQ(h.author(), "\xCE\xB4\xD6\xAA\xD5\xDF");
    EXPECT_EQ(h.version(), "9.0.74");
    EXPECT_EQ(h.recordSize(), 296);
    EXPECT_EQ(h.openMode(), OpenMode::Normal);
    EXPECT_TRUE(h.signatureAccepted());
    EXPECT_TRUE(h.headerChecksumValid());
    // Only a range is checked for the filler.
    EXPECT_GE(h.filler(), 23);
    EXPECT_LE(h.filler(), 145);
}

TEST(BookHeader, OpenModeCodeSurvivesNewFillerAndRejectsNoise) {
    // Every mode must read back from a fresh header, 50 times in a row.
    for (OpenMode m : {OpenMode::Normal, OpenMode::ReadOnly, OpenMode::Browse}) {
        for (int i = 0; i < 50; ++i) {
            BookHeader h;
            h.setOpenMode(m);
            ASSERT_EQ(h.openMode(), m);
        }
    }
    BookHeader h;
    h.setOpenMode(OpenMode::Browse);
    // This flips bit 0x40 of byte 116, the check byte that the open mode is decoded from.
    h.bytes()[116] ^= 0x40;
    // A check byte off by 64 decodes to no mode (the differences are further apart).
    EXPECT_NE(h.openMode(), OpenMode::Browse);
}

TEST(BookHeader, ChecksumSignatureAndUnwrittenBlocks) {
    BookHeader h = BookHeader::makeNew("x");
    // Changing one title byte invalidates the stored checksum until updateHeaderChecksum
    // recomputes it.
    h.bytes()[5] ^= 1;
    EXPECT_FALSE(h.headerChecksumValid());
    h.updateHeaderChecksum();
    EXPECT_TRUE(h.headerChecksumValid());

    // Two older signatures are still accepted. The newer one set after them is refused.
    for (const char* sig : {"!!!qzdchina!!!", "!!!qzdchina3!!!"}) {
        h.setSignature(sig);
        EXPECT_TRUE(h.signatureAccepted()) << sig;
    }
    h.setSignature("!!!qzdchina6!!!");
    EXPECT_FALSE(h.signatureAccepted());

    std::fill(h.bytes().begin() + 112, h.bytes().begin() + 117, 0xFF);
    // 0xFF over bytes 112 to 116 alone is not enough to count as unwritten.
    EXPECT_FALSE(h.looksUnwritten());
    std::fill(h.bytes().begin() + 130, h.bytes().begin() + 150, 0xFF);
    // Once bytes 130 to 149 are also 0xFF, with the first range left in place, the header reads as
    // unwritten.
    EXPECT_TRUE(h.looksUnwritten());
}

TEST(DirectoryRecord, FieldsLieAtTheirOffsets) {
    DirectoryRecord r;
    r.setFt(0x11);
    // This field is signed, so -1 is stored as four 0xFF bytes.
    r.setLks(-1);
    r.setLinkLength(0x22);
    r.setLinkSelector(1);
    r.setIstxt(10);
    r.setPageSelector(2);
    r.setFlen(0x33);
    r.setMusicPosition(0x44);
    r.setMusicLength(0x55);
    r.setMusicSelectorByte(11);
    r.setHtl(0x66);
    r.setIsv(4);
    r.setAttachmentCount(3);
    r.setAttachmentIndexPosition(7);
    r.setSummaryPosition(0x77);
    r.setSummaryLength(0x88);
    r.setLinkType(2);
    r.setFormatMark(71);
    r.setDirectoryId("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    r.setCreated("2026-12-13 01:02:03");
    r.setPdfLayout(3);
    r.setPdfPassword("pw");
    r.setDataFileGroup(5);
    const auto& b = r.bytes();
    EXPECT_EQ(readLE<std::uint32_t>(b, 0), 0x11u);
    EXPECT_EQ(readLE<std::int32_t>(b, 4), -1);
    EXPECT_EQ(readLE<std::uint32_t>(b, 8), 0x22u);
    EXPECT_EQ(b[13], 1);
    EXPECT_EQ(b[14], 10);
    EXPECT_EQ(b[15], 2);
    EXPECT_EQ(readLE<std::uint32_t>(b, 16), 0x33u);
    EXPECT_EQ(readLE<std::uint32_t>(b, 24), 0x44u);
    EXPECT_EQ(readLE<std::uint32_t>(b, 28), 0x55u);
    EXPECT_EQ(r.musicSelector(), 1);
    // The single byte 11 yields both a music selector of 1 and word wrap turned off.
    EXPECT_TRUE(r.wordWrapOff());
    EXPECT_EQ(readLE<std::uint32_t>(b, 36), 0x66u);
    EXPECT_EQ(b[40], 4);
    EXPECT_EQ(readLE<std::uint32_t>(b, 44), 3u);
    EXPECT_EQ(readLE<std::uint32_t>(b, 48), 7u);
    EXPECT_EQ(readLE<std::uint32_t>(b, 56), 0x77u);
    EXPECT_EQ(readLE<std::uint32_t>(b, 60), 0x88u);
    EXPECT_EQ(b[78], 2);
    EXPECT_EQ(b[91], 71);
    // Length bytes come first here too: 38 for the id at 96, 19 for the creation time at 140, and
    // 2 for the PDF password at 252.
    EXPECT_EQ(b[96], 38);
    EXPECT_EQ(b[97], '{');
    EXPECT_EQ(b[140], 19);
    EXPECT_EQ(b[250], 3);
    EXPECT_EQ(b[252], 2);
    EXPECT_EQ(b[253], 'p');
    EXPECT_EQ(b[274], 5);
}

TEST(DirectoryRecord, OldRecordsAreWidenedWithVersionDefaults) {
    // Every stored byte is 0xAB, so any 0xAB in the widened record came from the file, and any
    // zero is a default.
    std::vector<std::uint8_t> stored(96, 0xAB);
    const struct {
        const char* version;
        std::size_t storedSize;
        std::size_t copied;  // bytes kept from the file
        bool linkLengthCleared, kindCleared;
    } cases[] = {
        {"1.4", 20, 20, true, true},   {"4.7", 20, 20, false, true},  {"4.9", 20, 20, false, false},
        {"5.5", 56, 56, false, false}, {"6.0", 96, 96, false, false},
    };
    for (const auto& c : cases) {
        // For these old versions the header's record size of 999 is ignored, and the version alone
        // gives 20, 56 or 96 bytes.
        EXPECT_EQ(storedRecordSize(c.version, 999), c.storedSize) << c.version;
        auto r = DirectoryRecord::fromStored(std::span(stored).first(c.storedSize), c.version);
        // Version 1.4 clears both the link length and the kind byte. Version 4.7 clears only the
        // kind byte, and 4.9 clears neither.
        EXPECT_EQ(r.linkLength(), c.linkLengthCleared ? 0u : 0xABABABABu) << c.version;
        EXPECT_EQ(r.istxt(), c.kindCleared ? 0 : 0xAB) << c.version;
        EXPECT_EQ(r.bytes()[c.copied - 1], 0xAB) << c.version;
        EXPECT_EQ(r.bytes()[c.copied], 0) << c.version;
        // Fields later versions introduced take their defaults.
        // Byte 40 is cleared below 5.0.6; 5.5 and 6.0 sort above it.
        EXPECT_EQ(r.isv(), c.copied > 40 ? 0xAB : 0) << c.version;
        EXPECT_EQ(r.linkType(), 0) << c.version;
        EXPECT_EQ(r.itemFontSize(), 0) << c.version;
        // The PDF fields get these defaults whatever the version.
        EXPECT_EQ(r.pdfByFile(), 1);
        EXPECT_EQ(r.pdfLayout(), 2);
        EXPECT_EQ(r.pdfPassword(), "");
    }
    // Current records are read as stored, but byte 246 is always cleared.
    std::vector<std::uint8_t> full(296, 0x07);
    auto r = DirectoryRecord::fromStored(full, "9.0.74");
    EXPECT_EQ(r.bytes()[245], 0x07);
    EXPECT_EQ(r.bytes()[246], 0);
    // The PDF layout keeps its stored value 7 here, unlike the defaults given to old records.
    EXPECT_EQ(r.pdfLayout(), 0x07);
}

TEST(DirectoryRecord, RecordSizeFromTheHeaderIsBounded) {
    // From the versions tested, 7.3.1 and later take the header's size only up to 296 and yield 0
    // for anything larger or negative. Version 7.3.0 ignores the header and uses 96.
    EXPECT_EQ(storedRecordSize("9.0.74", 296), 296u);
    EXPECT_EQ(storedRecordSize("7.3.1", 200), 200u);
    EXPECT_EQ(storedRecordSize("9.0.74", 297), 0u);
    EXPECT_EQ(storedRecordSize("9.0.74", -296), 0u);
    EXPECT_EQ(storedRecordSize("7.3.0", 297), 96u);
}

TEST(SettingsBlock, FieldsSizeAndBookId) {
    SettingsBlock s;
    s.setAnnotationRecordLength(232);
    s.setBookmarkFileName("261213010203.bj");
    s.setMusicAreaLength(296);
    s.setLeadingSectionsLength(300);
    s.setOpenModeCopy(3);
    s.setAttachmentIndexEnd(388);
    s.setAttachmentIndexStart(400);
    s.setSummaryAreaStart(424);
    s.setExternalFilesStart(464);
    s.setWebTemplateStart(484);
    s.setBookSettingsLength(588);
    const auto& b = s.bytes();
    // As with the header, each field holds its own offset, so one loop checks every position.
    for (std::size_t off : {232u, 296u, 300u, 388u, 400u, 424u, 464u, 484u, 588u})
        EXPECT_EQ(readLE<std::uint32_t>(b, off), off);
    // The bookmark file name has its length byte of 15 at 268.
    EXPECT_EQ(b[268], 15);
    EXPECT_EQ(b[324], 3);
    EXPECT_TRUE(s.bookmarkNameValid());
    // The book id is the bookmark file name without its extension.
    EXPECT_EQ(s.bookId(), "261213010203");

    s.setSetPictureLength(2001);
    // A set-picture length of 2001 reads back as 0.
    EXPECT_EQ(s.setPictureLength(), 0u);
    // An eight-character name fails the bookmark name check.
    s.setBookmarkFileName("26121301");
    EXPECT_FALSE(s.bookmarkNameValid());

    // Among the versions tested, only 8.4.0 stores 660 bytes; the others store 656.
    EXPECT_EQ(SettingsBlock::storedSize("8.4.0"), 660u);
    EXPECT_EQ(SettingsBlock::storedSize("8.3.9"), 656u);
    EXPECT_EQ(SettingsBlock::storedSize("8.4.6"), 656u);
    EXPECT_EQ(SettingsBlock::storedSize("9.0.74"), 656u);
}

}  // namespace
}  // namespace qz::store
