/*
 * Tests the Directory properties editor, link-target lookup and navigation steps, and the location
 * trail that finds a Directory's mirrored folder and its run program. The fixture builds a
 * four-Directory tree (a, a/a1, a/a1/a11, b) over a fresh session folder. The editor appends link
 * and summary text through that folder's item writer, so a test can read a stored item back from
 * the position and length kept in the record. Each editor test calls an apply method, then checks
 * record fields, the change state and what the scripted prompter was asked or shown.
 */
#include "tree/properties.h"

#include <gtest/gtest.h>

#include "book/session_items.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"
#include "tree/link_target.h"
#include "tree/location_trail.h"

namespace qz::tree {
namespace {

namespace fs = std::filesystem;

class Properties : public ::testing::Test {
  protected:
    // Default records throughout; current is set to a (index 0), so each apply acts on a and, for
    // sub-tree options, on a1 and a11, unless a test marks others or moves current.
    void SetUp() override {
        std::vector<store::TreeLine> lines = {{0, "a"}, {1, "a1"}, {2, "a11"}, {0, "b"}};
        tree_.main() = *DirectoryTree::fromLines(lines, std::vector<store::DirectoryRecord>(4));
        tree_.setCurrent(0);
    }
    // Members initialise in declaration order, and each one here uses those above it: session_
    // needs dir_'s path, items_ needs session_, and editor_ needs all of them.
    test::TempDir dir_;
    store::SessionFiles session_ = *store::SessionFiles::create(dir_.path());
    BookTree tree_;
    TreeSettings settings_;
    test::ScriptedPrompter prompter_;
    store::ChangeState state_ = store::ChangeState::Unchanged;
    store::SessionItemWriter items_{session_};
    PropertiesEditor editor_{tree_, settings_, prompter_, state_, items_};
};

TEST_F(Properties, IconsForTheSubTreeOrTheMarked) {
    settings_.selectedIcon = 1;
    // With includeSubtree the icon reaches a, a1 and a11 but never b. The stored value is not the
    // panel's number: choosing 11 stores 22. A selectedIcon of 0 wins over the setting's 1.
    ASSERT_TRUE(editor_.applyIcons({.icon = 11, .selectedIcon = 0, .includeSubtree = true}).ok());
    for (std::size_t i : {0u, 1u, 2u}) EXPECT_EQ(tree_.main()[i].record.icon(), 22);
    EXPECT_EQ(tree_.main()[3].record.icon(), 0);
    EXPECT_EQ(tree_.main()[0].record.selectedIcon(), 0);  // "初始": follows the icon
    EXPECT_EQ(state_, store::ChangeState::Changed);

    tree_.ctrlClick(3);  // marks 0 and 3
    // Once marks exist they replace the sub-tree as the target: a and b change, while a1 keeps the
    // 22 from the first call. sameAsIcon copies the stored icon, 6 for a chosen 4, into
    // selectedIcon.
    ASSERT_TRUE(editor_.applyIcons({.icon = 4, .sameAsIcon = true}).ok());
    EXPECT_EQ(tree_.main()[0].record.icon(), 6);
    EXPECT_EQ(tree_.main()[3].record.icon(), 6);
    EXPECT_EQ(tree_.main()[3].record.selectedIcon(), 6);
    EXPECT_EQ(tree_.main()[1].record.icon(), 22);
}

TEST_F(Properties, PageTurnAndPdf) {
    // The mode follows modeSubtree down to a11 at index 2, but the auto-paging choice is stored
    // inverted as noAutoPaging = 1 on the current a only, so a1 still reads 0.
    ASSERT_TRUE(editor_.applyPageTurn({.mode = 2, .modeSubtree = true, .autoPaging = false}).ok());
    EXPECT_EQ(tree_.main()[2].record.pageTurnMode(), 2);
    EXPECT_EQ(tree_.main()[0].record.noAutoPaging(), 1);
    EXPECT_EQ(tree_.main()[1].record.noAutoPaging(), 0);
    ASSERT_TRUE(editor_.applyPdf({.layout = 3, .password = "pw"}).ok());
    EXPECT_EQ(tree_.main()[0].record.pdfLayout(), 3);
    EXPECT_EQ(tree_.main()[0].record.pdfPassword(), "pw");
}

TEST_F(Properties, LinkingAsksRefusesAndStoresTheTarget) {
    // A reference, so every later read sees what the editor wrote into a's record.
    auto& r = tree_.main()[0].record;
    // A 500-byte Page must make linking ask before the Page is dropped.
    r.setFlen(500);
    r.setFt(1);

    // No refuses the link: a keeps its Page, and exactly one question was asked.
    prompter_.answer(Answer::No);
    EXPECT_FALSE(editor_.applyOther({.linkFile = "/docs/a.pdf"}).ok());
    EXPECT_EQ(r.flen(), 500u);
    ASSERT_EQ(prompter_.questions.size(), 1u);

    prompter_.answer(Answer::Yes);
    // After Yes, the Page length drops to 0, and a pdf file gives kind 4 and link type 1.
    ASSERT_TRUE(editor_.applyOther({.linkFile = "/docs/a.pdf"}).ok());
    EXPECT_EQ(r.linkType(), 1);
    EXPECT_EQ(r.flen(), 0u);
    EXPECT_EQ(r.istxt(), 4);
    EXPECT_EQ(r.linkSelector(), 1);
    // lks() holds the offset plus one, so subtracting 1 gives the item's offset in the links file,
    // and linkLength() is its stored size.
    store::ItemLocation where{
        std::make_shared<const std::filesystem::path>(session_.file(store::SessionFileKind::Links)),
        static_cast<std::uint64_t>(r.lks() - 1), r.linkLength()};
    auto stored = store::readPrefixedItem(where);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(std::string(stored->begin(), stored->end()), "/docs/a.pdf");

    // The panel opened again shows the link; its 确定 keeps it as it is.
    const auto lks = r.lks();
    const auto asked = prompter_.questions.size();
    // When the shown link equals the file, nothing is written again: lks stays the same and no new
    // question is asked.
    ASSERT_TRUE(editor_.applyOther({.linkFile = "/docs/a.pdf", .linkShown = "/docs/a.pdf"}).ok());
    EXPECT_EQ(r.linkType(), 1);
    EXPECT_EQ(r.lks(), lks);
    EXPECT_EQ(prompter_.questions.size(), asked);

    // A web address on a linked outside file is refused.
    auto refused = editor_.applyOther({.webAddress = "http://example.org"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(prompter_.messages.back(), "已经是外部链接文件，不能设置链接，新建一空目录后再设置!");

    tree_.setCurrent(3);
    // b has no linked file, so a web address is accepted and gives link type 2.
    ASSERT_TRUE(editor_.applyOther({.webAddress = "http://example.org"}).ok());
    EXPECT_EQ(tree_.main()[3].record.linkType(), 2);
    // Empty input takes b's link away, bringing its link type back to 0.
    ASSERT_TRUE(editor_.applyOther({}).ok());
    EXPECT_EQ(tree_.main()[3].record.linkType(), 0);
}

TEST_F(Properties, SummaryAndInfo) {
    // The blanks around the text are trimmed. As the first summary in the file it gets position 1,
    // that is offset 0 plus one.
    ASSERT_TRUE(editor_.storeSummary(1, "  \xD5\xAA\xD2\xAA  ").ok());  // 摘要
    const auto& r = tree_.main()[1].record;
    EXPECT_EQ(r.summarySelector(), 1);
    EXPECT_EQ(r.summaryPosition(), 1u);
    store::ItemLocation where{std::make_shared<const std::filesystem::path>(
                                  session_.file(store::SessionFileKind::Summaries)),
                              r.summaryPosition() - 1u, r.summaryLength()};
    auto text = store::readPrefixedItem(where);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(std::string(text->begin(), text->end()), "\xD5\xAA\xD2\xAA");
    // Blank-only text stores no summary: the length becomes 0.
    ASSERT_TRUE(editor_.storeSummary(1, "   ").ok());
    EXPECT_EQ(r.summaryLength(), 0u);

    tree_.main()[0].record.setFlen(1536);
    // 1536 bytes (1.5 KB) shows as 2KB, with the exact byte count after it.
    EXPECT_EQ(editor_.info(0).size, "2KB(1536字节)");

    // With no Directories left, a summary is refused with a message instead of being stored.
    tree_.main().clear();
    EXPECT_FALSE(editor_.storeSummary(0, "x").ok());
    EXPECT_EQ(prompter_.messages.back(), "请先新建目录!");
}

TEST(LinkTarget, ByIdThenByName) {
    BookTree t;
    std::vector<store::DirectoryRecord> records(3);
    records[0].setDirectoryId("{11111111-2222-3333-4444-555555555555}");
    records[1].setDirectoryId("{AAAAAAAA-2222-3333-4444-555555555555}");
    t.main() =
        *DirectoryTree::fromLines({{0, "Intro"}, {0, "\xB5\xDA\xB6\xFE\xD5\xC2"}, {0, "Last"}},
                                  records);  // 第二章
    const struct {
        const char* target;
        std::optional<std::size_t> index;
    } cases[] = {
        {"{aaaaaaaa-2222-3333-4444-555555555555}", 1},  // the whole ID, any case
        {"11111111-2222-3333-4444-555555555555", 0},    // 36 characters inside one
        {"  LAST ", 2},                                 // a name, trimmed, case ignored
        {"\xB5\xDA\xB6\xFE\xD5\xC2", 1},
        {"file://intro", 0},  // what follows "//"
        {"nothing", std::nullopt},
    };
    // Index 2 has no ID, so a target can reach it only by name. An ID match is tried before names,
    // so the lower-case whole ID finds index 1.
    for (const auto& c : cases) EXPECT_EQ(findLinkTarget(t, c.target), c.index) << c.target;
}

// The navigation commands of links, from the shown Directory or the one
// selected; home is the Book's home Directory.
TEST(LinkTarget, NavigationCommands) {
    BookTree t;
    // A, A/a1, A/a2, B
    t.main() = *DirectoryTree::fromLines({{0, "A"}, {1, "a1"}, {1, "a2"}, {0, "B"}},
                                         std::vector<store::DirectoryRecord>(4));
    using C = LinkStep;
    const struct {
        C step;
        // current and selected are absolute indexes, and home is the index of the Book's home
        // Directory. An empty to means the step has no target.
        long current, selected, home;
        std::optional<std::size_t> to;
    } cases[] = {
        {C::Previous, 2, 2, 0, 1},
        {C::Previous, 0, 0, 0, std::nullopt},  // nothing before the first
        {C::Next, 2, 2, 0, 3},
        {C::Next, 3, 3, 0, std::nullopt},  // nothing after the last
        {C::Home, 2, 2, 3, 3},
        {C::Parent, 2, 2, 0, 0},
        {C::Parent, 3, 3, 1, 1},  // a top-level Directory: the home Directory
        {C::ParentOnly, 3, 3, 1, std::nullopt},
        {C::ParentOnly, 1, 1, 3, 0},
        {C::SelectedParent, 3, 2, 3, 0},  // the selected Directory counts
        {C::SelectedParent, 1, 3, 0, std::nullopt},
        {C::SelectedFirstChild, 3, 0, 3, 1},
        {C::SelectedFirstChild, 0, 1, 3, std::nullopt},  // no children
        {C::Previous, 4, 4, 0, std::nullopt},            // a hidden Directory
    };
    // Index 4 lies past the four-Directory main tree, where hidden Directories are addressed, so
    // Previous from there finds nothing.
    for (const auto& c : cases)
        EXPECT_EQ(stepTarget(t, c.step, c.current, c.selected, c.home), c.to)
            << static_cast<int>(c.step) << " from " << c.current;
}

TEST(LocationTrail, AncestorsAndRunProgram) {
    std::vector<store::TreeLine> lines;
    // Six Directories, each one level deeper than the one before: n0 down to n5.
    for (int d = 0; d < 6; ++d) lines.push_back({d, "n" + std::to_string(d)});
    auto tree = *DirectoryTree::fromLines(lines, std::vector<store::DirectoryRecord>(6));
    test::TempDir book;
    auto trail = gettreeml(tree, 5, true, book.path());
    // With true, the trail lists indexes 1 to 5, the chain below n0 down to n5. With false, it
    // lists only the Directory itself.
    EXPECT_EQ(trail.items, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(trail.runProgram);
    EXPECT_EQ(gettreeml(tree, 5, false, book.path()).items, (std::vector<std::size_t>{5}));

    // "file.txt" in the mirrored folder names the program.
    fs::path mirror = book.path() / "data" / "n0" / "n1";
    fs::create_directories(mirror / "bin");
    // The first line uses a backslash separator and CRLF, and is resolved relative to the mirrored
    // folder.
    test::writeFile(mirror / "file.txt", "bin\\tool.sh\r\n");
    test::writeFile(mirror / "bin" / "tool.sh", "#!/bin/sh\n");
    EXPECT_EQ(runProgramFor(tree, 1, book.path()), mirror / "bin" / "tool.sh");

    // A first line that climbs out of the Book's folder is ignored.
    test::writeFile(mirror / "file.txt", "..\\..\\..\\..\\outside.sh\r\n");
    EXPECT_FALSE(runProgramFor(tree, 1, book.path()));

    // Without "file.txt": the Directory's name + ".exe".
    fs::remove(mirror / "file.txt");
    test::writeFile(mirror / "N1.EXE", "x");
    // The file is N1.EXE and the name is n1, so the fallback lookup ignores letter case.
    EXPECT_EQ(runProgramFor(tree, 1, book.path()), mirror / "N1.EXE");
}

TEST(LocationTrail, StoringTheRunProgram) {
    auto tree = *DirectoryTree::fromLines({{0, "\xB5\xDA\xD2\xBB"}, {1, "tools"}},  // 第一
                                          std::vector<store::DirectoryRecord>(2));
    test::TempDir book;
    // Here the mirrored folder sits directly under the Book's folder, named by the UTF-8 form of
    // the stored name.
    const fs::path mirror = book.path() / "第一" / "tools";  // names as the system shows them
    fs::create_directories(mirror / "bin");
    test::writeFile(mirror / "bin" / "run.sh", "#!/bin/sh\n");
    test::writeFile(book.path() / "outside.sh", "#!/bin/sh\n");

    // A program outside the Directory's folder is refused; one inside is
    // named in "file.txt" and found again.
    EXPECT_FALSE(storeRunProgram(tree, 1, book.path(), book.path() / "outside.sh").ok());
    EXPECT_FALSE(fs::exists(mirror / "file.txt"));
    auto stored = storeRunProgram(tree, 1, book.path(), mirror / "bin" / "run.sh");
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    // The stored line is the program's path relative to the mirrored folder, with a backslash and
    // CRLF, the same form runProgramFor reads.
    EXPECT_EQ(test::readFile(*stored), "bin\\run.sh\r\n");
    EXPECT_EQ(runProgramFor(tree, 1, book.path()), mirror / "bin" / "run.sh");
}

}  // namespace
}  // namespace qz::tree
