// Backups and merging from the File menu: "备份数据", the automatic backup
// before Save, "合并导入qzd文件", and the number of backup generations kept.
// The reading and copying run off the GUI thread behind the progress
// panel; the tree takes merged Directories on the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/session/job.h"
#include "common/progress.h"

class QMenu;
class QWidget;

namespace qz::app {

class BookSession;
class ErrorReporter;
class FileController;
class TreeController;

class BackupController : public QObject {
    Q_OBJECT
  public:
    BackupController(BookSession& session, TreeController& trees, FileController& files,
                     ErrorReporter& errors, QWidget& window);

    // Adds the commands to the File menu, before its closing entries.
    void fillMenu(QMenu& file);

    // "备份数据": a dated backup of the saved Book, verified first.
    Outcome backupNow();
    // "合并导入qzd文件": the other Book chosen in the dialog, then merged.
    Outcome mergeDialog();
    Outcome mergeFile(const std::filesystem::path& other);
    // "恢复出错临时数据": a crashed session's Page file chosen in the work
    // root; its Book rebuilt under a new name and opened.
    Outcome recoverDialog();
    Outcome recoverFrom(const std::filesystem::path& chosen);
    // How many generations of each backup are kept (asked for).
    void askGenerations();

    // The folder backups of the open Book go to ("41.备份文件保存的路径：",
    // else "备份文件" beside the Book).
    std::filesystem::path folder() const;
    unsigned generations() const;

    // A dialog tests answer themselves: the Book to merge (empty: cancelled).
    std::function<QString()> chooseOther;
    // The same for the session file to recover from.
    std::function<QString()> chooseSessionFile;

  private:
    BookSession& s_;
    TreeController& trees_;
    FileController& files_;
    ErrorReporter& errors_;
    QWidget& parent_;
};

// The automatic backup a Save makes first when the software setting asks
// for one ("40.保存文件时同时备份"): run on the save's worker. A backup that
// cannot be made is said, and the save goes on.
void backupBeforeSave(BookSession& session, Progress& progress);

}  // namespace qz::app
