// Moving between Directories: back and forward, previous / next / first,
// the jump panel, the reader's keys, and the index tab.

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <fstream>

#include "app/controllers/history_controller.h"
#include "app/desktop_look.h"
#include "app/index_tab.h"
#include "app/models/directory_index_model.h"
#include "app/viewer/picture_page_view.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;

namespace {

// The window's command with this caption (menu item or tool button).
QAction* command(app::MainWindow& w, const QString& text) {
    for (auto* a : w.findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

// Returns the tree's current core index, as a long so that it compares directly with the
// `2L`-style literals in the checks.
long current(Fixture& f) {
    return f.window->book().tree().current();
}

QString shownName(Fixture& f) {
    // Looks up the node at the current index and converts its GBK-held name to UTF-8. It gives an
    // empty string when `node` returns null, so a check against a name fails instead of crashing.
    const auto* n = f.window->book().tree().node(static_cast<std::size_t>(current(f)));
    return n ? QString::fromStdString(text::gbkToUtf8Lossy(n->name)) : QString();
}

// Every Directory named gets a text Page, except those starting with '-'.
void addWithPages(Fixture& f, std::initializer_list<const char*> names) {
    // The temporary stream is closed at the end of this statement, so the four bytes are on disk
    // before `storePageFile` reads them. The same file then serves as the Page of every Directory.
    std::ofstream(f.file("page.txt"), std::ios::binary) << "text";
    // `n + 1` skips the leading '-' byte. For example, "-空白" adds a Directory named "空白" and,
    // below, gets no Page.
    for (const char* n : names) f.addDirectories({n[0] == '-' ? n + 1 : n});
    // `i` counts every name, those without a Page included, so it stays equal to the position at
    // which that Directory was added.
    std::size_t i = 0;
    for (const char* n : names) {
        if (n[0] != '-') QVERIFY(f.window->book().storePageFile(i, f.file("page.txt")).ok());
        ++i;
    }
}

QString selectedLine(app::IndexTab& tab) {
    // Text of the list's current row. With no current index the invalid `QModelIndex` yields an
    // empty string.
    return tab.list().currentIndex().data().toString();
}

}  // namespace

class NavigationTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before the test slots, so every window made below gets the same look.
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void backAndForwardFollowDirectoriesNotPositions();
    void aSaveKeepsTheHistoryAnotherBookEmptiesIt();
    void stepsFirstAndJumpPanel();
    void spaceAndEnterTurnOnlyInReadingMode();
    void indexTabTypesAheadAndOpensIntoTheHistory();
    void indexTabFollowsTheTreeOnlyWhenItChanged();
    void duplicateNamesAreFoundInTurn();
    void pictureBarTurnsToTheFirstAndLastPage();
    void indexAndBookmarkTabsShowPagesReadOnly();
};

void NavigationTest::backAndForwardFollowDirectoriesNotPositions() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // Core indices start as D=0, C=1, B=2, A=3. The shows below leave the history at D, C, B.
    f.addDirectories({"D", "C", "B", "A"});
    QAction* back = command(*f.window, QStringLiteral("后退(&B)"));
    QAction* forward = command(*f.window, QStringLiteral("前进(&F)"));
    QVERIFY(back && forward);
    QVERIFY(command(*f.window, QStringLiteral("后退")));  // the tool buttons
    QVERIFY(command(*f.window, QStringLiteral("前进")));
    QVERIFY(f.show(0));
    QVERIFY(f.show(1));
    QVERIFY(f.show(2));
    // Back moves from B to C, leaving B ahead in the history as the forward entry.
    back->trigger();
    QCOMPARE(shownName(f), QStringLiteral("C"));
    // Sorting moves every Directory: back still opens D, not what now
    // stands where D stood.
    f.window->treeControl().sort(false);
    // After sorting, D sits at index 3 where A stood. Back must still name D, which shows the
    // history holds Directories, not indices.
    QCOMPARE(f.names(), (QStringList{"A", "B", "C", "D"}));
    back->trigger();
    QCOMPARE(shownName(f), QStringLiteral("D"));
    // The tree view's selection is moved to the Directory that back opened, here core index 3.
    QCOMPARE(f.window->treeView().currentCoreIndex(), 3L);  // the tree follows
    forward->trigger();
    QCOMPARE(shownName(f), QStringLiteral("C"));
    // A Directory added before them all (and shown) moves them down.
    f.window->book().tree().setCurrent(0);
    // The editor changes the Book's tree directly. `afterEdit` is then what has the window take in
    // the edit, and the check that N is shown depends on it.
    tree::TreeEditor editor(f.window->book().tree(), f.window->treeSettings(), f.window->prompter(),
                            f.window->book().state());
    QVERIFY(editor.addtreeml(tree::AddMode::Before, {.name = "N"}).ok());
    f.window->treeControl().afterEdit();
    QCOMPARE(shownName(f), QStringLiteral("N"));
    back->trigger();
    // Showing N replaced the forward part of the history after C. So back gives C and then D, each
    // at its new index.
    QCOMPARE(shownName(f), QStringLiteral("C"));
    back->trigger();
    QCOMPARE(shownName(f), QStringLiteral("D"));
    // D was at 3 after the sort and moved to 4 when N was inserted at 0.
    QCOMPARE(current(f), 4L);
}

void NavigationTest::aSaveKeepsTheHistoryAnotherBookEmptiesIt() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"A", "B", "C"});
    QVERIFY(f.show(0));
    QVERIFY(f.show(1));
    const auto& history = f.window->history().history();
    // Two shows give a position above zero. Comparing it after the save proves that saving left it
    // untouched.
    const int position = history.position();
    QVERIFY(position > 0);
    QVERIFY(Fixture::done(f.window->files().saveAsPath(f.file("saved.qzd"))));
    QCOMPARE(history.position(), position);
    // Back from B reaches A, the first show, so the entries survived the save as well as the
    // position.
    command(*f.window, QStringLiteral("后退(&B)"))->trigger();
    QCOMPARE(shownName(f), QStringLiteral("A"));

    Fixture g;
    QVERIFY(g.window->startUp({}));
    g.addDirectories({"X", "Y"});
    // The second Book is written into f's folder so that f can open it by path.
    QVERIFY(g.saveAndClose(f.file("other.qzd")));
    // On failure, everything the prompter showed is printed, joined with '|'.
    QVERIFY2(Fixture::done(f.window->files().open(f.file("other.qzd"))),
             qPrintable(f.window->prompter().shown.join('|')));
    QCOMPARE(shownName(f), QStringLiteral("X"));
    // `history` is the reference taken before the open. Both counters read zero, so the history
    // object was emptied, not swapped out.
    QCOMPARE(history.position(), 0);
    QCOMPARE(history.highest(), 0);
}

void NavigationTest::stepsFirstAndJumpPanel() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"A", "B", "C"});
    QVERIFY(f.show(1));
    // The tool buttons are found by caption. Their tooltips speak of Directories, not pages.
    QAction* next = command(*f.window, QStringLiteral("下页"));
    QAction* previous = command(*f.window, QStringLiteral("上页"));
    QAction* first = command(*f.window, QStringLiteral("首页"));
    QVERIFY(next && previous && first);
    QCOMPARE(next->toolTip(), QStringLiteral("下一目录"));
    next->trigger();
    QCOMPARE(current(f), 2L);
    // There is no Directory after C, so the step is ignored rather than wrapping around to A.
    next->trigger();  // the last: nothing
    QCOMPARE(current(f), 2L);
    previous->trigger();
    QCOMPARE(current(f), 1L);
    first->trigger();
    QCOMPARE(current(f), 0L);
    previous->trigger();  // the first: nothing
    QCOMPARE(current(f), 0L);
    QCOMPARE(f.window->treeView().currentCoreIndex(), 0L);

    // "目录跳转": the panel over the tree, the number, Enter.
    command(*f.window, QStringLiteral("目录跳转"))->trigger();
    QWidget& panel = f.window->history().jumpPanel();
    QVERIFY(!panel.isHidden());
    auto* number = panel.findChild<QLineEdit*>(QStringLiteral("jumpNumber"));
    QVERIFY(number);
    // The number is 1-based and only 1 to 3 are valid here. So 0 and 4 are out of range, "x" is
    // not a number and the empty text has none, and each leaves the current Directory at 0.
    for (const char* ignored : {"0", "4", "x", ""}) {
        number->setText(QString::fromUtf8(ignored));
        QTest::keyClick(number, Qt::Key_Return);
        QCOMPARE(current(f), 0L);
    }
    QVERIFY(f.window->prompter().shown.isEmpty());  // silently
    // "3" means the third Directory, core index 2.
    number->setText(QStringLiteral("3"));
    QTest::keyClick(number, Qt::Key_Return);
    QCOMPARE(current(f), 2L);
    // Every step went into the history: back retraces them.
    command(*f.window, QStringLiteral("后退(&B)"))->trigger();
    QCOMPARE(current(f), 0L);
    command(*f.window, QStringLiteral("后退(&B)"))->trigger();
    QCOMPARE(current(f), 1L);
}

void NavigationTest::spaceAndEnterTurnOnlyInReadingMode() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"A", "B", "C"});
    QVERIFY(f.show(0));
    // Editing: Space reaches the tree.
    QTest::keyClick(&f.window->treeView(), Qt::Key_Space);
    QCOMPARE(current(f), 0L);
    // The read-only open mode is saved with the file, which makes the Book reopen in reading mode
    // in g.
    f.window->book().header().setOpenMode(store::OpenMode::ReadOnly);
    QVERIFY(f.saveAndClose(f.file("read.qzd")));

    Fixture g;
    QVERIFY(g.startWith(f.file("read.qzd")));
    QVERIFY(g.window->book().readingMode());
    QVERIFY(g.show(1));
    QTest::keyClick(&g.window->treeView(), Qt::Key_Space);
    // In reading mode Space on the tree steps to the next Directory, here from 1 to 2.
    QCOMPARE(current(g), 2L);
    QTest::keyClick(&g.window->treeView(), Qt::Key_Space);  // the last
    QCOMPARE(current(g), 2L);
    // Return steps back, from 2 to 1.
    QTest::keyClick(&g.window->treeView(), Qt::Key_Return);
    QCOMPARE(current(g), 1L);
    // Not while another tab is in front, nor with the setting on.
    g.window->leftTabs().setCurrentIndex(1);
    QTest::keyClick(&g.window->treeView(), Qt::Key_Space);
    QCOMPARE(current(g), 1L);
    g.window->leftTabs().setCurrentIndex(0);
    // Even with the Directory tab in front, this setting alone stops Space from turning.
    g.window->book().settings().setNoKeyTurning(true);  // the Book's own choice
    QTest::keyClick(&g.window->treeView(), Qt::Key_Space);
    QCOMPARE(current(g), 1L);
}

void NavigationTest::indexTabTypesAheadAndOpensIntoTheHistory() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // "-空白" gets no Page, so the index lists four entries, not five.
    addWithPages(f, {"中国", "中华", "北京", "《红楼梦》", "-空白"});
    auto& tab = f.window->indexTab();
    QVERIFY(f.show(2));
    f.window->leftTabs().setCurrentWidget(&tab);
    // The index is the fourth tab, at position 3, of the left tab widget.
    QCOMPARE(f.window->leftTabs().tabText(3), QStringLiteral("索引"));
    // The Directories with a Page, in name order.
    QStringList lines;
    for (int r = 0; r < tab.model().rowCount(); ++r)
        lines << tab.model().index(r).data().toString();
    QCOMPARE(lines, (QStringList{"《红楼梦》", "北京", "中国", "中华"}));

    // With initials on, Latin letters are matched against the initials of each name's reading. For
    // example, "zh" picks 中华 rather than 中国.
    tab.initials().setChecked(true);
    QTest::keyClicks(&tab.box(), QStringLiteral("zh"));
    QCOMPARE(selectedLine(tab), QStringLiteral("中华"));
    tab.box().clear();
    // No entry matches "hlmx" in full, so the entry matching the longest prefix, "hlm", is kept.
    // The leading 《 does not count toward the match.
    QTest::keyClicks(&tab.box(), QStringLiteral("hlmx"));  // the longest prefix: HLM
    QCOMPARE(selectedLine(tab), QStringLiteral("《红楼梦》"));
    // 钟 shares half a character with 中 only: the selection stays.
    tab.box().setText(QStringLiteral("钟"));
    QCOMPARE(selectedLine(tab), QStringLiteral("《红楼梦》"));
    tab.box().setText(QStringLiteral("hlm"));
    // Return opens the selected line as the shown Directory, the same as a show from the tree
    // would.
    QTest::keyClick(&tab.box(), Qt::Key_Return);
    QCOMPARE(shownName(f), QStringLiteral("《红楼梦》"));
    // A click opens too; back returns through both.
    const QModelIndex beijing = tab.model().index(1);
    QTest::mouseClick(tab.list().viewport(), Qt::LeftButton, {},
                      tab.list().visualRect(beijing).center());
    QCOMPARE(shownName(f), QStringLiteral("北京"));
    command(*f.window, QStringLiteral("后退(&B)"))->trigger();
    QCOMPARE(shownName(f), QStringLiteral("《红楼梦》"));
    command(*f.window, QStringLiteral("后退(&B)"))->trigger();
    // The history holds 北京 (shown first), then 《红楼梦》, then 北京 again. Two steps back reach the
    // first 北京, core index 2.
    QCOMPARE(shownName(f), QStringLiteral("北京"));
    QCOMPARE(current(f), 2L);
}

void NavigationTest::indexTabFollowsTheTreeOnlyWhenItChanged() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    addWithPages(f, {"甲", "乙"});
    auto& tabs = f.window->leftTabs();
    auto& tab = f.window->indexTab();
    tabs.setCurrentWidget(&tab);
    QCOMPARE(tab.model().rowCount(), 2);
    // The spy counts every `modelReset` from here on, so each rebuild of the list shows up as one
    // count.
    QSignalSpy resets(&tab.model(), &QAbstractItemModel::modelReset);
    tabs.setCurrentIndex(0);
    QVERIFY(f.show(0));  // showing Directories changes no name
    tabs.setCurrentWidget(&tab);
    QCOMPARE(resets.count(), 0);
    // A rename is announced by the tree: the list is made again, once.
    tabs.setCurrentIndex(0);
    auto& model = f.window->treeControl().mainModel();
    // The name is changed through the tree's model, the path that announces a rename.
    QVERIFY(model.setData(model.indexForCore(0), QStringLiteral("丙"), Qt::EditRole));
    tabs.setCurrentWidget(&tab);
    QCOMPARE(resets.count(), 1);
    QStringList lines;
    for (int r = 0; r < tab.model().rowCount(); ++r)
        lines << tab.model().index(r).data().toString();
    QCOMPARE(lines, (QStringList{"丙", "乙"}));
    // A new Book (the changes not saved) empties it.
    f.answer = Answer::No;
    f.window->files().newBook();
    // Waits until the new Book is in place before its tree and the index are read.
    QVERIFY(f.idle());
    QVERIFY(f.window->book().tree().main().empty());
    QCOMPARE(tab.model().rowCount(), 0);
}

void NavigationTest::duplicateNamesAreFoundInTurn() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    addWithPages(f, {"甲", "乙", "甲", "乙", "丙"});
    auto& tab = f.window->indexTab();
    f.window->leftTabs().setCurrentWidget(&tab);
    QCOMPARE(tab.model().rowCount(), 5);
    // Selects the second line of a pair of equal names. That is why each check compares a row with
    // the row above it.
    tab.findDuplicate();
    const int firstPair = tab.list().currentIndex().row();
    QCOMPARE(tab.model().index(firstPair - 1).data(), tab.model().index(firstPair).data());
    tab.findDuplicate();
    const int secondPair = tab.list().currentIndex().row();
    QVERIFY(secondPair != firstPair);
    QCOMPARE(tab.model().index(secondPair - 1).data(), tab.model().index(secondPair).data());
    // After the second pair there are no more, so the search starts over from the top and returns
    // to the first pair.
    tab.findDuplicate();  // round again
    QCOMPARE(tab.list().currentIndex().row(), firstPair);
    QVERIFY(f.window->prompter().shown.isEmpty());

    Fixture g;
    QVERIFY(g.window->startUp({}));
    addWithPages(g, {"甲", "乙"});
    g.window->leftTabs().setCurrentWidget(&g.window->indexTab());
    g.window->indexTab().findDuplicate();
    // With no equal names the only effect is this one message.
    QCOMPARE(g.window->prompter().shown, QStringList{QStringLiteral("已没有重复的目录！")});
}

void NavigationTest::pictureBarTurnsToTheFirstAndLastPage() {
    app::PicturePageView view;
    app::ShownPage page;
    page.file = std::filesystem::path(QZ_SAMPLES_DIR) / "扫描.tif";
    QString why;
    QVERIFY2(view.show(page, why), qPrintable(why));
    // The sample TIFF has two pages. `currentPage` counts from 0, so the last page is 1.
    QCOMPARE(view.pageCount(), 2);
    // Finds a tool button of the view by its caption and returns null when none has it.
    auto button = [&](const char* caption) -> QToolButton* {
        for (auto* b : view.widget()->findChildren<QToolButton*>())
            if (b->text() == QString::fromUtf8(caption)) return b;
        return nullptr;
    };
    QToolButton* first = button("首页");
    QToolButton* last = button("末页");
    QVERIFY(first && last && button("上页") && button("下页"));
    // On page 0 the first-page button is disabled. After turning to the last page, the last-page
    // button is disabled in turn.
    QVERIFY(!first->isEnabled());
    last->click();
    QCOMPARE(view.currentPage(), 1);
    QVERIFY(!last->isEnabled());
    first->click();
    QCOMPARE(view.currentPage(), 0);
}

// Browsing from the index or bookmark tab never edits a Page: the editor is
// read-only (its tool row hidden) for what is shown and what is opened
// there, and editable again once the Directory tab is back.
void NavigationTest::indexAndBookmarkTabsShowPagesReadOnly() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // The window is made visible before any tab is switched.
    f.window->show();
    f.addDirectories({"甲", "乙"});
    auto& tabs = f.window->leftTabs();
    auto& editor = f.window->pageDisplay().text().richEditor();
    // Returns the tab's position, or -1 when no tab has that title. The check `> 0` also rules out
    // the Directory tab at 0.
    auto tabNamed = [&](const QString& title) {
        for (int i = 0; i < tabs.count(); ++i)
            if (tabs.tabText(i) == title) return i;
        return -1;
    };
    for (const QString& title : {QStringLiteral("索引"), QStringLiteral("书签")}) {
        QVERIFY(f.show(0));
        QVERIFY(editor.editable());
        QVERIFY(tabNamed(title) > 0);
        // Bringing the tab to the front alone makes the Page read-only.
        tabs.setCurrentIndex(tabNamed(title));
        QVERIFY2(!editor.editable(), qPrintable(title));
        QVERIFY(f.show(1));  // opened while the tab is in front
        QVERIFY2(!editor.editable(), qPrintable(title));
        // Back on the Directory tab, the editor is editable again for each of the two tabs.
        tabs.setCurrentIndex(0);
        QVERIFY2(editor.editable(), qPrintable(title));
    }
    // The search tab leaves the editor as it was.
    tabs.setCurrentIndex(tabNamed(QStringLiteral("搜索")));
    QVERIFY(editor.editable());
}

QTEST_MAIN(NavigationTest)
#include "navigation_test.moc"
