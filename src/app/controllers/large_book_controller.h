// The File menu's large-file commands: making a Book whose data lives in a
// folder beside it (either mode), and compacting its data files.
#pragma once

#include <QMenu>
#include <QObject>
#include <QWidget>

#include <filesystem>

#include "app/session/job.h"
#include "format/book_header.h"

namespace qz::app {

class BookSession;
class FileController;

class LargeBookController : public QObject {
    Q_OBJECT
  public:
    LargeBookController(BookSession& session, FileController& files, QWidget& window);
    void fillMenu(QMenu& menu);

    // Asks for a name, then makes the Book there and opens it.
    void create(store::DataMode mode);
    // The same at `path`, after the open Book is given up (offered a save).
    Outcome createAt(store::DataMode mode, const std::filesystem::path& path);
    // "整理大文件数据".
    Outcome compact();

  private:
    BookSession& s_;
    FileController& files_;
    QWidget& parent_;
};

}  // namespace qz::app
