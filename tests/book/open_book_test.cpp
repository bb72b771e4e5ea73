// Opening and saving a Book: round trips, every refusal of the checks, the
// Reader-build case, partial and in-place saves.
#include "book/open_book.h"

#include <gtest/gtest.h>

#include <thread>

#include "book/auto_save.h"
#include "book/session_items.h"
#include "common/byte_io.h"
#include "format/book_file.h"
#include "format/content_record.h"
#include "format/data_file.h"
#include "format/embedded_book.h"
#include "support/book_builder.h"
#include "tree/properties.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A fixture with a temporary folder, the sample Books from BookFixture, and a helper that corrupts
// a saved file byte by byte.
class Books : public ::testing::Test, public test::BookFixture {
  public:
    fs::path path() { return dir / "book.qzd"; }

    // Reads the file, lets `damage` change it, writes it back.
    void tamper(const fs::path& p, const std::function<void(Bytes&)>& damage) {
        std::string s = test::readFile(p);
        Bytes b(s.begin(), s.end());
        damage(b);
        test::writeFile(p, std::string(b.begin(), b.end()));
    }
};

TEST_F(Books, SaveAndReopenKeepsEveryPage) {
    auto pages = makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    EXPECT_EQ(book->state(), ChangeState::Unchanged);
    EXPECT_EQ(book->tree().main()[1].depth, 1);
    EXPECT_EQ(book->tree().main()[2].record.istxt(), 4);
    expectPages(*book, pages);

    // Saved again unchanged: the same Pages, records and tree.
    auto areaBytes = [](const fs::path& p) {
        auto opened = DataFile::open(p, DataFile::Mode::Read);
        const DataFile& f = *opened;
        auto view = *readBookStructure(f, 0, f.size());
        Bytes b(view.layout.pageArea.length);
        f.readAt(view.layout.pageArea.start, b);
        auto recs = *readDirectoryRecords(f, view.layout, view.header);
        for (const auto& r : recs) b.insert(b.end(), r.bytes().begin(), r.bytes().end());
        auto tree = *readTreeText(f, view.layout, view.header);
        b.insert(b.end(), tree.begin(), tree.end());
        return b;
    };
    Bytes first = areaBytes(path());
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    EXPECT_EQ(areaBytes(path()), first);
    expectPages(*book, pages);
}

// The save must carry a new Page, a summary, a link and a deletion made in the session. The bin's
// Page stays readable afterwards but does not reach the file.
TEST_F(Books, EditsInTheSessionReachTheNextSave) {
    auto pages = makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    // A new Page, a summary, a link, and a deleted Directory.
    Bytes added = test::textBytes(777);
    addPage(*book, "e.txt", added);
    tree::PropertiesEditor props(book->tree(), settings, prompter, book->state(), *book);
    ASSERT_TRUE(props.storeSummary(0, "\xD5\xAA\xD2\xAA").ok());
    // The link is applied to the current Directory, so Directory 3 is made current first.
    book->tree().setCurrent(3);
    prompter.answer(Answer::Yes);  // it holds a Page: linking clears it
    ASSERT_TRUE(props.applyOther({.webAddress = "http://example.org/"}).ok());
    EXPECT_EQ(book->readLinkText(3).value(), "http://example.org/");
    // A Directory without a link reads as empty text, not as an error.
    EXPECT_EQ(book->readLinkText(0).value(), "");
    tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
    ASSERT_TRUE(editor.deleteml(2).ok());  // c.pdf goes to the bin
    EXPECT_EQ(book->state(), ChangeState::Changed);
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());

    // The bin's Page is still readable in this session: restored before the
    // current Directory (d.htm, now a web address without a Page).
    ASSERT_TRUE(editor.restore(0).ok());
    // There are five entries now: the restored c.pdf at 2, then d.htm with no Page, then the added
    // Page.
    expectPages(*book, {pages[0], pages[1], pages[2], {}, added});

    // The new Book is made before the old one is released but opened only after the reset, because
    // a second opener is refused while the first one holds the file.
    auto again = makeBook();
    book.reset();
    ASSERT_TRUE(again->open(path()).ok());
    // The save happened before the restore, so the file has four entries and no c.pdf.
    expectPages(*again, {pages[0], pages[1], {}, added});
    auto loc = again->locator();
    auto summary = again->readSummary(0);
    ASSERT_TRUE(summary.ok());
    EXPECT_EQ(*summary, "\xD5\xAA\xD2\xAA");
    EXPECT_EQ(again->readSummary(1).value(), "");
    // Index 2 is now d.htm, whose link item, read with its length prefix, holds the web address.
    const auto& r2 = again->tree().main()[2].record;
    EXPECT_EQ(r2.linkType(), 2);
    auto link = readPrefixedItem(*loc.link(r2));
    ASSERT_TRUE(link.ok());
    EXPECT_EQ(std::string(link->begin(), link->end()), "http://example.org/");
}

TEST_F(Books, PagesAreReadThroughTheBookWhole_InPiecesAndFromAnotherThread) {
    auto pages = makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(book->pageSize(i).value(), pages[i].size()) << i;
        const fs::path out = dir / ("page" + std::to_string(i));
        ASSERT_TRUE(book->copyPageToFile(i, out).ok()) << i;
        EXPECT_EQ(test::readFile(out), std::string(pages[i].begin(), pages[i].end())) << i;
    }
    // A worker reads from a snapshot of the record while this thread goes on.
    const DirectoryRecord snapshot = book->tree().main()[1].record;
    Bytes read;
    std::thread worker([&] {
        (void)book->copyPage(snapshot, [&](std::span<const std::uint8_t> piece) {
            read.insert(read.end(), piece.begin(), piece.end());
            return true;
        });
    });
    // These reads run on this thread while the worker copies, exercising concurrent reads of one
    // open Book.
    for (int k = 0; k < 20; ++k) EXPECT_TRUE(book->readPage(0).ok());
    worker.join();
    EXPECT_EQ(read, pages[1]);

    // Removed, it is gone from the next save.
    ASSERT_TRUE(book->removePage(0).ok());
    // A removed Page reports size 0 at once, before any save.
    EXPECT_EQ(book->pageSize(0).value(), 0u);
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book.reset();
    auto again = makeBook();
    ASSERT_TRUE(again->open(path()).ok());
    EXPECT_TRUE(again->readPage(0).value().empty());
    EXPECT_EQ(again->readPage(1).value(), pages[1]);
}

// Each case damages a fresh copy of the saved Book. open must then fail with the case's message,
// both as the error and as the last message shown.
TEST_F(Books, EveryOpeningCheckRefusesWithItsMessage) {
    makeSavedBook(path());
    const fs::path copy = dir / "copy.qzd";
    const struct {
        const char* name;
        std::function<void(Books&, const fs::path&)> damage;
        const char* message;
    } cases[] = {
        {"unknown signature",
         [](Books& t, const fs::path& p) {
             t.rewriteHeader(p, [](BookHeader& h) { h.setSignature("!!!qzdchina9!!!"); });
         },
         msg::kBadFormat},
        {"header changed",
         [](Books& t, const fs::path& p) { t.tamper(p, [](Bytes& b) { b[60] ^= 1; }); },
         msg::kChangedHeader},
        {"data changed",
         [](Books& t, const fs::path& p) { t.tamper(p, [](Bytes& b) { b[b.size() - 300] ^= 1; }); },
         msg::kChangedBook},
        {"blocks never written",
         [](Books& t, const fs::path& p) {
             // Filling two byte ranges with 0xFF makes those blocks look as though they were never
             // written.
             t.tamper(p, [](Bytes& b) {
                 std::fill(b.begin() + 112, b.begin() + 117, 0xFF);
                 std::fill(b.begin() + 130, b.begin() + 150, 0xFF);
             });
         },
         msg::kUnwritten},
        {"newer format",
         [](Books& t, const fs::path& p) {
             t.rewriteHeader(p, [](BookHeader& h) { h.setFormatMarker(3); });
         },
         msg::kNewerVersion},
        {"larger records",
         [](Books& t, const fs::path& p) {
             t.rewriteHeader(p, [](BookHeader& h) { h.setRecordSize(300); });
         },
         msg::kNewerRecords},
        {"not a Book", [](Books&, const fs::path& p) { test::writeFile(p, "short"); },
         msg::kBadFormat},
    };
    for (const auto& c : cases) {
        fs::copy_file(path(), copy, fs::copy_options::overwrite_existing);
        c.damage(*this, copy);
        // The messages are cleared for each case so that back() is the message from this open.
        prompter.messages.clear();
        auto book = makeBook();
        auto r = book->open(copy);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
        ASSERT_FALSE(prompter.messages.empty()) << c.name;
        EXPECT_EQ(prompter.messages.back(), c.message) << c.name;
    }
}

// Opening holds the file, and a save keeps the new file held. Only destroying the first Book lets
// the second one open.
TEST_F(Books, ASecondOpenerIsRefused) {
    makeSavedBook(path());
    auto first = makeBook();
    ASSERT_TRUE(first->open(path()).ok());
    auto second = makeBook();
    auto r = second->open(path());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, msg::kAlreadyOpen);
    // Still refused after the first one saved: the new file is locked too.
    ASSERT_TRUE(first->save(path(), SaveMode::Save).ok());
    EXPECT_FALSE(second->open(path()).ok());
    first.reset();
    EXPECT_TRUE(second->open(path()).ok());
}

// A reader (the CLI's listing and reading commands) opens a Book another
// program holds for writing: it reads the Book as saved and knows it. A
// writer is refused beside it, and readers do not refuse each other.
TEST_F(Books, AReaderOpensBesideAWriterAndSaysSo) {
    makeSavedBook(path());
    auto reader = [&] {
        return std::make_unique<OpenBook>(
            BookContext{.workRoot = dir / "work", .prompter = &prompter, .readOnly = true});
    };
    auto alone = reader();
    ASSERT_TRUE(alone->open(path()).ok());
    EXPECT_FALSE(alone->besideWriter());
    auto secondReader = reader();
    ASSERT_TRUE(secondReader->open(path()).ok());
    EXPECT_FALSE(makeBook()->open(path()).ok());  // a writer waits for the readers
    alone.reset();
    secondReader.reset();

    // Once both readers are gone, a writer opens.
    auto writer = makeBook();
    ASSERT_TRUE(writer->open(path()).ok());
    const auto saved = writer->tree().main().size();
    // An unsaved edit: the writer's tree grows but the file does not.
    ASSERT_TRUE(tree::TreeEditor(writer->tree(), settings, prompter, writer->state())
                    .add(tree::AddMode::After, std::nullopt, {}));
    auto besides = reader();
    ASSERT_TRUE(besides->open(path()).ok());
    EXPECT_TRUE(besides->besideWriter());
    EXPECT_EQ(besides->tree().main().size(), saved);  // as saved, not as edited
    auto otherWriter = makeBook();
    auto r = otherWriter->open(path());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, msg::kAlreadyOpen);
}

TEST_F(Books, IncompleteSettingsBlockOpensWithAWarning) {
    auto pages = makeSavedBook(path());
    auto f = DataFile::open(path(), DataFile::Mode::ReadWrite);
    auto view = *readBookStructure(*f, 0, f->size());
    SettingsBlock b = view.settings;
    b.setBookmarkFileName("261213");
    ASSERT_TRUE(f->writeAt(view.layout.settingsBlock.start, b.written()));
    std::array<std::uint8_t, 4> sum{};
    // The checksum at offset 228 is recomputed after the edit, so the Book is not refused as
    // changed and only the settings warning remains.
    writeLE<std::uint32_t>(sum, 0, computeBookChecksum(*f, 0, f->size()));
    ASSERT_TRUE(f->writeAt(228, sum));
    f->close();
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    // There is exactly one warning, and the Book still opens with every Page.
    ASSERT_EQ(book->warnings().size(), 1u);
    EXPECT_EQ(book->warnings()[0], msg::kIncomplete);
    expectPages(*book, pages);
}

TEST_F(Books, ReaderBuildKeepsTheExecutableAndShiftsTheBook) {
    auto pages = makeSavedBook(path());
    const fs::path exe = dir / "reader";
    // The Book is appended after these 50000 bytes, which must survive unchanged.
    const Bytes program = test::randomBytes(50000, 11);
    test::writeFile(exe, std::string(program.begin(), program.end()));
    {
        auto book = makeBook();
        ASSERT_TRUE(book->open(path()).ok());
        ASSERT_TRUE(book->save(exe, SaveMode::ReaderBuild).ok());
        EXPECT_EQ(book->path(), path());  // the open Book stays where it was
    }
    std::string built = test::readFile(exe);
    EXPECT_EQ(Bytes(built.begin(), built.begin() + 50000), program);
    auto embedded = findEmbeddedBook(exe, EmbeddedKind::ReaderBook);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->start, 50000u);

    auto reader = makeBook();
    ASSERT_TRUE(reader->open(exe).ok());
    // Opening the built file finds the Book at its embedded start and reads it from there.
    EXPECT_EQ(reader->start(), 50000u);
    expectPages(*reader, pages);
    reader.reset();

    // Building again over the build replaces the Book, not the program.
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    // Saving a second time finds the embedded Book and writes over it, so the Book still starts at
    // 50000.
    ASSERT_TRUE(book->save(exe, SaveMode::ReaderBuild).ok());
    EXPECT_EQ(findEmbeddedBook(exe, EmbeddedKind::ReaderBook)->start, 50000u);
}

TEST_F(Books, UpgradeFileSignature) {
    makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    const fs::path up = dir / "up.wsj";
    ASSERT_TRUE(book->save(up, SaveMode::Upgrade).ok());
    auto f = DataFile::open(up, DataFile::Mode::Read);
    // The Upgrade save writes a signature that isVolumeSignature accepts in locations_test.
    EXPECT_EQ(readHeader(*f, 0)->signature(), "!!!qzdchina5!!@");
}

TEST_F(Books, PartialSaveWritesTheSubTree) {
    auto pages = makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    const fs::path part = dir / "part.qzd";
    // Directory 0 and its sub-tree, here Directory 1, go to the new file, with depths starting
    // again at 0.
    ASSERT_TRUE(book->savePartial(part, 0).ok());
    book.reset();
    auto sub = makeBook();
    ASSERT_TRUE(sub->open(part).ok());
    expectPages(*sub, {pages[0], pages[1]});
    EXPECT_EQ(sub->tree().main()[0].depth, 0);
    EXPECT_EQ(sub->tree().main()[1].depth, 1);
}

TEST_F(Books, InPlaceRecordUpdateKeepsTheFileValid) {
    auto pages = makeSavedBook(path());
    {
        auto book = makeBook();
        ASSERT_TRUE(book->open(path()).ok());
        // Changing a record in the tree does not by itself mark anything for the in-place update.
        book->tree().main()[2].record.setBookmarkFlag(1);
        EXPECT_FALSE(book->updateRecordsInPlace().ok());  // nothing marked as changed
        book->setBookmarksChanged(true);
        // Once bookmarks are marked changed, the records are written into the open file without a
        // full save.
        ASSERT_TRUE(book->updateRecordsInPlace().ok());
        // And the Book is still saved normally afterwards.
        ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    }
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    EXPECT_EQ(book->tree().main()[2].record.bookmarkFlag(), 1);
    expectPages(*book, pages);
}

TEST_F(Books, DataErrorAndOutsideChangesRefuseSavingOverTheBook) {
    auto pages = makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    // A data error refuses Save over the Book but not SaveAs to another path, which is how the
    // content can still be kept.
    book->setDataError(true);
    auto r = book->save(path(), SaveMode::Save);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, msg::kDataErrorSave);
    ASSERT_TRUE(book->save(dir / "other.qzd", SaveMode::SaveAs).ok());
    book.reset();

    book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    // Another program appends to the Book file.
    {
        auto f = DataFile::open(path(), DataFile::Mode::ReadWrite);
        // Three bytes appended from outside make the file differ from what was opened.
        ASSERT_TRUE(f->append(Bytes{1, 2, 3}));
    }
    prompter.messages.clear();
    // The save notices the change, refuses, shows two messages and sets the data error, so later
    // saves over the Book are refused as well.
    EXPECT_FALSE(book->save(path(), SaveMode::Save).ok());
    EXPECT_TRUE(book->dataError());
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_NE(prompter.messages[0].find("已被修改过!可能是多次打开同一文件操作!"),
              std::string::npos);
    ASSERT_TRUE(book->save(dir / "rescued.qzd", SaveMode::SaveAs).ok());
    book.reset();
    auto rescued = makeBook();
    ASSERT_TRUE(rescued->open(dir / "rescued.qzd").ok());
    expectPages(*rescued, pages);
}

TEST_F(Books, EmptyTreeReadOnlyTargetAndReadingMode) {
    auto book = makeBook();
    ASSERT_TRUE(book->createNew().ok());
    // A new Book with no Directories is refused as Empty, and no file is created.
    EXPECT_EQ(book->save(path(), SaveMode::Save).error().code, ErrorCode::Empty);
    EXPECT_FALSE(fs::exists(path()));

    addPage(*book, "a.txt", test::textBytes(10));
    test::writeFile(path(), "old");
    // With only owner read permission, an ordinary user cannot write the file.
    fs::permissions(path(), fs::perms::owner_read);
    if (::access(path().c_str(), W_OK) != 0) {  // root may write anyway
        auto r = book->save(path(), SaveMode::Save);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, msg::kReadOnlyTarget);
        EXPECT_EQ(test::readFile(path()), "old");
    }
    fs::permissions(path(), fs::perms::owner_all);
    // With write permission back, the same save replaces the old bytes.
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());

    // A browse-mode Book cannot be saved, but can be built into a reader.
    book->header().setOpenMode(OpenMode::Browse);
    ASSERT_TRUE(book->save(dir / "browse.qzd", SaveMode::SaveAs).ok());
    book.reset();
    auto reader = makeBook();
    ASSERT_TRUE(reader->open(dir / "browse.qzd").ok());
    EXPECT_TRUE(reader->readingMode());
    EXPECT_EQ(reader->save(dir / "browse.qzd", SaveMode::Save).error().code,
              ErrorCode::ReadingMode);
    // Its random work folder goes with it.
    reader.reset();
    EXPECT_TRUE(fs::is_empty(dir / "work"));
}

// Attachments written by hand into the session's attachment file must be copied into the Book's
// attachment areas. Directory 2's negative length makes its attachment drop out.
TEST_F(Books, AttachmentsAreRepackedAndBrokenOnesDropped) {
    auto pages = makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    // Three attachments in the session's attachment file: two for Directory
    // 0, one with an impossible length for Directory 2.
    const fs::path fj = book->session().file(SessionFileKind::Attachments);
    Bytes file;
    // Each stored as the program stores Attachments: a header, then the
    // content as a Content record (a save verifies it).
    std::vector<std::string> stored;
    // Appends one attachment: a 30-byte header whose first int32 is -1, then the content encoded
    // as a Content record. It returns the attachment's offset and keeps the record bytes for later
    // comparison.
    auto item = [&](const std::string& content) {
        std::uint32_t at = static_cast<std::uint32_t>(file.size());
        Bytes header(30, 0);
        writeLE<std::int32_t>(header, 0, -1);
        file.insert(file.end(), header.begin(), header.end());
        const auto record =
            encodeRecord({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
        file.insert(file.end(), record.begin(), record.end());
        stored.emplace_back(record.begin(), record.end());
        return at;
    };
    // Builds one 120-byte index entry, with the data offset at byte 0 and the length at byte 4,
    // both little-endian.
    auto entry = [](std::uint32_t at, std::int32_t length) {
        Bytes e(120, 0);
        writeLE<std::uint32_t>(e, 0, at);
        writeLE<std::int32_t>(e, 4, length);
        return e;
    };
    std::uint32_t a = item("first"), b = item("second!"), c = item("x");
    const std::uint32_t index0 = static_cast<std::uint32_t>(file.size());
    for (auto e : {entry(a, static_cast<std::int32_t>(stored[0].size())),
                   entry(b, static_cast<std::int32_t>(stored[1].size()))})
        file.insert(file.end(), e.begin(), e.end());
    const std::uint32_t index2 = static_cast<std::uint32_t>(file.size());
    // -5 is an impossible length, so this entry is dropped and Directory 2 ends with no
    // attachments.
    auto bad = entry(c, -5);
    file.insert(file.end(), bad.begin(), bad.end());
    test::writeFile(fj, std::string(file.begin(), file.end()));
    auto& r0 = book->tree().main()[0].record;
    r0.setAttachmentCount(2);
    r0.setAttachmentIndexPosition(index0);
    // Selector 1 places the index and the data in the session's attachment file.
    r0.setAttachmentSelector(1);
    auto& r2 = book->tree().main()[2].record;
    r2.setAttachmentCount(1);
    r2.setAttachmentIndexPosition(index2);
    r2.setAttachmentSelector(1);
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book.reset();

    auto f = DataFile::open(path(), DataFile::Mode::Read);
    auto view = *readBookStructure(*f, 0, f->size());
    auto records = *readDirectoryRecords(*f, view.layout, view.header);
    EXPECT_EQ(records[0].attachmentCount(), 2u);
    EXPECT_EQ(records[2].attachmentCount(), 0u);
    // Only Directory 0's two entries remain: 2 × 120 = 240 bytes of index.
    EXPECT_EQ(view.layout.attachmentIndex.length, 240u);
    std::vector<std::string> contents;
    for (int i = 0; i < 2; ++i) {
        Bytes e(120);
        ASSERT_TRUE(f->readAt(
            view.layout.attachmentIndex.start + records[0].attachmentIndexPosition() + i * 120, e));
        std::uint32_t at = readLE<std::uint32_t>(e, 0);
        std::int32_t length = readLE<std::int32_t>(e, 4);
        std::string content(static_cast<std::size_t>(length), '\0');
        // The 30-byte header is skipped, and what follows must be the Content record exactly as
        // stored.
        ASSERT_TRUE(f->readAt(view.layout.attachmentData.start + at + 30,
                              {reinterpret_cast<std::uint8_t*>(content.data()), content.size()}));
        contents.push_back(content);
    }
    EXPECT_EQ(contents, (std::vector<std::string>{stored[0], stored[1]}));
}

// Times are in milliseconds, so 2 minutes gives 2 × 60000 = 120000. tick takes whether there is
// something to save and whether a data error is set.
TEST(AutoSave, PeriodAndHoldOff) {
    AutoSaveTimer t(2);
    EXPECT_EQ(t.periodMs(), 120000);
    EXPECT_TRUE(t.tick(true, false));
    EXPECT_FALSE(t.tick(false, false));  // nothing to save
    EXPECT_FALSE(t.tick(true, true));    // data error
    // At 11000 the timer holds off and keeps that period. At 11001 it fires and returns to the
    // configured 120000.
    t.setPeriodMs(11000);                // held off by an index run
    EXPECT_FALSE(t.tick(true, false));
    EXPECT_EQ(t.periodMs(), 11000);
    t.setPeriodMs(11001);
    EXPECT_TRUE(t.tick(true, false));
    EXPECT_EQ(t.periodMs(), 120000);
    // With zero minutes, tick returns false even when there is something to save.
    t.setMinutes(0);
    EXPECT_FALSE(t.tick(true, false));
}

}  // namespace
}  // namespace qz::store
