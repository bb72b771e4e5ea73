// Taking documents in from the program: the import panel ("批量导入文件(&P)"),
// chosen files ("批量导入文档"), a folder ("导入文件夹") and files dropped on
// the tree. The core's import job prepares the Pages on worker threads;
// this controller makes the Directories on the GUI thread as they become
// ready, so the tree grows through its model while the progress panel
// shows the file and can cancel.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/session/job.h"
#include "import/importer.h"

namespace qz::app {

class BookSession;
class DirectoryTreeView;
class TreeController;
class ImportDialog;

class ImportController : public QObject {
    Q_OBJECT
  public:
    ImportController(BookSession& session, DirectoryTreeView& view, TreeController& trees,
                     QWidget& window);
    ~ImportController() override;

    // "批量导入文件(&P)": the panel (edit mode only).
    void openPanel();
    ImportDialog& panel();
    // "批量导入文档": chosen files, placed as the panel says.
    Outcome importFiles();
    // "导入文件夹": a folder with its sub-folders, after the current Directory.
    Outcome importFolder();
    // Files and folders dropped on the tree: relative to Directory `target`.
    Outcome importDropped(const QStringList& paths, long target, import::Placement placement);
    // How web pages are captured (the software's settings): imports and
    // web Pages edited in the browser alike.
    auto captureOptions() const -> import::CaptureOptions;

    // Dialogs tests answer themselves (empty: cancelled).
    std::function<QStringList(const QString& folder, int filter)> chooseFiles;
    std::function<QString(const QString& folder)> chooseFolder;
    // The last import's report (for tests and the summary shown).
    const import::ImportReport& lastReport() const { return last_; }

  private:
    Outcome run(import::ImportRequest request);
    auto fromPanel() -> import::ImportRequest;
    void tellReport(const import::ImportReport& report);
    // "每个文件单独批量生成EXE文件": one Reader build per chosen file, or per
    // folder holding that folder's own files, named after it.
    struct BuildSource {
        std::filesystem::path named;
        std::vector<std::filesystem::path> files;
    };
    Outcome buildPerFile(const std::vector<BuildSource>& sources);
    // One build, on a worker thread.
    Status buildOne(const BuildSource& source, Progress& progress);
    std::filesystem::path softwareIni() const;

    BookSession& s_;
    DirectoryTreeView& view_;
    TreeController& trees_;
    QWidget& parent_;
    ImportDialog* panel_ = nullptr;
    import::ImportReport last_;
};

}  // namespace qz::app
