/*
 * Runs the export commands of the tree and File menus: one Page, a sub-tree, the whole Book as
 * text, the outline, a Page's background media, and a Directory saved as a new Book. A command
 * first checks the hooks (keepEdits, passwordCheck) and the session, asks for a target through
 * saveFile, and refuses a target that is the open Book. The outline and the media are then written
 * directly on the GUI thread. The other commands capture what they need, run the writing as a Job
 * on the worker, and report in the finish callback, which settles the Outcome promise.
 * updateEntries runs at each Book opening and shows or hides entries by the export rules and the
 * reading mode.
 */
#include "app/controllers/export_controller.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>

#include <map>
#include <memory>

#include "app/error_reporter.h"
#include "app/gbk_text.h"
#include "app/reading_mode.h"
#include "app/session/book_session.h"
#include "format/content_kind.h"
#include "platform/program_launcher.h"
#include "publish/export_names.h"
#include "publish/export_rules.h"
#include "publish/page_export.h"
#include "publish/tree_export.h"
#include "text/atomic_file.h"
#include "tree/directory_password.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// A save dialog's filter: "文本文件(*.txt)" and the extension it gives.
struct Filter {
    QString label;
    std::string extension;
};

// Joined in the shape the Qt dialog parses a filter: the label, then the pattern in parentheses.
QString filterText(const Filter& f) {
    return f.label + QStringLiteral("(*") + QString::fromStdString(f.extension) +
           QStringLiteral(")");
}

// The filters offered for a Page, by its kind; the first is proposed.
std::vector<Filter> pageFilters(const store::DirectoryRecord& r) {
    // Link type 2 gets only .htm, and text kind gets .txt first, then .rtf. Every other kind gets
    // one filter from its stored export extension, labelled from the table or generically.
    if (r.linkType() == 2) return {{QStringLiteral("网页文件"), ".htm"}};
    const std::uint8_t k = r.istxt();
    if (k == store::kind::kText)
        return {{QStringLiteral("文本文件"), ".txt"}, {QStringLiteral("RTF文件"), ".rtf"}};
    static const std::map<std::string, QString> labels = {
        {".mht", QStringLiteral("单一网页文件")},  {".pdf", QStringLiteral("PDF 文件")},
        {".chm", QStringLiteral("chm文件")},       {".exe", QStringLiteral("exe文件")},
        {".rar", QStringLiteral("压缩文件")},      {".jpg", QStringLiteral("JPG 图")},
        {".gif", QStringLiteral("GIF 图")},        {".swf", QStringLiteral("动画")},
        {".ico", QStringLiteral("图标")},          {".tif", QStringLiteral("TIF 图")},
        {".bmp", QStringLiteral("BMP 图")},        {".djvu", QStringLiteral("djvu文件")},
        {".dwg", QStringLiteral("CAD文件")},       {".dwt", QStringLiteral("CAD文件")},
        {".dxf", QStringLiteral("CAD文件")},       {".max", QStringLiteral("3DMax文件")},
        {".psd", QStringLiteral("PhotoShop文件")}, {".png", QStringLiteral("PNG图")},
        {".gd", QStringLiteral("书生格式")},       {".docx", QStringLiteral("Word 文件")},
        {".doc", QStringLiteral("Word 文件")},     {".xlsx", QStringLiteral("Excel 文件")},
        {".xls", QStringLiteral("Excel 文件")},    {".pptx", QStringLiteral("幻灯片")},
        {".ppt", QStringLiteral("幻灯片")},        {".pps", QStringLiteral("幻灯片")},
        {".htm", QStringLiteral("网页文件")},      {".wps", QStringLiteral("wps文件")},
        {".vsd", QStringLiteral("Visio文件")},     {".ceb", QStringLiteral("CEB文件")},
    };
    const std::string ext = publish::exportExtension(r, publish::RichTextAs::Stored);
    // With no extension the list is empty, so the dialog shows no filter.
    if (ext.empty()) return {};
    auto at = labels.find(ext);
    return {{at != labels.end() ? at->second : QStringLiteral("文件"), ext}};
}

bool endsWithNoCase(const std::string& name, const std::string& ext) {
    // The tail is compared through QString, so letters beyond ASCII also fold case; a name shorter
    // than `ext` never matches.
    return name.size() >= ext.size() &&
           QString::fromStdString(name.substr(name.size() - ext.size()))
                   .compare(QString::fromStdString(ext), Qt::CaseInsensitive) == 0;
}

// The base name `exportPage` gets for a chosen file: the extension it adds
// taken off when the user typed it.
std::string baseOf(const fs::path& chosen, const std::string& ext) {
    std::string name = chosen.filename().string();
    // Only a name longer than `ext` is trimmed, so a file named just ".txt" keeps its name.
    // "Notes.TXT" with ".txt" gives "Notes".
    if (!ext.empty() && name.size() > ext.size() && endsWithNoCase(name, ext))
        name.resize(name.size() - ext.size());
    return name;
}

}  // namespace

ExportController::ExportController(BookSession& session, ErrorReporter& errors, QWidget& window)
    : s_(session), errors_(errors), parent_(window) {
    // Every opened Book re-applies the entries' visibility.
    connect(&s_, &BookSession::opened, this, &ExportController::updateEntries);
}

// Only the actions updateEntries toggles are kept as members; the "save as Book" entry is not
// stored and is never touched there.
void ExportController::fillTreeMenu(QMenu& commands, QMenu& more) {
    pageAction_ = commands.addAction(QStringLiteral("导出当前目录文档内容"), this,
                                     [this] { (void)exportPage(); });
    subtreeAction_ = markAuthorOnly(commands.addAction(QStringLiteral("导出当前目录及子目录内容"),
                                                       this, [this] { (void)exportSubtree(); }));
    outlineAction_ =
        more.addAction(QStringLiteral("导出目录(&L)"), this, [this] { (void)exportOutline(); });
    musicAction_ =
        more.addAction(QStringLiteral("导出背景音乐、视频"), this, [this] { (void)exportMusic(); });
    markAuthorOnly(more.addAction(QStringLiteral("目录另存为文书(qzd)"), this,
                                  [this] { (void)saveDirectoryAsBook(); }));
}

void ExportController::fillFileMenu(QMenu& file, QAction* before) {
    auto* text = new QAction(QStringLiteral("导成文本文件(&D)"), &file);
    connect(text, &QAction::triggered, this, [this] { (void)exportText(); });
    file.insertAction(before, text);
}

void ExportController::updateEntries() {
    const auto& book = s_.book();
    const bool hidden = publish::exportsHidden(book);
    // Each pointer is tested because updateEntries is connected in the constructor and can run
    // with no entries yet made.
    if (pageAction_) pageAction_->setVisible(!hidden);
    if (outlineAction_) outlineAction_->setVisible(!hidden);
    // A reader takes media out only with "34.3 可以导出音乐或视频".
    if (musicAction_)
        musicAction_->setVisible(!hidden &&
                                 (!book.readingMode() || s_.softwareSettings().bytes()[1126] != 0));
    // (The sub-tree export is the author's: hidden in reading mode.)
    (void)subtreeAction_;
}

// Gives -1 when nothing is current or the current index lies past the main tree, so these exports
// act only on main-tree Directories.
long ExportController::currentMain() const {
    const auto& t = s_.book().tree();
    const long i = t.current();
    if (i < 0 || static_cast<std::size_t>(i) >= t.main().size()) return -1;
    return i;
}

QString ExportController::saveFile(const QString& caption, const QString& proposed,
                                   const QStringList& filters, QString* chosen) {
    // The test hook answers when set. Otherwise the first filter is preselected, and the filter
    // finally chosen comes back through `chosen`, which exportPage uses to tell .txt from .rtf.
    if (chooseSaveFile) return chooseSaveFile(caption, proposed, filters, chosen);
    QString selected = filters.isEmpty() ? QString() : filters.first();
    const QString name = QFileDialog::getSaveFileName(
        &parent_, caption, proposed, filters.join(QStringLiteral(";;")), &selected);
    if (chosen) *chosen = selected;
    return name;
}

void ExportController::tellRefused(const std::vector<std::string>& names) {
    if (names.empty()) return;
    QString text = QStringLiteral("以下网页附属文件的名称指向文件夹之外，未导出:\n");
    for (const auto& n : names) text += fromGbk(n) + '\n';
    s_.prompter().message(text.toStdString());
}

void ExportController::reportFailure(const Error& e) {
    // Errors already shown and cancellations stay silent; an error without a message gets a
    // generic one.
    if (e.shown || e.code == ErrorCode::Cancelled) return;
    s_.prompter().message(e.message.empty() ? std::string("导出失败") : e.message);
}

Outcome ExportController::exportPage() {
    auto& book = s_.book();
    // keepEdits gets this command to run again. When keepEdits refuses, this call ends with false
    // here.
    if (keepEdits && !keepEdits([this] { (void)exportPage(); })) return readyOutcome(false);
    const long i = currentMain();
    if (i < 0 || !s_.mayStart()) return readyOutcome(false);
    if (publish::exportsHidden(book)) return readyOutcome(false);
    if (passwordCheck && !passwordCheck(i)) return readyOutcome(false);
    const auto& node = book.tree().main()[static_cast<std::size_t>(i)];
    const auto filters = pageFilters(node.record);
    QStringList texts;
    for (const auto& f : filters) texts << filterText(f);
    QString chosenFilter;
    const QString name =
        saveFile(QStringLiteral("导出文档"),
                 QString::fromStdString(publish::cleanGbkTitle(node.name)), texts, &chosenFilter);
    if (name.isEmpty()) return readyOutcome(false);
    publish::PageExportOptions options;
    options.replace = true;  // the dialog asked
    std::string ext = publish::exportExtension(node.record, publish::RichTextAs::Stored);
    // A stored text Page offered both filters becomes plain text only when the first (.txt) filter
    // was chosen; otherwise its stored format and extension stand.
    if (node.record.istxt() == store::kind::kText && node.record.linkType() == 0 &&
        texts.size() == 2 && chosenFilter == texts[0]) {
        options.richText = publish::RichTextAs::PlainText;
        ext = ".txt";
    }
    if (linkPlaces) options.linkPlaces = linkPlaces();
    const fs::path chosen = name.toStdString();
    const fs::path folder = chosen.parent_path();
    const std::string base = baseOf(chosen, ext);
    // Never over the open Book, by whatever name it is reached.
    if (book.holdsFile(chosen) || book.holdsFile(folder / (base + ext))) {
        s_.prompter().message("请输入不同的文件名!");
        return readyOutcome(false);
    }
    // The job gets its own reader, record, folder, base and options, so it reads no tree while
    // running. `refused` is shared so the finish callback sees the names the worker collected.
    auto reader = book.reader();
    const store::DirectoryRecord record = node.record;
    auto refused = std::make_shared<std::vector<std::string>>();
    auto job = Job::onWorker({.text = QStringLiteral("正在导出文件..."), .cancellable = false},
                             [reader, record, folder, base, options, refused](Progress&) -> Status {
                                 auto o = options;
                                 o.refused = refused.get();
                                 auto w = publish::exportPage(*reader, record, folder, base, o);
                                 return w ? Status(Ok{}) : Status(w.error());
                             });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, promise, refused](Job& done) {
        if (!done.status()) reportFailure(done.status().error());
        tellRefused(*refused);
        // True only when the write succeeded and no attached file was refused.
        promise.set(done.status().ok() && refused->empty());
    });
    // start may refuse the job; the promise is then settled false at once, so the caller's future
    // never waits.
    if (!started) promise.set(false);
    return promise.future();
}

Outcome ExportController::exportSubtree() {
    auto& book = s_.book();
    if (keepEdits && !keepEdits([this] { (void)exportSubtree(); })) return readyOutcome(false);
    const long i = currentMain();
    if (i < 0 || !s_.mayStart()) return readyOutcome(false);
    // A Book that does not allow many-Directory exports is refused with the reading-mode message.
    if (!publish::mayExportMany(book)) {
        s_.prompter().message(kReadingModeRefusal);
        return readyOutcome(false);
    }
    const QString caption = QStringLiteral("选择导出的文件夹");
    const QString chosen =
        chooseFolder ? chooseFolder(caption) : QFileDialog::getExistingDirectory(&parent_, caption);
    if (chosen.isEmpty()) return readyOutcome(false);
    const fs::path folder = chosen.toStdString();
    // Each password once, here; the worker only reads.
    auto items = std::make_shared<std::vector<publish::ExportItem>>(
        publish::snapshot(book, static_cast<std::size_t>(i), [this](std::size_t protector) {
            // `protector` is the index of the Directory whose password guards the item; without
            // passwordCheck every item counts as granted.
            return !passwordCheck || passwordCheck(static_cast<long>(protector));
        }));
    publish::PageExportOptions options;
    if (linkPlaces) options.linkPlaces = linkPlaces();
    auto result = std::make_shared<publish::SubtreeResult>();
    auto reader = book.reader();
    auto refused = std::make_shared<std::vector<std::string>>();
    auto job = Job::onWorker(
        {.text = QStringLiteral("正在导出...")},
        [reader, items, folder, options, result, refused](Progress& progress) -> Status {
            auto o = options;
            o.refused = refused.get();
            auto r = publish::exportSubtree(*reader, *items, folder, o, &progress);
            if (!r) return r.error();
            *result = std::move(*r);
            return Ok{};
        });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, promise, items, result,
                                                   refused](Job& done) {
        tellRefused(*refused);
        if (!done.status()) {
            reportFailure(done.status().error());
            return promise.set(false);
        }
        // Every Directory that was not written is named, none silently lost.
        if (!result->failures.empty()) {
            QString lines;
            for (const auto& f : result->failures) {
                const auto& item = (*items)[f.item];
                // The numbers are 1-based: an item with index 0 reads as 目录1.
                lines +=
                    QStringLiteral("目录%1:%2出错!\n").arg(item.index + 1).arg(fromGbk(item.name)) +
                    QStringLiteral("  ") + QString::fromStdString(f.error.message) + '\n';
                errors_.logError(
                    QStringLiteral("目录%1:%2出错! %3")
                        .arg(item.index + 1)
                        .arg(fromGbk(item.name), QString::fromStdString(f.error.message)));
            }
            s_.prompter().message(lines.toStdString());
        }
        // Opens result->shown through the test hook when set, else with the desktop's handler.
        // This happens even after a partial failure.
        if (showFolder)
            showFolder(result->shown);
        else
            (void)platform::openWithDesktop(result->shown);
        // True only when every Directory was written.
        promise.set(result->failures.empty());
    });
    if (!started) promise.set(false);
    return promise.future();
}

Outcome ExportController::exportText() {
    auto& book = s_.book();
    if (keepEdits && !keepEdits([this] { (void)exportText(); })) return readyOutcome(false);
    if (!s_.mayStart()) return readyOutcome(false);
    if (book.tree().main().empty()) {
        s_.prompter().message("没数据可导出!");
        return readyOutcome(false);
    }
    if (!publish::mayExportMany(book)) {
        s_.prompter().message("当前文件要处于可修改模式下才可导出文件!");
        return readyOutcome(false);
    }
    const QString name = saveFile(QStringLiteral("导出文件"), QString(),
                                  {QStringLiteral("文本文件(*.txt)")}, nullptr);
    if (name.isEmpty()) return readyOutcome(false);
    fs::path target = name.toStdString();
    // ".txt" is appended unless the name already ends with it in any case: "book.TXT" stays, and
    // "book" becomes "book.txt".
    if (!endsWithNoCase(target.filename().string(), ".txt")) target += ".txt";
    if (book.holdsFile(target)) {
        s_.prompter().message("请输入不同的文件名!");
        return readyOutcome(false);
    }
    auto items = std::make_shared<std::vector<publish::ExportItem>>(
        publish::snapshot(book, std::nullopt, [this](std::size_t protector) {
            return !passwordCheck || passwordCheck(static_cast<long>(protector));
        }));
    auto result = std::make_shared<publish::TextExportResult>();
    auto reader = book.reader();
    auto job = Job::onWorker({.text = QStringLiteral("正在导出...")},
                             [reader, items, target, result](Progress& progress) -> Status {
                                 auto r =
                                     publish::exportText(*reader, *items, target, true, &progress);
                                 if (!r) return r.error();
                                 *result = *r;
                                 return Ok{};
                             });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, promise, result](Job& done) {
        if (!done.status()) {
            reportFailure(done.status().error());
            return promise.set(false);
        }
        // Directories whose password was not given are counted and reported, not treated as a
        // failure.
        if (result->locked)
            s_.prompter().message(
                QStringLiteral("%1个加密目录的文档未导出").arg(result->locked).toStdString());
        promise.set(true);
    });
    if (!started) promise.set(false);
    return promise.future();
}

bool ExportController::exportOutline() {
    auto& book = s_.book();
    if (book.tree().main().empty() || publish::exportsHidden(book)) return false;
    const QString name = saveFile(QStringLiteral("导出目录"), QString(),
                                  {QStringLiteral("文本文件(*.txt)")}, nullptr);
    if (name.isEmpty()) return false;
    fs::path target = name.toStdString();
    if (!endsWithNoCase(target.filename().string(), ".txt")) target += ".txt";
    if (book.holdsFile(target)) {
        s_.prompter().message("请输入不同的文件名!");
        return false;
    }
    // Runs on the GUI thread without a job, and the snapshot is taken with an empty password
    // check.
    const std::string text = publish::outlineText(publish::snapshot(book, std::nullopt, {}));
    auto w = publish::writeWholeFile(target, true, [&](const auto& write) -> Status {
        // A refused write becomes an ErrorCode::Write error for reportFailure.
        return write(text) ? Status(Ok{}) : Status(makeError(ErrorCode::Write));
    });
    if (!w) reportFailure(w.error());
    return w.ok();
}

bool ExportController::exportMusic() {
    auto& book = s_.book();
    const long i = currentMain();
    if (i < 0 || publish::exportsHidden(book)) return false;
    const auto& record = book.tree().main()[static_cast<std::size_t>(i)].record;
    if (!publish::hasMusic(record)) {
        s_.prompter().message("该目录没有背景音乐或视频");
        return false;
    }
    if (passwordCheck && !passwordCheck(i)) return false;
    auto reader = book.reader();
    // The extension comes from the music type. It is replaced by the linked file's own extension
    // when the media is a named link.
    std::string ext = publish::musicExtension(record.musicType());
    if (auto linked = publish::linkedMusicName(*reader, record); linked && !linked->empty())
        ext = fs::path(*linked).extension().string();
    const QString e = QString::fromStdString(ext);
    const QString name = saveFile(QStringLiteral("输入文件名"), QString(),
                                  {QStringLiteral("All (*") + e + QStringLiteral(")")}, nullptr);
    if (name.isEmpty()) return false;
    fs::path target = name.toStdString();
    // The extension is added only when it is known and the name does not already end with it.
    if (!ext.empty() && !endsWithNoCase(target.filename().string(), ext)) target += ext;
    if (book.holdsFile(target)) {
        s_.prompter().message("请输入不同的文件名!");
        return false;
    }
    std::optional<pages::LinkPlaces> places;
    if (linkPlaces) places = linkPlaces();
    const Status w = publish::exportMusic(*reader, record, target, true, places);
    if (!w) reportFailure(w.error());
    return w.ok();
}

Outcome ExportController::saveDirectoryAsBook() {
    auto& book = s_.book();
    if (keepEdits && !keepEdits([this] { (void)saveDirectoryAsBook(); }))
        return readyOutcome(false);
    const long i = currentMain();
    if (i < 0 || !s_.mayStart()) return readyOutcome(false);
    if (book.readingMode()) {
        s_.prompter().message(kReadingModeRefusal);
        return readyOutcome(false);
    }
    fs::path target;
    // Asks again until a name other than the open Book is given, or until the dialog is cancelled.
    for (;;) {
        const QString name = saveFile(QStringLiteral("文件另存为"), QString(),
                                      {QStringLiteral("Qz格式文件(*.qzd)")}, nullptr);
        if (name.isEmpty()) return readyOutcome(false);
        target = name.toStdString();
        // ".qzd" is added only when the file name contains it nowhere, in any case, so "a.QZD.bak"
        // is left as it is.
        if (!QString::fromStdString(target.filename().string())
                 .contains(QStringLiteral(".qzd"), Qt::CaseInsensitive))
            target += ".qzd";
        // The open Book itself, by any name (a link, another path): the
        // same device and inode.
        const bool same =
            book.holdsFile(target) || QString::fromStdString(target.string())
                                              .compare(QString::fromStdString(book.path().string()),
                                                       Qt::CaseInsensitive) == 0;
        if (!same) break;
        s_.prompter().message("请输入不同的文件名!");
    }
    const std::size_t first = static_cast<std::size_t>(i);
    // The job holds the open Book by reference, not a snapshot, so the Book must outlive the job;
    // savePartial writes from index `first`.
    auto job = Job::onWorker({.text = QStringLiteral("正在保存...")},
                             [&book, target, first](Progress& progress) {
                                 return book.savePartial(target, first, &progress);
                             });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, promise](Job& done) {
        if (!done.status()) reportFailure(done.status().error());
        promise.set(done.status().ok());
    });
    // A refused start settles the promise false at once.
    if (!started) promise.set(false);
    return promise.future();
}

}  // namespace qz::app
