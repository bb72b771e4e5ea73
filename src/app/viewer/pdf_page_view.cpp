/*
 * The PDF surface: a QPdfView subclass paints a translucent highlight over the current search hit
 * and a slanted, tiled watermark, and it works out for itself where each page lies, because the
 * base view does not expose its layout. PdfPageView puts that view and an outline tree in a
 * splitter, all sharing one document. show() closes the last document and loads the Page's file,
 * retrying once with a typed password if needed, then takes its page mode, outline and zoom from
 * the record. find() walks the search model's hits page by page and keeps the last one in found_.
 * reveal() then keeps that hit in view through resizes until the user scrolls.
 */
#include "app/viewer/pdf_page_view.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfPageNavigator>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/gbk_text.h"

namespace qz::app {

namespace {
constexpr double kOriginalZoom = 1.53;  // "702.原大小显示"
}

// The highlight and the watermark are painted on the viewport after the base view has drawn its
// pages, so both lie above the page images. The highlight is drawn even when there is no
// watermark.
void WatermarkPdfView::paintEvent(QPaintEvent* event) {
    QPdfView::paintEvent(event);
    if (const QRect mark = markRect(); !mark.isEmpty()) {
        // As a selection looks: the text shows through.
        QPainter p(viewport());
        QColor c = palette().color(QPalette::Highlight);
        c.setAlpha(110);
        p.fillRect(mark, c);
    }
    if (watermark.isEmpty() || !document() || document()->pageCount() == 0) return;
    // Faint slanted lines over the whole view: they stay where they are
    // while the pages scroll under them.
    QPainter p(viewport());
    QFont font = p.font();
    font.setPointSize(28);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(128, 128, 128, 48));
    const QRect area = viewport()->rect();
    p.translate(area.center());
    p.rotate(-30);
    // Rows are five text heights apart. reach (width plus height) is more than the half-diagonal,
    // so rows from -reach to reach still cover every corner after the rotation. For an 800x600
    // view, reach is 1400.
    const int step = QFontMetrics(font).height() * 5;
    const int reach = area.width() + area.height();
    for (int y = -reach; y < reach; y += step)
        p.drawText(QRect(-reach, y, 2 * reach, step), Qt::AlignCenter, watermark);
}

// Returns an empty rect for a page that is not laid out: a bad index, a document that is not
// Ready, or, in single-page mode, any page except the current one.
QRect WatermarkPdfView::pageRect(int page) const {
    // The view keeps its layout to itself: this is the same reckoning
    // (pixels per point from the screen, the margins, the spacing, pages
    // centred), moved by the scroll bars.
    const QPdfDocument* doc = document();
    if (!doc || doc->status() != QPdfDocument::Status::Ready || page < 0 ||
        page >= doc->pageCount())
        return {};
    const bool multi = pageMode() == PageMode::MultiPage;
    const int first = multi ? 0 : pageNavigator()->currentPage();
    const int end = multi ? doc->pageCount() : first + 1;
    if (page < first || page >= end) return {};
    const qreal resolution = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
    const QMargins margins = documentMargins();
    const QSize area = viewport()->size();
    // Custom zoom scales the point size directly, and FitToWidth scales it to the viewport width
    // less the side margins. Any other mode fits the whole page in the area. Example: 612x792 pt
    // at 96 dpi is 816x1056 px; with a 1000 px viewport and 6 px margins, FitToWidth scales by
    // 988/816.
    auto sizeOf = [&](int p) {
        const QSizeF points = doc->pagePointSize(p);
        if (zoomMode() == ZoomMode::Custom) return (points * resolution * zoomFactor()).toSize();
        QSize size = (points * resolution).toSize();
        if (zoomMode() == ZoomMode::FitToWidth) {
            if (size.width() > 0)
                size *= qreal(area.width() - margins.left() - margins.right()) / size.width();
            return size;
        }
        return size.scaled(area - QSize(margins.left() + margins.right(), pageSpacing()),
                           Qt::KeepAspectRatio);
    };
    int widest = 0;
    int y = margins.top();
    // The widest page sets the centring width. The heights and spacing of the pages above `page`
    // give its top.
    for (int p = first; p < end; ++p) {
        const QSize size = sizeOf(p);
        widest = std::max(widest, size.width());
        if (p < page) y += size.height() + pageSpacing();
    }
    widest += margins.left() + margins.right();
    const QSize size = sizeOf(page);
    // The page is centred in the wider of the content and the viewport, then shifted by the scroll
    // values into viewport coordinates.
    const int x = (std::max(widest, area.width()) - size.width()) / 2;
    return QRect(QPoint(x - horizontalScrollBar()->value(), y - verticalScrollBar()->value()),
                 size);
}

QRect WatermarkPdfView::markRect() const {
    if (!marked_.isValid() || !document()) return {};
    const QRect page = pageRect(marked_.page());
    const QSizeF points = document()->pagePointSize(marked_.page());
    if (page.isEmpty() || points.isEmpty()) return {};
    // A single scale from the widths is enough because the page sizes keep their aspect ratio. The
    // hit's rectangles, given in points, are joined into one and grown by a pixel on each side.
    const qreal scale = page.width() / points.width();
    QRectF all;
    for (const QRectF& r : marked_.rectangles()) all |= r;
    return QRectF(page.topLeft() + all.topLeft() * scale, all.size() * scale)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

void WatermarkPdfView::reveal(const QPdfLink& hit) {
    marked_ = hit;
    // Setting following_ makes later resizes scroll back to the hit.
    following_ = true;
    scrollToMark();
    viewport()->update();
}

void WatermarkPdfView::unmark() {
    marked_ = {};
    following_ = false;
    viewport()->update();
}

void WatermarkPdfView::scrollToMark() {
    if (!marked_.isValid()) return;
    // Our own scroll-bar changes happen while scrolling_ is set, so scrollContentsBy does not
    // mistake them for the user's and drop following_.
    scrolling_ = true;
    // In single-page mode the hit's page must be made current first; otherwise pageRect is empty
    // and nothing scrolls.
    if (pageMode() == PageMode::SinglePage && pageNavigator()->currentPage() != marked_.page())
        pageNavigator()->jump(marked_.page(), {}, zoomFactor());
    const QRect at = markRect();
    if (!at.isEmpty()) {
        // A third of the way down, where the eye looks first.
        QScrollBar* down = verticalScrollBar();
        down->setValue(down->value() + at.top() - viewport()->height() / 3);
        QScrollBar* across = horizontalScrollBar();
        // It scrolls sideways only when the mark sticks out of the viewport, and then puts the
        // mark a quarter of the way in from the left.
        if (at.left() < 0 || at.right() > viewport()->width())
            across->setValue(across->value() + at.left() - viewport()->width() / 4);
    }
    scrolling_ = false;
}

void WatermarkPdfView::resizeEvent(QResizeEvent* event) {
    scrolling_ = true;  // the view keeps its scroll bars in range meanwhile
    QPdfView::resizeEvent(event);
    scrolling_ = false;
    if (following_) scrollToMark();
}

void WatermarkPdfView::scrollContentsBy(int dx, int dy) {
    QPdfView::scrollContentsBy(dx, dy);
    if (!scrolling_) following_ = false;  // the user scrolled: the view stays
}

PdfPageView::PdfPageView(QWidget* parent)
    : box_(new QSplitter(parent)),
      outline_(new QTreeView(box_)),
      view_(new WatermarkPdfView(box_)) {
    view_->setDocument(&document_);
    bookmarks_.setDocument(&document_);
    search_.setDocument(&document_);
    outline_->setModel(&bookmarks_);
    outline_->setHeaderHidden(true);
    outline_->hide();
    box_->setStretchFactor(1, 4);
    // A chosen heading shows its page.
    QObject::connect(outline_, &QTreeView::activated, view_, [this](const QModelIndex& i) {
        // The bookmark's Page role gives the page index, and the jump keeps the current zoom.
        const int page = i.data(static_cast<int>(QPdfBookmarkModel::Role::Page)).toInt();
        view_->pageNavigator()->jump(page, {}, view_->zoomFactor());
    });
}

bool PdfPageView::show(const ShownPage& page, QString& why) {
    view_->unmark();
    found_ = {-1, -1};
    search_.setDocument(nullptr);  // no hits of the last document
    document_.close();
    const auto& r = page.record;
    document_.setPassword(fromGbk(r.pdfPassword()));
    auto error = document_.load(QString::fromStdString(page.file.string()));
    // There is only one retry. An empty answer counts as a cancel, so the error stays
    // IncorrectPassword.
    if (error == QPdfDocument::Error::IncorrectPassword && askPassword) {
        const QString typed = askPassword();
        if (!typed.isEmpty()) {
            document_.setPassword(typed);
            error = document_.load(QString::fromStdString(page.file.string()));
        }
    }
    // This is also true when the user cancelled the password prompt.
    passwordRefused_ = error == QPdfDocument::Error::IncorrectPassword;
    if (error != QPdfDocument::Error::None) {
        why = error == QPdfDocument::Error::IncorrectPassword
                  ? QStringLiteral("PDF文件的密码不正确，不能打开!")
                  : QStringLiteral("PDF文件不能打开!");
        return false;
    }
    // Search is attached again only after a successful load, so after a failure it stays detached.
    search_.setDocument(&document_);
    // "712.单页显示" and "713.翻页显示" show a page at a time.
    const bool onePage = r.pdfLayout() == 1 || r.pdfLayout() == 3;
    view_->setPageMode(onePage ? QPdfView::PageMode::SinglePage : QPdfView::PageMode::MultiPage);
    // "721.打开时显示目录": the outline, when the file has one.
    outline_->setVisible(r.pdfOutline() == 1 && bookmarks_.rowCount() > 0);
    // A pdfZoom of 1 gives the fixed factor; any other value fits to width.
    if (r.pdfZoom() == 1) {
        view_->setZoomMode(QPdfView::ZoomMode::Custom);
        view_->setZoomFactor(kOriginalZoom);
    } else {
        view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    }
    return true;
}

int PdfPageView::currentPage() const {
    return view_->pageNavigator()->currentPage();
}

bool PdfPageView::find(const QString& text, bool backward) {
    const int count = document_.pageCount();
    if (text.isEmpty() || count == 0) return false;
    if (search_.searchString() != text) {
        search_.setSearchString(text);
        found_ = {-1, -1};
    }
    // From the hit found last; a new text from the page shown, its own
    // hits included.
    int page = found_.first >= 0 ? found_.first : currentPage();
    // found_ is (page, hit index), and (-1, -1) means no hit yet. An index of -2 means the page's
    // last hit. With no earlier hit, a backward search starts at the current page's last hit.
    // After hit (3, 2), a forward search tries (3, 3).
    int index = found_.first >= 0 ? found_.second + (backward ? -1 : 1) : (backward ? -2 : 0);
    // Every page once, and the first one again for what lies behind the
    // place it started from.
    for (int step = 0; step <= count; ++step) {
        const QList<QPdfLink> hits = search_.resultsOnPage(page);
        if (index == -2) index = static_cast<int>(hits.size()) - 1;  // from the page's end
        if (index >= 0 && index < hits.size()) {
            found_ = {page, index};
            view_->reveal(hits[index]);
            return true;
        }
        // The double modulo keeps the result from going negative: going back from page 0 of 5
        // gives (-1 % 5 + 5) % 5 = 4.
        page = ((backward ? page - 1 : page + 1) % count + count) % count;
        index = backward ? -2 : 0;
    }
    return false;
}

bool PdfPageView::findFirst(const QString& text) {
    if (document_.pageCount() == 0) return false;
    search_.setSearchString(text);
    // The string is set before find() so it does not reset found_. Forward from (0, -1) tries
    // index 0 of page 0, whatever page is shown.
    found_ = {0, -1};  // before the first hit of the first page
    return find(text, false);
}

bool PdfPageView::zoom(int steps) {
    if (document_.pageCount() == 0) return false;
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    // Each step multiplies by 1.25, so two steps from 1.0 give 1.5625, kept within 0.1 to 10.
    // Switching to Custom ends fit-to-width.
    view_->setZoomFactor(std::clamp(view_->zoomFactor() * std::pow(1.25, steps), 0.1, 10.0));
    return true;
}

bool PdfPageView::print(QPrinter& printer) {
    const int count = document_.pageCount();
    if (count == 0) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    for (int page = 0; page < count; ++page) {
        // Each page after the first starts a new sheet. It is rendered as an image, fitted to the
        // printer viewport keeping its aspect ratio, and drawn at the top left.
        if (page > 0) printer.newPage();
        const QRect area = painter.viewport();
        const QSize size =
            document_.pagePointSize(page).toSize().scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(area.topLeft(), size), document_.render(page, size));
    }
    // A failure to finish the print job is reported through end().
    return painter.end();
}

}  // namespace qz::app
