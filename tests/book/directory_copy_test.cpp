/*
 * Tests copying a Directory sub-tree to a file and pasting it back into the same Book. The fixture
 * wraps three helpers around an open Book: a tree editor, a summary writer and a reader for a
 * Directory's single attachment. Each test runs the same sequence: copyDirectories writes the
 * copy, storeCopied turns it into nodes, and the editor pastes them at an index. The checks look
 * at the pasted Directories' names, depths, Pages, summaries, attachments and ids, both before and
 * after a save and reopen, and also cover refusal at the Directory limit or in reading mode.
 */
#include "book/directory_copy.h"

#include <gtest/gtest.h>

#include "book/attachments.h"
#include "support/book_builder.h"
#include "tree/properties.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;

class DirectoryCopyTest : public ::testing::Test, public test::BookFixture {
  protected:
    fs::path path() const { return dir / "book.qzd"; }
    tree::TreeEditor editor(OpenBook& b) {
        return tree::TreeEditor(b.tree(), settings, prompter, b.state());
    }
    Status summary(OpenBook& b, std::size_t i, std::string_view text) {
        // Directory i is made current before the properties editor is built over the tree, so the
        // summary goes to the same Directory that is current.
        b.tree().setCurrent(static_cast<long>(i));
        tree::PropertiesEditor props(b.tree(), settings, prompter, b.state(), b);
        return props.storeSummary(i, text);
    }
    std::string attachment(OpenBook& b, std::size_t i) {
        Attachments a(b, prompter);
        auto list = a.list(i);
        EXPECT_TRUE(list.ok());
        // Returns "(none)" when listing fails or the count is not exactly one, so the caller's
        // comparison fails instead of indexing an empty list.
        if (!list.ok() || list->size() != 1) return "(none)";
        const fs::path out = dir / "out.bin";
        // Clears the previous extract so a stale out.bin cannot satisfy the comparison.
        fs::remove(out);
        EXPECT_TRUE(a.extract(i, (*list)[0], out).ok());
        return test::readFile(out);
    }
};

// The copy is what the Directories held when copied: a save in between
// (every item moves into the new Book file) and a later edit of the
// original change nothing of what is pasted, and the pasted Directories
// keep their items through the next save.
TEST_F(DirectoryCopyTest, APastedSubTreeCarriesEveryItemThroughSaves) {
    auto pages = makeSavedBook(path());  // a (with child b), c, d
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    ASSERT_TRUE(summary(*book, 0, "原来的摘要").ok());
    const fs::path att = dir / "att.txt";
    test::writeFile(att, "attached bytes");
    ASSERT_TRUE(Attachments(*book, prompter).import(1, {att}).ok());

    // Copying Directory 0 takes a together with its child b, which gives the two entries asserted
    // below.
    auto copied = copyDirectories(*book, 0, dir / "copyqzfile.da");
    ASSERT_TRUE(copied.ok()) << copied.error().message;
    ASSERT_EQ(copied->size(), 2u);
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    ASSERT_TRUE(summary(*book, 0, "后来改的").ok());

    auto nodes = storeCopied(*book, *copied);
    ASSERT_TRUE(nodes.ok()) << nodes.error().message;
    // Index 2 is c's position, so the tree becomes a, b, a', b', c, d: 4 + 2 = 6 entries, with the
    // copy of a at 2 and the copy of b at 3.
    auto at = editor(*book).paste(std::move(*nodes), 2);  // before c
    ASSERT_TRUE(at.ok());
    EXPECT_EQ(*at, 2u);
    EXPECT_EQ(book->tree().current(), 2);

    auto check = [&](OpenBook& b) {
        const auto& m = b.tree().main();
        ASSERT_EQ(m.size(), 6u);
        EXPECT_EQ(m[2].name, m[0].name);
        EXPECT_EQ(m[2].depth, 0);
        EXPECT_EQ(m[3].name, m[1].name);
        EXPECT_EQ(m[3].depth, 1);
        test::BookFixture::expectPages(
            b, {pages[0], pages[1], pages[0], pages[1], pages[2], pages[3]});
        // The copy of a kept the summary it had when copied, while the original now has the later
        // edit.
        EXPECT_EQ(*b.readSummary(2), "原来的摘要");
        EXPECT_EQ(*b.readSummary(0), "后来改的");
        EXPECT_EQ(attachment(b, 3), "attached bytes");
        EXPECT_EQ(attachment(b, 1), "attached bytes");
        // The pasted Directories get ids distinct from their originals.
        EXPECT_NE(m[2].record.directoryId(), m[0].record.directoryId());
        EXPECT_NE(m[3].record.directoryId(), m[1].record.directoryId());
    };
    // The same check runs on the live Book and, after a save, on a freshly opened one.
    check(*book);
    ASSERT_TRUE(book->save(path(), SaveMode::Save).ok());
    book.reset();
    auto again = makeBook();
    ASSERT_TRUE(again->open(path()).ok());
    check(*again);
}

TEST_F(DirectoryCopyTest, APasteThatWouldReachTheLimitOrChangeAReadOnlyBookIsRefused) {
    makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    auto copied = copyDirectories(*book, 0, dir / "copyqzfile.da");
    ASSERT_TRUE(copied.ok());
    auto nodes = *storeCopied(*book, *copied);

    auto full = editor(*book);
    full.setLimit(6);  // 4 + 2 must stay below it
    EXPECT_FALSE(full.paste(nodes, 0).ok());
    EXPECT_EQ(prompter.messages.back(), "目录数相加超过最大目录数6,添加失败！");
    EXPECT_EQ(book->tree().main().size(), 4u);
    // With 7, the sum 6 stays below the limit and the paste succeeds, so the tree now holds 6.
    full.setLimit(7);
    EXPECT_TRUE(full.paste(nodes, 0).ok());

    // Reading mode refuses the paste, and the size is still the 6 left by the previous paste.
    settings.readingMode = true;
    EXPECT_FALSE(editor(*book).paste(nodes, 0).ok());
    EXPECT_EQ(book->tree().main().size(), 6u);
}

}  // namespace
}  // namespace qz::store
