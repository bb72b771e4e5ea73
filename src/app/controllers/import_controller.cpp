/*
 * Imports files and folders into the open Book's tree, or builds one reader per file or per folder
 * from scratch Books. The options come from the import panel through fromPanel(); the files come
 * from file dialogs, the dialog-test hooks chooseFiles/chooseFolder, or paths dropped on the tree.
 * A single import ends in run(), which creates a turn-based Job that sets up a TreeEditor and an
 * ImportJob and then applies them a step at a time; when the job ends, the report is kept in
 * last_, its first Directory becomes current, the trees refresh and the report is shown. Dropped
 * paths and per-file builds chain several jobs, each started from the completion of the one
 * before. The last folders and file type are remembered in the program's ini file, stored in GBK.
 */
#include "app/controllers/import_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include "app/controllers/tree_controller.h"
#include "app/dialogs/import_dialog.h"
#include "app/directory_tree_view.h"
#include "app/gbk_text.h"
#include "app/qt_prompter.h"
#include "app/session/book_session.h"
#include "book/reader_build.h"
#include "import/import_sources.h"
#include "text/ini_file.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// The dialog's filter list in Qt's form: "caption (patterns)" per line.
QString dialogFilterText() {
    QStringList lines;
    for (const auto& f : import::dialogFilters()) {
        QString patterns = QString::fromStdString(f.patterns);
        // Qt separates patterns with spaces, so "*.htm;*.html" becomes "*.htm *.html", and the
        // line reads "caption (*.htm *.html)"; lines are joined with ";;", Qt's filter separator.
        patterns.replace(';', ' ');
        lines << QString::fromStdString(f.caption) + QStringLiteral(" (") + patterns +
                     QStringLiteral(")");
    }
    return lines.join(QStringLiteral(";;"));
}

// Names typed in quotes into the file dialog's name box ("a.htm" "b.txt")
// are taken whatever the file type shown: Qt's dialog keeps only those
// its type filter lists. Added to `chosen` unless there already.
QStringList withTypedNames(QStringList chosen, const QString& typed, const QDir& folder) {
    // Without a quote the dialog's own selection stands.
    if (!typed.contains(QLatin1Char('"'))) return chosen;
    QStringList known;
    for (const QString& c : chosen) known << QFileInfo(c).absoluteFilePath();
    const QStringList parts = typed.split(QLatin1Char('"'));
    // Splitting `"a.htm" "b.txt"` at quotes gives "", "a.htm", " ", "b.txt", "", so indices 1 and
    // 3 hold the names.
    for (qsizetype k = 1; k < parts.size(); k += 2) {  // the odd parts are the names
        const QFileInfo file(folder, parts[k].trimmed());
        // Names are resolved against the dialog's folder; empty names, names that are not existing
        // files, and files already chosen are skipped.
        if (parts[k].trimmed().isEmpty() || !file.isFile() ||
            known.contains(file.absoluteFilePath()))
            continue;
        known << file.absoluteFilePath();
        chosen << file.absoluteFilePath();
    }
    return chosen;
}

}  // namespace

ImportController::ImportController(BookSession& session, DirectoryTreeView& view,
                                   TreeController& trees, QWidget& window)
    : s_(session), view_(view), trees_(trees), parent_(window) {
    // Drops are refused in reading mode.
    view.mayDropFiles = [this] { return !s_.book().readingMode(); };
    connect(&view, &DirectoryTreeView::filesDropped, this,
            [this](const QStringList& paths, long target, tree::AttachMode mode) {
                // AddChild maps to Child, Insert to Before, and any other mode to After.
                const auto placement = mode == tree::AttachMode::AddChild ? import::Placement::Child
                                       : mode == tree::AttachMode::Insert
                                           ? import::Placement::Before
                                           : import::Placement::After;
                (void)importDropped(paths, target, placement);
            });
}

ImportController::~ImportController() = default;

fs::path ImportController::softwareIni() const {
    return s_.paths().settingsFolder / "qzdinipz.ini";
}

ImportDialog& ImportController::panel() {
    // Created on first use, parented to the window, and kept from then on.
    if (!panel_) {
        panel_ = new ImportDialog(&parent_);
        panel_->tell = [this](const char* text) { s_.prompter().message(text); };
        panel_->bookSaved = [this] { return !s_.book().path().empty(); };
        connect(panel_, &ImportDialog::importFilesClicked, this, [this] { (void)importFiles(); });
        connect(panel_, &ImportDialog::importFolderClicked, this, [this] { (void)importFolder(); });
    }
    return *panel_;
}

void ImportController::openPanel() {
    if (s_.book().readingMode()) return;
    panel().show();
    panel().raise();
}

// (Declared with a trailing return type: a line starting with "import"
// reads to clang-format as a module import.)
auto ImportController::fromPanel() -> import::ImportRequest {
    auto& p = panel();
    auto r = import::ImportRequest{};
    r.placement = p.placement();
    // Linking is off when one reader is built per file, and relative paths apply only to linked
    // imports.
    r.linked = p.linked() && !p.readerPerFile();
    r.relative = r.linked && p.relative();
    r.webProcessing = p.webProcessing();
    r.typeFilter = p.typeFilter();
    const long current = s_.book().tree().current();
    // The current Directory anchors the placement; with none (-1) the anchor stays empty.
    if (current >= 0) r.anchor = static_cast<std::size_t>(current);
    r.capture = captureOptions();
    r.keepFileNames = s_.softwareSettings().webPagesNamedByFile();
    // Web pages' files from elsewhere on this machine: one question per import.
    r.outside = import::OutsidePolicy::Ask;
    return r;
}

auto ImportController::captureOptions() const -> import::CaptureOptions {
    auto c = import::CaptureOptions{};
    // The zoom marks follow the program's wheel-zoom setting; the script follows the Book's
    // setting in reading mode.
    c.zoomMarks = s_.softwareSettings().wheelZoom() != 0;
    // The marks are useless without the script: it stays when the wheel zoom
    // is on for the Book (its own switch in reading mode, the program's else).
    const auto& book = s_.book();
    c.keepZoomScript =
        (book.readingMode() ? book.settings().wheelZoom() : s_.softwareSettings().wheelZoom()) != 0;
    c.programFolder = s_.paths().programFolder;
    c.onlyExtensions = text::iniReadString(softwareIni(), "softpz", "htmlcl", "");
    return c;
}

Outcome ImportController::importFiles() {
    if (s_.book().readingMode() || !s_.mayStart()) return readyOutcome(false);
    const fs::path ini = softwareIni();
    const QString folder = fromGbk(text::iniReadString(ini, "dlfile", "path", ""));
    // The stored filter is 1-based and held to at least 1; value(filter - 1, first) falls back to
    // the first filter when the stored number is past the list.
    const int filter = std::max(1, text::iniReadInt(ini, "dlfile", "dlfilter", 1));
    QStringList chosen;
    if (chooseFiles) {
        chosen = chooseFiles(folder, filter);
    } else {
        const QStringList filters = dialogFilterText().split(QStringLiteral(";;"));
        QFileDialog dialog(
            &parent_, QStringLiteral("批量导入文档--选择要导入的文件类型;按住ctrl键可进行多选"),
            folder, dialogFilterText());
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.selectNameFilter(filters.value(filter - 1, filters.first()));
        if (dialog.exec() == QDialog::Accepted) {
            chosen = dialog.selectedFiles();
            // Typed names are added only when the dialog's name box is found by that object name.
            if (auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                chosen = withTypedNames(chosen, box->text(), dialog.directory());
        }
        const int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
        // The chosen type is stored 1-based, and only when files were chosen.
        if (!chosen.isEmpty() && index >= 0)
            text::iniWriteString(ini, "dlfile", "dlfilter", std::to_string(index + 1));
    }
    if (chosen.isEmpty()) return readyOutcome(false);
    std::vector<fs::path> files;
    for (const auto& c : chosen) files.emplace_back(c.toStdString());
    // The folder is remembered only when its path converts to GBK.
    if (auto gbk = gbkOfPath(files.front().parent_path()))
        text::iniWriteString(ini, "dlfile", "path", *gbk);
    auto request = fromPanel();
    request.files = import::importOrder(files);
    if (panel().readerPerFile()) {
        std::vector<BuildSource> sources;
        // Each file is its own build, named after itself.
        for (const auto& f : request.files) sources.push_back({f, {f}});
        return buildPerFile(sources);
    }
    return run(std::move(request));
}

Outcome ImportController::importFolder() {
    if (s_.book().readingMode() || !s_.mayStart()) return readyOutcome(false);
    auto request = fromPanel();
    // A folder import needs at least one type; dropped paths instead fall back to all types.
    if (request.typeFilter.empty()) {
        s_.prompter().message("至少要选择某一类型文件导入");
        return readyOutcome(false);
    }
    const fs::path ini = softwareIni();
    const QString last = fromGbk(text::iniReadString(ini, "dlfiledir", "path", ""));
    const QString chosen = chooseFolder ? chooseFolder(last)
                                        : QFileDialog::getExistingDirectory(
                                              &parent_, QStringLiteral("导入文件夹"), last);
    if (chosen.isEmpty()) return readyOutcome(false);
    const fs::path folder = chosen.toStdString();
    if (auto gbk = gbkOfPath(folder)) text::iniWriteString(ini, "dlfiledir", "path", *gbk);
    if (panel().readerPerFile()) {
        // One build per folder, holding that folder's own files.
        std::vector<BuildSource> sources;
        import::FolderVisitor v;
        // Each folder the walk enters gets its own build, named by the folder.
        v.enter = [&](const fs::path& f, int) {
            sources.push_back({f, {}});
            return true;
        };
        v.file = [&](const fs::path& f) {
            // A file joins the build whose folder is its direct parent, so subfolders' files go to
            // their own builds.
            for (auto& s : sources)
                if (s.named == f.parent_path()) s.files.push_back(f);
            return true;
        };
        import::walkFolder(folder, request.typeFilter, v);
        // Folders without a matching file of their own make no build.
        std::erase_if(sources, [](const BuildSource& s) { return s.files.empty(); });
        return buildPerFile(sources);
    }
    request.folder = folder;
    // Folder imports are always placed after the anchor, whatever the panel says.
    request.placement = import::Placement::After;
    return run(std::move(request));
}

Outcome ImportController::importDropped(const QStringList& paths, long target,
                                        import::Placement placement) {
    if (s_.book().readingMode() || paths.isEmpty() || !s_.mayStart()) return readyOutcome(false);
    auto base = fromPanel();
    base.placement = placement;
    // A target below zero (no Directory under the drop) leaves no anchor.
    base.anchor = target >= 0 ? std::optional<std::size_t>(target) : std::nullopt;
    if (base.typeFilter.empty()) base.typeFilter = import::allTypes();
    std::vector<fs::path> given;
    for (const auto& p : paths) given.emplace_back(p.toStdString());
    // One job per request, each started once the one before ended.
    auto requests =
        std::make_shared<std::vector<import::ImportRequest>>(import::requestsFor(given, base));
    OutcomePromise promise;
    // The chain function is owned through a shared_ptr and refers to itself only weakly; each
    // started step locks it into its continuation, so the chain stays alive after this function
    // returns and is freed when no step holds it.
    auto next = std::make_shared<std::function<void(std::size_t, bool)>>();
    *next = [this, requests, promise, weak = std::weak_ptr(next)](std::size_t i, bool ok) {
        // Past the last request the promise gets whether every step succeeded.
        if (i >= requests->size()) return promise.set(ok);
        // Each step holds the chain until the next one does.
        run(std::move((*requests)[i]))
            .then(this, [this, i, ok, self = weak.lock(), promise](bool done) {
                // A stop or cancel, read from the report that run()'s completion stored in last_,
                // ends the chain at once.
                if (last_.stopped || last_.cancelled) return promise.set(done && ok);
                (*self)(i + 1, done && ok);
            });
    };
    (*next)(0, true);
    return promise.future();
}

Outcome ImportController::run(import::ImportRequest request) {
    auto& book = s_.book();
    if (book.readingMode() || !s_.mayStart()) return readyOutcome(false);
    // Typing is settled before the current Page's edits are kept.
    s_.settleTyping();
    auto& trees = trees_;
    // keepEdits may defer: it is given a retry that runs the same request again later, while this
    // call answers false.
    if (trees.keepEdits &&
        !trees.keepEdits(book.tree().current(), [this, request] { run(request); }))
        return readyOutcome(false);

    // Directories are made on this thread in small turns, between which the
    // window repaints and the cancel button is heard.
    struct Run {
        std::unique_ptr<tree::TreeEditor> editor;
        std::unique_ptr<import::ImportJob> job;
    };
    // The shared state keeps the editor and the import job alive from the setup turn through every
    // apply turn and into the completion.
    auto state = std::make_shared<Run>();
    auto job = Job::inTurns(
        {.text = QStringLiteral("正在处理...")},
        [this, state, request = std::move(request)](Progress& progress) mutable {
            auto& book = s_.book();
            state->editor = std::make_unique<tree::TreeEditor>(book.tree(), s_.treeSettings(),
                                                               s_.prompter(), book.state());
            state->job = std::make_unique<import::ImportJob>(book, std::move(request), &progress);
            state->job->start();
        },
        [state](Progress&) { return state->job->apply(*state->editor, false); }, 10);
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, state, promise](Job&) {
        // The report is copied before the job is released, and the editor and job are released
        // before the trees are refreshed.
        last_ = state->job->report();
        state->job.reset();
        state->editor.reset();
        if (last_.first) s_.book().tree().setCurrent(static_cast<long>(*last_.first));
        trees_.afterEdit();
        tellReport(last_);
        // Success needs no failed file and no stop.
        promise.set(last_.failures.empty() && !last_.stopped);
    });
    // When another job holds the session the completion never runs, so the answer is given here.
    if (!started) promise.set(false);
    return promise.future();
}

void ImportController::tellReport(const import::ImportReport& report) {
    std::string text;
    for (const auto& note : report.notes) text += note + "\n";
    if (!report.failures.empty()) {
        // At most 20 failures are listed; with 25, twenty are shown, then "... (25)".
        constexpr std::size_t kShown = 20;
        text += "以下文件没有导入:\n";
        for (std::size_t i = 0; i < report.failures.size() && i < kShown; ++i)
            text += report.failures[i].file.string() + "\n    " + report.failures[i].reason + "\n";
        if (report.failures.size() > kShown)
            text += "... (" + std::to_string(report.failures.size()) + ")\n";
        // Points the user to the error list file in the work root.
        text += (s_.paths().workRoot / import::kErrorListName).string() + "查看导入出错文件列表";
    }
    if (!text.empty()) s_.prompter().message(text);
}

Outcome ImportController::buildPerFile(const std::vector<BuildSource>& sources) {
    // Each build is made from a Book of its own, so the open Book's tree
    // is left as it is; one job per build, each after the one before.
    auto all = std::make_shared<std::vector<BuildSource>>(sources);
    OutcomePromise promise;
    auto next = std::make_shared<std::function<void(std::size_t, bool)>>();
    *next = [this, all, promise, weak = std::weak_ptr(next)](std::size_t i, bool ok) {
        if (i >= all->size()) {
            // The built message is shown only when every build succeeded.
            if (ok) s_.prompter().message(store::msg::kBuilt);
            return promise.set(ok);
        }
        const BuildSource& s = (*all)[i];
        auto job = Job::onWorker({.text = QStringLiteral("文件：") +
                                          QString::fromStdString(s.named.filename().string())},
                                 [this, s](Progress& progress) { return buildOne(s, progress); });
        // Each step holds the chain until the next one does.
        const bool started = s_.start(std::move(job), [this, all, i, ok, self = weak.lock(),
                                                       promise](Job& done) {
            bool good = ok;
            // A failed build makes the whole chain fail but does not stop it; its error is shown
            // here unless it was shown already.
            if (const Status& built = done.status(); !built) {
                good = false;
                if (!built.error().shown)
                    s_.prompter().message((*all)[i].named.string() + ": " + built.error().message);
            }
            (*self)(i + 1, good);
        });
        // A refused start ends the chain with false, since no completion follows.
        if (!started) promise.set(false);
    };
    (*next)(0, true);
    return promise.future();
}

// Imports the source's files into a scratch Book created in the work root, then builds a reader
// executable from it next to the program; only the files and the file-naming switch are set in the
// request, the rest stays default. An empty tree gives an error carrying the first failure's
// reason, or a no-data message when nothing failed.
Status ImportController::buildOne(const BuildSource& s, Progress& progress) {
    const fs::path program = QCoreApplication::applicationFilePath().toStdString();
    store::OpenBook scratch(store::BookContext{
        .workRoot = s_.paths().workRoot, .prompter = &s_.prompter(), .programName = "qzdoc"});
    if (auto r = scratch.createNew(); !r) return r;
    tree::TreeSettings settings = s_.treeSettings();
    tree::TreeEditor editor(scratch.tree(), settings, s_.prompter(), scratch.state());
    import::ImportRequest request;
    request.files = s.files;
    request.keepFileNames = s_.softwareSettings().webPagesNamedByFile();
    std::error_code ec;
    auto report = import::runImport(scratch, editor, std::move(request), &progress);
    if (scratch.tree().main().empty())
        return makeError(ErrorCode::Missing, report.failures.empty()
                                                 ? std::string("没有数据可保存!")
                                                 : report.failures.front().reason);
    store::ReaderBuild build;
    build.reader = program;
    build.target = store::buildForImportedFile(s_.paths().programFolder, s.named);
    build.info = store::defaultBuildInfo(
        toGbkStandIn(QString::fromStdString(s.named.stem().string())), build.target);
    // The target's folder is made first; any error from this is only kept in ec.
    fs::create_directories(build.target.parent_path(), ec);
    return store::buildReader(scratch, build, &progress);
}

}  // namespace qz::app
