/*
 * Tests how the media tab is applied to Directories of a saved sample Book. The cases cover
 * storing a file's bytes as a record, keeping a web address or an outside file as a link, removing
 * media, and borrowing media from an earlier Directory. Before each test the fixture opens a
 * freshly saved Book, reads records from the main tree by index, and extracts stored media to a
 * file so the bytes can be compared. A save followed by a reopen checks that stored media moves
 * from the session into the Book.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "book/media_items.h"
#include "format/media_type.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class MediaItems : public ::testing::Test, public test::BookFixture {
  protected:
    void SetUp() override {
        makeSavedBook(path());
        book = makeBook();
        ASSERT_TRUE(book->open(path()).ok());
    }
    fs::path path() const { return dir / "book.qzd"; }
    // Returns a reference into the live tree, so it shows every edit the tab makes without
    // reopening the Book.
    const DirectoryRecord& record(std::size_t i) { return book->tree().main()[i].record; }
    fs::path writeFile(const char* name, const Bytes& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // Extracts Directory i's media to out.bin, overwriting the previous extraction, and returns
    // its bytes. A failed extraction is reported with its message.
    Bytes extracted(std::size_t i) {
        const fs::path out = dir / "out.bin";
        auto n = extractMedia(*book, record(i), out);
        EXPECT_TRUE(n.ok()) << (n ? "" : n.error().message);
        std::ifstream in(out, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::unique_ptr<OpenBook> book;
};

TEST_F(MediaItems, AClipIsStoredAsARecordAndComesBackAfterASave) {
    // Above 2 MiB: stored in chunks.
    const Bytes clip = test::randomBytes(3'000'000, 7);
    const fs::path file = writeFile("clip.mp4", clip);
    auto taken = applyMediaTab(*book, 2, {.hasMedia = true, .path = file.string()}, true);
    ASSERT_TRUE(taken.ok());
    EXPECT_EQ(*taken, MediaTaken::Stored);
    EXPECT_EQ(record(2).musicType(), media::kMp4);
    // Selector byte 1 keeps the new media in the session files until the next save.
    EXPECT_EQ(record(2).musicSelectorByte(), 1);
    EXPECT_TRUE(record(2).isv() == 3 || record(2).isv() == 4);
    EXPECT_NE(book->state(), ChangeState::Unchanged);
    EXPECT_EQ(extracted(2), clip);

    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    EXPECT_EQ(record(2).musicSelector(), 0);  // now in the Book's music area
    EXPECT_EQ(extracted(2), clip);
}

TEST_F(MediaItems, WhatTheTabRefusesOrKeepsAsALink) {
    // Not a file, not an address: nothing changes.
    auto refused =
        applyMediaTab(*book, 0, {.hasMedia = true, .path = (dir / "gone.mp3").string()}, true);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(*refused, MediaTaken::Refused);
    EXPECT_EQ(record(0).musicLength(), 0u);
    EXPECT_EQ(book->state(), ChangeState::Unchanged);

    // A web address is played from where it is, never stored as data.
    const std::string address = "http://example.org/a.mp3";
    ASSERT_TRUE(applyMediaTab(*book, 0, {.hasMedia = true, .path = address}, false).ok());
    EXPECT_EQ(record(0).musicType(), media::kOutsideLink);
    EXPECT_EQ(record(0).musicSelectorByte(), 11);  // "自动换行" off
    EXPECT_EQ(*readMediaLink(*book, record(0)), address);

    // An outside file as a link: its path.
    const fs::path song = writeFile("song.mp3", test::randomBytes(100, 1));
    // outsideLink keeps a local file as a link to its path instead of copying its bytes.
    ASSERT_TRUE(applyMediaTab(*book, 3,
                              {.hasMedia = true, .path = song.string(), .outsideLink = true}, true)
                    .ok());
    EXPECT_EQ(*readMediaLink(*book, record(3)), song.string());

    // Unchecked: the media goes.
    auto removed = applyMediaTab(*book, 0, {.hasMedia = false}, true);
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(*removed, MediaTaken::Removed);
    EXPECT_EQ(record(0).musicLength(), 0u);
    EXPECT_EQ(record(0).musicPosition(), 0u);
}

TEST_F(MediaItems, BorrowingFromTheNearestEarlierDirectory) {
    const fs::path song = writeFile("song.mp3", test::randomBytes(1000, 2));
    ASSERT_TRUE(applyMediaTab(*book, 0, {.hasMedia = true, .path = song.string()}, true).ok());
    // 0 has the media; 0's sub-tree (0, 1) borrows; 2 and 3 do not.
    ASSERT_TRUE(
        applyMediaTab(*book, 0, {.hasMedia = true, .precedingMedia = true, .subtree = true}, true)
            .ok());
    EXPECT_EQ(record(1).precedingMediaFlag(), 1);
    EXPECT_EQ(record(2).precedingMediaFlag(), 0);
    EXPECT_EQ(mediaSource(book->tree(), 0), 0u);
    EXPECT_EQ(mediaSource(book->tree(), 1), 0u);
    EXPECT_EQ(mediaSource(book->tree(), 2), std::nullopt);
    // A Directory without media of its own borrows from the nearest earlier Directory that has it,
    // here 0.
    ASSERT_TRUE(applyMediaTab(*book, 3, {.hasMedia = false, .precedingMedia = true}, true).ok());
    EXPECT_EQ(mediaSource(book->tree(), 3), 0u);
    // Unchecking clears the flag again.
    ASSERT_TRUE(applyMediaTab(*book, 0, {.hasMedia = true, .subtree = true}, true).ok());
    EXPECT_EQ(record(1).precedingMediaFlag(), 0);
    EXPECT_EQ(mediaSource(book->tree(), 1), std::nullopt);
}

}  // namespace
}  // namespace qz::store
