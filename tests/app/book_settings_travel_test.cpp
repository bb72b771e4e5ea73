// What the settings windows put into the Book: the about information and
// the e-book information travel in it and are shown to its readers;
// "全部目录调用模板" changes every Directory as an edit of the Book.
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

#include "app/controllers/settings_controller.h"
#include "app/dialogs/book_settings_dialog.h"
#include "app/dialogs/software_settings_dialog.h"
#include "book/book_settings_files.h"
#include "book/ebook_info.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;

class BookSettingsTravelTest : public QObject {
    Q_OBJECT
  private slots:
    void theAboutBoxShowsWhatTheAuthorSaved();
    void theEbookInformationIsExchanged();
    void everyDirectoryUsesTheTemplateUntilNotSaved();
};

namespace {

app::SettingsController& controller(app::MainWindow& w) {
    return *w.findChild<app::SettingsController*>();
}

bool hasLabel(QWidget& w, const QString& text) {
    for (auto* l : w.findChildren<QLabel*>())
        if (l->text() == text) return true;
    return false;
}

}  // namespace

// Typed in the about tab, saved, the about information is the Book's: the
// window shows it again after a reopen, and the Book saved for reading
// shows it in its about box.
void BookSettingsTravelTest::theAboutBoxShowsWhatTheAuthorSaved() {
    const QTemporaryDir keep;
    const std::filesystem::path edited = (keep.path() + "/a.qzd").toStdString();
    const std::filesystem::path published = (keep.path() + "/p.qzd").toStdString();
    {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"一"});
        auto* dialog = controller(*f.window).openBookSettings();
        QVERIFY(dialog);
        dialog->aboutField(0).setText(QStringLiteral("作者的书"));
        dialog->aboutField(1).setText(QStringLiteral("张三"));
        dialog->aboutMemo().setPlainText(QStringLiteral("其它说明"));
        QImage banner(450, 80, QImage::Format_RGB32);
        banner.fill(Qt::red);
        const QString bmp = f.home.path() + "/banner.BMP";
        QVERIFY(banner.save(bmp, "BMP"));
        QVERIFY(!dialog->chooseAboutPicture(0, f.put("banner.exe", "MZ").toStdString()));
        QVERIFY(dialog->chooseAboutPicture(0, bmp.toStdString()));
        dialog->accept();
        QVERIFY(Fixture::done(f.window->files().saveAsPath(edited)));
        auto* again = controller(*f.window).openBookSettings();
        again->openMode().setCurrentIndex(1);  // browse
        again->accept();
        QVERIFY(Fixture::done(f.window->files().saveAsPath(published)));
    }
    {
        Fixture g;
        QVERIFY(g.startWith(edited));
        auto* dialog = controller(*g.window).openBookSettings();
        QVERIFY(dialog);
        QCOMPARE(dialog->aboutField(0).text(), QStringLiteral("作者的书"));
        QCOMPARE(dialog->aboutField(1).text(), QStringLiteral("张三"));
        QCOMPARE(dialog->aboutMemo().toPlainText().trimmed(), QStringLiteral("其它说明"));
        dialog->reject();
    }
    Fixture r;
    QVERIFY(r.startWith(published));
    QVERIFY(r.window->book().readingMode());
    std::unique_ptr<QWidget> box(controller(*r.window).showBookAbout());
    QVERIFY(box);
    QVERIFY(hasLabel(*box, QStringLiteral("作者的书")));
    QVERIFY(hasLabel(*box, QStringLiteral("张三")));
    auto* banner = box->findChild<QLabel*>(QStringLiteral("aboutBanner"));
    QVERIFY(banner);
    QCOMPARE(banner->pixmap().size(), QSize(450, 80));
    auto* other = box->findChild<QTextBrowser*>();
    QVERIFY(other);
    QCOMPARE(other->toPlainText().trimmed(), QStringLiteral("其它说明"));
}

// "确定修改" stores the tab; ".eif" export and import carry it to another
// Book; a file that is not one is refused with a message and changes
// nothing.
void BookSettingsTravelTest::theEbookInformationIsExchanged() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"一"});
    auto* dialog = controller(*f.window).openBookSettings();
    QCOMPARE(dialog->ebookField(0).text(), QStringLiteral("1.0.0.0"));
    QCOMPARE(dialog->ebookField(4).text(), QStringLiteral("Qzdoc软件"));
    dialog->ebookField(4).setText(QStringLiteral("我的电子书"));
    QVERIFY(dialog->confirmEbookInfo());
    const std::filesystem::path eif = f.file("info.eif");
    QVERIFY(dialog->exportEbookInfo(eif));
    dialog->reject();

    Fixture g;
    QVERIFY(g.window->startUp({}));
    g.addDirectories({"二"});
    auto* other = controller(*g.window).openBookSettings();
    const QString bad = g.put("bad.eif", "[softinfo]\r\nProductName=plain text\r\n");
    QVERIFY(!other->importEbookInfo(bad.toStdString()));
    QVERIFY(g.window->prompter().shown.contains(QStringLiteral("E书信息文件格式错误！")));
    QCOMPARE(other->ebookField(4).text(), QStringLiteral("Qzdoc软件"));
    QVERIFY(other->importEbookInfo(eif));
    QCOMPARE(other->ebookField(4).text(), QStringLiteral("我的电子书"));
    other->reject();
    const auto stored = store::readEbookInfo(g.window->book().session().folder());
    QVERIFY(stored);
    QCOMPARE(stored->values[4], test::gbk("我的电子书"));
}

// The button of the "网页模板" tab sets every Directory's template flag as
// an edit of the Book: marked changed, gone when the Book is not saved.
void BookSettingsTravelTest::everyDirectoryUsesTheTemplateUntilNotSaved() {
    const QTemporaryDir keep;
    const std::filesystem::path path = (keep.path() + "/t.qzd").toStdString();
    {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"一", "二", "三"});
        QVERIFY(Fixture::done(f.window->files().saveAsPath(path)));
    }
    Fixture f;
    QVERIFY(f.startWith(path));
    auto& book = f.window->book();
    QCOMPARE(store::ChangeState(book.state()), store::ChangeState::Unchanged);
    auto* dialog = controller(*f.window).openSoftwareSettings();
    QVERIFY(dialog);
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("useTemplateEverywhere"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("全部目录调用模板"));
    button->click();
    dialog->reject();
    for (const auto& n : book.tree().main().nodes()) QCOMPARE(int(n.record.templateFlag()), 1);
    QCOMPARE(store::ChangeState(book.state()), store::ChangeState::Changed);
    book.close();
    Fixture g;
    QVERIFY(g.startWith(path));
    for (const auto& n : g.window->book().tree().main().nodes())
        QCOMPARE(int(n.record.templateFlag()), 0);
}

QTEST_MAIN(BookSettingsTravelTest)
#include "book_settings_travel_test.moc"
