/*
 * Turns a local web page into one JPEG without a screen. An offscreen browser limited to one
 * folder loads the page; on the first finished load, script measures the document's full scroll
 * size, which is bounded and used as the single page of a margin-free PDF print. The PDF is
 * written to the scratch folder, drawn onto a white image by drawPdf, saved as JPEG and deleted. A
 * shared Run record lets only the first of success, failure or the watchdog end the run, delete
 * the view and call done.
 */
#include "app/viewer/web_page_picture.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

#include "app/viewer/web_page_view.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// CSS pixels are 1/96 inch; PDF points 1/72.
constexpr double kPointsPerPixel = 72.0 / 96.0;
constexpr int kJpegQuality = 90;

const char* const kDocumentSize =
    "(function(){var d=document.documentElement,b=document.body;"
    "return [Math.max(d?d.scrollWidth:0,b?b.scrollWidth:0),"
    "Math.max(d?d.scrollHeight:0,b?b.scrollHeight:0)];})()";

// Example: 2000x20000 becomes 2000x16384 by the side bound, then 2000x12000 by the pixel bound,
// since 24,000,000 / 2000 = 12000.
QSize boundedSize(int width, int height) {
    width = std::clamp(width, 1, kWebPictureMaxSide);
    height = std::clamp(height, 1, kWebPictureMaxSide);
    const long long most = kWebPictureMaxPixels / width;
    return {width, static_cast<int>(std::min<long long>(height, most))};
}

// The printed pages one under the other on white, cut at `size`.
bool drawPdf(const fs::path& pdf, QSize size, const fs::path& target) {
    QPdfDocument document;
    if (document.load(QString::fromStdString(pdf.string())) != QPdfDocument::Error::None ||
        document.pageCount() < 1)
        return false;
    // No alpha channel, as JPEG has none; a size too large to allocate yields a null image and
    // failure.
    QImage picture(size, QImage::Format_RGB888);
    if (picture.isNull()) return false;
    picture.fill(Qt::white);
    QPainter painter(&picture);
    int y = 0;
    for (int i = 0; i < document.pageCount() && y < size.height(); ++i) {
        const QSizeF points = document.pagePointSize(i);
        // Example: a 612x792 pt page is 816x1056 px; the height is cut to the rows still free in
        // the picture.
        const QSize pixels(qRound(points.width() / kPointsPerPixel),
                           std::min(qRound(points.height() / kPointsPerPixel), size.height() - y));
        if (pixels.isEmpty()) break;
        // Rendered at the page's full height so it is not squeezed; only its top `pixels` rows are
        // copied.
        const QImage page =
            document.render(i, QSize(pixels.width(), qRound(points.height() / kPointsPerPixel)));
        if (page.isNull()) return false;
        painter.drawImage(QPoint(0, y), page, QRect(QPoint(0, 0), pixels));
        y += pixels.height();
    }
    painter.end();
    return picture.save(QString::fromStdString(target.string()), "JPG", kJpegQuality);
}

}  // namespace

void renderWebPagePicture(const WebPictureRequest& request, QObject* context,
                          std::function<void(bool)> done) {
    // The hidden browser: never on screen, laid out at the given width.
    auto* view = new QWebEngineView;
    view->setAttribute(Qt::WA_DontShowOnScreen);
    auto* page = new WebPage(view);
    page->setReadableFolders({request.folder});
    view->setPage(page);
    // Only the width matters for layout; the 768 height is a start, as the script below measures
    // the real height.
    view->resize(std::clamp(request.width, 200, kWebPictureMaxSide), 768);
    // Shown so the page is laid out, while the attribute keeps the window off every screen.
    view->show();

    struct Run {
        bool ended = false;
        QSize size;
    };
    auto run = std::make_shared<Run>();
    QPointer<QObject> owner(context);
    auto finish = [run, view, owner, done](bool ok) {
        // Later callbacks, a late watchdog or a second call all stop here.
        if (run->ended) return;
        run->ended = true;
        view->deleteLater();
        // The QPointer is null once `context` is destroyed, so `done` is skipped then.
        if (owner) done(ok);
    };
    // Parented to the view, the timer goes when the view is deleted and cannot fire after a
    // finished run.
    auto* watchdog = new QTimer(view);
    watchdog->setSingleShot(true);
    QObject::connect(watchdog, &QTimer::timeout, view, [finish] { finish(false); });
    watchdog->start(request.timeoutMs);

    const fs::path pdf = request.scratch / "webpicture.pdf";
    const fs::path target = request.target;
    QObject::connect(page, &QWebEnginePage::loadFinished, view, [=](bool loaded) {
        // Once a size is set, further load signals are ignored so the page is printed only once.
        if (run->ended || !run->size.isEmpty()) return;  // a frame of the page, later
        if (!loaded) return finish(false);
        page->runJavaScript(
            QString::fromLatin1(kDocumentSize), QWebEngineScript::ApplicationWorld,
            [=](const QVariant& answer) {
                if (run->ended) return;
                const QVariantList wh = answer.toList();
                // Anything but a two-number answer ends the run as a failure.
                if (wh.size() != 2) return finish(false);
                run->size = boundedSize(wh[0].toInt(), wh[1].toInt());
                // Pixels become points: 1024 px wide gives a 768 pt wide page.
                const QPageSize pageSize(QSizeF(run->size.width() * kPointsPerPixel,
                                                run->size.height() * kPointsPerPixel),
                                         QPageSize::Point, QString(), QPageSize::ExactMatch);
                const QPageLayout layout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point, QMarginsF(0, 0, 0, 0));
                page->printToPdf(
                    [=](const QByteArray& bytes) {
                        if (run->ended) return;
                        QFile file(QString::fromStdString(pdf.string()));
                        // An empty result counts as a failed print, and a short write as a failure
                        // too.
                        const bool written = !bytes.isEmpty() && file.open(QIODevice::WriteOnly) &&
                                             file.write(bytes) == bytes.size();
                        file.close();
                        const bool ok = written && drawPdf(pdf, run->size, target);
                        // The scratch PDF is removed whether or not drawing succeeded.
                        QFile::remove(file.fileName());
                        finish(ok);
                    },
                    layout);
            });
    });
    // Returns at once; the rest runs in the callbacks on this thread.
    page->load(QUrl::fromLocalFile(QString::fromStdString(request.page.string())));
}

}  // namespace qz::app
