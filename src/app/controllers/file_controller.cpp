#include "app/controllers/file_controller.h"

#include <unistd.h>
#include <QApplication>
#include <QFileDialog>
#include <QThreadPool>

#include <system_error>

#include "app/controllers/backup_controller.h"
#include "app/controllers/large_book_controller.h"
#include "app/controllers/page_edit_controller.h"
#include "app/controllers/tree_controller.h"
#include "app/directory_tree_view.h"
#include "app/error_reporter.h"
#include "app/gbk_text.h"
#include "app/reading_mode.h"
#include "app/session/book_session.h"
#include "app/single_instance.h"
#include "app/viewer/page_display.h"
#include "book/pending_save.h"
#include "book/session_recovery.h"
#include "search/search_options.h"
#include "settings/carried_settings.h"
#include "settings/launch_request.h"
#include "text/ini_file.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {
constexpr const char* kFilter = "Qz格式文件(*.qzd)";
}  // namespace

FileController::FileController(BookSession& session, TreeController& trees,
                               PageEditController& edits, PageDisplay& display,
                               ErrorReporter& errors, settings::RecentFiles& recent,
                               QWidget& window)
    : s_(session),
      trees_(trees),
      edits_(edits),
      display_(display),
      errors_(errors),
      recent_(recent),
      parent_(window),
      registry_(session.paths().settingsFolder / "opfileOneAfile") {}

void FileController::fillMenu(QMenu& menu) {
    markAuthorOnly(menu.addAction(QStringLiteral("新建(&N)"), this, &FileController::newBook));
    menu.addAction(QStringLiteral("打开(&O)"), QKeySequence::Open, this,
                   &FileController::openDialog);
    markAuthorOnly(menu.addAction(QStringLiteral("保存(&S)"), QKeySequence::Save, this,
                                  [this] { (void)save(); }));
    markAuthorOnly(menu.addAction(QStringLiteral("另存为(&A)"), this, [this] { (void)saveAs(); }));
    (new LargeBookController(s_, *this, parent_))->fillMenu(menu);
    recentMenu_ = menu.addMenu(QStringLiteral("重新打开(&R)"));
    markAuthorOnly(menu.addAction(QStringLiteral("清空打开文书记录(&C)"), this, [this] {
        if (s_.prompter().ask("是否清空打开文书的记录?", Buttons::YesNo) != Answer::Yes) return;
        recent_.clear();
        refreshRecent();
    }));
    menu.addSeparator();
    menu.addAction(QStringLiteral("退出(&X)"), &parent_, &QWidget::close);
    refreshRecent();
}

void FileController::refreshRecent() {
    if (!recentMenu_) return;
    recentMenu_->clear();
    const auto& entries = recent_.entries();
    for (std::size_t n = 1; n <= entries.size(); ++n) {
        const std::string path = entries[n - 1];
        recentMenu_->addAction(fromGbk(recent_.caption(n)), this, [this, path] {
            fs::path p = pathOfGbk(path);
            std::error_code ec;
            if (!fs::exists(p, ec)) {
                s_.prompter().message("不存在文件 " + p.string());
                recent_.record(path, 0, s_.book().readingMode());
                refreshRecent();
                return;
            }
            (void)open(p);  // the current Book stays if it will not open
        });
    }
    recentMenu_->menuAction()->setVisible(!entries.empty());
}

void FileController::releaseBook(std::function<void(bool)> then) {
    auto& book = s_.book();
    if (!book.isOpen() && book.tree().main().empty()) return then(true);
    if (!s_.mayStart()) return then(false);
    // The Page being edited first, then the Book.
    if (!edits_.editsAtHand([this, then] { releaseBook(then); })) return;
    if (edits_.settle() == Answer::Cancel) return then(false);
    auto released = [this, then] {
        registry_.removeOwner(::getpid());
        then(true);
    };
    const auto s = book.state();
    if ((s == store::ChangeState::NewUnsaved || s == store::ChangeState::Changed) &&
        !book.tree().main().empty() && !book.readingMode()) {
        const std::string name = book.path().empty() ? std::string("无标题") : book.path().string();
        switch (s_.prompter().ask("文件\"" + name + "\"已修改，是否保存?", Buttons::YesNoCancel)) {
            case Answer::Yes: {
                // Given up once its save job succeeded.
                auto saved = save();
                saved.then(this, [released, then](bool ok) { ok ? released() : then(false); });
                return;
            }
            case Answer::No:
                break;
            default:
                return then(false);
        }
    } else if (book.needsRecordUpdate()) {
        // Only bookmark flags changed: the records go back into the file.
        if (auto r = book.updateRecordsInPlace(); !r)
            errors_.report(0, QString::fromStdString(r.error().message));
    }
    released();
}

void FileController::newBook() {
    releaseBook([this](bool released) {
        if (!released) return;
        display_.settle();  // nothing reads the old Book any more
        (void)s_.book().createNew();
        trees_.showBook();
        s_.announceOpened();
    });
}

void FileController::openDialog() {
    const fs::path ini = s_.paths().settingsFolder / "qzdinipz.ini";
    QString last = fromGbk(text::iniReadString(ini, "file", "openqzdfile", ""));
    if (last.isEmpty()) last = QString::fromStdString(defaultFolder_.string());
    QString chosen =
        QFileDialog::getOpenFileName(&parent_, QStringLiteral("打开文件"), last,
                                     QStringLiteral("Qz格式文件(*.qzd);;备份文件(*.bak1)"));
    if (chosen.isEmpty()) return;
    fs::path path = chosen.toStdString();
    if (auto gbk = gbkOfPath(path)) text::iniWriteString(ini, "file", "openqzdfile", *gbk);
    (void)openChosen(path);
}

Outcome FileController::openChosen(const fs::path& path) {
    if (path.extension() != ".bak1") return open(path);
    // A backup is opened under the Book's own extension: renamed only once
    // the current Book is given up, so that Cancel leaves the disk alone.
    fs::path renamed = path;
    renamed.replace_extension(".qzd");
    std::error_code ec;
    if (fs::exists(renamed, ec)) {
        s_.prompter().message("同一目录下已经存在文件" + renamed.string() +
                              "\r\n请重命名名该文件后，再打开备份文件");
        return readyOutcome(false);
    }
    if (auto probe = store::probeBook(path); !probe) {
        s_.prompter().message(probe.error().message);
        return readyOutcome(false);
    }
    OutcomePromise promise;
    releaseBook([this, path, renamed, promise](bool released) {
        if (!released) return promise.set(false);
        std::error_code ec;
        fs::rename(path, renamed, ec);
        if (ec) {
            s_.prompter().message("不能重命名文件" + path.string());
            return promise.set(false);
        }
        openReleased(renamed, std::nullopt, promise);
    });
    return promise.future();
}

bool FileController::handedToOwner(const fs::path& path) {
    // Another instance has it open: that one comes forward with it.
    auto owner = registry_.findOwner(path);
    if (!owner || *owner == ::getpid()) return false;
    if (!SingleInstance::handOff(QString::fromStdString(settings::bookInstanceKey(path)),
                                 QString()))
        s_.prompter().message(store::msg::kAlreadyOpen);
    return true;
}

Outcome FileController::open(const fs::path& path, std::optional<std::uint64_t> start) {
    if (!s_.mayStart()) return readyOutcome(false);
    if (handedToOwner(path)) return readyOutcome(false);
    // The open Book is given up only for one that will open.
    if (!start && s_.book().isOpen()) {
        if (auto probe = store::probeBook(path); !probe) {
            s_.prompter().message(probe.error().message);
            return readyOutcome(false);
        }
    }
    OutcomePromise promise;
    releaseBook([this, path, start, promise](bool released) {
        if (!released) return promise.set(false);
        openReleased(path, start, promise);
    });
    return promise.future();
}

void FileController::openReleased(const fs::path& path, std::optional<std::uint64_t> start,
                                  OutcomePromise promise) {
    // The tree is replaced off this thread: the views let go of it meanwhile.
    display_.settle();
    trees_.detachModels();
    auto job = Job::onWorker(
        {.text = QStringLiteral("正在打开文件")},
        [this, path, start](Progress& progress) { return s_.book().open(path, start, &progress); });
    const bool started = s_.start(std::move(job), [this, path, promise](Job& done) {
        const Status& r = done.status();
        if (!r) {
            // Refusals of the checks told the user already; failures while
            // reading and of the re-save go to the reporter.
            if (!r.error().shown && r.error().code != ErrorCode::Cancelled)
                errors_.report(0, QString::fromStdString(r.error().message));
            (void)s_.book().createNew();
            trees_.showBook();
            s_.announceOpened();
            return promise.set(false);
        }
        registry_.add(path, ::getpid());
        // A path GBK cannot hold has no place in the list.
        if (auto gbk = gbkOfPath(path)) recent_.record(*gbk, 1, s_.book().readingMode());
        refreshRecent();
        trees_.showBook();
        s_.announceOpened();
        promise.set(true);
    });
    if (!started) {
        trees_.showBook();
        promise.set(false);
    }
}

void FileController::saveTo(const fs::path& path, int mode, std::function<void(Status)> then) {
    // Asked for while an auto-save runs in the background: right after it.
    if (auto* running = s_.job(); running && running->allowsEdits()) {
        s_.whenIdle([this, path, mode, then] { saveTo(path, mode, then); });
        return;
    }
    if (!s_.mayStart()) return then(makeError(ErrorCode::Cancelled, ""));
    // A save keeps what is typed in the editor.
    if (!edits_.editsAtHand([this, path, mode, then] { saveTo(path, mode, then); })) return;
    (void)edits_.storeEdits();
    // The Book looks, behaves and searches as its author set it up once it
    // is read.
    if (!s_.book().readingMode())
        settings::carryInterfaceSettings(s_.softwareSettings(), s_.book().settings());
    // Nothing reads the Book for the Page area while it is saved.
    display_.settle();
    auto job = Job::onWorker(
        {.text = QStringLiteral("正在初始化数据")}, [this, path, mode](Progress& progress) {
            if (mode == 0) backupBeforeSave(s_, progress);
            return s_.book().save(path, static_cast<store::SaveMode>(mode), &progress);
        });
    s_.start(std::move(job), [this, path, then](Job& done) { saved(path, done.status(), then); });
}

void FileController::saved(const fs::path& path, const Status& r,
                           const std::function<void(Status)>& then) {
    if (!r) {
        // Refusals told the user already; failures go to the reporter.
        if (!r.error().shown && !r.error().message.empty())
            errors_.report(0, QString::fromStdString(r.error().message));
        return then(r);
    }
    if (auto gbk = gbkOfPath(path)) recent_.record(*gbk, 1, false);
    store::recordSessionOfBook(s_.paths().workRoot, path, s_.book().session().name());
    refreshRecent();
    s_.announceModified();
    s_.announceOpened();  // a save makes a new file: its identity changed
    then(Ok{});
}

Outcome FileController::autoSave() {
    auto& book = s_.book();
    if (s_.isBusy() || book.readingMode() || book.path().empty()) return readyOutcome(false);
    // A large-file Book's save writes its index only: no background copy.
    if (book.dataMode() != store::DataMode::Inside) return save();
    // What is typed in the editor goes with it, as with every save.
    OutcomePromise later;
    if (!edits_.editsAtHand(
            [this, later] { autoSave().then(this, [later](bool ok) { later.set(ok); }); }))
        return later.future();
    (void)edits_.storeEdits();
    const fs::path path = book.path();
    settings::carryInterfaceSettings(s_.softwareSettings(), book.settings());
    auto prepared = book.prepareSave(path, store::SaveMode::Save);
    OutcomePromise promise;
    auto then = [promise](Status s) { promise.set(s.ok()); };
    if (!prepared) {
        saved(path, prepared.error(), then);
        return promise.future();
    }
    // Owned by the continuation, which runs once the worker has ended.
    auto pending = std::make_shared<std::unique_ptr<store::PendingSave>>(std::move(*prepared));
    store::PendingSave* writer = pending->get();
    auto job = Job::onWorker({.text = QStringLiteral("正在自动保存..."),
                              .cancellable = false,
                              .allowsEdits = true,
                              .background = true},
                             [writer](Progress& progress) { return writer->write(&progress); });
    s_.start(std::move(job), [this, path, pending, then](Job&) {
        // The Book adopts the file here, on its own thread; what was
        // edited meanwhile stays as it is.
        saved(path, (*pending)->finish(), then);
        // The save still holds the replaced Book file; its last close frees
        // the file's blocks, which takes a while for a big Book: not here.
        QThreadPool::globalInstance()->start([done = std::shared_ptr<store::PendingSave>(std::move(
                                                  *pending))]() mutable { done.reset(); });
    });
    return promise.future();
}

Outcome FileController::save() {
    auto& book = s_.book();
    if (book.path().empty()) return saveAs();
    OutcomePromise promise;
    saveTo(book.path(), 0, [this, promise](Status s) {
        // A target that cannot be written: after the message, another place.
        if (!s && s.error().code == ErrorCode::ReadOnly) {
            saveAs().then(this, [promise](bool ok) { promise.set(ok); });
            return;
        }
        promise.set(s.ok());
    });
    return promise.future();
}

Outcome FileController::saveAs() {
    if (!s_.mayStart()) return readyOutcome(false);
    const fs::path ini = s_.paths().settingsFolder / "qzdinipz.ini";
    QString last = fromGbk(text::iniReadString(ini, "file", "saveqzdfile", ""));
    if (last.isEmpty()) last = QString::fromStdString(defaultFolder_.string());
    QString chosen = QFileDialog::getSaveFileName(&parent_, QStringLiteral("保存文件"), last,
                                                  QString::fromUtf8(kFilter));
    if (chosen.isEmpty()) return readyOutcome(false);
    fs::path path = chosen.toStdString();
    if (path.extension() != ".qzd") path += ".qzd";
    if (auto gbk = gbkOfPath(path)) text::iniWriteString(ini, "file", "saveqzdfile", *gbk);
    return saveAsPath(path);
}

Outcome FileController::saveAsPath(const fs::path& path) {
    const bool first = s_.book().path().empty();
    OutcomePromise promise;
    saveTo(path, first ? 0 : 1, [this, path, first, promise](Status s) {
        if (s && first) registry_.add(path, ::getpid());
        promise.set(s.ok());
    });
    return promise.future();
}

}  // namespace qz::app
