/*
 * Ties the main window's settings, help and about commands to their dialogs and windows, and shows
 * a Book's opening and closing screens. screenFromBook unpacks the Book's side folder image into
 * the session's "screens" folder and looks there for the screen's file; the opening screen follows
 * each opened signal, while the closing screen is shown at most once, with the window hidden and
 * closed again when the screen is destroyed. A settings dialog is created when none is held and
 * handed back while one is; each deletes itself on close.
 */
#include "app/controllers/settings_controller.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QToolBar>

#include "app/about_box.h"
#include "app/dialogs/about_windows.h"
#include "app/dialogs/book_settings_dialog.h"
#include "app/dialogs/screen_window.h"
#include "app/dialogs/software_settings_dialog.h"
#include "app/main_window.h"
#include "app/reading_mode.h"
#include "app/session/book_session.h"
#include "common/byte_io.h"
#include "settings/text_format_defaults.h"

namespace qz::app {
namespace fs = std::filesystem;

namespace {

// A cancelled file dialog gives an empty path.
fs::path chosen(QWidget* parent, const QString& caption, const QString& filter, bool save) {
    const QString f = save ? QFileDialog::getSaveFileName(parent, caption, QString(), filter)
                           : QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    return f.isEmpty() ? fs::path() : fs::path(f.toStdString());
}

}  // namespace

SettingsController::SettingsController(MainWindow& window) : QObject(&window), window_(window) {
    connect(&window.session(), &BookSession::opened, this, [this] { (void)showOpeningScreen(); });
}

// Empty unless the Book is open in Browse mode, has a side folder image and the settings name a
// screen file; the name comes from a settings byte that differs for opening and closing.
fs::path SettingsController::screenFromBook(store::Screen which) {
    auto& book = window_.book();
    const auto& b = book.settings().bytes();
    const auto name = store::screenFileName(which, b[which == store::Screen::Opening ? 341 : 456]);
    if (book.openMode() != store::OpenMode::Browse || !book.layout().sideFolderImage.present() ||
        !name)
        return {};
    // Taken out of the Book into this session's own folder.
    const fs::path target = book.session().folder() / "screens";
    std::error_code ec;
    // Earlier unpacked files are removed first so that an old screen cannot be found instead.
    fs::remove_all(target, ec);
    if (!book.unpackSection(book.layout().sideFolderImage, target)) return {};
    // The first file anywhere under the folder with exactly that name and a non-zero size is
    // taken; an iteration error ends the search empty.
    for (auto it = fs::recursive_directory_iterator(target, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == *name && fs::file_size(it->path(), ec) > 0) return it->path();
    return {};
}

QWidget* SettingsController::showOpeningScreen() {
    const fs::path file = screenFromBook(store::Screen::Opening);
    if (file.empty()) return nullptr;
    const auto& b = window_.book().settings().bytes();
    ScreenTimes times;
    // The times and size are read as little-endian 32-bit values from the Book's settings bytes,
    // at offsets of their own for the opening screen.
    times.clickableAfter = readLE<std::int32_t>(b, 224);
    times.closeAfter = readLE<std::int32_t>(b, 228);
    times.width = readLE<std::int32_t>(b, 380);
    times.height = readLE<std::int32_t>(b, 384);
    return showScreen(&window_, store::Screen::Opening, file, times, false);
}

// True asks the caller to hold the shutdown. The window_.close() made when the screen is destroyed
// calls this again, finds closingShown_ set and gets false, so the second close goes through.
bool SettingsController::holdForClosingScreen() {
    if (closingShown_) return false;
    const fs::path file = screenFromBook(store::Screen::Closing);
    if (file.empty()) return false;
    closingShown_ = true;
    const auto& b = window_.book().settings().bytes();
    ScreenTimes times;
    times.closeAfter = readLE<std::int32_t>(b, 452);
    times.width = readLE<std::int32_t>(b, 444);
    times.height = readLE<std::int32_t>(b, 448);
    window_.hide();
    // No parent, since the main window is hidden and about to close.
    QWidget* screen = showScreen(nullptr, store::Screen::Closing, file, times, false);
    // The shutdown goes on when the screen has closed.
    connect(screen, &QObject::destroyed, &window_, [this] { window_.close(); });
    return true;
}

void SettingsController::fillSettingsMenu(QMenu& menu) {
    markAuthorOnly(
        menu.addAction(QStringLiteral("文书设置(&L)"), this, [this] { (void)openBookSettings(); }));
    markAuthorOnly(menu.addAction(QStringLiteral("软件设置(&S)"), this,
                                  [this] { (void)openSoftwareSettings(); }));
    menu.addSeparator();
}

void SettingsController::fillToolBar(QToolBar& bar) {
    bar.addAction(QStringLiteral("关于"), this, [this] { (void)showBookAbout(); })
        ->setToolTip(QStringLiteral("关于本书"));
}

void SettingsController::fillHelpMenu(QMenu& menu) {
    // Starts a separate instance of this program with the help Book's name as its argument.
    menu.addAction(QStringLiteral("使用帮助(&H)"), this, [] {
        // The help Book travels inside the program: a new instance shows it.
        QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("qzdoc帮助.qzd")});
    });
    menu.addAction(QStringLiteral("关于本书(&B)"), this, [this] { (void)showBookAbout(); });
    menu.addAction(QStringLiteral("软件信息(&I)"), this, [this] { (void)showAboutLines(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("关于(&A)"), this, [this] {
        showAbout(&window_, QCoreApplication::applicationFilePath().toStdString());
    });
}

BookSettingsDialog* SettingsController::openBookSettings() {
    auto& book = window_.book();
    // Its files (about, screens) live in the Book's session folder.
    if (book.readingMode() || book.session().folder().empty()) return nullptr;
    if (bookDialog_) return bookDialog_;
    auto* dialog = new BookSettingsDialog(book, window_.prompter(), &window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->chooseFile = [dialog](const QString& caption, const QString& filter, bool save) {
        return chosen(dialog, caption, filter, save);
    };
    dialog->preview = [dialog](store::Screen s, const fs::path& file) {
        showScreen(dialog, s, file, {}, true);
    };
    // Saving from the dialog is allowed only when the session may start a job.
    dialog->maySave = [this] { return window_.session().mayStart(); };
    // An applied change refreshes the window caption and announces the Book as changed.
    connect(dialog, &BookSettingsDialog::applied, this, [this] {
        window_.refreshCaption();
        emit window_.bookChanged();
    });
    bookDialog_ = dialog;
    dialog->open();
    return dialog;
}

SoftwareSettingsDialog* SettingsController::openSoftwareSettings() {
    if (window_.book().readingMode()) return nullptr;
    if (softwareDialog_) return softwareDialog_;
    auto* dialog =
        new SoftwareSettingsDialog(window_.session().softwareSettings(),
                                   window_.paths().settingsFolder, window_.prompter(), &window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->chooseFile = [dialog](const QString& caption, const QString& filter, bool save) {
        return chosen(dialog, caption, filter, save);
    };
    dialog->useTemplateEverywhere = [this] { return window_.session().useTemplateEverywhere(); };
    connect(dialog, &SoftwareSettingsDialog::applied, this, [this] {
        // The Book's default text format follows the confirmed settings.
        auto& book = window_.book();
        // A Book in reading mode keeps its text format.
        if (!book.readingMode()) {
            auto block = book.textFormat();
            settings::fillTextFormat(block, window_.session().softwareSettings());
            book.setTextFormat(block);
        }
        // applySettings, when set, runs after the text format is updated.
        if (applySettings) applySettings();
    });
    softwareDialog_ = dialog;
    dialog->open();
    return dialog;
}

QWidget* SettingsController::showBookAbout() {
    auto& book = window_.book();
    if (book.session().folder().empty()) return nullptr;
    // A Book read as its author published it shows the author's about.
    if (auto taken = book.takeBookSettings(); !taken && !taken.error().shown)
        window_.prompter().message("文书的关于信息不能读出：" + taken.error().message);
    return showBookAboutBox(&window_, book.session().folder());
}

QWidget* SettingsController::showAboutLines() {
    return showAboutLinesWindow(&window_,
                                window_.paths().settingsFolder / "qzdinid.files" / "about.dat");
}

}  // namespace qz::app
