#include <QtTest>

#include "app/main_window.h"

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void showsAnEmptyWindow() {
        qz::app::MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("qzdoc"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
