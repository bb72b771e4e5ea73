// Searching the Book and filtering the tree.

#include <QSignalSpy>
#include <QTabWidget>
#include <QWebEngineScript>
#include <QtTest>

#include "app/bgr_colour.h"
#include "app/controllers/import_controller.h"
#include "app/controllers/search_controller.h"
#include "app/desktop_look.h"
#include "app/dialogs/import_dialog.h"
#include "app/editor/rich_text_editor.h"
#include "app/search_panel.h"
#include "app/viewer/pdf_page_view.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "gui_fixture.h"
#include "platform/document_converter.h"

using namespace qz;
using test::Fixture;

class SearchControllerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void searchListsHitsAndMarksTheKeywordInThePage();
    void hitsOpenWhereTheKeywordIsMarked();
    void findInAPageStartsFromTheSelectionAndGoesRound();
    void aHitOnAnEmptyDirectoryIsNotOpenedWhenTheBookSaysSo();
};

namespace {

// What a script in the shown web Page answers.
QVariant inPage(app::WebPageView& web, const QString& script) {
    auto answer = std::make_shared<std::optional<QVariant>>();
    web.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                              [answer](const QVariant& v) { *answer = v; });
    return QTest::qWaitFor([&] { return answer->has_value(); }, 10000) ? **answer : QVariant();
}

QByteArray sampleBytes(const char* name) {
    QFile file(QString::fromUtf8(QZ_SAMPLES_DIR) + u'/' + QString::fromUtf8(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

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

// A web hit has every keyword marked in the settings' colours and their
// count in the query box's hint; a PDF hit opens at the keyword's page
// with the keyword marked and in view.
void SearchControllerTest::hitsOpenWhereTheKeywordIsMarked() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->resize(900, 700);
    f.window->show();
    QVERIFY(test::Fixture::done(f.window->imports().importDropped(
        {f.put("in/a.htm",
               "<html><body><p>Needle one</p><p>two needle and a pin</p>"
               "<script>var needle = 1;</script></body></html>"),
         f.put("in/b.pdf", sampleBytes("说明书.pdf")),
         f.put("in/c.docx", sampleBytes("文档.docx"))},
        -1, import::Placement::After)));
    auto& panel = f.window->searchPanel();
    auto& searches = f.window->searches();
    auto& display = f.window->pageDisplay();
    f.window->leftTabs().setCurrentWidget(&panel);
    panel.setMode(search::SearchMode::Content);

    panel.queryBox().setText(QStringLiteral("needle+pin"));
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(f.window->book().tree().current(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(panel.queryBox().toolTip(), QStringLiteral("关键字：3个"), 20000);
    auto& web = display.web();
    const auto& settings = f.window->softwareSettings();
    const QColor fg = app::fromBgr(settings.searchKeywordColour());
    const QColor bg = app::fromBgr(settings.searchKeywordBackground());
    QCOMPARE(inPage(web, QStringLiteral("Array.from(document.querySelectorAll('span[data-qzmark]'))"
                                        ".map(s => s.textContent + ':' + getComputedStyle(s).color"
                                        " + '/' + getComputedStyle(s).backgroundColor).join(',')"))
                 .toString(),
             QStringLiteral("Needle:rgb(%1, %2, %3)/rgb(%4, %5, %6),needle:rgb(%1, %2, %3)/"
                            "rgb(%4, %5, %6),pin:rgb(%1, %2, %3)/rgb(%4, %5, %6)")
                 .arg(fg.red())
                 .arg(fg.green())
                 .arg(fg.blue())
                 .arg(bg.red())
                 .arg(bg.green())
                 .arg(bg.blue()));
    QCOMPARE(inPage(web, QStringLiteral("String(window.getSelection())")).toString(),
             QStringLiteral("Needle"));
    QCOMPARE(inPage(web, QStringLiteral("document.querySelector('script').textContent")).toString(),
             QStringLiteral("var needle = 1;"));

    panel.queryBox().setText(QStringLiteral("第二章"));
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(f.window->book().tree().current(), 1L);
    QVERIFY(panel.queryBox().toolTip().isEmpty());
    auto& pdf = display.pdf();
    QTRY_COMPARE_WITH_TIMEOUT(display.current(), static_cast<app::PageView*>(&pdf), 10000);
    QTRY_VERIFY(pdf.view().marked().isValid());
    QCOMPARE(pdf.view().marked().page(), 1);
    // In view once the window has settled, not a blank stretch.
    QWidget* area = pdf.view().viewport();
    QTRY_VERIFY(!pdf.view().markRect().isEmpty() && area->rect().contains(pdf.view().markRect()));
    QVERIFY(area->rect().intersects(pdf.view().pageRect(1)));
    QCOMPARE(pdf.currentPage(), 1);

    // A Word Page is shown as the PDF made of it, marked the same way.
    if (!platform::officeConverterAvailable()) QSKIP("LibreOffice is not installed");
    panel.queryBox().setText(QStringLiteral("转换成"));
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(f.window->book().tree().current(), 2L);
    QTRY_COMPARE_WITH_TIMEOUT(display.current(), static_cast<app::PageView*>(&pdf), 120000);
    QTRY_VERIFY(pdf.view().marked().isValid());
    QCOMPARE(pdf.view().marked().page(), 0);
    QTRY_VERIFY(!pdf.view().markRect().isEmpty() && area->rect().contains(pdf.view().markRect()));
}

// "查找" in the shown Page: from the selection on, round from the top,
// "查找结束!" only when the Page lacks the text; the selection is what is
// asked for first; the PDF view goes both ways.
void SearchControllerTest::findInAPageStartsFromTheSelectionAndGoesRound() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->resize(900, 700);
    f.window->show();
    QVERIFY(test::Fixture::done(f.window->imports().importDropped(
        {f.put("in/a.rtf", "{\\rtf1\\ansi alpha needle beta\\par gamma\\par}"),
         f.put("in/b.pdf", sampleBytes("说明书.pdf"))},
        -1, import::Placement::After)));
    auto& searches = f.window->searches();
    auto& display = f.window->pageDisplay();
    QVERIFY(f.showAgain(0, 1));
    auto* edit = display.text().richEditor().text();
    const auto told = f.window->prompter().shown.size();

    // The word lies above the caret: found by going round.
    edit->moveCursor(QTextCursor::End);
    searches.findInPage(QStringLiteral("needle"));
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("needle"));
    QCOMPARE(edit->textCursor().selectionStart(), 6);
    QCOMPARE(f.window->prompter().shown.size(), told);
    // Backward from the selection, round from the end.
    searches.findInPage(QStringLiteral("gamma"), true);
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("gamma"));
    searches.findInPage(QStringLiteral("absent"));
    QCOMPARE(f.window->prompter().shown.size(), told + 1);
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("查找结束!"));

    // The editor's "查找(&F)" asks with the selection's first 20 characters.
    QTextCursor c(edit->document());
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    QString offered;
    searches.findDialog = [&](const QString& initial) -> std::optional<QString> {
        offered = initial;
        return QStringLiteral("beta");
    };
    emit display.text().richEditor().findAsked();
    QCOMPARE(offered, QStringLiteral("alpha"));
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("beta"));

    // PDF: forward to the next hit and back again.
    QVERIFY(f.showAgain(1, 0));
    auto& pdf = display.pdf();
    QCOMPARE(display.current(), static_cast<app::PageView*>(&pdf));
    searches.findInPage(QStringLiteral("qzdoc"));
    QVERIFY(pdf.view().marked().isValid());
    const QPdfLink first = pdf.view().marked();
    searches.findInPage(QStringLiteral("qzdoc"));
    const QPdfLink second = pdf.view().marked();
    QVERIFY(second.page() != first.page() || second.rectangles() != first.rectangles());
    searches.findInPage(QStringLiteral("qzdoc"), true);
    QCOMPARE(pdf.view().marked().page(), first.page());
    QCOMPARE(pdf.view().marked().rectangles(), first.rectangles());
}

// "26.内容为空时不显示": a name hit on a Directory without content is
// listed but not opened; without the setting it is.
void SearchControllerTest::aHitOnAnEmptyDirectoryIsNotOpenedWhenTheBookSaysSo() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "空目录"});
    auto& panel = f.window->searchPanel();
    auto& searches = f.window->searches();
    auto& book = f.window->book();
    f.window->leftTabs().setCurrentWidget(&panel);
    panel.queryBox().setText(QStringLiteral("空"));
    for (const bool hide : {true, false}) {
        QVERIFY(f.showAgain(0, 1));
        book.settings().setHideEmptyPages(hide);
        QVERIFY(test::Fixture::done(searches.search()));
        QCOMPARE(panel.pathList().topLevelItemCount(), 1);
        emit panel.hitChosen(1);
        QCOMPARE(book.tree().current(), hide ? 0L : 1L);
    }
}

QTEST_MAIN(SearchControllerTest)
#include "search_controller_test.moc"
