#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDockWidget>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

#include "app/about_box.h"
#include "app/attachment_panel.h"
#include "app/bgr_colour.h"
#include "app/dialogs/password_dialog.h"
#include "app/directory_tree_view.h"
#include "app/editor/rich_text_editor.h"
#include "app/file_controller.h"
#include "app/gbk_text.h"
#include "app/import_controller.h"
#include "app/models/directory_tree_model.h"
#include "app/page_edit_controller.h"
#include "app/page_links.h"
#include "app/reader_build_controller.h"
#include "app/rtf_bridge.h"
#include "app/search_controller.h"
#include "app/search_panel.h"
#include "app/tree_controller.h"
#include "app/viewer/page_display.h"
#include "app/viewer/text_page_view.h"
#include "book/remembered_passwords.h"
#include "book/work_folder.h"
#include "format/embedded_book.h"
#include "pages/rtf/rtf_reader.h"
#include "pages/rtf/rtf_text.h"
#include "pages/text_encoding.h"
#include "platform/document_converter.h"
#include "platform/program_launcher.h"
#include "settings/old_settings.h"
#include "settings/text_format_defaults.h"
#include "settings/work_folder_list.h"
#include "text/atomic_file.h"
#include "text/ini_file.h"
#include "text/line_list.h"
#include "tree/directory_password.h"
#include "tree/location_trail.h"
#include "tree/properties.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// The editor's form of a text format as stored (GBK font name, colour with
// red in the low byte, paragraph in the rich-text control's terms).
RichTextEditor::Defaults editorFormat(const std::string& gbkFont, int size, std::uint32_t colour,
                                      int style, const std::array<int, 5>& paragraph) {
    RichTextEditor::Defaults d;
    if (!gbkFont.empty()) d.fontName = fromGbk(gbkFont);
    d.pointSize = size;
    d.colour = QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    d.style = style;
    const auto [start, offset, right, before, after] = paragraph;
    d.paragraph = {-offset, start + offset, right, before, after, 1.0};
    return d;
}

}  // namespace

MainWindow::MainWindow(AppPaths paths, QWidget* parent)
    : QMainWindow(parent), paths_(std::move(paths)) {
    setWindowTitle(programName());
    resize(1100, 760);
    prompter_ = std::make_unique<QtPrompter>(this, programName());
    errors_ = std::make_unique<ErrorReporter>(this, paths_.errorLog, programName(),
                                              QStringLiteral(QZ_VERSION));
    errors_->done = [this] { endBusy(); };
    prompter_->onProgress = [this](const QString& text) {
        if (busy_->isVisible()) {
            progress_->setText(text);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };
    recent_ = std::make_unique<settings::RecentFiles>(paths_.settingsFolder / "reopenf1.re",
                                                      paths_.settingsFolder / "qzdinipz.ini");
    // The Book's own words on its password panels.
    prompter_->passwordNotice = [this] {
        return fromGbk(pages::rtf::pagePlainText(book_->notice(), false)).trimmed();
    };
    remembered_ =
        std::make_unique<store::RememberedPasswords>(paths_.settingsFolder / "opened.lst");
    book_ = std::make_unique<store::OpenBook>(
        store::BookContext{.workRoot = paths_.workRoot,
                           .prompter = prompter_.get(),
                           .programName = programName().toStdString(),
                           .remembered = remembered_.get()});
    buildPanels();
    files_ = std::make_unique<FileController>(*this);
    readerBuilds_ = std::make_unique<ReaderBuildController>(*this);
    imports_ = std::make_unique<ImportController>(*this);
    searches_ = std::make_unique<SearchController>(*this, *searchPanel_, *treeFilter_);
    treeControl_ = std::make_unique<TreeController>(*this);
    treeControl_->passwordCheck = [this](long index) { return directoryUnlocked(index); };
    pageEdits_ = std::make_unique<PageEditController>(*this);
    treeControl_->keepEdits = [this](long) { return pageEdits_->settle() != Answer::Cancel; };
    connectEditor();
    buildMenus();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildPanels() {
    auto* splitter = new QSplitter(this);

    // Left: the four tabs, the summary box under the tree.
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftTabs_ = new QTabWidget(left);
    auto* treePage = new QWidget;
    auto* treeLayout = new QVBoxLayout(treePage);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    // The filter box over the tree (shown for reading).
    treeFilter_ = new QLineEdit(treePage);
    treeFilter_->setPlaceholderText(QStringLiteral("按回车进行搜索，清空后回车显示全部目录"));
    treeFilter_->setClearButtonEnabled(true);
    treeFilter_->setVisible(false);
    treeLayout->addWidget(treeFilter_);
    treeView_ = new DirectoryTreeView(treePage);
    treeLayout->addWidget(treeView_, 3);
    // The summary box under the tree, shown and hidden by "摘要设置" / "Z".
    summaryBox_ = new QWidget(treePage);
    auto* summaryLayout = new QVBoxLayout(summaryBox_);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summary_ = new QPlainTextEdit(summaryBox_);
    summary_->setPlaceholderText(QStringLiteral("摘要"));
    summary_->setMaximumHeight(110);
    summaryLayout->addWidget(summary_);
    auto* storeSummary = new QPushButton(QStringLiteral("确定"), summaryBox_);
    storeSummary->setToolTip(QStringLiteral("摘要设置"));
    summaryLayout->addWidget(storeSummary);
    treeLayout->addWidget(summaryBox_);
    connect(storeSummary, &QPushButton::clicked, this, [this] {
        summaryChanged_ = true;
        storeSummaryIfChanged();
    });
    connect(summary_, &QPlainTextEdit::textChanged, this, [this] {
        if (!loadingSummary_) summaryChanged_ = true;
    });
    leftTabs_->addTab(treePage, QStringLiteral("目录"));
    searchPanel_ = new SearchPanel;
    leftTabs_->addTab(searchPanel_, QStringLiteral("搜索"));
    leftTabs_->addTab(new QWidget, QStringLiteral("书签"));
    leftTabs_->addTab(new QWidget, QStringLiteral("索引"));
    leftLayout->addWidget(leftTabs_);

    // Right: the location bar, the Page area, the Attachment list.
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    location_ = new QLabel(QStringLiteral("当前位置："), right);
    // Names are shown as typed, never as markup, and a long trail is cut
    // short rather than widening the window.
    location_->setTextFormat(Qt::PlainText);
    location_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // "运行程序" before the trail, for a Directory with a program of its own.
    auto* locationRow = new QHBoxLayout;
    runButton_ = new QPushButton(QStringLiteral("运行程序"), right);
    runButton_->hide();
    connect(runButton_, &QPushButton::clicked, this, [this] {
        if (!runProgram_.empty() && !platform::startProgram(runProgram_))
            prompter_->message("不能运行程序" + runProgram_.string());
    });
    locationRow->addWidget(runButton_);
    locationRow->addWidget(location_, 1);
    rightLayout->addLayout(locationRow);
    pages_ = new PageDisplay(right);
    // Zoom for the Page shown, whatever its view.
    for (const auto& [text, tip, steps] :
         {std::tuple{"+", "放大", 1}, std::tuple{"-", "缩小", -1}}) {
        auto* button = new QToolButton(right);
        button->setText(QString::fromUtf8(text));
        button->setToolTip(QString::fromUtf8(tip));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, steps = steps] {
            if (pages_->current()) pages_->current()->zoom(steps);
        });
        locationRow->addWidget(button);
    }
    pages_->openOutside = [](const fs::path& file) { return platform::openWithDesktop(file); };
    pages_->setProgramPlaces(QCoreApplication::applicationDirPath().toStdString(), paths_.workRoot);
    if (platform::officeConverterAvailable())
        pages_->convertToPdf = [profile = paths_.workRoot / "office-profile"](
                                   const fs::path& source, const fs::path& pdf,
                                   const std::atomic<bool>& stop) {
            return platform::convertToPdf(source, pdf, profile, 120000, &stop);
        };
    pages_->pdf().askPassword = [this] {
        bool ok = false;
        const QString typed =
            QInputDialog::getText(this, programName(), QStringLiteral("请输入PDF文件的密码:"),
                                  QLineEdit::Password, QString(), &ok);
        return ok ? typed : QString();
    };
    // Outside viewers beside the tree: from the right of the tree's tabs,
    // 60 pixels below the top of the Page side, to the screen's edges.
    pages_->viewerArea = [this, right] {
        const QRect screen = this->screen()->geometry();
        const QPoint panel = right->mapToGlobal(QPoint(0, 0));
        const int left = frameGeometry().left() + leftTabs_->width();
        const int top = panel.y() + 60;
        return QRect(left, top, screen.right() + 1 - left, screen.bottom() + 1 - panel.y() - 80);
    };
    pages_->chooseExportFile = [this](const QString& name) {
        const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("导出文件"), name,
                                                            QStringLiteral("压缩文件(*.rar)"));
        return chosen.isEmpty() ? fs::path() : fs::path(chosen.toStdString());
    };
    links_ = new PageLinks(*this);
    pages_->web().page()->linkAsked = [this](const pages::Navigation& n) {
        return links_->follow(n);
    };
    pages_->web().page()->fileLinkAsked = [this](const QUrl& url) {
        return links_->openOutside(url);
    };
    pages_->web().page()->otherProgramAsked = [](const QUrl& url) {
        platform::openOtherAddress(url.toString(QUrl::FullyEncoded).toStdString());
    };
    rightLayout->addWidget(pages_, 1);
    attachments_ = new AttachmentPanel(*book_, *prompter_, right);
    attachments_->setMinimumHeight(80);
    attachments_->setMaximumHeight(160);
    attachments_->openFolder = [this] { return book_->session().folder(); };
    attachments_->showInPage = [this](const fs::path& file) {
        pages_->showAddress(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        return true;
    };
    attachments_->openOutside = [](const fs::path& file) {
        return platform::openWithDesktop(file);
    };
    attachments_->chooseSaveFile = [this](const QString& name, const QString& filter) {
        const QString chosen =
            QFileDialog::getSaveFileName(this, QStringLiteral("附件另存为"), name, filter);
        return chosen.isEmpty() ? fs::path() : fs::path(chosen.toStdString());
    };
    attachments_->chooseImportFiles = [this] {
        const QStringList chosen = QFileDialog::getOpenFileNames(
            this, QStringLiteral("导入附件"), QString(),
            QStringLiteral("所有文件(*.*);;网页文件(*.htm *.html);;"
                           "Word文档;Excel文档;幻灯片文件(*.docx *.xlsx *.pptx *.doc *.xls *.ppt "
                           "*.pps);;文本文件(*.txt *.TXT);;RTF文件(*.rtf *.RTF);;"
                           "图片及动画(*.jpg *.gif *.ico *.swf *.tif *.bmp);;单一网页文件(*.mht);;"
                           "PDF文档;CHM文件(*.pdf *.chm);;可执行文件(*.exe *.EXE);;"
                           "压缩文件(*.rar)"));
        std::vector<fs::path> files;
        for (const QString& f : chosen) files.emplace_back(f.toStdString());
        return files;
    };
    attachments_->askNewName = [this](const QString& stem,
                                      const QString& extension) -> std::optional<QString> {
        bool ok = false;
        const QString typed = QInputDialog::getText(
            this, QStringLiteral("重命名"), QStringLiteral("文件名（扩展名%1）：").arg(extension),
            QLineEdit::Normal, stem, &ok);
        return ok ? std::optional<QString>(typed) : std::nullopt;
    };
    connect(attachments_, &AttachmentPanel::changed, this, &MainWindow::refreshCaption);
    // The view style goes with the Book, saved with its settings.
    connect(attachments_, &AttachmentPanel::viewStyleChosen, this,
            [this](AttachmentPanel::ViewStyle style) {
                book_->settings().setAttachmentView(static_cast<std::uint8_t>(style));
            });
    rightLayout->addWidget(attachments_);

    splitter->setStretchFactor(1, 3);
    splitter->setSizes({300, 800});
    setCentralWidget(splitter);

    // The progress panel: the step's text, a bar and a cancel button for
    // work that can be cancelled.
    busy_ = new QFrame(this);
    busy_->setObjectName(QStringLiteral("progressPanel"));
    busy_->setStyleSheet(QStringLiteral(
        "#progressPanel { background: rgba(255,255,255,230); border: 1px solid #7ab; }"));
    auto* busyLayout = new QVBoxLayout(busy_);
    progress_ = new QLabel(busy_);
    progress_->setAlignment(Qt::AlignCenter);
    progress_->setStyleSheet(QStringLiteral("font-size: 14pt;"));
    progressBar_ = new QProgressBar(busy_);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), busy_);
    busyLayout->addWidget(progress_);
    busyLayout->addWidget(progressBar_);
    busyLayout->addWidget(cancelButton_, 0, Qt::AlignCenter);
    busy_->hide();
    connect(this, &MainWindow::bookChanged, this, &MainWindow::applyBookLook);
    autoSave_ = new QTimer(this);
    connect(autoSave_, &QTimer::timeout, this, [this] {
        // Only a Book with a file of its own, changed, and nothing running.
        const auto st = book_->state();
        if (busy_->isVisible() || book_->readingMode() || book_->path().empty() ||
            !(st == store::ChangeState::Changed || st == store::ChangeState::NewUnsaved))
            return;
        storeSummaryIfChanged();
        (void)files_->save();
    });
    busyTimer_ = new QTimer(this);
    busyTimer_->setInterval(100);
    connect(busyTimer_, &QTimer::timeout, this, [this] {
        if (!watched_) return;
        const auto s = watched_->state();
        if (s.total > 0) {
            // Permille keeps the bar's int range for Books of gigabytes.
            progressBar_->setRange(0, 1000);
            progressBar_->setValue(static_cast<int>(1000 * std::min(s.done, s.total) / s.total));
        }
        if (!s.text.empty()) progress_->setText(QString::fromStdString(s.text));
    });
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (watched_) watched_->cancel();
        cancelButton_->setEnabled(false);
    });
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    files_->fillMenu(*file);
    // Taking documents in, before the closing entries.
    QAction* beforeExit = nullptr;
    for (QAction* a : file->actions())
        if (a->isSeparator()) beforeExit = a;
    auto* importAction = new QAction(QStringLiteral("批量导入文件(&P)"), file);
    connect(importAction, &QAction::triggered, this, [this] { imports_->openPanel(); });
    file->insertAction(beforeExit, importAction);
    connect(file, &QMenu::aboutToShow, this,
            [this, importAction] { importAction->setEnabled(!book_->readingMode()); });
    menuBar()
        ->addMenu(QStringLiteral("生成可执行文件(&M)"))
        ->addAction(QStringLiteral("生成exe文件"), this, [this] { readerBuilds_->openPanel(); });
    menuBar()->addMenu(QStringLiteral("生成chm文件"))->setEnabled(false);
    menuBar()->addMenu(QStringLiteral("翻页预览"))->setEnabled(false);
    QMenu* passwords = menuBar()->addMenu(QStringLiteral("密码修改(&M)"));
    passwords->addAction(QStringLiteral("打开文件密码(&O)"), this,
                         [this] { changePassword(store::BookPassword::Open); });
    passwords->addAction(QStringLiteral("编辑文书密码(&M)"), this,
                         [this] { changePassword(store::BookPassword::Edit); });
    passwords->addAction(QStringLiteral("设置目录密码"), this, [this] { setDirectoryPassword(); });
    QMenu* settingsMenu = menuBar()->addMenu(QStringLiteral("设置(&S)"));
    treeControl_->fillMenu(*settingsMenu);
    settingsMenu->addSeparator();
    settingsMenu->addAction(QStringLiteral("确认修改文档(&W)"), this, [this] {
        if (!book_->readingMode()) pageEdits_->storeEdits();
    });
    settingsMenu->addAction(QStringLiteral("整理全部文档(&Q)"), this,
                            [this] { pageEdits_->tidyPages(false); });
    settingsMenu->addAction(QStringLiteral("整理当前目录下文档(&P)"), this,
                            [this] { pageEdits_->tidyPages(true); });
    settingsMenu->addSeparator();
    settingsMenu->addAction(QStringLiteral("网页文档生成全文搜索索引"), this,
                            [this] { searches_->buildIndexes(search::IndexKinds::Web, false); });
    settingsMenu->addAction(QStringLiteral("Word文档生成全文搜索索引"), this,
                            [this] { searches_->buildIndexes(search::IndexKinds::Word, false); });
    settingsMenu->addAction(QStringLiteral("生成当前及子目录word搜索索引"), this,
                            [this] { searches_->buildIndexes(search::IndexKinds::Word, true); });
    settingsMenu->addAction(QStringLiteral("清空搜索索引"), this,
                            [this] { searches_->clearIndexes(); });
    treeControl_->moreCommands().addAction(QStringLiteral("目录另存为EXE"), this,
                                           [this] { readerBuilds_->buildDirectory(); });
    menuBar()->addMenu(QStringLiteral("打印(&P)"))->setEnabled(false);
    menuBar()
        ->addMenu(QStringLiteral("使用帮助(&H)"))
        ->addAction(QStringLiteral("关于(&A)"), this, [this] {
            showAbout(this, QCoreApplication::applicationFilePath().toStdString());
        });
    menuBar()
        ->addMenu(QStringLiteral("文书助手(&G) "))
        ->addAction(QStringLiteral("所选内容求和"), this, [this] { pageEdits_->sumSelection(); });

    auto* bar = addToolBar(QStringLiteral("目录"));
    treeControl_->fillToolBar(*bar);
    auto toggleSummary = [this] {
        if (book_->tree().main().empty()) {
            prompter_->message("请先新建目录!");
            return;
        }
        summaryBox_->setVisible(!summaryBox_->isVisible());
        if (summaryBox_->isVisible()) showSummary(book_->tree().current());
    };
    settingsMenu->addAction(QStringLiteral("摘要设置"), this, toggleSummary);
    settingsMenu->addAction(QStringLiteral("显示附件框(&S)"), this,
                            [this] { attachments_->show(); });
    bar->addAction(QStringLiteral("Z"), this, toggleSummary)
        ->setToolTip(QStringLiteral("摘要设置"));
    // The rich-text editor and the web editor take turns; the caption
    // names the one in front.
    QAction* editors =
        bar->addAction(QStringLiteral("TXT"), pageEdits_.get(), &PageEditController::switchEditors);
    editors->setToolTip(QStringLiteral("文本编辑框和网页格式编辑框切换"));
    connect(pageEdits_.get(), &PageEditController::editorSwitched, editors, [editors](bool web) {
        editors->setText(web ? QStringLiteral("COM") : QStringLiteral("TXT"));
    });
    // "查找": the text in the shown Page.
    auto* find = bar->addAction(QStringLiteral("查找"), this, [this] {
        if (book_->tree().main().empty()) return;
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("查找"), QString(),
                                                   QLineEdit::Normal, lastFind_, &ok);
        if (!ok || text.isEmpty()) return;
        lastFind_ = text;
        searches_->findInPage(text);
    });
    find->setShortcut(QKeySequence::Find);
}

void MainWindow::connectEditor() {
    auto& editor = pages_->text().richEditor();
    editor.setPrompter(prompter_.get());
    // A Directory's wrapping: 10 added to its word-wrap byte turns it off.
    // Refused in reading mode: the Book stays as it is.
    connect(&editor, &RichTextEditor::wordWrapChanged, this, [this](bool on) {
        const long i = book_->tree().current();
        if (i >= 0) (void)book_->setWordWrap(static_cast<std::size_t>(i), on);
    });
    // "设成默认值": the paragraph defaults of the software settings.
    connect(&editor, &RichTextEditor::paragraphDefaultsChosen, this,
            [this](const ParagraphDialog::Values& v) {
                auto p = softwareSettings_.paragraph();
                p.start = v.firstLine + v.left;
                p.offset = -v.firstLine;
                p.right = v.right;
                p.before = v.before;
                p.after = v.after;
                p.lineSpacing = v.lineSpacing;
                softwareSettings_.setParagraph(p);
                softwareSettings_.save(paths_.settingsFolder / "qzwsini1.ini", false);
                auto block = book_->textFormat();
                settings::setTextFormatParagraph(block, p);
                book_->setTextFormat(block);
                applySettings();
            });
}

void MainWindow::applySettings() {
    const auto& s = softwareSettings_;
    treeSettings_.blankNewDirectory = s.blankNewDirectory();
    {
        // The format new and pasted text takes in the editor.
        const auto p = s.paragraph();
        auto d = editorFormat(s.textFontName(), s.textFontSize(), s.textFontColour(),
                              s.textFontStyle(), {p.start, p.offset, p.right, p.before, p.after});
        if (d.pointSize <= 0) d.pointSize = RichTextEditor::Defaults().pointSize;
        d.paragraph.lineSpacing = p.lineSpacing;
        pages_->text().richEditor().setDefaults(d);
    }
    applyBookLook();  // the Book's text format may fall back on those
    // The tree's font; items with a size of their own keep it.
    if (!s.treeFontName().empty() || s.treeFontSize() > 0) {
        QFont font = treeView_->font();
        if (!s.treeFontName().empty()) font.setFamily(fromGbk(s.treeFontName()));
        if (s.treeFontSize() > 0) font.setPointSize(s.treeFontSize());
        treeView_->setFont(font);
        treeControl_->mainModel().setBaseFont(font);
    }
    treeControl_->setAutoExpand(s.treeAutoExpand());
    // The Page's colour.
    QTextEdit* textView_ = pages_->text().editor();
    QPalette page = textView_->palette();
    page.setColor(QPalette::Base, fromBgr(s.pageBackground()));
    textView_->setPalette(page);
    // Menu colours; a font colour equal to the background is replaced.
    QPalette menu = menuBar()->palette();
    menu.setColor(QPalette::Window, fromBgr(s.menuBackground()));
    menu.setColor(QPalette::Button, fromBgr(s.menuBackground()));
    menu.setColor(QPalette::WindowText, fromBgr(s.effectiveMenuFont()));
    menu.setColor(QPalette::ButtonText, fromBgr(s.effectiveMenuFont()));
    menuBar()->setPalette(menu);
    menuBar()->setAutoFillBackground(true);
    // Automatic saving every so many minutes (0: never).
    autoSave_->stop();
    if (s.autoSaveMinutes() > 0) autoSave_->start(s.autoSaveMinutes() * 60000);
    // The folder the open and save dialogs start in, when it exists.
    std::error_code ec;
    const fs::path folder = pathOfGbk(s.defaultFolder());
    files_->setDefaultFolder(!folder.empty() && fs::is_directory(folder, ec) ? folder : fs::path());
    // The contact the error reports name.
    errors_->setContact(fromGbk(
        text::iniReadString(paths_.settingsFolder / "qzdinipz.ini", "wsabout", "telqq", "")));
}

void MainWindow::applyBookTextFormat() {
    auto& editor = pages_->text().richEditor();
    // A new Book, or one whose block is damaged, takes the software's
    // defaults, except a Book locked for reading, which is shown in them.
    auto block = book_->textFormat();
    if (!block.usable() && !book_->readingMode()) {
        settings::fillTextFormat(block, softwareSettings_);
        book_->setTextFormat(block);
    }
    if (block.usable()) {
        const auto p = block.paragraph();
        auto d = editorFormat(block.fontName(), block.size(), block.colour(), block.style(),
                              {p.start, p.offset, p.right, p.before, p.after});
        d.paragraph.lineSpacing = p.lineSpacing;
        editor.setBookFormat(d);
    } else {
        editor.setBookFormat(editor.defaults());
    }
    pages_->text().setTitleFormat(book_->titleFormat());
}

void MainWindow::applyBookLook() {
    // The item height: the Book's own in reading mode, the program's else.
    treeSettings_.readingMode = book_->readingMode();
    treeSettings_.itemHeight =
        tree::treeItemHeight(book_->readingMode() ? book_->settings().treeItemSpacing()
                                                  : softwareSettings_.treeItemSpacing());
    treeView_->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; } "
                                            "QTreeView { background: %2; }")
                                 .arg(treeSettings_.itemHeight)
                                 .arg(fromBgr(softwareSettings_.treeBackground()).name()));
    // The Page area's effects: the Book's own in reading mode too.
    pages::PageLook look;
    look.readingMode = book_->readingMode();
    const auto& b = book_->settings();
    const auto& p = softwareSettings_;
    look.effectSwitch = look.readingMode ? b.effectSwitch() : p.effectSwitch();
    look.effectNumber = static_cast<int>(look.readingMode ? b.effectNumber() : p.effectNumber());
    look.wheelZoom = (look.readingMode ? b.wheelZoom() : p.wheelZoom()) != 0;
    pages_->setLook(look);
    // The attachment list as the Book last showed it (kept when none is set).
    if (const auto view = b.attachmentView(); view >= 1 && view <= 3)
        attachments_->setViewStyle(static_cast<AttachmentPanel::ViewStyle>(view));
    pages_->pdf().setWatermark(look.readingMode ? programName() : QString());
    applyBookTextFormat();
}

bool MainWindow::startUp(const settings::LaunchRequest& request) {
    paths_.ensure();
    // Session folders of killed runs (their owner's lock is free) go now.
    store::removeStaleWorkFolders(paths_.workRoot);
    settings::copyOldSettings(paths_.workRoot, paths_.settingsFolder);
    const fs::path settingsFile = paths_.settingsFolder / "qzwsini1.ini";
    const fs::path ini = paths_.settingsFolder / "qzdinipz.ini";
    const std::string migrated = text::iniReadString(ini, "softpz", "migrated", "");
    softwareSettings_ = settings::SoftwareSettings::load(settingsFile, migrated);
    // The migration ran once: the rows are not applied again at every start.
    text::iniWriteString(ini, "softpz", "migrated", settings::kSettingsVersion);
    softwareSettings_.save(settingsFile, false);
    recent_->load();
    files_->refreshRecent();

    const fs::path self = QCoreApplication::applicationFilePath().toStdString();
    std::string requested = fs::path(request.bookPath).filename().string();
    for (char& c : requested)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (request.startedWithBook && requested == "qzdoc帮助.qzd") {
        // The help Book travels inside the program itself.
        auto help = store::findEmbeddedBook(self, store::EmbeddedKind::HelpBook);
        if (!help) {
            prompter_->message("帮助文件已损坏!");
            return false;
        }
        files_->open(self, help->start);
    } else if (request.startedWithBook) {
        const fs::path path = request.bookPath;
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            prompter_->message("打开的文件不存在" + request.bookPath + "!");
            return false;
        }
        // A folder or a file that is no Book ends the start with its message.
        if (!files_->open(path)) return false;
        if (!request.titleArgument.empty())
            showDirectoryTitled(
                QString::fromStdString(settings::handOffMessage(request.titleArgument)));
    } else if (store::findEmbeddedBook(self, store::EmbeddedKind::ReaderBook)) {
        // A Reader build opens the Book it carries.
        files_->open(self);
    } else if (!book_->createNew()) {
        errors_->report(7, QStringLiteral("op"));
    }
    // Run from inside an unpacked archive (the executable in the temporary
    // folder) without a Book: refused, as the work would be lost with it.
    {
        std::error_code ec;
        const fs::path exe = QCoreApplication::applicationFilePath().toStdString();
        const fs::path temp = fs::temp_directory_path(ec);
        if (!request.startedWithBook && !book_->isOpen() && !temp.empty() &&
            exe.string().rfind(temp.string() + "/", 0) == 0 &&
            !qEnvironmentVariableIsSet("QZDOC_HOME")) {
            prompter_->message("软件不能在压缩状态下运行，请解压缩到硬盘后运行!");
            return false;
        }
    }
    // Leftovers of earlier runs in the work root.
    for (const char* leftover : {"openinif.qzd", "qzdoc帮助.qzd"}) {
        std::error_code ec;
        fs::remove(paths_.workRoot / leftover, ec);
    }
    // The work-folder list: this session's folder, owner, open mode, date;
    // lines of processes that ended go first.
    const fs::path folderList = paths_.settingsFolder / "opfilejlA";
    settings::pruneWorkFolderList(folderList, settings::processAlive);
    if (!book_->session().folder().empty()) {
        const std::string line = settings::workFolderLine(
            book_->session().folder().string(), QCoreApplication::applicationPid(),
            static_cast<int>(book_->openMode()),
            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        text::lineListOperation(folderList, line, text::LineListOp::Append, 0);
    }
    applySettings();
    treeControl_->showBook();
    return true;
}

void MainWindow::refreshCaption() {
    if (!book_->isOpen() || book_->path().empty()) {
        setWindowTitle(programName());
        return;
    }
    if (book_->readingMode())
        setWindowTitle(QString::fromStdString(book_->path().stem().string()));
    else
        setWindowTitle(programName() + "-" + QString::fromStdString(book_->path().string()));
}

void MainWindow::storeSummaryIfChanged() {
    if (!summaryChanged_ || book_->readingMode()) return;
    summaryChanged_ = false;
    auto& t = book_->tree();
    auto i = t.main().indexOf(summaryOf_);
    if (!i) return;  // its Directory went meanwhile
    tree::PropertiesEditor props(t, treeSettings_, *prompter_, book_->state(), *book_);
    (void)props.storeSummary(*i, toGbkStandIn(summary_->toPlainText()));
}

void MainWindow::showSummary(long i) {
    const auto& t = book_->tree();
    loadingSummary_ = true;
    summary_->clear();
    summaryChanged_ = false;
    summaryOf_ = 0;
    if (i >= 0 && static_cast<std::size_t>(i) < t.main().size()) {
        summaryOf_ = t.main()[static_cast<std::size_t>(i)].id;
        if (auto s = book_->readSummary(static_cast<std::size_t>(i)); s && !s->empty())
            summary_->setPlainText(fromGbk(*s));
        else if (auto def = text::readWholeFile(paths_.settingsFolder / "qzwszy.txt", 1 << 20);
                 def && !book_->readingMode())
            // A Directory without one starts from the default text.
            summary_->setPlainText(fromGbk(*def));
    }
    summary_->setReadOnly(book_->readingMode());
    loadingSummary_ = false;
}

void MainWindow::setLocation(const QString& trail) {
    location_->setToolTip(trail);
    location_->setText(location_->fontMetrics().elidedText(trail, Qt::ElideMiddle,
                                                           std::max(location_->width(), 200)));
}

void MainWindow::showCurrent() {
    const auto& t = book_->tree();
    const long i = t.current();
    // A summary typed for the Directory shown so far stays with it, and so
    // does its Page (the Page is about to be loaded again, after a rename
    // say: the edit would be lost).
    storeSummaryIfChanged();
    if (pageEdits_ && pageEdits_->pending()) (void)pageEdits_->storeEdits();
    runProgram_.clear();
    runButton_->hide();
    showSummary(i);
    if (i < 0 || static_cast<std::size_t>(i) >= t.absoluteCount()) {
        pages_->clearPage();
        attachments_->showDirectory(-1);
        setLocation(QStringLiteral("当前位置："));
        return;
    }
    // The location trail.
    QString trail = QStringLiteral("当前位置：");
    if (static_cast<std::size_t>(i) < t.main().size()) {
        auto lt = tree::locationTrail(t.main(), static_cast<std::size_t>(i), treeSettings_.showPath,
                                      book_->path().parent_path());
        QStringList names;
        for (std::size_t k : lt.items) names << fromGbk(t.main()[k].name);
        trail += names.join(QStringLiteral("->"));
        runProgram_ = lt.runProgram.value_or(fs::path());
    }
    runButton_->setVisible(!runProgram_.empty());
    setLocation(trail);

    pages_->showDirectory(*book_, i, programName());
    attachments_->showDirectory(i);
}

void MainWindow::beginBusy(const QString& text, Progress* progress) {
    // Nothing may read the Book for the Page area while it is saved or
    // replaced.
    pages_->settle();
    centralWidget()->setEnabled(false);
    menuBar()->setEnabled(false);
    busy_->setGeometry(rect().adjusted(width() / 4, height() / 3, -width() / 4, -height() / 3));
    progress_->setText(text);
    watched_ = progress;
    progressBar_->setVisible(progress != nullptr);
    progressBar_->setRange(0, 0);  // busy until the work says how much
    cancelButton_->setVisible(progress != nullptr);
    cancelButton_->setEnabled(true);
    if (progress) busyTimer_->start();
    busy_->show();
    busy_->raise();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::endBusy() {
    busyTimer_->stop();
    watched_ = nullptr;
    busy_->hide();
    centralWidget()->setEnabled(true);
    menuBar()->setEnabled(true);
}

void MainWindow::showDirectoryTitled(const QString& message) {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    const std::string title = settings::handOffTitle(message.toStdString());
    if (title.empty()) return;
    // A title GBK cannot hold names no Directory.
    const auto gbk = toGbk(QString::fromStdString(title));
    if (!gbk) return;
    const auto& t = book_->tree();
    for (std::size_t i = 0; i < t.absoluteCount(); ++i) {
        if (t.node(i)->name != *gbk) continue;
        if (i == 0) return;  // the root is not shown this way
        if (!directoryUnlocked(static_cast<long>(i))) return;
        book_->tree().setCurrent(static_cast<long>(i));
        treeView_->selectCore(static_cast<long>(i));
        showCurrent();
        return;
    }
}

bool MainWindow::canClose() {
    return files_->releaseBook();
}

bool MainWindow::mayEndSession() {
    const auto s = book_->state();
    const bool changed = s == store::ChangeState::NewUnsaved || s == store::ChangeState::Changed ||
                         pageEdits_->pending();
    if (changed && !book_->readingMode() && !book_->tree().main().empty()) {
        prompter_->message("为确保数据保存完整，请关闭" + programName().toStdString() +
                           "软件后，再关机！");
        raise();
        return false;
    }
    return true;
}

void MainWindow::changePassword(store::BookPassword which) {
    PasswordDialog dialog(which == store::BookPassword::Open ? QStringLiteral("修改打开文件密码")
                                                             : QStringLiteral("更改编辑文档密码"),
                          false, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const bool wasReading = book_->readingMode();
    const auto done =
        book_->changePassword(which, dialog.oldPassword().toStdString(),
                              dialog.newPassword().toStdString(), dialog.confirmed().toStdString());
    // The edit password opens a published Book for editing.
    if (done && wasReading != book_->readingMode()) {
        applyBookLook();
        refreshCaption();
        showCurrent();
    }
}

void MainWindow::setDirectoryPassword() {
    auto& t = book_->tree();
    if (t.main().empty() || t.current() < 0 ||
        static_cast<std::size_t>(t.current()) >= t.main().size()) {
        prompter_->message("请先新建目录!");
        return;
    }
    PasswordDialog dialog(QStringLiteral("设置目录密码"), true, this);
    if (dialog.exec() != QDialog::Accepted) return;
    tree::DirectoryPasswordChange change;
    change.oldUtf8 = dialog.oldPassword().toStdString();
    change.newUtf8 = dialog.newPassword().toStdString();
    change.confirmUtf8 = dialog.confirmed().toStdString();
    change.subtree = dialog.subtree();
    // In the settings folder, readable by the user only; never beside the program.
    if (dialog.keepNote()) change.noteFile = paths_.settingsFolder / "mm.txt";
    (void)tree::setDirectoryPassword(t, static_cast<std::size_t>(t.current()), change, *prompter_,
                                     book_->state());
    refreshCaption();
}

bool MainWindow::directoryUnlocked(long index) {
    if (index < 0) return true;
    const auto protector = tree::passwordProtector(book_->tree(), static_cast<std::size_t>(index));
    if (!protector) return true;
    const auto* node = book_->tree().node(static_cast<std::size_t>(index));
    const std::string caption =
        programName().toStdString() + "-" + fromGbk(node->name).toStdString();
    while (true) {
        auto typed = prompter_->password(caption);
        if (!typed) return false;
        if (tree::directoryPasswordMatches(book_->tree(), *protector, *typed)) return true;
        prompter_->message("密码错误");
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        attachments_->checkOutsideEdit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Not while work runs in the background: it ends first.
    if (busy_->isVisible() || !canClose()) {
        event->ignore();
        return;
    }
    softwareSettings_.save(paths_.settingsFolder / "qzwsini1.ini", false);
    pages_->settle();  // nothing reads the Book any more
    book_->close();
    event->accept();
    emit closed();
}

}  // namespace qz::app
