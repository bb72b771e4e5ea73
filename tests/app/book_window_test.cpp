// The page-turning book window: the preview from the editor, turning by
// keys, buttons, the page box and the automatic turn, page pictures of web
// Pages, and page-turning Reader builds that open in it.

#include <QLineEdit>
#include <QMenuBar>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include "app/controllers/import_controller.h"
#include "app/controllers/reader_build_controller.h"
#include "app/desktop_look.h"
#include "app/dialogs/reader_build_dialog.h"
#include "app/turning/turning_controller.h"
#include "book/page_turning.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;

namespace {

const QColor kColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};

// A Book of pictures (one colour each) and texts: Directory k holds
// kinds[k] ('p' picture, 't' a text of `lines` lines).
void fill(Fixture& f, const QString& kinds, int lines = 40) {
    QStringList names;
    for (int k = 0; k < kinds.size(); ++k) names << QStringLiteral("页%1").arg(k);
    for (const QString& n : names) f.addDirectories({n.toUtf8().constData()});
    for (int k = 0; k < kinds.size(); ++k) {
        QString path;
        if (kinds[k] == QLatin1Char('p')) {
            QImage image(300, 200, QImage::Format_RGB32);
            image.fill(kColours[k % 6]);
            path = f.home.path() + QStringLiteral("/p%1.jpg").arg(k);
            QVERIFY(image.save(path, "JPG"));
        } else {
            QByteArray text;
            for (int i = 0; i < lines; ++i)
                text += "line " + QByteArray::number(i) + " of a text\n";
            path = f.put(QStringLiteral("t%1.txt").arg(k), text);
        }
        QVERIFY(
            f.window->book().storePageFile(static_cast<std::size_t>(k), path.toStdString()).ok());
    }
}

app::TurningController& turning(Fixture& f) {
    return *f.window->findChild<app::TurningController*>();
}

// Waits for the turn under way to end.
bool turned(app::BookWindow& w) {
    return QTest::qWaitFor([&] { return !w.turning(); }, 5000);
}

QColor pixel(app::BookWindow& w, double x) {
    const QImage s = w.screen();
    return s.pixelColor(static_cast<int>(s.width() * x), s.height() / 2);
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

}  // namespace

class BookWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void turnsByKeysButtonsAndTheAutomaticTurn();
    void textsArePagedOrScrolled();
    void aTallTextIsNotCut();
    void refusesABookWithoutPagesToTurn();
    void webPagesTakePartWithAPagePicture();
    void aPageTurningReaderBuildOpensInTheBookWindow();
};

void BookWindowTest::turnsByKeysButtonsAndTheAutomaticTurn() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    fill(f, QStringLiteral("pppppp"));
    // "翻页预览" is a menu in use.
    QMenu* menu = nullptr;
    for (QAction* a : f.window->menuBar()->actions())
        if (a->text() == QStringLiteral("翻页预览")) menu = a->menu();
    QVERIFY(menu && menu->isEnabled());
    QAction* preview = menu->actions().value(0);
    QVERIFY(preview && preview->text() == QStringLiteral("翻页预览"));
    preview->trigger();
    app::BookWindow* w = turning(f).bookWindow();
    QVERIFY(w && QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->shownEntries(), std::make_pair(std::size_t{0}, std::size_t{1}));
    QCOMPARE(w->pageBox(), QStringLiteral("1-2"));
    QVERIFY(near(pixel(*w, 0.25), kColours[0]));
    QVERIFY(near(pixel(*w, 0.75), kColours[1]));

    // Space turns forward, then the button back: straight back draws nothing.
    QTest::keyClick(w, Qt::Key_Space);
    QVERIFY(w->turning());
    QVERIFY(!w->turnForward());  // one turn at a time
    QVERIFY(turned(*w));
    QCOMPARE(w->shownEntries(), std::make_pair(std::size_t{2}, std::size_t{3}));
    QVERIFY(near(pixel(*w, 0.25), kColours[2]));
    const int drawn = w->spreadsDrawn();
    w->findChild<QToolButton*>(QStringLiteral("previous"))->click();
    QVERIFY(turned(*w));
    QCOMPARE(w->shownEntries().first, std::size_t{0});
    QCOMPARE(w->spreadsDrawn(), drawn);
    w->findChild<QToolButton*>(QStringLiteral("next"))->click();
    QVERIFY(turned(*w));
    QTest::keyClick(w, Qt::Key_PageDown);
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("5-6"));
    QVERIFY(!w->turnForward());  // the last spread
    QTest::keyClick(w, Qt::Key_PageUp);
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("3-4"));
    QTest::keyClick(w, Qt::Key_Return);  // Enter turns back
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("1-2"));

    // The page box: a number goes there (clamped), anything else is refused.
    auto* box = w->findChild<QLineEdit*>(QStringLiteral("pageBox"));
    box->setText(QStringLiteral("99"));
    w->findChild<QToolButton*>(QStringLiteral("go"))->click();
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("5-6"));
    box->setFocus();
    box->setText(QStringLiteral("abc"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), QStringLiteral("输入数字"));
    QCOMPARE(w->shownEntries().first, std::size_t{4});
    box->setText(QStringLiteral("0"));
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("1-2"));
    w->findChild<QToolButton*>(QStringLiteral("first"))->click();
    QCOMPARE(w->pageBox(), QStringLiteral("1-2"));

    // A click on the right page turns forward, on the left page back; a
    // double click zooms and does not turn.
    QWidget* area = w->childAt(w->width() / 2, w->height() / 2);
    QVERIFY(area);
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() * 3 / 4, 50));
    QVERIFY(QTest::qWaitFor([&] { return w->turning(); }, 2000));
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("3-4"));
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(area->width() / 4, 50));
    QCOMPARE(w->fit(), app::PictureFit::Actual);
    QTest::qWait(QApplication::doubleClickInterval() + 150);
    QCOMPARE(w->pageBox(), QStringLiteral("3-4"));
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() / 4, 50));
    QVERIFY(QTest::qWaitFor([&] { return w->turning(); }, 2000));
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("1-2"));

    // The automatic turn, set on its bar in seconds, goes the way of the last
    // turn: forward after "首页".
    w->findChild<QToolButton*>(QStringLiteral("first"))->click();
    w->findChild<QSlider*>(QStringLiteral("autoTurn"))->setValue(1);
    QCOMPARE(w->autoSeconds(), 1);
    QSignalSpy spy(w, &app::BookWindow::turned);
    QVERIFY(spy.wait(3000));
    QCOMPARE(w->pageBox(), QStringLiteral("3-4"));
    w->setAutoSeconds(0);
    w->close();
    QVERIFY(QTest::qWaitFor([&] { return !turning(f).bookWindow(); }));
}

// A text is split into pages that fill both sides; with paging off for its
// Directory it is one tall page, scrolled a page at a time however long
// it is.
void BookWindowTest::textsArePagedOrScrolled() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    fill(f, QStringLiteral("tpppp"), 300);
    app::BookWindow* w = turning(f).preview();
    QVERIFY(w && QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->shownEntries(), std::make_pair(std::size_t{0}, std::size_t{0}));
    int turns = 0;
    while (w->shownEntries().first == 0 && turns < 50) {
        QVERIFY(w->turnForward());
        QVERIFY(turned(*w));
        ++turns;
    }
    QVERIFY(turns >= 2);  // 300 lines take more than two pages
    w->close();

    f.window->book().tree().main()[0].record.setNoAutoPaging(1);
    w = turning(f).preview();
    QVERIFY(w && QTest::qWaitForWindowExposed(w));
    turns = 0;
    while (w->shownEntries().first == 0 && turns < 50) {
        QVERIFY(w->turnForward());
        (void)turned(*w);
        ++turns;
    }
    QVERIFY2(turns >= 3, "the tall page scrolls before the next spread comes");
    w->close();
}

// A tall page holds every line: one of 2,500 lines scrolls further than one
// of 2,000.
void BookWindowTest::aTallTextIsNotCut() {
    auto scrolls = [](int lines) {
        Fixture f;
        if (!f.window->startUp({})) return -1;
        fill(f, QStringLiteral("tpppp"), lines);
        f.window->book().tree().main()[0].record.setNoAutoPaging(1);
        app::BookWindow* w = turning(f).preview();
        if (!w || !QTest::qWaitForWindowExposed(w)) return -1;
        int turns = 0;
        while (w->shownEntries().first == 0 && turns < 2000) {
            if (!w->turnForward()) return -1;
            (void)turned(*w);
            ++turns;
        }
        w->close();
        return turns;
    };
    const int two = scrolls(2000), more = scrolls(2500);
    QVERIFY(two > 10);
    QVERIFY2(more > two, qPrintable(QStringLiteral("%1 %2").arg(two).arg(more)));
}

void BookWindowTest::refusesABookWithoutPagesToTurn() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    QVERIFY(!turning(f).preview());
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("翻页只支持图片及文本格式!"
                            "\r\n再添加些翻页的图片或文本，翻页不支持word格式，请转换成文本"));
    // The author is offered the batch import.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->windowTitle() == QStringLiteral("批量导入文档"))
                    return true;
            return false;
        },
        2000));
}

void BookWindowTest::webPagesTakePartWithAPagePicture() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    const QString page =
        f.put(QStringLiteral("in/w.htm"),
              "<html><body style='background:#0000ff'><h1>page</h1></body></html>");
    QVERIFY(Fixture::done(f.window->imports().importDropped({page}, -1, import::Placement::After)));
    QVERIFY(store::pageList(f.window->book().tree()).empty());
    f.window->book().tree().setCurrent(0);
    QVERIFY(Fixture::done(turning(f).makePagePictures(false)));
    auto picture = store::readPagePicture(f.window->book(), 0);
    QVERIFY(picture && !picture->empty());
    const QImage image = QImage::fromData(picture->data(), static_cast<int>(picture->size()));
    QVERIFY(!image.isNull());
    QVERIFY(image.width() <= app::TurningController::kPictureSide);
    QVERIFY(near(image.pixelColor(image.width() / 2, image.height() - 5), Qt::blue));
    QCOMPARE(store::pageList(f.window->book().tree()).size(), std::size_t{1});
    // Over a range without web Pages to make.
    f.window->book().tree().setCurrent(0);
    f.window->book().tree().main()[0].record.setIstxt(11);
    QVERIFY(!Fixture::done(turning(f).makePagePictures(true)));
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("网页已经生成过翻页图片"));
}

// "翻页模式(浏览模式)" is the Book's page-turning setting; its build opens
// in the book window, which stands for the main window there.
void BookWindowTest::aPageTurningReaderBuildOpensInTheBookWindow() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    fill(f, QStringLiteral("pptpp"));
    auto& builds = f.window->readerBuilds();
    const QString target = QString::fromStdString(f.file("turning.bin").string());
    builds.chooseTarget = [&](const QString&, const QString&) { return target; };
    builds.openPanel();
    builds.panel().setPageTurning(true);
    QVERIFY(Fixture::done(builds.generate()));
    QVERIFY(f.window->book().header().pageTurning());
    Fixture g;
    QVERIFY(g.startWith(f.file("turning.exe")));
    QVERIFY(QTest::qWaitFor([&] { return turning(g).bookWindow() != nullptr; }, 5000));
    app::BookWindow* w = turning(g).bookWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(!g.window->isVisible());
    QCOMPARE(w->entries().size(), std::size_t{5});
    QTest::keyClick(w, Qt::Key_Space);
    QVERIFY(turned(*w));
    QCOMPARE(w->shownEntries().first, std::size_t{2});

    // Closing the book window ends the program; opened again, the Book
    // continues at the spread where it was closed.
    w->close();
    QVERIFY(QTest::qWaitFor([&] { return !g.window->isVisible() && !turning(g).bookWindow(); }));
    g.window.reset();
    g.window = std::make_unique<app::MainWindow>(app::AppPaths::standard());
    QVERIFY(g.startWith(f.file("turning.exe")));
    QVERIFY(QTest::qWaitFor([&] { return turning(g).bookWindow() != nullptr; }, 5000));
    QCOMPARE(turning(g).bookWindow()->shownEntries().first, std::size_t{2});
    turning(g).bookWindow()->close();
}

QTEST_MAIN(BookWindowTest)
#include "book_window_test.moc"
