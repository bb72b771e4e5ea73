// The window's entry points while a job runs: the hand-off of a second
// start waits for the job's end, an edit is refused, a cancelled save
// leaves the Book as it was, and the window keeps its event loop.

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <fstream>

#include "app/controllers/file_controller.h"
#include "app/controllers/page_edit_controller.h"
#include "app/desktop_look.h"
#include "app/editor/rich_text_editor.h"
#include "app/gbk_text.h"
#include "app/viewer/text_page_view.h"
#include "gui_fixture.h"
#include "pages/text_tidy.h"
#include "settings/launch_request.h"

using namespace qz;
using test::Fixture;

namespace {

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A window with a saved Book of three Directories, changed once more so
// that a save has work to do.
struct SavedBook : Fixture {
    std::filesystem::path path;
    bool make() {
        if (!window->startUp({})) return false;
        addDirectories({"封面", "第一章", "第二章"});
        path = file("book.qzd");
        if (!window->book().save(path, store::SaveMode::Save).ok()) return false;
        window->book().tree().setCurrent(0);
        window->book().state() = store::ChangeState::Changed;
        return true;
    }
};

QAction* actionNamed(QWidget& window, const QString& text) {
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

class BookSessionTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }

    // The hand-off arrives while the save runs: the current Directory is
    // the same when the job ends and changes only afterwards.
    void aHandOffDuringASaveRunsAfterIt() {
        SavedBook f;
        QVERIFY(f.make());
        auto& session = f.window->session();
        long currentAtJobEnd = -1;
        connect(&session, &app::BookSession::busyChanged, f.window.get(), [&](bool busy) {
            if (!busy) currentAtJobEnd = f.window->book().tree().current();
        });
        // Delivered by the event loop while the save job runs.
        long currentAtHandOff = -1;
        QTimer::singleShot(0, f.window.get(), [&] {
            f.window->showDirectoryTitled(
                QString::fromStdString(settings::handOffMessage("第二章")));
            currentAtHandOff = f.window->book().tree().current();
        });
        auto saved = f.window->files().save();
        QVERIFY(session.isBusy());
        QVERIFY(Fixture::done(saved));
        QCOMPARE(currentAtHandOff, 0L);
        QCOMPARE(currentAtJobEnd, 0L);
        QTRY_COMPARE(f.window->book().tree().current(), 2L);
    }

    // "添加新目录" while the save runs is refused with the message; the
    // Book and the saved file hold the three Directories.
    void anEditDuringASaveIsRefused() {
        SavedBook f;
        QVERIFY(f.make());
        QAction* add = actionNamed(*f.window, QStringLiteral("添加新目录(&N)"));
        QVERIFY(add);
        f.window->prompter().shown.clear();
        bool triggered = false;
        QTimer::singleShot(0, f.window.get(), [&] {
            add->trigger();
            triggered = true;
        });
        QVERIFY(Fixture::done(f.window->files().save()));
        QVERIFY(triggered);
        QVERIFY(f.window->prompter().shown.contains(QString::fromUtf8(app::BookSession::kBusy)));
        const QStringList three{QStringLiteral("封面"), QStringLiteral("第一章"),
                                QStringLiteral("第二章")};
        QCOMPARE(f.names(), three);
        QCOMPARE(f.window->book().state(), store::ChangeState::Unchanged);
        // Once idle the same action works again.
        add->trigger();
        QCOMPARE(f.names().size(), 4);
    }

    // The auto-save runs beside the user: "添加新目录" and typing in the
    // editor go through while it writes, nothing covers the window, the
    // saved file holds the Book as it was when the save began, and the
    // Book keeps the edits (still changed, so the next save takes them).
    void editsDuringAnAutoSaveGoThroughAndAreKept() {
        SavedBook f;
        QVERIFY(f.make());
        auto& session = f.window->session();
        QAction* add = actionNamed(*f.window, QStringLiteral("添加新目录(&N)"));
        QVERIFY(add);
        f.window->prompter().shown.clear();
        bool editedWhileBusy = false, centralEnabled = false;
        QTimer::singleShot(0, f.window.get(), [&] {
            editedWhileBusy = session.isBusy();
            centralEnabled = f.window->centralWidget()->isEnabled();
            add->trigger();
        });
        auto saved = f.window->files().autoSave();
        QVERIFY(session.isBusy());
        QVERIFY(Fixture::done(saved));
        QVERIFY(saved.result());
        QVERIFY(editedWhileBusy);
        QVERIFY(centralEnabled);
        QVERIFY(!f.window->prompter().shown.contains(QString::fromUtf8(app::BookSession::kBusy)));
        QCOMPARE(f.names().size(), 4);
        QCOMPARE(f.window->book().state(), store::ChangeState::Changed);
        // The file holds the three Directories the save began with.
        {
            store::OpenBook copy({f.file("check"), &f.window->prompter(), "qzdoc", true});
            std::filesystem::copy_file(f.path, f.file("copy.qzd"));
            QVERIFY(copy.open(f.file("copy.qzd")).ok());
            QCOMPARE(copy.tree().main().size(), std::size_t{3});
        }
        // And the next save takes the fourth.
        QVERIFY(Fixture::done(f.window->files().save()));
        QCOMPARE(f.window->book().state(), store::ChangeState::Unchanged);
        store::OpenBook again({f.file("check2"), &f.window->prompter(), "qzdoc", true});
        std::filesystem::copy_file(f.path, f.file("again.qzd"));
        QVERIFY(again.open(f.file("again.qzd")).ok());
        QCOMPARE(again.tree().main().size(), std::size_t{4});
    }

    // A save asked for while the auto-save runs follows it, not refused.
    void aSaveAskedForDuringAnAutoSaveFollowsIt() {
        SavedBook f;
        QVERIFY(f.make());
        f.window->prompter().shown.clear();
        auto first = f.window->files().autoSave();
        auto second = f.window->files().save();
        QVERIFY(Fixture::done(first));
        QVERIFY(Fixture::done(second));
        QVERIFY(first.result());
        QVERIFY(second.result());
        QVERIFY(!f.window->prompter().shown.contains(QString::fromUtf8(app::BookSession::kBusy)));
    }

    // The cancel button of the progress panel, pressed as the save starts:
    // the file on disk and the Book in memory are as they were.
    void aCancelledSaveLeavesTheBook() {
        SavedBook f;
        QVERIFY(f.make());
        const auto before = readAll(f.path);
        auto& session = f.window->session();
        QPushButton* cancel = nullptr;
        for (auto* b : f.window->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("取消") && b->parentWidget() &&
                b->parentWidget()->objectName() == QStringLiteral("progressPanel"))
                cancel = b;
        QVERIFY(cancel);
        connect(&session, &app::BookSession::busyChanged, cancel, [cancel](bool busy) {
            if (busy) cancel->click();
        });
        QSignalSpy busy(&session, &app::BookSession::busyChanged);
        QVERIFY(!Fixture::done(f.window->files().save()));
        QCOMPARE(busy.count(), 2);
        QCOMPARE(readAll(f.path), before);
        QCOMPARE(f.window->book().state(), store::ChangeState::Changed);
        QCOMPARE(f.names().size(), 3);
        QVERIFY(f.window->menuBar()->isEnabled());
    }

    // While the save job runs the window's own loop keeps turning: a timer
    // fires during the job, and save() returned before it did.
    void theWindowStaysLiveDuringAJob() {
        SavedBook f;
        QVERIFY(f.make());
        auto& session = f.window->session();
        int ticks = 0;
        bool busyAtTick = false;
        QTimer::singleShot(0, f.window.get(), [&] {
            ++ticks;
            busyAtTick = session.isBusy();
        });
        auto saved = f.window->files().save();
        QCOMPARE(ticks, 0);
        QVERIFY(session.isBusy());
        QVERIFY(!f.window->menuBar()->isEnabled());
        // Closing waits for the job too: the user is told.
        f.window->prompter().shown.clear();
        QVERIFY(!f.window->close());
        QCOMPARE(f.window->prompter().shown,
                 QStringList{QString::fromUtf8(app::BookSession::kBusy)});
        QVERIFY(Fixture::done(saved));
        QCOMPARE(ticks, 1);
        QVERIFY(busyAtTick);
        QVERIFY(f.window->menuBar()->isEnabled());
    }

    // "整理全部文档" runs as a job in turns: busy once, the window's loop
    // live, every text Page tidied and stored, the current Directory back.
    void tidyingAllPagesIsAJob() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.window->show();
        f.addDirectories({"甲", "乙"});
        auto& editor = f.window->pageDisplay().text().richEditor();
        QStringList before;
        for (long i : {0L, 1L}) {
            QVERIFY(i == 0 ? f.show(0) : f.showAgain(1, 0));
            editor.text()->insertPlainText(
                QStringLiteral("标题\n第一句话没有\n说完 就断了。\n\n\n第二段"));
            before << editor.text()->toPlainText();
            QVERIFY(f.window->pageEdits().storeEdits());
        }
        auto tidied = [](QString plain) {
            plain.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
            QString t = app::fromGbk(pages::tidyText(app::toGbkStandIn(plain)));
            return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        };
        QVERIFY(tidied(before[0]) != before[0]);
        QVERIFY(f.showAgain(0, 1));

        auto& session = f.window->session();
        QSignalSpy busy(&session, &app::BookSession::busyChanged);
        bool tickWhileBusy = false;
        QTimer::singleShot(0, f.window.get(), [&] { tickWhileBusy = session.isBusy(); });
        f.answer = Answer::Yes;
        f.window->pageEdits().tidyPages(false);
        QVERIFY(session.isBusy());
        QVERIFY(f.idle());
        QVERIFY(tickWhileBusy);
        QCOMPARE(busy.count(), 2);
        QCOMPARE(f.window->book().tree().current(), 0L);
        for (long i : {1L, 0L}) {
            QVERIFY(f.showAgain(i, 1 - i));
            QCOMPARE(editor.text()->toPlainText().trimmed(),
                     tidied(before[static_cast<int>(i)]).trimmed());
        }
    }
};

QTEST_MAIN(BookSessionTest)
#include "book_session_test.moc"
