// The Directory tree: names typed into it and the properties dialog.

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "app/desktop_look.h"
#include "app/dialogs/properties_dialog.h"
#include "gui_fixture.h"
#include "tree/properties.h"

using namespace qz;
using test::Fixture;

class TreeControllerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void propertiesKeepALinkThroughOk();
    void aLinkGbkCannotHoldIsRefusedNotCut();
    void namesGbkCannotHoldAreRefused();
};

void TreeControllerTest::propertiesKeepALinkThroughOk() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"链接"});
    auto& book = f.window->book();
    tree::PropertiesEditor props(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                 book.state(), book);
    book.tree().setCurrent(0);
    QVERIFY(props.applyOther({.webAddress = "http://example.org/a"}).ok());
    const auto lks = book.tree().main()[0].record.lks();

    app::PropertiesDialog dialog(book, props, f.window->treeControl().icons(), 0,
                                 f.window->prompter());
    auto* address = dialog.findChild<QLineEdit*>(QStringLiteral("webAddress"));
    QVERIFY(address);
    QCOMPARE(address->text(), QStringLiteral("http://example.org/a"));
    // 确定 of "其它设置" with nothing changed.
    auto* tabs = dialog.findChild<QTabWidget*>();
    QWidget* other = tabs->widget(4);
    QCOMPARE(tabs->tabText(4), QStringLiteral("其它设置"));
    other->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    QCOMPARE(book.tree().main()[0].record.linkType(), 2);
    QCOMPARE(book.tree().main()[0].record.lks(), lks);
    QCOMPARE(book.readLinkText(0).value(), std::string("http://example.org/a"));
}

// A typed address with a character GBK lacks was cut there and stored.
void TreeControllerTest::aLinkGbkCannotHoldIsRefusedNotCut() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"链接"});
    auto& book = f.window->book();
    tree::PropertiesEditor props(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                 book.state(), book);
    book.tree().setCurrent(0);
    QVERIFY(props.applyOther({.webAddress = "http://example.org/a"}).ok());
    app::PropertiesDialog dialog(book, props, f.window->treeControl().icons(), 0,
                                 f.window->prompter());
    dialog.findChild<QLineEdit*>(QStringLiteral("webAddress"))
        ->setText(QStringLiteral("http://example.org/b\U0001F600c"));
    dialog.findChild<QTabWidget*>()
        ->widget(4)
        ->findChild<QPushButton*>(QStringLiteral("ok"))
        ->click();
    QCOMPARE(book.readLinkText(0).value(), std::string("http://example.org/a"));
    QVERIFY(!f.window->prompter().shown.isEmpty());
    QVERIFY(f.window->prompter().shown.last().contains(QStringLiteral("\U0001F600")));
}

void TreeControllerTest::namesGbkCannotHoldAreRefused() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"原名"});
    auto& model = f.window->treeControl().mainModel();
    QVERIFY(model.setData(model.indexForCore(0), QStringLiteral("Ab한글😀€"), Qt::EditRole));
    QCOMPARE(f.names(), QStringList{QStringLiteral("原名")});
    QVERIFY(f.window->prompter().shown.last().contains(QStringLiteral("한글😀")));
    QVERIFY(model.setData(model.indexForCore(0), QStringLiteral("Ab€"), Qt::EditRole));
    QCOMPARE(f.names(), QStringList{QStringLiteral("Ab€")});
}

QTEST_MAIN(TreeControllerTest)
#include "tree_controller_test.moc"
