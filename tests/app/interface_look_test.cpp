// The author's interface files on the window: custom Directory icons, the
// custom link buttons, and a Book published for reading showing its own.
#include <QImage>
#include <QToolBar>
#include <QtTest>

#include "app/controllers/settings_controller.h"
#include "app/dialogs/book_settings_dialog.h"
#include "app/dialogs/interface_files_tabs.h"
#include "app/dialogs/software_settings_dialog.h"
#include "app/interface_look.h"
#include "app/models/tree_icons.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;

class InterfaceLookTest : public QObject {
    Q_OBJECT
  private slots:
    void customIconsAndLinkButtonsShow();
    void aBrowseBookShowsTheLookItCarries();
};

namespace {

namespace fs = std::filesystem;

app::SettingsController& controller(app::MainWindow& w) {
    return *w.findChild<app::SettingsController*>();
}

QAction* linkButton(app::MainWindow& w, int n) {
    return w.findChild<QAction*>(QStringLiteral("linkButton%1").arg(n));
}

// A BMP of one colour with a white corner (the transparent colour).
fs::path bmp(Fixture& f, const char* name, int height, QColor colour) {
    QImage image(16, height, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixelColor(0, 0, Qt::white);
    const fs::path p = f.file(name);
    image.save(QString::fromStdString(p.string()), "BMP");
    return p;
}

// Sets icon 11, a wrongly sized icon 12 and link button 2, and confirms.
void chooseLook(Fixture& f) {
    auto* dialog = controller(*f.window).openSoftwareSettings();
    QVERIFY(dialog);
    auto& tabs = dialog->interfaceFiles();
    QVERIFY(tabs.setDirectoryIcon(11, bmp(f, "a.bmp", 16, Qt::red)));
    QVERIFY(tabs.setDirectoryIcon(12, bmp(f, "b.bmp", 17, Qt::blue)));
    tabs.linkTip(2).setText(QStringLiteral("主页"));
    tabs.linkAddress(2).setText(QStringLiteral("www.example.com"));
    tabs.linkTip(3).setText(QStringLiteral("坏"));
    tabs.linkAddress(3).setText(QStringLiteral("javascript:alert(1)"));
    dialog->accept();
}

}  // namespace

void InterfaceLookTest::customIconsAndLinkButtonsShow() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& w = *f.window;
    f.addDirectories({"一"});
    chooseLook(f);
    const fs::path side = w.paths().settingsFolder / "qzdinid.files";
    QVERIFY(fs::exists(side / "11.bmp"));
    QVERIFY(!fs::exists(side / "12.bmp"));  // 17 pixels high: not kept
    // Directory 0 shows custom icon 11 (image 22), its corner transparent.
    w.book().tree().main()[0].record.setIcon(22);
    const QModelIndex item = w.treeControl().mainModel().index(0, 0);
    const QIcon icon = w.treeControl().mainModel().data(item, Qt::DecorationRole).value<QIcon>();
    const QImage shown = icon.pixmap(16, 16).toImage();
    QCOMPARE(shown.pixelColor(8, 8), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
    // Link button 2 stands on the toolbar and opens its web address only.
    QAction* two = linkButton(w, 2);
    QVERIFY(two);
    QCOMPARE(two->toolTip(), QStringLiteral("主页"));
    QVERIFY(!two->associatedObjects().isEmpty());  // shown on the toolbar
    std::vector<std::string> opened;
    w.findChild<app::InterfaceLook*>()->openAddress = [&](const std::string& a) {
        opened.push_back(a);
        return true;
    };
    two->trigger();
    QVERIFY(linkButton(w, 3));
    linkButton(w, 3)->trigger();
    QCOMPARE(opened, std::vector<std::string>{"http://www.example.com"});
    QVERIFY(!linkButton(w, 1));  // an empty pair: no button
}

void InterfaceLookTest::aBrowseBookShowsTheLookItCarries() {
    const QTemporaryDir keep;
    const fs::path path = (keep.path() + "/look.qzd").toStdString();
    {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"一"});
        chooseLook(f);
        auto* dialog = controller(*f.window).openBookSettings();
        dialog->openMode().setCurrentIndex(1);  // browse
        dialog->accept();
        QVERIFY(test::Fixture::done(f.window->files().saveAsPath(path)));
    }
    // Another user, with no interface files of their own.
    Fixture g;
    QVERIFY(g.startWith(path));
    QVERIFY(g.window->book().readingMode());
    QAction* two = linkButton(*g.window, 2);
    QVERIFY(two);
    QCOMPARE(two->toolTip(), QStringLiteral("主页"));
    const QImage icon = g.window->treeControl().icons().single(22).pixmap(16, 16).toImage();
    QCOMPARE(icon.pixelColor(8, 8), QColor(Qt::red));
    // Their own settings folder got nothing of the Book's.
    QVERIFY(!fs::exists(g.window->paths().settingsFolder / "qzdinid.files" / "bookset.ini"));
}

QTEST_MAIN(InterfaceLookTest)
#include "interface_look_test.moc"
