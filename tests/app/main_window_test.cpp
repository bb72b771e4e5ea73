#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QWebEngineView>
#include <QtTest>

#include <fstream>

#include "app/attachment_panel.h"
#include "app/desktop_look.h"
#include "app/dialogs/import_dialog.h"
#include "app/dialogs/properties_dialog.h"
#include "app/dialogs/reader_build_dialog.h"
#include "app/directory_tree_view.h"
#include "app/editor/rich_text_editor.h"
#include "app/file_controller.h"
#include "app/import_controller.h"
#include "app/main_window.h"
#include "app/models/directory_tree_model.h"
#include "app/page_edit_controller.h"
#include "app/page_links.h"
#include "app/reader_build_controller.h"
#include "app/search_controller.h"
#include "app/search_panel.h"
#include "app/single_instance.h"
#include "app/tree_controller.h"
#include "app/viewer/page_display.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "format/build_info.h"
#include "format/data_file.h"
#include "format/embedded_book.h"
#include "pages/rtf/rtf_text.h"
#include "platform/document_converter.h"
#include "settings/launch_request.h"
#include "text/atomic_file.h"
#include "text/gbk_codec.h"
#include "tree/directory_password.h"
#include "tree/properties.h"
#include "tree/tree_editor.h"
#include "web_click.h"

using namespace qz;

namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8).text;
}

// A window whose questions are answered by `answer` and whose files live
// in a temporary home.
struct Fixture {
    QTemporaryDir home;
    std::unique_ptr<app::MainWindow> window;
    Answer answer = Answer::Cancel;

    Fixture() {
        qputenv("QZDOC_HOME", home.path().toUtf8());
        window = std::make_unique<app::MainWindow>(app::AppPaths::standard());
        window->prompter().script = [this](const QString&, Buttons) { return answer; };
    }
    std::filesystem::path file(const char* name) const {
        return (home.path() + "/" + name).toStdString();
    }

    void addDirectories(std::initializer_list<const char*> names) {
        auto& book = window->book();
        tree::TreeEditor editor(book.tree(), window->treeSettings(), window->prompter(),
                                book.state());
        for (const char* n : names) (void)editor.addtreeml(tree::AddMode::After, {.name = gbk(n)});
        window->treeControl().showBook();
    }
    // Saves the Book to `path` and closes it, as the user would.
    bool saveAndClose(const std::filesystem::path& path) {
        if (!window->book().save(path, store::SaveMode::Save).ok() || !window->canClose())
            return false;
        window->book().close();
        return true;
    }
    // Starts the window and opens the Book at `path` in it.
    bool startWith(const std::filesystem::path& path) {
        return window->startUp({}) && window->files().open(path);
    }
    // Selects Directory `index` and waits until its Page is on screen.
    bool show(long index, int ms = 10000) {
        auto& display = window->pageDisplay();
        QSignalSpy shown(&display, &app::PageDisplay::shown);
        window->treeView().setCurrentIndex(window->treeControl().mainModel().indexForCore(index));
        return shown.count() > 0 || shown.wait(ms);
    }
    // Shows Directory `index` again, by way of Directory `other`.
    bool showAgain(long index, long other) {
        window->treeView().setCurrentIndex(window->treeControl().mainModel().indexForCore(other));
        return show(index);
    }
    // Writes a file below the temporary home; its path.
    QString put(const QString& relative, const QByteArray& bytes) const {
        const QString path = home.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        return path;
    }
    QStringList names() const {
        QStringList out;
        for (const auto& n : window->book().tree().main.nodes())
            out << QString::fromStdString(text::gbkToUtf8Lossy(n.name));
        return out;
    }
};

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void propertiesKeepALinkThroughOk();
    void aLinkGbkCannotHoldIsRefusedNotCut();
    void namesGbkCannotHoldAreRefused();
    void aSummaryStaysWithItsDirectory();
    void theLocationShowsNamesAsPlainText();
    void closingAReadingModeBookChangesNothing();
    void aSecondStartFindsTheInstanceByTheFile();
    void openingABackupRenamesOnlyOnceTheBookIsGivenUp();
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
    void linksOfAPageMarkedToOpenOutsideGoToTheDesktop();
    void theAttachmentPanelImportsOpensAndStoresBack();
    void passwordsGuardTheBookAndItsDirectories();
    void aReaderBuildCarriesTheBook();
    void aReaderBuildTakesTheChosenIcon();
    void aReaderChecksItsEditPasswordAsStored();
    void anEditedPageIsStoredWhenLeavingIt();
    void filesAndFoldersAreImportedFromThePanelAndByDropping();
    void webPagesFilesFromElsewhereAreAskedAboutOncePerImport();
    void searchListsHitsAndMarksTheKeywordInThePage();
    void editorCommandsReachTheBook();
    void plainTextPagesTakeTheBooksTextFormatAndReadersTheTitleFormat();
    void theWebEditorMakesADirectoryAWebPage();

    // Qt's own buttons and dialogs speak Chinese.
    void standardButtonsAreChinese() {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QVERIFY(box.button(QDialogButtonBox::Ok)->text().contains(QStringLiteral("确定")));
    }

    void showsTheChineseMenusAndTabs() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QStringList menus;
        for (QAction* a : f.window->menuBar()->actions()) menus << a->text();
        QVERIFY(menus.contains(QStringLiteral("文件(&F)")));
        QVERIFY(menus.contains(QStringLiteral("设置(&S)")));
        auto* tabs = f.window->findChild<QTabWidget*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(0), QStringLiteral("目录"));
        QCOMPARE(tabs->tabText(3), QStringLiteral("索引"));
    }

    void aMissingBookEndsTheStartWithItsMessage() {
        Fixture f;
        const std::string exe = "/usr/bin/qzdoc";
        const std::string missing = f.file("missing.qzd").string();
        auto request = settings::requestFromArguments({missing});
        QVERIFY(!f.window->startUp(request));
        QCOMPARE(f.window->prompter().shown.value(0),
                 QString::fromStdString("打开的文件不存在" + missing + "!"));
        QVERIFY(!f.window->isVisible());
    }

    void theHelpBookMustBeInsideTheProgram() {
        Fixture f;
        const std::string exe = "/usr/bin/qzdoc";
        auto request = settings::requestFromArguments({"/x/Qzdoc帮助.qzd"});
        QVERIFY(!f.window->startUp(request));  // this test program carries none
        QCOMPARE(f.window->prompter().shown.value(0), QStringLiteral("帮助文件已损坏!"));

        // A program that carries one opens it at its offset.
        Fixture g;
        QVERIFY(g.window->startUp({}));
        g.addDirectories({"帮助"});
        const auto book = g.file("help.qzd");
        QVERIFY(g.window->book().save(book, store::SaveMode::Save).ok());
        g.window->book().close();
        const auto program = g.file("program");
        {
            std::ofstream out(program, std::ios::binary);
            out << std::string(5000, 'x');
            std::ifstream in(book, std::ios::binary);
            out << in.rdbuf();
        }
        {
            auto file = store::DataFile::open(program, store::DataFile::Mode::ReadWrite);
            QVERIFY(store::appendFooter(*file, store::EmbeddedKind::HelpBook, 5000).ok());
        }
        auto help = store::findEmbeddedBook(program, store::EmbeddedKind::HelpBook);
        QVERIFY(help.has_value());
        QVERIFY(g.window->files().open(program, help->start));
        QCOMPARE(g.names(), QStringList{QStringLiteral("帮助")});
    }

    void aSecondStartHandsTheTitleOver() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"封面", "第一章", "第二章", "第二章"});
        app::SingleInstance instance;
        const QString key = QStringLiteral("test-key-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(instance.listen(key));
        connect(&instance, &app::SingleInstance::messageReceived, f.window.get(),
                &app::MainWindow::showDirectoryTitled);
        f.window->book().tree().current = 0;

        QVERIFY(app::SingleInstance::handOff(
            key, QString::fromStdString(settings::handOffMessage("第二章"))));
        QTRY_COMPARE(f.window->book().tree().current, 2L);  // the first of the two
        // The root's title shows nothing.
        QVERIFY(app::SingleInstance::handOff(
            key, QString::fromStdString(settings::handOffMessage("封面"))));
        QTest::qWait(200);
        QCOMPARE(f.window->book().tree().current, 2L);

        // A sender whose message never ends its line is cut off.
        int received = 0;
        connect(&instance, &app::SingleInstance::messageReceived, [&] { ++received; });
        QLocalSocket endless;
        endless.connectToServer(app::instanceSocketName(key));
        QVERIFY(endless.waitForConnected(1000));
        const QByteArray block(64 << 10, 'x');
        for (int i = 0; i < 64 && endless.state() == QLocalSocket::ConnectedState; ++i) {
            endless.write(block);
            endless.waitForBytesWritten(100);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(endless.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received, 0);
    }

    void closingAChangedBookAsksAndCancelKeepsIt() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"一"});
        f.answer = Answer::Cancel;
        QVERIFY(!f.window->canClose());
        QCOMPARE(f.window->prompter().shown.last(),
                 QStringLiteral("文件\"无标题\"已修改，是否保存?"));
        QCOMPARE(f.names(), QStringList{QStringLiteral("一")});
        QVERIFY(!f.window->mayEndSession());  // the desktop session may not end either
        f.answer = Answer::No;
        QVERIFY(f.window->canClose());
    }

    void editSaveAndReopenShowTheSameTree() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲", "乙", "丙"});
        auto& tc = f.window->treeControl();
        tc.move(2, 0, tree::AttachMode::AddChild);  // 丙 under 甲
        const auto path = f.file("book.qzd");
        QVERIFY(f.saveAndClose(path));

        Fixture g;
        QVERIFY(g.startWith(path));
        QCOMPARE(g.names(),
                 (QStringList{QStringLiteral("甲"), QStringLiteral("丙"), QStringLiteral("乙")}));
        QCOMPARE(g.window->book().tree().main[1].depth, 1);
        QCOMPARE(g.window->treeView().model()->rowCount(), 2);
        QVERIFY(g.window->windowTitle().endsWith(QString::fromStdString(path.string())));
    }

    // The save runs on a worker thread: its messages still reach the user
    // through the prompter on the GUI thread, and the panel goes away.
    void savingInTheBackgroundTellsTheUserOnTheGuiThread() {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"甲", "乙"});
        const auto path = f.file("book.qzd");
        QVERIFY(f.window->book().save(path, store::SaveMode::Save).ok());
        QVERIFY(f.window->files().save());
        f.window->book().setDataError(true);
        f.window->prompter().shown.clear();
        QVERIFY(!f.window->files().save());
        QCOMPARE(f.window->prompter().shown,
                 QStringList{QString::fromUtf8(store::msg::kDataErrorSave)});
        QVERIFY(f.window->menuBar()->isEnabled());
        f.window->book().setDataError(false);
        QVERIFY(f.window->files().save());
        QVERIFY(f.window->canClose());
    }
};

void MainWindowTest::propertiesKeepALinkThroughOk() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"链接"});
    auto& book = f.window->book();
    tree::PropertiesEditor props(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                 book.state(), book);
    book.tree().current = 0;
    QVERIFY(props.applyOther({.webAddress = "http://example.org/a"}).ok());
    const auto lks = book.tree().main[0].record.lks();

    app::PropertiesDialog dialog(book, props, f.window->treeControl().icons(), 0,
                                 f.window->prompter());
    auto* address = dialog.findChild<QLineEdit*>(QStringLiteral("webAddress"));
    QVERIFY(address);
    QCOMPARE(address->text(), QStringLiteral("http://example.org/a"));
    // 确定 of "其它设置" with nothing changed.
    auto* tabs = dialog.findChild<QTabWidget*>();
    QWidget* other = tabs->widget(4);
    QCOMPARE(tabs->tabText(4), QStringLiteral("其它设置"));
    other->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    QCOMPARE(book.tree().main[0].record.linkType(), 2);
    QCOMPARE(book.tree().main[0].record.lks(), lks);
    QCOMPARE(book.readLinkText(0).value(), std::string("http://example.org/a"));
}

// A typed address with a character GBK lacks was cut there and stored.
void MainWindowTest::aLinkGbkCannotHoldIsRefusedNotCut() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"链接"});
    auto& book = f.window->book();
    tree::PropertiesEditor props(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                 book.state(), book);
    book.tree().current = 0;
    QVERIFY(props.applyOther({.webAddress = "http://example.org/a"}).ok());
    app::PropertiesDialog dialog(book, props, f.window->treeControl().icons(), 0,
                                 f.window->prompter());
    dialog.findChild<QLineEdit*>(QStringLiteral("webAddress"))
        ->setText(QStringLiteral("http://example.org/b\U0001F600c"));
    dialog.findChild<QTabWidget*>()
        ->widget(4)
        ->findChild<QPushButton*>(QStringLiteral("ok"))
        ->click();
    QCOMPARE(book.readLinkText(0).value(), std::string("http://example.org/a"));
    QVERIFY(!f.window->prompter().shown.isEmpty());
    QVERIFY(f.window->prompter().shown.last().contains(QStringLiteral("\U0001F600")));
}

void MainWindowTest::namesGbkCannotHoldAreRefused() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"原名"});
    auto& model = f.window->treeControl().mainModel();
    QVERIFY(model.setData(model.indexForCore(0), QStringLiteral("Ab한글😀€"), Qt::EditRole));
    QCOMPARE(f.names(), QStringList{QStringLiteral("原名")});
    QVERIFY(f.window->prompter().shown.last().contains(QStringLiteral("한글😀")));
    QVERIFY(model.setData(model.indexForCore(0), QStringLiteral("Ab€"), Qt::EditRole));
    QCOMPARE(f.names(), QStringList{QStringLiteral("Ab€")});
}

void MainWindowTest::aSummaryStaysWithItsDirectory() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    auto& view = f.window->treeView();
    auto& model = f.window->treeControl().mainModel();
    view.setCurrentIndex(model.indexForCore(0));
    auto* summary = f.window->findChild<QPlainTextEdit*>();
    QVERIFY(summary);
    summary->setPlainText(QStringLiteral("甲的摘要"));
    view.setCurrentIndex(model.indexForCore(1));  // the selection moves on
    QCOMPARE(summary->toPlainText(), QString());
    view.setCurrentIndex(model.indexForCore(0));
    QCOMPARE(summary->toPlainText(), QStringLiteral("甲的摘要"));
    QCOMPARE(f.window->book().readSummary(0).value(), gbk("甲的摘要"));
}

void MainWindowTest::theLocationShowsNamesAsPlainText() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"<b>粗体</b>"});
    auto* location = f.window->findChild<QLabel*>();
    for (auto* l : f.window->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("当前位置："))) location = l;
    QCOMPARE(location->textFormat(), Qt::PlainText);
    QVERIFY(location->toolTip().contains(QStringLiteral("<b>粗体</b>")));
    // A very long name does not widen the window.
    f.window->show();
    const int width = f.window->width();
    f.addDirectories({std::string(600, 'x').c_str()});
    QCOMPARE(f.window->width(), width);
}

void MainWindowTest::closingAReadingModeBookChangesNothing() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    const auto path = f.file("read.qzd");
    f.window->book().header().setOpenMode(store::OpenMode::ReadOnly);
    QVERIFY(f.saveAndClose(path));
    const auto before = readAll(path);

    Fixture g;
    QVERIFY(g.startWith(path));
    QVERIFY(g.window->book().readingMode());
    QVERIFY(g.show(1));
    // Its Pages only show: no tool row, nothing to store.
    auto& editor = g.window->pageDisplay().text().richEditor();
    QVERIFY(!editor.editable());
    QVERIFY(!g.window->pageEdits().storeEdits());
    QVERIFY(g.window->canClose());
    g.window->book().close();
    QCOMPARE(readAll(path), before);
}

void MainWindowTest::aSecondStartFindsTheInstanceByTheFile() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"封面", "第一章", "第二章"});
    const auto path = f.file("held.qzd");
    QVERIFY(f.window->book().save(path, store::SaveMode::Save).ok());
    app::SingleInstance instance;
    QVERIFY(instance.listen(QString::fromStdString(settings::bookInstanceKey(path))));
    connect(&instance, &app::SingleInstance::messageReceived, f.window.get(),
            &app::MainWindow::showDirectoryTitled);

    // Started again with another spelling of the same file.
    std::filesystem::create_directory(f.file("sub"));
    const QString before = QDir::currentPath();
    QDir::setCurrent(f.home.path());
    const auto request = settings::requestFromArguments({"./sub/../held.qzd", "第二章"});
    const auto keys = settings::instanceKeys(request, "/usr/bin/qzdoc");
    QDir::setCurrent(before);
    QVERIFY(keys.seek);
    QVERIFY(app::SingleInstance::handOff(
        QString::fromStdString(*keys.seek),
        QString::fromStdString(settings::handOffMessage(request.titleArgument))));
    QTRY_COMPARE(f.window->book().tree().current, 2L);

    // Folders and files that are no Book end the start with a message.
    for (const char* name : {"sub", "not-a-book.qzd"}) {
        if (std::string(name) != "sub") std::ofstream(f.file(name)) << "plain text";
        Fixture g;
        QVERIFY(!g.window->startUp(settings::requestFromArguments({f.file(name).string()})));
        QCOMPARE(g.window->prompter().shown.value(0), QString::fromUtf8(store::msg::kBadFormat));
    }
}

void MainWindowTest::openingABackupRenamesOnlyOnceTheBookIsGivenUp() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"备份"});
    const auto backup = f.file("old.bak1");
    QVERIFY(f.window->book().save(f.file("old.qzd"), store::SaveMode::Save).ok());
    QVERIFY(f.window->canClose());
    f.window->files().newBook();
    std::filesystem::rename(f.file("old.qzd"), backup);

    f.addDirectories({"未保存"});  // a changed Book: its save question comes first
    f.answer = Answer::Cancel;
    QVERIFY(!f.window->files().openChosen(backup));
    QVERIFY(std::filesystem::exists(backup));
    QVERIFY(!std::filesystem::exists(f.file("old.qzd")));
    QCOMPARE(f.names(), QStringList{QStringLiteral("未保存")});

    f.answer = Answer::No;
    QVERIFY(f.window->files().openChosen(backup));
    QVERIFY(!std::filesystem::exists(backup));
    QCOMPARE(f.names(), QStringList{QStringLiteral("备份")});
}

// The smallest PDF pdfium opens: one empty page.
std::string tinyPdf() {
    std::string body = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& text) {
        offsets.push_back(body.size());
        body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    const std::size_t xref = body.size();
    body += "xref\n0 4\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        body += line;
    }
    body += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return body;
}

void MainWindowTest::eachKindOfPageIsShownByItsView() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& display = f.window->pageDisplay();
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
    f.addDirectories({"图", "PDF", "文本", "章", "图纸"});
    for (std::size_t i = 0; i < 5; ++i)
        QVERIFY(f.window->book().storePageFile(i, f.file(files[i])).ok());
    f.window->book().tree().main[0].record.setPicturesAsWebPage(0);  // in the picture view

    QVERIFY(f.show(0));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.picture()));
    QCOMPARE(display.picture().image().size(), QSize(40, 30));
    QVERIFY(f.show(1));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.pdf()));
    QCOMPARE(display.pdf().document().pageCount(), 1);
    QVERIFY(f.show(2));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.text()));
    // The PDF written for the Page before is gone with it.
    for (const auto& e : std::filesystem::directory_iterator(f.window->book().session().folder()))
        QVERIFY2(e.path().extension() != ".pdf", e.path().c_str());
    QCOMPARE(display.text().editor()->toPlainText(),
             QStringLiteral("这是UTF-8的文本文件，没有字节顺序标记。"));
    QVERIFY(f.show(3));
    QCOMPARE(display.text().editor()->toPlainText().trimmed(), QStringLiteral("Chapter"));
    // Nothing here opens a drawing: the message says so.
    QVERIFY(f.show(4));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.message()));
    QVERIFY(display.message().text().startsWith(QStringLiteral("本机没有能打开该文件的程序")));
}

void MainWindowTest::aStalePageIsNeverShown() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& display = f.window->pageDisplay();
    std::ofstream(f.file("a.pdf"), std::ios::binary) << tinyPdf();
    f.addDirectories({"PDF", "文本"});
    QVERIFY(f.window->book().storePageFile(0, f.file("a.pdf")).ok());
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    auto& model = f.window->treeControl().mainModel();
    f.window->treeView().setCurrentIndex(model.indexForCore(0));  // written on a worker...
    f.window->treeView().setCurrentIndex(model.indexForCore(1));  // ...and left at once
    QTest::qWait(300);
    for (const auto& call : shown) QCOMPARE(call.at(0).toLongLong(), 1LL);
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.text()));
}

void MainWindowTest::webPagesShowAndTheirOwnLinksAreCaught() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();  // the link is clicked
    auto& display = f.window->pageDisplay();
    std::ofstream(f.file("page.htm"), std::ios::binary)
        << "<html><body><p>网页内容</p><a id='go' href='http:ml-2'>第二</a></body></html>";
    f.addDirectories({"网页"});
    QVERIFY(f.window->book().storePageFile(0, f.file("page.htm")).ok());

    auto& web = display.web();
    QSignalSpy loaded(web.view(), &QWebEngineView::loadFinished);
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    f.window->showCurrent();  // the Page stored after the Directory was shown
    QVERIFY2(shown.count() > 0 || shown.wait(5000), qPrintable(display.message().text()));
    QVERIFY2(display.current() == static_cast<app::PageView*>(&web),
             qPrintable(display.message().text()));
    QVERIFY(loaded.wait(15000));
    QString text;
    web.page()->toPlainText([&](const QString& t) { text = t; });
    QTRY_VERIFY_WITH_TIMEOUT(text.contains(QStringLiteral("网页内容")), 5000);

    // A link of the program's own form goes to the program, not the browser.
    std::optional<pages::Navigation> asked;
    web.page()->linkAsked = [&](const pages::Navigation& n) {
        asked = n;
        return true;
    };
    QVERIFY(test::clickElement(*web.view(), QStringLiteral("go")));
    QTRY_VERIFY_WITH_TIMEOUT(asked.has_value(), 5000);
    QCOMPARE(asked->action, pages::Navigation::Action::GoToDirectory);
    QCOMPARE(asked->target, std::string("2"));
}

void MainWindowTest::officePagesShowAsPdfAndAreConvertedOnce() {
    if (!platform::officeConverterAvailable()) QSKIP("LibreOffice is not installed");
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& display = f.window->pageDisplay();
    // A Word document, made here by LibreOffice itself from a web page.
    std::ofstream(f.file("doc.html"), std::ios::binary)
        << "<html><body><h1>文档</h1><p>Office page</p></body></html>";
    QProcess make;
    make.start(QStringLiteral("soffice"),
               {QStringLiteral("--headless"),
                QStringLiteral("-env:UserInstallation=") +
                    QUrl::fromLocalFile(f.home.path() + QStringLiteral("/lo")).toString(),
                QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"),
                QStringLiteral("--outdir"), f.home.path(),
                QString::fromStdString(f.file("doc.html").string())});
    QVERIFY(make.waitForFinished(120000));
    QVERIFY(std::filesystem::exists(f.file("doc.docx")));
    f.addDirectories({"文档", "文本"});
    QVERIFY(f.window->book().storePageFile(0, f.file("doc.docx")).ok());
    QCOMPARE(int(f.window->book().tree().main[0].record.istxt()), 42);

    auto& model = f.window->treeControl().mainModel();
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    f.window->treeView().setCurrentIndex(model.indexForCore(0));
    QVERIFY(shown.count() > 0 || shown.wait(120000));
    QVERIFY2(display.current() == static_cast<app::PageView*>(&display.pdf()),
             qPrintable(display.message().text()));
    QVERIFY(display.pdf().document().pageCount() >= 1);

    // Shown again: the PDF made the first time, at once.
    f.window->treeView().setCurrentIndex(model.indexForCore(1));
    shown.clear();
    f.window->treeView().setCurrentIndex(model.indexForCore(0));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.pdf()));
}

// The demo Book's samples, one Page of each kind, each in the view of its
// kind (Office ones only where LibreOffice is installed).
void MainWindowTest::theSamplesShowInTheirViews() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& display = f.window->pageDisplay();
    display.openOutside = [](const std::filesystem::path&) { return false; };
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    const bool office = platform::officeConverterAvailable();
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
    tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                            book.state());
    for (std::size_t i = 0; i < names.size(); ++i) {
        QVERIFY(editor.addtreeml(tree::AddMode::After, {.name = names[i]}).ok());
        QVERIFY(book.storePageFile(i, samples / names[i]).ok());
    }
    f.window->treeControl().showBook();
    auto& model = f.window->treeControl().mainModel();
    for (std::size_t i = 0; i < names.size(); ++i) {
        QSignalSpy shown(&display, &app::PageDisplay::shown);
        f.window->treeView().setCurrentIndex(model.indexForCore(static_cast<long>(i)));
        QVERIFY2(shown.count() > 0 || shown.wait(120000), names[i].c_str());
        QVERIFY2(display.current() == cases[i].view,
                 qPrintable(QString::fromStdString(names[i]) + ": " + display.message().text()));
    }
}

// GIF pictures, and pictures the Directory shows as a web page, are shown
// by the browser through a wrapper page, removed with the Page; a TIFF
// file of two pages turns them.
void MainWindowTest::picturesGoThroughTheirWrapperOrTurnPages() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    auto& display = f.window->pageDisplay();
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    f.addDirectories({"动画", "扫描", "封面"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(0, samples / "动画.gif").ok());
    QVERIFY(book.storePageFile(1, samples / "扫描.tif").ok());
    QVERIFY(book.storePageFile(2, samples / "封面.png").ok());
    book.tree().main[2].record.setPicturesAsWebPage(1);
    const auto work = book.session().folder();
    auto wrappers = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& e : std::filesystem::directory_iterator(work))
            if (e.path().filename().string().starts_with("findhtmtmp")) found.push_back(e.path());
        return found;
    };
    QVERIFY(f.show(0));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    const auto gif = wrappers();
    QCOMPARE(gif.size(), std::size_t(1));
    const auto page = text::readWholeFile(gif[0]);
    QVERIFY(page && page->find("<title>qzwspicture</title>") != std::string::npos);
    QVERIFY(page->find("src=\"pic10.gif\"") != std::string::npos);

    QVERIFY(f.show(1));
    QVERIFY(wrappers().empty());  // gone with its Page
    auto& picture = display.picture();
    QCOMPARE(display.current(), static_cast<app::PageView*>(&picture));
    QCOMPARE(picture.pageCount(), 2);
    const QImage first = picture.image();
    QVERIFY(picture.turnTo(1));
    QCOMPARE(picture.currentPage(), 1);
    QVERIFY(picture.image() != first);
    QVERIFY(!picture.turnTo(2));
    QCOMPARE(picture.currentPage(), 1);

    QVERIFY(f.show(2));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    QCOMPARE(wrappers().size(), std::size_t(1));
}

void MainWindowTest::aPdfPageShowsItsOutlineAndInReadingModeAWatermark() {
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"说明书", "空"});
    QVERIFY(f.window->book().storePageFile(0, samples / "说明书.pdf").ok());
    f.window->book().tree().main[0].record.setPdfOutline(1);
    auto& display = f.window->pageDisplay();
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    f.window->treeView().setCurrentIndex(f.window->treeControl().mainModel().indexForCore(0));
    QVERIFY(shown.count() > 0 || shown.wait(10000));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.pdf()));
    QVERIFY(display.pdf().outline()->isVisibleTo(display.pdf().widget()));
    QCOMPARE(display.pdf().outline()->model()->rowCount(), 2);
    QVERIFY(display.pdf().watermark().isEmpty());  // an author sees the pages as they are

    const auto path = f.file("read.qzd");
    f.window->book().header().setOpenMode(store::OpenMode::ReadOnly);
    QVERIFY(f.saveAndClose(path));
    Fixture g;
    QVERIFY(g.startWith(path));
    QVERIFY(!g.window->pageDisplay().pdf().watermark().isEmpty());
    // The watermark is drawn over the pages.
    auto& pdf = g.window->pageDisplay().pdf();
    g.window->treeView().setCurrentIndex(g.window->treeControl().mainModel().indexForCore(1));
    QSignalSpy again(&g.window->pageDisplay(), &app::PageDisplay::shown);
    g.window->treeView().setCurrentIndex(g.window->treeControl().mainModel().indexForCore(0));
    QVERIFY(again.count() > 0 || again.wait(10000));
    pdf.widget()->resize(400, 300);
    const QImage marked = pdf.widget()->grab().toImage();
    pdf.setWatermark({});
    QVERIFY(pdf.widget()->grab().toImage() != marked);
}

// In reading mode a web Page gets the transition; a linked page is
// dressed in a copy and its own file is never changed.
void MainWindowTest::readingModeDressesWebPagesWithoutChangingLinkedFiles() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    const auto linked = f.file("outside.htm");
    const std::string original = "<html><body><p>outside</p></body></html>";
    std::ofstream(linked, std::ios::binary) << original;
    f.addDirectories({"外部", "空"});
    auto& book = f.window->book();
    book.tree().current = 0;
    tree::PropertiesEditor props(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                 book.state(), book);
    tree::OtherTab tab;
    tab.linkFile = linked.string();
    QVERIFY(props.applyOther(tab).ok());
    QCOMPARE(int(book.tree().main[0].record.linkType()), 1);
    book.tree().current = 1;
    book.tree().main[0].record.setIstxt(10);
    auto& display = f.window->pageDisplay();
    pages::PageLook look;
    look.readingMode = true;
    look.effectSwitch = 2;  // web pages
    look.effectNumber = 7;
    display.setLook(look);
    QSignalSpy shown(&display, &app::PageDisplay::shown);
    f.window->treeView().setCurrentIndex(f.window->treeControl().mainModel().indexForCore(0));
    QVERIFY(shown.count() > 0 || shown.wait(10000));
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    QCOMPARE(*text::readWholeFile(linked), original);
    // What the browser was given: a copy in the work folder, with the effect.
    bool dressed = false;
    for (const auto& e : std::filesystem::directory_iterator(f.window->book().session().folder()))
        if (e.path().filename().string().starts_with("findhtmtmp")) {
            const auto copy = text::readWholeFile(e.path());
            dressed = copy && copy->find("Transition=\"7\"") != std::string::npos &&
                      copy->find("<base href=\"file://") == 0;
        }
    QVERIFY(dressed);
    // The copy may load what lies beside the linked page, as the page could.
    QVERIFY(display.web().page()->mayRead(QUrl::fromLocalFile(
        QString::fromStdString((linked.parent_path() / "picture.png").string()))));
}

void MainWindowTest::anArchivePageIsExportedWhereTheUserChooses() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    const std::string bytes = "Rar!\x1a\x07\x00 not really an archive";
    std::ofstream(f.file("资料.rar"), std::ios::binary) << bytes;
    f.addDirectories({"资料", "空"});
    QVERIFY(f.window->book().storePageFile(0, f.file("资料.rar")).ok());
    QCOMPARE(int(f.window->book().tree().main[0].record.istxt()), 8);
    auto& display = f.window->pageDisplay();
    QString proposed;
    std::filesystem::path answer;
    display.chooseExportFile = [&](const QString& name) {
        proposed = name;
        return answer;
    };
    // Cancelled: nothing is written, the Page area says why nothing shows.
    QVERIFY(f.showAgain(0, 1));
    QCOMPARE(proposed, QStringLiteral("资料"));
    QVERIFY(display.message().text().startsWith(QStringLiteral("压缩文件不能直接显示")));
    // Chosen without the extension: ".rar" is added.
    answer = f.file("导出");
    QVERIFY(f.showAgain(0, 1));
    QCOMPARE(text::readWholeFile(f.file("导出.rar")), std::optional<std::string>(bytes));
    QVERIFY(display.message().text().startsWith(QStringLiteral("已导出到")));
}

// An executable Page starts its program; shown again while the program
// runs, the program is brought forward, not started a second time.
void MainWindowTest::aProgramPageRunsOnceWhileItRuns() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    std::filesystem::copy_file(QZ_WAITER, f.file("工具.exe"));
    f.addDirectories({"工具", "空"});
    QVERIFY(f.window->book().storePageFile(0, f.file("工具.exe")).ok());
    QCOMPARE(int(f.window->book().tree().main[0].record.istxt()), 6);
    auto& display = f.window->pageDisplay();
    QVERIFY(f.showAgain(0, 1));
    QVERIFY2(display.message().text().startsWith(QStringLiteral("已运行程序")),
             qPrintable(display.message().text()));
    QVERIFY(f.showAgain(0, 1));
    QVERIFY2(display.message().text().startsWith(QStringLiteral("程序正在运行")),
             qPrintable(display.message().text()));
}

// What every view offers the find, zoom and print commands.
void MainWindowTest::viewsFindZoomAndPrint() {
    QTemporaryDir dir;
    const std::filesystem::path samples = QZ_SAMPLES_DIR;
    auto printed = [&](app::PageView& view, const char* name) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QString::fromLatin1(name)));
        return view.print(printer) && QFileInfo(printer.outputFileName()).size() > 0;
    };
    QWidget window;
    window.resize(600, 400);

    app::TextPageView text(&window);
    app::ShownPage rich;
    rich.plan.surface = pages::Surface::RichText;
    rich.bytes = "{\\rtf1\\ansi alpha beta\\par gamma\\par}";
    QString why;
    QVERIFY(text.show(rich, why));
    QVERIFY(text.find(QStringLiteral("gamma"), false));
    QCOMPARE(text.editor()->textCursor().selectedText(), QStringLiteral("gamma"));
    QVERIFY(text.find(QStringLiteral("beta"), true));
    QVERIFY(!text.find(QStringLiteral("delta"), false));
    const qreal size = text.editor()->font().pointSizeF();
    QVERIFY(text.zoom(2));
    QVERIFY(text.editor()->font().pointSizeF() > size);
    QVERIFY(printed(text, "text.pdf"));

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
    QCOMPARE(pdf.currentPage(), 1);
    QVERIFY(pdf.find(QStringLiteral("使用说明"), true));
    QCOMPARE(pdf.currentPage(), 0);
    QVERIFY(!pdf.find(QStringLiteral("没有这句话"), false));
    QVERIFY(pdf.zoom(1));
    QVERIFY(printed(pdf, "pdf.pdf"));

    app::PicturePageView picture(&window);
    QVERIFY(picture.show(sample(pages::Surface::Picture, "扫描.tif"), why));
    const int before = picture.shownSize().width();
    QVERIFY(picture.zoom(2));
    QVERIFY(picture.shownSize().width() > before);
    QVERIFY(printed(picture, "picture.pdf"));
    QVERIFY(!picture.find(QStringLiteral("x"), false));  // pictures hold no text
}

void MainWindowTest::aRichTextPageIsPouredIntoTheTemplateInReadingMode() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    std::ofstream(f.file("章.rtf"), std::ios::binary) << "{\\rtf1\\ansi one\\par two\\par}";
    f.addDirectories({"第一章", "空"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(0, f.file("章.rtf")).ok());
    book.tree().main[0].record.setTemplateFlag(1);
    const auto work = book.session().folder();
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
    const auto poured = text::readWholeFile(work / "txthtml0.htm");
    QVERIFY(poured);
    QCOMPARE(*poured, text::utf8ToGbk("<html><title>第一章</title><body><td><p class=x>"
                                      "<p class=x>one</p><p class=x>two</p><p class=x></p>"
                                      "</body></html>")
                          .text);
}

// In a Page whose Directory opens its links outside (lks -1), a link to a
// file that exists (also under "qzdata" beside the Book) is not followed
// by the browser; other Pages' links are.
void MainWindowTest::linksOfAPageMarkedToOpenOutsideGoToTheDesktop() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"网页"});
    auto& t = f.window->book().tree();
    t.current = 0;
    // Of a type no desktop program takes: the test starts nothing.
    const auto file = f.file("table.qzunknown");
    std::ofstream(file) << "a,b\n";
    auto& links = f.window->pageLinks();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    QVERIFY(!links.openOutside(url));  // links of this Page stay in the browser
    t.main[0].record.setLks(-1);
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

void MainWindowTest::theAttachmentPanelImportsOpensAndStoresBack() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& panel = f.window->attachmentPanel();
    QVERIFY(panel.isVisibleTo(f.window.get()));  // an author may add some
    std::ofstream(f.file("notes.txt")) << "notes";
    std::ofstream(f.file("data.bin")) << "data v1";
    panel.importFiles({f.file("notes.txt"), f.file("data.bin")});
    QCOMPARE(panel.model().rowCount(), 2);
    QCOMPARE(panel.model().item(0, 0)->text(), QStringLiteral("data.bin"));
    QCOMPARE(panel.model().item(1, 3)->text(), QStringLiteral("2"));
    QVERIFY(!panel.model().item(1, 2)->text().isEmpty());  // its type, from the desktop

    // A text file opens in the Page area, from a copy in the session folder.
    std::filesystem::path shown;
    panel.showInPage = [&](const std::filesystem::path& p) {
        shown = p;
        return true;
    };
    std::filesystem::path outside;
    panel.openOutside = [&](const std::filesystem::path& p) {
        outside = p;
        return true;
    };
    panel.open(1);
    QCOMPARE(shown.parent_path(), f.window->book().session().folder());
    QCOMPARE(*text::readWholeFile(shown), std::string("notes"));
    // Another goes to the desktop's program; edited there, it is stored again.
    panel.storeOutsideEdits = true;
    panel.open(0);
    QVERIFY(!outside.empty());
    std::ofstream(outside) << "data v2, edited";
    std::filesystem::last_write_time(
        outside, std::filesystem::last_write_time(outside) + std::chrono::seconds(5));
    panel.checkOutsideEdit();
    panel.select(0);
    std::filesystem::path savedAs = f.file("saved.bin");
    panel.chooseSaveFile = [&](const QString& name, const QString&) {
        return name == QStringLiteral("data.bin") ? savedAs : std::filesystem::path();
    };
    panel.saveSelectedAs();
    QCOMPARE(*text::readWholeFile(savedAs), std::string("data v2, edited"));

    // Deleting asks first.
    f.answer = Answer::Yes;
    panel.select(0);
    panel.deleteSelected();
    QCOMPARE(panel.model().rowCount(), 1);
    QCOMPARE(panel.model().item(0, 3)->text(), QStringLiteral("1"));  // renumbered

    // The other Directory has none.
    QVERIFY(f.show(1));
    QCOMPARE(panel.model().rowCount(), 0);

    // "选项": large icons, kept in the Book's settings.
    QPushButton* options = nullptr;
    for (auto* b : panel.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("选项")) options = b;
    QVERIFY(options && options->menu());
    options->menu()->actions().at(0)->trigger();
    QCOMPARE(panel.viewStyle(), app::AttachmentPanel::ViewStyle::LargeIcons);
    QCOMPARE(int(f.window->book().settings().attachmentView()), 1);
}

void MainWindowTest::passwordsGuardTheBookAndItsDirectories() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"公开", "秘密", "子"});
    auto& t = f.window->book().tree();
    f.window->treeControl().move(2, 1, tree::AttachMode::AddChild);  // 子 under 秘密
    tree::DirectoryPasswordChange change;
    change.newUtf8 = change.confirmUtf8 = "芝麻";
    change.subtree = true;
    QVERIFY(tree::setDirectoryPassword(t, 1, change, f.window->prompter(), f.window->book().state())
                .ok());
    QVERIFY(f.window->book().changePassword(store::BookPassword::Open, "", "开门", "开门").ok());
    const auto path = f.file("locked.qzd");
    QVERIFY(f.saveAndClose(path));

    Fixture g;
    QVERIFY(g.window->startUp({}));
    g.window->prompter().passwords = QStringList{QStringLiteral("错"), QStringLiteral("开门")};
    QVERIFY(g.window->files().open(path));
    QVERIFY(g.window->prompter().shown.contains(QStringLiteral("密码错误")));
    // The guarded Directory and its sub-Directory ask; given up, the
    // selection goes back.
    g.window->treeView().setCurrentIndex(g.window->treeControl().mainModel().indexForCore(0));
    QCOMPARE(g.window->book().tree().current, 0L);
    g.window->prompter().passwords = QStringList{};
    g.window->treeView().setCurrentIndex(g.window->treeControl().mainModel().indexForCore(2));
    QCOMPARE(g.window->book().tree().current, 0L);
    g.window->prompter().passwords = QStringList{QStringLiteral("芝麻")};
    QVERIFY(g.show(2));
    QCOMPARE(g.window->book().tree().current, 2L);

    // Without the open password the Book stays closed.
    QVERIFY(g.saveAndClose(f.file("again.qzd")));
    Fixture h;
    QVERIFY(h.window->startUp({}));
    h.window->prompter().passwords = QStringList{};
    QVERIFY(!h.window->files().open(path));
    QVERIFY(h.window->book().tree().main.empty());
}

// "生成exe文件": the running program with the Book behind it, through the
// generate panel; "目录另存为EXE" for one Directory's sub-tree.
void MainWindowTest::aReaderBuildCarriesTheBook() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    auto& builds = f.window->readerBuilds();
    QString target = QString::fromStdString(f.file("reader.bin").string());
    builds.chooseTarget = [&](const QString&, const QString&) { return target; };
    builds.openPanel();
    QVERIFY(builds.panel().isVisible());
    QVERIFY(builds.panel().browseMode());
    QVERIFY(builds.generate());
    QVERIFY(!builds.panel().isVisible());
    const auto built = f.file("reader.exe");  // the extension the build gets
    QVERIFY(std::filesystem::exists(built));
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("成功生成EXE文件!!!"));
    auto embedded = store::findEmbeddedBook(built, store::EmbeddedKind::ReaderBook);
    QVERIFY(embedded);
    const auto program = QFileInfo(QCoreApplication::applicationFilePath()).size();
    QVERIFY(embedded->start > std::uint64_t(program));  // the program and its build information
    QCOMPARE(QString::fromStdString(store::readBuildInfo(built)->value("OriginalFilename")),
             QStringLiteral("reader.exe"));
    // The author's Book stays editable.
    QVERIFY(!f.window->book().readingMode());
    Fixture g;
    QVERIFY(g.startWith(built));
    QCOMPARE(g.names(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    QVERIFY(g.window->book().readingMode());

    // Page turning needs five Directories to turn through (pictures here,
    // too small to count).
    for (std::size_t i = 0; i < 2; ++i) {
        f.window->book().tree().node(i)->record.setIstxt(11);
        f.window->book().tree().node(i)->record.setFlen(10);
    }
    builds.openPanel();
    builds.panel().setPageTurning(true);
    QVERIFY(builds.panel().browseMode());
    QVERIFY(!builds.generate());
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("可以翻页的图片或文本目录数太少，请再导入些图片"));

    // One Directory and what is under it.
    f.window->book().tree().current = 1;
    target = QString::fromStdString(f.file("part").string());
    QVERIFY(builds.buildDirectory());
    Fixture h;
    QVERIFY(h.startWith(f.file("part.exe")));
    QCOMPARE(h.names(), QStringList{QStringLiteral("乙")});

    // Over the program itself: a copy of the Book when the user agrees.
    builds.panel().setPageTurning(false);
    target = QCoreApplication::applicationFilePath();
    f.answer = Answer::Yes;
    QVERIFY(!builds.generate());
    const QString copy =
        QFileInfo(target).path() + "/" + QFileInfo(target).completeBaseName() + ".qzd";
    QVERIFY(QFileInfo::exists(copy));
    QCOMPARE(QString::fromStdString(f.window->book().path().string()), copy);
    QFile::remove(copy);
}

// In a reader the generate panel asks for the edit password; a Chinese one
// is compared as the Book stores it.
void MainWindowTest::aReaderChecksItsEditPasswordAsStored() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲"});
    QVERIFY(f.window->book().changePassword(store::BookPassword::Edit, "", "编辑", "编辑").ok());
    auto& builds = f.window->readerBuilds();
    const QString target = QString::fromStdString(f.file("reader.bin").string());
    builds.chooseTarget = [&](const QString&, const QString&) { return target; };
    builds.openPanel();
    QVERIFY(builds.generate());

    Fixture g;
    QVERIFY(g.startWith(f.file("reader.exe")));
    QVERIFY(g.window->book().readingMode());
    auto& again = g.window->readerBuilds();
    g.window->prompter().passwords = QStringList{QStringLiteral("编")};
    again.openPanel();
    QVERIFY(!again.panel().isVisible());
    QCOMPARE(g.window->prompter().shown.last(), QStringLiteral("密码错误"));
    g.window->prompter().passwords = QStringList{QStringLiteral("编辑")};
    again.openPanel();
    QVERIFY(again.panel().isVisible());
}

// "设置" in the generate panel: an icon file of several images offers the
// image number; the chosen image goes into the builds.
void MainWindowTest::aReaderBuildTakesTheChosenIcon() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲"});
    // Two images of 40 and 60 bytes.
    std::vector<std::uint8_t> ico(6 + 32);
    ico[2] = 1;
    ico[4] = 2;
    for (int i = 0; i < 2; ++i) {
        ico[6 + 16 * i] = static_cast<std::uint8_t>(16 * (i + 1));
        ico[6 + 16 * i + 12] = static_cast<std::uint8_t>(ico.size());
        ico.insert(ico.end(), 40 + 20 * i, static_cast<std::uint8_t>('a' + i));
    }
    const auto source = f.file("icons.ico");
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
    auto& builds = f.window->readerBuilds();
    builds.chooseIconFile = [&](const QString&) { return QString::fromStdString(source.string()); };
    builds.openPanel();
    builds.chooseIcon();
    const auto chosen = f.window->paths().settingsFolder / "exesofticon.ico";
    QCOMPARE(std::filesystem::file_size(chosen), std::uintmax_t(22 + 40));
    auto* number = builds.panel().findChild<QSpinBox*>();
    QVERIFY(number && number->isVisibleTo(&builds.panel()));
    QCOMPARE(number->maximum(), 2);
    number->setValue(2);
    QCOMPARE(std::filesystem::file_size(chosen), std::uintmax_t(22 + 60));

    builds.chooseTarget = [&](const QString&, const QString&) {
        return QString::fromStdString(f.file("iconic").string());
    };
    QVERIFY(builds.generate());
    auto info = store::readBuildInfo(f.file("iconic.exe"));
    QVERIFY(info);
    QCOMPARE(info->icon.size(), std::size_t(22 + 60));
    QCOMPARE(info->icon.back(), std::uint8_t('b'));
}

// Typing into a new Directory's Page; leaving it asks: Cancel stays, No
// drops the edit, Yes stores it; a save keeps it in the Book.
void MainWindowTest::anEditedPageIsStoredWhenLeavingIt() {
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
    QCOMPARE(tree.current, 0L);  // still on its Page
    QVERIFY(editor.changed());

    f.answer = Answer::Yes;
    QVERIFY(f.show(1));
    QCOMPARE(tree.current, 1L);
    QCOMPARE(int(tree.main[0].record.istxt()), 0);
    QVERIFY(tree.main[0].record.flen() > 0);
    QVERIFY(f.show(0));
    QCOMPARE(editor.text()->toPlainText(), QStringLiteral("hello 中文"));
    QVERIFY(editor.text()->document()->firstBlock().begin().fragment().charFormat().fontWeight() >=
            QFont::Bold);

    // No: the edit goes.
    QVERIFY(f.show(1));
    QTest::keyClicks(editor.text(), QStringLiteral("dropped"));
    f.answer = Answer::No;
    QVERIFY(f.show(0));
    QCOMPARE(tree.main[1].record.flen(), 0u);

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
    QCOMPARE(tree.main[0].record.flen(), 0u);
    QVERIFY(tree.main[2].record.flen() > 0);  // 乙, now third
    QVERIFY(f.show(1));

    // Typed, then saved without leaving: the save keeps it.
    editor.text()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.text(), QStringLiteral("!"));
    const auto path = f.file("edited.qzd");
    QVERIFY(f.window->files().saveAsPath(path));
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

// The word-wrap switch goes into the Directory's record; Annotations into
// the Book; the sum of a selection is told.
void MainWindowTest::editorCommandsReachTheBook() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    editor.setWordWrap(false);
    QCOMPARE(int(f.window->book().tree().main[0].record.musicSelectorByte()), 10);
    editor.setWordWrap(true);
    QCOMPARE(int(f.window->book().tree().main[0].record.musicSelectorByte()), 0);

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
void MainWindowTest::plainTextPagesTakeTheBooksTextFormatAndReadersTheTitleFormat() {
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
    QVERIFY(f.window->imports().importDropped(
        {f.put("in/note.txt", "first line\nsecond line"), f.put("in/other.txt", "x")}, -1,
        import::Placement::After));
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
void MainWindowTest::theWebEditorMakesADirectoryAWebPage() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& edits = f.window->pageEdits();
    auto& web = f.window->pageDisplay().web();
    QSignalSpy loaded(web.page(), &QWebEnginePage::loadFinished);
    emit f.window->pageDisplay().text().richEditor().webEditorAsked();  // "HTM"
    QVERIFY(edits.webEditing());
    QVERIFY(loaded.count() > 0 || loaded.wait(10000));
    QVERIFY(!web.edited());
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
    QVERIFY(web.edited());

    // "确认修改": the Directory is a web Page now, with what was typed.
    QVERIFY(edits.storeWebEdits());
    auto& book = f.window->book();
    QCOMPARE(int(book.tree().main[0].record.istxt()), 10);
    auto page = book.readWebMainPage(book.tree().main[0].record);
    QVERIFY(page.ok());
    const QString html = QString::fromStdString(text::gbkToUtf8Lossy(*page));
    QVERIFY2(html.contains(QStringLiteral("网页正文")), qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("&#128512;")));  // GBK has no emoji
    QVERIFY(!web.edited());

    // Typed again and left for another Directory: asked, kept on Yes.
    QVERIFY(type(QStringLiteral("第二次")));
    f.answer = Answer::Yes;
    QVERIFY(f.show(1));
    QVERIFY(!edits.webEditing());
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("目录:\"甲\"的内容已修改，是否保存?"));
    page = book.readWebMainPage(book.tree().main[0].record);
    QVERIFY(QString::fromStdString(text::gbkToUtf8Lossy(*page)).contains(QStringLiteral("第二次")));
}

QTEST_MAIN(MainWindowTest)
void MainWindowTest::filesAndFoldersAreImportedFromThePanelAndByDropping() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    const QString in = f.home.path() + "/in";
    f.put("in/b.txt", "B");
    f.put("in/a.txt", "A");
    f.put("in/folder/x.txt", "X");
    f.put("in/folder/sub/y.htm", "<title>网页</title><body>y</body>");

    // The menu entry opens the panel; chosen files become children of 甲.
    QAction* entry = nullptr;
    for (QAction* a : f.window->menuBar()->actions().first()->menu()->actions())
        if (a->text() == QStringLiteral("批量导入文件(&P)")) entry = a;
    QVERIFY(entry);
    entry->trigger();
    auto& imports = f.window->imports();
    auto& panel = imports.panel();
    QVERIFY(panel.isVisible());
    panel.placementButton(import::Placement::Child).setChecked(true);
    imports.chooseFiles = [&](const QString&, int) {
        return QStringList{in + "/b.txt", in + "/a.txt"};
    };
    QVERIFY(imports.importFiles());
    QCOMPARE(f.names(), (QStringList{"甲", "a", "b", "乙"}));
    auto& model = f.window->treeControl().mainModel();
    QCOMPARE(model.rowCount(model.indexForCore(0)), 2);
    QCOMPARE(f.window->book().tree().current, 1L);  // the first imported is shown

    // A folder goes after the current Directory's level, with its tree.
    imports.chooseFolder = [&](const QString&) { return in + "/folder"; };
    QVERIFY(imports.importFolder());
    QCOMPARE(f.names(), (QStringList{"甲", "a", "b", "folder", "sub", "网页", "x", "乙"}));
    QCOMPARE(int(f.window->book().tree().main[5].record.istxt()), 10);

    // No file type: refused with the program's message.
    for (auto* box : panel.typeBoxes()) box->setChecked(false);
    QVERIFY(!imports.importFolder());
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("至少要选择某一类型文件导入"));

    // Relative paths want a saved Book.
    panel.linkedBox().setChecked(true);
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("勾上该选项后，导入的文件没有打包，发布时外部文件要一起发布!"));
    panel.relativeBox().setChecked(true);
    QVERIFY(!panel.relativeBox().isChecked());
    QCOMPARE(f.window->prompter().shown.last(),
             QStringLiteral("请先保存文件后，才能使用相对qzd路径!"));
    panel.linkedBox().setChecked(false);

    // Dropped on 乙's label from the desktop: its children.
    auto& view = f.window->treeView();
    QVERIFY(view.mayDropFiles && view.mayDropFiles());
    emit view.filesDropped({in + "/a.txt"}, 7, tree::AttachMode::AddChild);
    QCOMPARE(f.names().last(), QStringLiteral("a"));
    QCOMPARE(f.window->book().tree().main[8].depth, 1);
    QCOMPARE(imports.lastReport().directories, std::size_t{1});
}

void MainWindowTest::webPagesFilesFromElsewhereAreAskedAboutOncePerImport() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    const QString one = f.put("in/shared/one.png", "1"), two = f.put("in/shared/two.png", "2");
    const QStringList pages{f.put("in/site/p.htm", "<img src=\"../shared/one.png\">"),
                            f.put("in/site/q.htm", "<img src=\"../shared/two.png\">")};
    for (Answer answer : {Answer::Yes, Answer::No}) {
        QStringList questions;
        f.window->prompter().script = [&](const QString& text, Buttons) {
            questions << text;
            return answer;
        };
        auto& book = f.window->book();
        const std::size_t before = book.tree().main.size();
        QVERIFY(f.window->imports().importDropped(pages, -1, import::Placement::After));
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].contains(QFileInfo(one).canonicalFilePath()));
        QVERIFY(questions[0].contains(QFileInfo(two).canonicalFilePath()));
        const std::filesystem::path out = f.file("out");
        for (std::size_t i = before; i < before + 2; ++i) {
            std::filesystem::remove_all(out);
            auto main = book.unpackWebPage(book.tree().main[i].record, out);
            QVERIFY(main.ok());
            std::ifstream in(*main, std::ios::binary);
            const std::string html{std::istreambuf_iterator<char>(in), {}};
            const bool linked = html.find("../shared/") != std::string::npos;
            QCOMPARE(linked, answer == Answer::No);
        }
    }
}

void MainWindowTest::searchListsHitsAndMarksTheKeywordInThePage() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    QVERIFY(f.window->imports().importDropped(
        {f.put("in/apple.rtf", "{\\rtf1\\ansi first line\\par the needle is here\\par}"),
         f.put("in/berry.txt", "no match"), f.put("in/cherry.htm", "<body>a needle too</body>")},
        -1, import::Placement::After));
    auto& panel = f.window->searchPanel();
    auto& searches = f.window->searches();
    f.window->leftTabs().setCurrentWidget(&panel);

    // Nothing typed.
    QVERIFY(!searches.search());
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("查找的关键词不能为空!"));

    // Names.
    panel.queryBox().setText(QStringLiteral("err"));
    QVERIFY(searches.search());
    QCOMPARE(panel.pathList().topLevelItemCount(), 2);
    QCOMPARE(panel.pathList().topLevelItem(0)->text(1), QStringLiteral("berry"));

    // Contents: hits in tree order; the first is opened with the keyword selected.
    panel.setMode(search::SearchMode::Content);
    panel.queryBox().setText(QStringLiteral("needle"));
    QSignalSpy shown(&f.window->pageDisplay(), &app::PageDisplay::shown);
    QVERIFY(searches.search());
    QCOMPARE(panel.pathList().topLevelItemCount(), 2);
    QCOMPARE(panel.pathList().topLevelItem(1)->text(1), QStringLiteral("cherry"));
    QVERIFY(shown.count() > 0 || shown.wait(10000));
    QCOMPARE(f.window->book().tree().current, 0L);
    auto* edit = f.window->pageDisplay().text().richEditor().text();
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("needle"));

    // Nothing found.
    panel.queryBox().setText(QStringLiteral("absent+needle"));
    QVERIFY(!searches.search());
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("没有找到记录"));

    // The single list and the result tree show the same hits.
    panel.queryBox().setText(QStringLiteral("needle"));
    panel.setDisplay(app::SearchPanel::Display::SingleList);
    QVERIFY(searches.search());
    QCOMPARE(panel.singleList().count(), 2);
    panel.setDisplay(app::SearchPanel::Display::Tree);
    QVERIFY(searches.search());
    QCOMPARE(panel.resultTree().topLevelItemCount(), 2);

    // A web index from the menu's command, and cleared after asking.
    QVERIFY(searches.buildIndexes(search::IndexKinds::Web, false));
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("成功生成网页文档搜索索引"));
    QVERIFY(f.window->book().tree().main[2].record.htl() > 0);
    f.answer = Answer::Ok;
    QVERIFY(searches.clearIndexes());
    QCOMPARE(f.window->book().tree().main[2].record.htl(), 0u);

    // The tree filter keeps the Directories whose names match.
    searches.filterTree(QStringLiteral("RR"));
    auto& view = f.window->treeView();
    auto& model = f.window->treeControl().mainModel();
    QVERIFY(view.isRowHidden(model.indexForCore(0).row(), QModelIndex()));
    QVERIFY(!view.isRowHidden(model.indexForCore(1).row(), QModelIndex()));
    searches.filterTree(QString());
    QVERIFY(!view.isRowHidden(model.indexForCore(0).row(), QModelIndex()));
}

#include "main_window_test.moc"
