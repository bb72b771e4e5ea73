// Backups and merging from the window: "备份数据", the automatic backup
// before Save, "合并导入qzd文件", and 复制目录/粘贴目录 between two running
// instances through the work root.

#include <QMenuBar>
#include <QtTest>

#include "app/controllers/backup_controller.h"
#include "app/desktop_look.h"
#include "book/book_backup.h"
#include "book/book_merge.h"
#include "book/large_data.h"
#include "book/session_recovery.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;
namespace fs = std::filesystem;

namespace {

QAction* fileAction(app::MainWindow& w, const QString& text) {
    for (QAction* menu : w.menuBar()->actions())
        if (menu->menu() && menu->text().startsWith(QStringLiteral("文件")))
            for (QAction* a : menu->menu()->actions())
                if (a->text() == text) return a;
    return nullptr;
}

std::string bytesOf(const fs::path& p) {
    QFile f(QString::fromStdString(p.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace

class BackupControllerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }

    // "备份数据": refused before the first save; then a dated backup that
    // is the Book, named in the message.
    void backupOnCommandFromTheFileMenu() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲", "乙"});
        QAction* backup = fileAction(*f.window, QStringLiteral("备份数据"));
        QVERIFY(backup);
        backup->trigger();
        QVERIFY(f.idle());
        QCOMPARE(f.window->prompter().shown.last(),
                 QString::fromUtf8(store::msg::kSaveBeforeBackup));
        const auto path = f.file("book.qzd");
        QVERIFY(f.window->book().save(path, store::SaveMode::Save).ok());
        backup->trigger();
        QVERIFY(f.idle());
        const fs::path made =
            store::backupPath(path.parent_path() / "备份文件", path, store::backupDate());
        QVERIFY(fs::exists(made));
        QCOMPARE(bytesOf(made), bytesOf(path));
        QVERIFY(f.window->prompter().shown.last().contains(QString::fromStdString(made.string())));
    }

    // A large-file Book's backup is its index file alone, and the user is
    // told so before it is made.
    void backupOfALargeFileBookSaysItHoldsTheIndexOnly() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        const auto path = f.file("large.qzd");
        QVERIFY(store::createLargeBook(path, store::DataMode::LargeFile, "qzdoc", nullptr).ok());
        QVERIFY(Fixture::done(f.window->files().open(path)));
        fileAction(*f.window, QStringLiteral("备份数据"))->trigger();
        QVERIFY(f.idle());
        QVERIFY(
            f.window->prompter().shown.contains(QString::fromUtf8(store::msg::kIndexOnlyBackup)));
        const fs::path made =
            store::backupPath(path.parent_path() / "备份文件", path, store::backupDate());
        QCOMPARE(bytesOf(made), bytesOf(path));
    }

    // "40.保存文件时同时备份": Save first backs up the Book as it was.
    void saveBacksUpTheBookAsItWasFirst() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲"});
        const auto path = f.file("book.qzd");
        QVERIFY(Fixture::done(f.window->files().saveAsPath(path)));
        const std::string before = bytesOf(path);
        const fs::path automatic = store::backupPath(path.parent_path() / "备份文件", path, "");
        QVERIFY(!fs::exists(automatic));  // the setting is off
        f.window->session().softwareSettings().setByteAt(696, 1);
        f.addDirectories({"乙"});
        QVERIFY(Fixture::done(f.window->files().save()));
        QVERIFY(fs::exists(automatic));
        QCOMPARE(bytesOf(automatic), before);
        QVERIFY(bytesOf(path) != before);
    }

    // "合并导入qzd文件": the other Book's Directories after the last one.
    void mergeFromTheFileMenu() {
        const QTemporaryDir keep;
        const fs::path other = (keep.path() + "/other.qzd").toStdString();
        {
            Fixture g;
            QVERIFY(g.window->startUp({}));
            g.addDirectories({"丙", "丁"});
            QVERIFY(g.saveAndClose(other));
        }
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲"});
        f.window->backups().chooseOther = [&] { return QString::fromStdString(other.string()); };
        QAction* merge = fileAction(*f.window, QStringLiteral("合并导入qzd文件(&T)"));
        QVERIFY(merge);
        merge->trigger();
        QVERIFY(f.idle());
        QTRY_COMPARE(f.names(), (QStringList{QStringLiteral("甲"), QStringLiteral("丙"),
                                             QStringLiteral("丁")}));
        QCOMPARE(f.window->book().tree().current(), 1);
        QCOMPARE(f.window->treeView().model()->rowCount(), 3);
        // A damaged other Book: refused, nothing merged.
        {
            QFile damaged(QString::fromStdString(other.string()));
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            damaged.seek(damaged.size() - 40);
            damaged.write("XXXXXXXXXXXXXXXXXXXX");
        }
        f.window->prompter().shown.clear();
        merge->trigger();
        QVERIFY(f.idle());
        QCOMPARE(f.names().size(), 3);
        QVERIFY(!f.window->prompter().shown.isEmpty());
        QVERIFY(f.window->prompter().shown.last().contains(
            QString::fromUtf8(store::msg::kMergeBadFormat)));
    }

    // "恢复出错临时数据": the session folder a crash left, the Book damaged
    // since; the Book rebuilt under a new name and opened, the damaged file
    // left as it is.
    void recoveryFromACrashedSessionOpensTheRebuiltBook() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲", "乙"});
        const auto path = f.file("book.qzd");
        QVERIFY(Fixture::done(f.window->files().saveAsPath(path)));
        const auto& session = f.window->book().session();
        const fs::path crashed = f.file("crashed");
        fs::copy(session.folder(), crashed);
        const fs::path chosen = crashed / (session.name() + ".tmp");
        const std::uint64_t records = f.window->book().layout().records.start;
        {
            QFile book(QString::fromStdString(path.string()));
            QVERIFY(book.open(QIODevice::ReadWrite));
            book.seek(static_cast<qint64>(records));
            book.write(QByteArray(300, '\xEE'));
        }
        const std::string damaged = bytesOf(path);
        f.window->backups().chooseSessionFile = [&] {
            return QString::fromStdString(chosen.string());
        };
        QAction* recover = fileAction(*f.window, QStringLiteral("恢复出错临时数据"));
        QVERIFY(recover);
        f.window->prompter().shown.clear();
        recover->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            f.window->prompter().shown.contains(QString::fromUtf8(store::msg::kRecoveryCheck)),
            60000);
        QCOMPARE(f.window->book().path(), path.parent_path() / "book恢复.qzd");
        QCOMPARE(f.names(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
        QCOMPARE(bytesOf(path), damaged);
    }

    // 复制目录 in one instance, 粘贴目录 in another with a Book of its own:
    // the sub-tree arrives before the current Directory with its Page.
    void copyInOneInstancePasteInAnother() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲", "乙"});
        f.window->treeControl().move(1, 0, tree::AttachMode::AddChild);  // 乙 under 甲
        f.window->book().tree().setCurrent(0);
        f.window->treeControl().copyDirectory();
        // A second instance: the same home, so the same work root.
        app::MainWindow second(app::AppPaths::standard());
        second.prompter().script = [](const QString&, Buttons) { return Answer::Cancel; };
        QVERIFY(second.startUp({}));
        {
            auto& book = second.book();
            tree::TreeEditor editor(book.tree(), second.treeSettings(), second.prompter(),
                                    book.state());
            (void)editor.addtreeml(tree::AddMode::After, {.name = test::gbk("丙")});
            second.treeControl().showBook();
        }
        second.book().tree().setCurrent(0);
        QVERIFY(second.treeControl().handOffWaiting());
        second.treeControl().pasteDirectory();
        QStringList names;
        for (const auto& n : second.book().tree().main().nodes())
            names << QString::fromStdString(text::gbkToUtf8Lossy(n.name));
        QCOMPARE(names,
                 (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
        QCOMPARE(second.book().tree().main()[1].depth, 1);
        QVERIFY(!second.treeControl().handOffWaiting());  // pasted once
    }
};

QTEST_MAIN(BackupControllerTest)
#include "backup_controller_test.moc"
