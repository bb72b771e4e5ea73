#include "tree/navigation_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_prompter.h"
#include "tree/tree_editor.h"

namespace qz::tree {
namespace {

// A walk over the ring: 'p' pushes the next id (1, 2, 3, ...), 'b' goes
// back, 'f' forward. The result lists what each step gave ('-' for
// nothing, else the id), then the position and the highest position.
std::string walk(NavigationHistory& h, const std::string& steps) {
    std::string out;
    DirectoryId next = 1;
    for (char c : steps) {
        std::optional<DirectoryId> got;
        if (c == 'p') {
            h.push(next++);
            continue;
        }
        got = c == 'b' ? h.back() : h.forward();
        out += got ? std::to_string(*got) : "-";
        out += ' ';
    }
    return out + "@" + std::to_string(h.position()) + "/" + std::to_string(h.highest());
}

TEST(NavigationHistory, WalksTheRing) {
    struct Case {
        const char* what;
        std::string steps;
        const char* expected;
    };
    const std::string fiftyOne(51, 'p');
    const std::vector<Case> cases = {
        {"back before anything was pushed does nothing", "b", "- @0/0"},
        {"forward before anything was pushed does nothing", "f", "- @0/0"},
        // A in slot 1, B in slot 2: back shows A, then the unwritten slot 0
        // (the first Directory), then walks round to B.
        {"back walks round to the highest slot", "ppbbb", "1 0 2 @2/2"},
        {"forward at the newest entry walks round to slot 0", "ppf", "0 @0/2"},
        {"forward retraces back", "pppbbff", "2 1 2 3 @3/3"},
        // After going back and visiting another Directory, forward still
        // reaches the older entry above it.
        {"a detour keeps the entries above it", "pppbbpf", "2 1 3 @3/3"},
        {"after 51 visits slot 0 is reused", fiftyOne, "@0/50"},
        {"back from slot 0 after wrapping reaches slot 50", fiftyOne + "b", "50 @50/50"},
        {"and on to slot 49", fiftyOne + "bb", "50 49 @49/50"},
        {"the oldest entry was overwritten", fiftyOne + "pbb", "51 50 @50/50"},
    };
    for (const auto& c : cases) {
        NavigationHistory h;
        EXPECT_EQ(walk(h, c.steps), c.expected) << c.what;
    }
}

TEST(NavigationHistory, ResetEmptiesTheRing) {
    NavigationHistory h;
    h.push(7);
    h.push(8);
    h.reset();
    EXPECT_FALSE(h.back());
    EXPECT_EQ(h.atPosition(), 0u);
    EXPECT_EQ(h.highest(), 0);
}

// Entries follow their Directory whatever the tree's edits do to indexes.
class HistoryTargets : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<store::TreeLine> lines = {{0, "C"}, {0, "B"}, {1, "B1"}, {0, "A"}};
        std::vector<store::DirectoryRecord> records(lines.size());
        tree_.main() = *DirectoryTree::fromLines(lines, records);
        tree_.setCurrent(0);
    }
    std::string nameOf(DirectoryId id) const {
        auto i = historyTarget(tree_, id);
        return i ? tree_.node(*i)->name : "-";
    }
    DirectoryId idOf(std::size_t i) const { return tree_.main()[i].id; }

    BookTree tree_;
    TreeSettings settings_;
    test::ScriptedPrompter prompter_;
    store::ChangeState state_ = store::ChangeState::Unchanged;
    TreeEditor editor_{tree_, settings_, prompter_, state_};
};

TEST_F(HistoryTargets, FollowTheDirectoryThroughEdits) {
    const DirectoryId b1 = idOf(2), a = idOf(3);
    ASSERT_TRUE(editor_.sort(false).ok());  // A B B1 C
    EXPECT_EQ(nameOf(b1), "B1");
    EXPECT_EQ(nameOf(a), "A");
    tree_.setCurrent(0);
    ASSERT_TRUE(editor_.addtreeml(AddMode::Before, {.name = "N"}).ok());
    EXPECT_EQ(nameOf(b1), "B1");
    ASSERT_TRUE(
        editor_.move(*tree_.main().indexOf(a), *tree_.main().indexOf(b1), AttachMode::AddChild)
            .ok());
    EXPECT_EQ(nameOf(a), "A");
    // Deleted to the bin: the entry leads nowhere (it would have opened
    // whatever took its index); restored, it leads there again.
    prompter_.answer(Answer::Ok);
    ASSERT_TRUE(editor_.remove(*tree_.main().indexOf(b1)).ok());
    EXPECT_EQ(nameOf(b1), "-");
    EXPECT_EQ(nameOf(a), "-");  // it went with its parent
    ASSERT_TRUE(editor_.restore(0).ok());
    EXPECT_EQ(nameOf(b1), "B1");
}

TEST_F(HistoryTargets, UnwrittenSlotAndHiddenTree) {
    EXPECT_EQ(nameOf(0), "C");                           // the first Directory
    std::vector<TreeNode> moved = tree_.main().take(1);  // B and B1 to the hidden tree
    const DirectoryId b1 = moved[1].id;
    tree_.hidden().append(std::move(moved));
    EXPECT_EQ(historyTarget(tree_, b1), tree_.main().size() + 1);
    BookTree empty;
    EXPECT_FALSE(historyTarget(empty, 0));
}

}  // namespace
}  // namespace qz::tree
