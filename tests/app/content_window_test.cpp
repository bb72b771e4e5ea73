// The content window (a Directory's text or picture in a window of its
// own) and the magnifier.

#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include "app/desktop_look.h"
#include "app/reader/content_window.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;

namespace {

// Looks one level deep, only in menus attached directly to the menu bar; actions in nested
// submenus or outside the menu bar give nullptr.
QAction* action(QMainWindow& w, const QString& text) {
    for (QAction* top : w.menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->text() == text) return a;
    return nullptr;
}

app::ContentTools& tools(Fixture& f) {
    // The started window must have a ContentTools descendant, since the found pointer is
    // dereferenced without a check.
    return *f.window->findChild<app::ContentTools*>();
}

}  // namespace

class ContentWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void showsTextAndPicturesInAWindowOfTheirOwn();
    void theMagnifierCapturesAroundTheCursorOnTheScreen();
    void theMagnifierChecksItsSettings();
};

void ContentWindowTest::showsTextAndPicturesInAWindowOfTheirOwn() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // Directory 0 gets a text Page, 1 a picture, and 2 none.
    f.addDirectories({"文本", "图片", "空"});
    const QString text = f.put(QStringLiteral("t.txt"), "first line\nsecond line\n");
    QVERIFY(f.window->book().storePageFile(0, text.toStdString()).ok());
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString jpg = f.home.path() + QStringLiteral("/p.jpg");
    QVERIFY(image.save(jpg, "JPG"));
    QVERIFY(f.window->book().storePageFile(1, jpg.toStdString()).ok());

    // "浏览内容" shows the current Directory's text, read-only.
    QVERIFY(f.show(0));
    QAction* browse = action(*f.window, QStringLiteral("浏览内容"));
    QVERIFY(browse);
    browse->trigger();
    app::ContentWindow* w = tools(f).contentWindow();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->directory(), 0L);
    QVERIFY(w->text()->isReadOnly());
    QVERIFY(w->text()->toPlainText().contains(QStringLiteral("second line")));
    // A Directory without a Page has nothing to show there.
    QVERIFY(!tools(f).openContent(2));

    // A picture set to open in a window of its own opens there when shown;
    // "在原窗口中打开图片" takes the mark off and shows it in the main window.
    f.window->book().tree().main()[1].record.setLks(-1);
    QVERIFY(f.show(1));
    // The content window appears asynchronously after the picture Directory is shown, so the test
    // waits until it holds Directory 1.
    QVERIFY(QTest::qWaitFor(
        [&] { return tools(f).contentWindow() && tools(f).contentWindow()->directory() == 1; }));
    w = tools(f).contentWindow();
    // The picture keeps its stored size of 120 by 80.
    QCOMPARE(w->picture().size(), QSize(120, 80));
    QPushButton* back = nullptr;
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("在原窗口中打开图片")) back = b;
    QVERIFY(back);
    back->click();
    // The button sets lks back to 0 and leaves the Book changed, or new and unsaved.
    QCOMPARE(f.window->book().tree().main()[1].record.lks(), 0);
    QVERIFY(f.window->book().state() == store::ChangeState::Changed ||
            f.window->book().state() == store::ChangeState::NewUnsaved);
    // The content window closes and Directory 1 stays current in the main window.
    QVERIFY(QTest::qWaitFor([&] { return !tools(f).contentWindow(); }));
    QCOMPARE(f.window->book().tree().current(), 1L);
}

void ContentWindowTest::theMagnifierCapturesAroundTheCursorOnTheScreen() {
    struct Case {
        const char* what;
        QPoint cursor;
        QSize picture;
        double factor;
        QRect expected;
    };
    const QSize screen(1920, 1080);
    // Size is picture divided by factor, halves rounded to even: 585/2 = 292.5 gives 292 and 81/2
    // = 40.5 gives 40; centred on (800, 500) that is x 800-146 = 654, y 500-20 = 480. At the
    // bottom-right the rect is pushed in to 1920-292 = 1628 and 1080-40 = 1040; factor 10 gives
    // 192 by 20 around (960, 540), so 864, 530.
    const Case cases[] = {
        {"halves rounded to even", {800, 500}, {585, 81}, 2, {654, 480, 292, 40}},
        {"top-left corner", {0, 0}, {585, 81}, 2, {1, 1, 292, 40}},
        {"bottom-right corner", {1919, 1079}, {585, 81}, 2, {1628, 1040, 292, 40}},
        {"factor 10", {960, 540}, {1920, 200}, 10, {864, 530, 192, 20}},
    };
    for (const Case& c : cases)
        QVERIFY2(app::Magnifier::captureRect(c.cursor, c.picture, c.factor, screen) == c.expected,
                 c.what);
    // Reachable from its menu; on X11 it reads the screen.
    Fixture f;
    QVERIFY(f.window->startUp({}));
    QAction* open = action(*f.window, QStringLiteral("放大镜(&J)"));
    QVERIFY(open);
    open->trigger();
    app::Magnifier* m = tools(f).magnifier();
    QVERIFY(m && m->isVisible() && m->running());
    // An empty unavailable() means screen capture is possible in this session.
    QVERIFY(app::Magnifier::unavailable().isEmpty());  // not under Wayland here
    m->close();
}

void ContentWindowTest::theMagnifierChecksItsSettings() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    app::Magnifier* m = tools(f).openMagnifier();
    struct Case {
        const char* factor;
        const char* seconds;
        bool accepted;
        const char* message;
    };
    // Each rejected pair must show its own message: factor outside 1 to 10, text that is not a
    // number, or seconds not a whole number from 1 to 10.
    const Case cases[] = {
        {"0", "2", false, "放大倍数1－10之间！"},   {"x", "2", false, "请输入数值型数据！"},
        {"3", "11", false, "刷新时间为1-10秒之间"}, {"3", "1.5", false, "刷新时间为1-10秒之间"},
        {"3", "abc", false, "请输入数值型数据！"},
    };
    for (const Case& c : cases) {
        QCOMPARE(m->applySettings(QString::fromUtf8(c.factor), QString::fromUtf8(c.seconds)),
                 c.accepted);
        QCOMPARE(f.window->prompter().shown.last(), QString::fromUtf8(c.message));
        // 2.0 is the starting factor, and no rejected pair may change it.
        QCOMPARE(m->factor(), 2.0);  // the previous factor stays
    }
    // A fractional factor such as 4.5 is accepted, while seconds must be whole, as the "1.5" case
    // shows.
    QVERIFY(m->applySettings(QStringLiteral("4.5"), QStringLiteral("5")));
    QCOMPARE(m->factor(), 4.5);
    QCOMPARE(m->refreshSeconds(), 5);
    m->close();
}

QTEST_MAIN(ContentWindowTest)
#include "content_window_test.moc"
