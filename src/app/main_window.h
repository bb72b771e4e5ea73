// The main window: owns the open Book and the panels, and hands each
// feature to its own controller (files, tree).
#pragma once

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/app_paths.h"
#include "app/error_reporter.h"
#include "app/qt_prompter.h"
#include "app/session/book_session.h"
#include "book/open_book.h"
#include "settings/launch_request.h"
#include "settings/recent_files.h"
#include "settings/software_settings.h"
#include "tree/tree_settings.h"

class QBoxLayout;

namespace qz::platform {
class OfficeService;
}

namespace qz::app {

class DirectoryTreeView;
class PageDisplay;
class PageLinks;
class AttachmentPanel;
class BookmarkController;
class FileController;
class HistoryController;
class IndexTab;
class DirectoryIndexModel;
class LocationBar;
class MediaController;
class CollectorWindow;
class PageEditController;
class WebEditController;
class ReaderBuildController;
class ExportController;
class BackupController;
class PublishController;
class ReadingTools;
class ImportController;
class SearchController;
class SearchPanel;
class TreeController;
class InterfaceLook;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(AppPaths paths, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up of a full start: settings, which Book to open. False
    // when the program must end at once (the message was shown).
    bool startUp(const settings::LaunchRequest& request);

    BookSession& session() { return *session_; }
    store::OpenBook& book() { return session_->book(); }
    DirectoryTreeView& treeView() { return *treeView_; }
    tree::TreeSettings& treeSettings() { return session_->treeSettings(); }
    QtPrompter& prompter() { return *prompter_; }
    ErrorReporter& errors() { return *errors_; }
    PageDisplay& pageDisplay() { return *pages_; }
    PageLinks& pageLinks() { return *links_; }
    AttachmentPanel& attachmentPanel() { return *attachments_; }
    LocationBar& locationBar() { return *location_; }
    // Whether Directory `index` may be shown: true when no password guards
    // it or the right one was typed.
    bool directoryUnlocked(long index);
    settings::RecentFiles& recent() { return *recent_; }
    FileController& files() { return *files_; }
    ReaderBuildController& readerBuilds() { return *readerBuilds_; }
    ExportController& exports() { return *exports_; }
    BackupController& backups() { return *backups_; }
    PublishController& publishing() { return *publishing_; }
    ImportController& imports() { return *imports_; }
    SearchController& searches() { return *searches_; }
    ReadingTools& readingTools() { return *readingTools_; }
    SearchPanel& searchPanel() { return *searchPanel_; }
    QTabWidget& leftTabs() { return *leftTabs_; }
    PageEditController& pageEdits() { return *pageEdits_; }
    WebEditController& webEdits() { return *webEdits_; }
    const settings::SoftwareSettings& softwareSettings() const {
        return session_->softwareSettings();
    }
    TreeController& treeControl() { return *treeControl_; }
    HistoryController& history() { return *history_; }
    IndexTab& indexTab() { return *indexTab_; }
    BookmarkController& bookmarks() { return *bookmarks_; }
    MediaController& media() { return *media_; }
    // The floating collector window, reached from the menu.
    void setCollector(CollectorWindow* collector) { collector_ = collector; }
    const AppPaths& paths() const { return paths_; }
    QString programName() const { return QStringLiteral("qzdoc"); }

    // Shows the Page of the current Directory (text Pages for now), its
    // summary and location.
    void showCurrent();
    // Stores the summary typed for the Directory shown, if it changed.
    void storeSummaryIfChanged();
    void refreshCaption();
    // The hand-off of a second start: come forward and show the first
    // Directory with that title (not the root). While a job runs it waits
    // for the job's end.
    void showDirectoryTitled(const QString& message);
    // Whether the window may close (asks to save a changed Book). When the
    // answer is to save, the save runs as a job and the window closes once
    // it succeeded (false meanwhile).
    bool canClose();

    // The desktop session is ending: a changed Book refuses (with the
    // message) so that nothing is lost.
    bool mayEndSession();

    // The Book's default text format (filled from the software's when
    // unusable) and its title format, into the text view.
    void applyBookTextFormat();

  signals:
    // Another Book is open now (opened, made, saved under a new name).
    void bookChanged();
    // The window accepted its close: the collector window ends the program.
    void closed();
    // The start could not finish (the Book given did not open, say): the
    // message was shown and the program ends.
    void startFailed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Coming back to the front: an Attachment edited outside is stored.
    void changeEvent(QEvent* event) override;

  private:
    // The progress panel follows the session's busy state: it covers the
    // window, its bar follows the job and its cancel button cancels it.
    void showBusy(bool busy);
    void showDirectoryTitledNow(const QString& message);
    // What a start does once its Book is open.
    void finishStart(const settings::LaunchRequest& request);
    // "密码修改": the open or the edit password, through its dialog.
    void changePassword(store::BookPassword which);
    // "设置目录密码" for the current Directory.
    void setDirectoryPassword();
    void buildMenus();
    void buildPanels();
    void applySettings();
    // The editor's commands that reach the Book and the settings.
    void connectEditor();
    // What follows the Book's mode: the tree's item height, the Page
    // area's effects and watermark.
    void applyBookLook();
    void showSummary(long index);

    AppPaths paths_;
    std::unique_ptr<QtPrompter> prompter_;
    std::unique_ptr<ErrorReporter> errors_;
    std::unique_ptr<settings::RecentFiles> recent_;
    std::unique_ptr<BookSession> session_;
    // Listens to the Book's tree: goes before the session.
    std::unique_ptr<DirectoryIndexModel> indexModel_;

    DirectoryTreeView* treeView_ = nullptr;
    InterfaceLook* interfaceLook_ = nullptr;  // the author's icons and pictures
    QTabWidget* leftTabs_ = nullptr;
    QWidget* summaryBox_ = nullptr;
    QPlainTextEdit* summary_ = nullptr;
    QPushButton* storeSummary_ = nullptr;
    LocationBar* location_ = nullptr;
    PageDisplay* pages_ = nullptr;
    std::shared_ptr<platform::OfficeService> office_;  // when LibreOffice is installed
    PageLinks* links_ = nullptr;
    AttachmentPanel* attachments_ = nullptr;
    QFrame* busy_ = nullptr;
    QLabel* progress_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTimer* autoSave_ = nullptr;
    tree::DirectoryId summaryOf_ = 0;  // the Directory whose summary is shown
    bool summaryChanged_ = false;
    bool loadingSummary_ = false;

    std::unique_ptr<FileController> files_;
    std::unique_ptr<ReaderBuildController> readerBuilds_;
    std::unique_ptr<ExportController> exports_;
    std::unique_ptr<BackupController> backups_;
    std::unique_ptr<PublishController> publishing_;
    std::unique_ptr<ImportController> imports_;
    std::unique_ptr<SearchController> searches_;
    std::unique_ptr<ReadingTools> readingTools_;
    QBoxLayout* pageRow_ = nullptr;      // the buttons over the Page
    std::vector<QWidget*> zoomButtons_;  // "放大字体", "缩小字体"
    QAction* treeToggle_ = nullptr;      // "目录关、开": the tree pane
    SearchPanel* searchPanel_ = nullptr;
    QLineEdit* treeFilter_ = nullptr;
    std::unique_ptr<PageEditController> pageEdits_;
    WebEditController* webEdits_ = nullptr;  // the window's child
    std::unique_ptr<TreeController> treeControl_;
    std::unique_ptr<HistoryController> history_;
    IndexTab* indexTab_ = nullptr;
    QWidget* bookmarkTab_ = nullptr;
    std::unique_ptr<BookmarkController> bookmarks_;
    std::unique_ptr<MediaController> media_;
    CollectorWindow* collector_ = nullptr;
};

}  // namespace qz::app
