/*
 * Shows Directories on request and keeps a history of the ones shown, stored as Directory
 * identities rather than positions. Each currentChanged from the session reaches record(), which
 * pushes the shown Directory's id. back() and forward() move the history's position, map the id
 * back to a position with historyTarget and show it through replay(), whose replaying_ flag keeps
 * that visit from being pushed again. The tool bar, the menu, the jump panel and the
 * application-wide Space/Enter filter all end in showDirectory(), which checks the busy state, the
 * range, the password and the pending edits before switching.
 */
#include "app/controllers/history_controller.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>

#include "app/controllers/tree_controller.h"
#include "app/directory_tree_view.h"
#include "app/session/book_session.h"
#include "format/book_options.h"

namespace qz::app {

HistoryController::HistoryController(BookSession& session, TreeController& trees,
                                     DirectoryTreeView& view, QTabWidget& leftTabs, QWidget& window)
    : s_(session), trees_(trees), view_(view), leftTabs_(leftTabs), window_(window) {
    // The one place where shown Directories enter the history.
    connect(&s_, &BookSession::currentChanged, this, &HistoryController::record);
    // Another Book (its own work folder): the history starts empty. A save
    // announces the same Book again, which keeps its history.
    connect(&s_, &BookSession::opened, this, [this] {
        // A save emits opened for the same work folder, so the history survives it; only a
        // different folder clears it.
        const auto folder = s_.book().session().folder();
        if (folder != bookFolder_) history_.reset();
        bookFolder_ = folder;
    });

    // Built hidden; the window places it through jumpPanel(), and the tree controller's
    // openJumpPanel hook shows it.
    jumpPanel_ = new QWidget;
    auto* row = new QHBoxLayout(jumpPanel_);
    row->setContentsMargins(2, 2, 2, 2);
    jumpNumber_ = new QLineEdit(jumpPanel_);
    jumpNumber_->setObjectName(QStringLiteral("jumpNumber"));
    auto* go = new QPushButton(QStringLiteral("跳转"), jumpPanel_);
    auto* close = new QPushButton(QStringLiteral("关闭"), jumpPanel_);
    row->addWidget(jumpNumber_, 1);
    row->addWidget(go);
    row->addWidget(close);
    jumpPanel_->hide();
    connect(go, &QPushButton::clicked, this, [this] { jumpTo(jumpNumber_->text()); });
    connect(jumpNumber_, &QLineEdit::returnPressed, this, [this] { jumpTo(jumpNumber_->text()); });
    connect(close, &QPushButton::clicked, jumpPanel_, &QWidget::hide);
    trees_.openJumpPanel = [this] { openJumpPanel(); };

    // Installed on the whole application so Space and Enter are seen whatever widget has focus;
    // eventFilter decides whether they are taken.
    qApp->installEventFilter(this);
}

HistoryController::~HistoryController() {
    qApp->removeEventFilter(this);
    // Cleared so the tree controller cannot call into this object once it is destroyed.
    trees_.openJumpPanel = nullptr;
}

bool HistoryController::mayShow() const {
    // Not while a job reads or replaces the tree; the auto-save lets the
    // reader go on.
    const Job* job = s_.job();
    return !s_.isBusy() || (job && job->allowsEdits());
}

void HistoryController::record(long absolute) {
    // replaying_ is true while replay() shows an entry, so back and forward move the position
    // without pushing a new entry; a negative index means nothing is shown.
    if (replaying_ || absolute < 0) return;
    // The Book made at start is announced by its first Directory only.
    if (bookFolder_.empty()) bookFolder_ = s_.book().session().folder();
    const auto* node = s_.book().tree().node(static_cast<std::size_t>(absolute));
    // Shown again (after an edit, say): not a new visit.
    if (!node || node->id == history_.atPosition()) return;
    history_.push(node->id);
}

bool HistoryController::showDirectory(long absolute) {
    auto& t = s_.book().tree();
    if (!mayShow()) return false;
    if (absolute < 0 || static_cast<std::size_t>(absolute) >= t.absoluteCount()) return false;
    // Already current: nothing to switch, and record() ignores it when it matches the history's
    // position.
    if (absolute == t.current()) {
        record(absolute);
        return true;
    }
    // The password hook is optional; without it no password is asked.
    if (trees_.passwordCheck && !trees_.passwordCheck(absolute)) return false;
    // Once the edits of the Page left are at hand, shown without a second
    // password question.
    const tree::DirectoryId id = t.node(static_cast<std::size_t>(absolute))->id;
    // The retry keeps the id, not the index, because the tree may change before keepEdits calls it
    // back; the id is resolved again then, and no password check runs on this path.
    auto retry = [this, id] {
        if (auto i = tree::historyTarget(s_.book().tree(), id)) {
            auto& tr = s_.book().tree();
            if (*i < tr.main().size()) view_.selectCore(static_cast<long>(*i));
            tr.setCurrent(static_cast<long>(*i));
            s_.announceCurrent(tr.current());
        }
    };
    // When keepEdits refuses or defers, the tree selection goes back to the Directory still shown.
    if (trees_.keepEdits && !trees_.keepEdits(t.current(), retry)) {
        view_.selectCore(t.current());
        return false;
    }
    // A hidden Directory is shown without a selection in the tree.
    if (static_cast<std::size_t>(absolute) < t.main().size()) view_.selectCore(absolute);
    t.setCurrent(absolute);
    s_.announceCurrent(t.current());
    return true;
}

void HistoryController::replay(std::optional<tree::DirectoryId> entry) {
    if (!entry) return;
    // A Directory gone meanwhile leaves the position moved, and nothing shown.
    const auto target = tree::historyTarget(s_.book().tree(), *entry);
    if (!target) return;
    // The flag is set around the whole call because announceCurrent inside showDirectory leads to
    // record().
    replaying_ = true;
    (void)showDirectory(static_cast<long>(*target));
    replaying_ = false;
}

void HistoryController::back() {
    if (!mayShow()) return;
    replay(history_.back());
}

void HistoryController::forward() {
    if (!mayShow()) return;
    replay(history_.forward());
}

void HistoryController::previous() {
    const auto& t = s_.book().tree();
    const long current = t.current();
    // Only within the main tree: at 0, or on a hidden Directory (current >= main size), nothing
    // moves.
    if (t.main().empty() || current <= 0 || static_cast<std::size_t>(current) >= t.main().size())
        return;
    if (mayShow()) (void)showDirectory(current - 1);
}

void HistoryController::next() {
    const auto& t = s_.book().tree();
    const long current = t.current();
    // With 5 main Directories and current 4, current + 1 = 5 is out of range and nothing moves.
    if (t.main().empty() || current < 0 || static_cast<std::size_t>(current) + 1 >= t.main().size())
        return;
    if (mayShow()) (void)showDirectory(current + 1);
}

void HistoryController::first() {
    // The Directory the Book's author made its home.
    const auto& book = s_.book();
    if (book.tree().main().empty() || !mayShow()) return;
    (void)showDirectory(
        static_cast<long>(store::homeDirectory(book.settings(), book.tree().main().size())));
}

void HistoryController::openJumpPanel() {
    jumpPanel_->show();
    jumpNumber_->setFocus();
    jumpNumber_->selectAll();
}

void HistoryController::jumpTo(const QString& typed) {
    bool ok = false;
    const qlonglong n = typed.trimmed().toLongLong(&ok);
    const auto count = static_cast<qlonglong>(s_.book().tree().main().size());
    // Numbers are 1-based and only reach the main tree: " 3 " shows index 2, while "0", text, or a
    // number above the count is ignored.
    if (!ok || n < 1 || n > count || !mayShow()) return;
    (void)showDirectory(static_cast<long>(n - 1));
}

void HistoryController::fillMenu(QMenu& menu) {
    auto* back = menu.addAction(QStringLiteral("后退(&B)"), this, &HistoryController::back);
    back->setShortcut(QKeySequence::Back);
    auto* forward = menu.addAction(QStringLiteral("前进(&F)"), this, &HistoryController::forward);
    forward->setShortcut(QKeySequence::Forward);
}

void HistoryController::fillToolBar(QToolBar& bar) {
    const struct {
        const char* caption;
        const char* hint;
        void (HistoryController::*run)();
    } buttons[] = {
        {"后退", "后退", &HistoryController::back},
        {"前进", "前进", &HistoryController::forward},
        {"首页", "首目录", &HistoryController::first},
        {"上页", "上一目录", &HistoryController::previous},
        {"下页", "下一目录", &HistoryController::next},
    };
    for (const auto& b : buttons) {
        QAction* a = bar.addAction(QString::fromUtf8(b.caption), this, b.run);
        a->setToolTip(QString::fromUtf8(b.hint));
        // The member-pointer comparison picks out the two actions kept for previousAction() and
        // nextAction().
        if (b.run == &HistoryController::previous) previousAction_ = a;
        if (b.run == &HistoryController::next) nextAction_ = a;
    }
}

bool HistoryController::readerKeysApply(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only keys for this window, and none while a modal dialog is open.
    if (!widget || widget->window() != &window_ || QApplication::activeModalWidget()) return false;
    const auto& book = s_.book();
    // Key turning applies only in reading mode, with a non-empty tree, the first left tab shown
    // and the Book's noKeyTurning switch off.
    if (!book.readingMode() || book.tree().main().empty() || leftTabs_.currentIndex() != 0 ||
        book.settings().noKeyTurning())
        return false;
    // A box the reader types into keeps its keys (the tree's filter box).
    auto* focus = QApplication::focusWidget();
    // A read-only line edit does not keep the keys.
    if (auto* line = qobject_cast<QLineEdit*>(focus); line && !line->isReadOnly()) return false;
    if (qobject_cast<QAbstractSpinBox*>(focus)) return false;
    return true;
}

bool HistoryController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Any modifier except the keypad one leaves the key alone, so Ctrl+Enter passes through while
    // keypad Enter turns.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    const bool space = key->key() == Qt::Key_Space;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!(space || enter) || !readerKeysApply(watched) || !mayShow()) return false;
    // Space goes to the next Directory, Enter to the previous; returning true consumes the key.
    space ? next() : previous();
    return true;
}

}  // namespace qz::app
