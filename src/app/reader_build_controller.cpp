/*
 * Builds a standalone executable reader from the open Book, either the whole Book or the current
 * Directory, and manages the icon it carries. The panel is created on first use, and its signals
 * drive generate, chooseIcon and takeIconImage; openPanel asks for the edit password first when
 * the Book is in reading mode. generate and buildDirectory each pick and check a target, fill a
 * store::ReaderBuild request and pass it to run, which builds in the background behind a busy
 * indicator. The chosen icon is kept as a file in the settings folder that both run and the
 * preview read, and the last-used paths go to an ini file there; chooseTarget and chooseIconFile,
 * when set, replace the file dialogs.
 */
#include "app/reader_build_controller.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>

#include "app/background_work.h"
#include "app/dialogs/reader_build_dialog.h"
#include "app/file_controller.h"
#include "app/gbk_text.h"
#include "app/main_window.h"
#include "format/icon_file.h"
#include "format/password_field.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/ini_file.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

QString shown(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// Case-insensitive suffix test; a string shorter than the tail gives false.
bool endsWithNoCase(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && text::equalsNoCase(s.substr(s.size() - tail.size()), tail);
}

}  // namespace

ReaderBuildController::ReaderBuildController(MainWindow& window) : w_(window) {}

ReaderBuildController::~ReaderBuildController() = default;

fs::path ReaderBuildController::iconFile() const {
    return w_.paths().settingsFolder / "exesofticon.ico";
}

fs::path ReaderBuildController::softwareIni() const {
    return w_.paths().settingsFolder / "qzdinipz.ini";
}

// Signals are connected only when the panel is created, so repeated calls never connect twice.
ReaderBuildDialog& ReaderBuildController::panel() {
    if (!panel_) {
        panel_ = new ReaderBuildDialog(&w_);
        connect(panel_, &ReaderBuildDialog::generateClicked, this, [this] { (void)generate(); });
        connect(panel_, &ReaderBuildDialog::iconClicked, this, &ReaderBuildController::chooseIcon);
        connect(panel_, &ReaderBuildDialog::imageChosen, this,
                &ReaderBuildController::takeIconImage);
    }
    return *panel_;
}

void ReaderBuildController::openPanel() {
    auto& book = w_.book();
    const auto field = book.header().editPasswordField();
    // Only reading mode with an edit password set asks; cancelling or a wrong password leaves the
    // panel closed.
    if (book.readingMode() && store::passwordState(field) != store::PasswordState::None) {
        const std::string caption = book.path().stem().string() + "-生成";
        auto typed = w_.prompter().password(caption);
        if (!typed) return;
        if (!store::passwordMatches(field, passwordGbk(*typed))) {
            w_.prompter().message(store::msg::kWrongPassword);
            return;
        }
    }
    auto& p = panel();
    p.reset();
    // openMode_ carries over from the last generation, so the panel reopens with the same browse
    // choice.
    p.setBrowseMode(openMode_ == store::OpenMode::Browse);
    p.offerImages(0);
    refreshPreview();
    p.show();
    p.raise();
    p.activateWindow();
}

bool ReaderBuildController::isThisProgram(const fs::path& target) const {
    const fs::path self = QCoreApplication::applicationFilePath().toStdString();
    std::error_code ec;
    return fs::equivalent(target, self, ec) ||
           text::equalsNoCase(target.lexically_normal().string(), self.string());
}

bool ReaderBuildController::generate() {
    auto& p = panel();
    auto& book = w_.book();
    openMode_ = p.browseMode() ? store::OpenMode::Browse : store::OpenMode::Normal;
    const fs::path ini = softwareIni();
    // The last executable path seeds the dialog only while it still exists.
    QString last = fromGbk(text::iniReadString(ini, "file", "exefile", ""));
    std::error_code ec;
    if (!last.isEmpty() && !fs::exists(last.toStdString(), ec)) last.clear();
    const QString caption = QStringLiteral("生成可执行文件");
    const QString chosen =
        chooseTarget
            ? chooseTarget(caption, last)
            : QFileDialog::getSaveFileName(&p, caption, last, QStringLiteral("可执行文件(*.exe)"));
    if (chosen.isEmpty()) return false;
    if (book.tree().main().empty()) {
        w_.prompter().message(store::msg::kNothingToSave);
        return false;
    }
    // Page turning needs at least kFewestPageable pageable Directories and forces Browse mode,
    // which is also remembered for the next panel.
    if (p.pageTurning()) {
        if (store::countPageable(book.tree()) < store::kFewestPageable) {
            w_.prompter().message(store::msg::kTooFewPageable);
            return false;
        }
        openMode_ = store::OpenMode::Browse;
    }
    const fs::path picked = chosen.toStdString();
    fs::path target = picked;
    // "book.txt" becomes "book.exe" and "book" gets ".exe"; the ini keeps the path only when it
    // can be written in GBK.
    target.replace_extension(".exe");
    if (auto gbk = gbkOfPath(target)) text::iniWriteString(ini, "file", "exefile", *gbk);

    // The running program has no extension here unless it is a build.
    if (isThisProgram(target) || isThisProgram(picked)) {
        // Not over the program itself; a copy of the Book instead.
        if (w_.prompter().ask("不能生成应用程序本身，是否保存成该文件副本(.qzd)?",
                              Buttons::YesNo) != Answer::Yes)
            return false;
        // Declining the copy, or answering No to the overwrite question, ends without saving;
        // either way no executable is built, so the result is false.
        fs::path copy = target;
        copy.replace_extension(".qzd");
        if (fs::exists(copy, ec) &&
            w_.prompter().ask("文件\"" + copy.string() + "\"已存在，是否覆盖?", Buttons::YesNo) ==
                Answer::No)
            return false;
        (void)w_.files().saveAsPath(copy);
        return false;
    }
    store::ReaderBuild request;
    request.target = target;
    request.openMode = openMode_;
    p.hide();
    return run(std::move(request));
}

// Only a current Directory inside the main tree qualifies, so hidden Directories are refused.
bool ReaderBuildController::buildDirectory() {
    auto& book = w_.book();
    if (book.tree().main().empty()) return false;
    const long current = book.tree().current();
    if (current < 0 || static_cast<std::size_t>(current) >= book.tree().main().size()) return false;
    const QString caption = QStringLiteral("当前目录另存为EXE文件");
    fs::path target;
    for (;;) {
        const QString chosen =
            chooseTarget ? chooseTarget(caption, QString())
                         : QFileDialog::getSaveFileName(&w_, caption, QString(),
                                                        QStringLiteral("可执行文件(*.exe)"));
        if (chosen.isEmpty()) return false;
        target = chosen.toStdString();
        // The suffix is added only when the name holds ".exe" nowhere: "notes" becomes
        // "notes.exe".
        if (!text::containsNoCase(target.filename().string(), ".exe")) target += ".exe";
        // The dialog repeats until the target is not the running program or the user cancels.
        if (!isThisProgram(target)) break;
        w_.prompter().message("请输入不同的文件名!");
    }
    store::ReaderBuild request;
    request.target = target;
    request.openMode = openMode_;
    request.directory = static_cast<std::size_t>(current);
    return run(std::move(request));
}

bool ReaderBuildController::run(store::ReaderBuild request) {
    auto& book = w_.book();
    // The running program's file is the reader the build is made from.
    request.reader = QCoreApplication::applicationFilePath().toStdString();
    request.info = store::defaultBuildInfo(
        toGbkStandIn(QString::fromStdString(book.path().stem().string())), request.target);
    // The stored icon is used only when it loads and fits; otherwise the default build info's icon
    // stays.
    if (auto icon = store::loadBuildIcon(iconFile()); icon && store::iconFits(icon->size()))
        request.info.icon = std::move(*icon);
    Progress progress;
    w_.beginBusy(QStringLiteral("正在生成初始文件"), &progress);
    // The lambda captures by reference, and its result is read right after, before endBusy.
    auto r = runInBackground([&] { return store::buildReader(book, request, &progress); });
    w_.endBusy();
    // Errors already shown, or without text, are not reported again.
    if (!r) {
        if (!r.error().shown && !r.error().message.empty())
            w_.errors().report(0, QString::fromStdString(r.error().message));
        // A target in use: another name, from the panel again.
        if (r.error().code == ErrorCode::ReadOnly && !request.directory) return generate();
        return false;
    }
    w_.prompter().message(store::msg::kBuilt);
    return true;
}

// The filter starts on .ico when the last icon was one or none was chosen, otherwise on .exe.
void ReaderBuildController::chooseIcon() {
    const fs::path ini = softwareIni();
    const QString last = fromGbk(text::iniReadString(ini, "pic", "exeicon", ""));
    const QString icoFilter = QStringLiteral("ICO 图标(*.ico *.ICO)");
    const QString exeFilter = QStringLiteral("EXE文件图标(*.exe *.EXE)");
    QString filter = last.endsWith(QStringLiteral(".ico"), Qt::CaseInsensitive) || last.isEmpty()
                         ? icoFilter
                         : exeFilter;
    const QString chosen =
        chooseIconFile ? chooseIconFile(last)
                       : QFileDialog::getOpenFileName(&panel(), QStringLiteral("选择图标"), last,
                                                      icoFilter + ";;" + exeFilter, &filter);
    if (chosen.isEmpty()) return;
    const fs::path source = chosen.toStdString();
    if (auto gbk = gbkOfPath(source)) text::iniWriteString(ini, "pic", "exeicon", *gbk);
    iconSource_.clear();
    // A program's icon is written straight to the icon file with no image choice; an icon file
    // instead offers its images and takes the first.
    if (endsWithNoCase(source.string(), ".exe")) {
        // Of a program: the icon another build carries.
        panel().offerImages(0);
        auto icon = store::loadBuildIcon(source);
        if (!icon) {
            w_.prompter().message("该文件没有图标!");
            return;
        }
        (void)text::writeFileAtomically(
            iconFile(),
            std::string_view(reinterpret_cast<const char*>(icon->data()), icon->size()));
    } else {
        // At most 16 MiB (16u << 20 bytes) is read; an unreadable file or zero images is refused.
        auto bytes = text::readWholeFile(source, 16u << 20);
        const auto* data = bytes ? reinterpret_cast<const std::uint8_t*>(bytes->data()) : nullptr;
        const auto count =
            bytes ? store::iconImageCount(std::span(data, bytes->size())) : std::nullopt;
        if (!count || *count < 1) {
            w_.prompter().message("不是图标文件!");
            return;
        }
        iconSource_ = source;
        panel().offerImages(*count);
        takeIconImage(1);
        return;
    }
    std::error_code ec;
    // The size check covers the program icon just written; takeIconImage makes its own.
    if (!store::iconFits(fs::file_size(iconFile(), ec)))
        w_.prompter().message(store::msg::kIconTooLarge);
    refreshPreview();
}

void ReaderBuildController::takeIconImage(int n) {
    // Does nothing once an executable was chosen, since that clears iconSource_.
    if (iconSource_.empty()) return;
    auto icon = store::loadBuildIcon(iconSource_, n);
    if (!icon) return;
    (void)text::writeFileAtomically(
        iconFile(), std::string_view(reinterpret_cast<const char*>(icon->data()), icon->size()));
    if (!store::iconFits(icon->size())) w_.prompter().message(store::msg::kIconTooLarge);
    refreshPreview();
}

// The preview reads the icon file back, so it shows whatever the build will use.
void ReaderBuildController::refreshPreview() {
    panel().showIcon(QImage(shown(iconFile())));
}

}  // namespace qz::app
