// The Directory tree: names typed into it and the properties dialog.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include "app/desktop_look.h"
#include "app/dialogs/properties_dialog.h"
#include "app/editor/rich_text_editor.h"
#include "app/viewer/text_page_view.h"
#include "book/new_directory_template.h"
#include "gui_fixture.h"
#include "settings/software_settings.h"
#include "text/ini_file.h"
#include "tree/properties.h"

using namespace qz;
using test::Fixture;

// Each slot builds its own Fixture and starts the window; most work on a fresh, empty Book.
class TreeControllerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void propertiesKeepALinkThroughOk();
    void aLinkGbkCannotHoldIsRefusedNotCut();
    void namesGbkCannotHoldAreRefused();
    void cancellingTheQuestionKeepsTheEditedDirectorySelected();
    void shiftF10OpensTheContextMenu();
    void aSortScrollsToTheSelectedDirectory();
    void f2WorksAgainAfterARefusedRename();
    void copyAndPasteADirectoryFromTheMenu();
    void clickingTheShownDirectoryShowsItAgainWhenSetSo();
    void thePdfTabStoresThePasswordAndTheWatermark();
    void newDirectoriesFollowTheIconAndTitleSettings();
    void setting49DecidesWhetherANewDirectoryTakesTheTextInFront();
    void aNewDirectoryTakesTheTemplateTheBookNames();
};

namespace {

// Text is compared exactly, mnemonic marker included, so callers must write "添加新目录(&N)" and not
// "添加新目录"; nullptr when no action has that text.
QAction* menuAction(app::MainWindow& w, const QString& text) {
    for (QAction* a : w.findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

namespace qz::test {
// The template's name as the Book's settings file holds it.
std::string readIni(const std::filesystem::path& ini) {
    // Reads key newmlfile from section bookset; an absent key gives an empty string, so a missing
    // entry and an empty one look alike to callers.
    return text::IniFile::load(ini).value("bookset", "newmlfile").value_or("");
}
}  // namespace qz::test

namespace {

// Converts the UTF-8 literal to GBK and stores it as a plain-text Page of Directory i; the same
// bytes go in as content and as text.
bool storeText(store::OpenBook& book, std::size_t i, const char* utf8) {
    const std::string t = test::gbk(utf8);
    // True only when the store reports success, so callers can wrap it in QVERIFY.
    return book.storeRichTextPage(i, {.content = t, .plainText = true, .text = t}).ok();
}

}  // namespace

// "复制目录" on a Directory with a child and a Page, a save, "粘贴目录" on
// another: the copy arrives before it, with its child and Page, and becomes
// current.
void TreeControllerTest::copyAndPasteADirectoryFromTheMenu() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    auto& book = f.window->book();
    {
        tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                book.state());
        // Adds a child under 甲, giving the order 甲, 甲的子目录, 乙 at indices 0, 1, 2.
        QVERIFY(editor.add(tree::AddMode::Child, 0, {.name = test::gbk("甲的子目录")}).ok());
        f.window->treeControl().showBook();
    }
    QVERIFY(storeText(book, 0, "甲的正文"));
    QAction* copy = menuAction(*f.window, QStringLiteral("复制目录"));
    QAction* paste = menuAction(*f.window, QStringLiteral("粘贴目录"));
    QVERIFY(copy && paste);
    QVERIFY(!paste->isEnabled());  // nothing copied yet
    // Selects 甲, the Directory that copy acts on.
    QVERIFY(f.show(0));
    copy->trigger();
    QVERIFY(paste->isEnabled());
    // A save in between moves every item; the copy waits apart from them.
    QVERIFY(book.save(f.file("copy.qzd"), store::SaveMode::Save).ok());
    // Index 2 is 乙 now that the child sits at 1; the paste goes in front of it.
    QVERIFY(f.show(2));
    paste->trigger();
    // The copy of 甲 and its child take indices 2 and 3, and 乙 moves from 2 to 4.
    QCOMPARE(f.names(), (QStringList{"甲", "甲的子目录", "甲", "甲的子目录", "乙"}));
    // The copied child keeps depth 1, so it stays under the copied 甲 rather than becoming a
    // top-level Directory.
    QCOMPARE(book.tree().main()[3].depth, 1);
    QCOMPARE(book.tree().current(), 2L);
    QCOMPARE(f.window->treeView().currentCoreIndex(), 2L);
    // The copied Page holds the same bytes as the Page of the original 甲.
    QCOMPARE(book.readPage(2).value(), book.readPage(0).value());
    QVERIFY(book.state() != store::ChangeState::Unchanged);
    QVERIFY(!paste->isEnabled());  // pasted once
    // A second paste after the first leaves the tree at five Directories.
    paste->trigger();
    QCOMPARE(book.tree().main().size(), std::size_t{5});
}

// "62.1、点击目录重取内容": a click on the Directory shown loads its Page
// again (here changed meanwhile behind the display's back).
void TreeControllerTest::clickingTheShownDirectoryShowsItAgainWhenSetSo() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // The window must be shown and exposed so mouse clicks land on real row geometry.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.addDirectories({"甲", "乙"});
    auto& book = f.window->book();
    QVERIFY(storeText(book, 0, "first"));
    QVERIFY(f.show(0));
    auto* text = f.window->pageDisplay().text().richEditor().text();
    // QTRY_COMPARE polls, since the Page may reach the editor only after pending events run.
    QTRY_COMPARE(text->toPlainText().trimmed(), QStringLiteral("first"));
    // Changes the stored Page without telling the display, so only a reload can show "second".
    QVERIFY(storeText(book, 0, "second"));

    auto& view = f.window->treeView();
    // Clicks land in the middle of row 0, the Directory already shown.
    const QPoint at = view.visualRect(f.window->treeControl().mainModel().indexForCore(0)).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    // Gives any deferred reload time to happen before checking that none did.
    QTest::qWait(100);
    QCOMPARE(text->toPlainText().trimmed(), QStringLiteral("first"));  // the setting is off

    f.window->session().softwareSettings().setReshowOnClick(true);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(text->toPlainText().trimmed(), QStringLiteral("second"));
    // Reloading on click keeps the same Directory current.
    QCOMPARE(book.tree().current(), 0L);
}

// The PDF tab edits the PDF password (20 GBK bytes at most) and the
// watermark flag; both are stored with the Directory and saved.
void TreeControllerTest::thePdfTabStoresThePasswordAndTheWatermark() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"文档"});
    auto& book = f.window->book();
    // The properties editor acts on the current Directory, so it must be set first.
    book.tree().setCurrent(0);
    // QCOMPARE returns from the function it is in on failure, so it is wrapped in a void lambda to
    // let pdfTab still return a widget.
    auto pdfTab = [&](app::PropertiesDialog& dialog) {
        auto* tabs = dialog.findChild<QTabWidget*>();
        [&] { QCOMPARE(tabs->tabText(3), QStringLiteral("PDF设置")); }();
        return tabs->widget(3);
    };
    {
        tree::PropertiesEditor props(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                     book.state(), book);
        app::PropertiesDialog dialog(book, props, f.window->treeControl().icons(), 0,
                                     f.window->prompter());
        QWidget* pdf = pdfTab(dialog);
        auto* password = pdf->findChild<QLineEdit*>(QStringLiteral("pdfPassword"));
        auto* watermark = pdf->findChild<QCheckBox*>(QStringLiteral("pdfWatermark"));
        QVERIFY(password && watermark);
        // A fresh Directory starts with the watermark on and no password.
        QVERIFY(watermark->isChecked());
        QVERIFY(password->text().isEmpty());
        // Eleven characters at two GBK bytes each make 22, over the 20-byte limit.
        password->setText(QStringLiteral("一二三四五六七八九十甲"));  // 22 bytes
        pdf->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        // The refused password is not stored, and the message shown names the limit.
        QCOMPARE(book.tree().main()[0].record.pdfPassword(), std::string());
        QVERIFY(f.window->prompter().shown.last().contains(QStringLiteral("20")));
        // Two Chinese characters at two bytes plus three ASCII bytes make 7, within the limit.
        password->setText(QStringLiteral("密码pdf"));
        watermark->setChecked(false);
        pdf->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    }
    QCOMPARE(book.tree().main()[0].record.pdfPassword(), test::gbk("密码pdf"));
    // The watermark flag is stored as 0 when unchecked.
    QCOMPARE(book.tree().main()[0].record.pdfWatermark(), 0);

    const auto path = f.file("pdf.qzd");
    // Saving, closing and reopening checks that both values go into the file and not just into
    // memory.
    QVERIFY(f.saveAndClose(path));
    QVERIFY(Fixture::done(f.window->files().open(path)));
    QCOMPARE(book.tree().main()[0].record.pdfPassword(), test::gbk("密码pdf"));
    QCOMPARE(book.tree().main()[0].record.pdfWatermark(), 0);
    // A new dialog on the reopened Book loads the stored password and flag back into its fields.
    tree::PropertiesEditor props(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                 book.state(), book);
    app::PropertiesDialog dialog(book, props, f.window->treeControl().icons(), 0,
                                 f.window->prompter());
    QCOMPARE(pdfTab(dialog)->findChild<QLineEdit*>(QStringLiteral("pdfPassword"))->text(),
             QStringLiteral("密码pdf"));
    QVERIFY(!pdfTab(dialog)->findChild<QCheckBox*>(QStringLiteral("pdfWatermark"))->isChecked());
}

// The software settings for the icons of new Directories and "53.导入文本
// 文档取第一行为标题" reach the tree's commands when the window starts.
void TreeControllerTest::newDirectoriesFollowTheIconAndTitleSettings() {
    Fixture f;
    // The settings file is written before startUp, so the window reads these values when it
    // starts.
    const auto folder = app::AppPaths::standard().settingsFolder;
    std::filesystem::create_directories(folder);
    settings::SoftwareSettings s;
    s.setDefaultIconNumber(5);
    s.setSelectedIconNumber(7);
    // With the selected icon not following the icon, the two numbers are kept apart.
    s.setSelectedIconFollowsIcon(false);
    s.setFirstLineOfTextAsTitle(true);
    QVERIFY(s.save(folder / "qzwsini1.ini", true));
    QVERIFY(f.window->startUp({}));
    menuAction(*f.window, QStringLiteral("添加新目录(&N)"))->trigger();
    auto& book = f.window->book();
    QCOMPARE(book.tree().main().size(), std::size_t{1});
    // The record holds 7 and 9 for the settings 5 and 7, and the tree's icon lookup gives the same
    // pair.
    QCOMPARE(book.tree().main()[0].record.icon(), 7);
    QCOMPARE(book.tree().main()[0].record.selectedIcon(), 9);
    QCOMPARE(book.tree().icon(0), 7);
    QCOMPARE(book.tree().selectedIcon(0), 9);

    // The text begins with an empty line and leading spaces, so the title must come from the first
    // non-empty line, trimmed.
    const QString txt = f.put(QStringLiteral("说明.txt"), QByteArray("\r\n  first line\r\nrest"));
    tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                            book.state());
    // Adding with a source file and no name leaves the name to the first-line-as-title setting.
    QVERIFY(editor.addtreeml(tree::AddMode::After, {.source = txt.toStdString()}).ok());
    QCOMPARE(f.names().last(), QStringLiteral("first line"));
}

void TreeControllerTest::propertiesKeepALinkThroughOk() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"链接"});
    auto& book = f.window->book();
    tree::PropertiesEditor props(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                 book.state(), book);
    book.tree().setCurrent(0);
    // Setting a web address through applyOther turns the Directory into a link before the dialog
    // opens.
    QVERIFY(props.applyOther({.webAddress = "http://example.org/a"}).ok());
    // The link's lks value is kept so a later change to it would show.
    const auto lks = book.tree().main()[0].record.lks();

    app::PropertiesDialog dialog(book, props, f.window->treeControl().icons(), 0,
                                 f.window->prompter());
    auto* address = dialog.findChild<QLineEdit*>(QStringLiteral("webAddress"));
    QVERIFY(address);
    QCOMPARE(address->text(), QStringLiteral("http://example.org/a"));
    // 确定 of "其它设置" with nothing changed.
    auto* tabs = dialog.findChild<QTabWidget*>();
    // Tab 4 is checked by its title so a reordered dialog fails here and not on a wrong button.
    QWidget* other = tabs->widget(4);
    QCOMPARE(tabs->tabText(4), QStringLiteral("其它设置"));
    // OK with nothing changed must keep the link as it is.
    other->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    // The record stays a link of type 2 with the same lks, and the address text can still be read.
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
    // The Directory already holds a valid address, which the refused one must not replace.
    QVERIFY(props.applyOther({.webAddress = "http://example.org/a"}).ok());
    app::PropertiesDialog dialog(book, props, f.window->treeControl().icons(), 0,
                                 f.window->prompter());
    dialog.findChild<QLineEdit*>(QStringLiteral("webAddress"))
        ->setText(QStringLiteral("http://example.org/b\U0001F600c"));
    dialog.findChild<QTabWidget*>()
        ->widget(4)
        ->findChild<QPushButton*>(QStringLiteral("ok"))
        ->click();
    // The stored address is still the old one, neither replaced nor cut at the bad character.
    QCOMPARE(book.readLinkText(0).value(), std::string("http://example.org/a"));
    QVERIFY(!f.window->prompter().shown.isEmpty());
    // The message names the character that GBK cannot hold.
    QVERIFY(f.window->prompter().shown.last().contains(QStringLiteral("\U0001F600")));
}

void TreeControllerTest::namesGbkCannotHoldAreRefused() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"原名"});
    auto& model = f.window->treeControl().mainModel();
    // setData returns true even though the name is refused; the refusal shows only in the
    // unchanged name and the message.
    QVERIFY(model.setData(model.indexForCore(0), QStringLiteral("Ab한글😀€"), Qt::EditRole));
    QCOMPARE(f.names(), QStringList{QStringLiteral("原名")});
    // € is accepted, as the next rename shows, so the message lists only the run 한글😀 that GBK
    // lacks.
    QVERIFY(f.window->prompter().shown.last().contains(QStringLiteral("한글😀")));
    QVERIFY(model.setData(model.indexForCore(0), QStringLiteral("Ab€"), Qt::EditRole));
    // The name made only of characters GBK can hold is stored as typed.
    QCOMPARE(f.names(), QStringList{QStringLiteral("Ab€")});
}

// A click on another Directory while the Page is edited, answered 取消:
// the tree's highlight goes back to the Directory still shown.
void TreeControllerTest::cancellingTheQuestionKeepsTheEditedDirectorySelected() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    // Typing into the editor marks the shown Page as changed, which makes the next Directory
    // change ask first.
    QTest::keyClicks(editor.text(), QStringLiteral("typed"));
    QVERIFY(editor.changed());

    auto& view = f.window->treeView();
    auto& model = f.window->treeControl().mainModel();
    // The scripted prompter answers the save question with Cancel.
    f.answer = Answer::Cancel;
    const QPoint other = view.visualRect(model.indexForCore(1)).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, other);
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("目录:\"甲\"的内容已修改，是否保存?"));
    // After Cancel the Book's current Directory is still 甲.
    QCOMPARE(f.window->book().tree().current(), 0L);
    // The wait lets queued events run, so the checks below also cover a late selection change.
    QTest::qWait(50);  // nothing queued moves it afterwards
    QCOMPARE(view.currentCoreIndex(), 0L);
    const auto selected = view.selectionModel()->selectedIndexes();
    // Exactly one row stays selected, the shown one, and the typed text stays unsaved in the
    // editor.
    QCOMPARE(selected.size(), 1);
    QCOMPARE(model.coreIndex(selected.first()), 0L);
    QVERIFY(editor.changed());

    // Yes the next time: the click goes through.
    f.answer = Answer::Yes;
    // With Yes the same click moves both the Book's current Directory and the view's selection to
    // 乙.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, other);
    QCOMPARE(f.window->book().tree().current(), 1L);
    QCOMPARE(model.coreIndex(view.selectionModel()->selectedIndexes().value(0)), 1L);
}

void TreeControllerTest::shiftF10OpensTheContextMenu() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.addDirectories({"甲"});
    auto& view = f.window->treeView();
    view.setFocus();
    QStringList offered;
    // The timer runs inside the menu's own event loop while keyClick is blocked; it reads the
    // offered actions and closes the menu so keyClick can return.
    QTimer::singleShot(200, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) offered << a->text();
            menu->close();
        }
    });
    QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
    // Shift+F10 with the tree focused must open the tree's context menu, which offers adding a
    // Directory.
    QVERIFY(offered.contains(QStringLiteral("添加新目录(&N)")));
}

void TreeControllerTest::aSortScrollsToTheSelectedDirectory() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    std::vector<std::string> names;
    // The names n1000 to n1199 all have the same width, so text order and number order agree.
    for (int i = 0; i < 200; ++i) names.push_back("n" + std::to_string(1000 + i));
    {
        auto& book = f.window->book();
        tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                book.state());
        // Each name is added after the current Directory, so index 0 stays n1000.
        for (const auto& n : names)
            QVERIFY(editor.addtreeml(tree::AddMode::After, {.name = n}).ok());
    }
    // The tree was changed directly, so the view is rebuilt from it.
    f.window->treeControl().showBook();
    auto& view = f.window->treeView();
    auto& model = f.window->treeControl().mainModel();
    view.setCurrentIndex(model.indexForCore(0));  // "n1000", at the top
    view.scrollToTop();
    QVERIFY(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));
    // sort(true) puts n1000 last, far below the visible rows, and it must stay selected.
    f.window->treeControl().sort(true);  // now the last of 200
    const QString name = QStringLiteral("n1000");
    QCOMPARE(view.currentIndex().data().toString(), name);
    // QTRY_VERIFY because the scroll to the selected row may happen after pending events.
    QTRY_VERIFY(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));
}

// A name refused (a character GBK lacks): F2 edits the name again.
void TreeControllerTest::f2WorksAgainAfterARefusedRename() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.addDirectories({"原名"});
    auto& view = f.window->treeView();
    // Keys reach the tree only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    view.setFocus();
    // Returns the tree's line editor only while it is visible, else nullptr.
    auto editorOpen = [&] {
        auto* e = view.findChild<QLineEdit*>();
        return e && e->isVisible() ? e : nullptr;
    };
    QTest::keyClick(&view, Qt::Key_F2);
    QTRY_VERIFY(editorOpen());
    editorOpen()->setText(QStringLiteral("坏\U0001F600"));
    // The refusal in its own message box, as the user sees it.
    auto script = std::exchange(f.window->prompter().script, nullptr);
    QString said;
    // The timer reads the modal box's text and accepts it, since the box blocks the key click.
    QTimer::singleShot(300, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->accept();
        }
    });
    QTest::keyClick(editorOpen(), Qt::Key_Return);
    QTRY_VERIFY(!said.isEmpty());
    f.window->prompter().script = script;
    QVERIFY(said.contains(QStringLiteral("\U0001F600")));
    // After the refusal the editor closes and the old name stays.
    QTRY_VERIFY(!editorOpen());
    QCOMPARE(f.names(), QStringList{QStringLiteral("原名")});
    // The keys go to the tree again, where they went before.
    QTRY_COMPARE(f.window->focusWidget(), static_cast<QWidget*>(&view));
    QTest::keyClick(&view, Qt::Key_F2);
    QTRY_VERIFY(editorOpen());
    // A name GBK can hold is accepted on the second try.
    editorOpen()->setText(QStringLiteral("新名"));
    QTest::keyClick(editorOpen(), Qt::Key_Return);
    QTRY_COMPARE(f.names(), QStringList{QStringLiteral("新名")});
}

QTEST_MAIN(TreeControllerTest)
#include "tree_controller_test.moc"

// "49.新建目录为空白", switched in the tree's settings menu and saved: on, a
// new Directory starts blank; off, it takes the rich-text Page in front and
// its name from that text.
void TreeControllerTest::setting49DecidesWhetherANewDirectoryTakesTheTextInFront() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    auto& book = f.window->book();
    // The Page of 甲 holds a sentence ending in "。" followed by more text.
    QVERIFY(storeText(book, 0, "第一章 总论。其余的话"));
    QVERIFY(f.show(0));
    QAction* add = menuAction(*f.window, QStringLiteral("添加新目录(&N)"));
    add->trigger();
    // With setting 49 on by default the new Directory is blank, with a numbered name and a
    // zero-length Page.
    QCOMPARE(f.names(), (QStringList{"甲", "乙", "目录3"}));
    QCOMPARE(book.tree().main()[2].record.flen(), 0u);

    QMenu* menu = nullptr;
    for (QMenu* m : f.window->findChildren<QMenu*>())
        if (m->title() == QStringLiteral("目录设置")) menu = m;
    QVERIFY(menu);
    // Emitting aboutToShow lets the menu fill in its actions and their check states, as it does
    // before the user sees it.
    emit menu->aboutToShow();
    QAction* blank = menuAction(*f.window, QStringLiteral("49.新建目录为空白"));
    QVERIFY(blank && blank->isChecked());
    // Triggering the checked action turns the setting off.
    blank->trigger();
    QVERIFY(!f.window->session().softwareSettings().blankNewDirectory());
    const auto saved =
        settings::SoftwareSettings::load(app::AppPaths::standard().settingsFolder / "qzwsini1.ini");
    QVERIFY(!saved.blankNewDirectory());

    QVERIFY(f.show(0));
    add->trigger();
    // The name is the text before "。": "第一章 总论".
    QCOMPARE(f.names().last(), QStringLiteral("第一章 总论"));
    const long made = book.tree().current();
    // The new Directory lands at index 3, after 目录3, and becomes current.
    QCOMPARE(made, 3L);
    QVERIFY(book.tree().main()[3].record.flen() > 0);
    auto* text = f.window->pageDisplay().text().richEditor().text();
    // The new Directory's Page holds the whole text of the Page that was in front.
    QTRY_COMPARE(text->toPlainText().trimmed(), QStringLiteral("第一章 总论。其余的话"));
}

// The Book names a new-Directory template beside it: "添加新目录(&N)" takes
// that file in as the new Directory's Page while the file exists.
void TreeControllerTest::aNewDirectoryTakesTheTemplateTheBookNames() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲"});
    auto& book = f.window->book();
    const auto path = f.file("书.qzd");
    // The Book must be saved first so it has a path and a side folder for its settings.
    QVERIFY(book.save(path, store::SaveMode::Save).ok());
    const QString templ = f.put(QStringLiteral("模板.txt"), QByteArray("template text"));
    QVERIFY(store::setNewDirectoryTemplate(path, templ.toStdString()).ok());
    // Named relative to the Book's folder, found from there.
    QCOMPARE(test::readIni(store::sideFolderOf(path) / "bookset.ini"), test::gbk("模板.txt"));
    // Reading it back gives the template's full path.
    QCOMPARE(store::newDirectoryTemplate(path).value(), std::filesystem::path(templ.toStdString()));

    QAction* add = menuAction(*f.window, QStringLiteral("添加新目录(&N)"));
    add->trigger();
    // Waits until pending work has finished before the tree is checked.
    QVERIFY(f.idle());
    // The new Directory is named after the template file's stem, "模板", and becomes current.
    QCOMPARE(f.names(), (QStringList{"甲", "模板"}));
    QCOMPARE(book.tree().current(), 1L);
    const auto page = book.readPage(1).value();
    // The template's text appears somewhere in the new Page's bytes.
    QVERIFY(std::string(page.begin(), page.end()).find("template text") != std::string::npos);

    // Once the template file is gone, a new Directory falls back to a numbered name and an empty
    // Page.
    QVERIFY(QFile::remove(templ));
    add->trigger();
    QCOMPARE(f.names().last(), QStringLiteral("目录3"));
    QCOMPARE(book.tree().main()[2].record.flen(), 0u);
}
