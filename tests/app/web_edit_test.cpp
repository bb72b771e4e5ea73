// The web editor's panel and commands, Page conversions, outside editors
// and batch editing of web Pages.
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>

#include "app/controllers/page_edit_controller.h"
#include "app/controllers/web_edit_controller.h"
#include "app/desktop_look.h"
#include "app/editor/rich_text_editor.h"
#include "app/editor/web_edit_dialogs.h"
#include "app/session/job.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "book/open_book.h"
#include "gui_fixture.h"
#include "import/edited_web_page.h"
#include "pages/text_encoding.h"
#include "text/atomic_file.h"

using namespace qz;
using test::Fixture;
using test::gbk;

namespace {

// A new Book of 甲 and 乙, 甲's Page in the web editor and loaded there.
bool openWebEditor(Fixture& f) {
    if (!f.window->startUp({})) return false;
    f.window->show();
    f.addDirectories({"甲", "乙"});
    if (!f.show(0)) return false;
    auto& web = f.window->pageDisplay().web();
    QSignalSpy loaded(web.page(), &QWebEnginePage::loadFinished);
    emit f.window->pageDisplay().text().richEditor().webEditorAsked();
    return f.window->pageEdits().webEditing() && (loaded.count() > 0 || loaded.wait(10000)) &&
           QTest::qWaitFor([&] { return !web.loading(); }, 10000);
}

// Runs `script` in the page and waits for its answer.
QVariant run(app::WebPageView& web, const QString& script) {
    std::optional<QVariant> answer;
    web.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                              [&](const QVariant& v) { answer = v; });
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 5000);
    return answer.value_or(QVariant());
}

// Types `html` as the page's body and selects all of it.
void typeAndSelect(app::WebPageView& web, const QString& html) {
    run(web, "document.body.innerHTML = '" + html +
                 "'; var r = document.createRange(); r.selectNodeContents(document.body);"
                 "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); 1");
}

QString pageHtml(app::WebPageView& web) {
    return run(web, QStringLiteral("document.body.innerHTML")).toString();
}

QString storedPage(Fixture& f, std::size_t index) {
    auto& book = f.window->book();
    auto page = book.readWebMainPage(book.tree().main()[index].record);
    // Stored as written: GBK from the editor, UTF-8 from outside.
    return page ? QString::fromStdString(pages::textToUtf8(*page)) : QString();
}

// The Page of Directory `index` made a web page holding `body`.
bool storeWebPage(Fixture& f, std::size_t index, const QString& body) {
    const QString path =
        f.put(QStringLiteral("in%1/page.htm").arg(index),
              ("<html><head><meta charset=\"gbk\"></head><body>" +
               QByteArray::fromStdString(gbk(body.toUtf8().constData())) + "</body></html>"));
    return import::storeEditedWebPage(f.window->book(), index, path.toStdString(),
                                      f.file("scratch"), {}, false)
        .ok();
}

// What a job over many Pages came to, once it ended (-1: it did not end).
int counted(app::Count count, int ms = 120000) {
    return QTest::qWaitFor([&] { return count.isFinished(); }, ms) ? count.result() : -1;
}

// A small PNG.
QByteArray png() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

class WebEditTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void thePanelIsCompleteAndFormatsTheSelection();
    void aFormattedPageWithAPictureKeepsBothWhenReopened();
    void theSourceViewIsEditedAndStored();
    void mediaGoesInAsHtml5WithCopiesInTheSession();
    void linkUnderlinesAreRemovedOnce();
    void outsideEditsAreTakenBack();
    void batchReplaceDoesNotCascadeAndDeletesBlocks();
    void aBatchRunShowsProgressAndACancelKeepsPagesWhole();
    void aWebPageBecomesOnePicture();
    void conversionsWithoutLibreOfficeChangeNothing();
    void webAndTextPagesConvertBothWays();
    void officeConversionsGoThroughLibreOffice();
};

// After "HTM" the panel has every command; the formatting row runs the
// browser's commands on the selection; "字体" maps the point size;
// "浏览网页" leaves design mode and hides the row.
void WebEditTest::thePanelIsCompleteAndFormatsTheSelection() {
    Fixture f;
    QVERIFY(openWebEditor(f));
    auto& web = f.window->pageDisplay().web();
    for (const char* caption : {"字体",
                                "确认修改",
                                "目录链接",
                                "新建",
                                "转换",
                                "网页源码",
                                "浏览网页",
                                "调用外部编辑器",
                                "TXT",
                                "粗体",
                                "斜体",
                                "下划线",
                                "左对齐",
                                "居中",
                                "右对齐",
                                "插入时间",
                                "不对网页进行处理",
                                "超链接",
                                "去超链接下划线",
                                "插入"})
        QVERIFY2(web.action(QString::fromUtf8(caption)), caption);
    QVERIFY(web.formatRow()->isVisible());
    QVERIFY(web.action(QStringLiteral("新建"))->menu()->actions().size() == 2);

    typeAndSelect(web, QStringLiteral("<p>正文</p>"));
    web.action(QStringLiteral("粗体"))->trigger();
    web.action(QStringLiteral("居中"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(web).contains(QStringLiteral("<b>")), 5000);
    QTRY_VERIFY(pageHtml(web).contains(QStringLiteral("center")));
    f.window->webEdits().fontChooser = [] {
        return std::optional{std::pair{QFont(QStringLiteral("Serif"), 35), QColor(Qt::red)}};
    };
    web.action(QStringLiteral("字体"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(web).contains(QStringLiteral("size=\"6\"")), 5000);
    QVERIFY(pageHtml(web).contains(QStringLiteral("#ff0000")));
    f.window->webEdits().dayChooser = [] { return std::optional{QDate(2024, 3, 5)}; };
    run(web, QStringLiteral("window.getSelection().collapseToEnd(); 1"));
    web.action(QStringLiteral("插入时间"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(web).contains(QStringLiteral("2024")), 5000);

    web.action(QStringLiteral("浏览网页"))->trigger();
    QVERIFY(!web.formatRow()->isVisible());
    QVERIFY(web.action(QStringLiteral("编辑网页")));
    QTRY_COMPARE(run(web, QStringLiteral("document.designMode")).toString(), QStringLiteral("off"));
    web.action(QStringLiteral("编辑网页"))->trigger();
    QVERIFY(web.formatRow()->isVisible());
    QTRY_COMPARE(run(web, QStringLiteral("document.designMode")).toString(), QStringLiteral("on"));
}

// Formatting and an inserted picture survive "确认修改", a save and a new
// start.
void WebEditTest::aFormattedPageWithAPictureKeepsBothWhenReopened() {
    Fixture f;
    QVERIFY(openWebEditor(f));
    auto& web = f.window->pageDisplay().web();
    typeAndSelect(web, QStringLiteral("<p>粗的字</p>"));
    web.action(QStringLiteral("粗体"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(web).contains(QStringLiteral("<b>")), 5000);
    run(web, QStringLiteral("window.getSelection().collapseToEnd(); 1"));
    const QString picture = f.put(QStringLiteral("pics/红花.png"), png());
    f.window->webEdits().mediaPanel = [&](app::MediaInsertDialog& panel) {
        panel.file->setText(picture);
        return f.window->webEdits().insertMediaFrom(panel);
    };
    web.action(QStringLiteral("插入"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(web).contains(QStringLiteral("<img")), 5000);
    QVERIFY(Fixture::done(f.window->pageEdits().confirmWebEdits()));
    QVERIFY(f.show(1));  // out of the editor

    const auto path = f.file("web.qzd");
    f.answer = Answer::Yes;
    QVERIFY(Fixture::done(f.window->files().saveAsPath(path)));
    QVERIFY(f.saveAndClose(path));
    Fixture g;
    QVERIFY(g.startWith(path));
    g.window->show();
    const QString stored = storedPage(g, 0);
    QVERIFY2(stored.contains(QStringLiteral("<b>粗的字</b>")), qPrintable(stored));
    QVERIFY2(stored.contains(QStringLiteral("<img")), qPrintable(stored));
    // The picture comes out with the page and loads.
    QVERIFY(g.showAgain(0, 1));
    auto& shown = g.window->pageDisplay().web();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.loading(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        run(shown, QStringLiteral("document.images.length && document.images[0].naturalWidth"))
            .toInt(),
        4, 10000);
}

// "网页源码": the HTML in the source view; "确认修改" stores the source as
// typed there and shows the page again.
void WebEditTest::theSourceViewIsEditedAndStored() {
    Fixture f;
    QVERIFY(openWebEditor(f));
    auto& web = f.window->pageDisplay().web();
    typeAndSelect(web, QStringLiteral("<p>原来</p>"));
    web.action(QStringLiteral("网页源码"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(web.sourceShown(), 5000);
    QVERIFY(web.sourceView()->toPlainText().contains(QStringLiteral("原来")));
    QTest::keyClick(web.sourceView(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("原来")));
    QString source = web.sourceView()->toPlainText();
    source.replace(QStringLiteral("原来"), QStringLiteral("<i>源码改的</i>"));
    web.sourceView()->setPlainText(source);
    QVERIFY(Fixture::done(f.window->pageEdits().confirmWebEdits()));
    QVERIFY(!web.sourceShown());
    QVERIFY(storedPage(f, 0).contains(QStringLiteral("<i>源码改的</i>")));
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(web).contains(QStringLiteral("源码改的")), 10000);
}

// Media become HTML5 players; unlinked copies go to the page's side folder,
// linked ones to the session's folder, never the program's; nothing chosen
// is refused.
void WebEditTest::mediaGoesInAsHtml5WithCopiesInTheSession() {
    Fixture f;
    QVERIFY(openWebEditor(f));
    auto& web = f.window->pageDisplay().web();
    auto& edits = f.window->webEdits();
    app::MediaInsertDialog panel;
    QVERIFY(!edits.insertMediaFrom(panel));
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("请选择文件!"));

    const QString song = f.put(QStringLiteral("media/歌 1.mp3"), "ID3");
    panel.file->setText(song);
    QVERIFY(edits.insertMediaFrom(panel));
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(web).contains(QStringLiteral("<audio")), 5000);
    const auto side = f.window->pageEdits().webFile().parent_path();
    QVERIFY(QFile::exists(QString::fromStdString(
        import::sideFolderOf(f.window->pageEdits().webFile()).string() + "/歌 1.mp3")));

    const QString clip = f.put(QStringLiteral("media/clip.mp4"), "mp4");
    panel.file->setText(clip);
    panel.linked->setChecked(true);
    QVERIFY(edits.insertMediaFrom(panel));
    QTRY_VERIFY2_WITH_TIMEOUT(pageHtml(web).contains(QStringLiteral("<video")),
                              qPrintable(pageHtml(web)), 5000);
    const auto session = f.window->book().session().folder();
    QVERIFY(QFile::exists(QString::fromStdString((session / "qzomusic" / "clip.mp4").string())));
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + "/qzomusic/clip.mp4"));
    (void)side;

    // A web address is used as it is.
    panel.file->setText(QStringLiteral("https://example.com/v.webm"));
    QVERIFY(edits.insertMediaFrom(panel));
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(web).contains(QStringLiteral("https://example.com/v.webm")),
                             5000);
    // Stored, the page keeps its players and the music beside it.
    QVERIFY(Fixture::done(f.window->pageEdits().confirmWebEdits()));
    const QString stored = storedPage(f, 0);
    QVERIFY2(stored.contains(QStringLiteral("<audio")) && stored.contains(QStringLiteral("<video")),
             qPrintable(stored));
    auto& book = f.window->book();
    const auto out = f.file("unpacked");
    auto page = book.unpackWebPage(book.tree().main()[0].record, out);
    QVERIFY(page.ok());
    bool music = false;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out))
        music = music || e.path().extension() == ".mp3";
    QVERIFY(music);
}

// "去超链接下划线" stores the page with the rule, once however often it runs.
void WebEditTest::linkUnderlinesAreRemovedOnce() {
    Fixture f;
    QVERIFY(openWebEditor(f));
    auto& web = f.window->pageDisplay().web();
    typeAndSelect(web, QStringLiteral("<a href=\"http://example.com/\">链接</a>"));
    for (int i = 0; i < 2; ++i) {
        web.action(QStringLiteral("去超链接下划线"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(storedPage(f, 0).contains(QStringLiteral("TEXT-DECORATION")),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!web.loading(), 10000);
        QTest::qWait(300);
    }
    QCOMPARE(storedPage(f, 0).count(QStringLiteral("a{TEXT-DECORATION:none}")), 1);
    QCOMPARE(int(f.window->book().tree().main()[0].record.istxt()), 10);
}

// A web Page in the editor and a Word Page go out at once; what was saved
// outside comes back when the program is active again: the web page into
// the editor (stored on "确认修改"), the Word file as the Page.
void WebEditTest::outsideEditsAreTakenBack() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(1, f.put(QStringLiteral("a.docx"), "word one").toStdString()).ok());
    auto& edits = f.window->webEdits();
    std::vector<std::filesystem::path> opened;
    edits.openWithDesktop = [&](const std::filesystem::path& file) {
        opened.push_back(file);
        return true;
    };
    QVERIFY(f.showAgain(1, 0));
    edits.handToOutsideEditor();
    QCOMPARE(opened.size(), std::size_t(1));
    QCOMPARE(opened[0].extension().string(), std::string(".docx"));

    QVERIFY(f.show(0));
    auto& web = f.window->pageDisplay().web();
    QSignalSpy loaded(web.page(), &QWebEnginePage::loadFinished);
    emit f.window->pageDisplay().text().richEditor().webEditorAsked();
    QVERIFY(loaded.count() > 0 || loaded.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!web.loading(), 10000);
    web.action(QStringLiteral("调用外部编辑器"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), std::size_t(2), 5000);
    QCOMPARE(edits.outsideEdits().entries().size(), std::size_t(2));
    edits.takeBackOutsideEdits();  // nothing saved outside yet
    QCOMPARE(int(book.tree().main()[1].record.istxt()), int(book.tree().main()[1].record.istxt()));
    QVERIFY(book.readPage(1).ok());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(book.readPage(1)->data()),
                        qsizetype(book.readPage(1)->size())),
             QByteArray("word one"));

    // The program set in the settings (line 11 of the line list) edits
    // web Pages; it gets the file as its one argument.
    QStringList lines;
    for (int i = 1; i <= 12; ++i) lines << QString();
    const QString program = f.put(QStringLiteral("bin/htmleditor"), "#!/bin/sh\n");
    lines[10] = program;
    QVERIFY(text::writeFileAtomically(f.window->session().paths().settingsFolder / "qzdinipz",
                                      lines.join(QStringLiteral("\r\n")).toStdString()));
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> started;
    edits.startEditor = [&](const std::filesystem::path& p, const std::filesystem::path& file) {
        started.emplace_back(p, file);
        return true;
    };
    web.action(QStringLiteral("调用外部编辑器"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), std::size_t(1), 5000);
    QCOMPARE(started[0].first.string(), program.toStdString());
    QCOMPARE(started[0].second, opened[1]);
    QCOMPARE(edits.outsideEdits().entries().size(), std::size_t(2));

    // Saved outside, within the same second.
    QVERIFY(text::writeFileAtomically(opened[0], "word two"));
    QVERIFY(text::writeFileAtomically(
        opened[1],
        "<html><head><meta charset=\"utf-8\"></head><body><p>外面改的</p></body></html>"));
    // The program is active again.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(book.readPage(1)->data()),
                        qsizetype(book.readPage(1)->size())),
             QByteArray("word two"));
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(web).contains(QStringLiteral("外面改的")), 10000);
    QVERIFY(Fixture::done(f.window->pageEdits().confirmWebEdits()));
    QVERIFY(storedPage(f, 0).contains(QStringLiteral("外面改的")));

    // The editor left meanwhile: the page saved outside becomes the Page.
    f.answer = Answer::Yes;
    QVERIFY(f.show(1));
    QVERIFY(!f.window->pageEdits().webEditing());
    QVERIFY(text::writeFileAtomically(
        opened[1],
        "<html><head><meta charset=\"utf-8\"></head><body><p>后来改的</p></body></html>"));
    edits.takeBackOutsideEdits();
    QVERIFY2(storedPage(f, 0).contains(QStringLiteral("后来改的")), qPrintable(storedPage(f, 0)));
}

// "批量编辑网页": replacing tests and replaces in the same letter case, in
// one pass (no cascade); deleting removes the filtered blocks; the panel
// says that not saving undoes it.
void WebEditTest::batchReplaceDoesNotCascadeAndDeletesBlocks() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙", "丙"});
    QVERIFY(storeWebPage(f, 0, QStringLiteral("<p>网页-网页 Qz</p><div>广告一</div>")));
    QVERIFY(storeWebPage(f, 1, QStringLiteral("<p>QZ 网页</p><DIV>正文</DIV>")));
    QVERIFY(f.showAgain(2, 1));
    auto& edits = f.window->webEdits();
    app::Count changed = app::readyCount(-1);
    edits.batchPanel = [&](app::BatchWebEditDialog& panel) {
        QVERIFY(panel.findChildren<QLabel*>().size() > 0);
        panel.all->setChecked(true);
        panel.find->setText(QStringLiteral("网页"));
        panel.replacement->setText(QStringLiteral("网页网页"));
        changed = edits.runBatch(panel, false);
    };
    edits.openBatchPanel();
    QCOMPARE(counted(changed), 2);
    QVERIFY2(storedPage(f, 0).contains(QStringLiteral("网页网页-网页网页 Qz")),
             qPrintable(storedPage(f, 0)));
    QVERIFY(storedPage(f, 1).contains(QStringLiteral("QZ 网页网页")));

    // Case: only the page holding "Qz" exactly changes, and only that case.
    // The panel comes back with the texts last used.
    app::BatchWebEditDialog panel;
    edits.batchPanel = [&](app::BatchWebEditDialog& shown) {
        QCOMPARE(shown.replacement->text(), QStringLiteral("网页网页"));
    };
    edits.openBatchPanel();
    panel.all->setChecked(true);
    panel.find->setText(QStringLiteral("Qz"));
    panel.replacement->setText(QStringLiteral("Xy"));
    QCOMPARE(counted(edits.runBatch(panel, false)), 1);
    QVERIFY(storedPage(f, 0).contains(QStringLiteral("Xy")));
    QVERIFY(storedPage(f, 1).contains(QStringLiteral("QZ")));

    panel.start->setText(QStringLiteral("<div"));
    panel.end->setText(QStringLiteral("</DIV>"));
    panel.contains->setText(QStringLiteral("广告"));
    QCOMPARE(counted(edits.runBatch(panel, true)), 1);
    QVERIFY(!storedPage(f, 0).contains(QStringLiteral("广告一")));
    QVERIFY(storedPage(f, 1).contains(QStringLiteral("正文")));
}

// A batch run is a job: the progress panel counts the Pages and names
// each; "取消" midway leaves every Page either changed throughout or as it
// was, the count says how many changed, and the Book saves and reopens so.
void WebEditTest::aBatchRunShowsProgressAndACancelKeepsPagesWhole() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"});
    constexpr int kPages = 10;
    for (int i = 0; i < kPages; ++i)
        QVERIFY(
            storeWebPage(f, std::size_t(i), QStringLiteral("<p>旧一</p><p>旧二</p><p>旧三</p>")));
    QVERIFY(f.showAgain(0, 1));
    auto& session = f.window->session();
    app::BatchWebEditDialog panel;
    panel.all->setChecked(true);
    panel.find->setText(QStringLiteral("旧"));
    panel.replacement->setText(QStringLiteral("新"));
    const app::Count count = f.window->webEdits().runBatch(panel, false);
    QVERIFY(session.isBusy() && session.job());
    QVERIFY(!panel.isEnabled());  // no second run from the panel meanwhile
    std::vector<Progress::State> seen;
    connect(session.job(), &app::Job::progress, this, [&](const Progress::State& state) {
        seen.push_back(state);
        if (state.done >= 3) session.cancel();
    });
    const int changed = counted(count);
    QVERIFY(changed >= 3 && changed < kPages);
    QVERIFY(!seen.empty() && seen.back().total == std::uint64_t(kPages) && seen.back().cancelled);
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](const Progress::State& s) {
        return QString::fromStdString(s.text).endsWith(QStringLiteral(":二"));
    }));
    QVERIFY(!session.isBusy() && panel.isEnabled());
    QVERIFY2(f.window->prompter().shown.last().startsWith(QStringLiteral("处理已取消，已修改")),
             qPrintable(f.window->prompter().shown.last()));
    auto wholePages = [&] {
        int replaced = 0;
        for (int i = 0; i < kPages; ++i) {
            const QString page = storedPage(f, std::size_t(i));
            const bool allNew = page.count(QStringLiteral("新")) == 3 && !page.contains(u'旧');
            const bool allOld = page.count(QStringLiteral("旧")) == 3 && !page.contains(u'新');
            if (allNew == allOld) return -1;  // half-written, or unreadable
            replaced += allNew ? 1 : 0;
        }
        return replaced;
    };
    QCOMPARE(wholePages(), changed);
    const auto path = f.file("batch.qzd");
    QVERIFY(f.saveAndClose(path));
    QVERIFY(Fixture::done(f.window->files().open(path)));
    QCOMPARE(wholePages(), changed);
}

// "当前网页转换成图片": the whole document (longer than any view) becomes
// one JPEG Page as wide as the browser lays it out and as long as the
// document; other Pages are refused with the program's messages.
void WebEditTest::aWebPageBecomesOnePicture() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(storeWebPage(
        f, 0,
        QStringLiteral("<div style=\"margin:0;width:400px;height:2400px;background:#ff0000\">"
                       "长页</div><div style=\"height:200px;background:#0000ff\"></div>")));
    QVERIFY(f.showAgain(0, 1));
    auto& edits = f.window->webEdits();
    auto& book = f.window->book();
    using C = app::WebEditController::Conversion;
    QVERIFY2(Fixture::done(edits.convertCurrent(C::WebToPicture)),
             qPrintable(f.window->prompter().shown.join(u'|')));
    QVERIFY(!f.window->session().isBusy());
    const auto kind = book.tree().main()[0].record.istxt();
    QVERIFY2(kind != 10 && kind != 0, qPrintable(QString::number(kind)));
    auto bytes = book.readPage(0);
    QVERIFY(bytes.ok());
    const QImage picture = QImage::fromData(
        QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())), "JPG");
    QVERIFY(!picture.isNull());
    QVERIFY2(picture.height() >= 2600 && picture.height() < 2700,
             qPrintable(QString::number(picture.height())));
    QVERIFY2(picture.width() >= 400 && picture.width() <= 4096,
             qPrintable(QString::number(picture.width())));
    // Red high up and far down, blue at the end: drawn, not only the first view.
    for (int y : {100, 2000}) {
        const QColor c = picture.pixelColor(200, y);
        QVERIFY2(c.red() > 200 && c.green() < 60 && c.blue() < 60, qPrintable(c.name()));
    }
    const QColor end = picture.pixelColor(200, 2500);
    QVERIFY2(end.blue() > 200 && end.red() < 60, qPrintable(end.name()));
    QTRY_VERIFY(f.window->book().tree().current() == 0);
    QVERIFY(!std::filesystem::exists(book.session().folder() / "convertjpg0.jpg"));

    // A picture, a text Page, a linked file: not web pages to convert.
    for (long i : {0L, 1L}) {
        QVERIFY(f.showAgain(i, 1 - i));
        QVERIFY(!Fixture::done(edits.convertCurrent(C::WebToPicture)));
        QCOMPARE(f.window->prompter().shown.last(),
                 QStringLiteral("打开的是网页才能进行该项转换!"));
    }
}

// Without LibreOffice the Office conversions and new Office Pages say so
// and leave the Book as it was.
void WebEditTest::conversionsWithoutLibreOfficeChangeNothing() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(0, f.put(QStringLiteral("a.docx"), "word").toStdString()).ok());
    QVERIFY(f.showAgain(0, 1));
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toUtf8());
    auto& edits = f.window->webEdits();
    using C = app::WebEditController::Conversion;
    for (C c : {C::WordToPdf, C::WordToText, C::WordToWeb}) {
        QVERIFY(!Fixture::done(edits.convertCurrent(c)));
        QCOMPARE(f.window->prompter().shown.last(),
                 QStringLiteral("没有找到LibreOffice(soffice)，不能进行该项转换!"));
    }
    QVERIFY(!Fixture::done(edits.newOfficePage(false)));
    qputenv("PATH", path);
    QCOMPARE(book.tree().main().size(), std::size_t(2));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(book.readPage(0)->data()),
                        qsizetype(book.readPage(0)->size())),
             QByteArray("word"));
    QVERIFY(!f.window->session().isBusy());
}

// The "转换" button's own click makes the text Page a web Page; a web Page
// becomes text again; "all" conversions ask first and say how to undo.
void WebEditTest::webAndTextPagesConvertBothWays() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙", "丙"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    editor.text()->insertPlainText(QStringLiteral("第一段\n第二段"));
    QAction* convert = nullptr;
    for (QAction* a : editor.findChildren<QToolBar*>().first()->actions())
        if (a->text() == QStringLiteral("转换")) convert = a;
    QVERIFY(convert);
    f.answer = Answer::Yes;
    convert->trigger();
    auto& book = f.window->book();
    QTRY_COMPARE_WITH_TIMEOUT(int(book.tree().main()[0].record.istxt()), 10, 15000);
    QVERIFY(storedPage(f, 0).contains(QStringLiteral("第二段")));
    QVERIFY(f.window->pageEdits().webEditing());

    auto& edits = f.window->webEdits();
    using C = app::WebEditController::Conversion;
    QVERIFY2(Fixture::done(edits.convertCurrent(C::WebToText)),
             qPrintable(f.window->prompter().shown.join(u'|')));
    QCOMPARE(int(book.tree().main()[0].record.istxt()), 0);
    QVERIFY(!f.window->pageEdits().webEditing());
    auto text = book.readPage(0);
    QVERIFY(text.ok());
    QVERIFY(std::string(text->begin(), text->end()).find(gbk("第二段")) != std::string::npos);

    // All text Pages with text become web Pages, after the question.
    QVERIFY(storeWebPage(f, 1, QStringLiteral("<p>网页乙</p>")));
    f.answer = Answer::No;
    QCOMPARE(counted(edits.allTextPagesToWeb()), 0);
    QVERIFY(f.window->prompter().shown.last().contains(QStringLiteral("不保存文件即可")));
    f.answer = Answer::Yes;
    QCOMPARE(counted(edits.allTextPagesToWeb()), 1);
    QCOMPARE(int(book.tree().main()[0].record.istxt()), 10);
    QCOMPARE(counted(edits.allWebPagesToText()), 2);
    QCOMPARE(int(book.tree().main()[1].record.istxt()), 0);
    text = book.readPage(1);
    QVERIFY(std::string(text->begin(), text->end()).find(gbk("网页乙")) != std::string::npos);
}

// Through LibreOffice: a web Page to DOCX, that to text, a new Word Page.
void WebEditTest::officeConversionsGoThroughLibreOffice() {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice is not installed");
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(storeWebPage(f, 0, QStringLiteral("<p>转换的正文</p>")));
    QVERIFY(f.showAgain(0, 1));
    auto& edits = f.window->webEdits();
    auto& book = f.window->book();
    using C = app::WebEditController::Conversion;
    QVERIFY(Fixture::done(edits.convertCurrent(C::WebToWord)));
    QCOMPARE(int(book.tree().main()[0].record.istxt()), 42);
    QVERIFY(f.showAgain(0, 1));
    QVERIFY(Fixture::done(edits.convertCurrent(C::WordToText)));
    QCOMPARE(int(book.tree().main()[0].record.istxt()), 0);
    auto text = book.readPage(0);
    QVERIFY(std::string(text->begin(), text->end()).find(gbk("转换的正文")) != std::string::npos);

    QVERIFY(Fixture::done(edits.newOfficePage(false)));
    QVERIFY(f.idle());
    QCOMPARE(book.tree().main().size(), std::size_t(3));
    const auto at = f.names().indexOf(QStringLiteral("新建Word文档"));
    QVERIFY2(at >= 0, qPrintable(f.names().join(u',')));
    QCOMPARE(int(book.tree().main()[std::size_t(at)].record.istxt()), 42);
}

QTEST_MAIN(WebEditTest)
#include "web_edit_test.moc"
