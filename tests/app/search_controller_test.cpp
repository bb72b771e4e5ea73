// Searching the Book and filtering the tree.

#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include "app/controllers/import_controller.h"
#include "app/controllers/search_controller.h"
#include "app/desktop_look.h"
#include "app/dialogs/import_dialog.h"
#include "app/editor/rich_text_editor.h"
#include "app/search_panel.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;

class SearchControllerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void searchListsHitsAndMarksTheKeywordInThePage();
};

void SearchControllerTest::searchListsHitsAndMarksTheKeywordInThePage() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(test::Fixture::done(f.window->imports().importDropped(
        {f.put("in/apple.rtf", "{\\rtf1\\ansi first line\\par the needle is here\\par}"),
         f.put("in/berry.txt", "no match"), f.put("in/cherry.htm", "<body>a needle too</body>")},
        -1, import::Placement::After)));
    auto& panel = f.window->searchPanel();
    auto& searches = f.window->searches();
    f.window->leftTabs().setCurrentWidget(&panel);

    // Nothing typed.
    QVERIFY(!test::Fixture::done(searches.search()));
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("查找的关键词不能为空!"));

    // Names.
    panel.queryBox().setText(QStringLiteral("err"));
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(panel.pathList().topLevelItemCount(), 2);
    QCOMPARE(panel.pathList().topLevelItem(0)->text(1), QStringLiteral("berry"));

    // Contents: hits in tree order; the first is opened with the keyword selected.
    panel.setMode(search::SearchMode::Content);
    panel.queryBox().setText(QStringLiteral("needle"));
    QSignalSpy shown(&f.window->pageDisplay(), &app::PageDisplay::shown);
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(panel.pathList().topLevelItemCount(), 2);
    QCOMPARE(panel.pathList().topLevelItem(1)->text(1), QStringLiteral("cherry"));
    QVERIFY(shown.count() > 0 || shown.wait(10000));
    QCOMPARE(f.window->book().tree().current(), 0L);
    auto* edit = f.window->pageDisplay().text().richEditor().text();
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("needle"));

    // Nothing found.
    panel.queryBox().setText(QStringLiteral("absent+needle"));
    QVERIFY(!test::Fixture::done(searches.search()));
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("没有找到记录"));

    // The single list and the result tree show the same hits.
    panel.queryBox().setText(QStringLiteral("needle"));
    panel.setDisplay(app::SearchPanel::Display::SingleList);
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(panel.singleList().count(), 2);
    panel.setDisplay(app::SearchPanel::Display::Tree);
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(panel.resultTree().topLevelItemCount(), 2);

    // A web index from the menu's command, and cleared after asking.
    QVERIFY(test::Fixture::done(searches.buildIndexes(search::IndexKinds::Web, false)));
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("成功生成网页文档搜索索引"));
    QVERIFY(f.window->book().tree().main()[2].record.htl() > 0);
    f.answer = Answer::Ok;
    QVERIFY(searches.clearIndexes());
    QCOMPARE(f.window->book().tree().main()[2].record.htl(), 0u);

    // The tree filter keeps the Directories whose names match.
    searches.filterTree(QStringLiteral("RR"));
    auto& view = f.window->treeView();
    auto& model = f.window->treeControl().mainModel();
    QVERIFY(view.isRowHidden(model.indexForCore(0).row(), QModelIndex()));
    QVERIFY(!view.isRowHidden(model.indexForCore(1).row(), QModelIndex()));
    searches.filterTree(QString());
    QVERIFY(!view.isRowHidden(model.indexForCore(0).row(), QModelIndex()));
}

QTEST_MAIN(SearchControllerTest)
#include "search_controller_test.moc"
