/*
 * Builds and drives the bookmark tab, its add, remove and open commands, and the notes panel for
 * the open Book. The marks live in a tree::Bookmarks keyed by Directory identity. load reads them
 * from the per-user marks file, or translates the old files in the temporary folder once. refresh
 * maps every mark to its current tree position and rebuilds both lists with row-to-mark tables,
 * and every change is written whole through store. An in-page mark on another Directory waits in
 * pending_ until PageDisplay reports that Directory shown; applyPlace then moves the text cursor
 * or runs a find in the web page, waiting for its load when needed.
 */
#include "app/controllers/bookmark_controller.h"

#include <unistd.h>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <cstdint>
#include <unordered_map>

#include "app/controllers/tree_controller.h"
#include "app/gbk_text.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "text/atomic_file.h"

namespace qz::app {

namespace fs = std::filesystem;

// Every widget is parented to `tab` or `window`, and the controller itself is a child of `window`,
// so Qt deletes them all together.
BookmarkController::BookmarkController(BookSession& session, PageDisplay& display,
                                       TreeController& trees, QTabWidget& tabs, QWidget& tab,
                                       QWidget& window)
    : QObject(&window), s_(session), display_(display), trees_(trees), tabs_(tabs), tab_(tab) {
    auto* layout = new QVBoxLayout(&tab);
    layout->setContentsMargins(2, 2, 2, 2);
    // Makes one header row: the label takes stretch 1, so the remove button keeps its own size at
    // the right. Both out-pointers are filled for the caller.
    auto labelRow = [&](const QString& text, const QString& button, QLabel** label,
                        QPushButton** remove) {
        auto* row = new QHBoxLayout;
        *label = new QLabel(text, &tab);
        *remove = new QPushButton(button, &tab);
        row->addWidget(*label, 1);
        row->addWidget(*remove);
        layout->addLayout(row);
    };
    // The Directory list's label and button are needed only here, so they stay locals; the in-page
    // ones are members because applyOptions hides them.
    QPushButton* removeDirectory = nullptr;
    QLabel* directoryLabel = nullptr;
    labelRow(QStringLiteral("页内书签"), QStringLiteral("删除页内书签"), &inPageLabel_,
             &removeInPage_);
    inPageList_ = new QListWidget(&tab);
    layout->addWidget(inPageList_, 1);
    labelRow(QStringLiteral("目录书签"), QStringLiteral("删除目录书签"), &directoryLabel,
             &removeDirectory);
    directoryList_ = new QListWidget(&tab);
    layout->addWidget(directoryList_, 1);
    for (auto* list : {inPageList_, directoryList_})
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(removeInPage_, &QPushButton::clicked, this, &BookmarkController::removeInPage);
    connect(removeDirectory, &QPushButton::clicked, this, &BookmarkController::removeDirectory);
    // A click gives the visible list row. openInPage and openDirectory map it through the row
    // tables to the mark, because marks whose Directory is gone are skipped in the list.
    connect(inPageList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { openInPage(inPageList_->row(item)); });
    connect(directoryList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { openDirectory(directoryList_->row(item)); });

    // The notes panel, over the Page side of the window.
    notesPanel_ = new QFrame(&window);
    notesPanel_->setObjectName(QStringLiteral("notesPanel"));
    notesPanel_->setFrameShape(QFrame::StyledPanel);
    notesPanel_->setAutoFillBackground(true);
    auto* notes = new QVBoxLayout(notesPanel_);
    notes->addWidget(new QLabel(QStringLiteral("读书笔记"), notesPanel_));
    notesText_ = new QPlainTextEdit(notesPanel_);
    notes->addWidget(notesText_, 1);
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("保存"), notesPanel_);
    auto* close = new QPushButton(QStringLiteral("关闭"), notesPanel_);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    notes->addLayout(buttons);
    notesPanel_->hide();
    connect(save, &QPushButton::clicked, this, [this] { (void)saveNotes(); });
    connect(close, &QPushButton::clicked, this, &BookmarkController::closeNotes);

    addInPageAction_ = new QAction(QStringLiteral("页内书签"), this);
    addInPageAction_->setToolTip(QStringLiteral("添加到页内书签"));
    connect(addInPageAction_, &QAction::triggered, this, &BookmarkController::addInPage);

    // The default is the controller's own show(); assigning showDirectory later replaces it for
    // every open path below.
    showDirectory = [this](long index) { show(index); };
    // load fills the lists for the new Book, then applyOptions shows or hides the tab and the
    // in-page parts by the Book's mode.
    connect(&s_, &BookSession::opened, this, [this] {
        load();
        applyOptions();
    });
    // Nothing of the old Book remains: a pending in-page jump is dropped, and refresh empties both
    // lists from the now-empty marks.
    connect(&s_, &BookSession::closed, this, [this] {
        marks_.clear();
        pending_.reset();
        refresh();
        notesPanel_->hide();
    });
    // Renames, deletes and restores change what the lists show.
    connect(&s_, &BookSession::modified, this, &BookmarkController::refresh);
    // Only the first `shown` after openInPage counts, because pending_ is taken and cleared before
    // anything else. The place is applied only if the shown index is where the marked Directory
    // now sits: for a mark found at 12, showing 12 applies it and showing 5 drops it.
    connect(&display_, &PageDisplay::shown, this, [this](long index) {
        if (!pending_) return;
        const Pending p = std::move(*pending_);
        pending_.reset();
        const auto at = tree::Bookmarks::indexOf(s_.book().tree(), p.directory);
        if (at && static_cast<long>(*at) == index) applyPlace(p.place);
    });
}

BookmarkController::~BookmarkController() = default;

void BookmarkController::fillMenu(QMenu& menu) {
    menu.addAction(QStringLiteral("添加到目录书签(&A)"), this, &BookmarkController::addDirectory);
}

void BookmarkController::fillMarksMenu(QMenu& menu) {
    menu.addAction(QStringLiteral("添加到书签(&A)"), this, &BookmarkController::addDirectory);
    menu.addAction(addInPageAction_);
    menu.addAction(QStringLiteral("书签"), this, &BookmarkController::showTab);
    menu.addAction(QStringLiteral("读书笔记"), this, &BookmarkController::openNotes);
}

void BookmarkController::fillToolBar(QToolBar& bar) {
    bar.addAction(addInPageAction_);
    bar.addAction(QStringLiteral("书签"), this, &BookmarkController::showTab)
        ->setToolTip(QStringLiteral("书签"));
    bar.addAction(QStringLiteral("笔记"), this, &BookmarkController::openNotes)
        ->setToolTip(QStringLiteral("读书笔记"));
}

// The folder holding the session's error log is used as the user's data folder, and the Book id
// picks the file inside it.
fs::path BookmarkController::marksFile() const {
    return tree::marksFilePath(s_.paths().errorLog.parent_path(), s_.book().bookId());
}

fs::path BookmarkController::notesFile() const {
    return tree::notesFilePath(s_.paths().errorLog.parent_path(), s_.book().bookId());
}

void BookmarkController::load() {
    auto& book = s_.book();
    pending_.reset();
    tree::StoredMarks stored;
    const fs::path file = marksFile();
    // An empty path, which is a Book without an id, leaves the marks empty.
    if (!file.empty()) {
        std::error_code ec;
        if (fs::exists(file, ec)) {
            // A file that exists but cannot be decoded is reported with its error's message, and
            // the marks stay empty.
            auto loaded = tree::loadMarksFile(file);
            if (loaded)
                stored = std::move(*loaded);
            else
                s_.prompter().message("书签文件无法读取，已另存：" + loaded.error().message);
        } else if (const std::string& id = book.bookId(); tree::perUserFileName(id) == id) {
            // The files of earlier versions, by absolute index, translated
            // once; they are left where they are.
            // The temporary folder is shared here: only the user's own
            // regular files are read (a pipe would never end).
            const fs::path temp = fs::temp_directory_path(ec);
            // Reads only a regular file owned by the current uid, and at most `max` bytes: 1 MiB
            // for the Directory lists and the indexes, and 16 MiB for the places.
            auto read = [](const fs::path& file, std::size_t max) -> std::optional<std::string> {
                const QFileInfo info(QString::fromStdString(file.string()));
                if (!info.isFile() || info.ownerId() != ::getuid()) return std::nullopt;
                return text::readWholeFile(file, max);
            };
            std::vector<long> directories;
            std::vector<tree::OldInPageMark> inPage;
            // Each old source is optional: a missing or undecodable Directory list just leaves
            // `directories` empty.
            if (auto bytes = read(temp / "qzd书签" / id, 1 << 20))
                if (auto d = tree::decodeOldDirectoryBookmarks(*bytes)) directories = *d;
            auto places = read(temp / "qzsq" / (id + ".sr"), 16 << 20);
            auto indexes = read(temp / "qzsq" / (id + ".po"), 1 << 20);
            // In-page marks need both files; either one alone gives none.
            if (places && indexes)
                if (auto p = tree::decodeOldInPageBookmarks(*places, *indexes)) inPage = *p;
            // The old entries are turned into identity-keyed marks against the current tree. They
            // are written only when something came out, so an empty result is tried again at the
            // next opening, and a failed write is ignored.
            stored = tree::marksFromOldFiles(book.tree(), directories, inPage);
            if (!stored.empty()) (void)tree::saveMarksFile(file, stored);
        }
    }
    marks_.load(book.tree(), stored);
    refresh();
}

void BookmarkController::refresh() {
    const auto& t = s_.book().tree();
    // Where every marked Directory is now, in one pass over the tree (this
    // runs after every edit, on trees of tens of thousands).
    std::unordered_map<tree::DirectoryId, std::size_t> where;
    // SIZE_MAX means "not found". Any id still holding it after the pass is not in the tree's
    // absolute range, and its mark is skipped.
    for (const auto& m : marks_.inPage()) where.emplace(m.directory, SIZE_MAX);
    for (auto id : marks_.directories()) where.emplace(id, SIZE_MAX);
    // With no marks the scan over the tree is skipped entirely.
    if (!where.empty())
        for (std::size_t i = 0; i < t.absoluteCount(); ++i)
            if (auto it = where.find(t.node(i)->id); it != where.end()) it->second = i;
    // rows[k] is the mark index behind list row k. The in-page numbers count only the shown marks:
    // with three marks where the second is in the bin, the rows map 0→0 and 1→2, and the texts
    // read 1 and 2.
    auto fill = [&](QListWidget& list, std::vector<std::size_t>& rows, std::size_t count,
                    auto directoryOf, auto text) {
        list.clear();
        rows.clear();
        for (std::size_t m = 0; m < count; ++m) {
            // A mark whose Directory is in the bin shows again once restored.
            const std::size_t at = where.at(directoryOf(m));
            if (at == SIZE_MAX) continue;
            rows.push_back(m);
            list.addItem(text(rows.size(), fromGbk(t.node(at)->name)));
        }
    };
    fill(
        *inPageList_, inPageRows_, marks_.inPage().size(),
        [&](std::size_t m) { return marks_.inPage()[m].directory; },
        [](std::size_t number, const QString& name) {
            return QStringLiteral("页内书签 %1-%2").arg(number).arg(name);
        });
    fill(
        *directoryList_, directoryRows_, marks_.directories().size(),
        [&](std::size_t m) { return marks_.directories()[m]; },
        [](std::size_t, const QString& name) { return name; });
}

// The whole mark set is converted through the current tree and written over the file each time.
std::optional<QString> BookmarkController::store() {
    const fs::path file = marksFile();
    if (file.empty()) return QStringLiteral("这个文书没有标识，书签无法保存");
    if (auto r = tree::saveMarksFile(file, marks_.stored(s_.book().tree())); !r)
        return QString::fromStdString(r.error().message);
    return std::nullopt;
}

// Needs a current Directory in a non-empty main tree. If marks_ refuses the add, the call returns
// without writing anything.
void BookmarkController::addDirectory() {
    auto& book = s_.book();
    const long current = book.tree().current();
    if (book.tree().main().empty() || current < 0) return;
    if (!marks_.addDirectory(book.tree(), static_cast<std::size_t>(current))) return;
    // The flag goes into the Book's records when it closes (or is saved);
    // a Book open for reading keeps them in the user's file only.
    if (!book.readingMode()) book.setBookmarksChanged(true);
    // A failed write is only reported: the mark stays in memory and in the list for this session.
    if (auto failed = store()) s_.prompter().message("书签未能保存：" + failed->toStdString());
    refresh();
}

// The selected row maps through directoryRows_ to the mark index; no selection (-1) or a row past
// the table does nothing.
void BookmarkController::removeDirectory() {
    const int row = directoryList_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= directoryRows_.size()) return;
    auto& book = s_.book();
    if (!marks_.removeDirectory(book.tree(), directoryRows_[static_cast<std::size_t>(row)])) return;
    if (!book.readingMode()) book.setBookmarksChanged(true);
    if (auto failed = store()) s_.prompter().message("书签未能保存：" + failed->toStdString());
    refresh();
}

void BookmarkController::show(long index) {
    auto& t = s_.book().tree();
    // Indexes outside the absolute range are ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= t.absoluteCount()) return;
    // The tree's own path for its Directories (the password, the edits);
    // a hidden one (reading mode) is shown without a selection.
    if (static_cast<std::size_t>(index) < t.main().size()) {
        // Main-tree indexes go through the tree controller's selection. Indexes past main are
        // shown by setting current and announcing it, after passwordCheck when one is set.
        trees_.select(index);
    } else if (!passwordCheck || passwordCheck(index)) {
        t.setCurrent(index);
        s_.announceCurrent(t.current());
    }
}

void BookmarkController::openDirectory(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= directoryRows_.size()) return;
    const auto id = marks_.directories()[directoryRows_[static_cast<std::size_t>(row)]];
    if (auto at = tree::Bookmarks::indexOf(s_.book().tree(), id))
        showDirectory(static_cast<long>(*at));
}

// The mark is keyed by the current Directory's id, taken before any asynchronous step. A later
// change of the current Directory therefore cannot move the mark to another Directory.
void BookmarkController::addInPage() {
    auto& book = s_.book();
    const long current = book.tree().current();
    if (book.tree().main().empty() || current < 0) return;
    const auto* node = book.tree().node(static_cast<std::size_t>(current));
    if (!node) return;
    const tree::DirectoryId id = node->id;
    // On a web Page the place is the selected text, trimmed; an empty selection is refused with a
    // message.
    if (display_.current() == &display_.web()) {
        auto add = [this, id](const QString& selected) {
            if (selected.trimmed().isEmpty()) {
                s_.prompter().message("请选中某行再添加页内书签!");
                return;
            }
            storeInPage(id, selected.trimmed().toStdString());
        };
        // The browser tells its selection late (or not at all without the
        // focus): the page is asked when it has told nothing yet.
        if (const QString told = display_.web().page()->selectedText(); !told.isEmpty())
            return add(told);
        // The QPointer guards the callback: if the controller is destroyed before the page
        // answers, nothing runs.
        display_.web().page()->runJavaScript(
            QStringLiteral("String(window.getSelection())"), QWebEngineScript::ApplicationWorld,
            [add, alive = QPointer<BookmarkController>(this)](const QVariant& v) {
                if (alive) add(v.toString());
            });
        return;
    }
    // On a text Page the place is the selection start, written as a decimal character offset. Any
    // other display stores an empty place.
    std::string place;
    if (display_.current() == &display_.text())
        place = std::to_string(display_.text().editor()->textCursor().selectionStart());
    storeInPage(id, std::move(place));
}

void BookmarkController::storeInPage(tree::DirectoryId directory, std::string place) {
    // The Directory may have gone to the bin while the page answered.
    if (!tree::Bookmarks::indexOf(s_.book().tree(), directory)) return;
    // addInPage appends, so after a failed write the last entry is the one just added.
    marks_.addInPage(directory, std::move(place));
    if (auto failed = store()) {
        // Not kept: it would be gone at the next opening.
        (void)marks_.removeInPage(marks_.inPage().size() - 1);
        s_.prompter().message("页内书签未能保存：" + failed->toStdString());
        return;
    }
    refresh();
    s_.prompter().message("页内书签添加成功");
}

// The Book's bookmark flag is left alone here, unlike for Directory marks; only the user's file
// changes.
void BookmarkController::removeInPage() {
    const int row = inPageList_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= inPageRows_.size()) return;
    if (!marks_.removeInPage(inPageRows_[static_cast<std::size_t>(row)])) return;
    if (auto failed = store()) s_.prompter().message("书签未能保存：" + failed->toStdString());
    refresh();
}

void BookmarkController::openInPage(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= inPageRows_.size()) return;
    const auto& mark = marks_.inPage()[inPageRows_[static_cast<std::size_t>(row)]];
    const auto at = tree::Bookmarks::indexOf(s_.book().tree(), mark.directory);
    if (!at) return;
    // If the marked Directory is already current, the place applies at once, with no wait for
    // `shown`.
    if (static_cast<long>(*at) == s_.book().tree().current()) {
        applyPlace(mark.place);
        return;
    }
    // Applied once the Page is on screen; a refused password leaves it unused.
    disconnect(waitingFind_);
    pending_ = Pending{mark.directory, mark.place};
    showDirectory(static_cast<long>(*at));
    // If the Directory is not current once showDirectory returns, the jump is dropped and never
    // applies to a later Page.
    if (s_.book().tree().current() != static_cast<long>(*at)) pending_.reset();
}

void BookmarkController::applyPlace(const std::string& place) {
    disconnect(waitingFind_);
    if (display_.current() == &display_.text()) {
        QTextEdit* editor = display_.text().editor();
        bool ok = false;
        // A text place must parse as an integer, otherwise nothing moves. It is clamped to
        // 0…characterCount-1: 5000 in a document of 1201 characters lands at 1200.
        const int position = QString::fromStdString(place).toInt(&ok);
        if (!ok) return;
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(std::clamp(position, 0, editor->document()->characterCount() - 1));
        editor->setTextCursor(cursor);
        editor->ensureCursorVisible();
        editor->setFocus();
    } else if (display_.current() == &display_.web() && !place.empty()) {
        // From the top of the page (the selection left goes first); the
        // browser's find only highlights, the page's own selects.
        auto& web = display_.web();
        // The place goes into the script as a one-element JSON array, so quotes or backslashes in
        // it arrive as a JavaScript string literal; the script reads element 0.
        const QString text =
            QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(place)})
                                  .toJson(QJsonDocument::Compact));
        // window.find runs case-insensitive, forwards and wrapping, after the selection is
        // cleared.
        auto find = [page = web.page(), text] {
            page->runJavaScript(
                QStringLiteral("(function(t){window.getSelection().removeAllRanges();"
                               "window.find(t, false, false, true);})(%1[0])")
                    .arg(text),
                QWebEngineScript::ApplicationWorld);
        };
        // A loaded page is searched now. A page still loading gets one loadFinished connection,
        // kept in waitingFind_ so that a newer jump, or this one once it fires, disconnects it.
        if (!web.loading()) return find();
        waitingFind_ = connect(web.page(), &QWebEnginePage::loadFinished, this, [this, &web, find] {
            if (web.loading()) return;  // the blank page before it
            disconnect(waitingFind_);
            find();
        });
    }
}

void BookmarkController::showTab() {
    // A tab hidden by the options is not brought up.
    if (!tabs_.isTabVisible(tabs_.indexOf(&tab_))) return;
    tabs_.setVisible(true);
    tabs_.setCurrentWidget(&tab_);
}

// Reads up to 16 MiB from the notes file; a missing file or one that cannot be read leaves the
// editor empty.
void BookmarkController::openNotes() {
    notesText_->clear();
    if (const fs::path file = notesFile(); !file.empty())
        if (auto text = text::readWholeFile(file, 16 << 20))
            notesText_->setPlainText(QString::fromStdString(*text));
    QWidget* window = notesPanel_->parentWidget();
    const QRect area = window->rect();
    // Places the panel from a third of the window's width and a sixth of its height, half as wide
    // and two thirds as tall: a 1200×900 window gives 400,150 and a size of 600×600.
    notesPanel_->setGeometry(area.width() / 3, area.height() / 6, area.width() / 2,
                             area.height() * 2 / 3);
    notesPanel_->show();
    notesPanel_->raise();
    notesText_->setFocus();
}

// The notes are written as UTF-8 in one atomic write. On failure the message names the file, or
// says there is no Book id.
bool BookmarkController::saveNotes() {
    const fs::path file = notesFile();
    if (file.empty() ||
        !text::writeFileAtomically(file, notesText_->toPlainText().toUtf8().toStdString())) {
        s_.prompter().message("读书笔记未能保存：" +
                              (file.empty() ? std::string("没有文书标识") : file.string()));
        return false;
    }
    notesPanel_->hide();
    return true;
}

void BookmarkController::closeNotes() {
    notesPanel_->hide();
}

void BookmarkController::applyOptions() {
    const auto& book = s_.book();
    const bool reading = book.readingMode();
    // In reading mode the Book's own settings decide; otherwise the software settings decide.
    const bool hideTab =
        reading ? book.settings().hideBookmarkTab() : s_.softwareSettings().hideBookmarkTab();
    const bool hideInPage = reading ? book.settings().hideInPageBookmarks()
                                    : s_.softwareSettings().hideInPageBookmarks();
    tabs_.setTabVisible(tabs_.indexOf(&tab_), !hideTab);
    // Hiding in-page marks hides their label, list and remove button, and also the add action in
    // every menu and tool bar that holds it.
    for (QWidget* w : {static_cast<QWidget*>(inPageLabel_), static_cast<QWidget*>(inPageList_),
                       static_cast<QWidget*>(removeInPage_)})
        w->setVisible(!hideInPage);
    addInPageAction_->setVisible(!hideInPage);
}

}  // namespace qz::app
