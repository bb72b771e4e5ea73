// Publishing from the window: the CHM window under "生成chm文件" and
// "导出成目录式网站" in the File menu.

#include <QMenuBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <fstream>

#include "app/controllers/publish_controller.h"
#include "app/desktop_look.h"
#include "app/dialogs/chm_dialog.h"
#include "gui_fixture.h"
#include "text/atomic_file.h"

using namespace qz;
using test::Fixture;

namespace {

// Searches only the top-level menus and their direct entries, comparing the text exactly, so a
// mnemonic such as "(&F)" must be passed as it is written. It returns nullptr when either the menu
// or the entry is not found.
QAction* menuAction(QMainWindow& w, const QString& menu, const QString& action) {
    for (QAction* m : w.menuBar()->actions())
        if (m->text() == menu && m->menu())
            for (QAction* a : m->menu()->actions())
                if (a->text() == action) return a;
    return nullptr;
}

// A Book of two Directories, the first with a web page of its own.
void fillBook(Fixture& f) {
    // Page text goes through test::gbk, so the file holds the bytes that the Book's pages store.
    // storePageFile(0, …) attaches the page to the first Directory. A QVERIFY that fails here ends
    // only this helper, though the failure is still recorded.
    f.addDirectories({"甲", "乙"});
    const auto page = f.file("page.htm");
    std::ofstream(page) << "<html><head><title>t</title></head><body>" << test::gbk("正文汉字")
                        << "</body></html>";
    QVERIFY(f.window->book().storePageFile(0, page).ok());
}

}  // namespace

// initTestCase applies the desktop look once, before any test slot runs.
class PublishControllerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void chmIsCompiledAndShownInThePageArea();
    void aFailedCompileKeepsTheTargetAndShowsTheCompilersWords();
    void theSiteIsWrittenAndOpened();
    void theSitesTreeMenuOpensInTheBrowserEngine();
};

void PublishControllerTest::chmIsCompiledAndShownInThePageArea() {
    // This case compiles with the real chmcmd, so it is skipped when that program cannot be found
    // on the search path.
    if (QStandardPaths::findExecutable(QStringLiteral("chmcmd")).isEmpty()) QSKIP("no chmcmd");
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& pub = f.window->publishing();
    QAction* open =
        menuAction(*f.window, QStringLiteral("生成chm文件"), QStringLiteral("生成chm格式文件"));
    QVERIFY(open);
    QVERIFY(open->isEnabled());
    // An empty tree: nothing to publish.
    open->trigger();
    // The prompter keeps every message shown, and the last one is the refusal to publish an empty
    // Book.
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("没有数据，不能生成chm，请进行导入文档!"));
    fillBook(f);
    open->trigger();
    auto& w = pub.chmWindow();
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("生成chm格式文件"));
    // The chosen name takes ".chm".
    pub.chooseTarget = [&](const QString&) {
        return QString::fromStdString(f.file("book.txt").string());
    };
    // The browse button calls chooseTarget; the controller then swaps the returned extension, so
    // "book.txt" becomes "book.chm".
    w.browseButton().click();
    QCOMPARE(w.target(), QString::fromStdString(f.file("book.chm").string()));
    QUrl shown;
    // The URL is captured instead of being displayed, so the unpacked pages can be read from disk
    // below.
    pub.showInPage = [&](const QUrl& u) { shown = u; };
    // With the front page checked, an index.htm is produced, and the test looks for it two folders
    // above the frames page.
    w.frontPageBox().setChecked(true);
    // Fixture::done is true for this successful compile; in the failing-compile test below it is
    // false.
    QVERIFY(Fixture::done(pub.generateChm()));
    QVERIFY(std::filesystem::file_size(f.file("book.chm")) > 0);
    // Shown from the pages our CHM reader unpacked: the contents tree
    // beside the front page.
    QVERIFY(shown.isLocalFile());
    // menu.htm lies beside the frames page and index.htm one folder up, which is why the frames
    // page links to "../index.htm".
    const std::filesystem::path view = shown.toLocalFile().toStdString();
    const auto frames = text::readWholeFile(view);
    QVERIFY2(frames && frames->find("../index.htm") != std::string::npos, frames->c_str());
    const auto menu = text::readWholeFile(view.parent_path() / "menu.htm");
    QVERIFY(menu && menu->find(test::gbk("甲")) != std::string::npos);
    QVERIFY(menu->find(test::gbk("乙")) != std::string::npos);
    const auto front = text::readWholeFile(view.parent_path().parent_path() / "index.htm");
    QVERIFY(front && front->find(test::gbk("甲")) != std::string::npos);
    // After a successful build the CHM window is closed.
    QVERIFY(!w.isVisible());
}

void PublishControllerTest::aFailedCompileKeepsTheTargetAndShowsTheCompilersWords() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    fillBook(f);
    auto& pub = f.window->publishing();
    // Both hooks are replaced, so no compiler has to be installed; the fake reports exit code 217
    // together with its message.
    pub.compilerPresent = [] { return true; };
    pub.compiler = [](const std::filesystem::path&, const std::string&, Progress*) {
        return publish::CompileOutcome{217, "Error: hhc.hhc: absolute path"};
    };
    // The target already exists with the content "old", and it must still read "old" after the
    // failed compile.
    std::ofstream(f.file("old.chm")) << "old";
    // The window is opened before setTarget, because the target is set on that window.
    pub.openChmWindow();
    pub.chmWindow().setTarget(QString::fromStdString(f.file("old.chm").string()));
    QVERIFY(!Fixture::done(pub.generateChm()));
    QCOMPARE(*text::readWholeFile(f.file("old.chm")), std::string("old"));
    // The compiler's own words go to the window's information box, and its exit code goes to the
    // prompt.
    QVERIFY(pub.chmWindow().information().contains(QStringLiteral("absolute path")));
    QVERIFY(f.window->prompter().shown.last().contains(QStringLiteral("217")));
}

void PublishControllerTest::theSiteIsWrittenAndOpened() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    fillBook(f);
    auto& pub = f.window->publishing();
    QAction* site =
        menuAction(*f.window, QStringLiteral("文件(&F)"), QStringLiteral("导出成目录式网站"));
    QVERIFY(site);
    const QString folder = QString::fromStdString(f.file("site").string());
    // Both hooks are replaced, so no folder dialog or outside browser is used; returning true
    // means the browser was opened.
    pub.chooseFolder = [&] { return folder; };
    std::filesystem::path opened;
    pub.openInBrowser = [&](const std::filesystem::path& p) {
        opened = p;
        return true;
    };
    // From the menu the export runs as a job, so f.idle() has to finish before its results are
    // checked.
    site->trigger();
    QVERIFY(f.idle());
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("成功生成目录式网站"));
    QCOMPARE(opened, f.file("site") / "index.htm");
    QVERIFY(std::filesystem::exists(f.file("site") / "menu.htm"));
    QVERIFY(std::filesystem::exists(f.file("site") / "QZWSTree.js"));
}

namespace {

// qWaitFor keeps the event loop running for up to 10 seconds until the callback arrives. If no
// answer comes in time, the QVariant stays invalid, and the caller's comparison fails instead of
// hanging.
QVariant evaluate(QWebEngineView& view, const QString& script) {
    QVariant answer;
    bool answered = false;
    view.page()->runJavaScript(script, [&](const QVariant& v) {
        answer = v;
        answered = true;
    });
    (void)QTest::qWaitFor([&] { return answered; }, 10000);
    return answer;
}

}  // namespace

// The menu page of a published site in the browser engine: the tree is
// drawn from the menu data, a folder opens on a click, and its Pages'
// links lead into the site.
void PublishControllerTest::theSitesTreeMenuOpensInTheBrowserEngine() {
    // The tree built here is 甲 with the child 甲之一, followed by 乙, which gives the three .Item
    // elements counted below.
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    auto& book = f.window->book();
    tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                            book.state());
    book.tree().setCurrent(0);
    QVERIFY(editor.addtreeml(tree::AddMode::Child, {.name = test::gbk("甲之一")}).ok());
    f.window->treeControl().showBook();
    auto& pub = f.window->publishing();
    pub.chooseFolder = [&] { return QString::fromStdString(f.file("site").string()); };
    pub.openInBrowser = [](const std::filesystem::path&) { return true; };
    // exportSite is called directly, so its result can be checked with Fixture::done.
    QVERIFY(Fixture::done(pub.exportSite()));

    QWebEngineView view;
    view.resize(900, 600);
    // The spy is attached before load() so that the loadFinished signal cannot be missed.
    QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
    view.load(QUrl::fromLocalFile(QString::fromStdString((f.file("site") / "menu.htm").string())));
    view.show();
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());
    // One .Item for each of 甲, 乙 and 甲之一.
    QCOMPARE(evaluate(view, QStringLiteral("document.querySelectorAll('.Item').length")).toInt(),
             3);
    // The first folder's children start hidden.
    QCOMPARE(
        evaluate(view, QStringLiteral("document.querySelector('.Kids').style.display")).toString(),
        QStringLiteral("none"));
    // A click on the folder icon opens it.
    evaluate(view, QStringLiteral("document.querySelector('.Icon').click()"));
    QCOMPARE(
        evaluate(view, QStringLiteral("document.querySelector('.Kids').style.display")).toString(),
        QStringLiteral("block"));
    QCOMPARE(
        evaluate(view, QStringLiteral("document.querySelector('.Kids a').textContent")).toString(),
        QStringLiteral("甲之一"));
    // The opened folder's icon changes to the open-folder picture.
    QVERIFY(evaluate(view, QStringLiteral("document.querySelector('.Icon').src"))
                .toString()
                .endsWith(QStringLiteral("folderopen.gif")));
    // Only when QZ_SITE_SCREENSHOT names a file is the front page loaded and saved as a picture.
    // The spy's wait() waits for a new load, and the extra 1.5 seconds give the page time to draw.
    if (const QByteArray shot = qgetenv("QZ_SITE_SCREENSHOT"); !shot.isEmpty()) {
        view.load(
            QUrl::fromLocalFile(QString::fromStdString((f.file("site") / "index.htm").string())));
        QVERIFY(loaded.wait(20000));
        QTest::qWait(1500);
        view.grab().save(QString::fromLocal8Bit(shot));
    }
}

QTEST_MAIN(PublishControllerTest)
#include "publish_controller_test.moc"
