/*
 * Checks that DirectoryTreeModel mirrors a Book's main tree or its bin through TreeEditor edits,
 * both in a fixed sequence and in random ones, while Qt's QAbstractItemModelTester watches the
 * model's signals. The Trees fixture builds the core tree from depth and name lines and wires an
 * editor to it. The two shapeOf overloads turn a core tree and a model into the same dotted
 * string, so any mismatch shows as a string difference. Other cases cover the icon given to
 * picture Pages, silence on a new current Directory, a view's expansion and selection across
 * edits, drop zones, and the bin dialog's buttons.
 */
#include <QAbstractItemModelTester>
#include <QPushButton>
#include <QtTest>

#include <random>

#include "app/dialogs/bin_dialog.h"
#include "app/directory_tree_view.h"
#include "app/models/directory_tree_model.h"
#include "app/models/tree_icons.h"
#include "support/scripted_prompter.h"
#include "tree/tree_editor.h"

using namespace qz;
using app::DirectoryTreeModel;

namespace {

// A Book's tree with an editor, as the window has them.
struct Trees {
    tree::BookTree tree;
    tree::TreeSettings settings;
    test::ScriptedPrompter prompter;
    store::ChangeState state = store::ChangeState::Unchanged;
    // Members are built in declaration order, so the editor must come after the tree, settings,
    // prompter and state that it takes by reference.
    tree::TreeEditor editor{tree, settings, prompter, state};

    // Each line is a depth and a name; every Directory gets a default DirectoryRecord.
    explicit Trees(std::vector<store::TreeLine> lines) {
        std::vector<store::DirectoryRecord> records(lines.size());
        // The result of fromLines is dereferenced unchecked, so the lines must describe a tree it
        // accepts.
        tree.main() = *tree::DirectoryTree::fromLines(lines, records);
        // The first Directory becomes current, or -1 when there is none.
        tree.setCurrent(tree.main().empty() ? -1 : 0);
        editor.setLimit(1000000);
    }
    // Returns the main-tree index of the first Directory with this name, or -1. Edits shift
    // indexes, so callers look a name up again after each edit rather than keep the number.
    long at(const char* name) const {
        for (std::size_t i = 0; i < tree.main().size(); ++i)
            if (tree.main()[i].name == name) return static_cast<long>(i);
        return -1;
    }
};

// The tree as "name" with one '.' per level, joined by spaces.
QString shapeOf(const tree::DirectoryTree& t) {
    // Directories at depths 0 and 1 named a and a1 give "a .a1"; an empty tree gives an empty
    // string.
    QStringList out;
    for (const auto& n : t.nodes())
        out << QString(n.depth, QLatin1Char('.')) + QString::fromStdString(n.name);
    return out.join(QLatin1Char(' '));
}
// Depth-first, parent before children, column 0 only, using each row's display text; this yields
// the same string as the core overload for a faithful model.
void walk(const QAbstractItemModel& m, const QModelIndex& parent, int depth, QStringList& out) {
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        out << QString(depth, QLatin1Char('.')) + i.data().toString();
        walk(m, i, depth + 1, out);
    }
}
QString shapeOf(const QAbstractItemModel& m) {
    QStringList out;
    // The invalid index is the model's root, so the walk starts at the top level.
    walk(m, {}, 0, out);
    return out.join(QLatin1Char(' '));
}

}  // namespace

// Each private slot is run by QtTest as a separate case.
class DirectoryTreeModelTest : public QObject {
    Q_OBJECT
  private slots:
    // Every picture Page wears the picture icon, PNG and TIFF as JPEG and
    // GIF do; other Pages keep theirs.
    void picturesWearThePictureIcon() {
        Trees t({{0, "jpg"}, {0, "gif"}, {0, "png"}, {0, "tif"}, {0, "rtf"}});
        // Kinds written into the records of the five rows in order; the first four rows must share
        // an icon and the last must not.
        const std::uint8_t kinds[] = {11, 12, 27, 15, 0};
        for (std::size_t i = 0; i < std::size(kinds); ++i)
            t.tree.main()[i].record.setIstxt(kinds[i]);
        app::TreeIcons icons;
        DirectoryTreeModel model(t.tree, tree::TreePart::Main, &icons);
        // The icon is rendered at 16 pixels into an image so that two icons compare by their
        // pixels.
        auto face = [&](int row) {
            return model.index(row, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
        };
        QCOMPARE(face(1), face(0));
        QCOMPARE(face(2), face(0));
        QCOMPARE(face(3), face(0));
        QVERIFY(face(4) != face(0));
    }
    // Every kind of edit, checked by Qt's model tester, leaves the model
    // with the core's shape, and each row knows its core index.
    void followsEveryEdit() {
        // Three top-level Directories; a has a1 and a2, a2 has a21, and c has c1.
        Trees t({{0, "a"}, {1, "a1"}, {1, "a2"}, {2, "a21"}, {0, "b"}, {0, "c"}, {1, "c1"}});
        // No TreeIcons are given; this case looks only at names and structure.
        DirectoryTreeModel model(t.tree, tree::TreePart::Main, nullptr);
        DirectoryTreeModel bin(t.tree, tree::TreePart::Bin, nullptr);
        // The tester checks every change the model reports and fails the QtTest case on any broken
        // rule.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester binTester(&bin,
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The edits run in this order and each relies on what the earlier ones left: "move to the
        // end" moves n0, made by "add before the first", and "restore" takes from the bin that
        // "delete a sub-tree" filled.
        const std::vector<std::pair<const char*, std::function<void()>>> edits = {
            {"add after",
             [&] { (void)t.editor.add(tree::AddMode::After, t.at("a1"), {.name = "n1"}); }},
            {"add child",
             [&] { (void)t.editor.add(tree::AddMode::Child, t.at("c1"), {.name = "n2"}); }},
            {"add before the first",
             [&] { (void)t.editor.add(tree::AddMode::Before, 0, {.name = "n0"}); }},
            {"delete a sub-tree",
             [&] { (void)t.editor.remove(static_cast<std::size_t>(t.at("a2"))); }},
            {"move into another",
             [&] {
                 (void)t.editor.move(static_cast<std::size_t>(t.at("b")),
                                     static_cast<std::size_t>(t.at("c1")),
                                     tree::AttachMode::AddChild);
             }},
            {"move before",
             [&] {
                 (void)t.editor.move(static_cast<std::size_t>(t.at("c")),
                                     static_cast<std::size_t>(t.at("a")), tree::AttachMode::Insert);
             }},
            {"move to the end",
             [&] {
                 (void)t.editor.move(static_cast<std::size_t>(t.at("n0")), 0,
                                     tree::AttachMode::Add);
             }},
            {"move down among siblings",
             [&] {
                 (void)t.editor.move(static_cast<std::size_t>(t.at("c")),
                                     static_cast<std::size_t>(t.at("n0")),
                                     tree::AttachMode::Insert);
             }},
            {"sort", [&] { (void)t.editor.sort(true); }},
            {"rename", [&] { (void)t.editor.rename(0, "renamed"); }},
            {"restore",
             [&] {
                 // Restore places the Directory relative to the current one, so a current
                 // Directory is set first.
                 t.tree.setCurrent(0);
                 (void)t.editor.restore(0);
             }},
            {"delete empty", [&] { (void)t.editor.deleteEmpty(); }},
            {"restore all", [&] { (void)t.editor.restoreAll(); }},
            {"empty the bin",
             [&] {
                 (void)t.editor.remove(0);
                 // emptyBin asks through the prompter, so the answer is queued before the call.
                 t.prompter.answer(Answer::Ok);
                 (void)t.editor.emptyBin();
             }},
        };
        for (const auto& [what, edit] : edits) {
            edit();
            // The edit's label is the failure message, naming the step that broke the mirror.
            QVERIFY2(shapeOf(model) == shapeOf(t.tree.main()), what);
            QVERIFY2(shapeOf(bin) == shapeOf(t.tree.bin()), what);
            // Core index to model index and back must give the same number for every main-tree
            // row.
            for (long i = 0; i < static_cast<long>(t.tree.main().size()); ++i)
                QCOMPARE(model.coreIndex(model.indexForCore(i)), i);
        }
    }

    // A new current Directory is the view's selection: the model neither
    // relays out nor repaints a row for it.
    void aNewCurrentDirectoryLeavesTheRows() {
        Trees t({{0, "a"}, {1, "a1"}, {0, "b"}});
        DirectoryTreeModel model(t.tree, tree::TreePart::Main, nullptr);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A persistent index on a1, to show that no row was moved or reset.
        const QPersistentModelIndex kept = model.indexForCore(1);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
        // Every row in turn, then -1 for no current Directory, then back to row 0.
        for (long i : {2L, 1L, -1L, 0L}) t.tree.setCurrent(i);
        QCOMPARE(layouts.count(), 0);
        QCOMPARE(data.count(), 0);
        // The persistent index still resolves to a1, so no row change was reported.
        QCOMPARE(model.coreIndex(kept), 1L);
        QCOMPARE(shapeOf(model), shapeOf(t.tree.main()));
    }

    // Random edits on a bigger tree: the mirror never loses track.
    void followsRandomEdits() {
        std::vector<store::TreeLine> lines;
        // Every fourth line starts a top-level Directory; the others get depth 1 or 2 by parity of
        // i.
        for (int i = 0; i < 300; ++i)
            lines.push_back({i == 0 ? 0 : static_cast<int>(i % 4 == 0 ? 0 : 1 + i % 2),
                             "d" + std::to_string(i)});
        Trees t(lines);
        DirectoryTreeModel model(t.tree, tree::TreePart::Main, nullptr);
        DirectoryTreeModel bin(t.tree, tree::TreePart::Bin, nullptr);
        // A fixed seed makes the 400 steps the same on every run, so a failure can be replayed.
        std::mt19937 rng(7);
        for (int step = 0; step < 400; ++step) {
            // The size is taken before the step's edit, so every pick is an index into the tree as
            // it stood then.
            const auto n = t.tree.main().size();
            auto pick = [&] {
                // With an empty tree the modulus would be zero; max makes pick return 0 instead.
                return static_cast<std::size_t>(rng() % std::max<std::size_t>(n, 1));
            };
            // Five kinds of step with equal chance; kind 4 edits only on every fiftieth step.
            switch (rng() % 5) {
                case 0:
                    (void)t.editor.add(static_cast<tree::AddMode>(1 + rng() % 3), pick(),
                                       {.name = "x" + std::to_string(step)});
                    break;
                case 1:
                    // Removal and moves need more than one Directory, so removing never empties
                    // the main tree.
                    if (n > 1) (void)t.editor.remove(pick());
                    break;
                case 2:
                    if (n > 1)
                        (void)t.editor.move(pick(), pick(),
                                            static_cast<tree::AttachMode>(rng() % 3));
                    break;
                case 3:
                    // Restoring needs something in the bin.
                    if (!t.tree.bin().empty())
                        (void)t.editor.restore(
                            static_cast<std::size_t>(rng() % t.tree.bin().size()), pick());
                    break;
                case 4:
                    // Steps 0, 100, 200 and 300 sort with true, steps 50, 150, 250 and 350 with
                    // false.
                    if (step % 50 == 0) (void)t.editor.sort(step % 100 == 0);
                    break;
            }
            // Both mirrors are checked after every step, edit or not.
            QCOMPARE(shapeOf(model), shapeOf(t.tree.main()));
            QCOMPARE(shapeOf(bin), shapeOf(t.tree.bin()));
        }
    }

    // What the user opened and chose stays so through adds, deletes, moves
    // and sorts: they live in persistent indexes that follow their
    // Directory.
    void expansionAndSelectionSurviveEdits() {
        // Three top-level Directories, each with a child; a1 has a child of its own.
        Trees t({{0, "a"}, {1, "a1"}, {2, "a11"}, {0, "b"}, {1, "b1"}, {0, "c"}, {1, "c1"}});
        DirectoryTreeModel model(t.tree, tree::TreePart::Main, nullptr);
        app::DirectoryTreeView view;
        view.setTreeModel(&model);
        // Looks the name up anew on each call, since edits change core indexes.
        auto index = [&](const char* name) { return model.indexForCore(t.at(name)); };
        view.expand(index("a"));
        view.expand(index("a1"));
        view.expand(index("c"));
        view.setCurrentIndex(index("c1"));
        auto check = [&] {
            QVERIFY(view.isExpanded(index("a")));
            QVERIFY(view.isExpanded(index("a1")));
            QVERIFY(view.isExpanded(index("c")));
            // b was never expanded, so a view that carried flags to the wrong rows would fail
            // here.
            QVERIFY(!view.isExpanded(index("b")));
            // The view's current row must be c1 wherever c1 now stands.
            QCOMPARE(view.currentCoreIndex(), t.at("c1"));
        };
        (void)t.editor.add(tree::AddMode::After, t.at("b"), {.name = "new"});
        // Checked after an add, a removal of b with its child, a move of c before a, and a sort.
        check();
        (void)t.editor.remove(static_cast<std::size_t>(t.at("b")));
        check();
        (void)t.editor.move(static_cast<std::size_t>(t.at("c")),
                            static_cast<std::size_t>(t.at("a")), tree::AttachMode::Insert);
        check();
        (void)t.editor.sort(true);
        check();
    }

    // Drop zones: on the label or right of it the last child, on the icon
    // or indent before the item, below every item after the last one.
    void dropZones() {
        // Whether the pointer is over an item, its x and where that item's label begins.
        const struct {
            bool onItem;
            int x, labelLeft;
            tree::AttachMode mode;
        } cases[] = {
            {true, 40, 30, tree::AttachMode::AddChild},  // on the label
            {true, 30, 30, tree::AttachMode::AddChild},  // its first pixel
            {true, 29, 30, tree::AttachMode::Insert},    // the icon
            {true, 2, 30, tree::AttachMode::Insert},     // indent / button
            {false, 40, 0, tree::AttachMode::Add},       // below every item
        };
        // x=30 with the label at 30 is on the label, so AddChild; x=29 falls left of it, so
        // Insert.
        for (const auto& c : cases) QCOMPARE(app::dropModeAt(c.onItem, c.x, c.labelLeft), c.mode);

        // The same on a tree on screen.
        Trees t({{0, "a"}, {1, "a1"}, {0, "b"}});
        DirectoryTreeModel model(t.tree, tree::TreePart::Main, nullptr);
        app::DirectoryTreeView view;
        view.setTreeModel(&model);
        // Large enough for the three rows with empty space below them.
        view.resize(300, 300);
        view.expandAll();
        view.show();
        // Geometry is only real once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex a1 = model.indexForCore(t.at("a1"));
        const QRect r = view.visualRect(a1);
        // Where a1's label starts, the boundary between Insert and AddChild.
        const int label = view.labelLeft(a1);
        using P = std::pair<tree::AttachMode, long>;
        QCOMPARE(view.dropAt({label + 5, r.center().y()}),
                 std::optional<P>(P{tree::AttachMode::AddChild, t.at("a1")}));
        // Twenty pixels right of the row's rect, or one pixel inside it when that point would
        // leave the viewport.
        QCOMPARE(
            view.dropAt({r.right() + 20 > view.viewport()->width() ? r.right() - 1 : r.right() + 20,
                         r.center().y()}),
            std::optional<P>(P{tree::AttachMode::AddChild, t.at("a1")}));
        QCOMPARE(view.dropAt({label - 4, r.center().y()}),
                 std::optional<P>(P{tree::AttachMode::Insert, t.at("a1")}));
        // Left of the row's rect is its indent, which also means Insert.
        QCOMPARE(view.dropAt({r.left() - 5, r.center().y()}),
                 std::optional<P>(P{tree::AttachMode::Insert, t.at("a1")}));
        // Below every row the drop is Add, with 2, the index of b, the last Directory.
        QCOMPARE(view.dropAt({label + 5, view.viewport()->height() - 2}),
                 std::optional<P>(P{tree::AttachMode::Add, 2L}));
    }

    // The bin's four buttons.
    void binButtons() {
        Trees t({{0, "a"}, {0, "b"}, {1, "b1"}, {0, "c"}, {0, "d"}});
        // A model over the bin; the removals below fill it.
        DirectoryTreeModel bin(t.tree, tree::TreePart::Bin, nullptr);
        (void)t.editor.remove(static_cast<std::size_t>(t.at("b")));
        (void)t.editor.remove(static_cast<std::size_t>(t.at("c")));
        (void)t.editor.remove(static_cast<std::size_t>(t.at("d")));
        // Each dialog button calls one of these, which forward to the editor.
        app::BinDialog::Actions actions;
        actions.restore = [&](long i) { (void)t.editor.restore(static_cast<std::size_t>(i)); };
        actions.restoreAll = [&] { (void)t.editor.restoreAll(); };
        actions.purge = [&](long i) { (void)t.editor.purge(static_cast<std::size_t>(i)); };
        actions.emptyBin = [&] { (void)t.editor.emptyBin(); };
        app::BinDialog dialog(bin, actions);
        // findChild matches the object name, so each button's object name is its caption.
        auto click = [&](const char* caption) {
            auto* b = dialog.findChild<QPushButton*>(QString::fromUtf8(caption));
            // QVERIFY here returns only from the lambda; the failure is still recorded.
            QVERIFY(b);
            b->click();
        };
        // The bin holds b with its child b1, then c and d, in order of removal.
        QCOMPARE(shapeOf(bin), QStringLiteral("b .b1 c d"));
        t.tree.setCurrent(0);
        // Row 1 of the bin's top level is c.
        dialog.view()->setCurrentIndex(bin.index(1, 0));  // c
        click("还原");
        // c is restored before the current Directory a.
        QCOMPARE(shapeOf(t.tree.main()), QStringLiteral("c a"));  // before the current one
        QCOMPARE(shapeOf(bin), QStringLiteral("b .b1 d"));
        // After c left, row 1 is d.
        dialog.view()->setCurrentIndex(bin.index(1, 0));  // d
        // Deleting asks first, so the answer is queued before the click.
        t.prompter.answer(Answer::Ok);
        click("删除");
        // The prompter keeps each question it was asked.
        QCOMPARE(t.prompter.questions.back(), std::string("是否要删除选中的节点??"));
        QCOMPARE(shapeOf(bin), QStringLiteral("b .b1"));
        click("全部还原");
        QCOMPARE(shapeOf(bin), QString());
        QVERIFY(shapeOf(t.tree.main()).contains(QStringLiteral("b .b1")));
        (void)t.editor.remove(0);
        t.prompter.answer(Answer::Ok);
        click("清空");
        QCOMPARE(shapeOf(bin), QString());
    }
};

// Builds the QApplication and runs every slot of the test object.
QTEST_MAIN(DirectoryTreeModelTest)
#include "directory_tree_model_test.moc"
