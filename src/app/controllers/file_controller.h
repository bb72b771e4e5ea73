// The File menu: new, open (with the backup rule), save, save as, the
// recently opened Books, and releasing a changed Book before another one
// comes or the window closes.
#pragma once

#include <QMenu>
#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/session/job.h"
#include "book/open_registry.h"
#include "common/result.h"
#include "settings/recent_files.h"

namespace qz::app {

class BookSession;
class ErrorReporter;
class PageDisplay;
class PageEditController;
class TreeController;

class FileController : public QObject {
    Q_OBJECT
  public:
    // `window` parents the file dialogs; "退出" closes it.
    FileController(BookSession& session, TreeController& trees, PageEditController& edits,
                   PageDisplay& display, ErrorReporter& errors, settings::RecentFiles& recent,
                   QWidget& window);

    void fillMenu(QMenu& menu);
    void refreshRecent();

    void newBook();
    void openDialog();
    // Opens `path` (after releasing the current Book) as a job; false when
    // refused or it did not open. `start` is the Book's offset inside an
    // executable when known.
    Outcome open(const std::filesystem::path& path,
                 std::optional<std::uint64_t> start = std::nullopt);
    // Opens a file chosen in the open dialog: a backup ("*.bak1") is
    // renamed to its Book name once the current Book is given up.
    Outcome openChosen(const std::filesystem::path& path);
    // Saves as a job; nothing else runs meanwhile.
    Outcome save();
    // The auto-save: the Book is written from a snapshot on a worker while
    // the user goes on typing and clicking, and adopts the new file when it
    // is whole. False at once when another job runs or the Book has no file
    // of its own.
    Outcome autoSave();
    // Where the open and save dialogs start when no folder was used yet.
    void setDefaultFolder(std::filesystem::path folder) { defaultFolder_ = std::move(folder); }
    Outcome saveAs();
    // Saves the Book under `path`, which becomes its file.
    Outcome saveAsPath(const std::filesystem::path& path);
    // Offers to save a changed Book: `then(true)` once it is given up (at
    // once, or after its save job), `then(false)` when the user cancelled
    // or the save failed.
    void releaseBook(std::function<void(bool)> then);

  private:
    // What follows a save that ended: the failure reported, or the recent
    // list and the views brought up to date.
    void saved(const std::filesystem::path& path, const Status& r,
               const std::function<void(Status)>& then);
    // Saves as a job; `then` gets the outcome.
    void saveTo(const std::filesystem::path& path, int mode, std::function<void(Status)> then);
    // True when another instance holds `path` (it was asked to come
    // forward, or the user was told).
    bool handedToOwner(const std::filesystem::path& path);
    void openReleased(const std::filesystem::path& path, std::optional<std::uint64_t> start,
                      OutcomePromise promise);

    BookSession& s_;
    TreeController& trees_;
    PageEditController& edits_;
    PageDisplay& display_;
    ErrorReporter& errors_;
    settings::RecentFiles& recent_;
    QWidget& parent_;
    store::OpenRegistry registry_;
    QMenu* recentMenu_ = nullptr;
    std::filesystem::path defaultFolder_;
};

}  // namespace qz::app
