#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

#include "app/directory_tree_view.h"
#include "app/file_controller.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/tree_controller.h"
#include "format/data_file.h"
#include "format/embedded_book.h"
#include "settings/launch_request.h"
#include "text/gbk_codec.h"
#include "tree/tree_editor.h"

using namespace qz;

namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

// A window whose questions are answered by `answer` and whose files live
// in a temporary home.
struct Fixture {
    QTemporaryDir home;
    std::unique_ptr<app::MainWindow> window;
    Answer answer = Answer::Cancel;

    Fixture() {
        qputenv("QZDOC_HOME", home.path().toUtf8());
        window = std::make_unique<app::MainWindow>(app::AppPaths::standard());
        window->prompter().script = [this](const QString&, Buttons) { return answer; };
    }
    std::filesystem::path file(const char* name) const {
        return (home.path() + "/" + name).toStdString();
    }

    void addDirectories(std::initializer_list<const char*> names) {
        auto& book = window->book();
        tree::TreeEditor editor(book.tree(), window->treeSettings(), window->prompter(),
                                book.state());
        for (const char* n : names) (void)editor.addtreeml(tree::AddMode::After, {.name = gbk(n)});
        window->treeControl().showBook();
    }
    QStringList names() const {
        QStringList out;
        for (const auto& n : window->book().tree().main.nodes())
            out << QString::fromStdString(text::gbkToUtf8Lossy(n.name));
        return out;
    }
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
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

    void aMissingBookEndsTheStartWithItsMessage() {
        Fixture f;
        const std::string exe = "/usr/bin/qzdoc";
        const std::string missing = f.file("missing.qzd").string();
        auto request = settings::parseCommandLine(settings::commandLineOf(exe, {missing}), exe);
        QVERIFY(!f.window->startUp(request));
        QCOMPARE(f.window->prompter().shown.value(0),
                 QString::fromStdString("打开的文件不存在" + missing + "!"));
        QVERIFY(!f.window->isVisible());
    }

    void theHelpBookMustBeInsideTheProgram() {
        Fixture f;
        const std::string exe = "/usr/bin/qzdoc";
        auto request =
            settings::parseCommandLine(settings::commandLineOf(exe, {"/x/Qzdoc帮助.qzd"}), exe);
        QVERIFY(!f.window->startUp(request));  // this test program carries none
        QCOMPARE(f.window->prompter().shown.value(0), QStringLiteral("帮助文件已损坏!"));

        // A program that carries one opens it at its offset.
        Fixture g;
        QVERIFY(g.window->startUp({}));
        g.addDirectories({"帮助"});
        const auto book = g.file("help.qzd");
        QVERIFY(g.window->book().save(book, store::SaveMode::Save).ok());
        g.window->book().close();
        const auto program = g.file("program");
        {
            std::ofstream out(program, std::ios::binary);
            out << std::string(5000, 'x');
            std::ifstream in(book, std::ios::binary);
            out << in.rdbuf();
        }
        {
            auto file = store::DataFile::open(program, store::DataFile::Mode::ReadWrite);
            QVERIFY(store::appendFooter(*file, store::EmbeddedKind::HelpBook, 5000).ok());
        }
        auto help = store::findEmbeddedBook(program, store::EmbeddedKind::HelpBook);
        QVERIFY(help.has_value());
        QVERIFY(g.window->files().open(program, help->start));
        QCOMPARE(g.names(), QStringList{QStringLiteral("帮助")});
    }

    void aSecondStartHandsTheTitleOver() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"封面", "第一章", "第二章", "第二章"});
        app::SingleInstance instance;
        const QString key = QStringLiteral("test-key-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(instance.listen(key));
        connect(&instance, &app::SingleInstance::messageReceived, f.window.get(),
                &app::MainWindow::showDirectoryTitled);
        f.window->book().tree().current = 0;

        QVERIFY(app::SingleInstance::handOff(
            key, QString::fromStdString(settings::handOffMessage("第二章"))));
        QTRY_COMPARE(f.window->book().tree().current, 2L);  // the first of the two
        // The root's title shows nothing.
        QVERIFY(app::SingleInstance::handOff(
            key, QString::fromStdString(settings::handOffMessage("封面"))));
        QTest::qWait(200);
        QCOMPARE(f.window->book().tree().current, 2L);
    }

    void closingAChangedBookAsksAndCancelKeepsIt() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"一"});
        f.answer = Answer::Cancel;
        QVERIFY(!f.window->canClose());
        QCOMPARE(f.window->prompter().shown.last(),
                 QStringLiteral("文件\"无标题\"已修改，是否保存?"));
        QCOMPARE(f.names(), QStringList{QStringLiteral("一")});
        QVERIFY(!f.window->mayEndSession());  // the desktop session may not end either
        f.answer = Answer::No;
        QVERIFY(f.window->canClose());
    }

    void editSaveAndReopenShowTheSameTree() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲", "乙", "丙"});
        auto& tc = f.window->treeControl();
        tc.move(2, 0, tree::AttachMode::AddChild);  // 丙 under 甲
        const auto path = f.file("book.qzd");
        QVERIFY(f.window->book().save(path, store::SaveMode::Save).ok());
        QVERIFY(f.window->canClose());
        f.window->book().close();

        Fixture g;
        QVERIFY(g.window->startUp({}));
        QVERIFY(g.window->files().open(path));
        QCOMPARE(g.names(),
                 (QStringList{QStringLiteral("甲"), QStringLiteral("丙"), QStringLiteral("乙")}));
        QCOMPARE(g.window->book().tree().main[1].depth, 1);
        QCOMPARE(g.window->treeView().model()->rowCount(), 2);
        QVERIFY(g.window->windowTitle().endsWith(QString::fromStdString(path.string())));
    }

    // The save runs on a worker thread: its messages still reach the user
    // through the prompter on the GUI thread, and the panel goes away.
    void savingInTheBackgroundTellsTheUserOnTheGuiThread() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲", "乙"});
        const auto path = f.file("book.qzd");
        QVERIFY(f.window->book().save(path, store::SaveMode::Save).ok());
        QVERIFY(f.window->files().save());
        f.window->book().setDataError(true);
        f.window->prompter().shown.clear();
        QVERIFY(!f.window->files().save());
        QCOMPARE(f.window->prompter().shown,
                 QStringList{QString::fromUtf8(store::msg::kDataErrorSave)});
        QVERIFY(f.window->menuBar()->isEnabled());
        f.window->book().setDataError(false);
        QVERIFY(f.window->files().save());
        QVERIFY(f.window->canClose());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
