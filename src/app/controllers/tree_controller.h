// The Directory commands of the window: adding, renaming, deleting to the
// recycle bin and back, moving by drag and drop, sorting, expanding,
// counting, jumping, the properties panel and the summary. Each calls the
// core; the tree's models follow the core's change notices, and the
// controller then selects the Directory the core made current and shows it
// once.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QToolBar>
#include <functional>
#include <memory>
#include <optional>

#include "book/directory_copy.h"
#include "tree/tree_editor.h"

namespace qz::settings {
class SoftwareSettings;
}

namespace qz::app {

class AttachmentPanel;
class BookSession;
class DirectoryTreeView;
class DirectoryTreeModel;
class TreeIcons;

class TreeController : public QObject {
    Q_OBJECT
  public:
    TreeController(BookSession& session, DirectoryTreeView& view, AttachmentPanel& attachments,
                   QWidget& window);
    ~TreeController() override;

    void fillMenu(QMenu& menu);
    // The "更多目录操作" sub-menu of the Directory commands (after fillMenu).
    QMenu& moreCommands() { return *more_; }
    void fillToolBar(QToolBar& bar);

    // A Book was opened or made: expand what it asks, select and show its
    // current Directory.
    void showBook();
    // The tree is about to be replaced off the GUI thread (opening): the
    // models let go of it until showBook.
    void detachModels();

    // Checks run before another Directory is shown, in this order: the
    // Directory password, then keeping the edits of the Page being left.
    // Either may refuse (false keeps the previous Directory). The edits
    // may not be at hand yet: then `retry` runs once they are.
    std::function<bool(long index)> passwordCheck;
    std::function<bool(long leaving, std::function<void()> retry)> keepEdits;
    // A new Directory takes the rich-text Page in front unless "49.新建目录
    // 为空白" is on: its text (nullopt when another surface is in front),
    // and storing it as the Page of a Directory.
    std::function<std::optional<QString>()> editorText;
    std::function<bool(long index)> storeEditorInto;
    // Takes `file` in as a new Directory placed relative to `target` (-1:
    // an empty tree), as an import of that one file does.
    std::function<void(const std::filesystem::path& file, long target, tree::AddMode mode)>
        addFromFile;
    // "目录跳转" opens this panel when set (else it asks for the number).
    std::function<void()> openJumpPanel;
    // "22.导入后进行播放" in the properties panel: plays that Directory's media.
    std::function<void(std::size_t index)> playMedia;

    // The software setting: a chosen Directory opens its sub-tree.
    void setAutoExpand(bool on) { autoExpand_ = on; }
    // The software settings the tree's commands follow (new Directories'
    // icons and names, a blank new Directory).
    void applySettings(const settings::SoftwareSettings& s);

    // Shows Directory `index` as a click in the tree would: the checks
    // before leaving the Page shown apply.
    void select(long index);
    void add(tree::AddMode mode);
    void rename();
    void remove();
    void showBin();
    void sort(bool descending);
    void counts();
    void jump();
    void properties();
    void batchRename();
    void move(long node, long target, tree::AttachMode mode);
    // "复制目录": the current Directory with its sub-tree and items, kept
    // until pasted or the Book changes. "粘贴目录": put before the current
    // Directory, once.
    void copyDirectory();
    void pasteDirectory();
    bool holdsCopy() const { return copied_.has_value(); }
    // A copy handed over by another instance, or made before another Book
    // was opened, waits in the work root.
    bool handOffWaiting() const;
    // A click on the Directory already shown: shown again when the
    // setting "62.1、点击目录重取内容" says so.
    void clickedCurrent(long index);

    DirectoryTreeModel& mainModel() { return *mainModel_; }
    DirectoryTreeModel& binModel() { return *binModel_; }
    TreeIcons& icons() { return *icons_; }

    // After an edit: select the Directory the core made current, show it.
    void afterEdit();

  private:
    tree::TreeEditor editor();
    bool editing() const;
    // In reading mode: tells the user the Book may not be changed (true).
    bool refusedForReading();
    void choose(long index, long previous, bool passwordChecked = false);
    void rename(long index, const QString& name);
    void contextMenu(const QPoint& pos);
    void updateBinFace();
    // The tree's software settings in the "更多目录操作" menu: switched
    // there, saved and applied at once.
    void fillSettingsMenu(QMenu& menu);
    void saveSettings();
    void chooseNewIcons();
    // "新建目录模板...": the file the Book names as its new-Directory
    // template (cancelled: none).
    void chooseTemplate();

    BookSession& s_;
    DirectoryTreeView& view_;
    AttachmentPanel& attachments_;
    QWidget& parent_;
    std::unique_ptr<TreeIcons> icons_;
    std::unique_ptr<DirectoryTreeModel> mainModel_;
    std::unique_ptr<DirectoryTreeModel> binModel_;
    QMenu* commands_ = nullptr;  // the menu's Directory commands, also the context menu
    QMenu* more_ = nullptr;      // "更多目录操作"
    QAction* binAction_ = nullptr;
    std::optional<store::CopiedDirectories> copied_;
    QAction* pasteAction_ = nullptr;  // live while a copy waits
    void keepCopy(std::optional<store::CopiedDirectories> copy);
    // The hand-off file this instance wrote last, to tell it from another's.
    std::optional<store::FileIdentity> handOff_;
    void pasteHandOff(long current);
    bool detached_ = false;
    bool autoExpand_ = false;
};

}  // namespace qz::app
