// Editing Pages: storing edits, the editor's commands, text formats, the web editor.

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QWebEngineView>
#include <QtTest>

#include <array>

#include "app/controllers/file_controller.h"
#include "app/controllers/import_controller.h"
#include "app/controllers/page_edit_controller.h"
#include "app/desktop_look.h"
#include "app/dialogs/import_dialog.h"
#include "app/editor/paragraph_dialog.h"
#include "app/editor/rich_text_editor.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "gui_fixture.h"
#include "pages/rtf/rtf_text.h"

using namespace qz;
using test::Fixture;
using test::gbk;

namespace {

// A window with a new Book of 甲 and 乙, 甲's Page in the web editor ("HTM")
// and loaded there.
bool openWebEditor(Fixture& f) {
    if (!f.window->startUp({})) return false;
    f.window->show();
    f.addDirectories({"甲", "乙"});
    if (!f.show(0)) return false;
    auto& web = f.window->pageDisplay().web();
    QSignalSpy loaded(web.page(), &QWebEnginePage::loadFinished);
    emit f.window->pageDisplay().text().richEditor().webEditorAsked();
    return f.window->pageEdits().webEditing() && (loaded.count() > 0 || loaded.wait(10000));
}

}  // namespace

class PageEditTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void anEditedPageIsStoredWhenLeavingIt();
    void aTypedPageLooksTheSameWhenOpenedAgain();
    void editorCommandsReachTheBook();
    void plainTextPagesTakeTheBooksTextFormatAndReadersTheTitleFormat();
    void theWebEditorMakesADirectoryAWebPage();
    void leavingTheWebEditorWaitsForItsPageWithoutANestedLoop();
};

// Typing into a new Directory's Page; leaving it asks: Cancel stays, No
// drops the edit, Yes stores it; a save keeps it in the Book.
void PageEditTest::anEditedPageIsStoredWhenLeavingIt() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    QVERIFY(editor.editable());
    QVERIFY(!editor.changed());  // showing is no edit
    QTest::keyClicks(editor.text(), QStringLiteral("hello "));
    editor.text()->insertPlainText(QStringLiteral("中文"));  // as an input method gives it
    editor.text()->selectAll();
    editor.toggleStyle(1);
    QVERIFY(editor.changed());
    const QString question = QStringLiteral("目录:\"甲\"的内容已修改，是否保存?");

    auto& tree = f.window->book().tree();
    f.answer = Answer::Cancel;
    f.window->treeView().setCurrentIndex(f.window->treeControl().mainModel().indexForCore(1));
    QCOMPARE(f.window->prompter().shown.last(), question);
    QCOMPARE(tree.current(), 0L);  // still on its Page
    QVERIFY(editor.changed());

    f.answer = Answer::Yes;
    QVERIFY(f.show(1));
    QCOMPARE(tree.current(), 1L);
    QCOMPARE(int(tree.main()[0].record.istxt()), 0);
    QVERIFY(tree.main()[0].record.flen() > 0);
    QVERIFY(f.show(0));
    QCOMPARE(editor.text()->toPlainText(), QStringLiteral("hello 中文"));
    QVERIFY(editor.text()->document()->firstBlock().begin().fragment().charFormat().fontWeight() >=
            QFont::Bold);

    // No: the edit goes.
    QVERIFY(f.show(1));
    QTest::keyClicks(editor.text(), QStringLiteral("dropped"));
    f.answer = Answer::No;
    QVERIFY(f.show(0));
    QCOMPARE(tree.main()[1].record.flen(), 0u);

    // Shown again (after a rename, say) while edited: the edit is kept.
    QTest::keyClicks(editor.text(), QStringLiteral("kept"));
    f.window->showCurrent();
    QTRY_VERIFY(editor.text()->toPlainText().contains(QStringLiteral("kept")));
    QVERIFY(!editor.changed());

    // The tree changes while a Page is edited: the edit stays with its
    // Directory.
    QVERIFY(f.show(1));
    QTest::keyClicks(editor.text(), QStringLiteral("mine"));
    {
        auto& book = f.window->book();
        tree::TreeEditor edit(book.tree(), f.window->treeSettings(), f.window->prompter(),
                              book.state());
        QVERIFY(edit.add(tree::AddMode::Before, 0, {.name = gbk("新")}).ok());
    }
    QVERIFY(f.window->pageEdits().storeEdits());
    QCOMPARE(tree.main()[0].record.flen(), 0u);
    QVERIFY(tree.main()[2].record.flen() > 0);  // 乙, now third
    QVERIFY(f.show(1));

    // Typed, then saved without leaving: the save keeps it.
    editor.text()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.text(), QStringLiteral("!"));
    const auto path = f.file("edited.qzd");
    QVERIFY(test::Fixture::done(f.window->files().saveAsPath(path)));
    QVERIFY(f.saveAndClose(path));
    Fixture g;
    QVERIFY(g.startWith(path));
    auto page = g.window->book().readPage(1);  // 甲, after 新
    QVERIFY(page.ok());
    const std::string rtf(page->begin(), page->end());
    QVERIFY(rtf.find("\\b") != std::string::npos);
    QCOMPARE(
        QString::fromStdString(text::gbkToUtf8Lossy(pages::rtf::rtfToPlainText(rtf))).trimmed(),
        QStringLiteral("kepthello 中文!"));
    g.window->book().close();
}

// What the first line of the shown Page looks like on screen.
struct Look {
    QString family;
    qreal points = 0;
    qreal lineHeight = 0;
};
Look lookOfFirstLine(QTextEdit& edit) {
    QTextDocument& doc = *edit.document();
    const QTextBlock block = doc.firstBlock();
    doc.documentLayout()->blockBoundingRect(block);  // laid out now
    const QFont font = block.begin().fragment().charFormat().font().resolve(doc.defaultFont());
    return {QFontInfo(font).family(), font.pointSizeF(), block.layout()->lineAt(0).height()};
}

// Text typed into a new Page is stored in the font it is shown in (the
// Book's text format, by the name the Book gives it), so the Page looks
// the same once stored and opened again.
void PageEditTest::aTypedPageLooksTheSameWhenOpenedAgain() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    auto block = f.window->book().textFormat();
    block.setFontName(gbk("黑体"));
    block.setSize(14);
    f.window->book().setTextFormat(block);
    f.window->applyBookTextFormat();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    // A click into the empty Page first, as the user gives it the caret.
    QTest::mouseClick(editor.text()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClicks(editor.text(), QStringLiteral("gone"));
    QTest::keyClick(editor.text(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor.text(), Qt::Key_Backspace);
    QTest::keyClicks(editor.text(), QStringLiteral("typed "));
    editor.text()->insertPlainText(QStringLiteral("中文\n第二行"));
    const Look typed = lookOfFirstLine(*editor.text());
    QCOMPARE(typed.points, 14.0);
    f.answer = Answer::Yes;
    QVERIFY(f.show(1));

    const auto path = f.file("typed.qzd");
    QVERIFY(test::Fixture::done(f.window->files().saveAsPath(path)));
    QVERIFY(f.saveAndClose(path));
    Fixture g;
    QVERIFY(g.startWith(path));
    auto page = g.window->book().readPage(0);
    QVERIFY(page.ok());
    const std::string rtf(page->begin(), page->end());
    g.window->show();
    QVERIFY(g.showAgain(0, 1));
    auto& shown = *g.window->pageDisplay().text().richEditor().text();
    QCOMPARE(shown.toPlainText(), QStringLiteral("typed 中文\n第二行"));
    const Look stored = lookOfFirstLine(shown);
    QCOMPARE(stored.family, typed.family);
    QCOMPARE(stored.points, typed.points);
    QCOMPARE(stored.lineHeight, typed.lineHeight);
    QVERIFY2(rtf.find(gbk("黑体")) != std::string::npos ||
                 rtf.find("\\'ba\\'da\\'cc\\'e5") != std::string::npos,
             rtf.c_str());
    g.window->book().close();
}

// The word-wrap switch goes into the Directory's record; Annotations into
// the Book; the sum of a selection is told.
void PageEditTest::editorCommandsReachTheBook() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    editor.setWordWrap(false);
    QCOMPARE(int(f.window->book().tree().main()[0].record.musicSelectorByte()), 10);
    editor.setWordWrap(true);
    QCOMPARE(int(f.window->book().tree().main()[0].record.musicSelectorByte()), 0);

    QTest::keyClicks(editor.text(), QStringLiteral("5-3 and 10"));
    editor.text()->selectAll();
    f.window->pageEdits().sumSelection();
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("所选的数字总和为: 12 平均值：4"));

    // "添加注释" with the selected word as the name.
    QTextCursor c = editor.text()->textCursor();
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    editor.text()->setTextCursor(c);
    f.window->pageEdits().annotationPanel = [](QDialog&, QLineEdit& name, QPlainTextEdit& content,
                                               QPushButton& add) {
        QCOMPARE(name.text(), QStringLiteral("5-3"));
        content.setPlainText(QStringLiteral("说明"));
        add.click();
    };
    emit editor.annotationAsked(editor.text()->textCursor().selectedText());
    QCOMPARE(QString::fromStdString(text::gbkToUtf8Lossy(f.window->book().annotations())),
             QStringLiteral("..5-3\r\n说明\r\n....\r\n"));
    // The name is now the Annotation's link colour.
    QCOMPARE(editor.text()
                 ->document()
                 ->firstBlock()
                 .begin()
                 .fragment()
                 .charFormat()
                 .foreground()
                 .color(),
             QColor(2, 3, 253));

    // The link pointer over it, unless links are closed; "取消超链接".
    QTextCursor first(editor.text()->document());
    const QPoint onLink = editor.text()->cursorRect(first).center() + QPoint(2, 0);
    QVERIFY(editor.overLink(onLink));
    editor.setLinksClosed(true);
    QVERIFY(!editor.overLink(onLink));
    editor.setLinksClosed(false);
    editor.text()->setTextCursor(c);  // "5-3" selected
    editor.removeLink();
    QVERIFY(!editor.overLink(onLink));
    const auto unlinked = editor.text()->document()->firstBlock().begin().fragment().charFormat();
    QCOMPARE(unlinked.foreground().color(), QColor(Qt::black));
    QVERIFY(!unlinked.fontUnderline());
}

// A new Book's text format comes from the software's defaults; plain-text
// Pages are shown in it; "设成默认值" writes its paragraph; a Page read for
// reading has its first short line set off as the title format says.
void PageEditTest::plainTextPagesTakeTheBooksTextFormatAndReadersTheTitleFormat() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    auto& book = f.window->book();
    QVERIFY(book.textFormat().usable());
    QCOMPARE(book.textFormat().size(), f.window->softwareSettings().textFontSize());

    auto block = book.textFormat();
    block.setFontName(gbk("黑体"));
    block.setSize(20);
    block.setColour(0x0000FF);  // red, in the low byte
    book.setTextFormat(block);
    f.window->applyBookTextFormat();
    QVERIFY(test::Fixture::done(f.window->imports().importDropped(
        {f.put("in/note.txt", "first line\nsecond line"), f.put("in/other.txt", "x")}, -1,
        import::Placement::After)));
    QVERIFY(f.showAgain(0, 1));
    auto& editor = f.window->pageDisplay().text().richEditor();
    const auto shown = editor.text()->document()->lastBlock().begin().fragment().charFormat();
    QCOMPARE(shown.fontPointSize(), 20.0);
    QCOMPARE(shown.foreground().color(), QColor(255, 0, 0));
    QCOMPARE(shown.fontFamilies().toStringList().value(0), QStringLiteral("黑体"));
    QVERIFY(!editor.changed());  // formatting for display is no edit

    // "设成默认值" with a line spacing of 1.5: the Book keeps 1.
    app::ParagraphDialog dialog;
    dialog.setValues({4, 6, 0, 0, 2, 1.5});
    emit editor.paragraphDefaultsChosen(dialog.values());
    const auto p = book.textFormat().paragraph();
    QCOMPARE(p.start, 10);
    QCOMPARE(p.offset, -4);
    QCOMPARE(p.after, 2);
    QCOMPARE(p.lineSpacing, 1);
    QCOMPARE(f.window->softwareSettings().paragraph().lineSpacing, 1.5);

    // The title line of a Page read for reading.
    std::array<std::uint8_t, 144> bytes{};
    bytes[0] = 4;
    std::copy_n("\xBA\xDA\xCC\xE5", 4, bytes.begin() + 1);  // 黑体
    bytes[52] = 18;
    bytes[92] = 1;  // centred
    QWidget host;   // owns the view's widgets
    app::TextPageView view(&host);
    view.setTitleFormat(store::TitleFormat(bytes));
    app::ShownPage page;
    page.plan.surface = pages::Surface::PlainText;
    page.bytes = "\r\n  \r\nChapter One\r\nThe text of the chapter.";
    QString why;
    QVERIFY(view.show(page, why));
    const QTextBlock title = view.editor()->document()->findBlockByNumber(2);
    QCOMPARE(title.text(), QStringLiteral("Chapter One"));
    QCOMPARE(title.begin().fragment().charFormat().fontPointSize(), 18.0);
    QCOMPARE(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QVERIFY(title.next().begin().fragment().charFormat().fontPointSize() != 18.0);
    // Written, the Page keeps its own format.
    page.readOnly = false;
    QVERIFY(view.show(page, why));
    QVERIFY(view.editor()
                ->document()
                ->findBlockByNumber(2)
                .begin()
                .fragment()
                .charFormat()
                .fontPointSize() != 18.0);
}

// "HTM": a blank page in the browser, editable; what is typed becomes the
// Directory's web Page on "确认修改" or when the Page is left with Yes.
void PageEditTest::theWebEditorMakesADirectoryAWebPage() {
    Fixture f;
    QVERIFY(openWebEditor(f));
    auto& edits = f.window->pageEdits();
    auto& web = f.window->pageDisplay().web();
    // What the page holds, as the editor would learn it.
    auto edited = [&] {
        std::optional<bool> answer;
        web.askState(web.page(),
                     [&](const app::WebPageView::EditorState& s) { answer = s.edited; });
        return QTest::qWaitFor([&] { return answer.has_value(); }, 6000) && *answer;
    };
    QVERIFY(!edited());
    auto type = [&](const QString& words) {
        QSignalSpy done(web.page(), &QWebEnginePage::titleChanged);
        web.page()->runJavaScript(
            "document.body.innerHTML += '<p>" + words +
            "</p>'; document.body.dispatchEvent(new Event('input', {bubbles: true}));"
            "document.title = '" +
            words + "';");
        return done.wait(5000);
    };
    QVERIFY(type(QStringLiteral("网页正文 \u20ac \U0001F600")));
    QVERIFY(edited());

    // "确认修改": the Directory is a web Page now, with what was typed.
    QVERIFY(f.done(edits.confirmWebEdits()));
    auto& book = f.window->book();
    QCOMPARE(int(book.tree().main()[0].record.istxt()), 10);
    auto page = book.readWebMainPage(book.tree().main()[0].record);
    QVERIFY(page.ok());
    const QString html = QString::fromStdString(text::gbkToUtf8Lossy(*page));
    QVERIFY2(html.contains(QStringLiteral("网页正文")), qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("&#128512;")));  // GBK has no emoji
    QVERIFY(!edited());

    // Typed again and left for another Directory: asked, kept on Yes.
    QVERIFY(type(QStringLiteral("第二次")));
    f.answer = Answer::Yes;
    QVERIFY(f.show(1));
    QVERIFY(!edits.webEditing());
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("目录:\"甲\"的内容已修改，是否保存?"));
    page = book.readWebMainPage(book.tree().main()[0].record);
    QVERIFY(QString::fromStdString(text::gbkToUtf8Lossy(*page)).contains(QStringLiteral("第二次")));
}

// Leaving the web editor asks its page first. Meanwhile nothing runs inside
// the wait: the session is busy, queued work and typed keys wait for the
// answer and then arrive in order, after the edit was stored.
void PageEditTest::leavingTheWebEditorWaitsForItsPageWithoutANestedLoop() {
    Fixture f;
    QVERIFY(openWebEditor(f));
    auto& edits = f.window->pageEdits();
    auto& web = f.window->pageDisplay().web();
    auto& session = f.window->session();
    QSignalSpy titled(web.page(), &QWebEnginePage::titleChanged);
    web.page()->runJavaScript(
        "document.body.innerHTML += '<p>最后一段</p>';"
        "document.body.dispatchEvent(new Event('input', {bubbles: true}));"
        "document.title = 't';");
    QVERIFY(titled.wait(5000));

    QLineEdit line;
    line.show();
    QVERIFY(QTest::qWaitForWindowExposed(&line));
    f.answer = Answer::Yes;
    edits.switchEditors();  // "TXT": back to the rich-text editor
    QVERIFY(edits.webEditing());
    QVERIFY(session.isBusy());
    bool queuedRan = false, webWhenQueuedRan = true;
    session.whenIdle([&] {
        queuedRan = true;
        webWhenQueuedRan = edits.webEditing();
    });
    QTest::keyClicks(&line, QStringLiteral("ab"));
    QCOMPARE(line.text(), QString());
    QVERIFY(!queuedRan);

    QTRY_VERIFY_WITH_TIMEOUT(!edits.webEditing(), 10000);
    QTRY_COMPARE(line.text(), QStringLiteral("ab"));
    QVERIFY(queuedRan);
    QVERIFY(!webWhenQueuedRan);
    QVERIFY(!session.isBusy());
    auto& book = f.window->book();
    QCOMPARE(int(book.tree().main()[0].record.istxt()), 10);
    const auto page = book.readWebMainPage(book.tree().main()[0].record);
    QVERIFY(page.ok());
    QVERIFY(
        QString::fromStdString(text::gbkToUtf8Lossy(*page)).contains(QStringLiteral("最后一段")));
}

QTEST_MAIN(PageEditTest)
#include "page_edit_test.moc"
