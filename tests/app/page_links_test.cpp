// Links followed from a shown Page.

#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QWebEngineView>
#include <QtTest>

#include <fstream>

#include "app/annotation_popup.h"
#include "app/controllers/page_edit_controller.h"
#include "app/controllers/page_links.h"
#include "app/desktop_look.h"
#include "app/editor/rich_text_editor.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "gui_fixture.h"
#include "pages/navigation.h"
#include "pages/page_plan.h"
#include "text/atomic_file.h"
#include "web_click.h"

using namespace qz;
using test::Fixture;

class PageLinksTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void linksOfAPageMarkedToOpenOutsideGoToTheDesktop();
    void deadPagesOfTheWorkFolderDoNothingAnchorsJump();
    void fileLinksPlayMediaAndOpenFolders();
    void directoryLinksFindTheirWord();
    void navigationLinksMoveThroughTheTree();
    void annotationLinksOpenTheirPanel();
    void fileLinksWithParametersAskBeforeStarting();
    void linkPagesListTheDirectories();
    void readingModeWatermarkFollowsTheBookAndTheDirectory();
    void officeOnlySettingLeavesOfficePagesToOffice();
    void aPdfPageOpensWithItsDirectorysPassword();
};

// In a Page whose Directory opens its links outside (lks -1), a link to a
// file that exists (also under "qzdata" beside the Book) is not followed
// by the browser; other Pages' links are.
void PageLinksTest::linksOfAPageMarkedToOpenOutsideGoToTheDesktop() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"网页"});
    auto& t = f.window->book().tree();
    t.setCurrent(0);
    // Of a type no desktop program takes: the test starts nothing.
    const auto file = f.file("table.qzunknown");
    std::ofstream(file) << "a,b\n";
    auto& links = f.window->pageLinks();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    QVERIFY(!links.openOutside(url));  // links of this Page stay in the browser
    t.main()[0].record.setLks(-1);
    QVERIFY(links.openOutside(url));
    QVERIFY(!links.openOutside(QUrl::fromLocalFile(QStringLiteral("/nowhere/x.qzunknown"))));
    QVERIFY(!links.openOutside(QUrl(QStringLiteral("https://example.org/a.htm"))));

    // "http:vi-page.htm##3": the page is shown here, in the Page area.
    std::ofstream(f.file("other.htm")) << "<html><body>other</body></html>";
    pages::Navigation n;
    n.action = pages::Navigation::Action::OpenFile;
    n.target = f.file("other.htm").string();
    n.inside = true;
    QVERIFY(links.follow(n));
    auto& display = f.window->pageDisplay();
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    QCOMPARE(display.web().view()->url(),
             QUrl::fromLocalFile(QString::fromStdString(f.file("other.htm").string())));
}

// Inside the work folder a link to a page that is not there leaves the
// Page as it is (no error page); a link to an anchor of the page jumps.
void PageLinksTest::deadPagesOfTheWorkFolderDoNothingAnchorsJump() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();  // the links are clicked
    f.addDirectories({"网页", "空"});
    std::ofstream(f.file("page.htm"))
        << "<html><body><a id=\"dead\" href=\"gone.htm\">dead</a> "
           "<a id=\"jump\" href=\"page.htm#end\">jump</a>"
           "<div style=\"height:3000px\"></div><p id=\"end\">end</p></body></html>";
    QVERIFY(f.window->book().storePageFile(0, f.file("page.htm")).ok());
    auto& web = f.window->pageDisplay().web();
    QSignalSpy loaded(web.view(), &QWebEngineView::loadFinished);
    QVERIFY(f.showAgain(0, 1));
    QCOMPARE(f.window->pageDisplay().current(), static_cast<app::PageView*>(&web));
    QVERIFY(web.file().string().starts_with(f.window->book().session().folder().string()));
    QVERIFY(loaded.wait(15000));
    QTRY_VERIFY_WITH_TIMEOUT(web.view()->url().fileName() == QStringLiteral("page.htm"), 10000);
    const QUrl page = web.view()->url();
    QVERIFY(test::clickElement(*web.view(), QStringLiteral("dead")));
    QTest::qWait(1000);
    QCOMPARE(web.view()->url(), page);
    // The page itself stays what it was: the link is there to click again.
    QVERIFY(test::clickElement(*web.view(), QStringLiteral("dead")));
    // An anchor of a page that exists is followed.
    QVERIFY(test::clickElement(*web.view(), QStringLiteral("jump")));
    QTRY_COMPARE_WITH_TIMEOUT(web.view()->url().fragment(), QStringLiteral("end"), 5000);
}

// "vi-" links: media with the marker play in the Page area (its folder
// readable), "…/folder" opens the folder before it, found below the Book's
// folder; a name leaving it opens nothing.
void PageLinksTest::fileLinksPlayMediaAndOpenFolders() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"网页"});
    const auto book = f.file("book.qzd");
    QVERIFY(f.window->book().save(book, store::SaveMode::Save).ok());
    // A second of silence, which the browser plays itself.
    QByteArray wav;
    auto le = [&wav](quint32 v, int bytes) {
        for (int b = 0; b < bytes; ++b) wav.append(char((v >> (8 * b)) & 0xff));
    };
    wav.append("RIFF");
    le(36 + 8000, 4);
    wav.append("WAVEfmt ");
    for (auto [v, bytes] :
         {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {8000u, 4}, {8000u, 4}, {1u, 2}, {8u, 2}})
        le(v, bytes);  // PCM, mono, 8000 Hz, 8 bits
    wav.append("data");
    le(8000, 4);
    wav.append(QByteArray(8000, '\x80'));
    f.put(QStringLiteral("data/clip.wav"), wav);
    QDir().mkpath(f.home.path() + QStringLiteral("/Manuals/Part1"));
    QDir().mkpath(f.home.path() + QStringLiteral("/../outside-") +
                  QFileInfo(f.home.path()).fileName());
    auto& links = f.window->pageLinks();
    std::vector<std::filesystem::path> opened;
    links.openWithDesktop = [&](const std::filesystem::path& p) {
        opened.push_back(p);
        return true;
    };
    auto& display = f.window->pageDisplay();
    using A = pages::Navigation::Action;

    QVERIFY(links.follow(pages::classifyNavigation("http:vi-clip.wav##3")));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    const QUrl clip = QUrl::fromLocalFile(QString::fromStdString(f.file("data/clip.wav").string()));
    QTRY_COMPARE_WITH_TIMEOUT(display.web().view()->url(), clip, 5000);
    QVERIFY(display.web().page()->mayRead(clip));
    QVERIFY(opened.empty());

    // Without the marker the desktop plays it.
    QVERIFY(links.follow(pages::classifyNavigation("http:vi-clip.wav")));
    QCOMPARE(opened.size(), std::size_t(1));
    QCOMPARE(opened.back(), f.file("data/clip.wav"));

    pages::Navigation n;
    n.action = A::OpenFile;
    n.target = "manuals/part1/folder";
    QVERIFY(links.follow(n));
    QCOMPARE(opened.size(), std::size_t(2));
    QCOMPARE(opened.back(), f.file("Manuals/Part1"));

    const auto shown = f.window->prompter().shown.size();
    n.target = "../outside-" + QFileInfo(f.home.path()).fileName().toStdString() + "/folder";
    QVERIFY(links.follow(n));
    QCOMPARE(opened.size(), std::size_t(2));
    QCOMPARE(f.window->prompter().shown.size(), shown + 1);
    QVERIFY(f.window->prompter().shown.last().startsWith(QStringLiteral("不存在文件 ")));
    QDir(f.home.path() + QStringLiteral("/../outside-") + QFileInfo(f.home.path()).fileName())
        .removeRecursively();
}

// "http:ml-目录##词" and "http:zs-词": the Directory is shown with the word
// found in its Page, also when it is shown already.
void PageLinksTest::directoryLinksFindTheirWord() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"第一", "第二"});
    std::ofstream(f.file("two.txt")) << "alpha\nbeta needle gamma\n";
    QVERIFY(f.window->book().storePageFile(1, f.file("two.txt")).ok());
    QVERIFY(f.show(0));
    auto& links = f.window->pageLinks();
    auto& display = f.window->pageDisplay();
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    QVERIFY(links.follow(pages::classifyNavigation("http:ml-第二##needle")));
    QVERIFY(shown.count() > 0 || shown.wait(10000));
    QCOMPARE(f.window->book().tree().current(), 1L);
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.text()));
    auto* edit = display.text().richEditor().text();
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("needle"));
    QVERIFY(links.pendingWord().isEmpty());

    // Shown already: found at once, from the top.
    QTextCursor end = edit->textCursor();
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    QVERIFY(links.follow(pages::classifyNavigation("http://ml-第二/gjzgamma")));
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("gamma"));
    QVERIFY(links.follow(pages::classifyNavigation("http:ml-第二%%beta")));
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("beta"));
}

namespace {

// A Book with a PDF Page in Directory 0 (watermark flag `flag`), saved
// for reading at `path`.
bool makeReadingBook(const std::filesystem::path& path, std::uint8_t flag) {
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    Fixture f;
    if (!f.window->startUp({})) return false;
    f.addDirectories({"说明书", "空"});
    if (!f.window->book().storePageFile(0, samples / "说明书.pdf").ok()) return false;
    f.window->book().tree().main()[0].record.setPdfWatermark(flag);
    f.window->book().header().setOpenMode(store::OpenMode::ReadOnly);
    return f.saveAndClose(path);
}

}  // namespace

// Reading mode: the Book's watermark text on PDF Directories flagged for
// it, none on the others; the program's own when the Book sets none.
void PageLinksTest::readingModeWatermarkFollowsTheBookAndTheDirectory() {
    QTemporaryDir dir;
    const std::filesystem::path flagged = (dir.path() + "/flagged.qzd").toStdString();
    const std::filesystem::path plain = (dir.path() + "/plain.qzd").toStdString();
    QVERIFY(makeReadingBook(flagged, 1));
    QVERIFY(makeReadingBook(plain, 0));
    const QString mark = QStringLiteral("内部资料 请勿外传");
    const struct {
        const std::filesystem::path* book;
        bool bookText;
        QString shown;
    } cases[] = {
        {&flagged, true, mark},
        {&plain, true, QString()},
        {&flagged, false, QStringLiteral("qzdoc")},
        {&plain, false, QStringLiteral("qzdoc")},
    };
    for (const auto& c : cases) {
        Fixture g;
        if (c.bookText)
            g.put(QStringLiteral("config/QZebookset/qzdinid.files/bookset.ini"),
                  QByteArray::fromStdString("[PDF]\r\nsettxt=" + test::gbk("内部资料 请勿外传") +
                                            "\r\n"));
        QVERIFY(g.startWith(*c.book));
        QVERIFY(g.show(1));
        QVERIFY(g.show(0));
        auto& display = g.window->pageDisplay();
        QCOMPARE(display.current(), static_cast<app::PageView*>(&display.pdf()));
        QCOMPARE(display.pdf().watermark(), c.shown);
    }
}

// "35、Office文档只允许Office软件打开": in a Book read with it on, an
// Office Page says that Office is missing instead of being converted.
void PageLinksTest::officeOnlySettingLeavesOfficePagesToOffice() {
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    for (const bool officeOnly : {false, true}) {
        QTemporaryDir dir;
        const std::filesystem::path path = (dir.path() + "/office.qzd").toStdString();
        {
            Fixture f;
            QVERIFY(f.window->startUp({}));
            f.addDirectories({"文档", "空"});
            QVERIFY(f.window->book().storePageFile(0, samples / "文档.docx").ok());
            f.window->book().header().setOpenMode(store::OpenMode::ReadOnly);
            f.window->book().settings().setOfficeOnlyInOffice(officeOnly);
            QVERIFY(f.saveAndClose(path));
        }
        Fixture g;
        QVERIFY(g.startWith(path));
        auto& display = g.window->pageDisplay();
        // Any converter stands in for LibreOffice: it hands over a PDF.
        display.convertToPdf = [samples](const std::filesystem::path&,
                                         const std::filesystem::path& pdf, const std::atomic<bool>&,
                                         bool) -> Status {
            std::filesystem::copy_file(samples / "说明书.pdf", pdf);
            return Ok{};
        };
        display.openOutside = [](const std::filesystem::path&) { return false; };
        QVERIFY(g.show(1));
        QVERIFY(g.show(0));
        if (officeOnly) {
            QCOMPARE(display.current(), static_cast<app::PageView*>(&display.message()));
            QCOMPARE(display.message().text(),
                     QString::fromStdString(pages::notInstalledMessage(42)));
        } else {
            QCOMPARE(display.current(), static_cast<app::PageView*>(&display.pdf()));
        }
    }
}

// A PDF with an open password opens with the password its Directory
// keeps, and asks for one only when that is missing.
void PageLinksTest::aPdfPageOpensWithItsDirectorysPassword() {
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty()) QSKIP("Ghostscript makes the encrypted PDF");
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    Fixture f;
    QVERIFY(f.window->startUp({}));
    const auto locked = f.file("locked.pdf");
    QProcess make;
    make.start(gs, {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                    QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOwnerPassword=owner"),
                    QStringLiteral("-sUserPassword=pdfpw"), QStringLiteral("-dEncryptionR=3"),
                    QStringLiteral("-dKeyLength=128"),
                    QStringLiteral("-sOutputFile=") + QString::fromStdString(locked.string()),
                    QString::fromStdString((samples / "说明书.pdf").string())});
    QVERIFY(make.waitForFinished(60000));
    if (!std::filesystem::exists(locked)) QSKIP("Ghostscript made no encrypted PDF");
    f.addDirectories({"加密", "空"});
    QVERIFY(f.window->book().storePageFile(0, locked).ok());
    auto& display = f.window->pageDisplay();
    int asked = 0;
    display.pdf().askPassword = [&asked] {
        ++asked;
        return QString();
    };
    QVERIFY(f.show(0));
    QCOMPARE(asked, 1);  // no password kept: the user is asked
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.message()));
    f.window->book().tree().main()[0].record.setPdfPassword("pdfpw");
    QVERIFY(f.showAgain(0, 1));
    QCOMPARE(asked, 1);
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.pdf()));
    QVERIFY(display.pdf().document().pageCount() >= 1);
}

// "http://ml-上一页" and its kin, as a web Page writes them: each command
// leads where it says from the Directory shown (or selected), nowhere past
// the ends; "后退"/"前进" step through the history.
void PageLinksTest::navigationLinksMoveThroughTheTree() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙", "丙"});
    {
        auto& book = f.window->book();
        tree::TreeEditor edit(book.tree(), f.window->treeSettings(), f.window->prompter(),
                              book.state());
        QVERIFY(edit.add(tree::AddMode::Child, 1, {.name = test::gbk("乙一")}).ok());
        f.window->treeControl().showBook();
    }
    // 甲, 乙, 乙/乙一, 丙
    auto& links = f.window->pageLinks();
    std::vector<int> steps;
    links.historyStep = [&](int n) { steps.push_back(n); };
    const auto& t = f.window->book().tree();
    const struct {
        long from;
        const char* target;
        long to;
    } cases[] = {
        {1, "下一页", 2},     {3, "下一页", 3},          {1, "上一页", 0},
        {0, " 前一页 ", 0},   {2, "--WebBot-Prev--", 1}, {3, "首页", 0},
        {2, "返回父目录", 1}, {3, "goparent", 0},        {3, "返回父目录6", 3},
        {1, "nexttree", 2},   {2, "pretree", 1},         {1, "丙", 3},
        {0, "后退", 0},       {0, "gopre", 0},
    };
    for (const auto& c : cases) {
        if (t.current() != c.from) QVERIFY(f.show(c.from));
        const auto n = pages::classifyNavigation(std::string("http://ml-") + c.target + "/");
        QVERIFY(n.action == pages::Navigation::Action::GoToDirectory);
        QVERIFY(links.follow(n));
        QTRY_COMPARE(t.current(), c.to);
        QCOMPARE(f.window->treeView().currentCoreIndex(), c.to);
    }
    QCOMPARE(steps, (std::vector<int>{-1, 1}));
}

// "http://zs-" and an Annotation-coloured word show the Annotation's text
// in its panel by the pointer, not another Directory.
void PageLinksTest::annotationLinksOpenTheirPanel() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "名词"});
    f.window->book().setAnnotations(test::gbk("..名词\r\n<b>说明</b>\r\n....\r\n"));
    QVERIFY(f.show(0));
    auto& links = f.window->pageLinks();
    QVERIFY(links.follow({.action = pages::Navigation::Action::GoToAnnotation, .target = "名词"}));
    QCOMPARE(f.window->book().tree().current(), 0L);  // stays
    auto* panel = links.annotationPopup();
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->text(), QStringLiteral("<b>说明</b>"));  // as written, not as markup
    panel->hide();
    // From the rich-text editor: the same panel.
    emit f.window->pageEdits().annotationShown(QStringLiteral("另一个"));
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->text(), QStringLiteral("另一个"));
    panel->hide();
    // No such Annotation: nothing.
    QVERIFY(links.follow({.action = pages::Navigation::Action::GoToAnnotation, .target = "无"}));
    QVERIFY(!panel->isVisible());
}

// A file link with parameters starts its program only when the user says
// yes, with the parameters as separate arguments.
void PageLinksTest::fileLinksWithParametersAskBeforeStarting() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲"});
    f.window->book().tree().setCurrent(0);
    const auto program = f.file("tool.sh");
    std::ofstream(program) << "#!/bin/sh\n";
    auto& links = f.window->pageLinks();
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    links.startProgram = [&](const std::filesystem::path& p, const std::vector<std::string>& a) {
        started.emplace_back(p.string(), a);
        return true;
    };
    const pages::Navigation n{.action = pages::Navigation::Action::OpenFile,
                              .target = program.string(),
                              .parameters = "\"a b\" ;rm"};
    f.answer = Answer::No;
    const auto asked = f.window->prompter().shown.size();
    QVERIFY(links.follow(n));
    QCOMPARE(f.window->prompter().shown.size(), asked + 1);
    QVERIFY(started.empty());
    f.answer = Answer::Yes;
    QVERIFY(links.follow(n));
    QCOMPARE(started.size(), std::size_t(1));
    QCOMPARE(started[0].first, program.string());
    QCOMPARE(started[0].second, (std::vector<std::string>{"a b", ";rm"}));
}

// "设置(&S)" > "生成目录链接": the contents page becomes a new first
// Directory whose links lead to every Directory, names escaped; the
// siblings' page becomes the parent's Page.
void PageLinksTest::linkPagesListTheDirectories() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"<b>甲</b>", "乙"});
    {
        auto& book = f.window->book();
        tree::TreeEditor edit(book.tree(), f.window->treeSettings(), f.window->prompter(),
                              book.state());
        QVERIFY(edit.add(tree::AddMode::Child, 1, {.name = test::gbk("乙一")}).ok());
        f.window->treeControl().showBook();
    }
    auto find = [&](const QString& text) -> QAction* {
        QList<QAction*> todo = f.window->menuBar()->actions();
        while (!todo.isEmpty()) {
            QAction* a = todo.takeFirst();
            if (a->text() == text) return a;
            if (a->menu()) todo << a->menu()->actions();
        }
        return nullptr;
    };
    QAction* all = find(QStringLiteral("生成所有目录链接"));
    QVERIFY(all && find(QStringLiteral("生成目录链接")));
    const auto& main = f.window->book().tree().main();
    const std::string idOfFirst = main[0].record.directoryId();
    all->trigger();
    QVERIFY(f.idle());
    QCOMPARE(main.size(), std::size_t(4));
    QCOMPARE(main[1].record.directoryId(), idOfFirst);  // the new one came first
    QVERIFY(main[0].record.flen() > 0);
    // The page taken in, as written in the work folder.
    const auto written = text::readWholeFile(
        f.window->book().session().folder() / std::filesystem::path(u8"总目录.htm"), 1 << 20);
    QVERIFY(written);
    const std::string& html = *written;
    QVERIFY2(html.find("<a href=\"http://ml-" + idOfFirst + "\">&lt;b&gt;" + test::gbk("甲") +
                       "&lt;/b&gt;</a>") != std::string::npos,
             html.c_str());
    QVERIFY(html.find("<b>") == std::string::npos);

    // The siblings of 乙一 as the Page of 乙.
    QVERIFY(f.show(3));
    const auto flenBefore = main[2].record.flen();
    find(QStringLiteral("生成同级目录链接到父目录"))->trigger();
    QVERIFY(main[2].record.flen() != flenBefore);
    QTRY_COMPARE(f.window->book().tree().current(), 2L);
    const auto siblings = *text::readWholeFile(
        f.window->book().session().folder() / std::filesystem::path(u8"目录.htm"), 1 << 20);
    QVERIFY(siblings.find("http://ml-" + main[3].record.directoryId()) != std::string::npos);
}

QTEST_MAIN(PageLinksTest)
#include "page_links_test.moc"
