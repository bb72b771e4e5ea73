// Editing Pages: storing edits, the editor's commands, text formats, the web editor.

#include <QAbstractTextDocumentLayout>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>
#include <QWebEngineView>
#include <QtTest>

#include <array>

#include "app/controllers/file_controller.h"
#include "app/controllers/import_controller.h"
#include "app/controllers/page_edit_controller.h"
#include "app/desktop_look.h"
#include "app/dialogs/import_dialog.h"
#include "app/editor/paragraph_dialog.h"
#include "app/editor/rich_link_dialog.h"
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
// The action captioned `caption` anywhere in `menus` (sub-menus included).
QAction* findAction(const QList<QAction*>& menus, const QString& caption) {
    for (QAction* a : menus) {
        if (a->text() == caption) return a;
        if (a->menu())
            if (QAction* found = findAction(a->menu()->actions(), caption)) return found;
    }
    return nullptr;
}

// Selects the first `text` in the editor.
void selectText(app::RichTextEditor& editor, const QString& text) {
    const int at = editor.text()->toPlainText().indexOf(text);
    QTextCursor c = editor.text()->textCursor();
    c.setPosition(at);
    c.setPosition(at + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
    editor.text()->setTextCursor(c);
}

QTextCharFormat formatAt(app::RichTextEditor& editor, int position) {
    QTextCursor c(editor.text()->document());
    c.setPosition(position + 1);
    return c.charFormat();
}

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
    void insertTimeWritesTheSystemsShortDate();
    void theSelectionSumOfAWordPageTakesWhatWasCopied();
    void linksMadeInTheEditorAreStoredWithThePage();
    void linksNoEntryCanHoldAreRefused();
    void annotationsKeepLinkDataAndOpenTheirHelp();
    void webPagesTakeTheChosenTextSize();
    void clickedLinksLeadWhereTheyPoint();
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

    // "设成默认值" with a line spacing of 1.5: the Book keeps 2, as the
    // software settings window's copy does (one rule for both).
    app::ParagraphDialog dialog;
    dialog.setValues({4, 6, 0, 0, 2, 1.5});
    emit editor.paragraphDefaultsChosen(dialog.values());
    const auto p = book.textFormat().paragraph();
    QCOMPARE(p.start, 10);
    QCOMPARE(p.offset, -4);
    QCOMPARE(p.after, 2);
    QCOMPARE(p.lineSpacing, 2);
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

// "插入时间" puts the chosen day in place of the selection as the system
// writes short dates; a system without a locale writes it the Chinese way.
void PageEditTest::insertTimeWritesTheSystemsShortDate() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    QAction* insertTime = nullptr;
    for (QToolBar* bar : editor.findChildren<QToolBar*>())
        if (!insertTime) insertTime = findAction(bar->actions(), QStringLiteral("插入时间"));
    QVERIFY(insertTime);
    const struct {
        QLocale locale;
        const char* want;
    } cases[] = {
        {QLocale::c(), "2026/12/14"},
        {QLocale(QLocale::Chinese, QLocale::China), "2026/12/14"},
        {QLocale(QLocale::German, QLocale::Germany), "14.12.26"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        editor.text()->setPlainText(QStringLiteral("日期：XX。"));
        selectText(editor, QStringLiteral("XX"));
        insertTime->trigger();
        auto* calendar = editor.findChild<QCalendarWidget*>();
        QVERIFY(calendar && calendar->isVisible());
        emit calendar->activated(QDate(2026, 12, 14));  // the double click on a day
        QVERIFY(!calendar->isVisible());
        QCOMPARE(editor.text()->toPlainText(),
                 QStringLiteral("日期：") + QString::fromUtf8(c.want) + QStringLiteral("。"));
        QVERIFY(!editor.text()->textCursor().hasSelection());
    }
    QLocale::setDefault(QLocale::system());
}

// In a Word or Excel Page the user selects and copies inside the document;
// the sum is of what was copied, or says to copy first.
void PageEditTest::theSelectionSumOfAWordPageTakesWhatWasCopied() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    auto& display = f.window->pageDisplay();
    display.convertToPdf = nullptr;  // the document's own program shows it
    display.openOutside = [](const std::filesystem::path&) { return true; };
    f.addDirectories({"甲", "表格"});
    const QString docx = f.put(QStringLiteral("表.docx"), QByteArray("PK\x03\x04 not really"));
    QVERIFY(f.window->book().storePageFile(1, docx.toStdString()).ok());
    QVERIFY(f.showAgain(1, 0));
    QVERIFY(display.current() != &display.text());
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    f.window->pageEdits().sumSelection();
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("Word或Excel文件求和先选中要计算的数据,再按右键复制!"));
    clipboard->setText(QStringLiteral("1\t2\n3"));
    f.window->pageEdits().sumSelection();
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("Word或Excel文档求和先选中要计算的数据,再按右键复制，再求和!\n"
                            "所选的数字总和为: 6 平均值：2"));
    QCOMPARE(clipboard->text(), QStringLiteral("1\t2\n3"));  // left as it was
}

// "超链接(&K)" makes the selected words a link of the chosen kind and
// "插入超链接(&I)" inserts one; the entries are stored with the Page.
void PageEditTest::linksMadeInTheEditorAreStoredWithThePage() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "第二章"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    editor.text()->insertPlainText(QStringLiteral("请看第二章\n"));
    QMenu menu;
    editor.fillContextMenu(menu);
    QAction* link = findAction(menu.actions(), QStringLiteral("超链接(&K)"));
    QVERIFY(link && link->isEnabled());

    // Nothing selected: nothing to link.
    link->trigger();
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("请先选中要设置超链接的文字!"));

    f.window->pageEdits().linkDialog = [](app::RichLinkDialog& d) {
        d.setValues({.kind = app::RichLinkDialog::Kind::Directory,
                     .directory = 1,
                     .searchWord = QStringLiteral("开头")});
        return true;
    };
    selectText(editor, QStringLiteral("第二章"));
    link->trigger();
    const QTextCharFormat linked = formatAt(editor, 2);
    QCOMPARE(linked.foreground().color(), QColor(3, 3, 253));
    QVERIFY(linked.fontUnderline());
    QCOMPARE(formatAt(editor, 1).foreground().color(), QColor(Qt::black));  // "看" stays text
    // A space after the link, so that typing on is not part of it.
    QCOMPARE(editor.text()->toPlainText(), QStringLiteral("请看第二章 \n"));

    // A web address, without underline, over the same words replaces it.
    f.window->pageEdits().linkDialog = [](app::RichLinkDialog& d) {
        d.setValues({.kind = app::RichLinkDialog::Kind::Web,
                     .address = QStringLiteral("http://example.com/二"),
                     .noUnderline = true});
        return true;
    };
    selectText(editor, QStringLiteral("第二章"));
    link->trigger();
    QCOMPARE(formatAt(editor, 2).foreground().color(), QColor(3, 4, 252));
    QVERIFY(!formatAt(editor, 2).fontUnderline());
    // "取消" leaves words and data alone.
    f.window->pageEdits().linkDialog = [](app::RichLinkDialog&) { return false; };
    selectText(editor, QStringLiteral("请"));
    link->trigger();
    QCOMPARE(formatAt(editor, 0).foreground().color(), QColor(Qt::black));

    // "插入超链接(&I)": a level link at the end of the text.
    editor.text()->moveCursor(QTextCursor::End);
    QAction* next = findAction(menu.actions(), QStringLiteral("插入后一级"));
    QVERIFY(next && next->isEnabled());
    next->trigger();
    QCOMPARE(editor.text()->toPlainText(), QStringLiteral("请看第二章 \n后一级 "));
    QCOMPARE(formatAt(editor, 7).foreground().color(), QColor(3, 3, 253));

    QVERIFY(f.window->pageEdits().storeEdits());
    auto data = f.window->book().readPageLinkData(0);
    QVERIFY(data.ok());
    QCOMPARE(QString::fromStdString(text::gbkToUtf8Lossy(*data)),
             QStringLiteral("??link!!第二章!@021http://example.com/二!!end??"
                            "??link!!后一级!@008nexttree!!end??"));
    QVERIFY(f.window->book().tree().main()[0].record.lks() > 0);

    // A Directory link names the Directory by its ID and carries the word.
    f.window->pageEdits().linkDialog = [](app::RichLinkDialog& d) {
        d.setValues({.kind = app::RichLinkDialog::Kind::Directory,
                     .directory = 1,
                     .searchWord = QStringLiteral("开头")});
        return true;
    };
    selectText(editor, QStringLiteral("请看"));
    link->trigger();
    QVERIFY(f.window->pageEdits().storeEdits());
    data = f.window->book().readPageLinkData(0);
    QVERIFY(data.ok());
    const std::string id = f.window->book().tree().main()[1].record.directoryId();
    QVERIFY2(data->find("??link!!" + gbk("请看") + "!@0" + std::to_string(id.size() + 7) + id +
                        " ##" + gbk("开头")) != std::string::npos,
             data->c_str());
    // Shown again, the links keep their colours.
    QVERIFY(f.showAgain(0, 1));
    const QString shown = editor.text()->toPlainText();
    QCOMPARE(formatAt(editor, static_cast<int>(shown.indexOf(QStringLiteral("后一级"))))
                 .foreground()
                 .color(),
             QColor(3, 3, 253));
    QCOMPARE(formatAt(editor, static_cast<int>(shown.indexOf(QStringLiteral("第二章"))))
                 .foreground()
                 .color(),
             QColor(3, 4, 252));
}

// Words holding "!@" (where an entry's words end) and targets whose length
// needs four digits are refused with a message; the words stay unlinked.
void PageEditTest::linksNoEntryCanHoldAreRefused() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    editor.text()->insertPlainText(QStringLiteral("a!@b and more\n"));
    // The dialog's fields take 999 characters: "##3" for playing inside
    // makes the file's target longer.
    const struct {
        const char* words;
        app::RichLinkDialog::Values values;
        const char* message;
    } cases[] = {
        {"a!@b",
         {.kind = app::RichLinkDialog::Kind::Web, .address = QStringLiteral("www.example.com")},
         "超链接文字不能含有\"!@\"!"},
        {"more",
         {.kind = app::RichLinkDialog::Kind::File,
          .file = QStringLiteral("/") + QString(997, QChar('x')),
          .playInside = true},
         "超链接地址太长!"},
    };
    for (const auto& c : cases) {
        f.window->pageEdits().linkDialog = [&](app::RichLinkDialog& d) {
            d.setValues(c.values);
            return true;
        };
        selectText(editor, QString::fromUtf8(c.words));
        f.window->pageEdits().makeLink();
        QCOMPARE(f.window->prompter().shown.last(), QString::fromUtf8(c.message));
        const int at =
            static_cast<int>(editor.text()->toPlainText().indexOf(QString::fromUtf8(c.words))) + 1;
        QVERIFY(formatAt(editor, at).foreground().color() != QColor(3, 4, 252));
    }
    QVERIFY(f.window->pageEdits().storeEdits());
    auto data = f.window->book().readPageLinkData(0);
    QVERIFY(data.ok());
    QVERIFY(data->empty());
}

// An Annotation made on the Page's words leaves link data ("haslink") with
// a Page that had none, so that the Page is known to have links; the
// menu's "添加注释(&T)" starts from an empty name; "帮助" opens the help Book
// at its topic.
void PageEditTest::annotationsKeepLinkDataAndOpenTheirHelp() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    editor.text()->insertPlainText(QStringLiteral("名词解释"));
    QVERIFY(f.window->pageEdits().storeEdits());
    QVERIFY(f.window->book().tree().main()[0].record.lks() <= 0);  // no links yet

    QStringList started;
    f.window->pageEdits().startProgram = [&](const QString& program, const QStringList& args) {
        started << program << args;
        return true;
    };
    auto& edits = f.window->pageEdits();
    edits.annotationPanel = [](QDialog& panel, QLineEdit& name, QPlainTextEdit& content,
                               QPushButton& add) {
        QCOMPARE(name.text(), QStringLiteral("名词"));
        content.setPlainText(QStringLiteral("说明"));
        add.click();
        for (auto* b : panel.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("帮助")) b->click();
    };
    selectText(editor, QStringLiteral("名词"));
    emit editor.annotationAsked(QStringLiteral("名词"));
    QCOMPARE(started.size(), 3);
    QCOMPARE(started[0], QCoreApplication::applicationFilePath());
    QVERIFY(started[1].endsWith(QStringLiteral(".qzd")));
    QCOMPARE(started[2], QStringLiteral("添加注释"));
    QVERIFY(edits.storeEdits());
    auto data = f.window->book().readPageLinkData(0);
    QVERIFY(data.ok());
    QCOMPARE(*data, std::string("haslink"));
    QVERIFY(f.window->book().tree().main()[0].record.lks() > 0);

    // "添加注释(&T)" from the menu: no advice first, an empty name, the
    // editor's selection let go.
    QAction* fromMenu = findAction(f.window->menuBar()->actions(), QStringLiteral("添加注释(&T)"));
    QVERIFY(fromMenu);
    selectText(editor, QStringLiteral("解释"));
    const auto told = f.window->prompter().shown.size();
    bool opened = false;
    edits.annotationPanel = [&](QDialog&, QLineEdit& name, QPlainTextEdit&, QPushButton&) {
        opened = true;
        QVERIFY(name.text().isEmpty());
        QVERIFY(name.hasFocus() || !QApplication::focusWidget());
    };
    fromMenu->trigger();
    QVERIFY(opened);
    QCOMPARE(f.window->prompter().shown.size(), told);
    QVERIFY(!editor.text()->textCursor().hasSelection());
}

// "网页字体大小(&N)": the size of web Pages, checked in the menu, kept for
// the Pages shown after; a Page that is no ".htm" keeps its size, though
// the check moves.
void PageEditTest::webPagesTakeTheChosenTextSize() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    auto& web = f.window->pageDisplay().web();
    auto showAddress = [&](const QUrl& url) {
        QSignalSpy loaded(web.page(), &QWebEnginePage::loadFinished);
        f.window->pageDisplay().showAddress(url);
        return loaded.wait(10000);
    };
    QVERIFY(showAddress(QUrl::fromLocalFile(f.put(QStringLiteral("a.htm"), "<p>一</p>"))));
    const auto bar = f.window->menuBar()->actions();
    QAction* largest = findAction(bar, QStringLiteral("最大(&G)"));
    QAction* larger = findAction(bar, QStringLiteral("较大(&L)"));
    QAction* medium = findAction(bar, QStringLiteral("中(&M)"));
    QAction* smallest = findAction(bar, QStringLiteral("最小(&A)"));
    QVERIFY(largest && larger && medium && smallest);
    // The same choice in the web Page's context menu.
    QVERIFY(web.extraMenu() && web.extraMenu()->actions().contains(largest));
    QVERIFY(medium->isChecked());
    const qreal normal = web.view()->zoomFactor();
    largest->trigger();
    QVERIFY(largest->isChecked() && !medium->isChecked());
    QVERIFY(web.view()->zoomFactor() > normal);
    smallest->trigger();
    QVERIFY(web.view()->zoomFactor() < normal);

    // Not a ".htm": the size stays, the check moves.
    QVERIFY(showAddress(QUrl::fromLocalFile(f.put(QStringLiteral("b.txt"), "二"))));
    const qreal before = web.view()->zoomFactor();
    larger->trigger();
    QVERIFY(larger->isChecked() && !smallest->isChecked());
    QCOMPARE(web.view()->zoomFactor(), before);
    // The next web Page is shown in the size chosen.
    QVERIFY(showAddress(QUrl::fromLocalFile(f.put(QStringLiteral("c.htm"), "<p>三</p>"))));
    QVERIFY(web.view()->zoomFactor() > normal);
}

// In a Page read (the editor read-only), a click on linked words follows
// the link: a Directory (by ID, or by a navigation word), an address, a
// file, an Annotation shown; "关闭超链接(&Q)" stops it.
void PageEditTest::clickedLinksLeadWhereTheyPoint() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙", "丙"});
    QVERIFY(f.show(1));
    auto& editor = f.window->pageDisplay().text().richEditor();
    auto& edits = f.window->pageEdits();
    editor.text()->insertPlainText(QStringLiteral("丙丙 网网 档档 注注 "));
    using Kind = app::RichLinkDialog::Kind;
    auto link = [&](const QString& words, app::RichLinkDialog::Values v) {
        edits.linkDialog = [v](app::RichLinkDialog& d) {
            d.setValues(v);
            return true;
        };
        selectText(editor, words);
        edits.makeLink();
    };
    link(QStringLiteral("丙丙"),
         {.kind = Kind::Directory, .directory = 0, .searchWord = QStringLiteral("词")});
    link(QStringLiteral("网网"), {.kind = Kind::Web, .address = QStringLiteral("www.example.com")});
    link(QStringLiteral("档档"),
         {.kind = Kind::File, .file = QStringLiteral("/tmp/a.mp3"), .playInside = true});
    edits.annotationPanel = [](QDialog&, QLineEdit&, QPlainTextEdit& content, QPushButton& add) {
        content.setPlainText(QStringLiteral("注的说明"));
        add.click();
    };
    selectText(editor, QStringLiteral("注注"));
    edits.annotate(QStringLiteral("注注"));
    editor.text()->moveCursor(QTextCursor::End);
    QMenu menu;
    editor.fillContextMenu(menu);
    findAction(menu.actions(), QStringLiteral("插入下一页"))->trigger();
    editor.setEditable(false);  // as the Page is read

    std::vector<pages::Navigation> followed;
    edits.followLink = [&](const pages::Navigation& n) {
        followed.push_back(n);
        return true;
    };
    QSignalSpy annotation(&edits, &app::PageEditController::annotationShown);
    auto click = [&](const QString& words) {
        const int at = editor.text()->toPlainText().indexOf(words) + 1;
        QTextCursor c(editor.text()->document());
        c.setPosition(at);
        QTest::mouseClick(editor.text()->viewport(), Qt::LeftButton, {},
                          editor.text()->cursorRect(c).center());
        QTest::qWait(50);
    };
    const auto& main = f.window->book().tree().main();
    using A = pages::Navigation::Action;
    const struct {
        const char* words;
        A action;
        std::string target;
        std::string word;
        bool inside;
    } cases[] = {
        {"丙丙", A::GoToDirectory, main[0].record.directoryId(), "词", false},
        {"网网", A::OpenFile, "www.example.com", "", false},
        {"档档", A::OpenFile, "/tmp/a.mp3", "", true},
        {"下一页", A::GoToDirectory, main[2].record.directoryId(), "", false},
    };
    for (const auto& c : cases) {
        followed.clear();
        click(QString::fromUtf8(c.words));
        QVERIFY2(followed.size() == 1, c.words);
        QVERIFY2(followed[0].action == c.action, c.words);
        QCOMPARE(followed[0].target, c.target);
        QCOMPARE(followed[0].word, c.word);
        QCOMPARE(followed[0].inside, c.inside);
    }
    followed.clear();
    click(QStringLiteral("注注"));
    QCOMPARE(annotation.count(), 1);
    QCOMPARE(annotation[0][0].toString(), QStringLiteral("注的说明"));
    QVERIFY(followed.empty());

    editor.setLinksClosed(true);
    click(QStringLiteral("丙丙"));
    QVERIFY(followed.empty());
}

QTEST_MAIN(PageEditTest)
#include "page_edit_test.moc"
