// Opening, saving and closing Books from the window.

#include <QMenuBar>
#include <QtTest>

#include "app/controllers/file_controller.h"
#include "app/desktop_look.h"
#include "gui_fixture.h"
#include "tree/directory_password.h"

using namespace qz;
using test::Fixture;

// Each test builds its own Fixture, so the window and temporary home are fresh. A second Fixture
// in the same test acts as a new start of the program on the file the first one wrote. The first
// Fixture stays in scope because its temporary home holds that file.
class FileControllerTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before any test slot, so every window built in this class has the desktop look
    // applied to the application.
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void openingABackupRenamesOnlyOnceTheBookIsGivenUp();
    void passwordsGuardTheBookAndItsDirectories();

    void editSaveAndReopenShowTheSameTree() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲", "乙", "丙"});
        auto& tc = f.window->treeControl();
        // move(2, 0, AddChild) attaches the third Directory to the first, so the stored order
        // becomes 甲, 丙, 乙 with 丙 one level down.
        tc.move(2, 0, tree::AttachMode::AddChild);  // 丙 under 甲
        const auto path = f.file("book.qzd");
        QVERIFY(f.saveAndClose(path));

        Fixture g;
        QVERIFY(g.startWith(path));
        // A child is listed right after its parent, which is why 丙 comes back second.
        QCOMPARE(g.names(),
                 (QStringList{QStringLiteral("甲"), QStringLiteral("丙"), QStringLiteral("乙")}));
        // Index 1 is 丙. Depth 1 shows that the parent link survived the round trip, and not just
        // the order.
        QCOMPARE(g.window->book().tree().main()[1].depth, 1);
        // The view's top level has two rows, 甲 and 乙, because 丙 is nested under 甲.
        QCOMPARE(g.window->treeView().model()->rowCount(), 2);
        // The window title ends with the opened path, so the reopened Book is shown as this file.
        QVERIFY(g.window->windowTitle().endsWith(QString::fromStdString(path.string())));
    }

    // The save runs on a worker thread: its messages still reach the user
    // through the prompter on the GUI thread, and the panel goes away.
    void savingInTheBackgroundTellsTheUserOnTheGuiThread() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲", "乙"});
        const auto path = f.file("book.qzd");
        // A direct save first gives the Book a path before files().save() is used.
        QVERIFY(f.window->book().save(path, store::SaveMode::Save).ok());
        // done waits on the Outcome, so this checks that the save job finishes and reports
        // success.
        QVERIFY(test::Fixture::done(f.window->files().save()));
        // With the data error set, the next save must fail with exactly the store layer's
        // data-error message.
        f.window->book().setDataError(true);
        // Clearing shown first makes the comparison see only what this failing save reported.
        f.window->prompter().shown.clear();
        QVERIFY(!test::Fixture::done(f.window->files().save()));
        QCOMPARE(f.window->prompter().shown,
                 QStringList{QString::fromUtf8(store::msg::kDataErrorSave)});
        // An enabled menu bar after the failure shows the window is not left blocked by the job.
        QVERIFY(f.window->menuBar()->isEnabled());
        f.window->book().setDataError(false);
        QVERIFY(test::Fixture::done(f.window->files().save()));
        // canClose passes even though the scripted answer is Cancel, since the last save left
        // nothing unsaved.
        QVERIFY(f.window->canClose());
    }
};

void FileControllerTest::openingABackupRenamesOnlyOnceTheBookIsGivenUp() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"备份"});
    // This is only a path so far. The file appears when old.qzd is renamed onto it.
    const auto backup = f.file("old.bak1");
    QVERIFY(f.window->book().save(f.file("old.qzd"), store::SaveMode::Save).ok());
    QVERIFY(f.window->canClose());
    f.window->files().newBook();
    // After a new Book replaces the saved one, the rename leaves the backup as the only copy on
    // disk.
    std::filesystem::rename(f.file("old.qzd"), backup);

    f.addDirectories({"未保存"});  // a changed Book: its save question comes first
    f.answer = Answer::Cancel;
    // Cancel to the save question abandons the whole open: the backup keeps its name, no old.qzd
    // appears, and the changed Book stays open.
    QVERIFY(!test::Fixture::done(f.window->files().openChosen(backup)));
    QVERIFY(std::filesystem::exists(backup));
    QVERIFY(!std::filesystem::exists(f.file("old.qzd")));
    QCOMPARE(f.names(), QStringList{QStringLiteral("未保存")});

    f.answer = Answer::No;
    // No discards the changed Book, and only then is the backup opened and renamed away from its
    // .bak1 name.
    QVERIFY(test::Fixture::done(f.window->files().openChosen(backup)));
    QVERIFY(!std::filesystem::exists(backup));
    // The tree now holds the backup's single Directory instead of the discarded 未保存.
    QCOMPARE(f.names(), QStringList{QStringLiteral("备份")});
}

void FileControllerTest::passwordsGuardTheBookAndItsDirectories() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"公开", "秘密", "子"});
    auto& t = f.window->book().tree();
    f.window->treeControl().move(2, 1, tree::AttachMode::AddChild);  // 子 under 秘密
    tree::DirectoryPasswordChange change;
    change.newUtf8 = change.confirmUtf8 = "芝麻";
    // subtree carries the password from Directory 1 down to every Directory below it, here 子 at
    // index 2.
    change.subtree = true;
    QVERIFY(tree::setDirectoryPassword(t, 1, change, f.window->prompter(), f.window->book().state())
                .ok());
    // The open password goes from empty to 开门, given twice as new and confirmation.
    QVERIFY(f.window->book().changePassword(store::BookPassword::Open, "", "开门", "开门").ok());
    const auto path = f.file("locked.qzd");
    QVERIFY(f.saveAndClose(path));

    Fixture g;
    QVERIFY(g.window->startUp({}));
    // The prompter answers password questions from this list in order: a wrong try first, then the
    // right one.
    g.window->prompter().passwords = QStringList{QStringLiteral("错"), QStringLiteral("开门")};
    QVERIFY(test::Fixture::done(g.window->files().open(path)));
    // The wrong first try must have shown the password error among the prompter's messages.
    QVERIFY(g.window->prompter().shown.contains(QStringLiteral("密码错误")));
    // The guarded Directory and its sub-Directory ask; given up, the
    // selection goes back.
    g.window->treeView().setCurrentIndex(g.window->treeControl().mainModel().indexForCore(0));
    // Directory 0 has no password, so selecting it moves the current Directory without a question.
    QCOMPARE(g.window->book().tree().current(), 0L);
    // An empty list gives up the question, so selecting 子 is refused and current stays at 0.
    g.window->prompter().passwords = QStringList{};
    g.window->treeView().setCurrentIndex(g.window->treeControl().mainModel().indexForCore(2));
    QCOMPARE(g.window->book().tree().current(), 0L);
    g.window->prompter().passwords = QStringList{QStringLiteral("芝麻")};
    // With 芝麻 ready, show waits until 子's Page is on screen. The password set on 秘密 is what guards
    // 子.
    QVERIFY(g.show(2));
    QCOMPARE(g.window->book().tree().current(), 2L);

    // Without the open password the Book stays closed.
    QVERIFY(g.saveAndClose(f.file("again.qzd")));
    Fixture h;
    QVERIFY(h.window->startUp({}));
    h.window->prompter().passwords = QStringList{};
    QVERIFY(!test::Fixture::done(h.window->files().open(path)));
    // With no password to give, the open fails and no Directory at all is loaded into the window.
    QVERIFY(h.window->book().tree().main().empty());
}

// QTEST_MAIN creates the application object that initTestCase reaches and runs every private slot.
QTEST_MAIN(FileControllerTest)
#include "file_controller_test.moc"
