/*
 * Builds the Book's published forms: a compiled CHM from the CHM window, and a web site of
 * folders. Both take the shared look from look(), run the publishing as a worker Job started
 * through the session, and report through the prompter when it ends. Each returns an Outcome whose
 * promise is set false when the Job cannot start or fails, and true once it succeeded. The CHM
 * window is made on first use, and its browse and generate buttons call back into this controller.
 * The last CHM target chosen is remembered in the software ini under "chm"/"chmfile".
 */
#include "app/controllers/publish_controller.h"

#include <QFileDialog>
#include <QStandardPaths>

#include "app/dialogs/chm_dialog.h"
#include "app/gbk_text.h"
#include "app/session/book_session.h"
#include "format/password_field.h"
#include "pages/chm_unpack.h"
#include "platform/chm_compiler.h"
#include "platform/program_launcher.h"
#include "publish/web_site.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/ini_file.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// The pages of a compiled CHM the Page area may unpack to show it.
constexpr std::uint64_t kChmViewBudget = 2ull << 30;

QString utf8(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Defaults for the hooks: the platform's CHM compiler, a check for "chmcmd" on the search path,
// and the desktop opener for the finished site.
PublishController::PublishController(BookSession& session, QWidget& window)
    : s_(session), parent_(window) {
    compiler = platform::chmCompiler();
    compilerPresent = [] {
        return !QStandardPaths::findExecutable(QStringLiteral("chmcmd")).isEmpty();
    };
    openInBrowser = [](const fs::path& index) { return platform::openWithDesktop(index); };
}

PublishController::~PublishController() = default;

fs::path PublishController::softwareIni() const {
    return s_.paths().settingsFolder / "qzdinipz.ini";
}

// The window and its connections are made once, so repeated calls add no duplicate handlers; the
// generate button discards the Outcome.
ChmDialog& PublishController::chmWindow() {
    if (!window_) {
        window_ = new ChmDialog(&parent_);
        connect(window_, &ChmDialog::browseClicked, this, &PublishController::chooseChmTarget);
        connect(window_, &ChmDialog::generateClicked, this, [this] { (void)generateChm(); });
    }
    return *window_;
}

void PublishController::openChmWindow() {
    if (s_.book().tree().main().empty()) {
        s_.prompter().message(publish::msg::kNoChmData);
        return;
    }
    auto& w = chmWindow();
    if (treePaneWidth) w.setPaneWidth(treePaneWidth());
    // The compiler's presence is checked again each time the window opens, not only once.
    w.setCompilerPresent(compilerPresent());
    w.show();
    w.raise();
    w.activateWindow();
}

void PublishController::chooseChmTarget() {
    auto& w = chmWindow();
    const fs::path ini = softwareIni();
    // The dialog's own target wins; if it is empty, the remembered ini entry (stored as GBK) is
    // offered instead.
    const QString last =
        w.target().isEmpty() ? fromGbk(text::iniReadString(ini, "chm", "chmfile", "")) : w.target();
    const QString chosen =
        chooseTarget
            ? chooseTarget(last)
            : QFileDialog::getSaveFileName(&w, QStringLiteral("选择生成的chm的文件夹及输入文件名"),
                                           last, QStringLiteral("chm文件(*.chm *.CHM)"));
    if (chosen.isEmpty()) return;
    QString name = chosen;
    // The name takes the extension ".chm" in place of its last four characters.
    if (!name.endsWith(QStringLiteral(".chm"), Qt::CaseInsensitive))
        name = (name.size() > 4 && name[name.size() - 4] == QLatin1Char('.') ? name.chopped(4)
                                                                             : name) +
               QStringLiteral(".chm");
    w.setTarget(name);
    // A path GBK cannot hold is still set as the target, but it is not remembered.
    if (auto g = gbkOfPath(name.toStdString())) text::iniWriteString(ini, "chm", "chmfile", *g);
}

publish::PublishLook PublishController::look() const {
    publish::PublishLook l;
    const fs::path folder = s_.paths().settingsFolder;
    // The template's files folder is set only when the template itself was read.
    if (auto t = text::readWholeFile(folder / "htmlmodel.htm")) {
        l.templ = std::move(*t);
        l.templateFiles = folder / "htmlmodel.files";
    }
    // A snippet file that is missing leaves its slot as PublishLook's default.
    for (auto [name, slot] : {std::pair{"htmlset1", &l.snippetBody},
                              {"htmlset2", &l.snippetEnd},
                              {"htmlset3", &l.snippetHead}})
        if (auto t = text::readWholeFile(folder / "inifile" / name)) *slot = std::move(*t);
    const auto& set = s_.softwareSettings();
    l.transitions = set.effectSwitch() == 2 || set.effectSwitch() == 3;
    l.transitionNumber = static_cast<int>(set.effectNumber());
    const auto format = s_.book().textFormat();
    l.text.fontName = format.fontName();
    l.text.fontSize = format.size();
    l.text.colour = format.colour();
    return l;
}

// Returns whether anything was left out; the message puts each left-out item on its own line under
// the heading.
bool PublishController::reportLeftOut(const publish::PublishReport& r) {
    if (r.leftOut.empty()) return false;
    QString text = QString::fromUtf8(publish::msg::kLeftOut);
    for (const auto& line : r.leftOut) text += QLatin1Char('\n') + utf8(line);
    s_.prompter().message(text.toStdString());
    return true;
}

Outcome PublishController::generateChm() {
    if (!s_.mayStart()) return readyOutcome(false);
    auto& w = chmWindow();
    if (s_.book().tree().main().empty()) {
        s_.prompter().message(publish::msg::kNoChmData);
        return readyOutcome(false);
    }
    // With no target yet, the chooser is offered once; cancelling it ends generation.
    if (w.target().isEmpty()) {
        s_.prompter().message(publish::msg::kNoTarget);
        chooseChmTarget();
        if (w.target().isEmpty()) return readyOutcome(false);
    }
    publish::ChmRequest request;
    request.target = w.target().toStdString();
    if (s_.book().holdsFile(request.target)) {
        s_.prompter().message(store::msg::kReadOnlyTarget);
        return readyOutcome(false);
    }
    request.options = w.options();
    request.options.indentFrontPage = s_.softwareSettings().linkPagesIndented();
    // Window geometry is passed only when the main window is not maximized; otherwise the options
    // keep what the dialog gave.
    if (!parent_.isMaximized()) {
        const QRect g = parent_.geometry();
        request.options.window = std::array<int, 4>{g.x(), g.y(), g.width(), g.height()};
    }
    request.look = look();
    request.scratch = s_.paths().workRoot;
    // Each generation unpacks into a new numbered folder (chmview1, chmview2, …) in the session
    // folder, so no two runs of this controller share one.
    const fs::path view = s_.book().session().folder() / ("chmview" + std::to_string(++chmViews_));
    struct Made {
        publish::PublishReport report;
        fs::path startPage;
    };
    // The result is shared between the worker and the completion handler; the compiler hook is
    // copied, so a later change to it does not reach a running job.
    auto made = std::make_shared<Made>();
    auto& book = s_.book();
    auto compile = compiler;
    auto job = Job::onWorker({.text = QStringLiteral("正在生成,请稍候...")},
                             [&book, request, compile, made, view](Progress& progress) -> Status {
                                 auto r = publish::publishChm(book, request, compile, &progress);
                                 if (!r) return r.error();
                                 made->report = std::move(*r);
                                 // Shown by our own CHM reader, as a CHM Page is.
                                 progress.setText("成功生成，正在打开生成的chm...");
                                 auto pages =
                                     pages::unpackChm(request.target, view, kChmViewBudget);
                                 // A CHM that cannot be unpacked still counts as built; startPage
                                 // stays empty and nothing is shown.
                                 if (!pages) return Ok{};
                                 made->startPage = pages->startPage;
                                 // With its contents tree beside the pages.
                                 if (auto withTree = publish::writeChmContentsView(
                                         view, pages->startPage, publish::bookTitle(book)))
                                     made->startPage = *withTree;
                                 return Ok{};
                             });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, made, promise](Job& done) {
        const Status& r = done.status();
        if (!r) {
            // A cancellation is silent; other errors go to the CHM window, and to the prompter
            // unless they were already shown.
            if (r.error().code != ErrorCode::Cancelled) {
                chmWindow().inform(utf8(r.error().message));
                if (!r.error().shown) s_.prompter().message(r.error().message);
            }
            return promise.set(false);
        }
        chmWindow().inform(utf8(made->report.compilerOutput));
        reportLeftOut(made->report);
        // The CHM is shown in the Page area only when it was unpacked and showInPage is set; the
        // window hides first.
        if (!made->startPage.empty() && showInPage) {
            chmWindow().hide();
            showInPage(QUrl::fromLocalFile(QString::fromStdString(made->startPage.string())));
        }
        promise.set(true);
    });
    if (!started) promise.set(false);
    return promise.future();
}

Outcome PublishController::exportSite() {
    if (!s_.mayStart()) return readyOutcome(false);
    auto& book = s_.book();
    if (book.tree().main().empty()) {
        s_.prompter().message(publish::msg::kNoDirectories);
        return readyOutcome(false);
    }
    // A Book locked by its edit password publishes nothing.
    if (book.readingMode() &&
        store::passwordState(book.header().editPasswordField()) != store::PasswordState::None)
        return readyOutcome(false);
    const QString folder = chooseFolder ? chooseFolder()
                                        : QFileDialog::getExistingDirectory(
                                              &parent_, QStringLiteral("选择导出的文件夹"));
    if (folder.isEmpty()) return readyOutcome(false);
    publish::SiteRequest request;
    request.folder = folder.toStdString();
    request.look = look();
    request.titlesAsNames = s_.softwareSettings().siteFilesByTitle();
    auto made = std::make_shared<publish::PublishReport>();
    auto job = Job::onWorker({.text = QStringLiteral("正在导出目录式网站")},
                             [&book, request, made](Progress& progress) -> Status {
                                 auto r = publish::publishSite(book, request, &progress);
                                 if (!r) return r.error();
                                 *made = std::move(*r);
                                 return Ok{};
                             });
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, made, promise](Job& done) {
        const Status& r = done.status();
        if (!r) {
            if (r.error().code != ErrorCode::Cancelled && !r.error().shown)
                s_.prompter().message(r.error().message);
            return promise.set(false);
        }
        // The left-out report stands in for the success message, and the result is opened only
        // when openInBrowser is set.
        if (!reportLeftOut(*made)) s_.prompter().message(publish::msg::kSiteBuilt);
        if (openInBrowser) openInBrowser(made->result);
        promise.set(true);
    });
    if (!started) promise.set(false);
    return promise.future();
}

}  // namespace qz::app
