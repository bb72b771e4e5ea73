/*
 * Shows a Book's opening or closing screen in a frameless dialog that deletes itself on close. The
 * file's lowercased extension picks a locked-down web view, a plain-text browser or a picture or
 * GIF label. The size comes from ScreenTimes where set, otherwise from the content. Timers make
 * opening screens clickable and close both kinds. Unless previewing, an extracted file is removed
 * when its window is destroyed.
 */
#include "app/dialogs/screen_window.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/gbk_text.h"
#include "app/viewer/book_web_settings.h"
#include "text/atomic_file.h"

namespace qz::app {
namespace fs = std::filesystem;

namespace {

// A web screen's link that means "enter".
class ScreenPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;
    // Set by showScreen to close the window.
    std::function<void()> entered;

  protected:
    // A clicked link whose address contains 进入 or "enter" (in any case) calls entered and is
    // blocked. Every other request passes only when it is a main-frame load of a local file that
    // is not a link click, so the screen file's own load goes through while other clicked links do
    // not.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main) override {
        const QString a = url.toString().trimmed();
        if (type == NavigationTypeLinkClicked &&
            (a.contains(QStringLiteral("进入")) ||
             a.contains(QStringLiteral("enter"), Qt::CaseInsensitive))) {
            if (entered) entered();
            return false;
        }
        // Only the screen's own file: no address outside.
        return main && url.isLocalFile() && type != NavigationTypeLinkClicked;
    }
};

class ScreenWindow : public QDialog {
  public:
    ScreenWindow(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {}
    bool clickable = false;

  protected:
    // Before the timer sets clickable, a click goes to QDialog without closing the window.
    void mousePressEvent(QMouseEvent* e) override {
        if (clickable) close();
        QDialog::mousePressEvent(e);
    }
};

}  // namespace

// Values 1..59 are kept and anything else becomes 3: 0 or 60 both give 3.
int closingSeconds(int stored) {
    return stored >= 1 && stored <= 59 ? stored : 3;
}

QWidget* showScreen(QWidget* parent, store::Screen which, const fs::path& file, ScreenTimes times,
                    bool preview) {
    auto* w = new ScreenWindow(parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(which == store::Screen::Opening ? QStringLiteral("openingScreen")
                                                     : QStringLiteral("closingScreen"));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    // Lowercased so that ".HTML" or ".GIF" take the same branch as the lowercase forms.
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    QSize natural(400, 300);
    if (ext == ".htm" || ext == ".html" || ext == ".swf") {
        auto* view = new QWebEngineView(w);
        auto* page = new ScreenPage(view);
        lockDownBookWeb(*page->settings(), false);
        page->entered = [w] { w->close(); };
        view->setPage(page);
        view->load(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        layout->addWidget(view);
        natural = QSize(640, 480);
    } else if (ext == ".txt") {
        auto* textView = new QTextBrowser(w);
        textView->setOpenExternalLinks(false);
        // A failed read shows an empty text instead of failing.
        textView->setPlainText(fromGbk(text::readWholeFile(file, 1 << 20).value_or("")));
        layout->addWidget(textView);
    } else {
        auto* label = new QLabel(w);
        label->setAlignment(Qt::AlignCenter);
        if (ext == ".gif") {
            auto* movie = new QMovie(QString::fromStdString(file.string()), QByteArray(), label);
            label->setMovie(movie);
            movie->start();
            natural = movie->frameRect().size();
        } else {
            const QPixmap picture(QString::fromStdString(file.string()));
            label->setPixmap(picture);
            natural = picture.size();
        }
        // The content is stretched to the window only when a width or height is given, otherwise
        // it keeps its natural size.
        label->setScaledContents(times.width > 0 || times.height > 0);
        layout->addWidget(label);
    }
    // Each side is chosen on its own: a width of 800 and a height of 0 with a 640x480 picture give
    // 800x480.
    const QSize size(times.width > 0 ? times.width : natural.width(),
                     times.height > 0 ? times.height : natural.height());
    // An invalid or empty size falls back to 400x300.
    w->resize(size.isValid() && !size.isEmpty() ? size : QSize(400, 300));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - w->rect().center());
    if (which == store::Screen::Opening) {
        // Opening screens become clickable and close after their own delays, each at least one
        // second: a stored 0 waits one second.
        QTimer::singleShot(std::max(times.clickableAfter, 1) * 1000, w, [w] {
            w->clickable = true;
            w->setCursor(Qt::PointingHandCursor);
        });
        QTimer::singleShot(std::max(times.closeAfter, 1) * 1000, w, &QWidget::close);
    } else {
        // Closing screens never become clickable and close after closingSeconds.
        QTimer::singleShot(closingSeconds(times.closeAfter) * 1000, w, &QWidget::close);
    }
    // The file taken out of the Book goes with the window.
    if (!preview && ext != ".htm" && ext != ".swf")
        QObject::connect(w, &QObject::destroyed, [file] {
            // The error_code form is used, so a failed removal throws nothing and is ignored.
            std::error_code ec;
            fs::remove(file, ec);
        });
    w->show();
    return w;
}

}  // namespace qz::app
