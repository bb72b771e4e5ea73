// Printing the shown Page, full-screen reading and the word counts, from
// the "打印(&P)" menu and the buttons over the Page.

#include <QBuffer>
#include <QImage>
#include <QMenuBar>
#include <QPrinter>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>
#include <QtTest>

#include "app/controllers/import_controller.h"
#include "app/controllers/reading_tools.h"
#include "app/controllers/search_controller.h"
#include "app/desktop_look.h"
#include "app/viewer/page_display.h"
#include "gui_fixture.h"
#include "settings/launch_request.h"

using namespace qz;
using test::Fixture;

class ReadingToolsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void everyKindOfPagePrintsToAPdfFile();
    void printingWithoutAPrinterSaysSo();
    void fullScreenAndBackWithEsc();
    void wordCountsOfThePageAndOfTheBook();
    void fullScreenStepsBetweenDirectories();
    void aBookCanAskToStartInFullScreen();
};

namespace {

QAction* menuEntry(app::MainWindow& window, const QString& text) {
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() && top->text() == QStringLiteral("打印(&P)"))
            for (QAction* a : top->menu()->actions())
                if (a->text() == text) return top->isEnabled() && a->isEnabled() ? a : nullptr;
    return nullptr;
}

QByteArray pngBytes() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A Book of a text Page, a web Page and a picture.
void fill(Fixture& f) {
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QVERIFY(Fixture::done(f.window->imports().importDropped(
        {f.put("in/a.txt", "中文 text\n第二行\n"),
         f.put("in/b.htm", "<html><body><h1>网页</h1><p>body</p></body></html>"),
         f.put("in/c.png", pngBytes())},
        -1, import::Placement::After)));
    QCOMPARE(f.window->book().tree().main().size(), 3u);
}

// Shows Directory `i`'s Page, by way of another when it is the current one.
bool display(Fixture& f, long i) {
    if (f.window->book().tree().current() == i && !f.show(i == 0 ? 1 : 0)) return false;
    return f.show(i);
}

}  // namespace

void ReadingToolsTest::everyKindOfPagePrintsToAPdfFile() {
    Fixture f;
    fill(f);
    auto& tools = f.window->readingTools();
    QString asked;
    tools.choosePdfFile = [&](const QString& proposed) {
        asked = proposed;
        return f.home.path() + "/out.pdf";
    };
    QAction* toPdf = menuEntry(*f.window, QStringLiteral("打印到PDF"));
    QVERIFY(toPdf);
    for (long page : {0L, 1L, 2L}) {
        QFile::remove(f.home.path() + "/out.pdf");
        QVERIFY(display(f, page));
        if (page == 1) QTRY_VERIFY(f.window->pageDisplay().web().view()->page()->title() != "");
        QVERIFY2(Fixture::done(tools.printToPdf()), qPrintable(QString::number(page)));
        QFile pdf(f.home.path() + "/out.pdf");
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY2(pdf.size() > 500, qPrintable(QString::number(page)));
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
    }
    QVERIFY(asked.endsWith(".pdf"));
    // From the menu too (the web engine answers later).
    QFile::remove(f.home.path() + "/out.pdf");
    QVERIFY(display(f, 1));
    // Finished, not only begun: a page torn down while it prints takes
    // the web engine with it.
    QSignalSpy finished(f.window->pageDisplay().web().view()->page(),
                        &QWebEnginePage::pdfPrintingFinished);
    toPdf->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QVERIFY(QFileInfo(f.home.path() + "/out.pdf").size() > 500);
}

void ReadingToolsTest::printingWithoutAPrinterSaysSo() {
    Fixture f;
    fill(f);
    auto& tools = f.window->readingTools();
    tools.hasPrinter = [] { return false; };
    bool dialog = false;
    tools.printDialog = [&](QPrinter&) { return dialog = true; };
    QVERIFY(display(f, 0));
    QAction* print = menuEntry(*f.window, QStringLiteral("打印(&P)"));
    QVERIFY(print);
    print->trigger();
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("请先安装打印机！"));
    QVERIFY(!dialog);
    // With one, the dialog comes first; cancelled, nothing prints.
    tools.hasPrinter = [] { return true; };
    tools.printDialog = [&](QPrinter&) { return !(dialog = true); };
    QVERIFY(!Fixture::done(tools.print()));
    QVERIFY(dialog);
}

void ReadingToolsTest::fullScreenAndBackWithEsc() {
    Fixture f;
    fill(f);
    auto& w = *f.window;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWidget* left = w.leftTabs().parentWidget();
    QToolButton* restore = nullptr;
    for (auto* b : w.findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("恢复视窗")) restore = b;
    QVERIFY(restore && !restore->isVisible());
    const auto frame = w.pageDisplay().text().editor()->frameShape();

    QAction* full = menuEntry(w, QStringLiteral("全屏"));
    QVERIFY(full);
    full->trigger();
    QTRY_VERIFY(w.isFullScreen());
    QVERIFY(!left->isVisible());
    QVERIFY(!w.menuBar()->isVisible());
    QVERIFY(restore->isVisible());
    QCOMPARE(w.pageDisplay().text().editor()->frameShape(), QFrame::NoFrame);

    QTest::keyClick(&w, Qt::Key_Escape);
    QTRY_VERIFY(!w.isFullScreen());
    QVERIFY(left->isVisible());
    QVERIFY(w.menuBar()->isVisible());
    QVERIFY(!restore->isVisible());
    QCOMPARE(w.pageDisplay().text().editor()->frameShape(), frame);

    // And by the buttons; Esc out of full screen does nothing to the window.
    w.readingTools().enterFullScreen();
    QTRY_VERIFY(w.isFullScreen());
    restore->click();
    QTRY_VERIFY(!w.isFullScreen());
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isFullScreen() && left->isVisible());
}

void ReadingToolsTest::wordCountsOfThePageAndOfTheBook() {
    Fixture f;
    fill(f);
    auto& tools = f.window->readingTools();
    const QStringList& said = f.window->prompter().shown;
    QAction* page = menuEntry(*f.window, QStringLiteral("统计当前文档字数"));
    QAction* book = menuEntry(*f.window, QStringLiteral("统计总字数(&M)"));
    QVERIFY(page && book);

    QVERIFY(display(f, 0));
    page->trigger();
    QCOMPARE(said.last(), QStringLiteral("当前文档字数大约：10"));
    QVERIFY(display(f, 1));
    page->trigger();
    QCOMPARE(said.last(), QStringLiteral("当前文档字数大约：6"));
    QVERIFY(display(f, 2));
    page->trigger();
    QCOMPARE(said.last(), QStringLiteral("只能统计文本及生成搜索索引的网页格式文档!"));

    // The Book's, with the editor's count of the shown text Page; the texts
    // read stay for the next search.
    QVERIFY(display(f, 0));
    f.window->searches().textCache().clear();
    QVERIFY(Fixture::done(tools.countBook()));
    QVERIFY2(said.last().startsWith(QStringLiteral("文书总字数：16\n当前文档字数大约：10\n"
                                                   "当前文档行数：")),
             qPrintable(said.last()));
    QVERIFY(f.window->searches().textCache().bytes() > 0);
    // From the menu, as a job.
    const auto before = said.size();
    book->trigger();
    QVERIFY(f.idle());
    QCOMPARE(said.size(), before + 1);
    QVERIFY(said.last().startsWith(QStringLiteral("文书总字数：16\n")));
}

namespace {
// The shown button that runs the tool bar's `caption` outside the tool bar.
QToolButton* shownStep(app::MainWindow& w, const QString& caption) {
    for (auto* b : w.findChildren<QToolButton*>())
        if (b->isVisible() && b->defaultAction() && b->defaultAction()->text() == caption &&
            !qobject_cast<QToolBar*>(b->parentWidget()))
            return b;
    return nullptr;
}
}  // namespace

// Full screen hides the tool bar; its previous and next Directory stay at
// hand beside "恢复视窗", but only while there is more than one Directory.
void ReadingToolsTest::fullScreenStepsBetweenDirectories() {
    Fixture f;
    fill(f);
    auto& w = *f.window;
    QVERIFY(display(f, 0));
    QVERIFY(!shownStep(w, QStringLiteral("下页")));  // the tool bar has them
    w.readingTools().enterFullScreen();
    QTRY_VERIFY(w.isFullScreen());
    QToolButton* next = shownStep(w, QStringLiteral("下页"));
    QToolButton* previous = shownStep(w, QStringLiteral("上页"));
    QVERIFY(next && previous);
    next->click();
    next->click();
    QCOMPARE(w.book().tree().current(), 2L);
    previous->click();
    QCOMPARE(w.book().tree().current(), 1L);
    w.readingTools().leaveFullScreen();
    QTRY_VERIFY(!w.isFullScreen());
    QVERIFY(!next->isVisible() && !previous->isVisible());

    Fixture g;
    QVERIFY(g.window->startUp({}));
    g.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.window.get()));
    g.addDirectories({"甲"});
    g.window->readingTools().enterFullScreen();
    QTRY_VERIFY(g.window->isFullScreen());
    QVERIFY(!shownStep(*g.window, QStringLiteral("下页")));
}

// A Book with "25.启动时全屏显示" starts full screen; what full screen hid
// comes back on restore, though the window was not yet shown when it began.
void ReadingToolsTest::aBookCanAskToStartInFullScreen() {
    for (const bool full : {false, true}) {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲", "乙"});
        f.window->book().settings().setFullScreenAtStart(full);
        QVERIFY(f.saveAndClose(f.file("book.qzd")));
        Fixture g;
        QVERIFY2(g.window->startUp(settings::requestFromArguments({f.file("book.qzd").string()})),
                 qPrintable(g.window->prompter().shown.join('|')));
        QVERIFY(g.idle());
        g.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(g.window.get()));
        QTRY_COMPARE(g.window->isFullScreen(), full);
        QCOMPARE(g.window->readingTools().isFullScreen(), full);
        QCOMPARE(g.window->menuBar()->isVisible(), !full);
        g.window->readingTools().leaveFullScreen();
        QTRY_VERIFY(!g.window->isFullScreen());
        QVERIFY(g.window->menuBar()->isVisible());
        QVERIFY(g.window->leftTabs().parentWidget()->isVisible());
    }
}

QTEST_MAIN(ReadingToolsTest)
#include "reading_tools_test.moc"
