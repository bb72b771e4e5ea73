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
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

#include "app/about_box.h"
#include "app/attachment_panel.h"
#include "app/bgr_colour.h"
#include "app/collector_window.h"
#include "app/controllers/backup_controller.h"
#include "app/controllers/bookmark_controller.h"
#include "app/controllers/export_controller.h"
#include "app/controllers/file_controller.h"
#include "app/controllers/history_controller.h"
#include "app/controllers/import_controller.h"
#include "app/controllers/link_pages_controller.h"
#include "app/controllers/page_edit_controller.h"
#include "app/controllers/page_links.h"
#include "app/controllers/publish_controller.h"
#include "app/controllers/reader_build_controller.h"
#include "app/controllers/reading_tools.h"
#include "app/controllers/search_controller.h"
#include "app/controllers/settings_controller.h"
#include "app/controllers/shell_integration.h"
#include "app/controllers/tree_controller.h"
#include "app/controllers/web_edit_controller.h"
#include "app/dialogs/password_dialog.h"
#include "app/directory_tree_view.h"
#include "app/editor/rich_text_editor.h"
#include "app/gbk_text.h"
#include "app/index_tab.h"
#include "app/interface_look.h"
#include "app/location_bar.h"
#include "app/media/media_controller.h"
#include "app/models/directory_index_model.h"
#include "app/models/directory_tree_model.h"
#include "app/published_look.h"
#include "app/reader/content_window.h"
#include "app/reading_mode.h"
#include "app/rtf_bridge.h"
#include "app/search_panel.h"
#include "app/turning/turning_controller.h"
#include "app/viewer/page_display.h"
#include "app/viewer/text_page_view.h"
#include "app/window_options.h"
#include "book/remembered_passwords.h"
#include "book/work_folder.h"
#include "format/book_options.h"
#include "format/book_settings.h"
#include "format/embedded_book.h"
#include "format/page_kinds.h"
#include "pages/rtf/rtf_reader.h"
#include "pages/rtf/rtf_text.h"
#include "pages/text_encoding.h"
#include "platform/document_converter.h"
#include "platform/office_service.h"
#include "platform/program_launcher.h"
#include "settings/carried_settings.h"
#include "settings/old_settings.h"
#include "settings/text_format_defaults.h"
#include "settings/work_folder_list.h"
#include "text/atomic_file.h"
#include "text/ini_file.h"
#include "text/line_list.h"
#include "tree/directory_password.h"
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
    // The panel follows the session's busy state: nothing to hide here.
    errors_->done = [] {};
    prompter_->onProgress = [this](const QString& text) {
        if (busy_->isVisible()) progress_->setText(text);
    };
    recent_ = std::make_unique<settings::RecentFiles>(paths_.settingsFolder / "reopenf1.re",
                                                      paths_.settingsFolder / "qzdinipz.ini");
    // The Book's own words on its password panels.
    prompter_->passwordNotice = [this] {
        return fromGbk(pages::rtf::pagePlainText(book().notice(), false)).trimmed();
    };
    session_ =
        std::make_unique<BookSession>(store::BookContext{.workRoot = paths_.workRoot,
                                                         .prompter = prompter_.get(),
                                                         .programName = programName().toStdString(),
                                                         .interfaceFolder = paths_.settingsFolder},
                                      paths_.settingsFolder / "opened.lst", paths_);
    connect(session_.get(), &BookSession::opened, this, &MainWindow::bookChanged);
    connect(session_.get(), &BookSession::busyChanged, this, &MainWindow::showBusy);
    buildPanels();
    // The controllers, each with the session and the widgets it works on;
    // the window answers their notices.
    treeControl_ = std::make_unique<TreeController>(*session_, *treeView_, *attachments_, *this);
    treeControl_->passwordCheck = [this](long index) { return directoryUnlocked(index); };
    treeControl_->playMedia = [this](std::size_t) { media_->setOn(true); };
    location_->follow(treeControl_->mainModel());
    history_ = std::make_unique<HistoryController>(*session_, *treeControl_, *treeView_, *leftTabs_,
                                                   *this);
    static_cast<QVBoxLayout*>(leftTabs_->parentWidget()->layout())
        ->insertWidget(0, &history_->jumpPanel());
    indexTab_->openDirectory = [this](long i) { return history_->showDirectory(i); };
    connect(leftTabs_, &QTabWidget::currentChanged, indexTab_, [this](int) {
        if (leftTabs_->currentWidget() == indexTab_) indexTab_->showing();
    });
    connect(leftTabs_, &QTabWidget::currentChanged, this, [this](int i) {
        const QWidget* tab = leftTabs_->widget(i);
        if (tab == indexTab_ || tab == bookmarkTab_ || i == 0) pages_->text().setLocked(i != 0);
    });
    connect(location_, &LocationBar::directoryClicked, treeControl_.get(), &TreeController::select);
    connect(pages_, &PageDisplay::linkMissing, location_, &LocationBar::showMissing);
    pages_->reportErrorsTo(errors_.get());
    imports_ = std::make_unique<ImportController>(*session_, *treeView_, *treeControl_, *this);
    pageEdits_ =
        std::make_unique<PageEditController>(*session_, *pages_, *imports_, *errors_, *this);
    pageEdits_->followLink = [this](const pages::Navigation& n) { return links_->follow(n); };
    webEdits_ = new WebEditController(*session_, *pages_, *pageEdits_, *imports_, *errors_, *this);
    connect(pageEdits_.get(), &PageEditController::annotationShown, this,
            [this](const QString& text) { links_->showAnnotation(text); });
    files_ = std::make_unique<FileController>(*session_, *treeControl_, *pageEdits_, *pages_,
                                              *errors_, *recent_, *this);
    readerBuilds_ = std::make_unique<ReaderBuildController>(*session_, *files_, *errors_, *this);
    exports_ = std::make_unique<ExportController>(*session_, *errors_, *this);
    exports_->passwordCheck = [this](long index) { return directoryUnlocked(index); };
    exports_->linkPlaces = [this] { return pages_->linkPlaces(book()); };
    exports_->keepEdits = [this](auto retry) { return treeControl_->keepEdits(-1, retry); };
    backups_ =
        std::make_unique<BackupController>(*session_, *treeControl_, *files_, *errors_, *this);
    publishing_ = std::make_unique<PublishController>(*session_, *this);
    publishing_->showInPage = [this](const QUrl& page) { pages_->showAddress(page); };
    publishing_->treePaneWidth = [this] { return leftTabs_->width(); };
    searches_ = std::make_unique<SearchController>(*session_, *searchPanel_, *treeFilter_,
                                                   *treeControl_, *treeView_, *pages_, *leftTabs_);
    searches_->reportError = [this](const QString& tag) { errors_->report(0, tag); };
    bookmarks_ = std::make_unique<BookmarkController>(*session_, *pages_, *treeControl_, *leftTabs_,
                                                      *bookmarkTab_, *this);
    bookmarks_->passwordCheck = [this](long index) { return directoryUnlocked(index); };
    readingTools_ = std::make_unique<ReadingTools>(*session_, *pages_, *searches_, *this,
                                                   *leftTabs_->parentWidget());
    connect(session_.get(), &BookSession::currentChanged, this, [this](long) { showCurrent(); });
    // LibreOffice starts in the background as soon as a Book with Office
    // Pages is open: showing the first of them then costs its conversion.
    connect(session_.get(), &BookSession::opened, this, [this] {
        if (!office_) return;
        const auto& main = book().tree().main();
        for (std::size_t i = 0; i < main.size(); ++i)
            if (const auto* k = store::pageKind(main[i].record.istxt());
                k && k->surface == store::PageSurface::Office) {
                office_->warmUp();
                return;
            }
    });
    connect(session_.get(), &BookSession::modified, this, &MainWindow::refreshCaption);
    connect(session_.get(), &BookSession::settling, this, &MainWindow::storeSummaryIfChanged);
    treeControl_->keepEdits = [this](long, std::function<void()> retry) {
        return pageEdits_->editsAtHand(std::move(retry)) && pageEdits_->settle() != Answer::Cancel;
    };
    treeControl_->editorText = [this]() -> std::optional<QString> {
        if (pages_->current() != &pages_->text() || pageEdits_->webEditing()) return std::nullopt;
        return pages_->text().richEditor().text()->toPlainText();
    };
    treeControl_->storeEditorInto = [this](long index) { return pageEdits_->storeInto(index); };
    treeControl_->addFromFile = [this](const fs::path& file, long target, tree::AddMode mode) {
        (void)imports_->importDropped({QString::fromStdString(file.string())}, target,
                                      static_cast<import::Placement>(mode));
    };
    connectEditor();
    buildMenus();
}

MainWindow::~MainWindow() {
    // A job still running ends before what it reads goes; a question it
    // asks now is answered "cancel" without a dialog.
    prompter_->abandonWaits();
    session_->shutDown();
}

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
    storeSummary_ = new QPushButton(QStringLiteral("确定"), summaryBox_);
    storeSummary_->setToolTip(QStringLiteral("摘要设置"));
    summaryLayout->addWidget(storeSummary_);
    treeLayout->addWidget(summaryBox_);
    connect(storeSummary_, &QPushButton::clicked, this, [this] {
        summaryChanged_ = true;
        storeSummaryIfChanged();
    });
    connect(summary_, &QPlainTextEdit::textChanged, this, [this] {
        if (!loadingSummary_) summaryChanged_ = true;
    });
    leftTabs_->addTab(treePage, QStringLiteral("目录"));
    searchPanel_ = new SearchPanel;
    leftTabs_->addTab(searchPanel_, QStringLiteral("搜索"));
    leftTabs_->addTab(bookmarkTab_ = new QWidget, QStringLiteral("书签"));
    indexModel_ = std::make_unique<DirectoryIndexModel>(book().tree());
    indexTab_ = new IndexTab(*session_, *indexModel_);
    leftTabs_->addTab(indexTab_, QStringLiteral("索引"));
    leftLayout->addWidget(leftTabs_);

    // Right: the location bar, the Page area, the Attachment list.
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    location_ = new LocationBar(*session_, right);
    auto* locationRow = new QHBoxLayout;
    locationRow->addWidget(location_, 1);
    rightLayout->addLayout(locationRow);
    pageRow_ = locationRow;
    pages_ = new PageDisplay(right);
    // Zoom for the Page shown, whatever its view.
    for (const auto& [text, tip, steps] :
         {std::tuple{"+", "放大字体", 1}, std::tuple{"-", "缩小字体", -1}}) {
        auto* button = new QToolButton(right);
        button->setText(QString::fromUtf8(text));
        button->setToolTip(QString::fromUtf8(tip));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, steps = steps] {
            if (pages_->current()) pages_->current()->zoom(steps);
        });
        locationRow->addWidget(button);
        zoomButtons_.push_back(button);
    }
    pages_->openOutside = [](const fs::path& file) { return platform::openWithDesktop(file); };
    pages_->setProgramPlaces(QCoreApplication::applicationDirPath().toStdString(), paths_.workRoot);
    if (platform::officeConverterAvailable()) {
        // Shared with the Page area's worker, which may still convert while
        // the window goes.
        office_ = std::make_shared<platform::OfficeService>(paths_.workRoot, paths_.officeCache);
        pages_->convertToPdf = [office = office_](const fs::path& source, const fs::path& pdf,
                                                  const std::atomic<bool>& stop, bool keep) {
            return office->convert(source, pdf, stop, keep);
        };
    }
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
    links_ = new PageLinks(*session_, *pages_, *treeView_, this);
    links_->passwordCheck = [this](long index) { return directoryUnlocked(index); };
    links_->closeWindow = [this] { close(); };
    links_->historyStep = [this](int steps) {
        for (; steps < 0; ++steps) history_->back();
        for (; steps > 0; --steps) history_->forward();
    };
    pages_->web().page()->linkAsked = [this](const pages::Navigation& n) {
        return links_->follow(n);
    };
    pages_->web().page()->fileLinkAsked = [this](const QUrl& url) { return links_->clicked(url); };
    pages_->web().page()->otherProgramAsked = [](const QUrl& url) {
        platform::openOtherAddress(url.toString(QUrl::FullyEncoded).toStdString());
    };
    rightLayout->addWidget(pages_, 1);
    media_ = std::make_unique<MediaController>(*session_, *pages_, *links_, *rightLayout);
    attachments_ = new AttachmentPanel(book(), *prompter_, right);
    attachments_->setMinimumHeight(80);
    attachments_->setMaximumHeight(160);
    attachments_->openFolder = [this] { return book().session().folder(); };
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
                book().settings().setAttachmentView(static_cast<std::uint8_t>(style));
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
    // Made now, so that its first message does not move the panels.
    statusBar()->setSizeGripEnabled(true);
    connect(this, &MainWindow::bookChanged, this, &MainWindow::applySettings);
    autoSave_ = new QTimer(this);
    connect(autoSave_, &QTimer::timeout, this, [this] {
        // Only a Book with a file of its own, changed, and nothing running.
        const auto st = book().state();
        if (session_->isBusy() || book().readingMode() || book().path().empty() ||
            !(st == store::ChangeState::Changed || st == store::ChangeState::NewUnsaved))
            return;
        storeSummaryIfChanged();
        (void)files_->autoSave();
    });
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        session_->cancel();
        cancelButton_->setEnabled(false);
    });
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    files_->fillMenu(*file);
    backups_->fillMenu(*file);
    // Taking documents in, before the closing entries.
    QAction* beforeExit = nullptr;
    for (QAction* a : file->actions())
        if (a->isSeparator()) beforeExit = a;
    auto* importAction = markAuthorOnly(new QAction(QStringLiteral("批量导入文件(&P)"), file));
    connect(importAction, &QAction::triggered, this, [this] { imports_->openPanel(); });
    file->insertAction(beforeExit, importAction);
    exports_->fillFileMenu(*file, beforeExit);
    connect(file, &QMenu::aboutToShow, this,
            [this, importAction] { importAction->setEnabled(!book().readingMode()); });
    menuBar()
        ->addMenu(QStringLiteral("生成可执行文件(&M)"))
        ->addAction(QStringLiteral("生成exe文件"), this, [this] { readerBuilds_->openPanel(); });
    menuBar()
        ->addMenu(QStringLiteral("生成chm文件"))
        ->addAction(QStringLiteral("生成chm格式文件"), this,
                    [this] { publishing_->openChmWindow(); });
    auto* siteAction = new QAction(QStringLiteral("导出成目录式网站"), file);
    connect(siteAction, &QAction::triggered, this, [this] { (void)publishing_->exportSite(); });
    file->insertAction(beforeExit, siteAction);
    (new TurningController(*this))->fillMenu(*menuBar()->addMenu(QStringLiteral("翻页预览")));
    QMenu* passwords = menuBar()->addMenu(QStringLiteral("密码修改(&M)"));
    markAuthorOnly(passwords->addAction(QStringLiteral("打开文件密码(&O)"), this,
                                        [this] { changePassword(store::BookPassword::Open); }));
    passwords->addAction(QStringLiteral("编辑文书密码(&M)"), this,
                         [this] { changePassword(store::BookPassword::Edit); });
    markAuthorOnly(passwords->addAction(QStringLiteral("设置目录密码"), this,
                                        [this] { setDirectoryPassword(); }));
    QMenu* settingsMenu = menuBar()->addMenu(QStringLiteral("设置(&S)"));
    auto* settingsWindows = new SettingsController(*this);
    settingsWindows->applySettings = [this] { applySettings(); };
    settingsWindows->fillSettingsMenu(*settingsMenu);
    treeControl_->fillMenu(*settingsMenu);
    exports_->fillTreeMenu(*settingsMenu, treeControl_->moreCommands());
    history_->fillMenu(*settingsMenu);
    bookmarks_->fillMenu(*settingsMenu);
    settingsMenu->addSeparator();
    markAuthorOnly(settingsMenu->addAction(QStringLiteral("确认修改文档(&W)"), this, [this] {
        if (book().readingMode()) return;
        auto store = [this] { (void)pageEdits_->storeEdits(); };
        if (pageEdits_->editsAtHand(store)) store();
    }));
    markAuthorOnly(settingsMenu->addAction(QStringLiteral("整理全部文档(&Q)"), this,
                                           [this] { pageEdits_->tidyPages(false); }));
    markAuthorOnly(settingsMenu->addAction(QStringLiteral("整理当前目录下文档(&P)"), this,
                                           [this] { pageEdits_->tidyPages(true); }));
    markAuthorOnly(pageEdits_->fillMenu(*settingsMenu));
    webEdits_->fillMenu(*settingsMenu);
    (new LinkPagesController(*session_, *imports_, *treeControl_, *treeView_, this))
        ->fillMenu(*settingsMenu);
    settingsMenu->addSeparator();
    markAuthorOnly(settingsMenu->addAction(
        QStringLiteral("网页文档生成全文搜索索引"), this,
        [this] { searches_->buildIndexes(search::IndexKinds::Web, false); }));
    markAuthorOnly(settingsMenu->addAction(
        QStringLiteral("Word文档生成全文搜索索引"), this,
        [this] { searches_->buildIndexes(search::IndexKinds::Word, false); }));
    markAuthorOnly(settingsMenu->addAction(
        QStringLiteral("生成当前及子目录word搜索索引"), this,
        [this] { searches_->buildIndexes(search::IndexKinds::Word, true); }));
    markAuthorOnly(settingsMenu->addAction(QStringLiteral("清空搜索索引"), this,
                                           [this] { searches_->clearIndexes(); }));
    treeControl_->moreCommands().addAction(QStringLiteral("目录另存为EXE"), this,
                                           [this] { (void)readerBuilds_->buildDirectory(); });
    treeControl_->moreCommands().addAction(QStringLiteral("导出目录式网站"), this,
                                           [this] { (void)publishing_->exportSite(); });
    bookmarks_->fillMarksMenu(*menuBar()->addMenu(QStringLiteral("书签(&B)")));
    QMenu* printMenu = menuBar()->addMenu(QStringLiteral("打印(&P)"));
    readingTools_->fillMenu(*printMenu);
    (new ContentTools(*this))->fillMenu(*printMenu);
    printMenu->addSeparator();
    media_->fillReaderMenu(*printMenu);
    readingTools_->fillRow(*pageRow_);
    settingsWindows->fillHelpMenu(*menuBar()->addMenu(QStringLiteral("使用帮助(&H)")));
    QMenu* helper = menuBar()->addMenu(QStringLiteral("文书助手(&G) "));
    helper->addAction(QStringLiteral("所选内容求和"), this, [this] { pageEdits_->sumSelection(); });
    (new ShellIntegration(*session_, *this))->fillMenu(*helper);

    auto* bar = addToolBar(QStringLiteral("目录"));
    // The tree pane closes and opens (a Book may open with it closed).
    treeToggle_ = bar->addAction(QStringLiteral("目录关、开"));
    treeToggle_->setObjectName(QStringLiteral("treeToggle"));
    treeToggle_->setCheckable(true);
    treeToggle_->setChecked(true);
    connect(treeToggle_, &QAction::toggled, leftTabs_->parentWidget(), &QWidget::setVisible);
    connect(session_.get(), &BookSession::opened, this,
            [this] {
                treeToggle_->setChecked(
                    !store::treeHiddenAtOpen(book().settings(), book().readingMode()));
            });
    treeControl_->fillToolBar(*bar);
    history_->fillToolBar(*bar);
    readingTools_->addSteps(*history_->previousAction(), *history_->nextAction());
    bookmarks_->fillToolBar(*bar);
    auto toggleSummary = [this] {
        if (book().tree().main().empty()) {
            prompter_->message("请先新建目录!");
            return;
        }
        summaryBox_->setVisible(!summaryBox_->isVisible());
        if (summaryBox_->isVisible()) showSummary(book().tree().current());
    };
    media_->fillMenu(*settingsMenu);
    settingsMenu->addAction(QStringLiteral("显示悬浮窗(&C)"), this, [this] {
        if (collector_) collector_->showWindow();
    });
    media_->fillToolBar(*bar);
    settingsMenu->addAction(QStringLiteral("摘要设置"), this, toggleSummary);
    settingsMenu->addAction(QStringLiteral("显示附件框(&S)"), this,
                            [this] { attachments_->show(); });
    bar->addAction(QStringLiteral("Z"), this, toggleSummary)
        ->setToolTip(QStringLiteral("摘要设置"));
    // The rich-text editor and the web editor take turns; the caption
    // names the one in front.
    QAction* editors = markAuthorOnly(bar->addAction(QStringLiteral("TXT"), pageEdits_.get(),
                                                     &PageEditController::switchEditors));
    editors->setToolTip(QStringLiteral("文本编辑框和网页格式编辑框切换"));
    connect(pageEdits_.get(), &PageEditController::editorSwitched, editors, [editors](bool web) {
        editors->setText(web ? QStringLiteral("COM") : QStringLiteral("TXT"));
    });
    // "查找": the text in the shown Page; F3 and Shift+F3 find it again
    // forward and backward.
    auto* find = bar->addAction(QStringLiteral("查找"), searches_.get(),
                                [this] { searches_->askFindInPage(); });
    for (auto [keys, backward] :
         {std::pair{QKeySequence::FindNext, false}, std::pair{QKeySequence::FindPrevious, true}}) {
        auto* again = new QAction(this);
        again->setShortcut(keys);
        connect(again, &QAction::triggered, searches_.get(),
                [this, backward] { searches_->findAgain(backward); });
        addAction(again);
    }
    find->setShortcut(QKeySequence::Find);
    settingsWindows->fillToolBar(*bar);
    interfaceLook_ = new InterfaceLook(*this);
    applyReadingMode(*this, *menuBar(), book().readingMode());
}

void MainWindow::connectEditor() {
    auto& editor = pages_->text().richEditor();
    editor.setPrompter(prompter_.get());
    connect(&editor, &RichTextEditor::findAsked, searches_.get(),
            [this] { searches_->askFindInPage(); });
    // A Directory's wrapping: 10 added to its word-wrap byte turns it off.
    connect(&editor, &RichTextEditor::wordWrapChanged, this, [this](bool on) {
        // Refused in reading mode: the Book stays as it is.
        const long i = book().tree().current();
        if (i >= 0) (void)book().setWordWrap(static_cast<std::size_t>(i), on);
    });
    // "设成默认值": the paragraph defaults of the software settings.
    connect(&editor, &RichTextEditor::paragraphDefaultsChosen, this,
            [this](const ParagraphDialog::Values& v) {
                auto p = session_->softwareSettings().paragraph();
                p.start = v.firstLine + v.left;
                p.offset = -v.firstLine;
                p.right = v.right;
                p.before = v.before;
                p.after = v.after;
                p.lineSpacing = v.lineSpacing;
                session_->softwareSettings().setParagraph(p);
                session_->softwareSettings().save(paths_.settingsFolder / "qzwsini1.ini", false);
                auto block = book().textFormat();
                settings::setTextFormatParagraph(block, p);
                book().setTextFormat(block);
                applySettings();
            });
}

void MainWindow::applySettings() {
    // A Book open for reading shows the look its author's program gave it.
    const settings::SoftwareSettings s =
        book().readingMode()
            ? settings::readingSettings(session_->softwareSettings(), book().settings())
            : session_->softwareSettings();
    treeControl_->applySettings(s);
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
    // The font colour for items in use only: a disabled one keeps the
    // desktop's disabled colour and looks it.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        menu.setColor(group, QPalette::WindowText, fromBgr(s.effectiveMenuFont()));
        menu.setColor(group, QPalette::ButtonText, fromBgr(s.effectiveMenuFont()));
    }
    menuBar()->setPalette(menu);
    menuBar()->setAutoFillBackground(true);
    // Automatic saving every so many minutes (0: never).
    autoSave_->stop();
    if (s.autoSaveMinutes() > 0) autoSave_->start(s.autoSaveMinutes() * 60000);
    // The folder the open and save dialogs start in, when it exists.
    std::error_code ec;
    const fs::path folder = pathOfGbk(s.defaultFolder());
    files_->setDefaultFolder(!folder.empty() && fs::is_directory(folder, ec) ? folder : fs::path());
    applyWindowOptions(*this, s, collector_);
    // The search panel's boxes as the settings now have them.
    if (searches_) searches_->applyOptions();
    // The contact the error reports name.
    errors_->setContact(fromGbk(
        text::iniReadString(paths_.settingsFolder / "qzdinipz.ini", "wsabout", "telqq", "")));
}

void MainWindow::applyBookTextFormat() {
    auto& editor = pages_->text().richEditor();
    // A new Book, or one whose block is damaged, takes the software's
    // defaults, except a Book locked for reading, which is shown in them.
    auto block = book().textFormat();
    if (!block.usable() && !book().readingMode()) {
        settings::fillTextFormat(block, session_->softwareSettings());
        book().setTextFormat(block);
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
    pages_->text().setTitleFormat(book().titleFormat());
}

void MainWindow::applyBookLook() {
    // The item height: the Book's own in reading mode, the program's else.
    session_->treeSettings().readingMode = book().readingMode();
    session_->treeSettings().itemHeight =
        tree::treeItemHeight(book().readingMode() ? book().settings().treeItemSpacing()
                                                  : session_->softwareSettings().treeItemSpacing());
    treeView_->setStyleSheet(
        QStringLiteral("QTreeView::item { height: %1px; } "
                       "QTreeView { background: %2; }")
            .arg(session_->treeSettings().itemHeight)
            .arg(fromBgr(session_->softwareSettings().treeBackground()).name()));
    // The Page area's effects: the Book's own in reading mode too.
    pages::PageLook look;
    look.readingMode = book().readingMode();
    const auto& b = book().settings();
    const auto& p = session_->softwareSettings();
    look.effectSwitch = look.readingMode ? b.effectSwitch() : p.effectSwitch();
    look.effectNumber = static_cast<int>(look.readingMode ? b.effectNumber() : p.effectNumber());
    look.wheelZoom = (look.readingMode ? b.wheelZoom() : p.wheelZoom()) != 0;
    look.officeOnly = b.officeOnlyInOffice();
    look.builtInPdf = (look.readingMode ? settings::readingSettings(p, b) : p).builtInPdfViewer();
    look.fixedWatermark = programName().toStdString();
    look.bookWatermark =
        fromGbk(text::iniReadString(paths_.settingsFolder / "qzdinid.files" / "bookset.ini", "PDF",
                                    "settxt", ""))
            .toStdString();
    look.autoScroll = look.readingMode && b.autoScroll();
    look.scrollInterval = b.scrollInterval();
    pages_->setLook(look);
    // The attachment list as the Book last showed it (kept when none is set).
    if (const auto view = b.attachmentView(); view >= 1 && view <= 3)
        attachments_->setViewStyle(static_cast<AttachmentPanel::ViewStyle>(view));
    // What the Book's author chose for pictures, zooming and attachments.
    pages_->picture().setFit(store::pictureFit(b));
    for (QWidget* zoom : zoomButtons_)
        zoom->setVisible(!store::zoomButtonsHidden(b, look.readingMode));
    attachments_->setSaveAsHidden(store::attachmentSaveHidden(b, look.readingMode));
    applyAuthorsChoices(*this, b, look.readingMode);
    applyReadingMode(*this, *menuBar(), look.readingMode);
    if (bookmarks_) bookmarks_->applyOptions();
    applyBookTextFormat();
    if (interfaceLook_) interfaceLook_->apply();
}

bool MainWindow::startUp(const settings::LaunchRequest& request) {
    paths_.ensure();
    // Session folders of killed runs (their owner's lock is free) go now.
    store::removeStaleWorkFolders(paths_.workRoot);
    settings::copyOldSettings(paths_.workRoot, paths_.settingsFolder);
    const fs::path settingsFile = paths_.settingsFolder / "qzwsini1.ini";
    const fs::path ini = paths_.settingsFolder / "qzdinipz.ini";
    const std::string migrated = text::iniReadString(ini, "softpz", "migrated", "");
    session_->softwareSettings() = settings::SoftwareSettings::load(settingsFile, migrated);
    // The migration ran once: the record is stamped with this version, so
    // that its rows are not applied again at every start.
    text::iniWriteString(ini, "softpz", "migrated", settings::kSettingsVersion);
    session_->softwareSettings().save(settingsFile, true);
    recent_->load();
    files_->refreshRecent();
    // Where the window was last, maximised or not.
    restoreGeometry(QByteArray::fromBase64(
        QByteArray::fromStdString(text::iniReadString(ini, "mainform", "geometry", ""))));

    const fs::path self = QCoreApplication::applicationFilePath().toStdString();
    std::string requested = fs::path(request.bookPath).filename().string();
    for (char& c : requested)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The Book opens as a job: what follows waits for its end.
    Outcome opening = readyOutcome(true);
    if (request.startedWithBook && requested == "qzdoc帮助.qzd") {
        // The help Book travels inside the program itself.
        auto help = store::findEmbeddedBook(self, store::EmbeddedKind::HelpBook);
        if (!help) {
            prompter_->message("帮助文件已损坏!");
            return false;
        }
        (void)files_->open(self, help->start);
    } else if (request.startedWithBook) {
        const fs::path path = request.bookPath;
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            prompter_->message("打开的文件不存在" + request.bookPath + "!");
            return false;
        }
        // A folder or a file that is no Book ends the start with its message.
        if (auto probe = store::probeBook(path); !probe) {
            prompter_->message(probe.error().message);
            return false;
        }
        opening = files_->open(path);
        if (opening.isFinished() && !opening.result()) return false;
        opening.then(this, [this](bool opened) {
            if (!opened) emit startFailed();
        });
    } else if (store::findEmbeddedBook(self, store::EmbeddedKind::ReaderBook)) {
        // A Reader build opens the Book it carries.
        (void)files_->open(self);
    } else if (!book().createNew()) {
        errors_->report(7, QStringLiteral("op"));
    }
    session_->whenIdle([this, request] { finishStart(request); });
    if (request.startedWithBook && !request.titleArgument.empty())
        showDirectoryTitled(
            QString::fromStdString(settings::handOffMessage(request.titleArgument)));
    return true;
}

void MainWindow::finishStart(const settings::LaunchRequest& request) {
    // Run from inside an unpacked archive (the executable in the temporary
    // folder) without a Book: refused, as the work would be lost with it.
    {
        std::error_code ec;
        const fs::path exe = QCoreApplication::applicationFilePath().toStdString();
        const fs::path temp = fs::temp_directory_path(ec);
        if (!request.startedWithBook && !book().isOpen() && !temp.empty() &&
            exe.string().rfind(temp.string() + "/", 0) == 0 &&
            !qEnvironmentVariableIsSet("QZDOC_HOME")) {
            prompter_->message("软件不能在压缩状态下运行，请解压缩到硬盘后运行!");
            emit startFailed();
            return;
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
    if (!book().session().folder().empty()) {
        const std::string line = settings::workFolderLine(
            book().session().folder().string(), QCoreApplication::applicationPid(),
            static_cast<int>(book().openMode()),
            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        text::lineListOperation(folderList, line, text::LineListOp::Append, 0);
    }
    applySettings();
    treeControl_->showBook();
    if (book().isOpen() && book().settings().fullScreenAtStart()) readingTools_->enterFullScreen();
    // The collector where it was last, with the Book opened at start as its
    // author chose; a Book read that asks for it has it even the first time.
    if (collector_ && store::collectorAtStart(book().header(), book().settings(),
                                              book().readingMode(),
                                              fs::exists(collector_->positionFile())))
        collector_->showWindow();
}

void MainWindow::refreshCaption() {
    if (!book().isOpen() || book().path().empty()) {
        setWindowTitle(programName());
        return;
    }
    // A Book read shows the title its author gave it, else its name.
    if (const auto title = store::bookTitle(book().settings()).title;
        book().readingMode() && !title.empty())
        setWindowTitle(fromGbk(title));
    else if (book().readingMode())
        setWindowTitle(QString::fromStdString(book().path().stem().string()));
    else
        setWindowTitle(programName() + "-" + QString::fromStdString(book().path().string()));
}

void MainWindow::storeSummaryIfChanged() {
    // While a job keeps edits out the summary stays typed, to be stored later.
    if (!summaryChanged_ || book().readingMode()) return;
    if (auto* job = session_->job(); job && !job->allowsEdits()) return;
    summaryChanged_ = false;
    auto& t = book().tree();
    auto i = t.main().indexOf(summaryOf_);
    if (!i) return;  // its Directory went meanwhile
    tree::PropertiesEditor props(t, session_->treeSettings(), *prompter_, book().state(), book());
    (void)props.storeSummary(*i, toGbkStandIn(summary_->toPlainText()));
}

void MainWindow::showSummary(long i) {
    const auto& t = book().tree();
    loadingSummary_ = true;
    summary_->clear();
    summaryChanged_ = false;
    summaryOf_ = 0;
    if (i >= 0 && static_cast<std::size_t>(i) < t.main().size()) {
        summaryOf_ = t.main()[static_cast<std::size_t>(i)].id;
        if (auto s = book().readSummary(static_cast<std::size_t>(i)); s && !s->empty())
            summary_->setPlainText(fromGbk(*s));
        else if (auto def = text::readWholeFile(paths_.settingsFolder / "qzwszy.txt", 1 << 20);
                 def && !book().readingMode())
            // A Directory without one starts from the default text.
            summary_->setPlainText(fromGbk(*def));
    }
    summary_->setReadOnly(book().readingMode());
    storeSummary_->setVisible(!book().readingMode());  // nothing to store then
    loadingSummary_ = false;
}

void MainWindow::showCurrent() {
    const auto& t = book().tree();
    const long i = t.current();
    // A summary typed for the Directory shown so far stays with it, and so
    // does its Page (the Page is about to be loaded again, after a rename
    // say: the edit would be lost).
    storeSummaryIfChanged();
    if (pageEdits_ && pageEdits_->pending()) (void)pageEdits_->storeEdits();
    showSummary(i);
    if (i < 0 || static_cast<std::size_t>(i) >= t.absoluteCount()) {
        pages_->clearPage();
        attachments_->showDirectory(-1);
        location_->showDirectory(-1);
        return;
    }
    location_->showDirectory(i);
    pages_->showDirectory(book(), i, programName());
    attachments_->showDirectory(i);
    media_->directoryShown(i);
}

void MainWindow::showBusy(bool busy) {
    Job* job = session_->job();
    // A job that lets the user go on (the auto-save) shows itself in the
    // status bar only; the Book's own reads and edits go on meanwhile.
    if (busy && job && job->allowsEdits()) {
        statusBar()->showMessage(job->options().text);
        return;
    }
    statusBar()->clearMessage();
    // Edits, menus, keys and drops stay out while a job runs; the panel and
    // its cancel button stay live.
    centralWidget()->setEnabled(!busy);
    menuBar()->setEnabled(!busy);
    for (auto* bar : findChildren<QToolBar*>()) bar->setEnabled(!busy);
    if (!busy || !job) {
        busy_->hide();
        // A Page the job's start stopped half-way is shown now.
        if (!busy && pages_->interrupted())
            pages_->showDirectory(book(), book().tree().current(), programName());
        return;
    }
    // Nothing may read the Book for the Page area while it is saved or
    // replaced.
    pages_->settle();
    busy_->setGeometry(rect().adjusted(width() / 4, height() / 3, -width() / 4, -height() / 3));
    progress_->setText(job->options().text);
    const bool cancellable = job->options().cancellable;
    progressBar_->setVisible(cancellable);
    progressBar_->setRange(0, 0);  // busy until the work says how much
    cancelButton_->setVisible(cancellable);
    cancelButton_->setEnabled(true);
    connect(job, &Job::progress, busy_, [this](const Progress::State& s) {
        if (s.total > 0) {
            // Permille keeps the bar's int range for Books of gigabytes.
            progressBar_->setRange(0, 1000);
            progressBar_->setValue(static_cast<int>(1000 * std::min(s.done, s.total) / s.total));
        }
        if (!s.text.empty()) progress_->setText(QString::fromStdString(s.text));
    });
    busy_->show();
    busy_->raise();
}

void MainWindow::showDirectoryTitled(const QString& message) {
    // Never inside a job: the current Directory changes once it ended.
    session_->whenIdle([this, message] { showDirectoryTitledNow(message); });
}

void MainWindow::showDirectoryTitledNow(const QString& message) {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    const std::string title = settings::handOffTitle(message.toStdString());
    if (title.empty()) return;
    // A title GBK cannot hold names no Directory.
    const auto gbk = toGbk(QString::fromStdString(title));
    if (!gbk) return;
    const auto& t = book().tree();
    for (std::size_t i = 0; i < t.absoluteCount(); ++i) {
        if (t.node(i)->name != *gbk) continue;
        if (i == 0) return;  // the root is not shown this way
        if (!directoryUnlocked(static_cast<long>(i))) return;
        book().tree().setCurrent(static_cast<long>(i));
        treeView_->selectCore(static_cast<long>(i));
        showCurrent();
        return;
    }
}

bool MainWindow::canClose() {
    if (session_->isBusy()) return false;
    // Known at once unless the Book is saved first: then the window closes
    // once that save succeeded.
    auto decided = std::make_shared<std::optional<bool>>();
    auto later = std::make_shared<bool>(false);
    files_->releaseBook([this, decided, later](bool released) {
        *decided = released;
        if (*later && released) QTimer::singleShot(0, this, &QWidget::close);
    });
    if (decided->has_value()) return **decided;
    *later = true;
    return false;
}

bool MainWindow::mayEndSession() {
    const auto s = book().state();
    const bool changed = s == store::ChangeState::NewUnsaved || s == store::ChangeState::Changed ||
                         pageEdits_->pending();
    if (changed && !book().readingMode() && !book().tree().main().empty()) {
        prompter_->message("为确保数据保存完整，请关闭" + programName().toStdString() +
                           "软件后，再关机！");
        raise();
        return false;
    }
    return true;
}

void MainWindow::changePassword(store::BookPassword which) {
    if (!session_->mayEdit()) return;
    PasswordDialog dialog(which == store::BookPassword::Open ? QStringLiteral("修改打开文件密码")
                                                             : QStringLiteral("更改编辑文档密码"),
                          false, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const bool wasReading = book().readingMode();
    const auto done =
        book().changePassword(which, dialog.oldPassword().toStdString(),
                              dialog.newPassword().toStdString(), dialog.confirmed().toStdString());
    // The edit password opens a published Book for editing.
    if (done && wasReading != book().readingMode()) {
        applyBookLook();
        refreshCaption();
        showCurrent();
    }
}

void MainWindow::setDirectoryPassword() {
    if (!session_->mayEdit()) return;
    auto& t = book().tree();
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
                                     book().state());
    refreshCaption();
}

bool MainWindow::directoryUnlocked(long index) {
    if (index < 0) return true;
    const auto protector = tree::passwordProtector(book().tree(), static_cast<std::size_t>(index));
    if (!protector) return true;
    const auto* node = book().tree().node(static_cast<std::size_t>(index));
    const std::string caption =
        programName().toStdString() + "-" + fromGbk(node->name).toStdString();
    while (true) {
        auto typed = prompter_->password(caption);
        if (!typed) return false;
        if (tree::directoryPasswordMatches(book().tree(), *protector, *typed)) return true;
        prompter_->message("密码错误");
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // (An Attachment changed outside is stored once no job runs.)
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        session_->whenIdle([this] { attachments_->checkOutsideEdit(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // An auto-save in the background ends first, then the window closes.
    if (auto* job = session_->job(); job && job->allowsEdits()) {
        event->ignore();
        session_->whenIdle([this] { close(); });
        return;
    }
    // Not while another job runs: it ends first (the user is told).
    if (!session_->mayStart() || !canClose()) {
        event->ignore();
        return;
    }
    if (auto* s = findChild<SettingsController*>(); s && s->holdForClosingScreen()) {
        event->ignore();
        return;
    }
    session_->softwareSettings().save(paths_.settingsFolder / "qzwsini1.ini", false);
    text::iniWriteString(paths_.settingsFolder / "qzdinipz.ini", "mainform", "geometry",
                         saveGeometry().toBase64().toStdString());
    pages_->settle();  // nothing reads the Book any more
    book().close();
    event->accept();
    emit closed();
}

}  // namespace qz::app
