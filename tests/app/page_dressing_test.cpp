// What the Page area adds around a Page and says when it cannot show one:
// the location bar for a missing linked file, a reader's template (framed
// or not) and scroll script, the error reports, and the web editor's way
// in and out.

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QtTest>

#include <fstream>

#include "app/controllers/page_edit_controller.h"
#include "app/desktop_look.h"
#include "app/error_reporter.h"
#include "app/location_bar.h"
#include "app/viewer/web_page_view.h"
#include "gui_fixture.h"
#include "text/atomic_file.h"
#include "tree/properties.h"

using namespace qz;
using test::Fixture;
using test::gbk;

namespace {

// The text of a file of the work folder, as UTF-8.
QString workText(const std::filesystem::path& file) {
    auto bytes = text::readWholeFile(file);
    return bytes ? QString::fromStdString(text::gbkToUtf8Lossy(*bytes)) : QString();
}

// What the page shown answers to `script`.
QVariant ask(app::WebPageView& web, const QString& script) {
    // Shared: an answer coming after the wait has nowhere else to go.
    auto answer = std::make_shared<std::optional<QVariant>>();
    web.page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
    (void)QTest::qWaitFor([&] { return answer->has_value(); }, 5000);
    return answer->value_or(QVariant());
}

}  // namespace

class PageDressingTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void aMissingLinkedFileIsSaidInTheLocationBar();
    void aReaderGetsTheFramedTemplateAndTheScrollScript();
    void aTemplateThatCannotBeAppliedIsReportedAndLeftOut();
    void aPageThatCannotBeReadIsReportedWithItsStepAndDirectory();
    void theWebEditorTakesTheTextAlongAndMayStoreThePageAsItIs();
};

void PageDressingTest::aMissingLinkedFileIsSaidInTheLocationBar() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    const auto linked = f.file("outside.txt");
    std::ofstream(linked, std::ios::binary) << "outside";
    f.addDirectories({"链接", "本地"});
    auto& book = f.window->book();
    book.tree().setCurrent(0);
    tree::PropertiesEditor props(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                 book.state(), book);
    tree::OtherTab tab;
    tab.linkFile = linked.string();
    QVERIFY(props.applyOther(tab).ok());
    book.tree().setCurrent(1);
    auto& bar = f.window->locationBar();
    QVERIFY(f.showAgain(0, 1));
    QCOMPARE(bar.headText(), QStringLiteral("当前位置："));
    QCOMPARE(bar.names().last(), QStringLiteral("链接"));

    std::filesystem::remove(linked);
    QVERIFY(f.showAgain(0, 1));
    QCOMPARE(bar.headText(), QStringLiteral("!!!当前位置调用的文件") +
                                 QString::fromStdString(linked.string()) +
                                 QStringLiteral("不存在!"));
    QVERIFY(bar.names().isEmpty());
    // The next Directory has its trail again.
    QVERIFY(f.show(1));
    QCOMPARE(bar.headText(), QStringLiteral("当前位置："));
    QCOMPARE(bar.names().last(), QStringLiteral("本地"));
}

// A reader's web Page in a framed template: the frameset is shown with the
// Page in its main frame, the Page poured into the frame page; a double
// click scrolls it.
void PageDressingTest::aReaderGetsTheFramedTemplateAndTheScrollScript() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    std::string body = "<!DOCTYPE html><html><body>";
    for (int i = 0; i < 300; ++i) body += "<p>第" + std::to_string(i) + "段</p>";
    body += "</body></html>";
    std::ofstream(f.file("长.htm"), std::ios::binary) << gbk(body.c_str());
    std::ofstream(f.file("章.rtf"), std::ios::binary) << "{\\rtf1\\ansi one\\par}";
    f.addDirectories({"网页", "文本"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(0, f.file("长.htm")).ok());
    QVERIFY(book.storePageFile(1, f.file("章.rtf")).ok());
    book.tree().main()[0].record.setTemplateFlag(1);
    book.settings().setAutoScroll(true);
    book.settings().setScrollInterval(50);
    book.header().setOpenMode(store::OpenMode::ReadOnly);
    QVERIFY(f.saveAndClose(f.file("reader.qzd")));

    Fixture g;
    QVERIFY(g.startWith(f.file("reader.qzd")));
    QVERIFY(g.window->book().readingMode());
    g.window->resize(800, 600);
    g.window->show();
    const auto work = g.window->book().session().folder();
    QVERIFY(text::writeFileAtomically(
        work / "htmlmodel.htm",
        "<html><frameset cols=\"100,*\"><frame name=\"left\" src=\"menu.htm\">"
        "<frame name=\"main\" src=\"frame.htm\"></frameset></html>"));
    QVERIFY(text::writeFileAtomically(
        work / "frame.htm", gbk("<html><body><h1>[文档标题]</h1>网页模板正文内容</body></html>")));
    auto& display = g.window->pageDisplay();
    auto& web = display.web();
    QSignalSpy loaded(web.page(), &QWebEnginePage::loadFinished);
    QVERIFY(g.showAgain(0, 1));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&web));
    QCOMPARE(web.file().filename().string(), std::string("htmlmodel1.htm"));
    const QString frameset = workText(work / "htmlmodel1.htm");
    const QString pageName =
        frameset.section(QStringLiteral("name=\"main\" src=\""), 1).section(QLatin1Char('"'), 0, 0);
    QVERIFY2(pageName.endsWith(QStringLiteral(".htm")) && pageName != QStringLiteral("frame.htm"),
             qPrintable(frameset));
    const QString pageFile =
        QUrl::fromLocalFile(QString::fromStdString(work.string()) + QStringLiteral("/"))
            .resolved(QUrl(pageName))
            .toLocalFile();
    const QString page = workText(pageFile.toStdString());
    QVERIFY2(page.startsWith(QStringLiteral("<html><body><h1>网页</h1><p>第0段</p>")),
             qPrintable(page.left(200)));
    QVERIFY(page.contains(QStringLiteral("setInterval(\"scrollwindow()\",50);")));
    QVERIFY(page.contains(QStringLiteral("document.ondblclick=initialize")));

    // Without the template the Page itself is shown; the double click
    // scrolls it and a click stops it.
    QVERIFY(std::filesystem::remove(work / "htmlmodel.htm"));
    loaded.clear();
    QVERIFY(g.showAgain(0, 1));
    QTRY_VERIFY_WITH_TIMEOUT(
        loaded.count() > 0 && !web.file().empty() && web.file().filename() != "htmlmodel1.htm",
        10000);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 2 || ask(web, "document.readyState") == "complete",
                             10000);
    QCOMPARE(ask(web, "window.scrollY").toInt(), 0);
    ask(web, "document.body.dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); 1");
    QTRY_VERIFY_WITH_TIMEOUT(ask(web, "window.scrollY").toInt() > 20, 5000);
    ask(web,
        "document.body.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, button: 0}));"
        " 1");
    const int stopped = ask(web, "window.scrollY").toInt();
    QTest::qWait(300);
    QVERIFY(ask(web, "window.scrollY").toInt() <= stopped + 2);
}

// A framed template whose frame page is gone: the error report names the
// Directory, and the Page is shown without the template.
void PageDressingTest::aTemplateThatCannotBeAppliedIsReportedAndLeftOut() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    std::ofstream(f.file("页.htm"), std::ios::binary) << "<html><body><p>own</p></body></html>";
    f.addDirectories({"空", "网页"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(1, f.file("页.htm")).ok());
    book.tree().main()[1].record.setTemplateFlag(1);
    QStringList reports;
    f.window->errors().shower = [&](const QString& text) { reports << text; };
    const auto work = book.session().folder();
    QVERIFY(text::writeFileAtomically(work / "htmlmodel.htm",
                                      "<frameset><frame name=main src=\"gone.htm\"></frameset>"));
    auto& display = f.window->pageDisplay();
    pages::PageLook look;
    look.readingMode = true;
    display.setLook(look);
    QVERIFY(f.showAgain(1, 0));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    QVERIFY(workText(display.web().file()).contains(QStringLiteral("<p>own</p>")));
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].contains(QStringLiteral("加截网页模板出错，目录：2")),
             qPrintable(reports[0]));
    // A template without frames that cannot be read: the same.
    std::filesystem::remove(work / "htmlmodel.htm");
    std::filesystem::create_directory(work / "htmlmodel.htm");
    QVERIFY(f.showAgain(1, 0));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    QCOMPARE(reports.size(), 2);
    QVERIFY(reports[1].contains(QStringLiteral("加截网页模板出错，目录：2")));
}

// A Page whose record points past its data: the Page area says so, and
// the error report gives the step reached and the Directory, the log the
// record.
void PageDressingTest::aPageThatCannotBeReadIsReportedWithItsStepAndDirectory() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    std::ofstream(f.file("章.rtf"), std::ios::binary) << "{\\rtf1\\ansi one\\par}";
    std::ofstream(f.file("图.pdf"), std::ios::binary) << "%PDF-1.4 not really";
    f.addDirectories({"空", "章", "图"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(1, f.file("章.rtf")).ok());
    QVERIFY(book.storePageFile(2, f.file("图.pdf")).ok());
    QStringList reports;
    f.window->errors().shower = [&](const QString& text) { reports << text; };
    auto& record = book.tree().main()[1].record;
    record.setFlen(record.flen() + 1'000'000);
    QVERIFY(f.showAgain(1, 0));
    auto& display = f.window->pageDisplay();
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.message()));
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].startsWith(QStringLiteral("出错J 73")), qPrintable(reports[0]));
    QVERIFY(reports[0].contains(QStringLiteral("出错目录位置:2")));
    const auto log = text::readWholeFile(f.window->paths().errorLog);
    QVERIFY(log);
    QVERIFY2(log->find("ft:" + std::to_string(record.ft()) + "fopt:") != std::string::npos,
             log->c_str());
    QVERIFY(log->find("istxt:0das:") != std::string::npos);

    // A PDF the view cannot open: reported at the PDF step.
    QVERIFY(f.showAgain(2, 0));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.message()));
    QCOMPARE(reports.size(), 2);
    QVERIFY2(reports[1].startsWith(QStringLiteral("出错J 1071")), qPrintable(reports[1]));
    QVERIFY(reports[1].contains(QStringLiteral("出错目录位置:3")));
}

// "HTM" on a rich-text Page: the web editor starts from its text, one
// paragraph per line; "不对网页进行处理" stores the page without gathering
// the files it names.
void PageDressingTest::theWebEditorTakesTheTextAlongAndMayStoreThePageAsItIs() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& display = f.window->pageDisplay();
    auto* editor = display.text().richEditor().text();
    editor->setPlainText(QStringLiteral("第一行 <b>\n\n第三行"));
    auto& web = display.web();
    QSignalSpy loaded(web.page(), &QWebEnginePage::loadFinished);
    emit display.text().richEditor().webEditorAsked();
    auto& edits = f.window->pageEdits();
    QVERIFY(edits.webEditing());
    QVERIFY(loaded.count() > 0 || loaded.wait(10000));
    const QString made = workText(web.file());
    QVERIFY2(made.contains(
                 QStringLiteral("<p style=\"line-height: 150%;margin-top: 0pt; margin-bottom: 0pt; "
                                "text-indent: 0pt; \">第一行 &lt;b&gt;</p>")),
             qPrintable(made));
    QVERIFY(made.contains(QStringLiteral(">　</p>")));  // the empty line stays a paragraph
    QVERIFY(made.contains(QStringLiteral("<title>甲</title>")));

    // A picture beside the page: gathered into the side folder, unless the
    // page is to be stored as it is.
    const auto work = f.window->book().session().folder();
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString((work / "beside.png").string()));
    QSignalSpy titled(web.page(), &QWebEnginePage::titleChanged);
    web.page()->runJavaScript(QStringLiteral(
        "document.body.innerHTML += '<img src=\"beside.png\">'; document.title = 'x';"));
    QVERIFY(titled.wait(5000));
    auto& book = f.window->book();
    auto stored = [&] {
        auto page = book.readWebMainPage(book.tree().main()[0].record);
        return page ? QString::fromStdString(text::gbkToUtf8Lossy(*page)) : QString();
    };
    QAction* asItIs = web.storeAsItIs();
    QCOMPARE(asItIs->text(), QStringLiteral("不对网页进行处理"));
    asItIs->setChecked(true);
    QVERIFY(f.done(edits.confirmWebEdits()));
    QVERIFY2(stored().contains(QStringLiteral("<img src=\"beside.png\">")), qPrintable(stored()));
    QVERIFY(stored().contains(QStringLiteral("第三行")));
    asItIs->setChecked(false);
    QVERIFY(f.done(edits.confirmWebEdits()));
    QVERIFY2(stored().contains(QStringLiteral(".files/besideqz1.png\">")), qPrintable(stored()));
}

QTEST_MAIN(PageDressingTest)
#include "page_dressing_test.moc"
