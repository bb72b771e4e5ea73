// Taking pieces out of the Book from the window: the current Directory's
// Page as a file ("导出当前目录文档内容"), the Directory with its
// descendants as folders ("导出当前目录及子目录内容"), the rich-text Pages as
// one text file ("导成文本文件(&D)"), the outline ("导出目录(&L)"), the
// background music or video ("导出背景音乐、视频") and the Directory with its
// descendants as a Book of its own ("目录另存为文书(qzd)"). The writing runs
// off the GUI thread behind the progress panel.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/session/job.h"
#include "common/result.h"
#include "pages/link_files.h"

class QAction;
class QMenu;
class QWidget;

namespace qz::app {

class BookSession;
class ErrorReporter;

class ExportController : public QObject {
    Q_OBJECT
  public:
    ExportController(BookSession& session, ErrorReporter& errors, QWidget& window);

    // The tree's pop-up menu (`commands`) and its "更多目录操作" (`more`).
    void fillTreeMenu(QMenu& commands, QMenu& more);
    // "导成文本文件(&D)" for the File menu, placed before `before`.
    void fillFileMenu(QMenu& file, QAction* before);

    Outcome exportPage();
    Outcome exportSubtree();
    Outcome exportText();
    bool exportOutline();
    bool exportMusic();
    Outcome saveDirectoryAsBook();

    // Shows or hides the entries as the open Book allows (its mode, the
    // author's hiding of exports, "34.3 可以导出音乐或视频").
    void updateEntries();

    // Dialogs tests answer themselves. A file to write: caption, proposed
    // name, filters; `chosen` gets the filter chosen (empty: cancelled).
    std::function<QString(const QString& caption, const QString& proposed,
                          const QStringList& filters, QString* chosen)>
        chooseSaveFile;
    std::function<QString(const QString& caption)> chooseFolder;
    // Edits in the editor are stored (or dropped) as the user says before
    // the Pages are read; false: not now (`retry` runs once they are at
    // hand) or cancelled.
    std::function<bool(std::function<void()> retry)> keepEdits;
    // Whether Directory `index` may be shown (asks its password).
    std::function<bool(long index)> passwordCheck;
    // Where linked files are looked for.
    std::function<pages::LinkPlaces()> linkPlaces;
    // Shows a folder in the file manager once a sub-tree is written.
    std::function<void(const std::filesystem::path&)> showFolder;

  private:
    long currentMain() const;
    QString saveFile(const QString& caption, const QString& proposed, const QStringList& filters,
                     QString* chosen);
    void reportFailure(const Error& e);
    // Side files of web Pages left out: their names led outside the folder.
    void tellRefused(const std::vector<std::string>& namesGbk);

    BookSession& s_;
    ErrorReporter& errors_;
    QWidget& parent_;
    QAction* pageAction_ = nullptr;
    QAction* subtreeAction_ = nullptr;
    QAction* musicAction_ = nullptr;
    QAction* outlineAction_ = nullptr;
};

}  // namespace qz::app
