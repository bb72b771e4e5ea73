// Reader builds from the program: "生成exe文件" through its generate panel
// (open mode, icon, page turning) and "目录另存为EXE" for one Directory and
// its sub-Directories. The work runs off the GUI thread behind the
// progress panel.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/session/job.h"
#include "book/reader_build.h"

namespace qz::app {

class BookSession;
class ErrorReporter;
class FileController;
class ReaderBuildDialog;

class ReaderBuildController : public QObject {
    Q_OBJECT
  public:
    ReaderBuildController(BookSession& session, FileController& files, ErrorReporter& errors,
                          QWidget& window);
    ~ReaderBuildController() override;

    // "生成exe文件": the generate panel, after the edit password when the
    // Book is locked by one.
    void openPanel();
    ReaderBuildDialog& panel();
    // "确定生成": the whole Book, as the panel says. True when built.
    Outcome generate();
    // "目录另存为EXE": the current Directory and its descendants.
    Outcome buildDirectory();
    // The panel's "设置": an icon file, or the icon of another build.
    void chooseIcon();

    // Dialogs tests answer themselves: the target (caption, proposed
    // name; empty: cancelled) and the icon's source file.
    std::function<QString(const QString& caption, const QString& proposed)> chooseTarget;
    std::function<QString(const QString& proposed)> chooseIconFile;

  private:
    Outcome run(store::ReaderBuild request);
    std::filesystem::path iconFile() const;
    std::filesystem::path softwareIni() const;
    // Writes image `n` of the chosen icon file as the builds' icon.
    void takeIconImage(int n);
    void refreshPreview();
    bool isThisProgram(const std::filesystem::path& target) const;

    BookSession& s_;
    FileController& files_;
    ErrorReporter& errors_;
    QWidget& parent_;
    ReaderBuildDialog* panel_ = nullptr;
    std::filesystem::path iconSource_;
    // The open mode last chosen in the panel (for "目录另存为EXE" too).
    store::OpenMode openMode_ = store::OpenMode::Browse;
};

}  // namespace qz::app
