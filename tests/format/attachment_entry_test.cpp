/*
 * Checks how an attachment's index entry is laid out in bytes, how a byte length becomes the
 * kilobytes shown for it, and the header written before the attachment's data. AttachmentEntry
 * holds the stored bytes. attachmentKb, attachmentHeader and validAttachmentHeader are free
 * functions.
 */
#include "format/attachment_entry.h"

#include <gtest/gtest.h>

namespace qz::store {
namespace {

TEST(AttachmentEntry, FieldsWhereTheBookKeepsThem) {
    AttachmentEntry e;
    e.setPosition(0x01020304);
    e.setStoredLength(77);
    e.setShownKb(3);
    e.setSelector(1);
    e.setName("a.doc");
    const auto& b = e.bytes();
    EXPECT_EQ(b[0], 0x04);
    // The position is little-endian: 0x01020304 puts 0x04 first and 0x01 at byte 3.
    EXPECT_EQ(b[3], 0x01);
    EXPECT_EQ(b[4], 77);
    EXPECT_EQ(b[8], 3);
    EXPECT_EQ(b[32], 1);
    EXPECT_EQ(b[33], 5);  // the name's length byte
    EXPECT_EQ(b[34], 'a');
    // Building an entry from stored bytes reads the name back through its length byte.
    EXPECT_EQ(AttachmentEntry(b).name(), "a.doc");
}

TEST(AttachmentEntry, ShownSizeAndBrokenEntries) {
    const struct {
        std::uint64_t length;
        std::uint32_t kb;
    } sizes[] = {
        {1, 1},    {512, 1},          {1536, 2},
        {2560, 3}, {6'291'455, 6144}, {1024, 2},  // 1.5: halves go to the even number
        {2048, 2},                                // 2.5
        {3072, 4},                                // 3.5
    };
    // The expected values fit (length + 512) / 1024, with halves rounded to even: 1024 gives 1.5
    // and so 2, 2048 gives 2.5 and so 2, and 3072 gives 3.5 and so 4.
    for (const auto& c : sizes) EXPECT_EQ(attachmentKb(c.length), c.kb) << c.length;

    AttachmentEntry good;
    good.setName("a.txt");
    good.setShownKb(1);
    EXPECT_FALSE(good.broken());
    AttachmentEntry noSize = good;
    noSize.setShownKb(0);
    // A shown size of 0 marks the entry as broken, and so does 629145601. An empty name or a
    // 61-character name does too.
    EXPECT_TRUE(noSize.broken());
    AttachmentEntry huge = good;
    huge.setShownKb(629'145'601);
    EXPECT_TRUE(huge.broken());
    AttachmentEntry noName = good;
    noName.setName("");
    EXPECT_TRUE(noName.broken());
    AttachmentEntry longName = good;
    longName.setName(std::string(61, 'x'));
    EXPECT_TRUE(longName.broken());
}

TEST(AttachmentEntry, TheHeaderInFrontOfTheData) {
    const auto h = attachmentHeader(1000, 250);
    EXPECT_EQ(h[0], 255);
    EXPECT_EQ(h[1], 0);
    EXPECT_EQ(h[2], 255);
    EXPECT_EQ(h[3], 1);
    // The data length is stored little-endian from byte 4.
    EXPECT_EQ(h[4] | h[5] << 8, 1000);
    EXPECT_EQ(h[8], 250);
    EXPECT_EQ(h[12], (2 * 13 * 13) % 256);
    // These work out to 82 and 218.
    EXPECT_EQ(h[13], (2 * 13 * 13 + 2 * 14 * 14) % 256);
    EXPECT_TRUE(validAttachmentHeader(h));
    auto other = h;
    other[2] = 10;
    other[3] = 42;  // third byte + 32
    // The check does not require byte 2 to be 255, only that bytes 2 and 3 agree.
    EXPECT_TRUE(validAttachmentHeader(other));
    auto bad = h;
    bad[0] = 254;  // not 255: the Attachment cannot be opened
    EXPECT_FALSE(validAttachmentHeader(bad));
    bad = h;
    bad[3] = 2;
    EXPECT_FALSE(validAttachmentHeader(bad));
}

}  // namespace
}  // namespace qz::store
