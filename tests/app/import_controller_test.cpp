// Files and folders taken into the Book.

#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <fstream>

#include "app/controllers/import_controller.h"
#include "app/desktop_look.h"
#include "app/dialogs/import_dialog.h"
#include "gui_fixture.h"
#include "text/ini_file.h"

using namespace qz;
using test::Fixture;

// Every slot answers the window through stubs such as chooseFiles, chooseFolder and the prompter
// script. The exception is the quoted-names test, which types into a real QFileDialog.
class ImportControllerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void filesAndFoldersAreImportedFromThePanelAndByDropping();
    void webPagesFilesFromElsewhereAreAskedAboutOncePerImport();
    void namesTypedInQuotesInTheFileDialogAreAllImported();
    void withWheelZoomOnPicturesKeepTheirZoomScript();
};

void ImportControllerTest::filesAndFoldersAreImportedFromThePanelAndByDropping() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // Web pages named by their titles ("46." off).
    f.window->session().softwareSettings().setWebPagesNamedByFile(false);
    f.window->show();
    f.addDirectories({"甲", "乙"});
    // Selecting 甲 makes it the current Directory, which the Child placement below attaches to.
    QVERIFY(f.show(0));
    const QString in = f.home.path() + "/in";
    f.put("in/b.txt", "B");
    f.put("in/a.txt", "A");
    f.put("in/folder/x.txt", "X");
    f.put("in/folder/sub/y.htm", "<title>网页</title><body>y</body>");

    // The menu entry opens the panel; chosen files become children of 甲.
    QAction* entry = nullptr;
    // The entry is found by its visible text, & marking the shortcut, in the first menu of the
    // menu bar. A renamed entry makes the QVERIFY fail.
    for (QAction* a : f.window->menuBar()->actions().first()->menu()->actions())
        if (a->text() == QStringLiteral("批量导入文件(&P)")) entry = a;
    QVERIFY(entry);
    entry->trigger();
    auto& imports = f.window->imports();
    auto& panel = imports.panel();
    QVERIFY(panel.isVisible());
    panel.placementButton(import::Placement::Child).setChecked(true);
    imports.chooseFiles = [&](const QString&, int) {
        // Chosen as b then a, they come out as a, b, so the import puts chosen files in name
        // order.
        return QStringList{in + "/b.txt", in + "/a.txt"};
    };
    QVERIFY(test::Fixture::done(imports.importFiles()));
    QCOMPARE(f.names(), (QStringList{"甲", "a", "b", "乙"}));
    auto& model = f.window->treeControl().mainModel();
    // 甲 now has two child rows in the model, a and b.
    QCOMPARE(model.rowCount(model.indexForCore(0)), 2);
    QCOMPARE(f.window->book().tree().current(), 1L);  // the first imported is shown

    // A folder goes after the current Directory's level, with its tree.
    imports.chooseFolder = [&](const QString&) { return in + "/folder"; };
    QVERIFY(test::Fixture::done(imports.importFolder()));
    // The folder lands after 甲's subtree at 甲's level, with sub, 网页 and x below it. 网页 is the
    // page's title, since naming by file is off.
    QCOMPARE(f.names(), (QStringList{"甲", "a", "b", "folder", "sub", "网页", "x", "乙"}));
    // The record at index 5, 网页, must report istxt 10. The int() cast lets QCOMPARE print it as a
    // number.
    QCOMPARE(int(f.window->book().tree().main()[5].record.istxt()), 10);

    // No file type: refused with the program's message.
    for (auto* box : panel.typeBoxes()) box->setChecked(false);
    // With every type box cleared, the folder import is refused and the refusal is the prompter's
    // last message.
    QVERIFY(!test::Fixture::done(imports.importFolder()));
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("至少要选择某一类型文件导入"));

    // Relative paths want a saved Book.
    panel.linkedBox().setChecked(true);
    // Checking linkedBox alone already warns that linked files are not packed.
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("勾上该选项后，导入的文件没有打包，发布时外部文件要一起发布!"));
    panel.relativeBox().setChecked(true);
    // The Book was never saved, so relativeBox is unchecked again at once and a save is asked for.
    QVERIFY(!panel.relativeBox().isChecked());
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("请先保存文件后，才能使用相对qzd路径!"));
    panel.linkedBox().setChecked(false);

    // Dropped on 乙's label from the desktop: its children.
    auto& view = f.window->treeView();
    // mayDropFiles is a callable that must be set and return true before the view accepts drops.
    QVERIFY(view.mayDropFiles && view.mayDropFiles());
    // Emits the view's drop signal directly. Index 7 is 乙, the last of eight Directories: 甲, a, b,
    // folder, sub, 网页, x, 乙.
    emit view.filesDropped({in + "/a.txt"}, 7, tree::AttachMode::AddChild);
    QVERIFY(f.idle());  // the import runs as a job
    QCOMPARE(f.names().last(), QStringLiteral("a"));
    // The dropped a lands at index 8 as 乙's child, at depth 1.
    QCOMPARE(f.window->book().tree().main()[8].depth, 1);
    // lastReport counts the single Directory this drop made.
    QCOMPARE(imports.lastReport().directories, std::size_t{1});
}

void ImportControllerTest::webPagesFilesFromElsewhereAreAskedAboutOncePerImport() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // Both images sit outside the pages' folder and are reached through ../shared, so each page
    // refers to a file from elsewhere.
    const QString one = f.put("in/shared/one.png", "1"), two = f.put("in/shared/two.png", "2");
    const QStringList pages{f.put("in/site/p.htm", "<img src=\"../shared/one.png\">"),
                            f.put("in/site/q.htm", "<img src=\"../shared/two.png\">")};
    // The same drop runs twice in one Fixture, answered Yes and then No. Each run appends two
    // pages after those already there.
    for (Answer answer : {Answer::Yes, Answer::No}) {
        QStringList questions;
        // Replaces the Fixture's answer lambda and records every question, so the count below is
        // per import.
        f.window->prompter().script = [&](const QString& text, Buttons) {
            questions << text;
            return answer;
        };
        auto& book = f.window->book();
        const std::size_t before = book.tree().main().size();
        QVERIFY(test::Fixture::done(
            f.window->imports().importDropped(pages, -1, import::Placement::After)));
        // A single question covers both pages and names both outside files by their canonical
        // paths.
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].contains(QFileInfo(one).canonicalFilePath()));
        QVERIFY(questions[0].contains(QFileInfo(two).canonicalFilePath()));
        const std::filesystem::path out = f.file("out");
        for (std::size_t i = before; i < before + 2; ++i) {
            // Clearing out before each unpack keeps one page's files from being found for the
            // next.
            std::filesystem::remove_all(out);
            auto main = book.unpackWebPage(book.tree().main()[i].record, out);
            QVERIFY(main.ok());
            std::ifstream in(*main, std::ios::binary);
            const std::string html{std::istreambuf_iterator<char>(in), {}};
            const bool linked = html.find("../shared/") != std::string::npos;
            // After No the unpacked HTML still points into ../shared, so the outside files stayed
            // linked. After Yes that path is gone.
            QCOMPARE(linked, answer == Answer::No);
        }
    }
}

// '"a.htm" "b.txt"' typed into the file dialog's name box, whatever file
// type the dialog shows: both files come in.
void ImportControllerTest::namesTypedInQuotesInTheFileDialogAreAllImported() {
    for (const char* filter : {"1", "4"}) {  // all files; web pages only
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.window->show();
        f.addDirectories({"甲"});
        f.window->session().softwareSettings().setWebPagesNamedByFile(false);
        f.put("pick/a.htm", "<title>网页甲</title><body>a</body>");
        f.put("pick/b.txt", "B");
        f.put("pick/c.txt", "C");
        const auto ini = f.window->paths().settingsFolder / "qzdinipz.ini";
        // Sets the dlfile section of qzdinipz.ini, so the dialog opens on the pick folder with the
        // filter of this round.
        text::iniWriteString(ini, "dlfile", "path", (f.home.path() + "/pick").toStdString());
        text::iniWriteString(ini, "dlfile", "dlfilter", filter);
        auto& imports = f.window->imports();
        // Called for its effect of creating the panel; the returned reference is not used.
        imports.panel();
        bool typed = false;
        int ticks = 0;
        // While the dialog runs its own event loop, this timer polls every 100 ms for the active
        // modal QFileDialog and its fileNameEdit box.
        QTimer typer;
        typer.setInterval(100);
        QObject::connect(&typer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* name =
                dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name || !name->isVisible()) return;
            // As a user types: into the name box, once the folder is listed.
            if (++ticks < 10) return;
            // Stopping first keeps a later timeout from typing a second time.
            typer.stop();
            name->setFocus();
            name->setText(QStringLiteral("\"a.htm\" \"b.txt\""));
            typed = true;
            // Return accepts both quoted names, even when filter 4 lists only web pages.
            QTest::keyClick(name, Qt::Key_Return);
        });
        typer.start();
        QVERIFY2(test::Fixture::done(imports.importFiles()), filter);
        // typed proves the dialog was reached and answered by the timer, not bypassed.
        QVERIFY(typed);
        // a.htm comes in under its title 网页甲, since naming by file is off.
        QVERIFY2(f.names() == (QStringList{"甲", "网页甲", "b"}),
                 qPrintable(f.names().join(",") + " filter " + filter));
    }
}

// "59.网页图片鼠标滚轮进行放大缩小": an imported page's pictures are marked for
// the wheel and the page keeps the script the marks call; off, neither.
void ImportControllerTest::withWheelZoomOnPicturesKeepTheirZoomScript() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.put("zoom/pic.jpg", "jpeg");
    const QString page = f.put("zoom/p.htm", "<html><body><img src=\"pic.jpg\"></body></html>");
    // Runs twice in one Fixture, with zoom on and then off, importing the same page each time.
    for (std::uint8_t zoom : {1, 0}) {
        f.window->session().softwareSettings().setByteAt(1131, zoom);
        auto& book = f.window->book();
        // The size before the import is taken as the new page's index, so the test relies on a
        // drop with -1 and After adding it at the end.
        const std::size_t at = book.tree().main().size();
        QVERIFY(test::Fixture::done(
            f.window->imports().importDropped({page}, -1, import::Placement::After)));
        const std::filesystem::path out = f.file("out");
        std::filesystem::remove_all(out);
        auto main = book.unpackWebPage(book.tree().main()[at].record, out);
        QVERIFY(main.ok());
        std::ifstream in(*main, std::ios::binary);
        const std::string html{std::istreambuf_iterator<char>(in), {}};
        // The wheel handler on the picture and the bbimg function it calls must both be present
        // when zoom is set, and both absent when it is 0.
        QCOMPARE(html.find("onmousewheel=\"return bbimg(this)\"") != std::string::npos, zoom != 0);
        QCOMPARE(html.find("function bbimg(o)") != std::string::npos, zoom != 0);
    }
}

QTEST_MAIN(ImportControllerTest)
#include "import_controller_test.moc"
