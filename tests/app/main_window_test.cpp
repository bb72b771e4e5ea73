// The window itself: its start, a second start, closing, and what it shows around the Page.

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <fstream>

#include "app/controllers/file_controller.h"
#include "app/controllers/page_edit_controller.h"
#include "app/desktop_look.h"
#include "app/editor/rich_text_editor.h"
#include "app/location_bar.h"
#include "app/qt_prompter.h"
#include "app/single_instance.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "format/data_file.h"
#include "format/embedded_book.h"
#include "gui_fixture.h"
#include "settings/launch_request.h"

using namespace qz;
using test::Fixture;
using test::gbk;

namespace {

// The darkest grey in `rect` of `image`: the colour of the text drawn there.
int darkest(const QImage& image, const QRect& rect) {
    // Starts at 255, the lightest grey, and keeps the least qGray over every pixel of the
    // rectangle, its right and bottom edges included; an empty rectangle returns 255.
    int least = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            least = std::min(least, qGray(image.pixel(x, y)));
    return least;
}

// The texts of the visible actions of `menu`.
QStringList shownItems(const QMenu& menu) {
    // Hidden actions and separators are skipped, so the list holds what the user can pick; a
    // submenu counts by its own action's text.
    QStringList out;
    for (const QAction* a : menu.actions())
        if (a->isVisible() && !a->isSeparator()) out << a->text();
    return out;
}

// Matches a top-level action's text exactly, mnemonic marker included; returns the first match's
// menu, or nullptr when no title matches.
QMenu* menuNamed(QMenuBar& bar, const QString& title) {
    for (QAction* a : bar.actions())
        if (a->text() == title) return a->menu();
    return nullptr;
}

// Reads the file whole in binary, so two reads can be compared byte for byte; a file that does not
// open gives an empty string.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Slots declared here without a body are defined after the class, the rest inline. Each test makes
// its own Fixture, and most start its window with an empty request before acting.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // Run once before the first test, on the application instance, so every window below shares
    // one look.
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void aSummaryStaysWithItsDirectory();
    void theLocationShowsNamesAsPlainText();
    void theLocationFollowsRenamesAndItsNamesShowTheirDirectories();
    void closingAReadingModeBookChangesNothing();
    void disabledMenusLookDisabledAndEmptyOnesAreNotShown();
    void theWebEditorsRowsStayHiddenUntilItIsUsed();
    void aBookOpenForReadingOffersNoAuthorsCommands();
    void theWindowComesBackAsItWasClosed();
    void thePasswordPanelShowsItsWholeTitle();
    void aSecondStartFindsTheInstanceByTheFile();

    // Qt's own buttons and dialogs speak Chinese.
    void standardButtonsAreChinese() {
        // Only the buttons are created and no window is shown; Cancel must match its text exactly,
        // while OK need only contain its text, so extra characters around it still pass.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QVERIFY(box.button(QDialogButtonBox::Ok)->text().contains(QStringLiteral("确定")));
    }

    // The tabs are checked by position: the first and the fourth.
    void showsTheChineseMenusAndTabs() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QStringList menus;
        for (QAction* a : f.window->menuBar()->actions()) menus << a->text();
        QVERIFY(menus.contains(QStringLiteral("文件(&F)")));
        QVERIFY(menus.contains(QStringLiteral("设置(&S)")));
        auto* tabs = f.window->findChild<QTabWidget*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(0), QStringLiteral("目录"));
        QCOMPARE(tabs->tabText(3), QStringLiteral("索引"));
    }

    // The request names a file that does not exist; startUp must fail, show the message with that
    // exact path as the first one shown, and leave the window hidden.
    void aMissingBookEndsTheStartWithItsMessage() {
        Fixture f;
        const std::string exe = "/usr/bin/qzdoc";
        const std::string missing = f.file("missing.qzd").string();
        auto request = settings::requestFromArguments({missing});
        QVERIFY(!f.window->startUp(request));
        QCOMPARE(f.window->prompter().shown.value(0),
                 QString::fromStdString("打开的文件不存在" + missing + "!"));
        QVERIFY(!f.window->isVisible());
    }

    void theHelpBookMustBeInsideTheProgram() {
        Fixture f;
        const std::string exe = "/usr/bin/qzdoc";
        auto request = settings::requestFromArguments({"/x/Qzdoc帮助.qzd"});
        QVERIFY(!f.window->startUp(request));  // this test program carries none
        QCOMPARE(f.window->prompter().shown.value(0), QStringLiteral("帮助文件已损坏!"));

        // A program that carries one opens it at its offset.
        Fixture g;
        QVERIFY(g.window->startUp({}));
        g.addDirectories({"帮助"});
        const auto book = g.file("help.qzd");
        QVERIFY(g.window->book().save(book, store::SaveMode::Save).ok());
        g.window->book().close();
        // The made-up program is 5000 filler bytes followed by the saved Book's bytes, so the Book
        // starts at offset 5000.
        const auto program = g.file("program");
        {
            std::ofstream out(program, std::ios::binary);
            out << std::string(5000, 'x');
            std::ifstream in(book, std::ios::binary);
            out << in.rdbuf();
        }
        {
            // Opened for read and write so a footer can be appended that records the help kind and
            // the 5000 offset; the scope ends before the search below.
            auto file = store::DataFile::open(program, store::DataFile::Mode::ReadWrite);
            QVERIFY(store::appendFooter(*file, store::EmbeddedKind::HelpBook, 5000).ok());
        }
        // The footer is found again and gives the Book's start, which open() uses to read the Book
        // from inside the program file.
        auto help = store::findEmbeddedBook(program, store::EmbeddedKind::HelpBook);
        QVERIFY(help.has_value());
        QVERIFY(test::Fixture::done(g.window->files().open(program, help->start)));
        QCOMPARE(g.names(), QStringList{QStringLiteral("帮助")});
    }

    void aSecondStartHandsTheTitleOver() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        // The third and fourth Directories share a title, to show which one a hand-off picks.
        f.addDirectories({"封面", "第一章", "第二章", "第二章"});
        app::SingleInstance instance;
        // The key carries the process id, so two runs of this test at once do not share a server.
        const QString key = QStringLiteral("test-key-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(instance.listen(key));
        connect(&instance, &app::SingleInstance::messageReceived, f.window.get(),
                &app::MainWindow::showDirectoryTitled);
        // The current Directory is set to 0 first, so a move to 2 can only come from the
        // handed-over message.
        f.window->book().tree().setCurrent(0);

        QVERIFY(app::SingleInstance::handOff(
            key, QString::fromStdString(settings::handOffMessage("第二章"))));
        QTRY_COMPARE(f.window->book().tree().current(), 2L);  // the first of the two
        // The root's title shows nothing.
        QVERIFY(app::SingleInstance::handOff(
            key, QString::fromStdString(settings::handOffMessage("封面"))));
        // There is no change to wait for here, so a fixed 200 ms gives the message time to arrive
        // before checking that the current Directory stayed 2.
        QTest::qWait(200);
        QCOMPARE(f.window->book().tree().current(), 2L);

        // A sender whose message never ends its line is cut off.
        int received = 0;
        connect(&instance, &app::SingleInstance::messageReceived, [&] { ++received; });
        QLocalSocket endless;
        endless.connectToServer(app::instanceSocketName(key));
        QVERIFY(endless.waitForConnected(1000));
        // 64 blocks of 64 KiB, 4 MiB in all, with no line end; the loop stops early once the
        // server drops the socket.
        const QByteArray block(64 << 10, 'x');
        for (int i = 0; i < 64 && endless.state() == QLocalSocket::ConnectedState; ++i) {
            endless.write(block);
            endless.waitForBytesWritten(100);
            QCoreApplication::processEvents();
        }
        // The server must close the connection itself, and no message may have been emitted for
        // the cut-off sender.
        QTRY_COMPARE(endless.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received, 0);
    }

    void closingAChangedBookAsksAndCancelKeepsIt() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"一"});
        // Cancel at the save question keeps the window open, with the question naming the untitled
        // Book and its Directory still there; No then lets it close without saving.
        f.answer = Answer::Cancel;
        QVERIFY(!f.window->canClose());
        QCOMPARE(f.window->prompter().shown.last(),
                 QStringLiteral("文件\"无标题\"已修改，是否保存?"));
        QCOMPARE(f.names(), QStringList{QStringLiteral("一")});
        QVERIFY(!f.window->mayEndSession());  // the desktop session may not end either
        f.answer = Answer::No;
        QVERIFY(f.window->canClose());
    }
};

// Text entered into the summary box for Directory 0 must survive a change of selection: the box
// empties for Directory 1, refills for 0, and the Book holds the same text as gbk() encodes it.
void MainWindowTest::aSummaryStaysWithItsDirectory() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    auto& view = f.window->treeView();
    auto& model = f.window->treeControl().mainModel();
    view.setCurrentIndex(model.indexForCore(0));
    auto* summary = f.window->findChild<QPlainTextEdit*>();
    QVERIFY(summary);
    summary->setPlainText(QStringLiteral("甲的摘要"));
    view.setCurrentIndex(model.indexForCore(1));  // the selection moves on
    QCOMPARE(summary->toPlainText(), QString());
    view.setCurrentIndex(model.indexForCore(0));
    QCOMPARE(summary->toPlainText(), QStringLiteral("甲的摘要"));
    QCOMPARE(f.window->book().readSummary(0).value(), gbk("甲的摘要"));
}

void MainWindowTest::theLocationShowsNamesAsPlainText() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"<b>粗体</b>"});
    // Falls back to the first label found, then takes the last label whose text begins with the
    // location prefix.
    auto* location = f.window->findChild<QLabel*>();
    for (auto* l : f.window->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("当前位置："))) location = l;
    // Plain-text format keeps the markup in the name from being rendered, while the tooltip
    // carries the raw name.
    QCOMPARE(location->textFormat(), Qt::PlainText);
    QVERIFY(location->toolTip().contains(QStringLiteral("<b>粗体</b>")));
    // A very long name does not widen the window.
    f.window->show();
    // The width is taken after show(), then a Directory with a 600-character name is added, and
    // the window must not grow.
    const int width = f.window->width();
    f.addDirectories({std::string(600, 'x').c_str()});
    QCOMPARE(f.window->width(), width);
}

void MainWindowTest::theLocationFollowsRenamesAndItsNamesShowTheirDirectories() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.addDirectories({"书"});
    {
        auto& book = f.window->book();
        // The editor adds a child of 0, which gets index 1, and a child of that, index 2;
        // showBook() then rebuilds the view from the tree, and the scope ends the editor before
        // the window is used again.
        tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                book.state());
        QVERIFY(editor.add(tree::AddMode::Child, 0, {.name = gbk("章")}).ok());
        QVERIFY(editor.add(tree::AddMode::Child, 1, {.name = gbk("节")}).ok());
        f.window->treeControl().showBook();
    }
    QVERIFY(f.showAgain(2, 0));
    auto& location = f.window->locationBar();
    QCOMPARE(location.names(), (QStringList{"书", "章", "节"}));

    // Renamed in the tree: the trail follows without choosing again.
    auto& model = f.window->treeControl().mainModel();
    // Renaming through the model's EditRole reaches the location bar at once, without selecting
    // again, and the label's text shows the new name.
    QVERIFY(model.setData(model.indexForCore(1), QStringLiteral("第一章"), Qt::EditRole));
    QCOMPARE(location.names(), (QStringList{"书", "第一章", "节"}));
    QCOMPARE(location.nameLabel(1)->text(), QStringLiteral("第一章"));
    // So does the Directory shown.
    QVERIFY(model.setData(model.indexForCore(2), QStringLiteral("第一节"), Qt::EditRole));
    QCOMPARE(location.names(), (QStringList{"书", "第一章", "第一节"}));
    QCOMPARE(f.window->book().tree().current(), 2L);

    // An ancestor's name shows that Directory, through the tree.
    QTest::mouseClick(location.nameLabel(0), Qt::LeftButton);
    // Clicking the first name moves both the tree's current Directory and the view's selection to
    // 0, and the trail shrinks to that one name.
    QCOMPARE(f.window->book().tree().current(), 0L);
    QCOMPARE(f.window->treeView().currentCoreIndex(), 0L);
    QCOMPARE(location.names(), QStringList{"书"});
}

void MainWindowTest::closingAReadingModeBookChangesNothing() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    const auto path = f.file("read.qzd");
    // The open mode is set to ReadOnly before saving, so the second fixture opens the saved Book
    // in reading mode.
    f.window->book().header().setOpenMode(store::OpenMode::ReadOnly);
    QVERIFY(f.saveAndClose(path));
    // The file's bytes are kept here to prove below that showing a Page and closing wrote nothing.
    const auto before = readAll(path);

    Fixture g;
    QVERIFY(g.startWith(path));
    QVERIFY(g.window->book().readingMode());
    QVERIFY(g.show(1));
    // Its Pages only show: no tool row, nothing to store.
    auto& editor = g.window->pageDisplay().text().richEditor();
    QVERIFY(!editor.editable());
    QVERIFY(!g.window->pageEdits().storeEdits());
    QVERIFY(g.window->canClose());
    g.window->book().close();
    QCOMPARE(readAll(path), before);
}

void MainWindowTest::aSecondStartFindsTheInstanceByTheFile() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"封面", "第一章", "第二章"});
    const auto path = f.file("held.qzd");
    QVERIFY(f.window->book().save(path, store::SaveMode::Save).ok());
    app::SingleInstance instance;
    // The server listens under the key derived from the saved path, the one a second start for the
    // same file looks up.
    QVERIFY(instance.listen(QString::fromStdString(settings::bookInstanceKey(path))));
    connect(&instance, &app::SingleInstance::messageReceived, f.window.get(),
            &app::MainWindow::showDirectoryTitled);

    // Started again with another spelling of the same file.
    std::filesystem::create_directory(f.file("sub"));
    // The working folder is changed only while the relative spelling is turned into keys, then
    // restored; './sub/../held.qzd' names held.qzd only from f's home, where sub was just created.
    const QString before = QDir::currentPath();
    QDir::setCurrent(f.home.path());
    const auto request = settings::requestFromArguments({"./sub/../held.qzd", "第二章"});
    const auto keys = settings::instanceKeys(request, "/usr/bin/qzdoc");
    QDir::setCurrent(before);
    // A seek key must be found, and handing the title over through it moves the current Directory
    // to 2.
    QVERIFY(keys.seek);
    QVERIFY(app::SingleInstance::handOff(
        QString::fromStdString(*keys.seek),
        QString::fromStdString(settings::handOffMessage(request.titleArgument))));
    QTRY_COMPARE(f.window->book().tree().current(), 2L);

    // Folders and files that are no Book end the start with a message.
    for (const char* name : {"sub", "not-a-book.qzd"}) {
        // sub already exists as a folder; the other name is written as a plain text file. Each
        // must make startUp fail with the bad-format message shown first.
        if (std::string(name) != "sub") std::ofstream(f.file(name)) << "plain text";
        Fixture g;
        QVERIFY(!g.window->startUp(settings::requestFromArguments({f.file(name).string()})));
        QCOMPARE(g.window->prompter().shown.value(0), QString::fromUtf8(store::msg::kBadFormat));
    }
}

// Applying the Book's settings shows or hides the window's own tool bars,
// not the rows of the web editor inside the Page area.
void MainWindowTest::theWebEditorsRowsStayHiddenUntilItIsUsed() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Only tool bars that are not direct children of the window are checked; each must be hidden
    // as seen from the window, and a failure names its first action or, without one, its object
    // name.
    for (QToolBar* bar : f.window->findChildren<QToolBar*>())
        if (bar->parent() != f.window.get())
            QVERIFY2(!bar->isVisibleTo(f.window.get()),
                     qPrintable(bar->actions().value(0) ? bar->actions()[0]->text()
                                                        : bar->objectName()));
}

void MainWindowTest::disabledMenusLookDisabledAndEmptyOnesAreNotShown() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QMenuBar& bar = *f.window->menuBar();
    // Menus of features still to come are not offered; every menu shown
    // has something to choose.
    for (QAction* top : bar.actions()) {
        // Every top-level action must carry a menu, and is visible exactly when that menu has
        // something visible to pick.
        QVERIFY(top->menu());
        QCOMPARE(top->isVisible(), !shownItems(*top->menu()).isEmpty());
    }
    // Publishing as CHM and the page-turning preview have come.
    for (const char* title : {"生成chm文件", "翻页预览"})
        QVERIFY2(menuNamed(bar, QString::fromUtf8(title))->menuAction()->isVisible(), title);
    // The menu colours of the settings leave disabled items their own.
    const QPalette p = bar.palette();
    // The palette must give disabled text a colour of its own, for both button text and window
    // text.
    QVERIFY(p.color(QPalette::Disabled, QPalette::ButtonText) !=
            p.color(QPalette::Active, QPalette::ButtonText));
    QVERIFY(p.color(QPalette::Disabled, QPalette::WindowText) !=
            p.color(QPalette::Active, QPalette::WindowText));
    // As drawn: a disabled item's text is lighter than an enabled one's.
    QAction* on = bar.addAction(QStringLiteral("可用"));
    // Two actions are added to the bar and the bar is drawn into an image; the disabled one's
    // darkest grey must exceed the enabled one's by more than 40, so with enabled text at 0 the
    // disabled text must be at least 41.
    QAction* off = bar.addAction(QStringLiteral("停用"));
    off->setEnabled(false);
    const QImage drawn = bar.grab().toImage();
    QVERIFY(darkest(drawn, bar.actionGeometry(off)) > darkest(drawn, bar.actionGeometry(on)) + 40);
}

// A Book published for reading: the commands that would change it are not
// offered, and keys for them say why nothing happens.
void MainWindowTest::aBookOpenForReadingOffersNoAuthorsCommands() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    // Collects the visible action texts of the window's own tool bars only; tool bars nested
    // deeper are left out.
    auto toolButtons = [](app::MainWindow& w) {
        QStringList out;
        for (auto* bar : w.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
            for (QAction* a : bar->actions())
                if (a->isVisible()) out << a->text();
        return out;
    };
    // The add button is checked before saving, so its absence later comes from reading mode and
    // not from a button that never existed.
    QVERIFY(toolButtons(*f.window).contains(QStringLiteral("添加")));
    const auto path = f.file("read.qzd");
    f.window->book().header().setOpenMode(store::OpenMode::ReadOnly);
    QVERIFY(f.saveAndClose(path));

    Fixture g;
    QVERIFY(g.startWith(path));
    QVERIFY(g.window->book().readingMode());
    g.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.window.get()));
    const QStringList buttons = toolButtons(*g.window);
    for (const char* author : {"添加", "子目录", "删除", "回收站", "S", "TXT"})
        QVERIFY2(!buttons.contains(QString::fromUtf8(author)), author);
    QVERIFY(buttons.contains(QStringLiteral("查找")));
    QVERIFY(g.show(1));
    for (auto* button : g.window->findChildren<QPushButton*>())
        QVERIFY(!button->isVisible() || button->text() != QStringLiteral("确定"));  // the summary's
    QMenuBar& bar = *g.window->menuBar();
    const QStringList settings = shownItems(*menuNamed(bar, QStringLiteral("设置(&S)")));
    for (const char* author : {"添加新目录(&N)", "删除目录(&D)", "重命名目录(&F)", "升序",
                               "属性设置(&S)", "确认修改文档(&W)", "清空搜索索引"})
        QVERIFY2(!settings.contains(QString::fromUtf8(author)), author);
    QVERIFY(settings.contains(QStringLiteral("目录跳转")));
    const QStringList file = shownItems(*menuNamed(bar, QStringLiteral("文件(&F)")));
    QVERIFY(!file.contains(QStringLiteral("保存(&S)")));
    QVERIFY(!file.contains(QStringLiteral("新建(&N)")));
    QVERIFY(!file.contains(QStringLiteral("批量导入文件(&P)")));
    QVERIFY(file.contains(QStringLiteral("打开(&O)")));
    // The edit password still opens it for editing.
    QVERIFY(shownItems(*menuNamed(bar, QStringLiteral("密码修改(&M)")))
                .contains(QStringLiteral("编辑文书密码(&M)")));

    // The tree's keys for the author's commands say why nothing happens.
    auto& view = g.window->treeView();
    view.setFocus();
    // The Directory count is taken before the keys so it can show that none of them added or
    // removed one.
    const int directories = int(g.window->book().tree().main().size());
    // Delete, Insert and F2 each must show the reading-mode message as the only text and open no
    // name editor in the view.
    for (int key : {int(Qt::Key_Delete), int(Qt::Key_Insert), int(Qt::Key_F2)}) {
        g.window->prompter().shown.clear();
        QTest::keyClick(&view, Qt::Key(key));
        QCOMPARE(g.window->prompter().shown, QStringList{"文书为浏览模式打开，不可编辑!"});
        QVERIFY(!view.findChild<QLineEdit*>());  // no name being edited
    }
    QCOMPARE(int(g.window->book().tree().main().size()), directories);
}

// Maximised stays maximised at the next start; a window of its own size
// keeps it.
void MainWindowTest::theWindowComesBackAsItWasClosed() {
    Fixture f;
    // Builds a fresh window on the standard paths and answers No to any question, so closing it
    // never stops on a prompt.
    auto restart = [&] {
        auto w = std::make_unique<app::MainWindow>(app::AppPaths::standard());  // f's home
        w->prompter().script = [](const QString&, Buttons) { return Answer::No; };
        return w;
    };
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // A size of its own, waited for until the window system applies it, is what the next window
    // must come back with.
    f.window->resize(900, 600);
    QTRY_COMPARE(f.window->size(), QSize(900, 600));
    QVERIFY(f.window->close());
    auto again = restart();
    QVERIFY(again->startUp({}));
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    QCOMPARE(again->size(), QSize(900, 600));
    QVERIFY(!again->isMaximized());

    // Maximised before closing, so the third window must come back maximised; its check waits,
    // because the change may arrive after show().
    again->showMaximized();
    QTRY_VERIFY(again->isMaximized());
    QVERIFY(again->close());
    auto third = restart();
    QVERIFY(third->startUp({}));
    third->show();
    QVERIFY(QTest::qWaitForWindowExposed(third.get()));
    QTRY_VERIFY(third->isMaximized());
}

// The open password's panel is titled with what it opens, and is wide
// enough for that title beside the title bar's buttons.
void MainWindowTest::thePasswordPanelShowsItsWholeTitle() {
    // The prompter has no parent window here, so the panel is found below as the active modal
    // widget.
    app::QtPrompter prompter(nullptr, QStringLiteral("qzdoc"));
    const QString caption = QStringLiteral("打开二〇二六年度工作总结与来年计划汇编");
    QString title;
    int width = 0;
    int wanted = 0;
    // The timer fires inside the panel's own modal loop, 300 ms after the call below opens it; it
    // records the title and width, works out the width needed as the bold title's advance plus 100
    // pixels for the title bar's buttons, then rejects the panel.
    QTimer::singleShot(300, [&] {
        if (auto* panel = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = panel->windowTitle();
            width = panel->width();
            QFont bold = panel->font();
            bold.setBold(true);
            wanted = QFontMetrics(bold).horizontalAdvance(title) + 100;
            panel->reject();
        }
    });
    // Rejecting gives no password, so the call returns empty; the values the timer recorded are
    // compared after it returns.
    QVERIFY(!prompter.password(caption.toStdString()));
    QCOMPARE(title, caption);
    QVERIFY2(width >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(wanted)));
}

// Builds the test program's main, which creates the application object and runs each slot of
// MainWindowTest.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
