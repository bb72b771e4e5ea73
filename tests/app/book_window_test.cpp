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
#include "app/controllers/settings_controller.h"
#include "app/desktop_look.h"
#include "app/dialogs/reader_build_dialog.h"
#include "app/dialogs/software_settings_dialog.h"
#include "app/turning/turning_controller.h"
#include "book/page_turning.h"
#include "common/byte_io.h"
#include "gui_fixture.h"
#include "settings/turning_settings.h"

using namespace qz;
using test::Fixture;

namespace {

// Checks the page-turning book window against Books built for it. fill() makes one Directory per
// letter, holding either a solid-coloured picture or a numbered text. Directory k gets kColours[k
// % 6], so a check can tell which page is on screen by sampling a pixel and comparing it with
// near(). turning() finds the TurningController, which opens the preview or holds the book window.
// turned() waits for an animated turn to end and must be called before the next turn, because only
// one turn runs at a time. Each test starts from its own Fixture; eachSettingShowsInTheBookWindow
// restores a settings baseline between its cases.
const QColor kColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};

// A Book of pictures (one colour each, of `picture` size) and texts:
// Directory k holds kinds[k] ('p' picture, 't' a text of `lines` lines).
void fill(Fixture& f, const QString& kinds, int lines = 40, QSize picture = {300, 200}) {
    // Adds one Directory per letter, named with its index, before storing any page file. Page
    // files are stored by index k, so Directory k must be the k-th one added.
    QStringList names;
    for (int k = 0; k < kinds.size(); ++k) names << QStringLiteral("页%1").arg(k);
    for (const QString& n : names) f.addDirectories({n.toUtf8().constData()});
    for (int k = 0; k < kinds.size(); ++k) {
        QString path;
        // Any letter other than 'p' makes a text.
        if (kinds[k] == QLatin1Char('p')) {
            QImage image(picture, QImage::Format_RGB32);
            image.fill(kColours[k % 6]);
            path = f.home.path() + QStringLiteral("/p%1.jpg").arg(k);
            // JPEG is lossy, which is why colours are compared through near() and never exactly.
            QVERIFY(image.save(path, "JPG"));
        } else {
            QByteArray text;
            for (int i = 0; i < lines; ++i)
                text += "line " + QByteArray::number(i) + " of a text\n";
            path = f.put(QStringLiteral("t%1.txt").arg(k), text);
        }
        // Stores the file on Directory k by its index.
        QVERIFY(
            f.window->book().storePageFile(static_cast<std::size_t>(k), path.toStdString()).ok());
    }
}

app::TurningController& turning(Fixture& f) {
    return *f.window->findChild<app::TurningController*>();
}

// Waits for the turn under way to end.
bool turned(app::BookWindow& w) {
    // Polls for up to 5 seconds and returns false if the window is still turning then.
    return QTest::qWaitFor([&] { return !w.turning(); }, 5000);
}

QColor pixel(app::BookWindow& w, double x) {
    // Samples the screen at a fraction x of its width, halfway down. In a two-page spread, 0.25
    // falls in the middle of the left page and 0.75 in the middle of the right.
    const QImage s = w.screen();
    return s.pixelColor(static_cast<int>(s.width() * x), s.height() / 2);
}

// Allows up to 39 per channel, so JPEG noise on a solid colour still matches while distinct
// colours of kColours do not.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// The page-turning switches a test needs: the page box shown (or not) and
// Space and Enter turning (or not).
void turningKeys(Fixture& f, bool jumpBox, bool keys) {
    auto& s = f.window->session().softwareSettings();
    // The setting stores the opposite sense: showing the box writes 0.
    s.setByteAt(settings::turning::kNoJumpBox, jumpBox ? 0 : 1);
    s.setByteAt(settings::turning::kKeys, keys ? 1 : 0);
}

}  // namespace

class BookWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void turnsByKeysButtonsAndTheAutomaticTurn();
    void eachSettingShowsInTheBookWindow();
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
    turningKeys(f, true, true);
    // "翻页预览" is a menu in use.
    QMenu* menu = nullptr;
    // Finds the top-level menu by its text; it stays null when absent, which fails the next check.
    for (QAction* a : f.window->menuBar()->actions())
        if (a->text() == QStringLiteral("翻页预览")) menu = a->menu();
    QVERIFY(menu && menu->isEnabled());
    QAction* preview = menu->actions().value(0);
    QVERIFY(preview && preview->text() == QStringLiteral("翻页预览"));
    preview->trigger();
    // The book window is only known to the controller once the preview action has run.
    app::BookWindow* w = turning(f).bookWindow();
    QVERIFY(w && QTest::qWaitForWindowExposed(w));
    // The first spread shows entries 0 and 1, and the page box counts from one, so it reads "1-2".
    QCOMPARE(w->shownEntries(), std::make_pair(std::size_t{0}, std::size_t{1}));
    QCOMPARE(w->pageBox(), QStringLiteral("1-2"));
    QVERIFY(near(pixel(*w, 0.25), kColours[0]));
    QVERIFY(near(pixel(*w, 0.75), kColours[1]));

    // Space turns forward, then the button back: straight back draws nothing.
    QTest::keyClick(w, Qt::Key_Space);
    // A turn is animated, so turning() is already true right after the key.
    QVERIFY(w->turning());
    QVERIFY(!w->turnForward());  // one turn at a time
    QVERIFY(turned(*w));
    QCOMPARE(w->shownEntries(), std::make_pair(std::size_t{2}, std::size_t{3}));
    QVERIFY(near(pixel(*w, 0.25), kColours[2]));
    // The count is recorded so the return to spread 0-1 can be checked to add no new drawing.
    const int drawn = w->spreadsDrawn();
    w->findChild<QToolButton*>(QStringLiteral("previous"))->click();
    QVERIFY(turned(*w));
    QCOMPARE(w->shownEntries().first, std::size_t{0});
    QCOMPARE(w->spreadsDrawn(), drawn);
    w->findChild<QToolButton*>(QStringLiteral("next"))->click();
    QVERIFY(turned(*w));
    // next went from 0-1 to 2-3, and PageDown goes on to 4-5, shown as "5-6".
    QTest::keyClick(w, Qt::Key_PageDown);
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("5-6"));
    // Six pictures make three spreads, so no turn lies beyond 4-5.
    QVERIFY(!w->turnForward());  // the last spread
    QTest::keyClick(w, Qt::Key_PageUp);
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("3-4"));
    QTest::keyClick(w, Qt::Key_Return);  // Enter turns back
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("1-2"));

    // The page box: a number goes there (clamped), anything else is refused.
    auto* box = w->findChild<QLineEdit*>(QStringLiteral("pageBox"));
    // 99 is past the end and lands on the last spread.
    box->setText(QStringLiteral("99"));
    w->findChild<QToolButton*>(QStringLiteral("go"))->click();
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("5-6"));
    box->setFocus();
    box->setText(QStringLiteral("abc"));
    QTest::keyClick(box, Qt::Key_Return);
    // The text is replaced by a prompt and the window stays on the spread from entry 4.
    QCOMPARE(box->text(), QStringLiteral("输入数字"));
    QCOMPARE(w->shownEntries().first, std::size_t{4});
    // 0 lands on the first spread.
    box->setText(QStringLiteral("0"));
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("1-2"));
    // At the first spread, "first" does not start a turn, so there is nothing to wait for.
    w->findChild<QToolButton*>(QStringLiteral("first"))->click();
    QCOMPARE(w->pageBox(), QStringLiteral("1-2"));

    // A click on the right page turns forward, on the left page back; a
    // double click zooms and does not turn.
    QWidget* area = w->childAt(w->width() / 2, w->height() / 2);
    QVERIFY(area);
    // Three quarters across the area is on the right page.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() * 3 / 4, 50));
    // The turn may start some time after the click, so the test polls for it before waiting for
    // its end.
    QVERIFY(QTest::qWaitFor([&] { return w->turning(); }, 2000));
    QVERIFY(turned(*w));
    QCOMPARE(w->pageBox(), QStringLiteral("3-4"));
    // A double click on the left page changes the fit to actual size.
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(area->width() / 4, 50));
    QCOMPARE(w->fit(), app::PictureFit::Actual);
    // Waits past the double-click interval, so a click taken from the double click would have
    // turned by now.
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
    // With one second set, a turn should come within three.
    QVERIFY(spy.wait(3000));
    QCOMPARE(w->pageBox(), QStringLiteral("3-4"));
    // Stops the automatic turn before closing, so it cannot fire on a closing window.
    w->setAutoSeconds(0);
    w->close();
    // The controller drops its book window once the window is closed.
    QVERIFY(QTest::qWaitFor([&] { return !turning(f).bookWindow(); }));
}

// Each "翻页设置" option, set in its tab, shows in the next preview's book
// window: its size and frame, the page box, the pictures' scaling, the
// automatic turn, where texts, names and text backgrounds are drawn, and
// the keys that turn.
void BookWindowTest::eachSettingShowsInTheBookWindow() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // Two 12-line texts come first, then four pictures of 2000×1500, larger than any book area
    // here, so the scaling options show.
    fill(f, QStringLiteral("ttpppp"), 12, QSize(2000, 1500));
    // Only Directory 2, the first picture, has its name drawn on the page.
    f.window->book().tree().main()[2].record.setNameOnPageTurnPicture(1);
    QImage green(20, 20, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString picture = f.home.path() + QStringLiteral("/bk.png");
    QVERIFY(green.save(picture));
    // The side folder under the settings folder is removed before each case, so no case reads what
    // an earlier one left there.
    const auto side = f.window->paths().settingsFolder / "qzdinid.files";
    // Kept to restore the software settings before every case, so each row sees only its own
    // fields.
    const settings::SoftwareSettings baseline = f.window->session().softwareSettings();

    using Set = std::function<void(QWidget*)>;
    auto spin = [](int v) -> Set {
        return [v](QWidget* x) { qobject_cast<QSpinBox*>(x)->setValue(v); };
    };
    auto check = [](bool on) -> Set {
        return [on](QWidget* x) { qobject_cast<QCheckBox*>(x)->setChecked(on); };
    };
    auto path = [](const QString& p) -> Set {
        return [p](QWidget* x) { qobject_cast<QLineEdit*>(x)->setText(p); };
    };
    using W = app::BookWindow;
    auto screenAt = [](W& w, int x, int y) { return w.screen().pixelColor(x, y); };
    // The size of the child named bookArea, which holds the pages.
    auto area = [](W& w) { return w.findChild<QWidget*>(QStringLiteral("bookArea"))->size(); };
    // Whether text (dark pixels) lies in `r` of the screen.
    auto inked = [](W& w, const QRect& r) {
        const QImage s = w.screen();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (s.pixelColor(x, y).lightness() < 100) return true;
        return false;
    };
    // Reports whether Space started a turn, then waits for that turn to end, so the next case
    // starts idle.
    auto spaceTurns = [](W& w) {
        QTest::keyClick(&w, Qt::Key_Space);
        const bool on = w.turning();
        (void)turned(w);
        return on;
    };
    // Turns from the text spread to the first picture spread (entries 2 and 3).
    auto picturesSpread = [](W& w) { return w.turnForward() && turned(w); };
    const struct {
        const char* name;
        std::vector<std::pair<const char*, Set>> set;
        std::function<bool(W&)> effect;
    } cases[] = {
        {"100/101 size the book area",
         {{"100.", spin(600)}, {"101.", spin(300)}},
         [&](W& w) { return area(w) == QSize(600, 300); }},
        {"100 -1 maximises", {{"100.", spin(-1)}}, [](W& w) { return w.isMaximized(); }},
        {"100 -2 leaves the minimise button",
         {{"100.", spin(-2)}},
         [](W& w) {
             // The minimise button is there but the maximise button is not.
             const auto flags = w.windowFlags();
             return flags.testFlag(Qt::WindowMinimizeButtonHint) &&
                    !flags.testFlag(Qt::WindowMaximizeButtonHint);
         }},
        {"102 off fits large pictures",
         {{"102.", check(false)}},
         [&](W& w) { return picturesSpread(w) && !near(screenAt(w, 3, 3), kColours[2]); }},
        {"102 on keeps them whole from their corner",
         {{"102.", check(true)}},
         [&](W& w) { return picturesSpread(w) && near(screenAt(w, 3, 3), kColours[2]); }},
        {"103 starts the automatic turn",
         {{"103.", spin(7)}},
         [](W& w) {
             return w.autoSeconds() == 7 &&
                    w.findChild<QSlider*>(QStringLiteral("autoTurn"))->value() == 7;
         }},
        {"104 takes the frame away",
         {{"104.", check(true)}},
         [](W& w) { return w.windowFlags().testFlag(Qt::FramelessWindowHint); }},
        {"105 on hides the page box",
         {{"105", check(true)}},
         [](W& w) {
             // Visibility is taken relative to the window, so the result does not depend on
             // whether the window itself is shown.
             return !w.findChild<QLineEdit*>(QStringLiteral("pageBox"))->isVisibleTo(&w) &&
                    !w.findChild<QToolButton*>(QStringLiteral("go"))->isVisibleTo(&w);
         }},
        {"105 off shows it",
         {{"105", check(false)}},
         [](W& w) { return w.findChild<QLineEdit*>(QStringLiteral("pageBox"))->isVisibleTo(&w); }},
        {"110-115 place the text",
         {{"110.", spin(30)},
          {"111.", spin(40)},
          {"112.", spin(20)},
          {"113.", spin(10)},
          {"114.", spin(5)},
          {"115.", spin(7)}},
         [&](W& w) {
             const QSize a = area(w);
             // pw is the left page's width, half the area rounded up; for example, 901 pixels
             // gives 451.
             const int pw = (a.width() + 1) / 2;
             // The expected boxes follow from the six spins: the left text box at (25,30) with
             // width pw-30 and height a.height()-70, and the right one starting 27 past the middle
             // and 30 down. The inked checks require no dark pixels left of or above the left box,
             // or in the right page's first 27 columns, and require text in the left box's top 60
             // rows.
             const QRect left = w.textArea(W::PageSide::Left);
             const QRect right = w.textArea(W::PageSide::Right);
             return left == QRect(25, 30, pw - 30, a.height() - 70) && right.left() == pw + 27 &&
                    right.top() == 30 && !inked(w, QRect(0, 0, 25, a.height() - 60)) &&
                    !inked(w, QRect(0, 0, pw, 30)) && inked(w, QRect(25, 30, pw - 30, 60)) &&
                    !inked(w, QRect(pw, 0, 27, a.height() - 60));
         }},
        {"116 lifts the name label",
         {{"116", spin(50)}, {"102.", check(true)}},
         [&](W& w) {
             if (!picturesSpread(w)) return false;
             const QSize a = area(w);
             // The label is asked for over the left half. With 50 set, its bottom sits 50 pixels
             // above the area's last row. Its centre must not be the picture's colour, while a
             // point 20 pixels from the bottom, below the label, still must be.
             const QRect label = w.nameLabel(QRect(0, 0, a.width() / 2, a.height()));
             // The label's light band over the picture, 50 pixels up.
             return label.bottom() == a.height() - 1 - 50 &&
                    !near(screenAt(w, 5, label.center().y()), kColours[2]) &&
                    near(screenAt(w, 5, a.height() - 20), kColours[2]);
         }},
        {"120 without 130: the left background at its own size",
         {{"120.", path(picture)}, {"130.", check(false)}, {"110.", spin(40)}, {"112.", spin(40)}},
         [&](W& w) {
             const QSize a = area(w);
             // Without 130, the 20×20 green picture stays at its own size in the left page's
             // corner. Near the middle of the top and at the right edge it must not be green.
             return near(screenAt(w, 2, 2), Qt::green) &&
                    !near(screenAt(w, a.width() / 2 - 30, 2), Qt::green) &&
                    !near(screenAt(w, a.width() - 3, 2), Qt::green);
         }},
        {"120 with 130: fitted to the page",
         {{"120.", path(picture)}, {"130.", check(true)}, {"110.", spin(40)}, {"112.", spin(40)}},
         [&](W& w) {
             const QSize a = area(w);
             // With 130, the picture fills the left page down to its bottom right, near the
             // middle, and the right page stays without it.
             return near(screenAt(w, a.width() / 2 - 30, a.height() - 3), Qt::green) &&
                    !near(screenAt(w, a.width() - 3, a.height() - 3), Qt::green);
         }},
        {"121 the right page's",
         {{"121.", path(picture)}, {"130.", check(true)}, {"110.", spin(40)}, {"112.", spin(40)}},
         [&](W& w) {
             const QSize a = area(w);
             // Field 121 gives the right page the background and leaves the left page's corner
             // without it.
             return near(screenAt(w, a.width() - 3, a.height() - 3), Qt::green) &&
                    !near(screenAt(w, 2, 2), Qt::green);
         }},
        {"131 on: Space turns", {{"131.", check(true)}}, spaceTurns},
        {"131 off: Space does not", {{"131.", check(false)}}, [&](W& w) { return !spaceTurns(w); }},
    };
    for (const auto& c : cases) {
        f.window->session().softwareSettings() = baseline;
        std::filesystem::remove_all(side);
        // A fresh dialog for each case starts from the restored baseline.
        auto* dialog = f.window->findChild<app::SettingsController*>()->openSoftwareSettings();
        QVERIFY(dialog);
        for (const auto& [caption, set] : c.set) {
            // Each field is found by its caption text exactly as the row writes it.
            QWidget* field = dialog->field(QString::fromUtf8(caption));
            QVERIFY2(field, caption);
            set(field);
        }
        // Accepting the dialog applies the fields. The next preview opens a window built from
        // them.
        dialog->accept();
        app::BookWindow* w = turning(f).preview();
        QVERIFY2(w && QTest::qWaitForWindowExposed(w), c.name);
        QVERIFY2(c.effect(*w), c.name);
        w->close();
        // Waits for the controller to drop the window, so the next preview opens a new one.
        QVERIFY(QTest::qWaitFor([&] { return !turning(f).bookWindow(); }));
    }
}

// A text is split into pages that fill both sides; with paging off for its
// Directory it is one tall page, scrolled a page at a time however long
// it is.
void BookWindowTest::textsArePagedOrScrolled() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    turningKeys(f, false, false);  // texts are paged where the page box is hidden
    fill(f, QStringLiteral("tpppp"), 300);
    app::BookWindow* w = turning(f).preview();
    QVERIFY(w && QTest::qWaitForWindowExposed(w));
    // The text alone takes both sides, so both entries of the first spread are 0.
    QCOMPARE(w->shownEntries(), std::make_pair(std::size_t{0}, std::size_t{0}));
    int turns = 0;
    // Turns until a spread shows something other than entry 0, with a cap of 50 so a stuck window
    // cannot loop forever.
    while (w->shownEntries().first == 0 && turns < 50) {
        QVERIFY(w->turnForward());
        QVERIFY(turned(*w));
        ++turns;
    }
    QVERIFY(turns >= 2);  // 300 lines take more than two pages
    w->close();

    // With paging off for Directory 0, its text becomes one tall page, which turns scroll through.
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
    // Builds a fresh Book with a text of the given length and counts the turns until the text is
    // left behind. It returns -1 if setup or a turn fails.
    auto scrolls = [](int lines) {
        Fixture f;
        if (!f.window->startUp({})) return -1;
        fill(f, QStringLiteral("tpppp"), lines);
        f.window->book().tree().main()[0].record.setNoAutoPaging(1);
        app::BookWindow* w = turning(f).preview();
        if (!w || !QTest::qWaitForWindowExposed(w)) return -1;
        int turns = 0;
        // The cap of 2000 turns bounds the loop if scrolling never leaves the text.
        while (w->shownEntries().first == 0 && turns < 2000) {
            if (!w->turnForward()) return -1;
            (void)turned(*w);
            ++turns;
        }
        w->close();
        return turns;
    };
    // If the tall page cut off lines past some length, 2000 and 2500 lines would take the same
    // number of turns.
    const int two = scrolls(2000), more = scrolls(2500);
    QVERIFY(two > 10);
    QVERIFY2(more > two, qPrintable(QStringLiteral("%1 %2").arg(two).arg(more)));
}

void BookWindowTest::refusesABookWithoutPagesToTurn() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // Two Directories with no page files give the preview nothing to turn.
    f.addDirectories({"甲", "乙"});
    // The preview is refused, returns null and shows the message checked next.
    QVERIFY(!turning(f).preview());
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("翻页只支持图片及文本格式!"
                            "\r\n再添加些翻页的图片或文本，翻页不支持word格式，请转换成文本"));
    // The author is offered the batch import.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Looks for any visible top-level window with this title for up to 2 seconds.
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
    // A page with a blue background, so the picture made from it can be checked by colour.
    const QString page =
        f.put(QStringLiteral("in/w.htm"),
              "<html><body style='background:#0000ff'><h1>page</h1></body></html>");
    // Imports the dropped page at the end.
    QVERIFY(Fixture::done(f.window->imports().importDropped({page}, -1, import::Placement::After)));
    // A web Page is not in the page list until it has a page picture.
    QVERIFY(store::pageList(f.window->book().tree()).empty());
    f.window->book().tree().setCurrent(0);
    // The run without a range works on the current Directory, set to 0 above.
    QVERIFY(Fixture::done(turning(f).makePagePictures(false)));
    auto picture = store::readPagePicture(f.window->book(), 0);
    QVERIFY(picture && !picture->empty());
    const QImage image = QImage::fromData(picture->data(), static_cast<int>(picture->size()));
    QVERIFY(!image.isNull());
    // A picture is never wider than kPictureSide.
    QVERIFY(image.width() <= app::TurningController::kPictureSide);
    // A point near the bottom middle shows the page's blue background.
    QVERIFY(near(image.pixelColor(image.width() / 2, image.height() - 5), Qt::blue));
    QCOMPARE(store::pageList(f.window->book().tree()).size(), std::size_t{1});
    // Over a range without web Pages to make.
    f.window->book().tree().setCurrent(0);
    // After setIstxt(11), the ranged run finds no web Page to make a picture for and ends with the
    // message checked next.
    f.window->book().tree().main()[0].record.setIstxt(11);
    QVERIFY(!Fixture::done(turning(f).makePagePictures(true)));
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("网页已经生成过翻页图片"));
}

// "翻页模式(浏览模式)" is the Book's page-turning setting; its build opens
// in the book window, which stands for the main window there.
void BookWindowTest::aPageTurningReaderBuildOpensInTheBookWindow() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // Five entries: pictures at 0, 1, 3 and 4, and a text at 2.
    fill(f, QStringLiteral("pptpp"));
    // The author's settings travel with the build: the page box shows the
    // reading place there, and Space turns.
    turningKeys(f, true, true);
    auto& builds = f.window->readerBuilds();
    const QString target = QString::fromStdString(f.file("turning.bin").string());
    // Returns the fixed target instead of asking the user where to write.
    builds.chooseTarget = [&](const QString&, const QString&) { return target; };
    builds.openPanel();
    // Marking the panel for page turning also sets the Book's header, checked after the build.
    builds.panel().setPageTurning(true);
    QVERIFY(Fixture::done(builds.generate()));
    QVERIFY(f.window->book().header().pageTurning());
    Fixture g;
    QVERIFY(g.startWith(f.file("turning.exe")));
    QVERIFY(QTest::qWaitFor([&] { return turning(g).bookWindow() != nullptr; }, 5000));
    app::BookWindow* w = turning(g).bookWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // In a page-turning build, the book window stands in for the main window, which stays hidden.
    QVERIFY(!g.window->isVisible());
    QCOMPARE(w->entries().size(), std::size_t{5});
    QTest::keyClick(w, Qt::Key_Space);
    QVERIFY(turned(*w));
    // Space turns from spread 0-1 to the spread starting at entry 2.
    QCOMPARE(w->shownEntries().first, std::size_t{2});

    // Closing the book window ends the program; opened again, the Book
    // continues at the spread where it was closed.
    w->close();
    QVERIFY(QTest::qWaitFor([&] { return !g.window->isVisible() && !turning(g).bookWindow(); }));
    // Destroying the window and making a new one with the standard paths stands for a restart of
    // the program.
    g.window.reset();
    g.window = std::make_unique<app::MainWindow>(app::AppPaths::standard());
    QVERIFY(g.startWith(f.file("turning.exe")));
    QVERIFY(QTest::qWaitFor([&] { return turning(g).bookWindow() != nullptr; }, 5000));
    // The reopened build starts at entry 2, the spread shown when the window was closed.
    QCOMPARE(turning(g).bookWindow()->shownEntries().first, std::size_t{2});
    turning(g).bookWindow()->close();
}

QTEST_MAIN(BookWindowTest)
#include "book_window_test.moc"
