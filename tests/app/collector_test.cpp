// The floating collector window: copied and dropped text become new
// Directories, secret copies and repeats do not, files dropped go through
// the import, and closing it only hides it.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QtTest>

#include "app/collector_window.h"
#include "app/desktop_look.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;

namespace {

QAction* menuAction(QWidget& window, const QString& text) {
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

void drop(QWidget& on, QMimeData* data) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&on, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&on, &event);
}

}  // namespace

class CollectorTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void copiedTextBecomesADirectory();
    void dropsAndClosing();
};

void CollectorTest::copiedTextBecomesADirectory() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    app::CollectorWindow collector;
    collector.attach(*f.window);

    // Reached from the main window's menu.
    QAction* show = menuAction(*f.window, QStringLiteral("显示悬浮窗(&C)"));
    QVERIFY(show);
    show->trigger();
    QVERIFY(collector.isVisible());
    QVERIFY(collector.windowFlags() & Qt::WindowStaysOnTopHint);

    // Turning the monitor on leaves the clipboard alone and says so.
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("用户原来复制的内容"));
    collector.setMonitoring(true);
    QCOMPARE(clipboard->text(), QStringLiteral("用户原来复制的内容"));
    QCOMPARE(collector.status(), QStringLiteral("正在收集剪贴板"));
    QCOMPARE(f.names(), (QStringList{"甲", "乙"}));

    // A copy becomes a Directory added after the selected one (last of its
    // level), named by its first sentence, its Page the whole text.
    clipboard->setText(QStringLiteral("今天天气很好。明天下雨"));
    QTRY_COMPARE(f.names(), (QStringList{"甲", "乙", "今天天气很好"}));
    QCOMPARE(f.window->book().tree().current(), 2L);
    const auto page = f.window->book().readPage(2);
    QVERIFY(page.ok());
    QCOMPARE(QString::fromStdString(text::gbkToUtf8Lossy(std::string(page->begin(), page->end()))),
             QStringLiteral("今天天气很好。明天下雨"));

    // The same text again: nothing new. A secret one: never collected.
    clipboard->setText(QStringLiteral("今天天气很好。明天下雨"));
    auto* secret = new QMimeData;
    secret->setText(QStringLiteral("hunter2-password"));
    secret->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    clipboard->setMimeData(secret);
    QTest::qWait(50);
    QCOMPARE(f.names().size(), 3);

    // Off: copies stay where they are.
    collector.setMonitoring(false);
    QCOMPARE(collector.status(), QStringLiteral("悬浮窗"));
    clipboard->setText(QStringLiteral("不要收集"));
    QTest::qWait(50);
    QCOMPARE(f.names().size(), 3);

    // "新建目录粘贴(&N)" takes the clipboard once.
    QVERIFY(collector.collectClipboard());
    QCOMPARE(f.names().size(), 4);
    QCOMPARE(f.names()[3], QStringLiteral("不要收集"));
}

void CollectorTest::dropsAndClosing() {
    Fixture f;
    f.answer = Answer::Yes;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲"});
    app::CollectorWindow collector;
    collector.attach(*f.window);
    collector.showWindow();
    collector.move(120, 90);

    // Text dropped: a new Directory.
    auto* text = new QMimeData;
    text->setText(QStringLiteral("拖放的文字\n第二行"));
    drop(collector, text);
    delete text;
    QCOMPARE(f.names(), (QStringList{"甲", "拖放的文字"}));

    // Files dropped in text mode: asked, and (Yes) files are taken from now on.
    const QString file = f.put("收集.txt", "collected file");
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(file)});
    drop(collector, files);
    QVERIFY(collector.fileDrops());
    QCOMPARE(f.names().size(), 2);
    drop(collector, files);
    delete files;
    QVERIFY(f.idle());
    QTRY_COMPARE(f.names().size(), 3);
    QVERIFY(f.names().contains(QStringLiteral("收集")));

    // Closing only hides it; its place is kept and the program goes on.
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    collector.close();
    QVERIFY(!collector.isVisible());
    QTest::qWait(100);
    QCOMPARE(quitting.count(), 0);
    QSettings stored(QString::fromStdString(collector.positionFile().string()),
                     QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("form7/left")).toInt(), collector.x());
    QCOMPARE(stored.value(QStringLiteral("form7/top")).toInt(), collector.y());
}

QTEST_MAIN(CollectorTest)
#include "collector_test.moc"
