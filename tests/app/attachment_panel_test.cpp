// The attachment panel of a Directory.

#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <fstream>

#include "app/attachment_panel.h"
#include "app/desktop_look.h"
#include "gui_fixture.h"
#include "text/atomic_file.h"

using namespace qz;
using test::Fixture;

class AttachmentPanelTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void theAttachmentPanelImportsOpensAndStoresBack();
};

void AttachmentPanelTest::theAttachmentPanelImportsOpensAndStoresBack() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& panel = f.window->attachmentPanel();
    QVERIFY(panel.isVisibleTo(f.window.get()));  // an author may add some
    std::ofstream(f.file("notes.txt")) << "notes";
    std::ofstream(f.file("data.bin")) << "data v1";
    panel.importFiles({f.file("notes.txt"), f.file("data.bin")});
    QCOMPARE(panel.model().rowCount(), 2);
    QCOMPARE(panel.model().item(0, 0)->text(), QStringLiteral("data.bin"));
    QCOMPARE(panel.model().item(1, 3)->text(), QStringLiteral("2"));
    QVERIFY(!panel.model().item(1, 2)->text().isEmpty());  // its type, from the desktop

    // A text file opens in the Page area, from a copy in the session folder.
    std::filesystem::path shown;
    panel.showInPage = [&](const std::filesystem::path& p) {
        shown = p;
        return true;
    };
    std::filesystem::path outside;
    panel.openOutside = [&](const std::filesystem::path& p) {
        outside = p;
        return true;
    };
    panel.open(1);
    QCOMPARE(shown.parent_path(), f.window->book().session().folder());
    QCOMPARE(*text::readWholeFile(shown), std::string("notes"));
    // Another goes to the desktop's program; edited there, it is stored again.
    panel.storeOutsideEdits = true;
    panel.open(0);
    QVERIFY(!outside.empty());
    std::ofstream(outside) << "data v2, edited";
    std::filesystem::last_write_time(
        outside, std::filesystem::last_write_time(outside) + std::chrono::seconds(5));
    panel.checkOutsideEdit();
    panel.select(0);
    std::filesystem::path savedAs = f.file("saved.bin");
    panel.chooseSaveFile = [&](const QString& name, const QString&) {
        return name == QStringLiteral("data.bin") ? savedAs : std::filesystem::path();
    };
    panel.saveSelectedAs();
    QCOMPARE(*text::readWholeFile(savedAs), std::string("data v2, edited"));

    // Deleting asks first.
    f.answer = Answer::Yes;
    panel.select(0);
    panel.deleteSelected();
    QCOMPARE(panel.model().rowCount(), 1);
    QCOMPARE(panel.model().item(0, 3)->text(), QStringLiteral("1"));  // renumbered

    // The other Directory has none.
    QVERIFY(f.show(1));
    QCOMPARE(panel.model().rowCount(), 0);

    // "选项": large icons, kept in the Book's settings.
    QPushButton* options = nullptr;
    for (auto* b : panel.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("选项")) options = b;
    QVERIFY(options && options->menu());
    options->menu()->actions().at(0)->trigger();
    QCOMPARE(panel.viewStyle(), app::AttachmentPanel::ViewStyle::LargeIcons);
    QCOMPARE(int(f.window->book().settings().attachmentView()), 1);
}

QTEST_MAIN(AttachmentPanelTest)
#include "attachment_panel_test.moc"
