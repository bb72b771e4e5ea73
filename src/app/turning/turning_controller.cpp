/*
 * Adds the page-turning entries to a menu, builds the book window's TurningOptions from the open
 * Book and the program's settings, and opens a BookWindow, either as a preview over the editor or,
 * for a page-turning Book opened for reading in browse mode, as the program's own window while the
 * main window hides. It also makes page pictures for web Pages, one at a time through a chain of
 * callbacks: each Page is unpacked into a temporary folder, loaded in a hidden WebPage, printed to
 * PDF, rendered as one JPEG and stored with the Book. `window_` holds the open book window, and
 * opening a new one closes the old one.
 */
#include "app/turning/turning_controller.h"

#include <QBuffer>
#include <QFile>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include "app/bgr_colour.h"
#include "app/controllers/import_controller.h"
#include "app/controllers/tree_controller.h"
#include "app/directory_tree_view.h"
#include "app/gbk_text.h"
#include "app/main_window.h"
#include "app/models/directory_tree_model.h"
#include "app/qt_prompter.h"
#include "app/session/book_session.h"
#include "app/viewer/web_page_view.h"
#include "book/page_turning.h"
#include "book/reader_build.h"
#include "format/content_kind.h"
#include "settings/carried_settings.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOnlyPicturesAndText =
    "翻页只支持图片及文本格式!\r\n再添加些翻页的图片或文本，翻页不支持word格式，请转换成文本";

// Only web Pages that are not links (linkType 0) and have more than 10 bytes of content get a page
// picture.
bool webWithPage(const store::DirectoryRecord& r) {
    return r.istxt() == store::kind::kWeb && r.flen() > 10 && r.linkType() == 0;
}

// The pages of a printed web page, one under the other, within the
// picture size.
QImage pagePicture(const QString& pdf) {
    QPdfDocument doc;
    // An empty image, for a PDF that fails to load or has no pages, makes the caller store
    // nothing.
    if (doc.load(pdf) != QPdfDocument::Error::None || doc.pageCount() == 0) return {};
    constexpr int kWidth = 800;
    std::vector<QImage> pages;
    int height = 0;
    // Each page is rendered 800 pixels wide at its own proportions, and rendering stops once the
    // stack reaches 2 × kPictureSide (3200). For A4 (595×842 points) a page is 800×1132, and the
    // third page brings the height to 3396, so pages after the third are left out.
    for (int i = 0; i < doc.pageCount() && height < 2 * TurningController::kPictureSide; ++i) {
        const QSizeF points = doc.pagePointSize(i);
        const QSize size(kWidth, static_cast<int>(kWidth * points.height() / points.width()));
        pages.push_back(doc.render(i, size));
        height += size.height();
    }
    QImage out(kWidth, height, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    int y = 0;
    for (const QImage& page : pages) {
        p.drawImage(0, y, page);
        y += page.height();
    }
    p.end();
    const int side = TurningController::kPictureSide;
    // The result is fitted within 1600×1600 keeping its aspect, so 800×3396 becomes about
    // 377×1600.
    if (out.width() > side || out.height() > side)
        out = out.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return out;
}

}  // namespace

TurningController::TurningController(MainWindow& window) : QObject(&window), main_(window) {
    // Queued for one turn of the event loop.
    connect(&main_.session(), &BookSession::opened, this, [this] {
        // After the window has finished its own start.
        QTimer::singleShot(0, this, [this] { bookOpened(); });
    });
}

void TurningController::fillMenu(QMenu& menu) {
    menu.addAction(QStringLiteral("翻页预览"), this, [this] { preview(); });
    menu.addSeparator();
    auto* one = menu.addAction(QStringLiteral("生成当前目录网页翻页图片"), this,
                               [this] { (void)makePagePictures(false); });
    auto* all = menu.addAction(QStringLiteral("生成当前及子目录翻页图片"), this,
                               [this] { (void)makePagePictures(true); });
    // Page pictures are made by the author only.
    connect(&menu, &QMenu::aboutToShow, this, [this, one, all] {
        const bool author = !main_.book().readingMode();
        one->setEnabled(author);
        all->setEnabled(author);
    });
}

TurningOptions TurningController::options(bool reading) const {
    TurningOptions o;
    const auto& book = main_.book();
    const auto& own = main_.session().softwareSettings();
    // A Book locked for editing brings its own page-turning settings, its
    // colour and its pictures; the author previews with the program's.
    const bool locked = book.readingMode();
    o.turning = settings::TurningSettings::of(
        locked ? settings::readingSettings(own, book.settings()) : own);
    // A Book that never had a colour set (0) is shown in the reader's own.
    const std::uint32_t colour = book.header().editorColour();
    // A stored colour of 0 counts as unset.
    o.background = fromBgr(locked && colour != 0 ? colour : own.pageBackground());
    o.hideToolBar = locked && book.settings().bytes()[364] != 0;
    o.backgrounds = locked ? bookPictures() : main_.paths().settingsFolder / "qzdinid.files";
    if (reading) {
        // The reading place, per Book.
        o.resumeIni = main_.paths().errorLog.parent_path() / "qzinif.ini";
        const std::string& id = book.bookId();
        // The section is "pgb" plus the Book id without its last three characters. For example,
        // "ABC12345" gives "pgbABC12", and an id of three characters or fewer gives just "pgb".
        o.resumeSection = "pgb" + id.substr(0, id.size() > 3 ? id.size() - 3 : 0);
    }
    return o;
}

fs::path TurningController::bookPictures() const {
    auto& book = main_.book();
    // An empty path, when there is no side-folder-image section or no session folder, leaves the
    // window without text backgrounds.
    if (!book.layout().sideFolderImage.present() || book.session().folder().empty()) return {};
    // Taken out of the Book into this session's own folder.
    const fs::path target = book.session().folder() / "turning-pictures";
    std::error_code ec;
    // Pictures from an earlier unpack are removed first, so the search below finds only this
    // Book's pictures.
    fs::remove_all(target, ec);
    if (!book.unpackSection(book.layout().sideFolderImage, target)) return {};
    // Returns the folder of the first file at any depth whose stem is one of the three background
    // names. A directory error ends the walk with no result.
    for (auto it = fs::recursive_directory_iterator(target, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().stem() == "leftbkimg" || it->path().stem() == "rightbkimg" ||
            it->path().stem() == "allbkimg")
            return it->path().parent_path();
    return {};
}

BookWindow* TurningController::openWindow(bool reading) {
    // Only one book window exists at a time. The QPointer becomes null once the old window is
    // deleted.
    if (window_) window_->close();
    auto& book = main_.book();
    if (store::pageList(book.tree()).empty() ||
        store::countPageable(book.tree()) < store::kFewestPageable) {
        main_.prompter().message(kOnlyPicturesAndText);
        // The author is offered the batch import, to add pictures or texts.
        if (!reading && !book.readingMode()) main_.imports().openPanel();
        return nullptr;
    }
    // When reading, the window has no parent and stands alone; as a preview it is a child of the
    // main window.
    auto* w = new BookWindow(book, options(reading), reading ? nullptr : &main_);
    window_ = w;
    if (reading) {
        // The book window is the program's window: closing it ends it.
        connect(w, &BookWindow::closed, &main_, [this] { main_.close(); });
        main_.hide();
    } else {
        connect(w, &BookWindow::closed, &main_, [this] { main_.activateWindow(); });
    }
    if (!w->start()) {
        // `window_` keeps pointing here until the deferred deletion happens.
        w->deleteLater();
        return nullptr;
    }
    return w;
}

BookWindow* TurningController::preview() {
    if (!main_.session().mayStart()) return nullptr;
    return openWindow(false);
}

void TurningController::bookOpened() {
    const auto& book = main_.book();
    // The `!window_` check keeps a second opened signal from stacking a second reading window.
    if (book.readingMode() && book.openMode() == store::OpenMode::Browse &&
        book.header().pageTurning() && !window_)
        openWindow(true);
}

Outcome TurningController::makePagePictures(bool subtree) {
    auto& book = main_.book();
    const long current = book.tree().current();
    // Returns a false outcome, with nothing done, in reading mode or when no valid Directory is
    // current.
    if (book.readingMode() || current < 0 ||
        static_cast<std::size_t>(current) >= book.tree().main().size())
        return readyOutcome(false);
    std::vector<std::size_t> todo;
    const std::size_t first = static_cast<std::size_t>(current);
    // The range is [first, end): only the current Directory, or it and its whole subtree.
    const std::size_t end = subtree ? book.tree().main().subtreeEnd(first) : first + 1;
    for (std::size_t i = first; i < end; ++i)
        if (webWithPage(book.tree().main()[i].record)) todo.push_back(i);
    if (todo.empty()) {
        // A message is given only for the subtree case; the single-Directory case returns
        // silently.
        if (subtree) main_.prompter().message("网页已经生成过翻页图片");
        return readyOutcome(false);
    }
    if (!main_.session().mayStart()) return readyOutcome(false);
    OutcomePromise promise;
    // One web Page after another, as the hidden browser draws it: unpacked
    // with its side files, loaded, printed by the web engine and made one
    // picture, stored as its page picture.
    auto folder = std::make_shared<QTemporaryDir>(
        QString::fromStdString((main_.paths().workRoot / "turning-XXXXXX").string()));
    auto* page = new WebPage(this);
    // The step function holds only a weak pointer to itself, which avoids an ownership cycle. Each
    // step locks it into a local `next`, and the print handler captures that local, which keeps
    // the chain alive while the Page loads and prints. The last step captures nothing, so the
    // chain, the temporary folder and the captured data are freed.
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    // Each step holds the next while it waits; the last lets go of it.
    *next = [this, todo, promise, weak = std::weak_ptr(next), subtree, folder,
             page](std::size_t k) {
        auto next = weak.lock();
        // The end of the list resolves the promise with true, even when some Pages were skipped or
        // stored nothing.
        if (k >= todo.size()) {
            page->deleteLater();
            if (subtree) main_.prompter().message("成功生成翻页图片");
            main_.statusBar()->clearMessage();
            emit main_.session().modified();
            promise.set(true);
            return;
        }
        const std::size_t index = todo[k];
        const auto& node = main_.book().tree().main()[index];
        main_.statusBar()->showMessage(QStringLiteral(" 正在处理：") + fromGbk(node.name));
        // Each Page is unpacked into its own subfolder, named by its tree index.
        const fs::path into = fs::path(folder->path().toStdString()) / std::to_string(index);
        auto file = main_.book().unpackWebPage(node.record, into);
        if (!file) {
            (*next)(k + 1);
            return;
        }
        page->setReadableFolders({into});
        const QString pdf = QString::fromStdString((into / "tmpjpg.pdf").string());
        auto loaded = std::make_shared<QMetaObject::Connection>();
        *loaded = connect(page, &QWebEnginePage::loadFinished, this, [page, loaded, pdf](bool) {
            // Both handlers disconnect after their first signal. Without that, a later Page's load
            // or print would also run this Page's handlers.
            QObject::disconnect(*loaded);
            page->printToPdf(pdf, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                              QMarginsF(0, 0, 0, 0)));
        });
        auto printed = std::make_shared<QMetaObject::Connection>();
        *printed = connect(
            page, &QWebEnginePage::pdfPrintingFinished, this,
            [this, printed, pdf, index, k, next](const QString& done, bool ok) {
                // pdfPrintingFinished can report another file, so only this Page's PDF path is
                // taken.
                if (done != pdf) return;
                QObject::disconnect(*printed);
                // A failed print or render stores nothing, and the chain moves on to the next
                // Page.
                const QImage picture = ok ? pagePicture(pdf) : QImage();
                if (!picture.isNull()) {
                    QByteArray jpeg;
                    QBuffer out(&jpeg);
                    out.open(QIODevice::WriteOnly);
                    picture.save(&out, "JPEG", 85);
                    const auto* bytes = reinterpret_cast<const std::uint8_t*>(jpeg.constData());
                    (void)store::storePagePicture(main_.book(), index,
                                                  {bytes, static_cast<std::size_t>(jpeg.size())});
                }
                (*next)(k + 1);
            });
        // Loading starts only after both connections exist, so neither signal can be missed.
        page->load(QUrl::fromLocalFile(QString::fromStdString(file->string())));
    };
    (*next)(0);
    return promise.future();
}

}  // namespace qz::app
