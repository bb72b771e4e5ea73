// Each kind of Page in its view, and what the views offer.

#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

#include <fstream>

#include "app/desktop_look.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "gui_fixture.h"
#include "platform/document_converter.h"
#include "text/atomic_file.h"
#include "tree/properties.h"
#include "web_click.h"

using namespace qz;
using test::Fixture;

namespace {

// The smallest PDF pdfium opens: one empty page.
std::string tinyPdf() {
    // The body opens with the version header, nine bytes long, so the first object starts at
    // offset 9; offsets keeps each object's start for the cross-reference table.
    std::string body = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    // Objects are numbered by call order (1, 2, 3), so the "2 0 R" and "3 0 R" references in the
    // calls below only hold while the calls stay in this order.
    auto object = [&](const std::string& text) {
        // The offset is taken before the text is added, so it points at "N 0 obj" itself; the
        // catalog's is 9.
        offsets.push_back(body.size());
        body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // The table's own offset is kept for startxref in the trailer.
    const std::size_t xref = body.size();
    // "0 4" declares four entries: entry 0 is the free head with generation 65535, then the three
    // objects; /Size 4 in the trailer must agree.
    body += "xref\n0 4\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes: a ten-digit zero-padded offset, a five-digit
        // generation, "n", then space and newline; the catalog at 9 gives "0000000009 00000 n \n".
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        body += line;
    }
    // Root 1 names the catalog, and startxref gives the table's offset in decimal.
    body += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return body;
}

}  // namespace

// Each slot but viewsFindZoomAndPrint builds its own Fixture and window, so no Book carries over
// between tests; viewsFindZoomAndPrint drives the views alone on a plain widget.
class PageDisplayTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before every slot, so each window is built with the desktop look already applied
    // to the application.
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void eachKindOfPageIsShownByItsView();
    void aStalePageIsNeverShown();
    void webPagesShowAndTheirOwnLinksAreCaught();
    void officePagesShowAsPdfAndAreConvertedOnce();
    void theSamplesShowInTheirViews();
    void picturesGoThroughTheirWrapperOrTurnPages();
    void aPdfPageShowsItsOutlineAndInReadingModeAWatermark();
    void readingModeDressesWebPagesWithoutChangingLinkedFiles();
    void anArchivePageIsExportedWhereTheUserChooses();
    void aProgramPageRunsOnceWhileItRuns();
    void viewsFindZoomAndPrint();
    void aRichTextPageIsPouredIntoTheTemplateInReadingMode();
    void aReaderKeepsThePageOnScreenForAnEmptyDirectoryWhenTheBookSaysSo();
};

void PageDisplayTest::eachKindOfPageIsShownByItsView() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& display = f.window->pageDisplay();
    // Declining every outside opening keeps the test from handing a file to another program, so
    // each Page must end in a view of this window.
    display.openOutside = [](const std::filesystem::path&) { return false; };
    // Files of several kinds, each taken into its own Directory.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(QString::fromStdString(f.file("picture.png").string())));
    std::ofstream(f.file("book.pdf"), std::ios::binary) << tinyPdf();
    std::ofstream(f.file("utf8.txt"), std::ios::binary)
        << "这是UTF-8的文本文件，没有字节顺序标记。";
    std::ofstream(f.file("chapter.rtf"), std::ios::binary) << "{\\rtf1\\ansi Chapter\\par}";
    std::ofstream(f.file("drawing.dwg"), std::ios::binary) << "not really a drawing";
    const char* files[] = {"picture.png", "book.pdf", "utf8.txt", "chapter.rtf", "drawing.dwg"};
    // The Directories are added in the order of files, so Directory i receives files[i] in the
    // loop below.
    f.addDirectories({"图", "PDF", "文本", "章", "图纸"});
    for (std::size_t i = 0; i < 5; ++i)
        QVERIFY(f.window->book().storePageFile(i, f.file(files[i])).ok());
    // 0 sends Directory 0's picture to the picture view rather than through the web view.
    f.window->book().tree().main()[0].record.setPicturesAsWebPage(0);  // in the picture view

    QVERIFY(f.show(0));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.picture()));
    QCOMPARE(display.picture().image().size(), QSize(40, 30));
    QVERIFY(f.show(1));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.pdf()));
    // tinyPdf writes one page, so the count must be exactly 1.
    QCOMPARE(display.pdf().document().pageCount(), 1);
    QVERIFY(f.show(2));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.text()));
    // The PDF written for the Page before is gone with it.
    for (const auto& e : std::filesystem::directory_iterator(f.window->book().session().folder()))
        QVERIFY2(e.path().extension() != ".pdf", e.path().c_str());
    // The text has no byte order mark, so this exact match shows it was read as UTF-8.
    QCOMPARE(display.text().editor()->toPlainText(),
             QStringLiteral("这是UTF-8的文本文件，没有字节顺序标记。"));
    QVERIFY(f.show(3));
    // Trimmed because the trailing \par may leave a line break around the word.
    QCOMPARE(display.text().editor()->toPlainText().trimmed(), QStringLiteral("Chapter"));
    // Nothing here opens a drawing: the message names the program missing.
    QVERIFY(f.show(4));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.message()));
    QCOMPARE(display.message().text(), QStringLiteral("本机未安装AutoCAD软件,不能显示CAD文件!"));
}

void PageDisplayTest::aStalePageIsNeverShown() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& display = f.window->pageDisplay();
    std::ofstream(f.file("a.pdf"), std::ios::binary) << tinyPdf();
    f.addDirectories({"PDF", "文本"});
    QVERIFY(f.window->book().storePageFile(0, f.file("a.pdf")).ok());
    // The first argument of each emission is compared with Directory indexes below.
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    auto& model = f.window->treeControl().mainModel();
    f.window->treeView().setCurrentIndex(model.indexForCore(0));  // written on a worker...
    f.window->treeView().setCurrentIndex(model.indexForCore(1));  // ...and left at once
    // Long enough for the worker started for Directory 0 to finish, so a late result would have
    // time to show up.
    QTest::qWait(300);
    // Any emission for Directory 0 fails here; with no emissions the loop passes and the next
    // check decides.
    for (const auto& call : shown) QCOMPARE(call.at(0).toLongLong(), 1LL);
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.text()));
}

void PageDisplayTest::webPagesShowAndTheirOwnLinksAreCaught() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // The click below is sent to the view on screen, so the window has to be shown.
    f.window->show();  // the link is clicked
    auto& display = f.window->pageDisplay();
    // The href uses the program's own link form, which is expected to turn into going to Directory
    // "2".
    std::ofstream(f.file("page.htm"), std::ios::binary)
        << "<html><body><p>网页内容</p><a id='go' href='http:ml-2'>第二</a></body></html>";
    f.addDirectories({"网页"});
    QVERIFY(f.window->book().storePageFile(0, f.file("page.htm")).ok());

    auto& web = display.web();
    // Both spies are made before showCurrent so no emission is missed.
    QSignalSpy loaded(web.view(), &QWebEngineView::loadFinished);
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    f.window->showCurrent();  // the Page stored after the Directory was shown
    // The display may already have emitted during showCurrent, hence the count check before
    // waiting; the message text is printed if it fails.
    QVERIFY2(shown.count() > 0 || shown.wait(5000), qPrintable(display.message().text()));
    QVERIFY2(display.current() == static_cast<app::PageView*>(&web),
             qPrintable(display.message().text()));
    QVERIFY(loaded.wait(15000));
    QString text;
    // The text comes back in a callback, so the retrying check below waits up to five seconds for
    // it to be filled.
    web.page()->toPlainText([&](const QString& t) { text = t; });
    QTRY_VERIFY_WITH_TIMEOUT(text.contains(QStringLiteral("网页内容")), 5000);

    // A link of the program's own form goes to the program, not the browser.
    std::optional<pages::Navigation> asked;
    // Records the Navigation instead of letting the page act on it.
    web.page()->linkAsked = [&](const pages::Navigation& n) {
        asked = n;
        return true;
    };
    QVERIFY(test::clickElement(*web.view(), QStringLiteral("go")));
    QTRY_VERIFY_WITH_TIMEOUT(asked.has_value(), 5000);
    // Traced from the href: "ml-2" gives GoToDirectory with target "2".
    QCOMPARE(asked->action, pages::Navigation::Action::GoToDirectory);
    QCOMPARE(asked->target, std::string("2"));
}

void PageDisplayTest::officePagesShowAsPdfAndAreConvertedOnce() {
    // The Office path needs the converter, so the test is skipped without it.
    if (!platform::officeConverterAvailable()) QSKIP("LibreOffice is not installed");
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& display = f.window->pageDisplay();
    // A Word document, made here by LibreOffice itself from a web page.
    std::ofstream(f.file("doc.html"), std::ios::binary)
        << "<html><body><h1>文档</h1><p>Office page</p></body></html>";
    QProcess make;
    // A user profile under the fixture's home keeps this conversion apart from any profile of the
    // user running the tests.
    make.start(QStringLiteral("soffice"),
               {QStringLiteral("--headless"),
                QStringLiteral("-env:UserInstallation=") +
                    QUrl::fromLocalFile(f.home.path() + QStringLiteral("/lo")).toString(),
                QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"),
                QStringLiteral("--outdir"), f.home.path(),
                QString::fromStdString(f.file("doc.html").string())});
    // Allows up to two minutes for the first start of the converter.
    QVERIFY(make.waitForFinished(120000));
    QVERIFY(std::filesystem::exists(f.file("doc.docx")));
    f.addDirectories({"文档", "文本"});
    QVERIFY(f.window->book().storePageFile(0, f.file("doc.docx")).ok());
    // The kind code the Book records for the stored .docx is pinned at 42.
    QCOMPARE(int(f.window->book().tree().main()[0].record.istxt()), 42);

    auto& model = f.window->treeControl().mainModel();
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    f.window->treeView().setCurrentIndex(model.indexForCore(0));
    // The first showing waits on a conversion, so up to two minutes are allowed.
    QVERIFY(shown.count() > 0 || shown.wait(120000));
    QVERIFY2(display.current() == static_cast<app::PageView*>(&display.pdf()),
             qPrintable(display.message().text()));
    QVERIFY(display.pdf().document().pageCount() >= 1);

    // Shown again: the PDF made the first time, at once.
    f.window->treeView().setCurrentIndex(model.indexForCore(1));
    shown.clear();
    f.window->treeView().setCurrentIndex(model.indexForCore(0));
    // Counted right after the switch, with no waiting: the PDF made the first time is reused and
    // shown at once.
    QCOMPARE(shown.count(), 1);
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.pdf()));
}

// The demo Book's samples, one Page of each kind, each in the view of its
// kind (Office ones only where LibreOffice is installed).
void PageDisplayTest::theSamplesShowInTheirViews() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& display = f.window->pageDisplay();
    // No Page may go to a program outside, so each must land in the view expected for it.
    display.openOutside = [](const std::filesystem::path&) { return false; };
    // The folder comes from the build, through the QZ_SAMPLES_DIR macro.
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    const bool office = platform::officeConverterAvailable();
    // Table order is Directory order: case i is checked against Directory i.
    const struct {
        const char* file;
        app::PageView* view;
    } cases[] = {
        {"说明.txt", &display.text()},
        {"第一章.rtf", &display.text()},
        {"网页.htm", &display.web()},
        // Pictures are shown as web pages unless the Directory says not.
        {"封面.png", &display.web()},
        {"照片.jpg", &display.web()},
        {"动画.gif", &display.web()},  // through its wrapper page
        {"扫描.tif", &display.picture()},
        {"说明书.pdf", &display.pdf()},
        {"文档.docx", office ? static_cast<app::PageView*>(&display.pdf()) : &display.message()},
        {"表格.xlsx", office ? static_cast<app::PageView*>(&display.pdf()) : &display.message()},
        {"帮助.chm", &display.web()},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(c.file);
    auto& book = f.window->book();
    // The editor adds one Directory per sample, each after the current one, so they end up in
    // table order.
    tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                            book.state());
    for (std::size_t i = 0; i < names.size(); ++i) {
        QVERIFY(editor.addtreeml(tree::AddMode::After, {.name = names[i]}).ok());
        QVERIFY(book.storePageFile(i, samples / names[i]).ok());
    }
    // Rebuilds the tree model so indexForCore finds the Directories just added.
    f.window->treeControl().showBook();
    auto& model = f.window->treeControl().mainModel();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A fresh spy each round, so an emission from the case before cannot count.
        QSignalSpy shown(&display, &app::PageDisplay::shown);
        f.window->treeView().setCurrentIndex(model.indexForCore(static_cast<long>(i)));
        // Up to two minutes for the Office cases, which are converted first.
        QVERIFY2(shown.count() > 0 || shown.wait(120000), names[i].c_str());
        // On failure, both the file's name and the display's message are printed.
        QVERIFY2(display.current() == cases[i].view,
                 qPrintable(QString::fromStdString(names[i]) + ": " + display.message().text()));
    }
}

// GIF pictures, and pictures the Directory shows as a web page, are shown
// by the browser through a wrapper page, removed with the Page; a TIFF
// file of two pages turns them.
void PageDisplayTest::picturesGoThroughTheirWrapperOrTurnPages() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& display = f.window->pageDisplay();
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    f.addDirectories({"动画", "扫描", "封面"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(0, samples / "动画.gif").ok());
    QVERIFY(book.storePageFile(1, samples / "扫描.tif").ok());
    QVERIFY(book.storePageFile(2, samples / "封面.png").ok());
    // 1 sends the PNG of Directory 2 through the web view; the TIFF in Directory 1 keeps its
    // default and goes to the picture view.
    book.tree().main()[2].record.setPicturesAsWebPage(1);
    const auto work = book.session().folder();
    // Wrapper pages are found by the "findhtmtmp" prefix of their names in the session's work
    // folder.
    auto wrappers = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& e : std::filesystem::directory_iterator(work))
            if (e.path().filename().string().starts_with("findhtmtmp")) found.push_back(e.path());
        return found;
    };
    QVERIFY(f.show(0));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    const auto gif = wrappers();
    // One GIF gives exactly one wrapper.
    QCOMPARE(gif.size(), std::size_t(1));
    const auto page = text::readWholeFile(gif[0]);
    QVERIFY(page && page->find("<title>qzwspicture</title>") != std::string::npos);
    // The wrapper shows the picture through a relative src, so it points at a copy named pic10.gif
    // rather than the stored file.
    QVERIFY(page->find("src=\"pic10.gif\"") != std::string::npos);

    QVERIFY(f.show(1));
    QVERIFY(wrappers().empty());  // gone with its Page
    auto& picture = display.picture();
    QCOMPARE(display.current(), static_cast<app::PageView*>(&picture));
    QCOMPARE(picture.pageCount(), 2);
    const QImage first = picture.image();
    // Pages count from 0, so 1 is the second page, which must draw differently from the first.
    QVERIFY(picture.turnTo(1));
    QCOMPARE(picture.currentPage(), 1);
    QVERIFY(picture.image() != first);
    // With two pages, 2 is past the end: turning fails and the page stays at 1.
    QVERIFY(!picture.turnTo(2));
    QCOMPARE(picture.currentPage(), 1);

    QVERIFY(f.show(2));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    // Exactly one: the PNG's new wrapper, since the GIF's went with its Page.
    QCOMPARE(wrappers().size(), std::size_t(1));
}

void PageDisplayTest::aPdfPageShowsItsOutlineAndInReadingModeAWatermark() {
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"说明书", "空"});
    QVERIFY(f.window->book().storePageFile(0, samples / "说明书.pdf").ok());
    // Asks for the outline beside the pages of Directory 0.
    f.window->book().tree().main()[0].record.setPdfOutline(1);
    auto& display = f.window->pageDisplay();
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    f.window->treeView().setCurrentIndex(f.window->treeControl().mainModel().indexForCore(0));
    QVERIFY(shown.count() > 0 || shown.wait(10000));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.pdf()));
    QVERIFY(display.pdf().outline()->isVisibleTo(display.pdf().widget()));
    // The sample PDF's outline has two rows at the top level.
    QCOMPARE(display.pdf().outline()->model()->rowCount(), 2);
    QVERIFY(display.pdf().watermark().isEmpty());  // an author sees the pages as they are

    const auto path = f.file("read.qzd");
    // Saved read-only, so the Book opened again in g is in reading mode.
    f.window->book().header().setOpenMode(store::OpenMode::ReadOnly);
    QVERIFY(f.saveAndClose(path));
    Fixture g;
    QVERIFY(g.startWith(path));
    QVERIFY(!g.window->pageDisplay().pdf().watermark().isEmpty());
    // The watermark is drawn over the pages.
    auto& pdf = g.window->pageDisplay().pdf();
    // Moving to Directory 1 first lets the spy below catch Directory 0 being shown again.
    g.window->treeView().setCurrentIndex(g.window->treeControl().mainModel().indexForCore(1));
    QSignalSpy again(&g.window->pageDisplay(), &app::PageDisplay::shown);
    g.window->treeView().setCurrentIndex(g.window->treeControl().mainModel().indexForCore(0));
    QVERIFY(again.count() > 0 || again.wait(10000));
    // A fixed size makes the two grabs comparable.
    pdf.widget()->resize(400, 300);
    const QImage marked = pdf.widget()->grab().toImage();
    pdf.setWatermark({});
    // Clearing the watermark must change the grabbed image, which shows the watermark was drawn
    // over the pages.
    QVERIFY(pdf.widget()->grab().toImage() != marked);
}

// In reading mode a web Page gets the transition; a linked page is
// dressed in a copy and its own file is never changed.
void PageDisplayTest::readingModeDressesWebPagesWithoutChangingLinkedFiles() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    const auto linked = f.file("outside.htm");
    const std::string original = "<html><body><p>outside</p></body></html>";
    std::ofstream(linked, std::ios::binary) << original;
    f.addDirectories({"外部", "空"});
    auto& book = f.window->book();
    // The properties below apply to the current Directory, so 0 is made current first.
    book.tree().setCurrent(0);
    tree::PropertiesEditor props(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                 book.state(), book);
    tree::OtherTab tab;
    tab.linkFile = linked.string();
    QVERIFY(props.applyOther(tab).ok());
    QCOMPARE(int(book.tree().main()[0].record.linkType()), 1);
    // Making 1 current means that selecting 0 below is a change and shows it.
    book.tree().setCurrent(1);
    // The kind code of Directory 0 is set to 10 by hand.
    book.tree().main()[0].record.setIstxt(10);
    auto& display = f.window->pageDisplay();
    pages::PageLook look;
    look.readingMode = true;
    look.effectSwitch = 2;  // web pages
    // Expected in the copy as Transition="7".
    look.effectNumber = 7;
    display.setLook(look);
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    f.window->treeView().setCurrentIndex(f.window->treeControl().mainModel().indexForCore(0));
    QVERIFY(shown.count() > 0 || shown.wait(10000));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    // Compared byte for byte with what was written.
    QCOMPARE(*text::readWholeFile(linked), original);
    // What the browser was given: a copy in the work folder, with the effect.
    bool dressed = false;
    // Each wrapper found replaces the verdict, so the last one in directory order decides.
    for (const auto& e : std::filesystem::directory_iterator(f.window->book().session().folder()))
        if (e.path().filename().string().starts_with("findhtmtmp")) {
            const auto copy = text::readWholeFile(e.path());
            // The copy must start with a base element, so its relative links resolve through that
            // base rather than against the work folder.
            dressed = copy && copy->find("Transition=\"7\"") != std::string::npos &&
                      copy->find("<base href=\"file://") == 0;
        }
    QVERIFY(dressed);
    // The copy may load what lies beside the linked page, as the page could.
    QVERIFY(display.web().page()->mayRead(QUrl::fromLocalFile(
        QString::fromStdString((linked.parent_path() / "picture.png").string()))));
}

void PageDisplayTest::anArchivePageIsExportedWhereTheUserChooses() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    const std::string bytes = "Rar!\x1a\x07\x00 not really an archive";
    std::ofstream(f.file("资料.rar"), std::ios::binary) << bytes;
    f.addDirectories({"资料", "空"});
    QVERIFY(f.window->book().storePageFile(0, f.file("资料.rar")).ok());
    // Stored as a .rar, the Page gets kind code 8.
    QCOMPARE(int(f.window->book().tree().main()[0].record.istxt()), 8);
    auto& display = f.window->pageDisplay();
    QString proposed;
    std::filesystem::path answer;
    // Records the proposed name and returns the path the test sets; an empty path stands for a
    // cancelled choice.
    display.chooseExportFile = [&](const QString& name) {
        proposed = name;
        return answer;
    };
    // Cancelled: nothing is written, the Page area says why nothing shows.
    QVERIFY(f.showAgain(0, 1));
    // The name proposed is the Directory's name.
    QCOMPARE(proposed, QStringLiteral("资料"));
    QVERIFY(display.message().text().startsWith(QStringLiteral("压缩文件不能直接显示")));
    // Chosen without the extension: ".rar" is added.
    answer = f.file("导出");
    QVERIFY(f.showAgain(0, 1));
    // The answer had no extension: ".rar" is added, and the bytes arrive unchanged.
    QCOMPARE(text::readWholeFile(f.file("导出.rar")), std::optional<std::string>(bytes));
    QVERIFY(display.message().text().startsWith(QStringLiteral("已导出到")));
}

// An executable Page starts its program; shown again while the program
// runs, the program is brought forward, not started a second time.
void PageDisplayTest::aProgramPageRunsOnceWhileItRuns() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    // The helper from the build is copied under an .exe name so the stored Page is an executable.
    std::filesystem::copy_file(QZ_WAITER, f.file("工具.exe"));
    f.addDirectories({"工具", "空"});
    QVERIFY(f.window->book().storePageFile(0, f.file("工具.exe")).ok());
    // An executable Page gets kind code 6.
    QCOMPARE(int(f.window->book().tree().main()[0].record.istxt()), 6);
    auto& display = f.window->pageDisplay();
    QVERIFY(f.showAgain(0, 1));
    QVERIFY2(display.message().text().startsWith(QStringLiteral("已运行程序")),
             qPrintable(display.message().text()));
    // Shown a second time while the first program still runs, so the other message must appear.
    QVERIFY(f.showAgain(0, 1));
    QVERIFY2(display.message().text().startsWith(QStringLiteral("程序正在运行")),
             qPrintable(display.message().text()));
}

// What every view offers the find, zoom and print commands.
void PageDisplayTest::viewsFindZoomAndPrint() {
    QTemporaryDir dir;
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    // Prints to a PDF file in the temporary folder; it counts only if print succeeds and the file
    // is not empty.
    auto printed = [&](app::PageView& view, const char* name) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QString::fromLatin1(name)));
        return view.print(printer) && QFileInfo(printer.outputFileName()).size() > 0;
    };
    // A parent for the views, never shown; the views are driven directly, without a Book.
    QWidget window;
    window.resize(600, 400);

    app::TextPageView text(&window);
    // A rich-text page given by its bytes, with no file behind it.
    app::ShownPage rich;
    rich.plan.surface = pages::Surface::RichText;
    rich.bytes = "{\\rtf1\\ansi alpha beta\\par gamma\\par}";
    QString why;
    QVERIFY(text.show(rich, why));
    QVERIFY(text.find(QStringLiteral("gamma"), false));
    QCOMPARE(text.editor()->textCursor().selectedText(), QStringLiteral("gamma"));
    // True searches backward: from the selected "gamma", "beta" lies earlier.
    QVERIFY(text.find(QStringLiteral("beta"), true));
    // A word that is absent returns false.
    QVERIFY(!text.find(QStringLiteral("delta"), false));
    const qreal size = text.editor()->font().pointSizeF();
    // Zooming in must enlarge the editor's font.
    QVERIFY(text.zoom(2));
    QVERIFY(text.editor()->font().pointSizeF() > size);
    QVERIFY(printed(text, "text.pdf"));

    // Unlike the rich text, these pages are read from the sample files.
    auto sample = [&](pages::Surface surface, const char* name) {
        app::ShownPage page;
        page.plan.surface = surface;
        page.file = samples / name;
        return page;
    };
    app::PdfPageView pdf(&window);
    QVERIFY(pdf.show(sample(pages::Surface::Pdf, "说明书.pdf"), why));
    QCOMPARE(pdf.currentPage(), 0);
    QVERIFY(pdf.find(QStringLiteral("第二章"), false));
    // Searching forward from page 0 moves to page 1, where the chapter heading is.
    QCOMPARE(pdf.currentPage(), 1);
    QVERIFY(pdf.find(QStringLiteral("使用说明"), true));
    // Searching backward for the title returns to page 0.
    QCOMPARE(pdf.currentPage(), 0);
    QVERIFY(!pdf.find(QStringLiteral("没有这句话"), false));
    QVERIFY(pdf.zoom(1));
    QVERIFY(printed(pdf, "pdf.pdf"));

    app::PicturePageView picture(&window);
    QVERIFY(picture.show(sample(pages::Surface::Picture, "扫描.tif"), why));
    // The shown width before zooming, compared with the width after.
    const int before = picture.shownSize().width();
    QVERIFY(picture.zoom(2));
    QVERIFY(picture.shownSize().width() > before);
    QVERIFY(printed(picture, "picture.pdf"));
    QVERIFY(!picture.find(QStringLiteral("x"), false));  // pictures hold no text
}

void PageDisplayTest::aRichTextPageIsPouredIntoTheTemplateInReadingMode() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    std::ofstream(f.file("章.rtf"), std::ios::binary) << "{\\rtf1\\ansi one\\par two\\par}";
    f.addDirectories({"第一章", "空"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(0, f.file("章.rtf")).ok());
    // Turns on the template for Directory 0.
    book.tree().main()[0].record.setTemplateFlag(1);
    const auto work = book.session().folder();
    // The template is written in GBK to the session's work folder, with a title placeholder and
    // sample body text after the first <p class=x>.
    QVERIFY(text::writeFileAtomically(
        work / "htmlmodel.htm",
        text::utf8ToGbk("<html><title>[文档标题]</title><body><td><p class=x>网页模板正文内容"
                        "</body></html>")
            .text));
    auto& display = f.window->pageDisplay();
    // An author sees the Page in the editor.
    QVERIFY(f.showAgain(0, 1));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.text()));
    // A reader sees it in the template, one paragraph per line.
    pages::PageLook look;
    look.readingMode = true;
    display.setLook(look);
    QVERIFY(f.showAgain(0, 1));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    // The poured page is written to the work folder under a fixed name.
    const auto poured = text::readWholeFile(work / "txthtml0.htm");
    QVERIFY(poured);
    // Traced: the placeholder becomes the Directory's name, the body text after <p class=x> is
    // replaced, and "one\par two\par" gives one <p class=x> per line, the last empty after the
    // final \par.
    QCOMPARE(*poured, text::utf8ToGbk("<html><title>第一章</title><body><td><p class=x>"
                                      "<p class=x>one</p><p class=x>two</p><p class=x></p>"
                                      "</body></html>")
                          .text);
}

// "26.内容为空时不显示": a reader choosing a Directory without content
// keeps the Page before on screen; the author still sees the empty Page.
void PageDisplayTest::aReaderKeepsThePageOnScreenForAnEmptyDirectoryWhenTheBookSaysSo() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    std::ofstream(f.file("章.txt"), std::ios::binary) << "chapter text";
    f.addDirectories({"第一章", "空"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(0, f.file("章.txt")).ok());
    // The Book is set to keep the earlier Page on screen when a reader picks an empty Directory.
    book.settings().setHideEmptyPages(true);
    // The author still sees the empty Directory, so the editor is empty.
    QVERIFY(f.showAgain(1, 0));
    QVERIFY(f.window->pageDisplay().text().richEditor().text()->toPlainText().isEmpty());
    book.header().setOpenMode(store::OpenMode::ReadOnly);
    // Saved read-only, so the Book opened from it is in reading mode.
    QVERIFY(f.saveAndClose(f.file("reader.qzd")));

    Fixture g;
    QVERIFY(g.startWith(f.file("reader.qzd")));
    QVERIFY(g.window->book().readingMode());
    auto& text = *g.window->pageDisplay().text().richEditor().text();
    // The text appears when the Book opens, so it is polled for.
    QTRY_VERIFY(text.toPlainText().contains(QStringLiteral("chapter text")));  // shown on opening
    QSignalSpy shown(&g.window->pageDisplay(), &app::PageDisplay::shown);
    g.window->treeView().setCurrentIndex(g.window->treeControl().mainModel().indexForCore(1));
    // The selection does change the current Directory, even though no Page is shown.
    QCOMPARE(g.window->book().tree().current(), 1L);
    QTest::qWait(200);
    // No showing within 200 ms, and the earlier chapter text is still on screen.
    QCOMPARE(shown.count(), 0);
    QVERIFY(text.toPlainText().contains(QStringLiteral("chapter text")));
}

// Builds main, which creates the application and runs each private slot in order.
QTEST_MAIN(PageDisplayTest)
#include "page_display_test.moc"
