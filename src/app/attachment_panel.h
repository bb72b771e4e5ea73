// The attachment panel below the Page: the shown Directory's Attachments
// in a list (large icons, small icons or details: name, size, type,
// position), with the buttons to import, save elsewhere, delete, clear and
// rename them. Double-click opens one: in the Page area for the kinds a
// browser shows, else with the desktop's program; an Attachment edited in
// that program is stored again when the window comes back to the front.
#pragma once

#include <QDateTime>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

#include "book/attachments.h"

namespace qz::app {

class AttachmentPanel : public QWidget {
    Q_OBJECT
  public:
    enum class ViewStyle { LargeIcons = 1, SmallIcons = 2, Details = 3 };

    AttachmentPanel(store::OpenBook& book, Prompter& prompter, QWidget* parent = nullptr);

    // Fills the list for absolute Directory `index` (-1: none); the panel
    // shows itself when there is something to list or to edit.
    void showDirectory(long index);
    const std::vector<store::AttachmentEntry>& entries() const { return entries_; }
    QStandardItemModel& model() { return model_; }

    void setViewStyle(ViewStyle style);
    ViewStyle viewStyle() const { return style_; }
    // The panel's commands, as its buttons run them.
    void importFiles(const std::vector<std::filesystem::path>& files);
    void saveSelectedAs();
    // A Book read whose author keeps its attachments in it offers no
    // "附件另存为".
    void setSaveAsHidden(bool hidden);
    bool saveAsHidden() const { return saveAsHidden_; }
    void deleteSelected();
    void clearAll();
    void renameSelected();
    void open(int row);
    void select(int row);
    // Stores an Attachment edited outside again when its file changed.
    void checkOutsideEdit();

    // Where opened Attachments are written (the session folder).
    std::function<std::filesystem::path()> openFolder;
    // Shows a file in the Page area; false when it cannot.
    std::function<bool(const std::filesystem::path&)> showInPage;
    // Opens a file with the desktop's program; false when it cannot.
    std::function<bool(const std::filesystem::path&)> openOutside;
    // Asks where to save (title, proposed name, filter); empty: cancelled.
    std::function<std::filesystem::path(const QString& name, const QString& filter)> chooseSaveFile;
    // Asks for files to import; empty: cancelled.
    std::function<std::vector<std::filesystem::path>()> chooseImportFiles;
    // Asks for a new name (stem shown, extension beside it); nullopt: cancelled.
    std::function<std::optional<QString>(const QString& stem, const QString& extension)> askNewName;

    bool openWithOutsideProgram = false;  // "用外部程序打开"
    bool storeOutsideEdits = false;       // "外部程序保存时自动保存"

  signals:
    // The Book changed (an Attachment added, renamed, deleted).
    void changed();
    // The user chose a view style from "选项".
    void viewStyleChosen(ViewStyle style);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void refill();
    int selectedRow() const;
    bool editable() const;
    void afterEdit(const Status& done);

    store::OpenBook& book_;
    Prompter& prompter_;
    store::Attachments store_;
    long index_ = -1;
    std::vector<store::AttachmentEntry> entries_;
    QStandardItemModel model_;
    QStackedWidget* views_;
    QListView* icons_;
    QTreeView* details_;
    std::vector<QPushButton*> editButtons_;
    QPushButton* saveAs_ = nullptr;
    bool saveAsHidden_ = false;
    QMenu options_;
    ViewStyle style_ = ViewStyle::Details;
    // The Attachment last opened with an outside program.
    struct Opened {
        std::filesystem::path file;
        long index = -1;
        int row = -1;
        QDateTime modified;
    } opened_;
};

}  // namespace qz::app
