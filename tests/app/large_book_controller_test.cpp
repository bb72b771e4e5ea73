// The File menu's large-file commands: a Book made in either mode is
// opened, takes Pages, saves its index and is compacted from the window.

#include <QMenuBar>
#include <QRandomGenerator>
#include <QtTest>

#include "app/controllers/file_controller.h"
#include "app/controllers/large_book_controller.h"
#include "app/desktop_look.h"
#include "book/large_data.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;

namespace {

// Looks one level deep: each top-level menu's own actions are compared by exact text, so an item
// inside a submenu is not found; the first match wins, and nullptr means none, which the caller
// turns into a failure named by the text.
QAction* menuAction(QMenuBar* bar, const QString& text) {
    for (QAction* top : bar->actions())
        if (QMenu* m = top->menu())
            for (QAction* a : m->actions())
                if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

// Each test builds its own Fixture and starts its window with an empty request, then reaches the
// LargeBookController among the file controller's children before acting.
class LargeBookControllerTest : public QObject {
    Q_OBJECT
  private slots:
    // Applied once, before the first test, to the application instance, so every window created
    // below shares the same look.
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }

    void theCommandsAreInTheFileMenu() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        // QVERIFY2 passes the text itself as the failure message, so a missing command is named in
        // the report.
        for (const char* text : {"大文件方式管理数据", "超大文件方式管理数据", "整理大文件数据"})
            QVERIFY2(menuAction(f.window->menuBar(), QString::fromUtf8(text)), text);
    }

    void aBookMadeInEitherModeTakesPagesAndReopens() {
        // Both modes go through the same round trip, each with its own pair of fixtures: f writes
        // the Book and g reopens it.
        for (auto mode : {store::DataMode::LargeFile, store::DataMode::VeryLargeFile}) {
            Fixture f;
            QVERIFY(f.window->startUp({}));
            auto* large = f.window->files().findChild<app::LargeBookController*>();
            QVERIFY(large);
            const auto path = f.file("big.qzd");
            // createAt is given the name without an extension, and the Book ends up at big.qzd, as
            // the path check below shows.
            QVERIFY(Fixture::done(large->createAt(mode, f.file("big"))));
            auto& book = f.window->book();
            QCOMPARE(book.dataMode(), mode);
            QCOMPARE(book.path(), path);
            QVERIFY(std::filesystem::is_directory(store::dataFolderOf(path, mode)));

            f.addDirectories({"甲", "乙"});
            // 300000 bytes is three times the 100000 bound on the Book file checked after the
            // save, so the Page cannot be held inside that file.
            const QByteArray page(300000, 'q');
            const QString source = f.put("page.txt", page);
            QVERIFY(book.storePageFile(1, source.toStdString()).ok());
            QVERIFY(Fixture::done(f.window->files().save()));
            // The Book file is the index: the Page stays in the data folder.
            QVERIFY(std::filesystem::file_size(path) < 100000);
            QVERIFY(f.window->canClose());
            f.window->book().close();

            // A second fixture starts from the saved path after the first Book is closed, so the
            // names and the Page below are read back from the files.
            Fixture g;
            QVERIFY(g.startWith(path));
            QCOMPARE(g.names(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
            auto read = g.window->book().readPage(1);
            QVERIFY(read.ok());
            // The read bytes are wrapped without conversion and compared whole against the 300000
            // 'q' bytes that were stored.
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(read->data()),
                                static_cast<qsizetype>(read->size())),
                     page);
        }
    }

    void anExistingFileIsReplacedOnlyWhenTheUserAgrees() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        auto* large = f.window->files().findChild<app::LargeBookController*>();
        const QString existing = f.put("mine.qzd", QByteArray(100, 'x'));
        // With No the creation fails and the existing 100-byte file keeps its size; with Yes the
        // same call succeeds and the Book takes the large-file mode.
        f.answer = Answer::No;
        QVERIFY(!Fixture::done(large->createAt(store::DataMode::LargeFile, f.file("mine.qzd"))));
        QCOMPARE(QFileInfo(existing).size(), 100);
        f.answer = Answer::Yes;
        QVERIFY(Fixture::done(large->createAt(store::DataMode::LargeFile, f.file("mine.qzd"))));
        QCOMPARE(f.window->book().dataMode(), store::DataMode::LargeFile);
    }

    void compactionRunsFromTheWindowAndKeepsThePages() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        auto* large = f.window->files().findChild<app::LargeBookController*>();
        const auto path = f.file("big.qzd");
        QVERIFY(Fixture::done(large->createAt(store::DataMode::LargeFile, path)));
        f.addDirectories({"甲"});
        auto& book = f.window->book();
        // 12 MiB of replaced Pages: above the 11 MiB the Page file needs.
        QByteArray page(4 << 20, Qt::Uninitialized);
        // A fixed seed makes the 4 MiB (4 << 20 bytes) of content the same on every run.
        QRandomGenerator rng(5);
        for (auto& c : page) c = static_cast<char>(rng.generate());
        // Page 0 is stored and saved four times; only the first byte differs, 'a' through 'd', so
        // the Page kept begins with 'd' and the three before it are replaced data.
        for (int k = 0; k < 4; ++k) {
            page[0] = static_cast<char>('a' + k);
            QVERIFY(book.storePageFile(0, f.put("p.bin", page).toStdString()).ok());
            QVERIFY(Fixture::done(f.window->files().save()));
        }
        const auto data = store::largeDataFolder(path) / "qzdatafile.yda";
        const auto before = std::filesystem::file_size(data);
        f.answer = Answer::Yes;
        QVERIFY(Fixture::done(large->compact()));
        // Compaction must leave the data file under half its earlier size, while the 4 MiB Page
        // still reads back whole with its last first byte.
        QVERIFY(std::filesystem::file_size(data) < before / 2);
        auto read = book.readPage(0);
        QVERIFY(read.ok());
        QCOMPARE(read->size(), std::size_t(page.size()));
        QCOMPARE(static_cast<char>((*read)[0]), 'd');
    }
};

// Builds the test program's main, which creates the application object and runs each slot of
// LargeBookControllerTest.
QTEST_MAIN(LargeBookControllerTest)
#include "large_book_controller_test.moc"
