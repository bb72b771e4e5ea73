/*
 * Ties the directory tree view to the open Book's tree. It builds two models over the same tree, a
 * main model shown in the view and a bin model used by the bin dialog and the bin button. It
 * routes the view's signals (choose, move, marks, keys, context menu) to commands and fills the
 * menu and toolbar. Each editing command first checks that no job holds the Book (mayEdit) and
 * that the Book is not in reading mode. It then runs a TreeEditor built for that call, and
 * afterEdit makes the view and the session follow the tree. Optional hooks such as keepEdits,
 * passwordCheck, editorText and addFromFile are tested for being set before each use. Copy and
 * paste keep a copy file in the session folder and a hand-off file in the work root for other
 * instances.
 */
#include "app/controllers/tree_controller.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>

#include "app/attachment_panel.h"
#include "app/dialogs/bin_dialog.h"
#include "app/dialogs/properties_dialog.h"
#include "app/directory_tree_view.h"
#include "app/gbk_text.h"
#include "app/models/directory_tree_model.h"
#include "app/models/tree_icons.h"
#include "app/reading_mode.h"
#include "app/session/book_session.h"
#include "book/book_merge.h"
#include "book/new_directory_template.h"
#include "format/book_options.h"
#include "settings/software_settings.h"
#include "tree/icons.h"
#include "tree/properties.h"

namespace qz::app {

TreeController::TreeController(BookSession& session, DirectoryTreeView& view,
                               AttachmentPanel& attachments, QWidget& window)
    : s_(session),
      view_(view),
      attachments_(attachments),
      parent_(window),
      icons_(std::make_unique<TreeIcons>()) {
    auto& t = s_.book().tree();
    // Both models read the same tree and share one icon set owned by this controller. Only the
    // main model goes into the view.
    mainModel_ = std::make_unique<DirectoryTreeModel>(t, tree::TreePart::Main, icons_.get());
    binModel_ = std::make_unique<DirectoryTreeModel>(t, tree::TreePart::Bin, icons_.get());
    view.setTreeModel(mainModel_.get());
    // A drag may start only in editing mode, on an index the tree knows, and only when the node's
    // record has hidden() equal to 0.
    view.mayDrag = [this](long i) {
        const auto* n = s_.book().tree().node(static_cast<std::size_t>(i));
        return editing() && n && n->record.hidden() == 0;
    };
    connect(&view, &DirectoryTreeView::chosen, this,
            [this](long index, long previous) { choose(index, previous); });
    connect(&view, &DirectoryTreeView::moveRequested, this, &TreeController::move);
    // Marks are ignored in reading mode. With range true the tree extends the marks as a
    // shift-click does; otherwise it toggles one mark as a ctrl-click does.
    connect(&view, &DirectoryTreeView::markRequested, this, [this](long index, bool range) {
        if (!editing()) return;
        auto& tr = s_.book().tree();
        if (range)
            tr.shiftClick(static_cast<std::size_t>(index));
        else
            tr.ctrlClick(static_cast<std::size_t>(index));
    });
    connect(&view, &DirectoryTreeView::currentClicked, this, &TreeController::clickedCurrent);
    // A copy belongs to the Book it was taken from.
    connect(&s_, &BookSession::opened, this, [this] { keepCopy(std::nullopt); });
    connect(&s_, &BookSession::closed, this, [this] { keepCopy(std::nullopt); });
    // Any plain click ends a multi-selection by clearing all marks.
    connect(&view, &DirectoryTreeView::plainClick, this, [this](long) {
        if (s_.book().tree().multiSelecting()) s_.book().tree().clearMarks();
    });
    // Keys for the author's commands; in reading mode they say why nothing happens.
    connect(&view, &DirectoryTreeView::deletePressed, this, [this] {
        if (!refusedForReading()) remove();
    });
    connect(&view, &DirectoryTreeView::insertPressed, this, [this] {
        if (!refusedForReading()) add(tree::AddMode::Before);
    });
    connect(&view, &DirectoryTreeView::renamePressed, this, [this] {
        if (!refusedForReading()) rename();
    });
    connect(&view, &QWidget::customContextMenuRequested, this, &TreeController::contextMenu);
    connect(mainModel_.get(), &DirectoryTreeModel::renameRequested, this,
            qOverload<long, const QString&>(&TreeController::rename));
    // The bin button's face follows the bin.
    for (auto* m : {binModel_.get()}) {
        connect(m, &QAbstractItemModel::rowsInserted, this, &TreeController::updateBinFace);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &TreeController::updateBinFace);
        connect(m, &QAbstractItemModel::layoutChanged, this, &TreeController::updateBinFace);
        connect(m, &QAbstractItemModel::modelReset, this, &TreeController::updateBinFace);
    }
}

// The models are owned here and destroyed with this controller, so the view is told to drop the
// main model before they go.
TreeController::~TreeController() {
    // The view goes with the window, after this controller.
    view_.setTreeModel(nullptr);
}

// A new editor is made for every command. Before that, the Book's reading mode is copied into the
// shared tree settings, so the editor sees the mode as it is now.
tree::TreeEditor TreeController::editor() {
    s_.treeSettings().readingMode = s_.book().readingMode();
    return tree::TreeEditor(s_.book().tree(), s_.treeSettings(), s_.prompter(), s_.book().state());
}

bool TreeController::editing() const {
    return !s_.book().readingMode();
}

// Returns true, after showing kReadingModeRefusal, when the Book is in reading mode, and callers
// stop on true. In editing mode it returns false and shows nothing.
bool TreeController::refusedForReading() {
    if (editing()) return false;
    s_.prompter().message(kReadingModeRefusal);
    return true;
}

// The menu is kept in commands_ so that the context menu can offer the same actions. Author
// commands go through markAuthorOnly. Expanding, collapsing, counts, jump and saving an attachment
// do not.
void TreeController::fillMenu(QMenu& menu) {
    commands_ = &menu;
    markAuthorOnly(menu.addAction(QStringLiteral("添加新目录(&N)"), this,
                                  [this] { add(tree::AddMode::After); }));
    markAuthorOnly(menu.addAction(QStringLiteral("添加子目录(&Z)"), this,
                                  [this] { add(tree::AddMode::Child); }));
    markAuthorOnly(menu.addAction(QStringLiteral("插入目录(前)(&I)"), this,
                                  [this] { add(tree::AddMode::Before); }));
    markAuthorOnly(menu.addAction(QStringLiteral("重命名目录(&F)"), this,
                                  qOverload<>(&TreeController::rename)));
    markAuthorOnly(menu.addAction(QStringLiteral("删除目录(&D)"), this, &TreeController::remove));
    markAuthorOnly(menu.addAction(QStringLiteral("移动目录(&M)"), this, [this] {
        if (editing()) view_.dragCurrent();
    }));
    markAuthorOnly(menu.addAction(QStringLiteral("回收站"), this, &TreeController::showBin));
    markAuthorOnly(
        menu.addAction(QStringLiteral("复制目录"), this, &TreeController::copyDirectory));
    pasteAction_ = markAuthorOnly(
        menu.addAction(QStringLiteral("粘贴目录"), this, &TreeController::pasteDirectory));
    // Paste starts enabled only for this controller's own copy. Each time the menu opens, it is
    // enabled again if a hand-off from elsewhere waits.
    pasteAction_->setEnabled(holdsCopy());
    connect(&menu, &QMenu::aboutToShow, this,
            [this] { pasteAction_->setEnabled(holdsCopy() || handOffWaiting()); });
    menu.addSeparator();
    markAuthorOnly(menu.addAction(QStringLiteral("升序"), this, [this] { sort(false); }));
    markAuthorOnly(menu.addAction(QStringLiteral("降序"), this, [this] { sort(true); }));
    menu.addAction(QStringLiteral("展开全部目录(&O)"), this, [this] {
        auto& view = view_;
        // Updates are switched off while everything expands, so the view repaints once. The
        // current item is then scrolled back into sight.
        view.setUpdatesEnabled(false);
        view.expandAll();
        view.setUpdatesEnabled(true);
        view.scrollTo(view.currentIndex());
    });
    menu.addAction(QStringLiteral("关闭全部目录(&C)"), this, [this] {
        auto& view = view_;
        view.collapseAll();
        // A current Directory now hidden gives way to its top-level
        // ancestor, chosen as a click would.
        QModelIndex top = view.currentIndex();
        while (top.parent().isValid()) top = top.parent();
        if (top != view.currentIndex()) view.setCurrentIndex(top);
    });
    menu.addAction(QStringLiteral("目录数统计"), this, &TreeController::counts);
    menu.addAction(QStringLiteral("目录跳转"), this, &TreeController::jump);
    menu.addSeparator();
    markAuthorOnly(menu.addAction(QStringLiteral("清空当前目录及子目录内容"), this, [this] {
        // No current Directory (a negative index) means there is nothing to clear.
        long i = s_.book().tree().current();
        if (i < 0) return;
        (void)editor().clearContents(static_cast<std::size_t>(i));
        afterEdit();
    }));
    markAuthorOnly(menu.addAction(QStringLiteral("清空所有目录内容"), this, [this] {
        (void)editor().clearAll();
        afterEdit();
    }));
    markAuthorOnly(menu.addAction(QStringLiteral("删除空文档的目录"), this, [this] {
        (void)editor().deleteEmpty();
        afterEdit();
    }));
    markAuthorOnly(menu.addAction(QStringLiteral("恢复全部目录为不隐藏"), this, [this] {
        (void)editor().unhideAll();
        afterEdit();
    }));
    markAuthorOnly(
        menu.addAction(QStringLiteral("批量修改目录名"), this, &TreeController::batchRename));
    menu.addAction(QStringLiteral("附件另存为"), this, [this] { attachments_.saveSelectedAs(); });
    // This submenu holds the tree switches and choosers built by fillSettingsMenu.
    more_ = menu.addMenu(QStringLiteral("更多目录操作"));
    fillSettingsMenu(*more_);
    menu.addSeparator();
    markAuthorOnly(
        menu.addAction(QStringLiteral("属性设置(&S)"), this, &TreeController::properties));
}

void TreeController::fillToolBar(QToolBar& bar) {
    markAuthorOnly(
        bar.addAction(QStringLiteral("添加"), this, [this] { add(tree::AddMode::After); }));
    markAuthorOnly(
        bar.addAction(QStringLiteral("子目录"), this, [this] { add(tree::AddMode::Child); }));
    markAuthorOnly(bar.addAction(QStringLiteral("删除"), this, &TreeController::remove));
    // binAction_ is kept so its icon can change later. updateBinFace runs at once, so a bin that
    // already has entries shows full.
    binAction_ = markAuthorOnly(bar.addAction(TreeIcons::binFace(false), QStringLiteral("回收站"),
                                              this, &TreeController::showBin));
    binAction_->setToolTip(QStringLiteral("回收站"));
    markAuthorOnly(bar.addAction(QStringLiteral("S"), this, &TreeController::properties))
        ->setToolTip(QStringLiteral("目录属性设置"));
    updateBinFace();
}

void TreeController::updateBinFace() {
    // Shows the full face when the bin has entries and the empty face otherwise. It does nothing
    // before fillToolBar has made the button.
    if (binAction_) binAction_->setIcon(TreeIcons::binFace(!s_.book().tree().bin().empty()));
}

// Shows the same QAction objects as the menu given to fillMenu, at the click point mapped from
// viewport to screen coordinates. The local menu only lists them and does not own them. Nothing
// shows before fillMenu has run.
void TreeController::contextMenu(const QPoint& pos) {
    if (!commands_) return;
    QMenu menu;
    for (QAction* a : commands_->actions()) menu.addAction(a);
    menu.exec(view_.viewport()->mapToGlobal(pos));
}

// Both models are detached together. The flag lets the next showBook attach both again exactly
// once before it shows the tree.
void TreeController::detachModels() {
    detached_ = true;
    mainModel_->detach();
    binModel_->detach();
}

void TreeController::showBook() {
    if (detached_) {
        mainModel_->attach();
        binModel_->attach();
        detached_ = false;
    }
    // Names can be edited in place only in editing mode.
    mainModel_->setEditable(editing());
    auto& view = view_;
    const auto& t = s_.book().tree();
    // The top level open, and the Directories that ask to be expanded.
    view.expandToDepth(0);
    // Every main node whose record asks for autoExpand is expanded. After that, the Book's
    // expanded-at-open setting may open the whole tree.
    for (std::size_t i = 0; i < t.main().size(); ++i)
        if (t.main()[i].record.autoExpand())
            view.expand(mainModel_->indexForCore(static_cast<long>(i)));
    if (store::treeExpandedAtOpen(s_.book().settings())) view.expandAll();
    updateBinFace();
    // Selects and announces the tree's current Directory for the Book just shown.
    afterEdit();
}

// Runs after every tree edit, because an edit may move or change the current node. The view
// selects the tree's current index, then the session announces that index and that the Book was
// modified.
void TreeController::afterEdit() {
    view_.selectCore(s_.book().tree().current());
    s_.announceCurrent(s_.book().tree().current());
    s_.announceModified();
}

// Called when the user picks a Directory; previous is the index the view had before the pick.
// Picking the Directory that is already current does nothing.
void TreeController::choose(long index, long previous, bool passwordChecked) {
    auto& t = s_.book().tree();
    if (index == t.current()) return;
    // Chosen again once the edits are at hand: the password was given.
    auto retry = [this, index, previous] {
        choose(index, previous, true);
        view_.selectCore(s_.book().tree().current());
    };
    // passwordCheck may refuse the target, and keepEdits may refuse to leave the previous Page. On
    // either refusal the view's selection goes back to the tree's current node, so the view and
    // the tree agree.
    if ((!passwordChecked && passwordCheck && !passwordCheck(index)) ||
        (keepEdits && !keepEdits(previous, retry))) {
        view_.selectCore(t.current());
        return;
    }
    t.setCurrent(index);
    // With autoExpand_ set, the chosen Directory also opens its children.
    if (autoExpand_) view_.expand(mainModel_->indexForCore(index));
    s_.announceCurrent(s_.book().tree().current());
}

// mode places the new Directory after the current one, as its child, or before it.
void TreeController::add(tree::AddMode mode) {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    if (!editing()) return;
    s_.settleTyping();  // typed before the add: kept with its Directory
    const long current = s_.book().tree().current();
    // If keepEdits returns false, add stops here. keepEdits was given a call that repeats this add
    // with the same mode.
    if (keepEdits && !keepEdits(current, [this, mode] { add(mode); })) return;
    // The Book's template, when it names one that exists, becomes the new
    // Directory's Page, taken in as an import takes a file.
    if (addFromFile) {
        if (auto templ = store::newDirectoryTemplate(s_.book().path())) {
            addFromFile(*templ, current, mode);
            return;
        }
    }
    // "49.新建目录为空白" off: the text in front becomes the new Page and
    // names the Directory.
    std::optional<QString> text;
    if (!s_.treeSettings().blankNewDirectory && editorText) text = editorText();
    // A Page that is only whitespace gives no text, so the Directory is added as if blank.
    if (text && text->trimmed().isEmpty()) text.reset();
    tree::NewDirectory wanted;
    if (text) wanted.editorText = toGbkStandIn(*text);
    // With no current Directory (negative index), no anchor is passed to the editor.
    auto r = editor().add(mode, current >= 0 ? std::optional<std::size_t>(current) : std::nullopt,
                          wanted);
    if (!r) return;
    // r is the new Directory's index. The text typed in front is stored as its Page only when that
    // text was taken.
    if (text && storeEditorInto) (void)storeEditorInto(static_cast<long>(*r));
    afterEdit();
    // The new Directory's name opens for editing at once.
    view_.edit(view_.currentIndex());
}

// Opens the view's in-place editor on the current item. The typed name comes back through the
// model's renameRequested to rename(index, name).
void TreeController::rename() {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    if (!editing()) return;
    auto& view = view_;
    if (view.currentIndex().isValid()) view.edit(view.currentIndex());
}

void TreeController::rename(long index, const QString& name) {
    // A refusal's message box takes the focus from the name's editor, which
    // then goes: the keys (F2 again) must find the tree.
    const auto keysToTree = qScopeGuard([this] { view_.setFocus(); });
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    // A name GBK cannot hold would be cut on saving: refused, naming the
    // characters.
    const auto gbk = toGbk(name.trimmed());
    if (!gbk) {
        s_.prompter().message(refusalMessage("目录名", name));
        return;
    }
    (void)editor().rename(static_cast<std::size_t>(index), *gbk);
}

void TreeController::remove() {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    if (!editing()) return;
    long i = s_.book().tree().current();
    // With no current Directory, removal goes on only while marks exist, and index 0 is passed in
    // place of the negative index.
    if (i < 0 && !s_.book().tree().multiSelecting()) return;
    (void)editor().remove(static_cast<std::size_t>(std::max(i, 0L)));
    afterEdit();
}

void TreeController::move(long node, long target, tree::AttachMode mode) {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    if (!editing() || node < 0 || target < 0) return;
    // A negative node or target is ignored before this point. Of the editor's failures, only
    // Descendant (a move into the node's own sub-tree) is shown. afterEdit runs in every case that
    // reaches the editor.
    auto s = editor().move(static_cast<std::size_t>(node), static_cast<std::size_t>(target), mode);
    if (!s && s.error().code == ErrorCode::Descendant)
        s_.prompter().message("不能移动到自己的子目录中!");
    afterEdit();
}

void TreeController::sort(bool descending) {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    (void)editor().sort(descending);
    afterEdit();
}

// Keeps two copies of the current sub-tree. The first is a copy file in the session folder, held
// as copied_ and pasted within this instance. The second is a hand-off Book in the work root,
// whose identity is remembered in handOff_.
void TreeController::copyDirectory() {
    // Nothing reads the Book while a job writes it.
    if (!s_.mayEdit() || refusedForReading()) return;
    const long i = s_.book().tree().current();
    // The current index must name a node of the main tree.
    if (i < 0 || static_cast<std::size_t>(i) >= s_.book().tree().main().size()) {
        s_.prompter().message("请先新建目录!");
        return;
    }
    s_.settleTyping();  // typed into the Page: copied with it
    // The copy file lies in the session folder: it goes with the Book.
    auto copied = store::copyDirectories(s_.book(), static_cast<std::size_t>(i),
                                         s_.book().session().folder() / "copyqzfile.da");
    if (!copied) {
        s_.prompter().message(copied.error().message);
        return;
    }
    keepCopy(std::move(*copied));
    // The same sub-tree as a small Book in the work root, for a paste in
    // another instance or into another Book.
    const auto handOff = store::copyHandOffFile(s_.book().context().workRoot);
    // If savePartial fails, handOff_ stays empty, and any file left there counts as someone else's
    // hand-off.
    handOff_.reset();
    if (s_.book().savePartial(handOff, static_cast<std::size_t>(i)))
        handOff_ = store::identityOf(handOff);
}

// True when a hand-off file exists that is not the one written with this controller's own copy.
// That is the case when there is no own copy, no own hand-off, or the file's identity changed
// since. Example: this instance copied, then another instance copied and rewrote the file; the
// identities differ, so the paste takes the hand-off.
bool TreeController::handOffWaiting() const {
    auto now = store::identityOf(store::copyHandOffFile(s_.book().context().workRoot));
    return now && (!copied_ || !handOff_ || *now != *handOff_);
}

void TreeController::pasteHandOff(long current) {
    const auto handOff = store::copyHandOffFile(s_.book().context().workRoot);
    auto ed = editor();
    // The hand-off Book is merged in as a paste at the current Directory, or with no anchor when
    // the index is negative. A failed merge keeps the file for another try.
    auto merged =
        store::mergeBook(s_.book(), ed, handOff, store::MergeMode::Paste,
                         current >= 0 ? std::optional<std::size_t>(current) : std::nullopt);
    if (!merged) return;
    // Pasted once: the hand-off goes, as the copy file does.
    std::error_code ec;
    // A removal error lands in ec and is ignored, so the paste still counts as done.
    std::filesystem::remove(handOff, ec);
    handOff_.reset();
    afterEdit();
}

// Replaces or drops the held copy and keeps the paste action's enabled state in step. It is called
// with nullopt on open, on close and after a paste.
void TreeController::keepCopy(std::optional<store::CopiedDirectories> copy) {
    copied_ = std::move(copy);
    if (pasteAction_) pasteAction_->setEnabled(holdsCopy());
}

void TreeController::pasteDirectory() {
    if (!s_.mayEdit() || refusedForReading()) return;
    const bool handedOver = handOffWaiting();
    if (!copied_ && !handedOver) return;
    const long current = s_.book().tree().current();
    if (keepEdits && !keepEdits(current, [this] { pasteDirectory(); })) return;
    // A waiting hand-off takes precedence over this controller's own copy.
    if (handedOver) return pasteHandOff(current);
    // Refused before anything is stored.
    if (!editor().pasteAllowed(copied_->size())) return;
    auto nodes = store::storeCopied(s_.book(), *copied_);
    if (!nodes) {
        // An error that has already shown its own message is not shown twice.
        if (!nodes.error().shown) s_.prompter().message(nodes.error().message);
        return;
    }
    auto at = editor().paste(std::move(*nodes),
                             current >= 0 ? std::optional<std::size_t>(current) : std::nullopt);
    if (!at) return;
    // Pasted once: the copy file goes.
    std::error_code ec;
    // The copy file and this controller's own hand-off both go after one paste, so a second paste
    // finds nothing to paste.
    std::filesystem::remove(copied_->file, ec);
    if (handOff_) {
        std::filesystem::remove(store::copyHandOffFile(s_.book().context().workRoot), ec);
        handOff_.reset();
    }
    keepCopy(std::nullopt);
    afterEdit();
}

// A click on the Directory that is already current shows its Page again only when reshowOnClick is
// on. In reading mode the Book's setting decides; otherwise the software settings decide.
void TreeController::clickedCurrent(long index) {
    auto& book = s_.book();
    if (index < 0 || index != book.tree().current()) return;
    const bool on = book.readingMode() ? book.settings().reshowOnClick()
                                       : s_.softwareSettings().reshowOnClick();
    if (!on) return;
    // Edits of the Page shown are offered for keeping first.
    if (keepEdits && !keepEdits(index, [this, index] { clickedCurrent(index); })) return;
    s_.announceCurrent(index);
}

void TreeController::fillSettingsMenu(QMenu& menu) {
    using Get = bool (settings::SoftwareSettings::*)() const;
    using Set = void (settings::SoftwareSettings::*)(bool);
    // Each switch pairs a caption with a getter and a setter on SoftwareSettings, so one lambda
    // serves every row of the table.
    struct Switch {
        const char* caption;
        Get get;
        Set set;
    };
    static constexpr Switch kSwitches[] = {
        {"49.新建目录为空白", &settings::SoftwareSettings::blankNewDirectory,
         &settings::SoftwareSettings::setBlankNewDirectory},
        {"53.导入文本文档取第一行为标题", &settings::SoftwareSettings::firstLineOfTextAsTitle,
         &settings::SoftwareSettings::setFirstLineOfTextAsTitle},
        {"62.1、点击目录重取内容", &settings::SoftwareSettings::reshowOnClick,
         &settings::SoftwareSettings::setReshowOnClick},
        {"34.1 选中时的目录图标与原图标一样", &settings::SoftwareSettings::selectedIconFollowsIcon,
         &settings::SoftwareSettings::setSelectedIconFollowsIcon},
    };
    auto* settingsMenu = menu.addMenu(QStringLiteral("目录设置"));
    for (const Switch& sw : kSwitches) {
        QAction* a = settingsMenu->addAction(QString::fromUtf8(sw.caption));
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, [this, sw](bool on) {
            auto& s = s_.softwareSettings();
            // toggled also fires when aboutToShow sets the check. An unchanged value returns here,
            // so that resync does not save the settings.
            if ((s.*sw.get)() == on) return;
            (s.*sw.set)(on);
            saveSettings();
        });
    }
    markAuthorOnly(settingsMenu->addAction(QStringLiteral("新建目录的图标..."), this,
                                           &TreeController::chooseNewIcons));
    markAuthorOnly(settingsMenu->addAction(QStringLiteral("新建目录模板..."), this,
                                           &TreeController::chooseTemplate));
    // The checks show the settings as they are when the menu opens.
    connect(settingsMenu, &QMenu::aboutToShow, this, [this, settingsMenu] {
        const auto actions = settingsMenu->actions();
        // The switches are the first entries of the submenu, in table order, because they are
        // added before the two choosers. The loop depends on that order.
        for (std::size_t i = 0; i < std::size(kSwitches); ++i)
            actions[static_cast<qsizetype>(i)]->setChecked(
                (s_.softwareSettings().*kSwitches[i].get)());
    });
}

void TreeController::saveSettings() {
    // Chosen as in the settings window: its OK marks the record current.
    (void)s_.softwareSettings().save(s_.paths().settingsFolder / "qzwsini1.ini", true);
    applySettings(s_.softwareSettings());
}

void TreeController::chooseNewIcons() {
    auto& s = s_.softwareSettings();
    QDialog dialog(&parent_);
    dialog.setWindowTitle(QStringLiteral("新建目录的图标"));
    auto* form = new QFormLayout(&dialog);
    auto chooser = [&](int number) {
        auto* box = new QComboBox(&dialog);
        box->addItem(QStringLiteral("初始"));
        // Index 0 is 初始 and indexes 1 to 25 are the icons, so a combo index equals the icon
        // number. A stored number above 25 shows as 25.
        for (int n = 1; n <= 25; ++n)
            box->addItem(icons_->single(tree::iconFromNumber(n)), QString::number(n));
        box->setCurrentIndex(std::clamp(number, 0, 25));
        return box;
    };
    auto* icon = chooser(s.defaultIconNumber());
    auto* selected = chooser(s.selectedIconNumber());
    icon->setObjectName(QStringLiteral("icon"));
    selected->setObjectName(QStringLiteral("selectedIcon"));
    form->addRow(QStringLiteral("图标"), icon);
    form->addRow(QStringLiteral("选中图标"), selected);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return;
    // Cancel returns earlier and leaves both numbers unchanged. On OK the combo indexes are stored
    // as the numbers.
    s.setDefaultIconNumber(static_cast<std::uint8_t>(icon->currentIndex()));
    s.setSelectedIconNumber(static_cast<std::uint8_t>(selected->currentIndex()));
    saveSettings();
}

void TreeController::chooseTemplate() {
    if (!s_.mayEdit() || refusedForReading()) return;
    const auto book = s_.book().path();
    // The Book names it in the settings file beside it: it needs a place.
    if (book.empty()) {
        s_.prompter().message("请先保存文件!");
        return;
    }
    const auto now = store::newDirectoryTemplate(book);
    // The file dialog opens at the current template, or in the Book's folder when there is none.
    const QString chosen = QFileDialog::getOpenFileName(
        &parent_, QStringLiteral("新建目录模板"),
        QString::fromStdString((now ? *now : book.parent_path()).string()));
    // A cancelled dialog gives an empty string, which is passed to setNewDirectoryTemplate as it
    // is.
    if (auto set = store::setNewDirectoryTemplate(book, chosen.toStdString()); !set)
        s_.prompter().message(set.error().message);
}

// Copies the software settings that the tree editor reads into the shared tree settings.
// saveSettings calls it after each change.
void TreeController::applySettings(const settings::SoftwareSettings& s) {
    auto& t = s_.treeSettings();
    t.blankNewDirectory = s.blankNewDirectory();
    t.firstLineOfTextAsTitle = s.firstLineOfTextAsTitle();
    t.picturesAsWebPage = s.picturesAsWebPage();
    t.showPath = s.trailShowsAncestors();
    // The settings hold the numbers the choosers show (0..25); a new
    // record stores the tree's image index, which is the number + 2 up to
    // 10 and the number + 11 above.
    auto offset = [](std::uint8_t n) {
        return static_cast<std::uint8_t>(tree::iconFromNumber(n) - 2);
    };
    t.defaultIcon = offset(s.defaultIconNumber());
    const std::uint8_t selected = s.selectedIconNumber();
    // A selected icon of 0 means the Directory has no selected icon of its own. That applies when
    // the selected icon follows the icon, or when the chosen number is 0 (初始).
    t.selectedIcon = s.selectedIconFollowsIcon() || selected == 0 ? 0 : offset(selected);
}

void TreeController::counts() {
    // With no current Directory, the counts are taken for node 0.
    long i = std::max(s_.book().tree().current(), 0L);
    s_.prompter().message(editor().countsText(static_cast<std::size_t>(i)));
}

void TreeController::jump() {
    // A jump panel, when one is set, replaces the input box.
    if (openJumpPanel) return openJumpPanel();
    bool ok = false;
    QString typed = QInputDialog::getText(&parent_, s_.programName(), QStringLiteral("目录跳转"),
                                          QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
    auto i = editor().jump(typed.trimmed().toStdString());
    // The editor gives nothing for text it cannot use. The message then states the range: with 40
    // main Directories it asks for 1 to 40.
    if (!i) {
        s_.prompter().message("请输入1到" + std::to_string(s_.book().tree().main().size()) +
                              "之间的目录序号!");
        return;
    }
    select(static_cast<long>(*i));
}

void TreeController::select(long index) {
    // Shown by the tree's change handling, as a click would.
    const QModelIndex item = mainModel_->indexForCore(index);
    // An index the model cannot map leaves the view as it is.
    if (item.isValid()) view_.setCurrentIndex(item);
}

void TreeController::showBin() {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    BinDialog::Actions actions;
    // Restoring changes the main tree, so the view and the session follow through afterEdit.
    // Purging and emptying call no afterEdit.
    actions.restore = [this](long i) {
        (void)editor().restore(static_cast<std::size_t>(i));
        afterEdit();
    };
    actions.restoreAll = [this] {
        (void)editor().restoreAll();
        afterEdit();
    };
    actions.purge = [this](long i) { (void)editor().purge(static_cast<std::size_t>(i)); };
    actions.emptyBin = [this] { (void)editor().emptyBin(); };
    BinDialog dialog(*binModel_, actions, &parent_);
    dialog.exec();
}

void TreeController::batchRename() {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    if (!editing()) return;
    // Works only on the Directories marked with Ctrl or Shift clicks.
    if (s_.book().tree().marks().empty()) {
        s_.prompter().message("请先按住Ctrl或Shift键单击，选中要修改名称的多个目录!");
        return;
    }
    QDialog dialog(&parent_);
    dialog.setWindowTitle(QStringLiteral("批量修改目录名"));
    auto* form = new QFormLayout(&dialog);
    auto* prefix = new QLineEdit(&dialog);
    auto* start = new QLineEdit(QStringLiteral("1"), &dialog);
    auto* digits = new QLineEdit(QStringLiteral("1"), &dialog);
    auto* find = new QLineEdit(&dialog);
    auto* replace = new QLineEdit(&dialog);
    form->addRow(QStringLiteral("目录名前缀"), prefix);
    form->addRow(QStringLiteral("起始序号"), start);
    form->addRow(QStringLiteral("编号位数"), digits);
    form->addRow(QStringLiteral("替换"), find);
    form->addRow(QString(), replace);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return;
    const auto gbkPrefix = toGbk(prefix->text());
    const auto gbkFind = toGbk(find->text());
    const auto gbkReplace = toGbk(replace->text());
    // If any one field cannot be held in GBK, the whole rename is refused. The message gets the
    // three texts joined, so the offending characters are named.
    if (!gbkPrefix || !gbkFind || !gbkReplace) {
        s_.prompter().message(
            refusalMessage("目录名", prefix->text() + find->text() + replace->text()));
        return;
    }
    // The start number and digit count, "1" and "1" by default, go to the editor as the typed
    // text.
    tree::BatchRename b{*gbkPrefix, start->text().toStdString(), digits->text().toStdString(),
                        *gbkFind, *gbkReplace};
    (void)editor().batchRename(b);
    afterEdit();
}

void TreeController::properties() {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    auto& book = s_.book();
    const long current = book.tree().current();
    // An empty main tree or no current Directory leaves nothing to edit.
    if (book.tree().main().empty() || current < 0) {
        s_.prompter().message("请先新建目录!");
        return;
    }
    tree::PropertiesEditor props(book.tree(), s_.treeSettings(), s_.prompter(), book.state(), book);
    PropertiesDialog dialog(book, props, *icons_, static_cast<std::size_t>(current), s_.prompter(),
                            &parent_);
    dialog.wordWrap = s_.treeSettings().wordWrap;
    // The dialog works on the current Directory, with the shared word-wrap setting and the media
    // hook.
    dialog.playMedia = playMedia;
    dialog.exec();
    s_.announceCurrent(s_.book().tree().current());  // a changed link shows the Page again
}

}  // namespace qz::app
