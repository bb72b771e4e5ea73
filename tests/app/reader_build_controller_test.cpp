// Reader programs built from the Book.

#include <QFileInfo>
#include <QSpinBox>
#include <QtTest>

#include <fstream>

#include "app/controllers/reader_build_controller.h"
#include "app/desktop_look.h"
#include "app/dialogs/reader_build_dialog.h"
#include "format/build_info.h"
#include "format/embedded_book.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;

class ReaderBuildControllerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void aReaderBuildCarriesTheBook();
    void aReaderBuildTakesTheChosenIcon();
    void aReaderChecksItsEditPasswordAsStored();
};

// "生成exe文件": the running program with the Book behind it, through the
// generate panel; "目录另存为EXE" for one Directory's sub-tree.
void ReaderBuildControllerTest::aReaderBuildCarriesTheBook() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    auto& builds = f.window->readerBuilds();
    QString target = QString::fromStdString(f.file("reader.bin").string());
    builds.chooseTarget = [&](const QString&, const QString&) { return target; };
    builds.openPanel();
    QVERIFY(builds.panel().isVisible());
    QVERIFY(builds.panel().browseMode());
    QVERIFY(test::Fixture::done(builds.generate()));
    QVERIFY(!builds.panel().isVisible());
    const auto built = f.file("reader.exe");  // the extension the build gets
    QVERIFY(std::filesystem::exists(built));
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("成功生成EXE文件!!!"));
    auto embedded = store::findEmbeddedBook(built, store::EmbeddedKind::ReaderBook);
    QVERIFY(embedded);
    const auto program = QFileInfo(QCoreApplication::applicationFilePath()).size();
    QVERIFY(embedded->start > std::uint64_t(program));  // the program and its build information
    QCOMPARE(QString::fromStdString(store::readBuildInfo(built)->value("OriginalFilename")),
             QStringLiteral("reader.exe"));
    // The author's Book stays editable.
    QVERIFY(!f.window->book().readingMode());
    Fixture g;
    QVERIFY(g.startWith(built));
    QCOMPARE(g.names(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    QVERIFY(g.window->book().readingMode());

    // Page turning needs five Directories to turn through (pictures here,
    // too small to count).
    for (std::size_t i = 0; i < 2; ++i) {
        f.window->book().tree().node(i)->record.setIstxt(11);
        f.window->book().tree().node(i)->record.setFlen(10);
    }
    builds.openPanel();
    builds.panel().setPageTurning(true);
    QVERIFY(builds.panel().browseMode());
    QVERIFY(!test::Fixture::done(builds.generate()));
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("可以翻页的图片或文本目录数太少，请再导入些图片"));

    // One Directory and what is under it.
    f.window->book().tree().setCurrent(1);
    target = QString::fromStdString(f.file("part").string());
    QVERIFY(test::Fixture::done(builds.buildDirectory()));
    Fixture h;
    QVERIFY(h.startWith(f.file("part.exe")));
    QCOMPARE(h.names(), QStringList{QStringLiteral("乙")});

    // Over the program itself: a copy of the Book when the user agrees.
    builds.panel().setPageTurning(false);
    target = QCoreApplication::applicationFilePath();
    f.answer = Answer::Yes;
    QVERIFY(!test::Fixture::done(builds.generate()));
    const QString copy =
        QFileInfo(target).path() + "/" + QFileInfo(target).completeBaseName() + ".qzd";
    QVERIFY(QFileInfo::exists(copy));
    QCOMPARE(QString::fromStdString(f.window->book().path().string()), copy);
    QFile::remove(copy);
}

// "设置" in the generate panel: an icon file of several images offers the
// image number; the chosen image goes into the builds.
void ReaderBuildControllerTest::aReaderBuildTakesTheChosenIcon() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲"});
    // Two images of 40 and 60 bytes.
    std::vector<std::uint8_t> ico(6 + 32);
    ico[2] = 1;
    ico[4] = 2;
    for (int i = 0; i < 2; ++i) {
        ico[6 + 16 * i] = static_cast<std::uint8_t>(16 * (i + 1));
        ico[6 + 16 * i + 12] = static_cast<std::uint8_t>(ico.size());
        ico.insert(ico.end(), 40 + 20 * i, static_cast<std::uint8_t>('a' + i));
    }
    const auto source = f.file("icons.ico");
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
    auto& builds = f.window->readerBuilds();
    builds.chooseIconFile = [&](const QString&) { return QString::fromStdString(source.string()); };
    builds.openPanel();
    builds.chooseIcon();
    const auto chosen = f.window->paths().settingsFolder / "exesofticon.ico";
    QCOMPARE(std::filesystem::file_size(chosen), std::uintmax_t(22 + 40));
    auto* number = builds.panel().findChild<QSpinBox*>();
    QVERIFY(number && number->isVisibleTo(&builds.panel()));
    QCOMPARE(number->maximum(), 2);
    number->setValue(2);
    QCOMPARE(std::filesystem::file_size(chosen), std::uintmax_t(22 + 60));

    builds.chooseTarget = [&](const QString&, const QString&) {
        return QString::fromStdString(f.file("iconic").string());
    };
    QVERIFY(test::Fixture::done(builds.generate()));
    auto info = store::readBuildInfo(f.file("iconic.exe"));
    QVERIFY(info);
    QCOMPARE(info->icon.size(), std::size_t(22 + 60));
    QCOMPARE(info->icon.back(), std::uint8_t('b'));
}

// In a reader the generate panel asks for the edit password; a Chinese one
// is compared as the Book stores it.
void ReaderBuildControllerTest::aReaderChecksItsEditPasswordAsStored() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲"});
    QVERIFY(f.window->book().changePassword(store::BookPassword::Edit, "", "编辑", "编辑").ok());
    auto& builds = f.window->readerBuilds();
    const QString target = QString::fromStdString(f.file("reader.bin").string());
    builds.chooseTarget = [&](const QString&, const QString&) { return target; };
    builds.openPanel();
    QVERIFY(test::Fixture::done(builds.generate()));

    Fixture g;
    QVERIFY(g.startWith(f.file("reader.exe")));
    QVERIFY(g.window->book().readingMode());
    auto& again = g.window->readerBuilds();
    g.window->prompter().passwords = QStringList{QStringLiteral("编")};
    again.openPanel();
    QVERIFY(!again.panel().isVisible());
    QCOMPARE(g.window->prompter().shown.last(), QStringLiteral("密码错误"));
    g.window->prompter().passwords = QStringList{QStringLiteral("编辑")};
    again.openPanel();
    QVERIFY(again.panel().isVisible());
}

QTEST_MAIN(ReaderBuildControllerTest)
#include "reader_build_controller_test.moc"
