/*
 * Adds the File menu's author-only large-file commands and carries them out through BookSession
 * and FileController. Creating a Book goes from a save dialog to createAt, which first asks
 * FileController to give up the open Book, then has the store make the new Book and opens it; the
 * caller gets the result later through an OutcomePromise. Compacting checks the open Book's state,
 * asks about disk space, runs the store's compaction as a worker job, and tells the session about
 * the replaced files when the job ends.
 */
#include "app/controllers/large_book_controller.h"

#include <QFileDialog>

#include "app/controllers/file_controller.h"
#include "app/reading_mode.h"
#include "app/session/book_session.h"
#include "book/large_data.h"

namespace qz::app {

namespace fs = std::filesystem;

// The FileController is the QObject parent, so this controller is destroyed with it.
LargeBookController::LargeBookController(BookSession& session, FileController& files,
                                         QWidget& window)
    : QObject(&files), s_(session), files_(files), parent_(window) {}

// Three actions, each marked author-only; compact's Outcome is discarded because the menu only
// starts the work.
void LargeBookController::fillMenu(QMenu& menu) {
    markAuthorOnly(menu.addAction(QStringLiteral("大文件方式管理数据"), this,
                                  [this] { create(store::DataMode::LargeFile); }));
    markAuthorOnly(menu.addAction(QStringLiteral("超大文件方式管理数据"), this,
                                  [this] { create(store::DataMode::VeryLargeFile); }));
    markAuthorOnly(
        menu.addAction(QStringLiteral("整理大文件数据"), this, [this] { (void)compact(); }));
}

// An empty file name from the dialog means the user cancelled, and nothing further happens.
void LargeBookController::create(store::DataMode mode) {
    const QString caption = mode == store::DataMode::LargeFile
                                ? QStringLiteral("输入文件名－－大文件方式管理数据")
                                : QStringLiteral("输入文件名－超大文件方式管理数据");
    const QString chosen = QFileDialog::getSaveFileName(
        &parent_, caption, QString(), QStringLiteral("Qz格式文件(*.qzd)"), nullptr,
        QFileDialog::DontConfirmOverwrite);  // the core asks, whatever the size
    if (chosen.isEmpty()) return;
    (void)createAt(mode, fs::path(chosen.toStdString()));
}

// Runs in three stages, each inside the previous one's callback: release the open Book, make the
// new one, open it. The promise resolves false when the release is refused or the making fails,
// and otherwise with the open's result. A Cancelled error is treated as the user's own choice, so
// it gets no message.
Outcome LargeBookController::createAt(store::DataMode mode, const fs::path& path) {
    OutcomePromise promise;
    files_.releaseBook([this, mode, path, promise](bool released) {
        if (!released) return promise.set(false);
        auto made = store::createLargeBook(path, mode, "qzdoc", &s_.prompter());
        if (!made) {
            if (made.error().code != ErrorCode::Cancelled)
                s_.prompter().message(made.error().message);
            return promise.set(false);
        }
        files_.open(*made).then(this, [promise](bool ok) { promise.set(ok); });
    });
    return promise.future();
}

// Refuses when the tree is empty, in reading mode, when the Book is in any mode other than
// LargeFile (VeryLargeFile included), or when the session may not start a job.
Outcome LargeBookController::compact() {
    auto& book = s_.book();
    if (book.tree().main().empty() || book.readingMode()) return readyOutcome(false);
    if (book.dataMode() != store::DataMode::LargeFile) {
        s_.prompter().message("大文件方式管理数据，才能进行整理!");
        return readyOutcome(false);
    }
    if (!s_.mayStart()) return readyOutcome(false);
    // The old files stay until the new ones are complete.
    const Answer a = s_.prompter().ask(
        "整理前请确保硬盘剩余空间是整理文件及文件大小总和的两位以上!确定有足够的空间？",
        Buttons::YesNo);
    if (a != Answer::Yes) return readyOutcome(false);
    OutcomePromise promise;
    // Shared between the worker, which sets it, and the finish callback on the GUI thread, which
    // reads it only after the job is done.
    auto nothing = std::make_shared<bool>(false);
    auto job = Job::onWorker({.text = QStringLiteral("正在初始化数据")},
                             [this, nothing](Progress& p) -> Status {
                                 auto r = s_.book().compactData({}, &p);
                                 if (!r) return r.error();
                                 *nothing = !r->compacted;
                                 return Ok{};
                             });
    // The finish callback announces both a modification and a reopen whatever the job's status,
    // then resolves the Outcome with that status.
    const bool started = s_.start(std::move(job), [this, promise, nothing](Job& done) {
        if (*nothing) s_.prompter().message("数据文件中没有足够的可整理空间");
        s_.announceModified();
        s_.announceOpened();  // the Book file was replaced
        promise.set(done.status().ok());
    });
    // A job that could not start resolves the Outcome as false at once.
    if (!started) promise.set(false);
    return promise.future();
}

}  // namespace qz::app
