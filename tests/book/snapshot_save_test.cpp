// A save written on another thread while the Book is edited: the new file
// holds what the Book was when the save began, the open Book keeps every
// edit made meanwhile and reads every item.
#include <thread>

#include <gtest/gtest.h>

#include "book/pending_save.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class SnapshotSave : public ::testing::Test, public test::BookFixture {
  protected:
    void SetUp() override {
        pages = makeSavedBook(path());
        book = makeBook();
        ASSERT_TRUE(book->open(path()).ok());
        names = namesOf(*book);
    }
    fs::path path() const { return dir / "book.qzd"; }
    static std::vector<std::string> namesOf(const OpenBook& b) {
        std::vector<std::string> out;
        for (const auto& n : b.tree().main().nodes()) out.push_back(n.name);
        return out;
    }
    static Bytes pageOf(const OpenBook& b, const DirectoryRecord& r) {
        Bytes out;
        auto size = b.copyPage(r, [&](std::span<const std::uint8_t> p) {
            out.insert(out.end(), p.begin(), p.end());
            return true;
        });
        EXPECT_TRUE(size.ok()) << (size ? "" : size.error().message);
        return out;
    }
    // A second OpenBook on a copy of the saved file (the first holds it).
    std::unique_ptr<OpenBook> reopenCopy(const std::string& name) {
        const fs::path copy = dir / name;
        fs::copy_file(path(), copy, fs::copy_options::overwrite_existing);
        auto b = makeBook();
        EXPECT_TRUE(b->open(copy).ok());
        return b;
    }
    tree::TreeEditor editor() {
        return tree::TreeEditor(book->tree(), settings, prompter, book->state());
    }
    // A summary written for main-tree Directory `index`.
    void writeSummary(std::size_t index, std::string_view text) {
        auto item = book->append(tree::ItemWriter::Item::Summary,
                                 {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        ASSERT_TRUE(item.ok());
        auto& r = book->tree().main()[index].record;
        r.setSummaryPosition(item->position);
        r.setSummaryLength(item->length);
        r.setSummarySelector(1);
        book->state().mark();
    }

    std::vector<Bytes> pages;  // a.txt, b.jpg (a child of a), c.pdf, d.htm
    std::vector<std::string> names;
    std::unique_ptr<OpenBook> book;
};

// The edits a user makes while the save runs: every kind of change that
// touches the items' places.
struct Edits {
    Bytes newPage = test::randomBytes(30000, 41);
    std::string rich = "{\\rtf1 edited while saving}";
    std::string summary = "a summary written meanwhile";
};

TEST_F(SnapshotSave, EditsMadeWhileTheSaveWritesAreKept) {
    auto pending = book->prepareSave(path(), SaveMode::Save);
    ASSERT_TRUE(pending.ok()) << pending.error().message;
    EXPECT_TRUE(book->saving());

    Status written = Ok{};
    std::thread writer([&] { written = (*pending)->write(nullptr); });
    Edits e;
    {
        // A Page file imported and adopted by Directory 2 (c.pdf).
        const fs::path file = dir / "new.jpg";
        test::writeFile(file, std::string(e.newPage.begin(), e.newPage.end()));
        auto page = book->appendPageFile(file);
        ASSERT_TRUE(page.ok());
        ASSERT_TRUE(book->adoptPage(2, *page).ok());
        // A rich-text Page for Directory 3 (d.htm).
        RichTextPage rich;
        rich.content = e.rich;
        rich.text = "edited";
        ASSERT_TRUE(book->storeRichTextPage(3, rich).ok());
        // Directory 0 renamed, with a summary; a copy of Directory 1 added
        // at the end (it points at the same items); Directory 1 deleted.
        ASSERT_TRUE(editor().rename(0, "renamed").ok());
        writeSummary(0, e.summary);
        auto added = editor().add(tree::AddMode::After, 3, {.name = "copy"});
        ASSERT_TRUE(added.ok());
        book->tree().main()[*added].record = book->tree().main()[1].record;
        ASSERT_TRUE(editor().remove(1).ok());
    }
    writer.join();
    ASSERT_TRUE(written.ok()) << written.error().message;
    // The held file is not rewritten while the save runs.
    EXPECT_EQ(book->changePassword(BookPassword::Open, "", "x", "x").error().code, ErrorCode::Busy);
    ASSERT_TRUE((*pending)->finish().ok());
    EXPECT_FALSE(book->saving());
    EXPECT_NE(book->state(), ChangeState::Unchanged);

    // The saved file holds exactly the snapshot.
    {
        auto saved = reopenCopy("snapshot.qzd");
        expectPages(*saved, pages);
        EXPECT_EQ(namesOf(*saved), names);
        EXPECT_EQ(*saved->readSummary(0), "");
    }
    // The open Book holds every edit and reads every item, through the new
    // file where they moved there.
    auto check = [&](const OpenBook& b, bool withBin) {
        ASSERT_EQ(b.tree().main().size(), 4u);
        EXPECT_EQ(b.tree().main()[0].name, "renamed");
        EXPECT_TRUE(pageOf(b, b.tree().main()[0].record) == pages[0]);
        EXPECT_EQ(*b.readSummary(0), e.summary);
        EXPECT_TRUE(pageOf(b, b.tree().main()[1].record) == e.newPage);
        const Bytes rich(e.rich.begin(), e.rich.end());
        EXPECT_TRUE(pageOf(b, b.tree().main()[2].record) == rich);
        EXPECT_TRUE(pageOf(b, b.tree().main()[3].record) == pages[1]);  // the copy
        if (withBin) {
            ASSERT_EQ(b.tree().bin().size(), 1u);
            EXPECT_TRUE(pageOf(b, b.tree().bin()[0].record) == pages[1]);
        }
    };
    check(*book, true);

    // A second save writes every edit.
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    EXPECT_EQ(book->state(), ChangeState::Unchanged);
    check(*book, true);
    auto again = reopenCopy("again.qzd");
    check(*again, false);
}

TEST_F(SnapshotSave, WithoutEditsTheBookIsUnchangedAfterwards) {
    auto pending = book->prepareSave(path(), SaveMode::Save);
    ASSERT_TRUE(pending.ok());
    std::thread writer([&] { ASSERT_TRUE((*pending)->write(nullptr).ok()); });
    writer.join();
    ASSERT_TRUE((*pending)->finish().ok());
    EXPECT_EQ(book->state(), ChangeState::Unchanged);
    expectPages(*book, pages);
    EXPECT_TRUE(book->needsRecordUpdate() == false);
}

// Calls that would replace or rewrite the held file wait for the save.
TEST_F(SnapshotSave, TheHeldFileStaysWhileASaveIsPending) {
    auto pending = book->prepareSave(dir / "other.qzd", SaveMode::SaveAs);
    ASSERT_TRUE(pending.ok());
    EXPECT_EQ(book->save(path(), SaveMode::Save).error().code, ErrorCode::Busy);
    EXPECT_EQ(book->prepareSave(path(), SaveMode::Save).error().code, ErrorCode::Busy);
    EXPECT_EQ(book->open(path()).error().code, ErrorCode::Busy);
    EXPECT_EQ(book->createNew().error().code, ErrorCode::Busy);
    EXPECT_EQ(book->savePartial(dir / "part.qzd", 0).error().code, ErrorCode::Busy);
    pending->reset();  // given up before writing: nothing written, nothing held
    EXPECT_FALSE(book->saving());
    EXPECT_FALSE(fs::exists(dir / "other.qzd"));
    EXPECT_TRUE(book->save(path(), SaveMode::Save).ok());
}

// A Book closed while its save is written adopts nothing; its file stays.
TEST_F(SnapshotSave, ABookClosedMeanwhileAdoptsNothing) {
    auto pending = book->prepareSave(dir / "other.qzd", SaveMode::SaveAs);
    ASSERT_TRUE(pending.ok());
    std::thread writer([&] { EXPECT_TRUE((*pending)->write(nullptr).ok()); });
    writer.join();
    book->close();
    EXPECT_EQ((*pending)->finish().error().code, ErrorCode::State);
    EXPECT_FALSE(fs::exists(dir / "other.qzd"));
    EXPECT_FALSE(book->isOpen());
}

// A write that fails leaves the Book as it was, with the edits made meanwhile.
TEST_F(SnapshotSave, AFailedWriteKeepsTheEditsMeanwhile) {
    const fs::path folder = dir / "gone";
    fs::create_directories(folder);
    auto pending = book->prepareSave(folder / "book.qzd", SaveMode::SaveAs);
    ASSERT_TRUE(pending.ok());
    fs::remove_all(folder);  // the temporary file cannot be made
    ASSERT_TRUE(editor().rename(2, "meanwhile").ok());
    EXPECT_FALSE((*pending)->write(nullptr).ok());
    EXPECT_FALSE((*pending)->finish().ok());
    EXPECT_EQ(book->tree().main()[2].name, "meanwhile");
    expectPages(*book, pages);
    EXPECT_EQ(book->path(), path());
}

}  // namespace
}  // namespace qz::store
