/*
 * Brings files, folders or dropped paths into the open Book, or builds a separate reader
 * executable for each file or folder. Every entry point refuses in reading mode and builds an
 * ImportRequest through fromPanel, from the panel's choices and the tree's current node. run then
 * drives an ImportJob in small timer turns on this thread and reports the outcome. The
 * reader-per-file choice goes to buildPerFile instead, where each build runs in the background on
 * a scratch Book. The last folder and filter used are kept in the settings ini. chooseFiles and
 * chooseFolder, when set, replace the file dialogs.
 */
#include "app/import_controller.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QTimer>

#include "app/background_work.h"
#include "app/dialogs/import_dialog.h"
#include "app/directory_tree_view.h"
#include "app/gbk_text.h"
#include "app/main_window.h"
#include "app/qt_prompter.h"
#include "app/tree_controller.h"
#include "book/reader_build.h"
#include "import/import_sources.h"
#include "text/ini_file.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// The dialog's filter list in Qt's form: "caption (patterns)" per line.
QString dialogFilterText() {
    // Each filter's ';'-separated patterns become space-separated inside parentheses, and lines
    // are joined with ";;", Qt's filter separator. For example, a caption "T" with patterns
    // "*.a;*.b" gives "T (*.a *.b)".
    QStringList lines;
    for (const auto& f : import::dialogFilters()) {
        QString patterns = QString::fromStdString(f.patterns);
        patterns.replace(';', ' ');
        lines << QString::fromStdString(f.caption) + QStringLiteral(" (") + patterns +
                     QStringLiteral(")");
    }
    return lines.join(QStringLiteral(";;"));
}

}  // namespace

ImportController::ImportController(MainWindow& window) : w_(window) {
    auto& view = w_.treeView();
    // Asked at each drop, so a Book that switches to reading mode stops accepting files.
    view.mayDropFiles = [this] { return !w_.book().readingMode(); };
    connect(&view, &DirectoryTreeView::filesDropped, this,
            [this](const QStringList& paths, long target, tree::AttachMode mode) {
                // AddChild becomes Child and Insert becomes Before; every other attach mode falls
                // to After.
                const auto placement = mode == tree::AttachMode::AddChild ? import::Placement::Child
                                       : mode == tree::AttachMode::Insert
                                           ? import::Placement::Before
                                           : import::Placement::After;
                importDropped(paths, target, placement);
            });
}

ImportController::~ImportController() = default;

fs::path ImportController::softwareIni() const {
    return w_.paths().settingsFolder / "qzdinipz.ini";
}

ImportDialog& ImportController::panel() {
    // The panel is created on first use and parented to the window, which deletes it. Its hooks
    // and signal connections are therefore made exactly once.
    if (!panel_) {
        panel_ = new ImportDialog(&w_);
        panel_->tell = [this](const char* text) { w_.prompter().message(text); };
        panel_->bookSaved = [this] { return !w_.book().path().empty(); };
        connect(panel_, &ImportDialog::importFilesClicked, this, [this] { importFiles(); });
        connect(panel_, &ImportDialog::importFolderClicked, this, [this] { importFolder(); });
    }
    return *panel_;
}

void ImportController::openPanel() {
    if (w_.book().readingMode()) return;
    panel().show();
    panel().raise();
}

// (Declared with a trailing return type: a line starting with "import"
// reads to clang-format as a module import.)
auto ImportController::fromPanel() -> import::ImportRequest {
    auto& p = panel();
    auto r = import::ImportRequest{};
    r.placement = p.placement();
    // Linking is off whenever reader-per-file is chosen. Relative paths apply only to linked
    // files, so relative is false whenever linked is.
    r.linked = p.linked() && !p.readerPerFile();
    r.relative = r.linked && p.relative();
    r.webProcessing = p.webProcessing();
    r.typeFilter = p.typeFilter();
    const long current = w_.book().tree().current();
    // A negative current index means no node is selected, and the anchor stays unset.
    if (current >= 0) r.anchor = static_cast<std::size_t>(current);
    r.capture = captureOptions();
    // Web pages' files from elsewhere on this machine: one question per import.
    r.outside = import::OutsidePolicy::Ask;
    return r;
}

auto ImportController::captureOptions() const -> import::CaptureOptions {
    auto c = import::CaptureOptions{};
    c.zoomMarks = w_.softwareSettings().wheelZoom() != 0;
    c.programFolder = w_.paths().programFolder;
    c.onlyExtensions = text::iniReadString(softwareIni(), "softpz", "htmlcl", "");
    return c;
}

bool ImportController::importFiles() {
    if (w_.book().readingMode()) return false;
    const fs::path ini = softwareIni();
    const QString folder = fromGbk(text::iniReadString(ini, "dlfile", "path", ""));
    // The stored filter is 1-based and clamped to at least 1, so filter - 1 is never negative. An
    // index past the list falls back to the first filter through value's default.
    const int filter = std::max(1, text::iniReadInt(ini, "dlfile", "dlfilter", 1));
    QStringList chosen;
    if (chooseFiles) {
        chosen = chooseFiles(folder, filter);
    } else {
        const QStringList filters = dialogFilterText().split(QStringLiteral(";;"));
        QString selected = filters.value(filter - 1, filters.first());
        chosen = QFileDialog::getOpenFileNames(
            &w_, QStringLiteral("批量导入文档--选择要导入的文件类型;按住ctrl键可进行多选"), folder,
            dialogFilterText(), &selected);
        // The chosen filter is written back 1-based, and only when files were picked through the
        // real dialog. The chooseFiles hook leaves it unsaved.
        const int index = static_cast<int>(filters.indexOf(selected));
        if (!chosen.isEmpty() && index >= 0)
            text::iniWriteString(ini, "dlfile", "dlfilter", std::to_string(index + 1));
    }
    if (chosen.isEmpty()) return false;
    std::vector<fs::path> files;
    for (const auto& c : chosen) files.emplace_back(c.toStdString());
    // Only the first file's folder is remembered, and only when GBK can hold its path.
    if (auto gbk = gbkOfPath(files.front().parent_path()))
        text::iniWriteString(ini, "dlfile", "path", *gbk);
    auto request = fromPanel();
    request.files = import::importOrder(files);
    if (panel().readerPerFile()) {
        std::vector<BuildSource> sources;
        // In reader-per-file mode each file is its own source, named by itself and holding only
        // itself.
        for (const auto& f : request.files) sources.push_back({f, {f}});
        return buildPerFile(sources);
    }
    return run(std::move(request));
}

bool ImportController::importFolder() {
    if (w_.book().readingMode()) return false;
    auto request = fromPanel();
    // Folder import needs at least one type. Dropped paths instead fall back to all types.
    if (request.typeFilter.empty()) {
        w_.prompter().message("至少要选择某一类型文件导入");
        return false;
    }
    const fs::path ini = softwareIni();
    const QString last = fromGbk(text::iniReadString(ini, "dlfiledir", "path", ""));
    const QString chosen =
        chooseFolder ? chooseFolder(last)
                     : QFileDialog::getExistingDirectory(&w_, QStringLiteral("导入文件夹"), last);
    if (chosen.isEmpty()) return false;
    const fs::path folder = chosen.toStdString();
    if (auto gbk = gbkOfPath(folder)) text::iniWriteString(ini, "dlfiledir", "path", *gbk);
    if (panel().readerPerFile()) {
        // One build per folder, holding that folder's own files.
        std::vector<BuildSource> sources;
        import::FolderVisitor v;
        // enter adds an entry for every visited folder. file appends to each entry whose folder is
        // the file's parent. Entries left without files are erased, so a subfolder with no
        // matching files gets no build.
        v.enter = [&](const fs::path& f, int) {
            sources.push_back({f, {}});
            return true;
        };
        v.file = [&](const fs::path& f) {
            for (auto& s : sources)
                if (s.named == f.parent_path()) s.files.push_back(f);
            return true;
        };
        import::walkFolder(folder, request.typeFilter, v);
        std::erase_if(sources, [](const BuildSource& s) { return s.files.empty(); });
        return buildPerFile(sources);
    }
    request.folder = folder;
    // A folder import always goes after the anchor, whatever the panel's placement says.
    request.placement = import::Placement::After;
    return run(std::move(request));
}

bool ImportController::importDropped(const QStringList& paths, long target,
                                     import::Placement placement) {
    if (w_.book().readingMode() || paths.isEmpty()) return false;
    auto base = fromPanel();
    base.placement = placement;
    // A negative target means the drop hit no node, leaving the request without an anchor.
    base.anchor = target >= 0 ? std::optional<std::size_t>(target) : std::nullopt;
    if (base.typeFilter.empty()) base.typeFilter = import::allTypes();
    std::vector<fs::path> given;
    for (const auto& p : paths) given.emplace_back(p.toStdString());
    bool ok = true;
    // Dropped paths may become several requests. run is evaluated before ok, so each request still
    // runs after an earlier failure. The loop ends early when the latest report says stopped or
    // cancelled.
    for (auto& request : import::requestsFor(given, base)) {
        ok = run(std::move(request)) && ok;
        if (last_.stopped || last_.cancelled) break;
    }
    return ok;
}

bool ImportController::run(import::ImportRequest request) {
    auto& book = w_.book();
    if (book.readingMode()) return false;
    // Pending summary and page edits are settled before the tree changes. A refusal from keepEdits
    // aborts the import before anything is touched.
    w_.storeSummaryIfChanged();
    auto& trees = w_.treeControl();
    if (trees.keepEdits && !trees.keepEdits(book.tree().current())) return false;

    Progress progress;
    w_.beginBusy(QStringLiteral("正在处理..."), &progress);
    tree::TreeEditor editor(book.tree(), w_.treeSettings(), w_.prompter(), book.state());
    import::ImportJob job(book, std::move(request), &progress);
    job.start();
    // Directories are made on this thread in small turns, between which the
    // window repaints and the cancel button is heard.
    QEventLoop loop;
    // Every 10 ms one apply step runs. The loop quits when apply returns false, and while it runs
    // user input events are held back.
    QTimer turn;
    turn.setInterval(10);
    connect(&turn, &QTimer::timeout, &loop, [&] {
        if (!job.apply(editor, false)) loop.quit();
    });
    turn.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    turn.stop();
    w_.endBusy();
    // The report is kept in last_ so importDropped can see whether to stop.
    last_ = job.report();
    // The first imported node, if any, becomes current.
    if (last_.first) book.tree().setCurrent(static_cast<long>(*last_.first));
    trees.afterEdit();
    tellReport(last_);
    // True only with no failures and not stopped. A cancel with no failures still returns true.
    return last_.failures.empty() && !last_.stopped;
}

void ImportController::tellReport(const import::ImportReport& report) {
    std::string text;
    for (const auto& note : report.notes) text += note + "\n";
    if (!report.failures.empty()) {
        // At most 20 failures are listed. For example, 25 failures list the first 20 and then "...
        // (25)" and the error-list path.
        constexpr std::size_t kShown = 20;
        text += "以下文件没有导入:\n";
        for (std::size_t i = 0; i < report.failures.size() && i < kShown; ++i)
            text += report.failures[i].file.string() + "\n    " + report.failures[i].reason + "\n";
        if (report.failures.size() > kShown)
            text += "... (" + std::to_string(report.failures.size()) + ")\n";
        text += (w_.paths().workRoot / import::kErrorListName).string() + "查看导入出错文件列表";
    }
    // With no notes and no failures, nothing is shown.
    if (!text.empty()) w_.prompter().message(text);
}

bool ImportController::buildPerFile(const std::vector<BuildSource>& sources) {
    // Each build is made from a Book of its own, so the open Book's tree
    // is left as it is.
    const fs::path program = QCoreApplication::applicationFilePath().toStdString();
    bool ok = true;
    for (const auto& [source, files] : sources) {
        Progress progress;
        w_.beginBusy(QStringLiteral("文件：") + QString::fromStdString(source.filename().string()),
                     &progress);
        auto built = runInBackground([&]() -> Status {
            // Each source gets its own scratch Book and a copy of the tree settings. One failed or
            // empty build therefore affects neither the open Book nor the next build.
            store::OpenBook scratch(store::BookContext{.workRoot = w_.paths().workRoot,
                                                       .prompter = &w_.prompter(),
                                                       .programName = "qzdoc"});
            if (auto r = scratch.createNew(); !r) return r;
            tree::TreeSettings settings = w_.treeSettings();
            tree::TreeEditor editor(scratch.tree(), settings, w_.prompter(), scratch.state());
            import::ImportRequest request;
            request.files = files;
            std::error_code ec;
            auto report = import::runImport(scratch, editor, std::move(request), &progress);
            // An empty tree ends this source with Missing, carrying the first failure's reason, or
            // a generic text when nothing failed.
            if (scratch.tree().main().empty())
                return makeError(ErrorCode::Missing, report.failures.empty()
                                                         ? std::string("没有数据可保存!")
                                                         : report.failures.front().reason);
            store::ReaderBuild build;
            build.reader = program;
            build.target = store::buildForImportedFile(w_.paths().programFolder, source);
            build.info = store::defaultBuildInfo(
                toGbkStandIn(QString::fromStdString(source.stem().string())), build.target);
            fs::create_directories(build.target.parent_path(), ec);
            return store::buildReader(scratch, build, &progress);
        });
        w_.endBusy();
        // A failure does not stop the remaining sources. The final success message is shown only
        // if every build succeeded, which includes an empty source list.
        if (!built) {
            ok = false;
            if (!built.error().shown)
                w_.prompter().message(source.string() + ": " + built.error().message);
        }
    }
    if (ok) w_.prompter().message(store::msg::kBuilt);
    return ok;
}

}  // namespace qz::app
