/*
 * Adds the author-only merge, backup, generation-count and recovery commands to the File menu and
 * runs the merge, backup and recovery work as session jobs. Each job does its file work in a
 * Job::onWorker lambda and reports through an OutcomePromise, whose future goes back to the caller
 * at once; shared_ptr holders carry what the worker produced to the completion callback. A merge
 * is split in two: prepareMerge reads the other file on the worker, and commitMerge changes the
 * tree in the completion callback. backupBeforeSave does the same backup synchronously during a
 * save, using the same folder and generation settings but an empty date.
 */
#include "app/controllers/backup_controller.h"

#include <QAction>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <memory>
#include <vector>

#include "app/controllers/file_controller.h"
#include "app/controllers/tree_controller.h"
#include "app/error_reporter.h"
#include "app/gbk_text.h"
#include "app/reading_mode.h"
#include "app/session/book_session.h"
#include "book/book_backup.h"
#include "book/book_merge.h"
#include "book/session_recovery.h"
#include "text/ini_file.h"
#include "text/line_list.h"
#include "tree/tree_editor.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// "41.备份文件保存的路径：" is line 17 of the "qzdinipz" line list.
constexpr std::size_t kBackupFolderLine = 16;

// Returns empty when the line list cannot be loaded or the line is blank; otherwise the GBK-stored
// text is converted to a path.
fs::path chosenFolder(const BookSession& s) {
    auto list = text::LineList::load(s.paths().settingsFolder / "qzdinipz");
    if (!list) return {};
    const std::string gbk = list->at(kBackupFolderLine);
    if (gbk.empty()) return {};
    return fs::path(fromGbk(gbk).toStdString());
}

fs::path generationsIni(const BookSession& s) {
    return s.paths().settingsFolder / "qzdinipz.ini";
}

// A value outside 1 to kMostBackupGenerations, such as 0 or a negative number, is replaced by the
// default rather than clamped.
unsigned generationsOf(const BookSession& s) {
    const auto n = text::iniReadInt(generationsIni(s), "backup", "generations",
                                    static_cast<std::int32_t>(store::kDefaultBackupGenerations));
    if (n < 1 || n > static_cast<std::int32_t>(store::kMostBackupGenerations))
        return store::kDefaultBackupGenerations;
    return static_cast<unsigned>(n);
}

// The open Book's open-password field, which its opening verified already.
std::vector<std::uint8_t> passwordField(const store::OpenBook& book) {
    // The field is copied into an owned vector so that it can be handed to a worker or referenced
    // by a span.
    const auto f = book.header().openPasswordField();
    return {f.begin(), f.end()};
}

}  // namespace

BackupController::BackupController(BookSession& session, TreeController& trees,
                                   FileController& files, ErrorReporter& errors, QWidget& window)
    : s_(session), trees_(trees), files_(files), errors_(errors), parent_(window) {}

void BackupController::fillMenu(QMenu& file) {
    // The new actions go before the last separator in the File menu; if there is no separator, a
    // null insertion point makes insertAction append them at the end.
    QAction* beforeExit = nullptr;
    for (QAction* a : file.actions())
        if (a->isSeparator()) beforeExit = a;
    auto add = [&](const QString& text, auto slot) {
        auto* a = markAuthorOnly(new QAction(text, &file));
        connect(a, &QAction::triggered, this, slot);
        file.insertAction(beforeExit, a);
        return a;
    };
    add(QStringLiteral("合并导入qzd文件(&T)"), [this] { (void)mergeDialog(); });
    add(QStringLiteral("备份数据"), [this] { (void)backupNow(); });
    add(QStringLiteral("备份保留份数..."), [this] { askGenerations(); });
    add(QStringLiteral("恢复出错临时数据"), [this] { (void)recoverDialog(); });
}

fs::path BackupController::folder() const {
    return store::backupFolder(s_.book().path(), chosenFolder(s_));
}

unsigned BackupController::generations() const {
    return generationsOf(s_);
}

Outcome BackupController::backupNow() {
    auto& book = s_.book();
    // Refused when the session may not start a job. A Book not yet saved to a regular file gets a
    // message instead of a backup; a Book whose data is not inside the file is still backed up,
    // after a message.
    if (!s_.mayStart()) return readyOutcome(false);
    std::error_code ec;
    if (book.path().empty() || !fs::is_regular_file(book.path(), ec)) {
        s_.prompter().message(store::msg::kSaveBeforeBackup);
        return readyOutcome(false);
    }
    if (book.dataMode() != store::DataMode::Inside)
        s_.prompter().message(store::msg::kIndexOnlyBackup);
    store::BackupRequest request{
        .folder = folder(), .date = store::backupDate(), .generations = generations()};
    const fs::path path = book.path();
    // The password field and the result path are shared_ptrs so that the worker and completion
    // lambdas, which run after this function returns, can both reach them.
    auto field = std::make_shared<std::vector<std::uint8_t>>(passwordField(book));
    auto made = std::make_shared<fs::path>();
    auto job = Job::onWorker({.text = QStringLiteral("正在备份..."), .cancellable = false},
                             [this, request, path, field, made](Progress& progress) mutable {
                                 // request is captured by value in a mutable lambda, so the
                                 // progress pointer and the password span are set on the worker's
                                 // own copy.
                                 request.progress = &progress;
                                 request.openPasswordField = std::span(*field);
                                 auto r = store::makeBackup(path, request, s_.book().context());
                                 if (!r) return Status(r.error());
                                 *made = *r;
                                 return Status(Ok{});
                             });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, made, promise](Job& done) {
        if (!done.status()) {
            s_.prompter().message(done.status().error().message);
            return promise.set(false);
        }
        s_.prompter().message(std::string(store::msg::kBackupMade) + made->string() + "\n" +
                              store::msg::kBackupRestoreHint);
        promise.set(true);
    });
    // If the job did not start, the promise is settled here with false.
    if (!started) promise.set(false);
    return promise.future();
}

void BackupController::askGenerations() {
    bool ok = false;
    // Offers 1 up to the maximum, with the current count as the default; a cancelled dialog writes
    // nothing.
    const int n = QInputDialog::getInt(&parent_, QStringLiteral("备份"),
                                       QStringLiteral("每个备份文件保留的份数："),
                                       static_cast<int>(generations()), 1,
                                       static_cast<int>(store::kMostBackupGenerations), 1, &ok);
    if (ok) text::iniWriteInt(generationsIni(s_), "backup", "generations", n);
}

Outcome BackupController::mergeDialog() {
    if (s_.book().readingMode()) {
        s_.prompter().message(store::msg::kMergeReadingMode);
        return readyOutcome(false);
    }
    QString chosen;
    // chooseOther, when set, replaces the file dialog; an empty choice ends with false.
    if (chooseOther) {
        chosen = chooseOther();
    } else {
        QString start = fromGbk(s_.softwareSettings().defaultFolder());
        chosen = QFileDialog::getOpenFileName(&parent_, QStringLiteral("添加文件"), start,
                                              QStringLiteral("Qz格式文件(*.qzd)"));
    }
    if (chosen.isEmpty()) return readyOutcome(false);
    return mergeFile(chosen.toStdString());
}

Outcome BackupController::mergeFile(const fs::path& other) {
    auto& book = s_.book();
    if (book.readingMode()) {
        s_.prompter().message(store::msg::kMergeReadingMode);
        return readyOutcome(false);
    }
    if (!s_.mayEdit()) return readyOutcome(false);
    // Pending typing is settled before the job, and the tree settings' reading-mode flag is
    // cleared before any editor is built.
    s_.settleTyping();
    s_.treeSettings().readingMode = false;
    // Read and stored on a worker; the tree is left alone until then, and
    // nothing else may change the Book while the job runs.
    auto prepared = std::make_shared<std::optional<store::PreparedMerge>>();
    auto job = Job::onWorker(
        {.text = QStringLiteral("正在合并导入...")}, [this, other, prepared](Progress& progress) {
            auto& b = s_.book();
            tree::TreeEditor editor(b.tree(), s_.treeSettings(), s_.prompter(), b.state());
            auto r = store::prepareMerge(b, editor, other, store::MergeMode::Import, &progress);
            if (!r) return Status(r.error());
            *prepared = std::move(*r);
            return Status(Ok{});
        });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, prepared, promise](Job& done) {
        // An error is reported only when it was not already shown and is not a cancellation; a
        // successful job with no prepared merge fails silently.
        if (!done.status() || !*prepared) {
            const auto& e = done.status();
            if (!e && !e.error().shown && e.error().code != ErrorCode::Cancelled)
                errors_.report(0, QString::fromStdString(e.error().message));
            return promise.set(false);
        }
        auto& b = s_.book();
        tree::TreeEditor editor(b.tree(), s_.treeSettings(), s_.prompter(), b.state());
        // The tree is changed here, in the completion callback; the first merged Directory then
        // becomes current before trees_.afterEdit runs.
        auto merged = store::commitMerge(b, editor, std::move(**prepared), store::MergeMode::Import,
                                         std::nullopt);
        if (!merged) return promise.set(false);
        // The first merged Directory is shown.
        b.tree().setCurrent(static_cast<long>(merged->first));
        trees_.afterEdit();
        promise.set(true);
    });
    if (!started) promise.set(false);
    return promise.future();
}

Outcome BackupController::recoverDialog() {
    if (!s_.mayStart()) return readyOutcome(false);
    // The warning comes before the choice of file; the dialog starts in the work root and filters
    // for .tmp files.
    s_.prompter().message(store::msg::kRecoveryWarning);
    QString chosen;
    if (chooseSessionFile) {
        chosen = chooseSessionFile();
    } else {
        chosen = QFileDialog::getOpenFileName(&parent_, QStringLiteral("打开出错文件!!!"),
                                              QString::fromStdString(s_.paths().workRoot.string()),
                                              QStringLiteral("Qz格式临时文件(*.tmp)"));
    }
    if (chosen.isEmpty()) return readyOutcome(false);
    return recoverFrom(chosen.toStdString());
}

Outcome BackupController::recoverFrom(const fs::path& chosen) {
    if (!s_.mayStart()) return readyOutcome(false);
    auto made = std::make_shared<fs::path>();
    // The Book context is copied before the job, so the worker lambda does not capture the
    // session.
    const store::BookContext context = s_.book().context();
    auto job = Job::onWorker({.text = QStringLiteral("正在恢复数据..."), .cancellable = false},
                             [chosen, context, made](Progress&) {
                                 auto r = store::recoverFromSession(chosen, context);
                                 if (!r) return Status(r.error());
                                 *made = *r;
                                 return Status(Ok{});
                             });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, made, promise](Job& done) {
        if (!done.status()) {
            s_.prompter().message(done.status().error().message);
            return promise.set(false);
        }
        // The rebuilt Book opens like any other; the user decides on it.
        files_.open(*made).then(this, [this, promise](bool opened) {
            if (opened) s_.prompter().message(store::msg::kRecoveryCheck);
            promise.set(opened);
        });
    });
    if (!started) promise.set(false);
    return promise.future();
}

void backupBeforeSave(BookSession& session, Progress& progress) {
    auto& book = session.book();
    // Skipped unless auto backup is on and the Book is outside reading mode, saved to a regular
    // file and changed. The backup runs on the caller's thread with the save's progress, and the
    // password vector lives on this stack for as long as the request's span needs it.
    if (!session.softwareSettings().autoBackup() || book.readingMode()) return;
    std::error_code ec;
    if (book.path().empty() || !fs::is_regular_file(book.path(), ec)) return;
    // The Book's change state is read through a const view of it.
    if (static_cast<const store::OpenBook&>(book).state() == store::ChangeState::Unchanged) return;
    const auto field = passwordField(book);
    store::BackupRequest request{.folder = store::backupFolder(book.path(), chosenFolder(session)),
                                 .date = {},
                                 .generations = generationsOf(session),
                                 .openPasswordField = std::span(field),
                                 .progress = &progress};
    // Books over 50 MiB get one too: the copy shares blocks or runs in the
    // kernel, and they are the ones that most need it.
    if (auto r = store::makeBackup(book.path(), request, book.context()); !r)
        session.prompter().message(r.error().message);
}

}  // namespace qz::app
