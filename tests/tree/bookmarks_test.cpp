// Bookmarks hold their Directories by identity; their file round-trips,
// old files translate, and a damaged file is kept aside.
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "text/atomic_file.h"
#include "tree/bookmarks.h"

namespace qz::tree {
namespace {

namespace fs = std::filesystem;

// Gives the node's record a GUID string, which is what Bookmarks writes out when it stores the
// node.
TreeNode node(const char* name, const char* guid, int depth = 0) {
    TreeNode n;
    n.depth = depth;
    n.name = name;
    n.record.setDirectoryId(guid);
    return n;
}

// a, b (child c), d
BookTree sample() {
    // Main-tree indexes: a 0, b 1, c 2, d 3. The second append passes b and c together, and c's
    // depth 1 makes it b's child.
    BookTree t;
    t.main().append({node("a", "G-A")});
    t.main().append({node("b", "G-B"), node("c", "G-C", 1)});
    t.main().append({node("d", "G-D")});
    return t;
}

// Maps each held id back to its current name through Bookmarks::indexOf, writing "?" for an id
// with no main-tree place. This shows where the marks point after the tree changes.
std::vector<std::string> namesOf(const BookTree& t, const std::vector<DirectoryId>& ids) {
    std::vector<std::string> out;
    for (DirectoryId id : ids) {
        auto i = Bookmarks::indexOf(t, id);
        out.push_back(i ? t.node(*i)->name : "?");
    }
    return out;
}

TEST(Bookmarks, FollowTheirDirectoryThroughInsertsMovesAndDeletes) {
    BookTree t = sample();
    Bookmarks marks;
    ASSERT_TRUE(marks.addDirectory(t, 3));  // d
    ASSERT_TRUE(marks.addDirectory(t, 2));  // c
    EXPECT_FALSE(marks.addDirectory(t, 3)) << "the same Directory twice gives one bookmark";
    // The sample has four nodes, so index 9 names nothing and is refused.
    EXPECT_FALSE(marks.addDirectory(t, 9));
    // An in-page mark is keyed by the node id and carries its place text. The flag checked next
    // was set by addDirectory(t, 3).
    marks.addInPage(t.main()[3].id, "caret 5");
    EXPECT_EQ(t.main()[3].record.bookmarkFlag(), 1);

    // A Directory inserted before them, then the first one moved to the end.
    t.main().put(0, 0, {node("new", "G-N")});
    auto moved = t.main().take(1);  // a
    t.main().append(std::move(moved));
    EXPECT_EQ(namesOf(t, marks.directories()), (std::vector<std::string>{"d", "c"}));
    EXPECT_EQ(*Bookmarks::indexOf(t, marks.inPage()[0].directory), 3u);

    // In the bin the mark stays but shows nowhere; it is stored by GUID.
    auto binned = t.main().take(*t.main().indexOf(marks.directories()[0]));
    t.bin().append(std::move(binned));
    EXPECT_FALSE(Bookmarks::indexOf(t, marks.directories()[0]));
    const StoredMarks stored = marks.stored(t);
    EXPECT_EQ(stored.directories, (std::vector<std::string>{"G-D", "G-C"}));
    EXPECT_EQ(stored.inPage, (std::vector<StoredMarks::Place>{{"G-D", "caret 5"}}));

    // Removing list position 0 clears the flag on d's record even though d now sits in the bin.
    // Position 5 is beyond the two-mark list and is refused.
    ASSERT_TRUE(marks.removeDirectory(t, 0));
    EXPECT_EQ(t.bin()[0].record.bookmarkFlag(), 0) << "the flag goes with the bookmark";
    EXPECT_FALSE(marks.removeDirectory(t, 5));
}

// Without a stored list, marks come from the flags in tree order. With a list, its order wins,
// while the unknown G-X and the repeated G-C are dropped, and each record's flag is rewritten to
// match. An empty listed set clears every flag.
TEST(Bookmarks, LoadTakesTheFlagsOrTheStoredList) {
    const struct {
        const char* what;
        StoredMarks stored;
        std::vector<std::string> expected;
        std::vector<int> flags;  // of a, b, c, d afterwards
    } cases[] = {
        {"no file: the Book's flags in tree order", {}, {"b", "d"}, {0, 1, 0, 1}},
        {"a list: its order, the flags follow",
         {.listed = true, .directories = {"G-C", "G-X", "G-A", "G-C"}},
         {"c", "a"},
         {1, 0, 1, 0}},
        {"an empty list: none, whatever the Book says", {.listed = true}, {}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BookTree t = sample();
        t.main()[1].record.setBookmarkFlag(1);
        t.main()[3].record.setBookmarkFlag(1);
        Bookmarks marks;
        marks.load(t, c.stored);
        EXPECT_EQ(namesOf(t, marks.directories()), c.expected);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(t.main()[i].record.bookmarkFlag(), c.flags[i]) << i;
    }
}

TEST(Bookmarks, DirectoriesWithoutGuidAreNamedByIndex) {
    // With its GUID empty, b is stored by its main-tree index as "#1", and load resolves that name
    // back to the same node id.
    BookTree t = sample();
    t.main()[1].record.setDirectoryId("");
    Bookmarks marks;
    marks.addInPage(t.main()[1].id, "x");
    const StoredMarks stored = marks.stored(t);
    ASSERT_EQ(stored.inPage.size(), 1u);
    EXPECT_EQ(stored.inPage[0].directory, "#1");
    Bookmarks again;
    again.load(t, stored);
    ASSERT_EQ(again.inPage().size(), 1u);
    EXPECT_EQ(again.inPage()[0].directory, t.main()[1].id);
}

TEST(MarksFile, RoundTripsAndRefusesWhatItDidNotWrite) {
    const StoredMarks marks{
        .listed = true,
        .directories = {"{ABC-1}", "#4"},
        .inPage = {{"{ABC-1}", "两行\n文字 with \\ and \r"}, {"#4", ""}, {"{ABC-1}", "17"}}};
    // The text form must carry line breaks, backslashes and carriage returns inside a place
    // through unchanged.
    auto back = decodeMarks(encodeMarks(marks));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, marks);

    // Refused in turn: empty text, an unknown header version, an unknown record letter, a D line
    // with no name, a P line ending after its name, an unknown escape, a trailing backslash and
    // four binary bytes.
    for (const char* bad : {"", "qzdoc-marks 2\n", "qzdoc-marks 1\nX G\n", "qzdoc-marks 1\nD \n",
                            "qzdoc-marks 1\nP G\n", "qzdoc-marks 1\nP G a\\q\n",
                            "qzdoc-marks 1\nP G a\\\n", "\x04\0\0\0"}) {
        EXPECT_FALSE(decodeMarks(std::string_view(bad))) << bad;
    }
}

TEST(MarksFile, OldFilesTranslateToStoredNames) {
    BookTree t = sample();
    // N = 3: indexes 3, 1 and one beyond the tree.
    const std::string bytes("\x03\0\0\0\x03\0\0\0\x01\0\0\0\x63\0\0\0", 16);
    auto dirs = decodeOldDirectoryBookmarks(bytes);
    ASSERT_TRUE(dirs);
    EXPECT_EQ(*dirs, (std::vector<long>{3, 1, 99}));
    // A buffer holding fewer indexes than its count promises is refused, and so is the all-0xFF
    // one.
    EXPECT_FALSE(decodeOldDirectoryBookmarks(std::string("\x05\0\0\0\x01\0\0\0", 8)));
    EXPECT_FALSE(decodeOldDirectoryBookmarks(std::string("\xff\xff\xff\xff", 4)));

    // "书签" in GBK.
    auto pages =
        decodeOldInPageBookmarks("selected \xca\xe9\xc7\xa9\r\n\r\n42\r\n", "2\r\n0\r\n3\r\n");
    ASSERT_TRUE(pages) << pages.error().message;
    ASSERT_EQ(pages->size(), 3u);
    EXPECT_EQ((*pages)[0].place, "selected 书签");
    EXPECT_FALSE(decodeOldInPageBookmarks("a\nb\n", "1\n"));
    EXPECT_FALSE(decodeOldInPageBookmarks("a\n", "one\n"));

    // marksFromOldFiles turns indexes into GUIDs and drops 99, which names no node. It marks the
    // result as listed, so load will use its order rather than the flags.
    const StoredMarks m = marksFromOldFiles(t, *dirs, *pages);
    EXPECT_TRUE(m.listed);
    EXPECT_EQ(m.directories, (std::vector<std::string>{"G-D", "G-B"}));
    EXPECT_EQ(m.inPage, (std::vector<StoredMarks::Place>{
                            {"G-C", "selected 书签"}, {"G-A", ""}, {"G-D", "42"}}));
}

TEST(MarksFile, NamesComeFromTheBookIdConfined) {
    const struct {
        const char* id;
        const char* name;
    } cases[] = {
        {"261214042440", "261214042440"},
        {"", ""},
        {"../../etc/passwd", "x2394ec381a844e7a0531185a89e120d7"},
        {".hidden", "x2e68696464656e"},
        {"x41", "x783431"},  // never the hex form of "A"
        {"a/b", "x612f62"},
    };
    // An id of plain characters is used as it is. One starting with a dot, holding a slash or
    // starting with x becomes x followed by the hex of each byte, so "x41" cannot pass for an
    // encoded id.
    for (const auto& c : cases) EXPECT_EQ(perUserFileName(c.id), c.name) << c.id;
}

TEST(MarksFile, DamagedFileIsKeptAsideNeverDeleted) {
    test::TempDir dir;
    const fs::path file = dir / "m.marks";
    // A missing file loads as empty marks, not as an error.
    auto none = loadMarksFile(file);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    const StoredMarks marks{.listed = true, .directories = {"G"}};
    ASSERT_TRUE(saveMarksFile(file, marks));
    auto back = loadMarksFile(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, marks);

    // Each damaged load reports an error and renames the file aside instead of deleting it. The
    // second copy gets the suffix .damaged2, so the first is not overwritten.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(text::writeFileAtomically(file, "garbage " + std::to_string(round)));
        auto damaged = loadMarksFile(file);
        ASSERT_FALSE(damaged);
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(text::readWholeFile(dir / "m.marks.damaged"), "garbage 0");
    EXPECT_EQ(text::readWholeFile(dir / "m.marks.damaged2"), "garbage 1");

    ASSERT_TRUE(saveMarksFile(file, marks));
    // Saving an empty set removes the file.
    ASSERT_TRUE(saveMarksFile(file, {}));
    EXPECT_FALSE(fs::exists(file)) << "no marks at all: no file";
}

}  // namespace
}  // namespace qz::tree
