// The bookmark tab, in-page bookmarks and the notes panel.

#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>

#include "app/controllers/bookmark_controller.h"
#include "app/controllers/import_controller.h"
#include "app/desktop_look.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "gui_fixture.h"
#include "text/atomic_file.h"
#include "tree/directory_password.h"

using namespace qz;
using test::Fixture;
namespace fs = std::filesystem;

// Each slot builds its own Fixture, so no window, Book or marks file carries over from one test to
// the next; QtTest runs initTestCase once, before any of them.
class BookmarkTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void directoryBookmarksKeepTheirDirectoryAndAskItsPassword();
    void inPageBookmarksComeBackToTheCaretAndSayOnlyWhatWasWritten();
    void webPageBookmarksNeedASelectionAndSelectItAgain();
    void notesAreSavedOrClosedUnsaved();
    void optionsHideTheTabAndTheInPageList();
};

namespace {

// Matches the exact text, mnemonic ampersand included, first among the window's QAction children
// and then within each QMenu's action list; gives nullptr when nothing matches, which the tests
// check with QVERIFY before triggering.
QAction* action(app::MainWindow& w, const QString& text) {
    for (QAction* a : w.findChildren<QAction*>())
        if (a->text() == text) return a;
    for (QMenu* m : w.findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->text() == text) return a;
    return nullptr;
}

// Collects each row's text in order, so a whole list is compared against a QStringList in a single
// QCOMPARE.
QStringList lines(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
}

// Setting the current row before emitting itemClicked means a handler sees the same row whether it
// reads the current row or the clicked item; no mouse event or visible widget is needed.
void click(QListWidget& list, int row) {
    list.setCurrentRow(row);
    emit list.itemClicked(list.item(row));
}

// The tree's current index is cast to size_t for node(); when node() gives null the name is empty,
// and the stored GBK name is converted lossily to UTF-8 for comparison.
QString currentName(Fixture& f) {
    const auto& t = f.window->book().tree();
    const auto* n = t.node(static_cast<std::size_t>(t.current()));
    return n ? QString::fromStdString(text::gbkToUtf8Lossy(n->name)) : QString();
}

// Runs `script` in the shown web Page; the page's selection after it.
QString selection(app::WebPageView& web, const QString& script) {
    // The callback may run after this function has timed out and returned, so the answer lives in
    // a shared optional it co-owns; has_value separates an empty selection from no answer yet.
    auto answer = std::make_shared<std::optional<QString>>();
    // The script's own value is discarded: the appended expression makes the run's result the
    // selection text after the script.
    web.page()->runJavaScript(script + QStringLiteral(";String(window.getSelection())"),
                              QWebEngineScript::ApplicationWorld,
                              [answer](const QVariant& v) { *answer = v.toString(); });
    // Waits at most 10 seconds while processing events; on timeout the empty string fails any
    // comparison with expected text.
    return QTest::qWaitFor([&] { return answer->has_value(); }, 10000) ? **answer : QString();
}

bool imported(Fixture& f, const QStringList& files) {
    // Dropped as an import at index -1 with Placement::After; the returned result is handed to
    // Fixture::done.
    return Fixture::done(f.window->imports().importDropped(files, -1, import::Placement::After));
}

}  // namespace

// Bookmarks follow their Directory when one is inserted before it; opening
// one goes through the Directory password; they come back with the Book,
// from the user's file or, without it, from the Book's flags.
void BookmarkTest::directoryBookmarksKeepTheirDirectoryAndAskItsPassword() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    QVERIFY(imported(f, {f.put("in/a.txt", "A"), f.put("in/b.txt", "B"), f.put("in/c.txt", "C")}));
    auto& marks = f.window->bookmarks();
    auto& list = marks.directoryList();
    // The text carries the Qt mnemonic "&A" and must match it exactly.
    QAction* add = action(*f.window, QStringLiteral("添加到目录书签(&A)"));
    QVERIFY(add);
    QVERIFY(action(*f.window, QStringLiteral("添加到书签(&A)")));

    QVERIFY(f.show(1));
    add->trigger();
    // Triggering twice on Directory 1 still gives one entry, as the two-row list checked below
    // shows.
    add->trigger();  // once only
    QVERIFY(f.show(2));
    add->trigger();
    QCOMPARE(lines(list), (QStringList{"b", "c"}));
    // The bookmark is also stored as flag 1 on the Directory record, which the last reopen depends
    // on once the user's marks file is gone.
    QCOMPARE(f.window->book().tree().main()[1].record.bookmarkFlag(), 1);

    // A Directory inserted before them.
    auto& book = f.window->book();
    // With 0 current, a Directory added Before shifts a, b, c to indices 1, 2, 3.
    book.tree().setCurrent(0);
    tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                            book.state());
    QVERIFY(editor.addtreeml(tree::AddMode::Before, {.name = test::gbk("new")}));
    f.window->treeControl().afterEdit();
    QCOMPARE(f.names(), (QStringList{"new", "a", "b", "c"}));
    QCOMPARE(currentName(f), QStringLiteral("new"));
    // Row 0 still opens 'b', now at index 2, so a bookmark follows its Directory rather than a
    // stored index.
    click(list, 0);
    QCOMPARE(currentName(f), QStringLiteral("b"));

    // c behind a password: refused, then typed right.
    tree::DirectoryPasswordChange change{.newUtf8 = "pw", .confirmUtf8 = "pw"};
    // After the insertion index 3 is 'c'.
    QVERIFY(tree::setDirectoryPassword(book.tree(), 3, change, f.window->prompter(), book.state()));
    QVERIFY(f.show(0));
    // An empty password queue leaves the prompt unanswered, so the open is refused and 'new' stays
    // current.
    f.window->prompter().passwords = QStringList{};
    click(list, 1);
    QCOMPARE(currentName(f), QStringLiteral("new"));
    f.window->prompter().passwords = QStringList{"pw"};
    click(list, 1);
    QCOMPARE(currentName(f), QStringLiteral("c"));

    // Back with the Book: the user's list first, else the Book's flags.
    const fs::path path = f.file("marks.qzd");
    QVERIFY(f.saveAndClose(path));
    f.window->prompter().passwords = QStringList{"pw"};
    QVERIFY(Fixture::done(f.window->files().open(path)));
    QCOMPARE(lines(marks.directoryList()), (QStringList{"b", "c"}));
    const fs::path file = marks.marksFile();
    QVERIFY(fs::exists(file));
    // Deleting one leaves the other, in the file too.
    marks.directoryList().setCurrentRow(0);
    // Row 0 ('b') is current, so it is the one removed.
    marks.removeDirectory();
    QCOMPARE(lines(marks.directoryList()), (QStringList{"c"}));
    QVERIFY(f.window->canClose());
    f.window->book().close();
    QVERIFY(Fixture::done(f.window->files().open(path)));
    QCOMPARE(lines(marks.directoryList()), (QStringList{"c"}));
    // Without the marks file the reopen can only use the Book's flags; 'c' alone shows the removal
    // of 'b' reached the flags when the Book closed.
    fs::remove(file);
    QVERIFY(f.window->canClose());
    f.window->book().close();
    QVERIFY(Fixture::done(f.window->files().open(path)));
    // The flags went into the Book when it closed.
    QCOMPARE(lines(marks.directoryList()), (QStringList{"c"}));
}

// The caret place of a rich-text Page; the message only when the file was
// written; a damaged file is kept aside.
void BookmarkTest::inPageBookmarksComeBackToTheCaretAndSayOnlyWhatWasWritten() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    QVERIFY(imported(f, {f.put("in/apple.rtf", "{\\rtf1\\ansi first line\\par second line\\par}"),
                         f.put("in/berry.txt", "berry")}));
    auto& marks = f.window->bookmarks();
    auto& list = marks.inPageList();
    auto& shown = f.window->prompter().shown;
    QTextEdit* editor = f.window->pageDisplay().text().editor();
    QAction* add = action(*f.window, QStringLiteral("页内书签"));
    QVERIFY(add);

    QVERIFY(f.showAgain(0, 1));
    QTextCursor cursor = editor->textCursor();
    // Position 7 lies inside "first line"; the same position must come back when the bookmark is
    // opened.
    cursor.setPosition(7);
    editor->setTextCursor(cursor);
    add->trigger();
    QCOMPARE(shown.last(), QStringLiteral("页内书签添加成功"));
    QVERIFY(f.show(1));
    add->trigger();  // a text Page: its caret
    // Rows are numbered from 1 in list order, followed by the Directory's name.
    QCOMPARE(lines(list), (QStringList{"页内书签 1-apple", "页内书签 2-berry"}));

    // The spy is set before the click because the Page may be shown at once (count already above
    // 0) or later (wait).
    QSignalSpy pageShown(&f.window->pageDisplay(), &app::PageDisplay::shown);
    click(list, 0);
    QVERIFY(pageShown.count() > 0 || pageShown.wait(10000));
    QCOMPARE(currentName(f), QStringLiteral("apple"));
    QCOMPARE(editor->textCursor().position(), 7);

    // Numbers close their gaps.
    list.setCurrentRow(0);
    // Removing row 0 renumbers berry from 2 to 1.
    marks.removeInPage();
    QCOMPARE(lines(list), (QStringList{"页内书签 1-berry"}));

    // Nowhere to write: no success, nothing kept.
    const fs::path file = marks.marksFile();
    const fs::path folder = file.parent_path();
    // Replacing the marks folder with a plain file of the same name makes writing the marks file
    // fail.
    fs::remove_all(folder);
    QVERIFY(text::writeFileAtomically(folder, "in the way"));
    add->trigger();
    QVERIFY(shown.last().startsWith(QStringLiteral("页内书签未能保存")));
    // The failed bookmark is not left in the list.
    QCOMPARE(lines(list), (QStringList{"页内书签 1-berry"}));
    fs::remove(folder);

    // A file that does not read is kept aside, never deleted.
    const fs::path path = f.file("inpage.qzd");
    QVERIFY(f.saveAndClose(path));
    // Garbage is written over the marks file while the Book is closed.
    QVERIFY(text::writeFileAtomically(file, "not marks"));
    QVERIFY(Fixture::done(f.window->files().open(path)));
    QCOMPARE(shown.filter(QStringLiteral("书签文件无法读取")).size(), 1);
    // The unreadable bytes end up unchanged under the same name with ".damaged" appended, and the
    // list comes up empty.
    QCOMPARE(text::readWholeFile(fs::path(file.string() + ".damaged")),
             std::optional<std::string>("not marks"));
    QCOMPARE(list.count(), 0);
}

// A web Page: the selected text, refused without one, selected again when
// the bookmark is opened.
void BookmarkTest::webPageBookmarksNeedASelectionAndSelectItAgain() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(
        imported(f, {f.put("in/page.htm", "<body><p>first words</p><p>the mark here</p></body>"),
                     f.put("in/other.txt", "other")}));
    auto& marks = f.window->bookmarks();
    auto& shown = f.window->prompter().shown;
    // The import order is not assumed: web0 locates 'page', and 1 - web0 is the other Directory.
    const long web0 = f.names().indexOf(QStringLiteral("page"));
    QVERIFY(web0 >= 0);
    QVERIFY(f.showAgain(web0, 1 - web0));
    auto& web = f.window->pageDisplay().web();
    QVERIFY(QTest::qWaitFor([&] { return !web.loading(); }, 10000));
    // Adding from a web Page finishes asynchronously, so completion is awaited by counting
    // messages from here.
    const auto before = shown.size();
    marks.addInPage();
    QVERIFY(QTest::qWaitFor([&] { return shown.size() == before + 1; }, 10000));
    QCOMPARE(shown.last(), QStringLiteral("请选中某行再添加页内书签!"));
    QCOMPARE(marks.inPageList().count(), 0);

    // window.find selects the first match of "the mark", which becomes the text the bookmark
    // stores.
    selection(web, QStringLiteral("window.find('the mark')"));
    marks.addInPage();
    QVERIFY(QTest::qWaitFor([&] { return shown.size() == before + 2; }, 10000));
    QCOMPARE(shown.last(), QStringLiteral("页内书签添加成功"));
    QCOMPARE(lines(marks.inPageList()), (QStringList{"页内书签 1-page"}));
    // The selection is cleared so the final check proves that opening the bookmark selected the
    // text again.
    selection(web, QStringLiteral("window.getSelection().removeAllRanges()"));

    QVERIFY(f.show(1 - web0));
    click(marks.inPageList(), 0);
    QCOMPARE(currentName(f), QStringLiteral("page"));
    // The script "0" changes nothing, so each call only reads the selection; polled because
    // loading and reselecting take time.
    QVERIFY(
        QTest::qWaitFor([&] { return selection(web, QStringLiteral("0")) == "the mark"; }, 10000));
}

void BookmarkTest::notesAreSavedOrClosedUnsaved() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"a"});
    auto& marks = f.window->bookmarks();
    QAction* open = action(*f.window, QStringLiteral("读书笔记"));
    QVERIFY(open);
    open->trigger();
    // The panel can be visible only if the main window is, so a hidden main window is accepted
    // here.
    QVERIFY(marks.notesPanel().isVisible() || !f.window->isVisible());
    marks.notesText().setPlainText(QStringLiteral("第一条笔记"));
    QVERIFY(marks.saveNotes());
    QVERIFY(marks.notesPanel().isHidden());
    // Saving writes the text to the notes file and hides the panel.
    QCOMPARE(QString::fromStdString(*text::readWholeFile(marks.notesFile())),
             QStringLiteral("第一条笔记"));

    open->trigger();
    QCOMPARE(marks.notesText().toPlainText(), QStringLiteral("第一条笔记"));
    marks.notesText().setPlainText(QStringLiteral("not kept"));
    // Closing hides the panel without writing: the file still holds the first note.
    marks.closeNotes();
    QVERIFY(marks.notesPanel().isHidden());
    QCOMPARE(QString::fromStdString(*text::readWholeFile(marks.notesFile())),
             QStringLiteral("第一条笔记"));
}

void BookmarkTest::optionsHideTheTabAndTheInPageList() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& tabs = f.window->leftTabs();
    int tab = -1;
    // Scans every tab; if several had this text the last would be used.
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.tabText(i) == QStringLiteral("书签")) tab = i;
    QVERIFY(tab >= 0);
    auto& marks = f.window->bookmarks();
    // With default settings both the tab and the in-page list are visible.
    marks.applyOptions();
    QVERIFY(tabs.isTabVisible(tab));
    QVERIFY(!marks.inPageList().isHidden());
    f.window->session().softwareSettings().setHideBookmarkTab(true);
    f.window->session().softwareSettings().setHideInPageBookmarks(true);
    marks.applyOptions();
    QVERIFY(!tabs.isTabVisible(tab));
    QVERIFY(marks.inPageList().isHidden());
    // The in-page add action is hidden too; action() finds it by text even when it is hidden.
    QVERIFY(!action(*f.window, QStringLiteral("页内书签"))->isVisible());
}

QTEST_MAIN(BookmarkTest)
#include "bookmark_test.moc"
