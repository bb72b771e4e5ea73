// The settings windows: "文书设置" (what a Book's readers get), "软件设置"
// (the program's options and their effects), the about windows and the
// screens of browse-mode Books.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTextBrowser>
#include <QToolBar>
#include <QtTest>

#include "app/bgr_colour.h"
#include "app/controllers/settings_controller.h"
#include "app/dialogs/about_windows.h"
#include "app/dialogs/book_settings_dialog.h"
#include "app/dialogs/software_settings_dialog.h"
#include "app/gbk_text.h"
#include "app/search_panel.h"
#include "book/screen_files.h"
#include "common/byte_io.h"
#include "format/book_settings.h"
#include "format/password_field.h"
#include "gui_fixture.h"
#include "settings/software_settings.h"
#include "text/atomic_file.h"
#include "text/ini_file.h"
#include "text/line_list.h"
#include "tree/tree_settings.h"

using namespace qz;
using test::Fixture;

// A Qt Test case: QTEST_MAIN runs each private slot as one test, and every slot builds its own
// Fixture, so only files saved into a slot's own temporary folder pass from one window to the
// next.
class SettingsWindowsTest : public QObject {
    Q_OBJECT
  private slots:
    void theStartStampsMigratedSettings();
    void aBookReadShowsOnlyWhatItsAuthorAllowed();
    void bookOptionsLandAtTheirPlaces();
    void softwareOptionsTakeEffect();
    void aSharedSetFileRunsNoProgramUnconfirmed();
    void screensAreStagedPerSession();
    void aboutLinesShowAtMost96();
    void anOpeningScreenTravelsWithTheBook();
    void aboutFilesStayInTheirFolders();
};

namespace {

// Precondition: the window must own a SettingsController, because the pointer from findChild is
// dereferenced without a check; findChild searches children recursively and returns the first
// match.
app::SettingsController& controller(app::MainWindow& w) {
    return *w.findChild<app::SettingsController*>();
}

// Matches only top-level menu-bar actions, by exact text including the "&" mnemonic, as in
// "文件(&F)". It returns nullptr when nothing matches, and the callers call isVisible on the result
// straight away, so the title passed must exist.
QAction* menuNamed(QMenuBar& bar, const QString& title) {
    for (QAction* a : bar.actions())
        if (a->text() == title) return a;
    return nullptr;
}

// Scans every toolbar of the window in findChildren order, and the first action with that exact
// text wins; it returns nullptr when no toolbar has it.
QAction* toolAction(app::MainWindow& w, const QString& text) {
    for (auto* bar : w.findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

// Migration rows ran once: the record is stamped, so they do not run again
// over what the user changes later.
void SettingsWindowsTest::theStartStampsMigratedSettings() {
    Fixture f;
    const auto file = f.window->paths().settingsFolder / "qzwsini1.ini";
    std::filesystem::create_directories(file.parent_path());
    // A record written before the start reads it: byte 697 is set to 5, and exactly five bytes of
    // "8.9.5" are copied from offset 698, with no terminator.
    settings::SoftwareSettings old;
    old.bytes()[697] = 5;
    std::memcpy(old.bytes().data() + 698, "8.9.5", 5);
    QVERIFY(old.save(file, false));
    // Start-up must read this file, run the migration rows and write the stamp back, since the
    // check below reloads the file from disk, not from memory.
    QVERIFY(f.window->startUp({}));
    QCOMPARE(settings::SoftwareSettings::load(file).version(),
             std::string(settings::kSettingsVersion));
}

// Hidden menus and icons, title and tip reach the Book read in browse mode;
// the same Book open for editing keeps everything.
void SettingsWindowsTest::aBookReadShowsOnlyWhatItsAuthorAllowed() {
    // Declared before both fixtures, so it is destroyed last and the saved Book outlives the
    // reader fixture g.
    const QTemporaryDir keep;
    const std::filesystem::path path = (keep.path() + "/r.qzd").toStdString();
    {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"一", "二"});
        // Returns the dialog, or null where the window refuses it, as it does later for the Book
        // opened for reading.
        auto* dialog = controller(*f.window).openBookSettings();
        QVERIFY(dialog);
        dialog->title().setText(QStringLiteral("作者的书"));
        dialog->tip().setText(QStringLiteral("欢迎阅读"));
        dialog->menuBox(store::BookMenu::File)->setChecked(true);
        dialog->menuBox(store::BookMenu::Print)->setChecked(true);
        dialog->iconBox(store::BookIcon::Find)->setChecked(true);
        dialog->openMode().setCurrentIndex(1);  // browse
        // Accepting applies the choices to the Book at once, but only the saved file carries them
        // to a reader, which is why the prompt about saving is expected.
        dialog->accept();
        QVERIFY(f.window->prompter().shown.contains(
            QStringLiteral("保存文件或生成可执行文件后，设置生效!")));
        // Still the author's: nothing hidden while editing.
        QVERIFY(menuNamed(*f.window->menuBar(), QStringLiteral("文件(&F)"))->isVisible());
        QVERIFY(test::Fixture::done(f.window->files().saveAsPath(path)));
    }
    Fixture g;
    // Opens the saved Book at start-up; the browse mode chosen above makes readingMode true.
    QVERIFY(g.startWith(path));
    QVERIFY(g.window->book().readingMode());
    g.window->resize(900, 600);
    g.window->show();
    // The tip label's QWidget::isVisible needs the window shown, and waiting for exposure also
    // gives the optional screenshot below a painted window.
    QVERIFY(QTest::qWaitForWindowExposed(g.window.get()));
    QMenuBar& bar = *g.window->menuBar();
    QVERIFY(!menuNamed(bar, QStringLiteral("文件(&F)"))->isVisible());
    QVERIFY(!menuNamed(bar, QStringLiteral("打印(&P)"))->isVisible());
    QVERIFY(menuNamed(bar, QStringLiteral("书签(&B)"))->isVisible());
    // The Find icon that was checked hides this toolbar action, while the unchecked bookmark
    // action stays visible.
    QVERIFY(!toolAction(*g.window, QStringLiteral("查找"))->isVisible());
    QVERIFY(toolAction(*g.window, QStringLiteral("书签"))->isVisible());
    QCOMPARE(g.window->windowTitle(), QStringLiteral("作者的书"));
    auto* tip = g.window->findChild<QLabel*>(QStringLiteral("bookTip"));
    QVERIFY(tip && tip->isVisible());
    QCOMPARE(tip->text(), QStringLiteral("欢迎阅读"));
    // The settings windows are the author's.
    QVERIFY(!controller(*g.window).openBookSettings());
    QVERIFY(!controller(*g.window).openSoftwareSettings());
    // Only when QZ_SCREENSHOT is set: the window image is saved to the path it names.
    if (!qEnvironmentVariableIsEmpty("QZ_SCREENSHOT"))
        g.window->grab().save(qEnvironmentVariable("QZ_SCREENSHOT"));
}

// Each option of the Book settings lands at its byte; numbers are clamped.
void SettingsWindowsTest::bookOptionsLandAtTheirPlaces() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"一"});
    auto& book = f.window->book();
    // Each case: caption is the label prefix that dialog->option looks up, offset is the byte
    // checked, zeroIsOn means a checked box stores 0, and header picks book.header() bytes over
    // book.settings() bytes.
    const struct {
        const char* caption;
        std::size_t offset;
        bool zeroIsOn;
        bool header;
    } cases[] = {
        {"3.", 304, false, false},  {"7.", 357, true, false},   {"8.", 429, true, false},
        {"10.", 375, false, false}, {"16.", 354, true, false},  {"22.", 218, false, true},
        {"23.", 364, false, false}, {"25.", 480, false, false}, {"26.", 556, false, false},
        {"29.", 578, false, false}, {"30.", 595, false, false}, {"35", 604, false, false},
    };
    for (const auto& c : cases) {
        // Both states run through a freshly opened dialog each time, so a byte that never changes
        // fails one of the two passes.
        for (bool on : {true, false}) {
            auto* dialog = controller(*f.window).openBookSettings();
            QVERIFY(dialog);
            QCheckBox* box = dialog->option(QString::fromUtf8(c.caption));
            QVERIFY2(box, c.caption);
            box->setChecked(on);
            dialog->accept();
            const std::uint8_t stored =
                c.header ? book.header().bytes()[c.offset] : book.settings().bytes()[c.offset];
            // Example: "7." at 357 has zeroIsOn, so on=true expects 0 and on=false expects 1; "3."
            // at 304 expects 1 then 0.
            QCOMPARE(int(stored), int(c.zeroIsOn ? !on : on));
        }
    }
    auto* dialog = controller(*f.window).openBookSettings();
    // QSpinBox clamps 250 to its maximum, and that 200 is what must reach byte 358.
    dialog->scrollSpeed().setValue(250);  // the box stops at 200
    // Choosing 1 is expected to read back as 0 in the little-endian 32-bit value at offset 560.
    dialog->homeDirectory().setValue(1);
    // Only a verifier of the password is kept; passwordMatches checks it against the GBK bytes of
    // the same text.
    dialog->upgradePassword().setText(QStringLiteral("升级"));
    dialog->accept();
    QCOMPARE(int(book.settings().bytes()[358]), 200);
    QCOMPARE(readLE<std::int32_t>(book.settings().bytes(), 560), 0);
    QVERIFY(store::passwordMatches(book.settings().upgradePasswordVerifier(),
                                   app::passwordGbk("升级")));
    // Left empty, the kept password stays.
    controller(*f.window).openBookSettings()->accept();
    QVERIFY(store::passwordMatches(book.settings().upgradePasswordVerifier(),
                                   app::passwordGbk("升级")));
    // A volume needs its main file first.
    dialog = controller(*f.window).openBookSettings();
    // Fails while no main file is chosen and shows that prompt; reject then closes the dialog
    // without applying it.
    QVERIFY(!dialog->makeUpgradeVolume());
    QVERIFY(f.window->prompter().shown.contains(QStringLiteral("先选择升级的主文件！")));
    dialog->reject();
}

// Options of "软件设置" and what each changes on screen; OK confirms the
// record.
void SettingsWindowsTest::softwareOptionsTakeEffect() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& w = *f.window;
    // Each case: caption finds the field; set is null for colour options, which go through
    // setColour instead; effect checks the window after accept.
    const struct {
        const char* caption;
        std::function<void(QWidget*)> set;
        std::function<bool()> effect;
    } cases[] = {
        {"38.1", [](QWidget* x) { static_cast<QSpinBox*>(x)->setValue(33); },
         [&] { return w.treeSettings().itemHeight == tree::treeItemHeight(33); }},
        {"49.", [](QWidget* x) { static_cast<QCheckBox*>(x)->setChecked(false); },
         [&] { return !w.treeSettings().blankNewDirectory; }},
        {"53.", [](QWidget* x) { static_cast<QCheckBox*>(x)->setChecked(true); },
         [&] { return w.treeSettings().firstLineOfTextAsTitle; }},
        {"34.1", [](QWidget* x) { static_cast<QCheckBox*>(x)->setChecked(true); },
         [&] { return w.treeSettings().selectedIcon == 0; }},
        {"6.", nullptr,
         [&] { return w.menuBar()->palette().color(QPalette::Window) == QColor(1, 2, 3); }},
        {"3.", nullptr, [&] { return w.treeView().styleSheet().contains(QColor(4, 5, 6).name()); }},
    };
    // Each case reopens the dialog and accepts it, so the last write to the file holds every
    // earlier change, including 33 from "38.1".
    for (const auto& c : cases) {
        auto* dialog = controller(w).openSoftwareSettings();
        QVERIFY(dialog);
        QWidget* field = dialog->field(QString::fromUtf8(c.caption));
        QVERIFY2(field, c.caption);
        if (c.set)
            c.set(field);
        else
            dialog->setColour(QString::fromUtf8(c.caption), std::string(c.caption) == "6."
                                                                ? settings::rgb(1, 2, 3)
                                                                : settings::rgb(4, 5, 6));
        dialog->accept();
        QVERIFY2(c.effect(), c.caption);
    }
    // Loading from disk shows that accept wrote the record and stamped the current settings
    // version.
    const auto saved = settings::SoftwareSettings::load(w.paths().settingsFolder / "qzwsini1.ini");
    QCOMPARE(int(saved.treeItemSpacing()), 33);
    QCOMPARE(saved.version(), std::string(settings::kSettingsVersion));
}

// A ".set" file naming an outside program brings it only when the user
// agrees to it by name.
void SettingsWindowsTest::aSharedSetFileRunsNoProgramUnconfirmed() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    const auto folder = f.window->paths().settingsFolder;
    // A line-list file: entry 11 holds the outside program's path, written and read by
    // lineListOperation below.
    const auto lines = folder / "qzdinipz";
    const std::filesystem::path set = f.file("shared.set");
    {
        auto* dialog = controller(*f.window).openSoftwareSettings();
        static_cast<QLineEdit*>(dialog->field(QStringLiteral("57.")))
            ->setText(QStringLiteral("/tmp/their-editor"));
        // Exports the dialog's fields, including the program path typed into field "57.", to the
        // .set file; the dialog is then rejected, not accepted.
        QVERIFY(dialog->exportTo(set));
        dialog->reject();
    }
    (void)text::lineListOperation(lines, "/usr/bin/mine", text::LineListOp::Replace, 11);
    // No first, then Yes: with No the own path must survive, with Yes the shared path replaces it.
    for (Answer answer : {Answer::No, Answer::Yes}) {
        f.answer = answer;
        // Cleared on each pass so that the count of exactly one prompt, naming the program, holds
        // per import.
        f.window->prompter().shown.clear();
        auto* dialog = controller(*f.window).openSoftwareSettings();
        // The question comes during importFrom itself: the dialog is rejected right after, yet a
        // Yes has already changed entry 11.
        QVERIFY(dialog->importFrom(set));
        dialog->reject();
        QCOMPARE(f.window->prompter().shown.size(), 1);
        QVERIFY(f.window->prompter().shown.front().contains(QStringLiteral("/tmp/their-editor")));
        const std::string now =
            text::lineListOperation(lines, "", text::LineListOp::Read, 11).result;
        QCOMPARE(now, std::string(answer == Answer::Yes ? "/tmp/their-editor" : "/usr/bin/mine"));
    }
}

// Two instances with their Books stage their screens apart.
void SettingsWindowsTest::screensAreStagedPerSession() {
    // Two windows open at once, each with a Book of its own, so each has its own session folder.
    Fixture a, b;
    for (Fixture* f : {&a, &b}) {
        QVERIFY(f->window->startUp({}));
        f->addDirectories({"一"});
    }
    // The bytes are not a real bitmap; only the staged name is checked, and the upper-case ".BMP"
    // is staged as "qdfile.bmp".
    const QString picture = a.put("cover.BMP", "BM-not-really-a-picture");
    auto* first = controller(*a.window).openBookSettings();
    first->screen(store::Screen::Opening).file->setChecked(true);
    first->screen(store::Screen::Opening).path->setText(picture);
    first->accept();
    auto* second = controller(*b.window).openBookSettings();
    second->screen(store::Screen::Opening).text->setChecked(true);
    second->screen(store::Screen::Opening).words->setPlainText(QStringLiteral("欢迎"));
    second->accept();
    // The screen folder comes from each Book's session folder, so the two staged screens must not
    // share a place.
    const auto folderA = store::screenFolder(a.window->book().session().folder());
    const auto folderB = store::screenFolder(b.window->book().session().folder());
    QVERIFY(folderA != folderB);
    QCOMPARE(store::stagedScreen(folderA, store::Screen::Opening), folderA / "qdfile.bmp");
    QCOMPARE(store::stagedScreen(folderB, store::Screen::Opening), folderB / "qdfile.txt");
    // The file choice leaves byte 341 at 0, and the text choice sets it to 4.
    QCOMPARE(int(a.window->book().settings().bytes()[341]), 0);
    QCOMPARE(int(b.window->book().settings().bytes()[341]), 4);
    // A preview with nothing chosen says so.
    auto* third = controller(*b.window).openBookSettings();
    third->screen(store::Screen::Closing).none->setChecked(true);
    // Clicks every push button with that label; with "none" chosen for the closing screen, the
    // preview must give the prompt.
    for (auto* button : third->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("结尾预览")) button->click();
    QVERIFY(b.window->prompter().shown.contains(
        QStringLiteral("必须先导入结束图片或设置显示的文字!!")));
    third->reject();
}

void SettingsWindowsTest::aboutLinesShowAtMost96() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // For a file that does not exist, the window holds a single label with the hint to set the
    // information; the unique_ptr owns the window, which has no parent.
    std::unique_ptr<QWidget> none(app::showAboutLinesWindow(nullptr, f.file("missing.dat")));
    QCOMPARE(none->findChildren<QLabel*>().size(), 1);
    QCOMPARE(none->findChildren<QLabel*>().front()->text(),
             QStringLiteral("关于信息还没设置，请到软件设置中设置"));
    std::string lines;
    // 100 CRLF lines, the fourth (index 3) an address: only kAboutLinesShown labels are made, and
    // the address line's label holds an href link.
    for (int i = 0; i < 100; ++i) lines += i == 3 ? "http://example.org/x\r\n" : "line\r\n";
    const QString file = f.put("about.dat", QByteArray::fromStdString(lines));
    std::unique_ptr<QWidget> many(app::showAboutLinesWindow(nullptr, file.toStdString()));
    QCOMPARE(many->findChildren<QLabel*>().size(), app::kAboutLinesShown);
    QVERIFY(many->findChildren<QLabel*>().at(3)->text().contains(QStringLiteral("href")));
}

// Staged for a Book saved for browsing, the screen is in the Book and greets
// its reader.
void SettingsWindowsTest::anOpeningScreenTravelsWithTheBook() {
    const QTemporaryDir keep;
    const std::filesystem::path path = (keep.path() + "/s.qzd").toStdString();
    {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"一"});
        auto* dialog = controller(*f.window).openBookSettings();
        dialog->screen(store::Screen::Opening).text->setChecked(true);
        dialog->screen(store::Screen::Opening).words->setPlainText(QStringLiteral("欢迎光临"));
        dialog->screen(store::Screen::Closing).text->setChecked(true);
        dialog->screen(store::Screen::Closing).words->setPlainText(QStringLiteral("再见"));
        // Index 1 is browse mode, as in the test above, so the reader gets the screens.
        dialog->openMode().setCurrentIndex(1);
        dialog->accept();
        QVERIFY(test::Fixture::done(f.window->files().saveAsPath(path)));
    }
    Fixture g;
    QVERIFY(g.startWith(path));
    QWidget* screen = nullptr;
    // The opening screen comes up after start-up, not within it, so the top-level widgets are
    // polled by objectName for up to five seconds.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (auto* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("openingScreen")) screen = w;
            return screen != nullptr;
        },
        5000));
    auto* words = screen->findChild<QTextBrowser*>();
    QVERIFY(words);
    QCOMPARE(words->toPlainText(), QStringLiteral("欢迎光临"));
    // The opening screen is closed first, so that the close below is the one that brings up the
    // closing screen.
    screen->close();
    // Closing shows the closing screen first; the window closes after it.
    QSignalSpy closed(g.window.get(), &app::MainWindow::closed);
    g.window->close();
    QWidget* closing = nullptr;
    for (auto* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("closingScreen")) closing = w;
    QVERIFY(closing);
    QCOMPARE(closing->findChild<QTextBrowser*>()->toPlainText(), QStringLiteral("再见"));
    QCOMPARE(closed.count(), 0);
    QVERIFY(closed.wait(10000));
}

// A shared ".abt" names its pictures by plain names inside its own folder.
void SettingsWindowsTest::aboutFilesStayInTheirFolders() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"一"});
    // An INI-style .abt with a book name and two picture entries: one a relative path that climbs
    // out of the folder, the other just "..".
    const QString abt = f.put("shared/about.abt",
                              "[wsabout]\r\nbookname=Shared\r\n[wspic]\r\n"
                              "aboutpic1=..\\..\\outside.jpg\r\naboutpic2=..\r\n");
    // The picture is taken by its plain name from "关于.files" beside the .abt; the decoy
    // outside.jpg has other content, so reading "jpg" shows which file was copied.
    f.put(QStringLiteral("shared/关于.files/outside.jpg"), "jpg");
    f.put(QStringLiteral("shared/关于.files/memotxt.rtf"), "{\\rtf1 hello}");
    f.put("outside.jpg", "not this one");
    auto* dialog = controller(*f.window).openBookSettings();
    // The imported pictures are copied under the session's "inipzs.files/about".
    const auto about = f.window->book().session().folder() / "inipzs.files" / "about";
    QVERIFY(dialog->importAbout(abt.toStdString()));
    QCOMPARE(dialog->aboutField(0).text(), QStringLiteral("Shared"));
    QCOMPARE(text::readWholeFile(about / "outside.jpg", 100).value_or(""), std::string("jpg"));
    const auto ini = f.window->book().session().folder() / "inipzs";
    // aboutpic1 is rewritten to the copied file's path, and aboutpic2, which has no plain name, is
    // left empty.
    QCOMPARE(text::iniReadString(ini, "wspic", "aboutpic1", ""), (about / "outside.jpg").string());
    QCOMPARE(text::iniReadString(ini, "wspic", "aboutpic2", ""), std::string());
    // Without a book name it is no about information.
    QVERIFY(!dialog->importAbout(f.put("bare.abt", "[wsabout]\r\nmarkname=x\r\n").toStdString()));
    dialog->reject();
}

// QTEST_MAIN creates the application and runs the slots, and the .moc include gives the Q_OBJECT
// class defined in this .cpp its meta-object code.
QTEST_MAIN(SettingsWindowsTest)
#include "settings_windows_test.moc"
