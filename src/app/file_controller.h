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

#include "book/open_registry.h"
#include "common/result.h"

namespace qz::app {

class MainWindow;

class FileController : public QObject {
    Q_OBJECT
  public:
    explicit FileController(MainWindow& window);

    void fillMenu(QMenu& menu);
    void refreshRecent();

    void newBook();
    void openDialog();
    // Opens `path` (after releasing the current Book); false when refused.
    // `start` is the Book's offset inside an executable when known.
    bool open(const std::filesystem::path& path, std::optional<std::uint64_t> start = std::nullopt);
    // Opens a file chosen in the open dialog: a backup ("*.bak1") is
    // renamed to its Book name once the current Book is given up.
    bool openChosen(const std::filesystem::path& path);
    bool save();
    // Where the open and save dialogs start when no folder was used yet.
    void setDefaultFolder(std::filesystem::path folder) { defaultFolder_ = std::move(folder); }
    bool saveAs();
    // Saves the Book under `path`, which becomes its file.
    bool saveAsPath(const std::filesystem::path& path);
    // Offers to save a changed Book; false when the user cancelled.
    bool releaseBook();

  private:
    Status saveTo(const std::filesystem::path& path, int mode);
    // True when another instance holds `path` (it was asked to come
    // forward, or the user was told).
    bool handedToOwner(const std::filesystem::path& path);
    bool openReleased(const std::filesystem::path& path, std::optional<std::uint64_t> start);

    MainWindow& w_;
    store::OpenRegistry registry_;
    QMenu* recentMenu_ = nullptr;
    std::filesystem::path defaultFolder_;
};

}  // namespace qz::app
