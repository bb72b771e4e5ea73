/*
 * Tests the tree editor on a BookTree: adding, deleting to the bin and restoring, moving in three
 * attach modes, sorting, batch renaming, clearing, deleting empty Directories, hiding, jumping,
 * and the tree-text round trip. The Editing fixture builds the main tree from (depth, name) lines
 * and resets current and the change state, and shape() renders a tree so one string comparison
 * checks a whole layout. A second group attaches listeners: MirrorView rebuilds the shape from
 * change notices alone and must match the tree after every edit, and CurrentLog checks that each
 * real change of the current Directory is announced exactly once.
 */
#include "tree/tree_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "support/scripted_prompter.h"
#include "text/gbk_codec.h"

namespace qz::tree {
namespace {

std::string gbk(const char* utf8) {
    // Names are stored as GBK bytes, so Chinese literals are converted before they reach the tree.
    return text::utf8ToGbk(utf8).text;
}

class Editing : public ::testing::Test {
  protected:
    // Builds the main tree from (depth, name) pairs.
    void build(std::vector<store::TreeLine> lines) {
        std::vector<store::DirectoryRecord> records(lines.size());
        tree_.main() = *DirectoryTree::fromLines(lines, records);
        // An empty tree has no current (-1). The state is reset so a test sees only its own edits'
        // Changed flag.
        tree_.setCurrent(tree_.main().empty() ? -1 : 0);
        state_ = store::ChangeState::Unchanged;
    }
    // The tree as "name" with one '.' per level, joined by spaces.
    std::string shape(const DirectoryTree& t) const {
        std::string out;
        for (const auto& n : t.nodes()) {
            if (!out.empty()) out += ' ';
            out += std::string(static_cast<std::size_t>(n.depth), '.') + n.name;
        }
        return out;
    }
    std::string shape() const { return shape(tree_.main()); }

    BookTree tree_;
    TreeSettings settings_;
    test::ScriptedPrompter prompter_;
    store::ChangeState state_ = store::ChangeState::Unchanged;
    TreeEditor editor_{tree_, settings_, prompter_, state_};
};

TEST_F(Editing, AddInEveryMode) {
    build({});
    // Into an empty tree: a root, whatever the mode.
    ASSERT_TRUE(editor_.addtreeml(AddMode::Child, {.name = "A"}).ok());
    EXPECT_EQ(shape(), "A");
    EXPECT_EQ(state_, store::ChangeState::Changed);
    ASSERT_TRUE(editor_.addtreeml(AddMode::Child, {.name = "A1"}).ok());
    // A11 lands under A1, so each Child add makes the new Directory current.
    ASSERT_TRUE(editor_.addtreeml(AddMode::Child, {.name = "A11"}).ok());
    tree_.setCurrent(1);  // A1
    // After places A2 behind A1's whole sub-tree, at A1's depth, and A2 becomes current at index
    // 3.
    ASSERT_TRUE(editor_.addtreeml(AddMode::After, {.name = "A2"}).ok());
    EXPECT_EQ(shape(), "A .A1 ..A11 .A2");
    EXPECT_EQ(tree_.current(), 3);
    tree_.setCurrent(0);
    // Before inserts at the current index, so Z takes index 0 and stays current there.
    ASSERT_TRUE(editor_.addtreeml(AddMode::Before, {.name = "Z"}).ok());
    EXPECT_EQ(shape(), "Z A .A1 ..A11 .A2");
    EXPECT_EQ(tree_.current(), 0);
    // An unnamed Directory is numbered after the count.
    ASSERT_TRUE(editor_.addtreeml(AddMode::After, {.editorText = "   "}).ok());
    EXPECT_EQ(text::gbkToUtf8(tree_.main()[5].name).text, "目录6");
    // A Page file names the Directory and chooses its kind.
    ASSERT_TRUE(editor_.addtreeml(AddMode::After, {.source = "/x/报告.PDF"}).ok());
    EXPECT_EQ(text::gbkToUtf8(tree_.main()[6].name).text, "报告");
    EXPECT_EQ(tree_.main()[6].record.istxt(), 4);
}

TEST_F(Editing, LimitAndReadingMode) {
    build({{0, "a"}, {0, "b"}});
    editor_.setLimit(2);
    // With the limit at 2 and two Directories present, the third is refused and one message is
    // shown.
    auto r = editor_.addtreeml(AddMode::After, {.name = "c"});
    ASSERT_FALSE(r.ok());
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0], "已达到最大目录数，2\n另新建一文件吧!");

    settings_.readingMode = true;
    // In reading mode, rename and delete fail with ReadingMode and leave the tree as built.
    EXPECT_EQ(editor_.rename(0, "x").error().code, ErrorCode::ReadingMode);
    EXPECT_EQ(editor_.deleteml(0).error().code, ErrorCode::ReadingMode);
    EXPECT_EQ(shape(), "a b");
}

TEST_F(Editing, DeleteMovesToTheBinAndFollowsTheCurrentIndexRule) {
    const struct {
        long current;
        std::size_t deleted;
        long expected;
    } cases[] = {
        {3, 10, 10},  // o - n <= 1: the Directory now at the deleted place
        {10, 3, 9},   // o - n > 1: o - 1, the same Directory as before
        {4, 3, 3},
        {11, 11, 10},  // the last one: the tree selects the new last
    };
    // Twelve top-level Directories named by their index, so the bin's one entry names what was
    // deleted. For current 4 and deleted 3, 4 - 3 = 1 takes the first rule and gives 3, which is
    // also where the old 4 now sits.
    for (const auto& c : cases) {
        std::vector<store::TreeLine> lines;
        for (int i = 0; i < 12; ++i) lines.push_back({0, std::to_string(i)});
        build(lines);
        tree_.bin().clear();
        tree_.setCurrent(c.current);
        ASSERT_TRUE(editor_.deleteml(c.deleted).ok());
        EXPECT_EQ(tree_.current(), c.expected) << c.current << " " << c.deleted;
        EXPECT_EQ(tree_.bin().size(), 1u);
        EXPECT_EQ(tree_.bin()[0].name, std::to_string(c.deleted));
    }
}

TEST_F(Editing, DeleteTakesTheSubTreeAndRestoreGoesBeforeTheCurrent) {
    build({{0, "a"}, {1, "a1"}, {2, "a11"}, {0, "b"}, {0, "c"}});
    ASSERT_TRUE(editor_.deleteml(1).ok());
    EXPECT_EQ(shape(), "a b c");
    EXPECT_EQ(shape(tree_.bin()), "a1 .a11");
    tree_.setCurrent(2);  // c
    // Restored before c at index 2, a1 and its child take c's place, and current 2 now points at
    // a1.
    ASSERT_TRUE(editor_.restore(0).ok());
    EXPECT_EQ(shape(), "a b a1 .a11 c");
    EXPECT_EQ(tree_.current(), 2);
    EXPECT_TRUE(tree_.bin().empty());
}

TEST_F(Editing, MultiSelectionDeletesEveryMarkedInTreeOrder) {
    build({{0, "a"}, {1, "a1"}, {0, "b"}, {0, "c"}, {0, "d"}});
    tree_.setCurrent(0);
    tree_.ctrlClick(3);
    tree_.ctrlClick(1);  // inside a: goes with it
    // With marks present, every marked Directory goes to the bin in tree order. a1 moves once,
    // inside a, and marking ends.
    ASSERT_TRUE(editor_.deleteml(0).ok());
    EXPECT_EQ(shape(), "b d");
    EXPECT_EQ(shape(tree_.bin()), "a .a1 c");
    EXPECT_FALSE(tree_.multiSelecting());
}

TEST_F(Editing, MoveInTheThreeAttachModes) {
    const struct {
        std::size_t node, target;
        AttachMode mode;
        const char* expected;
    } cases[] = {
        {3, 0, AttachMode::AddChild, "a .a1 ..a11 .b c"},
        {3, 0, AttachMode::Insert, "b a .a1 ..a11 c"},
        {0, 4, AttachMode::Insert, "b a .a1 ..a11 c"},
        {0, 0, AttachMode::Add, "b c a .a1 ..a11"},
        {1, 4, AttachMode::AddChild, "a b c .a1 ..a11"},
        {2, 0, AttachMode::Add, "a .a1 b c a11"},
    };
    // Starting indexes: a 0, a1 1, a11 2, b 3, c 4. AddChild appends after the target's existing
    // children, and Insert puts the moved sub-tree before the target. Add with a top-level target
    // sends it to the end of the top level, even when the target is the Directory itself or its
    // ancestor.
    for (const auto& c : cases) {
        build({{0, "a"}, {1, "a1"}, {2, "a11"}, {0, "b"}, {0, "c"}});
        ASSERT_TRUE(editor_.Treemove(c.node, c.target, c.mode).ok());
        EXPECT_EQ(shape(), c.expected) << c.node << "->" << c.target;
    }
}

TEST_F(Editing, MovingIntoItsOwnSubTreeIsRefused) {
    build({{0, "a"}, {1, "a1"}, {2, "a11"}, {0, "b"}});
    for (AttachMode m : {AttachMode::AddChild, AttachMode::Insert}) {
        // Index 2 is a11, inside a's own sub-tree, so both modes fail with Descendant.
        auto r = editor_.Treemove(0, 2, m);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, ErrorCode::Descendant);
    }
    // Moving onto itself succeeds as a no-op: the shape and the Unchanged state stay as they were.
    EXPECT_TRUE(editor_.Treemove(0, 0, AttachMode::AddChild).ok());  // on itself: nothing
    EXPECT_EQ(shape(), "a .a1 ..a11 b");
    EXPECT_EQ(state_, store::ChangeState::Unchanged);
}

TEST_F(Editing, SortEveryLevel) {
    build({{0, gbk("张")},
           {1, "b"},
           {1, "A"},
           {0, gbk("阿")},
           {0, "Zeta"},
           {0, "alpha"},
           {0, "ALPHA"}});
    // Every level is sorted, including 张's children A and b. alpha stays before ALPHA because
    // equal names keep their input order.
    ASSERT_TRUE(editor_.sort(false).ok());
    // Letters before Chinese by pinyin; case ignored, equal names keep order.
    std::vector<std::string> names;
    for (const auto& n : tree_.main().nodes()) names.push_back(text::gbkToUtf8(n.name).text);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "ALPHA", "Zeta", "阿", "张", "A", "b"}));
    // true gives the descending order at every level: b before A under 张, and Chinese before
    // letters. alpha still precedes ALPHA, since equal names keep their order.
    ASSERT_TRUE(editor_.sort(true).ok());
    names.clear();
    for (const auto& n : tree_.main().nodes()) names.push_back(text::gbkToUtf8(n.name).text);
    EXPECT_EQ(names, (std::vector<std::string>{"张", "b", "A", "阿", "Zeta", "alpha", "ALPHA"}));
}

TEST_F(Editing, TheCurrentDirectoryStaysCurrentThroughASort) {
    build({{0, "c"}, {0, "b"}, {1, "b2"}, {1, "b1"}, {0, "a"}});
    tree_.setCurrent(2);  // b2
    ASSERT_TRUE(editor_.sort(false).ok());
    EXPECT_EQ(shape(), "a b .b1 .b2 c");
    // b2 moves from index 2 to 3, and current follows it there.
    EXPECT_EQ(tree_.main()[static_cast<std::size_t>(tree_.current())].name, "b2");
}

TEST_F(Editing, BatchRename) {
    build({{0, gbk("旧名一")}, {0, "keep"}, {0, gbk("旧旧")}, {0, "x"}});
    tree_.setCurrent(0);
    tree_.ctrlClick(2);
    tree_.ctrlClick(3);
    // Current a plus ctrl-clicks marks indexes 0, 2 and 3. Numbering starts at 8 and is padded to
    // 3 digits, so the three names are 008, 009 and 010 after the prefix; keep is left alone.
    BatchRename numbered{.prefix = gbk("第"), .start = "8", .digits = "3"};
    ASSERT_TRUE(editor_.batchRename(numbered).ok());
    std::vector<std::string> names;
    for (const auto& n : tree_.main().nodes()) names.push_back(text::gbkToUtf8(n.name).text);
    EXPECT_EQ(names, (std::vector<std::string>{"第008", "keep", "第009", "第010"}));

    build({{0, gbk("旧名一")}, {0, gbk("旧旧")}});
    tree_.setCurrent(0);
    tree_.ctrlClick(1);
    // The found text is removed wherever it occurs, so the second name loses both occurrences and
    // becomes empty. A start that is not a number is written back into the struct as "1".
    BatchRename replacing{.start = "x", .digits = "0", .find = gbk("旧")};
    ASSERT_TRUE(editor_.batchRename(replacing).ok());
    EXPECT_EQ(replacing.start, "1");  // not a number: shown as 1
    EXPECT_EQ(text::gbkToUtf8(tree_.main()[0].name).text, "名一");
    EXPECT_EQ(tree_.main()[1].name, "");
}

TEST_F(Editing, ClearingKeepsNamesKindsAndLinkTypes) {
    build({{0, "a"}, {1, "a1"}, {0, "b"}});
    for (std::size_t i = 0; i < 3; ++i) {
        auto& r = tree_.main()[i].record;
        r.setFt(5);
        r.setFlen(100);
        r.setIstxt(4);
        r.setLinkType(1);
        r.setSummaryLength(9);
        r.setIsv(0);
    }
    prompter_.answer(Answer::Cancel);
    // Cancel refuses and leaves the Page in place.
    EXPECT_FALSE(editor_.clearContents(0).ok());
    EXPECT_EQ(tree_.main()[0].record.flen(), 100u);
    prompter_.answer(Answer::Ok);
    // Clearing a also clears its child a1 but not b. Content lengths go to 0 and isv to 1, while
    // names, kinds and link types are kept.
    ASSERT_TRUE(editor_.clearContents(0).ok());
    for (std::size_t i : {0u, 1u}) {
        const auto& r = tree_.main()[i].record;
        EXPECT_EQ(r.flen(), 0u);
        EXPECT_EQ(r.ft(), 0u);
        EXPECT_EQ(r.summaryLength(), 0u);
        EXPECT_EQ(r.isv(), 1);
        EXPECT_EQ(r.istxt(), 4);
        EXPECT_EQ(r.linkType(), 1);
    }
    EXPECT_EQ(tree_.main()[2].record.flen(), 100u);
    EXPECT_EQ(tree_.main()[0].name, "a");
}

TEST_F(Editing, DeleteEmptyCascadesToParents) {
    build({{0, "a"}, {1, "a1"}, {2, "a11"}, {0, "b"}, {1, "b1"}, {0, "c"}});
    tree_.main()[4].record.setFlen(10);  // b1 has a Page
    // a11 is empty, then a1 and a become empty in turn, and c is empty, which makes 4. b has no
    // Page itself but stays, because its child b1 has one.
    auto removed = editor_.deleteEmpty();
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(*removed, 4u);
    EXPECT_EQ(shape(), "b .b1");
    EXPECT_EQ(tree_.bin().size(), 4u);
}

TEST_F(Editing, HideJumpAndCount) {
    build({{0, "a"}, {1, "a1"}, {0, "b"}});
    // Hiding level 2 stores icon 36, and level 0 restores icon 0.
    ASSERT_TRUE(editor_.setHidden(2, 2).ok());
    EXPECT_EQ(tree_.main()[2].record.icon(), 36);
    ASSERT_TRUE(editor_.setHidden(2, 0).ok());
    EXPECT_EQ(tree_.main()[2].record.icon(), 0);
    // jump takes a one-based number: "2" gives index 1. A number past the 3 Directories, or text
    // that is not a number, gives none.
    EXPECT_EQ(editor_.jump("2"), 1u);
    EXPECT_FALSE(editor_.jump("4"));
    EXPECT_FALSE(editor_.jump("x"));
    EXPECT_EQ(editor_.countsText(0),
              "目录总数：3\r\n当前目录的子目录数：1\r\n当前目录前面的目录数：0");

    // Opening in reading mode moves hidden Directories to the hidden tree,
    // addressed after the main tree.
    tree_.main()[0].record.setHidden(1);
    tree_.moveHiddenOut();
    EXPECT_EQ(shape(), "b");
    EXPECT_EQ(shape(tree_.hidden()), "a .a1");
    // The main tree now holds only b, so hidden index 1 (a1) is addressed as 1 + 1 = 2.
    EXPECT_EQ(tree_.node(2)->name, "a1");
}

TEST_F(Editing, TreeTextRoundTrip) {
    build({{0, gbk("第一章")}, {1, "a\tb"}, {2, "x"}, {0, "y"}});
    auto lines = tree_.main().treeLines();
    auto parsed = store::parseTreeText(store::writeTreeText(lines));
    ASSERT_TRUE(parsed.ok());
    // The records are passed back unchanged, since the text carries only depths and names.
    auto again = DirectoryTree::fromLines(*parsed, tree_.main().records());
    ASSERT_TRUE(again.ok());
    // A tab that slipped into a name reaches the text as a blank.
    EXPECT_EQ(shape(*again), gbk("第一章") + " .a b ..x y");
}

}  // namespace
}  // namespace qz::tree

namespace qz::tree {
namespace {

// A view's copy of a tree's shape, kept only from the notices: after every
// edit it must equal the tree itself.
class MirrorView : public TreeListener {
  public:
    // Only the main tree and the bin are mirrored, and both are captured when the listener is
    // built.
    explicit MirrorView(BookTree& t) : t_(t) {
        rebuild(TreePart::Main);
        rebuild(TreePart::Bin);
    }
    // Removals and moves are applied before the change, because their rows refer to the tree as it
    // is before the edit. A removed sub-tree's map entries stay behind but cannot be reached from
    // the root.
    void aboutToChange(const TreeChange& c) override {
        auto& kids = children_[c.part];
        if (c.kind == TreeChange::Kind::Removed) {
            auto& list = kids[c.at.parent];
            ASSERT_LE(c.at.row + c.count, list.size());
            list.erase(list.begin() + static_cast<long>(c.at.row),
                       list.begin() + static_cast<long>(c.at.row + c.count));
        } else if (c.kind == TreeChange::Kind::Moved) {
            auto& from = kids[c.at.parent];
            ASSERT_LT(c.at.row, from.size());
            const DirectoryId id = from[c.at.row];
            from.erase(from.begin() + static_cast<long>(c.at.row));
            std::size_t row = c.to.row;
            // The moved row is erased first, so a later target row in the same parent shifts down
            // by one: a move from row 1 to row 4 inserts at row 3. The moved id keeps its own
            // child list, so its sub-tree follows it.
            if (c.to.parent == c.at.parent && row > c.at.row) --row;
            auto& to = kids[c.to.parent];
            ASSERT_LE(row, to.size());
            to.insert(to.begin() + static_cast<long>(row), id);
        }
    }
    void changed(const TreeChange& c) override {
        // A relaid part, as after a sort, is rebuilt whole from the tree.
        if (c.kind == TreeChange::Kind::Relaid) return rebuild(c.part);
        if (c.kind != TreeChange::Kind::Inserted) return;
        // The new rows' identities and sub-trees come from the tree itself.
        const DirectoryTree& d = t_.part(c.part);
        // Inserts are applied after the change, because only then does the tree hold the new ids.
        // Each inserted row's sub-tree is copied from the tree too.
        std::vector<DirectoryId> actual = childIds(d, c.at.parent);
        auto& list = children_[c.part][c.at.parent];
        ASSERT_LE(c.at.row, list.size());
        for (std::size_t k = 0; k < c.count; ++k) {
            const DirectoryId id = actual.at(c.at.row + k);
            list.insert(list.begin() + static_cast<long>(c.at.row + k), id);
            copySubtree(c.part, d, id);
        }
    }
    // The shape as the mirror has it, and as the tree has it.
    std::string mirrored(TreePart p) { return render(children_[p], 0); }
    std::string actual(TreePart p) {
        std::map<DirectoryId, std::vector<DirectoryId>> kids;
        const DirectoryTree& d = t_.part(p);
        // Top-level Directories have parent 0, which is why rendering starts from id 0.
        for (std::size_t i = 0; i < d.size(); ++i) kids[d.place(i).parent].push_back(d[i].id);
        return render(kids, 0);
    }

  private:
    static std::vector<DirectoryId> childIds(const DirectoryTree& d, DirectoryId parent) {
        std::vector<DirectoryId> out;
        for (std::size_t i = 0; i < d.size(); ++i)
            if (d.place(i).parent == parent) out.push_back(d[i].id);
        return out;
    }
    void copySubtree(TreePart p, const DirectoryTree& d, DirectoryId id) {
        auto kids = childIds(d, id);
        children_[p][id] = kids;
        for (DirectoryId k : kids) copySubtree(p, d, k);
    }
    void rebuild(TreePart p) {
        children_[p].clear();
        const DirectoryTree& d = t_.part(p);
        for (std::size_t i = 0; i < d.size(); ++i)
            children_[p][d.place(i).parent].push_back(d[i].id);
    }
    // Each id renders as "(" followed by its id, its children's renderings and ")"; for example
    // "(1(2))(3)" is 1 holding 2, followed by 3.
    std::string render(std::map<DirectoryId, std::vector<DirectoryId>>& kids, DirectoryId at) {
        std::string out;
        for (DirectoryId k : kids[at]) out += "(" + std::to_string(k) + render(kids, k) + ")";
        return out;
    }

    BookTree& t_;
    // For each part, maps a parent id to its children's ids in row order.
    std::map<TreePart, std::map<DirectoryId, std::vector<DirectoryId>>> children_;
};

class Notices : public Editing {
  protected:
    void expectMirrored(const char* after) {
        EXPECT_EQ(view_->mirrored(TreePart::Main), view_->actual(TreePart::Main)) << after;
        EXPECT_EQ(view_->mirrored(TreePart::Bin), view_->actual(TreePart::Bin)) << after;
    }
    // Created after build() in each test, so the view starts from the built tree.
    std::unique_ptr<MirrorView> view_;
};

TEST_F(Notices, AViewFollowsEveryEditFromTheNoticesAlone) {
    build({{0, "a"}, {1, "a1"}, {2, "a11"}, {1, "a2"}, {0, "b"}, {1, "b1"}, {0, "c"}});
    view_ = std::make_unique<MirrorView>(tree_);
    tree_.addListener(view_.get());
    const struct {
        const char* what;
        std::function<Status()> edit;
    } steps[] = {
        {"add after a1",
         [&] {
             // add returns the new index; a failure becomes a status so every step fits one
             // signature.
             return editor_.add(AddMode::After, 1, {.name = "n1"}).ok()
                        ? Status(Ok{})
                        : Status(makeError(ErrorCode::Refused));
         }},
        {"add child of b",
         [&] {
             return editor_.add(AddMode::Child, 5, {.name = "n2"}).ok()
                        ? Status(Ok{})
                        : Status(makeError(ErrorCode::Refused));
         }},
        {"add before a",
         [&] {
             return editor_.add(AddMode::Before, 0, {.name = "n3"}).ok()
                        ? Status(Ok{})
                        : Status(makeError(ErrorCode::Refused));
         }},
        {"move a2 under b, after its children",
         [&] { return editor_.Treemove(5, 6, AttachMode::AddChild); }},
        {"move a into c", [&] { return editor_.Treemove(1, 9, AttachMode::AddChild); }},
        {"move b1 before n3", [&] { return editor_.Treemove(2, 0, AttachMode::Insert); }},
        {"move n3 to the end", [&] { return editor_.Treemove(1, 0, AttachMode::Add); }},
        {"move within its parent", [&] { return editor_.Treemove(0, 2, AttachMode::Insert); }},
        {"delete a sub-tree", [&] { return editor_.deleteml(3); }},
        {"delete a leaf", [&] { return editor_.deleteml(0); }},
        {"restore before 1", [&] { return editor_.restore(0, 1); }},
        {"rename", [&] { return editor_.rename(0, "x"); }},
        {"sort", [&] { return editor_.sort(false); }},
        {"delete empty",
         [&] {
             return editor_.deleteEmpty().ok() ? Status(Ok{})
                                               : Status(makeError(ErrorCode::Empty, ""));
         }},
        {"restore all", [&] { return editor_.restoreAll(); }},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(step.edit().ok()) << step.what;
        expectMirrored(step.what);
    }
    // Detached before the fixture destroys view_.
    tree_.removeListener(view_.get());
}

TEST_F(Notices, MarksStayOnTheirDirectoriesThroughDeletesAndMoves) {
    build({{0, "empty1"}, {0, "keep"}, {1, "m1"}, {0, "empty2"}, {0, "m2"}, {0, "x"}});
    // Setting a length makes these not empty. Only empty1 and empty2 stay empty.
    for (auto i : {2u, 4u, 5u}) tree_.main()[i].record.setFlen(10);  // not empty
    tree_.main()[1].record.setFlen(10);
    tree_.setCurrent(2);
    // Current m1 plus a ctrl-click on m2 marks both.
    tree_.ctrlClick(4);  // marks m1 and m2
    auto gone = editor_.deleteEmpty();
    ASSERT_TRUE(gone.ok());
    EXPECT_EQ(*gone, 2u);
    // After the two deletes, x sits at index 3. The batch rename below still finds m1 and m2 under
    // their new indexes, so the marks followed the Directories.
    ASSERT_TRUE(editor_.Treemove(3, 0, AttachMode::Insert).ok());  // x to the front
    EXPECT_EQ(shape(), "x keep .m1 m2");
    BatchRename wanted{.prefix = "R"};
    ASSERT_TRUE(editor_.batchRename(wanted).ok());
    EXPECT_EQ(shape(), "x keep .R1 R2");
}

// Every notice of the current Directory, with the tree's current index as
// the listener saw it after the change.
class CurrentLog : public TreeListener {
  public:
    explicit CurrentLog(const BookTree& t) : t_(t) {}
    void changed(const TreeChange& c) override {
        if (c.kind == TreeChange::Kind::CurrentChanged)
            seen.push_back({c.part, c.node, t_.current()});
    }
    struct Seen {
        TreePart part;
        DirectoryId node;
        long current;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;

  private:
    const BookTree& t_;
};

TEST_F(Notices, TheCurrentDirectoryIsAnnouncedOncePerRealChange) {
    build({{0, "a"}, {1, "a1"}, {0, "b"}});
    std::vector<store::DirectoryRecord> records(1);
    // The hidden h is addressed after the three main Directories, at index 3.
    tree_.hidden() = *DirectoryTree::fromLines({{0, "h"}}, records);
    CurrentLog log(tree_);
    tree_.addListener(&log);
    const DirectoryId a1 = tree_.main()[1].id, h = tree_.hidden()[0].id;
    using Seen = CurrentLog::Seen;
    const struct {
        long set;
        std::vector<Seen> expected;  // the notices of this one call
    } steps[] = {
        {0, {}},  // already current
        {1, {{TreePart::Main, a1, 1}}},
        {1, {}},
        {3, {{TreePart::Hidden, h, 3}}},  // absolute: the hidden tree follows the main one
        {-1, {{TreePart::Main, 0, -1}}},
        {-1, {}},
    };
    for (const auto& step : steps) {
        log.seen.clear();
        // Setting the index that is already current sends no notice. -1 announces the main part
        // with node 0.
        tree_.setCurrent(step.set);
        EXPECT_EQ(log.seen, step.expected) << "set " << step.set;
        EXPECT_EQ(tree_.current(), step.set);
    }
    // An edit that makes its Directory current announces it once.
    log.seen.clear();
    auto added = editor_.add(AddMode::After, 2, {.name = "n"});
    ASSERT_TRUE(added.ok());
    ASSERT_EQ(log.seen.size(), 1u);
    // Only the final current is announced, with its id and the index add returned.
    EXPECT_EQ(log.seen[0].node, tree_.main()[*added].id);
    EXPECT_EQ(log.seen[0].current, static_cast<long>(*added));
    tree_.removeListener(&log);
}

}  // namespace
}  // namespace qz::tree
