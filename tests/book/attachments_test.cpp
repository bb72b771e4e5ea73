#include "book/attachments.h"

#include <gtest/gtest.h>

#include "support/book_builder.h"
#include "text/gbk_codec.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;

// Fixture on top of BookFixture, which provides dir, prompter, settings and the Book-making
// helpers.
class AttachmentsTest : public ::testing::Test, public test::BookFixture {
  protected:
    fs::path path() const { return dir / "book.qzd"; }
    // Writes the bytes under dir/src, creating the folder if needed, and returns the path for
    // import.
    fs::path source(const std::string& name, const std::string& bytes) {
        const fs::path p = dir / "src" / name;
        fs::create_directories(p.parent_path());
        test::writeFile(p, bytes);
        return p;
    }
    // out.bin is removed first so that a file left by an earlier extraction can't pass for this
    // one.
    std::string extracted(const Attachments& a, const AttachmentEntry& e) {
        const fs::path out = dir / "out.bin";
        fs::remove(out);
        auto done = a.extract(0, e, out);
        EXPECT_TRUE(done.ok()) << (done.ok() ? "" : done.error().message);
        return test::readFile(out);
    }
};

TEST_F(AttachmentsTest, ImportListExtractAndSurviveASave) {
    makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    Attachments attachments(*book, prompter);
    const std::string small = "hello, attachments";
    // Over 2 MiB: stored as a chunked record.
    std::string large(3'000'000, '\0');
    // i*7 % 251 repeats only every 251 bytes, a prime. Chunks of a power-of-two size that came
    // back shifted or swapped would therefore not compare equal.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
    // Imported as b then a, but listed with a.txt first.
    auto report = attachments.import(0, {source("b.bin", large), source("a.txt", small)});
    // The Attachments store of an open Book is tested here: files are imported into a Directory's
    // list, listed, extracted back, renamed, removed and cleared. Each test builds a Book through
    // the BookFixture and works on Directory 0 with an Attachments object made over that Book and
    // the fixture's prompter. The helpers write source files under dir/src and extract into one
    // out.bin, whose bytes are read back for comparison. Further checks cover keeping attachments
    // across a save and reopen, name shortening, size limits, hostile names, a damaged header and
    // a Book with no Directory, along with the exact messages the prompter receives.
    ASSERT_TRUE(report.ok()) << report.error().message;
    EXPECT_EQ(report->stored, 2u);
    // An import marks the Book as changed so a save will write it.
    EXPECT_NE(book->state(), ChangeState::Unchanged);

    // Run once on the live Book and once after save and reopen, so attachments read the same from
    // session files and from the saved Book file.
    auto check = [&](OpenBook& b) {
        Attachments a(b, prompter);
        auto list = a.list(0);
        ASSERT_TRUE(list.ok()) << list.error().message;
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ((*list)[0].name(), "a.txt");  // sorted by path
        // An 18-byte file is shown as 1 KB.
        EXPECT_EQ((*list)[0].shownKb(), 1u);
        EXPECT_EQ((*list)[1].name(), "b.bin");
        EXPECT_EQ((*list)[1].shownKb(), attachmentKb(large.size()));
        EXPECT_EQ(extracted(a, (*list)[0]), small);
        EXPECT_TRUE(extracted(a, (*list)[1]) == large);  // not printed when it differs
        EXPECT_TRUE(a.list(1)->empty());
    };
    check(*book);
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    // The first Book is closed before the file is opened again.
    book.reset();
    auto again = makeBook();
    ASSERT_TRUE(again->open(path()).ok());
    check(*again);

    // One more next to those now in the Book file, then a rename: all of
    // them stay readable, before and after the next save.
    Attachments more(*again, prompter);
    ASSERT_TRUE(more.import(0, {source("c.txt", "third")}).ok());
    // Renames entry 0 (a.txt) in Directory 0. The base name and the extension are passed
    // separately.
    ASSERT_TRUE(more.rename(0, 0, "first", ".txt").ok());
    auto all = [&](OpenBook& b) {
        Attachments a(b, prompter);
        auto list = *a.list(0);
        ASSERT_EQ(list.size(), 3u);
        // The renamed entry keeps index 0 and the newly imported c.txt comes last, at index 2.
        EXPECT_EQ(list[0].name(), "first.txt");
        EXPECT_EQ(extracted(a, list[0]), small);
        EXPECT_TRUE(extracted(a, list[1]) == large);
        EXPECT_EQ(extracted(a, list[2]), "third");
    };
    all(*again);
    ASSERT_TRUE(again->save(path(), SaveMode::Save).ok());
    again.reset();
    auto third = makeBook();
    ASSERT_TRUE(third->open(path()).ok());
    all(*third);
}

TEST_F(AttachmentsTest, RenameDeleteAndClear) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    // A Page is added first, since an import needs a Directory to attach to.
    addPage(*book, "p.txt", test::textBytes(10));
    Attachments a(*book, prompter);
    ASSERT_TRUE(
        a.import(0, {source("1.txt", "one"), source("2.txt", "two"), source("3.txt", "three")})
            .ok());
    // Deleting the first: the others move up.
    ASSERT_TRUE(a.remove(0, 0).ok());
    auto list = *a.list(0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name(), "2.txt");
    // After removing entry 0, 3.txt sits at index 1.
    EXPECT_EQ(extracted(a, list[1]), "three");
    ASSERT_TRUE(a.rename(0, 1, "third", ".txt").ok());
    EXPECT_EQ(a.list(0)->at(1).name(), "third.txt");
    EXPECT_EQ(extracted(a, a.list(0)->at(1)), "three");
    // An empty base name is refused, with the message checked next.
    EXPECT_FALSE(a.rename(0, 1, "", ".txt").ok());
    EXPECT_EQ(prompter.messages.back(), "文件名不能为空!");
    ASSERT_TRUE(a.clear(0).ok());
    EXPECT_TRUE(a.list(0)->empty());
    // Clearing also resets the Directory record's attachment count, not only the list.
    EXPECT_EQ(book->tree().main()[0].record.attachmentCount(), 0u);
}

TEST_F(AttachmentsTest, LongNamesKeep56Bytes) {
    // 52 bytes plus ".txt" makes 56 bytes, so the name is kept whole.
    EXPECT_EQ(attachmentName(std::string(52, 'a') + ".txt").name, std::string(52, 'a') + ".txt");
    EXPECT_FALSE(attachmentName(std::string(52, 'a') + ".txt").shortened);
    const auto cut = attachmentName(std::string(53, 'a') + ".txt");
    EXPECT_TRUE(cut.shortened);
    // 53 bytes plus ".txt" makes 57. The base is cut to 52 bytes, then "~57" (the original length)
    // and the extension follow.
    EXPECT_EQ(cut.name, std::string(52, 'a') + "~57.txt");
    // A cut never leaves half a Chinese character.
    std::string chinese;
    for (int i = 0; i < 30; ++i) chinese += "\xD6\xD0";  // 中
    const auto half = attachmentName("x" + chinese + ".doc");
    // "x" plus 60 bytes of two-byte characters plus ".doc" makes 65. A 52-byte cut would end on
    // the first half of a character, so the base stops at 51 bytes: x plus 25 characters.
    EXPECT_EQ(half.name, "x" + chinese.substr(0, 50) + "~65.doc");

    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    addPage(*book, "p.txt", test::textBytes(10));
    Attachments a(*book, prompter);
    ASSERT_TRUE(a.import(0, {source(std::string(60, 'n') + ".txt", "x")}).ok());
    // 60 bytes plus ".txt" makes 64, giving 52 n's followed by "~64.txt".
    EXPECT_EQ(a.list(0)->at(0).name(), std::string(52, 'n') + "~64.txt");
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_NE(prompter.messages.back().find("文件名太长，只能取前56个字节"), std::string::npos);
}

TEST_F(AttachmentsTest, LimitsOfANormalBook) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    addPage(*book, "p.txt", test::textBytes(10));
    Attachments a(*book, prompter);
    auto report =
        a.import(0, {source("fits.bin", std::string(6'291'455, 'f')),
                     source("over.bin", std::string(6'291'456, 'o')), source("empty.bin", "")});
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report->stored, 1u);
    EXPECT_EQ(report->tooLarge, 1u);
    EXPECT_EQ(prompter.messages.back(), "有1个是大于6M的文件不能导入!");
    EXPECT_EQ(a.list(0)->at(0).name(), "fits.bin");
    // In LargeFile mode the limits are 50 MiB per file and 100 attachments per Directory.
    const auto large = attachmentLimits(DataMode::LargeFile);
    EXPECT_EQ(large.perFile, 50u << 20);
    EXPECT_EQ(large.perDirectoryCount, 100u);
}

TEST_F(AttachmentsTest, ADamagedHeaderAndAHostileName) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    addPage(*book, "p.txt", test::textBytes(10));
    Attachments a(*book, prompter);
    ASSERT_TRUE(a.import(0, {source("x.txt", "payload")}).ok());
    AttachmentEntry entry = a.list(0)->at(0);
    // A name from a Book stays inside the folder it is opened in.
    const fs::path folder = dir / "session";
    // Whatever the name, the opened path has folder as its direct parent and is never "..".
    for (const char* hostile : {"../x.txt", "/etc/passwd", "..", "a\\..\\b", "nul.txt"}) {
        entry.setName(hostile);
        const fs::path opened = Attachments::openedPath(entry, folder);
        EXPECT_EQ(opened.parent_path(), folder) << hostile;
        EXPECT_NE(opened.filename(), "..") << hostile;
    }
    // The header's first byte is not 255: nothing is extracted.
    const fs::path fj = book->session().file(SessionFileKind::Attachments);
    auto f = DataFile::open(fj, DataFile::Mode::ReadWrite);
    const std::uint8_t zero = 0;
    ASSERT_TRUE(f->writeAt(a.list(0)->at(0).position(), std::span(&zero, 1)));
    EXPECT_FALSE(a.extract(0, a.list(0)->at(0), dir / "never.txt").ok());
    // A refused extraction creates no output file at all.
    EXPECT_FALSE(fs::exists(dir / "never.txt"));
    EXPECT_EQ(prompter.messages.back(), "附件数据出错，请打开备份文件使用!");
}

TEST_F(AttachmentsTest, AnImportIntoAnEmptyBookIsRefused) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    Attachments a(*book, prompter);
    // createNew gives a Book with no Directory, so importing into Directory 0 is refused.
    EXPECT_FALSE(a.import(0, {source("x.txt", "x")}).ok());
    EXPECT_EQ(prompter.messages.back(), "请先添加目录再导入附件!");
}

}  // namespace
}  // namespace qz::store
