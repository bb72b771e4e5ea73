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
#include "text/ini_file.h"
#include "tree/tree_editor.h"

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
    void theSettingsShapeTheSearchPanel();
    void aSearchThatFindsNothingGoesOnTheWebWhenSet();
    void hiddenDirectoriesAreFoundAndOpened();
};

namespace {

// What a script in the shown web Page answers.
QVariant inPage(app::WebPageView& web, const QString& script) {
    auto answer = std::make_shared<std::optional<QVariant>>();
    web.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                              [answer](const QVariant& v) { *answer = v; });
    return QTest::qWaitFor([&] { return answer->has_value(); }, 10000) ? **answer : QVariant();
}

// The settings file a start reads.
bool writeSettings(Fixture& f, settings::SoftwareSettings s) {
    const auto folder = f.window->session().paths().settingsFolder;
    std::filesystem::create_directories(folder);
    return s.save(folder / "qzwsini1.ini", false);
}

QLineEdit& filterBox(app::MainWindow& w) {
    for (auto* box : w.findChildren<QLineEdit*>())
        if (box->placeholderText() == QStringLiteral("按回车进行搜索，清空后回车显示全部目录"))
            return *box;
    throw std::runtime_error("no filter box");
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

// The search settings, from the settings file a start reads:
// "17." leaves Directory-name search alone, "21." drops the pinyin option
// (and the order box with it), "25." shows the order box beside the single
// list, "30." takes "+" as a character, "43." starts with content search.
void SearchControllerTest::theSettingsShapeTheSearchPanel() {
    using S = settings::SoftwareSettings;
    Fixture f;
    {
        auto written = S::load({});
        written.setByteAt(S::kContentByDefault, 1);
        written.setByteAt(S::kPlusIsPlain, 1);
        written.setByteAt(S::kSearchOrderBox, 1);
        written.setByteAt(1058, 1);  // the single list
        QVERIFY(writeSettings(f, written));
    }
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.window->files().newBook();  // "新建": a Book takes the settings as it opens
    QVERIFY(test::Fixture::done(f.window->imports().importDropped(
        {f.put("in/a.txt", "x a+b y"), f.put("in/b.txt", "a then b")}, -1,
        import::Placement::After)));
    auto& panel = f.window->searchPanel();
    auto& searches = f.window->searches();
    QCOMPARE(panel.mode(), search::SearchMode::Name);
    f.window->leftTabs().setCurrentWidget(&panel);
    QCOMPARE(panel.mode(), search::SearchMode::Content);  // "43." on first showing
    QVERIFY(panel.plusHint().isHidden());
    QVERIFY(panel.orderBoxShown());
    QVERIFY(!panel.contentButton().isHidden() && !panel.initialsBox().isHidden());

    // "a+b" is one keyword: only the Page that holds it literally.
    panel.queryBox().setText(QStringLiteral("a+b"));
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(panel.singleList().count(), 1);
    QCOMPARE(panel.singleList().item(0)->text(), QStringLiteral("a"));

    // Applied again with other values (as a newly opened Book does).
    auto& mine = f.window->session().softwareSettings();
    const struct {
        std::size_t offset;
        std::uint8_t value;
        bool content, initials, order, hint;
    } cases[] = {
        {S::kNoContentSearch, 1, false, true, true, false},
        {S::kNoInitialsOption, 1, true, false, false, false},
        {S::kSearchOrderBox, 0, true, true, false, false},
        {S::kPlusIsPlain, 0, true, true, true, true},
        {1058, 2, true, true, false, false},  // the list with paths: no order box
    };
    for (const auto& c : cases) {
        const std::uint8_t was = mine.byteAt(c.offset);
        mine.setByteAt(c.offset, c.value);
        searches.applyOptions();
        QCOMPARE(!panel.contentButton().isHidden(), c.content);
        QCOMPARE(!panel.underCurrentBox().isHidden(), c.content);
        QCOMPARE(!panel.initialsBox().isHidden(), c.initials);
        QCOMPARE(panel.orderBoxShown(), c.order);
        QCOMPARE(!panel.plusHint().isHidden(), c.hint);
        if (!c.content) QCOMPARE(panel.mode(), search::SearchMode::Name);
        mine.setByteAt(c.offset, was);
        searches.applyOptions();
    }
    // With "+" back as the separator, "a+b" finds both Pages.
    mine.setByteAt(S::kPlusIsPlain, 0);
    searches.applyOptions();
    panel.setMode(search::SearchMode::Content);
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(panel.singleList().count(), 2);
}

// "38.": a search that lists nothing opens its address in the browser:
// the configured search address asked for the query (encoded), or the
// query when it is an address; nothing when the setting is off.
void SearchControllerTest::aSearchThatFindsNothingGoesOnTheWebWhenSet() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲"});
    auto& panel = f.window->searchPanel();
    auto& searches = f.window->searches();
    std::filesystem::create_directories(f.window->session().paths().settingsFolder);
    QVERIFY(text::iniWriteString(f.window->session().paths().settingsFolder / "qzdinipz.ini",
                                 "search", "webaddress", "search.example/find"));
    QStringList opened;
    searches.openWeb = [&](const std::string& address) {
        opened << QString::fromStdString(address);
        return true;
    };
    f.window->leftTabs().setCurrentWidget(&panel);
    auto& mine = f.window->session().softwareSettings();
    const QString id = QString::fromStdString(f.window->book().bookId());
    const struct {
        std::uint8_t setting;  // 0: on
        const char* query;
        QString address;
    } cases[] = {
        {1, "没有 & 这个", QString()},
        {0, "没有 & 这个",
         QStringLiteral("http://search.example/find?linkcs=%E6%B2%A1%E6%9C%89%20%26%20%E8%BF%99%E4%"
                        "B8%AA&bkid=") +
             id},
        {0, "www.example.org", QStringLiteral("http://www.example.org")},
    };
    for (const auto& c : cases) {
        opened.clear();
        mine.setByteAt(settings::SoftwareSettings::kNoWebSearch, c.setting);
        searches.applyOptions();
        panel.queryBox().setText(QString::fromUtf8(c.query));
        QVERIFY(!test::Fixture::done(searches.search()));
        QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("没有找到记录"));
        QCOMPARE(opened, c.address.isEmpty() ? QStringList() : QStringList{c.address});
    }
}

// A Book open for reading: the hidden tree's Directories are found, listed
// with their path and shown when chosen; the Book brings its author's
// result display, and "22." puts the filter box over the tree.
void SearchControllerTest::hiddenDirectoriesAreFoundAndOpened() {
    const QTemporaryDir keep;
    const std::filesystem::path path = (keep.path() + "/h.qzd").toStdString();
    {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        QVERIFY(test::Fixture::done(f.window->imports().importDropped(
            {f.put("in/可见.txt", "needle"), f.put("in/隐藏.txt", "needle too")}, -1,
            import::Placement::After)));
        QVERIFY(test::Fixture::done(f.window->imports().importDropped(
            {f.put("in/下级.txt", "a needle below")}, 1, import::Placement::Child)));
        auto& book = f.window->book();
        tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                book.state());
        QVERIFY(editor.setHidden(1, 1).ok());
        book.header().setOpenMode(store::OpenMode::Browse);
        f.window->session().softwareSettings().setByteAt(1058, 1);  // the single list
        QVERIFY(test::Fixture::done(f.window->files().saveAsPath(path)));
    }
    Fixture f;
    auto written = settings::SoftwareSettings::load({});
    written.setByteAt(1058, 2);  // the reader's own: the list with paths
    written.setByteAt(settings::SoftwareSettings::kTreeFilterBox, 1);
    QVERIFY(writeSettings(f, written));
    QVERIFY(f.startWith(path));
    f.window->show();
    auto& book = f.window->book();
    QCOMPARE(book.tree().main().size(), 1u);
    QCOMPARE(book.tree().hidden().size(), 2u);
    QVERIFY(!filterBox(*f.window).isHidden());
    auto& panel = f.window->searchPanel();
    auto& searches = f.window->searches();
    QCOMPARE(panel.display(), app::SearchPanel::Display::SingleList);  // the Book's copy

    f.window->leftTabs().setCurrentWidget(&panel);
    panel.setMode(search::SearchMode::Content);
    panel.setDisplay(app::SearchPanel::Display::PathList);
    panel.queryBox().setText(QStringLiteral("needle"));
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(panel.pathList().topLevelItemCount(), 3);
    QCOMPARE(panel.pathList().topLevelItem(2)->text(0), QStringLiteral("2"));
    QCOMPARE(panel.pathList().topLevelItem(2)->text(1), QStringLiteral("下级"));
    QCOMPARE(panel.pathList().topLevelItem(2)->text(2), QStringLiteral("隐藏/"));
    QCOMPARE(book.tree().current(), 0L);

    QSignalSpy shown(&f.window->pageDisplay(), &app::PageDisplay::shown);
    emit panel.hitChosen(2);
    QCOMPARE(book.tree().current(), 2L);
    QVERIFY(shown.count() > 0 || shown.wait(10000));
    QCOMPARE(shown.last().at(0).toLongLong(), 2LL);

    // The result tree copies the hidden Directory under its hidden parent.
    panel.setDisplay(app::SearchPanel::Display::Tree);
    panel.queryBox().setText(QStringLiteral("below"));
    QVERIFY(test::Fixture::done(searches.search()));
    QCOMPARE(panel.resultTree().topLevelItemCount(), 1);
    QCOMPARE(panel.resultTree().topLevelItem(0)->text(0), QStringLiteral("隐藏"));
    QCOMPARE(panel.resultTree().topLevelItem(0)->child(0)->text(0), QStringLiteral("下级"));
}

QTEST_MAIN(SearchControllerTest)
#include "search_controller_test.moc"
