/*
 * Builds reader executables from the open Book. generate() takes the whole Book as the panel is
 * set, buildDirectory() takes the current Directory, and both pass a store::ReaderBuild request to
 * run(). run() starts a worker job through the session and settles an Outcome promise when the job
 * is done. The panel is created on first use, and its signals lead back into generate(),
 * chooseIcon() and takeIconImage(). The chosen icon is kept as a file in the settings folder,
 * which run() loads into each build and the preview shows; the last target and icon paths are
 * remembered as GBK strings in the software ini. openMode_ carries the panel's last choice from
 * generate() over to buildDirectory().
 */
#include "app/controllers/reader_build_controller.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>

#include "app/controllers/file_controller.h"
#include "app/dialogs/reader_build_dialog.h"
#include "app/error_reporter.h"
#include "app/gbk_text.h"
#include "app/session/book_session.h"
#include "format/icon_file.h"
#include "format/password_field.h"
#include "settings/carried_settings.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/ini_file.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

QString shown(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// The size check keeps substr's start from going below zero. For example, "a.EXE" against ".exe"
// compares only the last four characters.
bool endsWithNoCase(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && text::equalsNoCase(s.substr(s.size() - tail.size()), tail);
}

}  // namespace

ReaderBuildController::ReaderBuildController(BookSession& session, FileController& files,
                                             ErrorReporter& errors, QWidget& window)
    : s_(session), files_(files), errors_(errors), parent_(window) {}

ReaderBuildController::~ReaderBuildController() = default;

fs::path ReaderBuildController::iconFile() const {
    return s_.paths().settingsFolder / "exesofticon.ico";
}

fs::path ReaderBuildController::softwareIni() const {
    return s_.paths().settingsFolder / "qzdinipz.ini";
}

// The panel is parented to the main window, so Qt deletes it along with that window. The
// connections are made only on first creation, so each click reaches exactly one handler.
ReaderBuildDialog& ReaderBuildController::panel() {
    if (!panel_) {
        panel_ = new ReaderBuildDialog(&parent_);
        connect(panel_, &ReaderBuildDialog::generateClicked, this, [this] { (void)generate(); });
        connect(panel_, &ReaderBuildDialog::iconClicked, this, &ReaderBuildController::chooseIcon);
        connect(panel_, &ReaderBuildDialog::imageChosen, this,
                &ReaderBuildController::takeIconImage);
    }
    return *panel_;
}

void ReaderBuildController::openPanel() {
    auto& book = s_.book();
    const auto field = book.header().editPasswordField();
    // Only a Book in reading mode that carries an edit password asks for it. A cancelled prompt or
    // a wrong password leaves the panel closed.
    if (book.readingMode() && store::passwordState(field) != store::PasswordState::None) {
        const std::string caption = book.path().stem().string() + "-生成";
        auto typed = s_.prompter().password(caption);
        if (!typed) return;
        if (!store::passwordMatches(field, passwordGbk(*typed))) {
            s_.prompter().message(store::msg::kWrongPassword);
            return;
        }
    }
    auto& p = panel();
    // reset() clears the panel, and then the state is applied again. Browse mode comes from
    // openMode_, page turning is only ever switched on from the header, and offerImages(0) empties
    // the icon-image choice.
    p.reset();
    p.setBrowseMode(openMode_ == store::OpenMode::Browse);
    if (book.header().pageTurning()) p.setPageTurning(true);
    p.offerImages(0);
    refreshPreview();
    p.show();
    p.raise();
    p.activateWindow();
}

bool ReaderBuildController::isThisProgram(const fs::path& target) const {
    const fs::path self = QCoreApplication::applicationFilePath().toStdString();
    // fs::equivalent gives false and sets ec when either path does not exist, so the
    // case-insensitive compare of the normalised text covers that case.
    std::error_code ec;
    return fs::equivalent(target, self, ec) ||
           text::equalsNoCase(target.lexically_normal().string(), self.string());
}

Outcome ReaderBuildController::generate() {
    if (!s_.mayStart()) return readyOutcome(false);
    auto& p = panel();
    auto& book = s_.book();
    // openMode_ is taken from the panel before any early return, so even a cancelled dialog
    // changes the mode that buildDirectory() uses later.
    openMode_ = p.browseMode() ? store::OpenMode::Browse : store::OpenMode::Normal;
    const fs::path ini = softwareIni();
    QString last = fromGbk(text::iniReadString(ini, "file", "exefile", ""));
    std::error_code ec;
    // A remembered target that no longer exists is dropped, so the dialog opens without a proposed
    // name.
    if (!last.isEmpty() && !fs::exists(last.toStdString(), ec)) last.clear();
    const QString caption = QStringLiteral("生成可执行文件");
    const QString chosen =
        chooseTarget
            ? chooseTarget(caption, last)
            : QFileDialog::getSaveFileName(&p, caption, last, QStringLiteral("可执行文件(*.exe)"));
    if (chosen.isEmpty()) return readyOutcome(false);
    if (book.tree().main().empty()) {
        s_.prompter().message(store::msg::kNothingToSave);
        return readyOutcome(false);
    }
    if (p.pageTurning()) {
        // Page turning needs at least kFewestPageable pageable Pages, and it forces Browse mode
        // whatever the panel said.
        if (store::countPageable(book.tree()) < store::kFewestPageable) {
            s_.prompter().message(store::msg::kTooFewPageable);
            return readyOutcome(false);
        }
        openMode_ = store::OpenMode::Browse;
    }
    // Page turning is the Book's own setting: its builds open in the
    // book window, while the author's Book keeps every Page.
    if (book.header().pageTurning() != p.pageTurning() && !book.readingMode()) {
        book.header().setPageTurning(p.pageTurning());
        book.state().mark();
    }
    const fs::path picked = chosen.toStdString();
    fs::path target = picked;
    // "book" or "book.txt" both become "book.exe". The ini keeps this .exe form, and only when the
    // path has a GBK form.
    target.replace_extension(".exe");
    if (auto gbk = gbkOfPath(target)) text::iniWriteString(ini, "file", "exefile", *gbk);

    // The running program has no extension here unless it is a build.
    if (isThisProgram(target) || isThisProgram(picked)) {
        // Not over the program itself; a copy of the Book instead.
        if (s_.prompter().ask("不能生成应用程序本身，是否保存成该文件副本(.qzd)?",
                              Buttons::YesNo) != Answer::Yes)
            return readyOutcome(false);
        fs::path copy = target;
        copy.replace_extension(".qzd");
        // Only an explicit No stops an existing copy from being overwritten.
        if (fs::exists(copy, ec) &&
            s_.prompter().ask("文件\"" + copy.string() + "\"已存在，是否覆盖?", Buttons::YesNo) ==
                Answer::No)
            return readyOutcome(false);
        // Nothing is built: the outcome is false once the copy is saved.
        OutcomePromise promise;
        // The promise is set to false whatever the save returns, so callers never count a copy as
        // a build.
        files_.saveAsPath(copy).then(this, [promise](bool) { promise.set(false); });
        return promise.future();
    }
    store::ReaderBuild request;
    request.target = target;
    request.openMode = openMode_;
    p.hide();
    return run(std::move(request));
}

Outcome ReaderBuildController::buildDirectory() {
    if (!s_.mayStart()) return readyOutcome(false);
    auto& book = s_.book();
    if (book.tree().main().empty()) return readyOutcome(false);
    // current is -1 when no Directory is selected. Any index outside the main list ends the build
    // quietly.
    const long current = book.tree().current();
    if (current < 0 || static_cast<std::size_t>(current) >= book.tree().main().size())
        return readyOutcome(false);
    const QString caption = QStringLiteral("当前目录另存为EXE文件");
    fs::path target;
    // The loop asks again until the name is not the running program or the user cancels.
    for (;;) {
        const QString chosen =
            chooseTarget ? chooseTarget(caption, QString())
                         : QFileDialog::getSaveFileName(&parent_, caption, QString(),
                                                        QStringLiteral("可执行文件(*.exe)"));
        if (chosen.isEmpty()) return readyOutcome(false);
        target = chosen.toStdString();
        // The test looks for ".exe" anywhere in the filename. "report" becomes "report.exe", while
        // a name that already contains ".exe" is kept as typed.
        if (!text::containsNoCase(target.filename().string(), ".exe")) target += ".exe";
        if (!isThisProgram(target)) break;
        s_.prompter().message("请输入不同的文件名!");
    }
    store::ReaderBuild request;
    request.target = target;
    request.openMode = openMode_;
    // Setting directory marks this as a Directory build. run() checks it and will not retry such a
    // build through the panel.
    request.directory = static_cast<std::size_t>(current);
    return run(std::move(request));
}

Outcome ReaderBuildController::run(store::ReaderBuild request) {
    auto& book = s_.book();
    // A build is read as its author set it up, as a saved Book is.
    if (!book.readingMode())
        settings::carryInterfaceSettings(s_.softwareSettings(), book.settings());
    request.reader = QCoreApplication::applicationFilePath().toStdString();
    request.info = store::defaultBuildInfo(
        toGbkStandIn(QString::fromStdString(book.path().stem().string())), request.target);
    // The saved icon is used only when it loads and fits the size limit; otherwise the default
    // build info keeps its own icon.
    if (auto icon = store::loadBuildIcon(iconFile()); icon && store::iconFits(icon->size()))
        request.info.icon = std::move(*icon);
    OutcomePromise promise;
    auto job = Job::onWorker({.text = QStringLiteral("正在生成初始文件")},
                             [&book, request](Progress& progress) {
                                 return store::buildReader(book, request, &progress);
                             });
    const bool directory = request.directory.has_value();
    const bool started = s_.start(std::move(job), [this, directory, promise](Job& done) {
        const Status& r = done.status();
        if (!r) {
            // The error is reported only when it has a message and was not already shown, so the
            // user never sees it twice.
            if (!r.error().shown && !r.error().message.empty())
                errors_.report(0, QString::fromStdString(r.error().message));
            // A target in use: another name, from the panel again.
            if (r.error().code == ErrorCode::ReadOnly && !directory) {
                // The retry's own outcome settles this promise, so the caller waits through the
                // second attempt.
                generate().then(this, [promise](bool ok) { promise.set(ok); });
                return;
            }
            return promise.set(false);
        }
        s_.prompter().message(store::msg::kBuilt);
        promise.set(true);
    });
    // If the session refuses the job, the promise is settled here with false.
    if (!started) promise.set(false);
    return promise.future();
}

void ReaderBuildController::chooseIcon() {
    const fs::path ini = softwareIni();
    const QString last = fromGbk(text::iniReadString(ini, "pic", "exeicon", ""));
    const QString icoFilter = QStringLiteral("ICO 图标(*.ico *.ICO)");
    const QString exeFilter = QStringLiteral("EXE文件图标(*.exe *.EXE)");
    // The filter is preselected from the last file's type: an empty name or a .ico name selects
    // the ICO filter, anything else the EXE filter.
    QString filter = last.endsWith(QStringLiteral(".ico"), Qt::CaseInsensitive) || last.isEmpty()
                         ? icoFilter
                         : exeFilter;
    const QString chosen =
        chooseIconFile ? chooseIconFile(last)
                       : QFileDialog::getOpenFileName(&panel(), QStringLiteral("选择图标"), last,
                                                      icoFilter + ";;" + exeFilter, &filter);
    if (chosen.isEmpty()) return;
    const fs::path source = chosen.toStdString();
    // The source is remembered before it is checked, so even an invalid choice is offered next
    // time.
    if (auto gbk = gbkOfPath(source)) text::iniWriteString(ini, "pic", "exeicon", *gbk);
    // iconSource_ is cleared first, so after a failed or EXE choice takeIconImage() does nothing.
    iconSource_.clear();
    if (endsWithNoCase(source.string(), ".exe")) {
        // Of a program: the icon another build carries.
        panel().offerImages(0);
        auto icon = store::loadBuildIcon(source);
        if (!icon) {
            s_.prompter().message("该文件没有图标!");
            return;
        }
        (void)text::writeFileAtomically(
            iconFile(),
            std::string_view(reinterpret_cast<const char*>(icon->data()), icon->size()));
    } else {
        // The read is capped at 16u << 20, which is 16,777,216 bytes.
        auto bytes = text::readWholeFile(source, 16u << 20);
        const auto* data = bytes ? reinterpret_cast<const std::uint8_t*>(bytes->data()) : nullptr;
        const auto count =
            bytes ? store::iconImageCount(std::span(data, bytes->size())) : std::nullopt;
        // A file that cannot be read, is not an icon, or holds zero images is rejected, and the
        // previous icon file stays as it was.
        if (!count || *count < 1) {
            s_.prompter().message("不是图标文件!");
            return;
        }
        iconSource_ = source;
        panel().offerImages(*count);
        // Image 1 is taken at once, so the icon file and preview change without another click.
        // takeIconImage() also gives the size warning and refreshes the preview, which is why this
        // branch returns early.
        takeIconImage(1);
        return;
    }
    std::error_code ec;
    // The size is read from the file on disk, the same file that run() loads.
    if (!store::iconFits(fs::file_size(iconFile(), ec)))
        s_.prompter().message(store::msg::kIconTooLarge);
    refreshPreview();
}

void ReaderBuildController::takeIconImage(int n) {
    // This does nothing unless an .ico source is current. The image is written even when it is too
    // large; only a warning follows.
    if (iconSource_.empty()) return;
    auto icon = store::loadBuildIcon(iconSource_, n);
    if (!icon) return;
    (void)text::writeFileAtomically(
        iconFile(), std::string_view(reinterpret_cast<const char*>(icon->data()), icon->size()));
    if (!store::iconFits(icon->size())) s_.prompter().message(store::msg::kIconTooLarge);
    refreshPreview();
}

void ReaderBuildController::refreshPreview() {
    // The preview is reloaded from disk each time, so it shows exactly what a build would load.
    panel().showIcon(QImage(shown(iconFile())));
}

}  // namespace qz::app
