// The reader's marks: the bookmark tab ("页内书签" above, "目录书签"
// below), the commands that add to them, and the notes panel "读书笔记".
// Marks hold their Directories by identity (tree/bookmarks.h) and are kept
// per user, one file per Book below the user's data folder, written whole
// after every change; the Book itself keeps the Directory bookmark flags.
#pragma once

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <optional>

#include "tree/bookmarks.h"

namespace qz::app {

class BookSession;
class PageDisplay;
class TreeController;

class BookmarkController : public QObject {
    Q_OBJECT
  public:
    // Builds the tab's widgets into `tab`, one of `tabs`; the notes panel
    // lies over `window`.
    BookmarkController(BookSession& session, PageDisplay& display, TreeController& trees,
                       QTabWidget& tabs, QWidget& tab, QWidget& window);
    ~BookmarkController() override;

    // "添加到目录书签(&A)" into the Directory commands (the tree's context
    // menu too).
    void fillMenu(QMenu& menu);
    // The menu "书签(&B)": "添加到书签(&A)", "添加到页内书签", "书签", "读书笔记".
    void fillMarksMenu(QMenu& menu);
    void fillToolBar(QToolBar& bar);

    // Shows a Directory as a click in the tree would (the password check
    // and the edits' keeping included). The window may put the navigation
    // history's push in front of it.
    std::function<void(long index)> showDirectory;
    // The Directory password, for hidden Directories (the tree checks its
    // own).
    std::function<bool(long index)> passwordCheck;

    void addDirectory();
    void removeDirectory();
    void openDirectory(int row);
    void addInPage();
    void removeInPage();
    void openInPage(int row);
    void showTab();
    void openNotes();
    // False (the panel stays) when the notes could not be written.
    bool saveNotes();
    void closeNotes();
    // "不显示书签" and "36.不显示页内书签": the Book's copies in reading mode.
    void applyOptions();

    QListWidget& inPageList() { return *inPageList_; }
    QListWidget& directoryList() { return *directoryList_; }
    QPlainTextEdit& notesText() { return *notesText_; }
    QFrame& notesPanel() { return *notesPanel_; }
    // Where this Book's marks and notes are kept; empty for a Book without
    // an id.
    std::filesystem::path marksFile() const;
    std::filesystem::path notesFile() const;

  private:
    void load();
    void refresh();
    // Writes the marks file; the error's message when it failed.
    std::optional<QString> store();
    void show(long index);
    void storeInPage(tree::DirectoryId directory, std::string place);
    void applyPlace(const std::string& place);

    BookSession& s_;
    PageDisplay& display_;
    TreeController& trees_;
    QTabWidget& tabs_;
    QWidget& tab_;
    tree::Bookmarks marks_;
    // The in-page bookmark to apply once its Directory is on screen.
    struct Pending {
        tree::DirectoryId directory = 0;
        std::string place;
    };
    std::optional<Pending> pending_;
    QMetaObject::Connection waitingFind_;                  // a web Page's find, once it has loaded
    std::vector<std::size_t> inPageRows_, directoryRows_;  // list row -> mark

    QLabel* inPageLabel_ = nullptr;
    QListWidget* inPageList_ = nullptr;
    QPushButton* removeInPage_ = nullptr;
    QListWidget* directoryList_ = nullptr;
    QAction* addInPageAction_ = nullptr;
    QFrame* notesPanel_ = nullptr;
    QPlainTextEdit* notesText_ = nullptr;
};

}  // namespace qz::app
