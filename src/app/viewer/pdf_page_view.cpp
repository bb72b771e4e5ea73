#include "app/viewer/pdf_page_view.h"

#include <QPainter>
#include <QPdfPageNavigator>
#include <algorithm>
#include <cmath>

#include "app/gbk_text.h"

namespace qz::app {

namespace {
constexpr double kOriginalZoom = 1.53;  // "702.原大小显示"
}

void WatermarkPdfView::paintEvent(QPaintEvent* event) {
    QPdfView::paintEvent(event);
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
    const int step = QFontMetrics(font).height() * 5;
    const int reach = area.width() + area.height();
    for (int y = -reach; y < reach; y += step)
        p.drawText(QRect(-reach, y, 2 * reach, step), Qt::AlignCenter, watermark);
}

PdfPageView::PdfPageView(QWidget* parent)
    : box_(new QSplitter(parent)),
      outline_(new QTreeView(box_)),
      view_(new WatermarkPdfView(box_)) {
    view_->setDocument(&document_);
    bookmarks_.setDocument(&document_);
    outline_->setModel(&bookmarks_);
    outline_->setHeaderHidden(true);
    outline_->hide();
    box_->setStretchFactor(1, 4);
    // A chosen heading shows its page.
    QObject::connect(outline_, &QTreeView::activated, view_, [this](const QModelIndex& i) {
        const int page = i.data(static_cast<int>(QPdfBookmarkModel::Role::Page)).toInt();
        view_->pageNavigator()->jump(page, {}, view_->zoomFactor());
    });
}

bool PdfPageView::show(const ShownPage& page, QString& why) {
    document_.close();
    const auto& r = page.record;
    document_.setPassword(fromGbk(r.pdfPassword()));
    auto error = document_.load(QString::fromStdString(page.file.string()));
    if (error == QPdfDocument::Error::IncorrectPassword && askPassword) {
        const QString typed = askPassword();
        if (!typed.isEmpty()) {
            document_.setPassword(typed);
            error = document_.load(QString::fromStdString(page.file.string()));
        }
    }
    if (error != QPdfDocument::Error::None) {
        why = error == QPdfDocument::Error::IncorrectPassword
                  ? QStringLiteral("PDF文件的密码不正确，不能打开!")
                  : QStringLiteral("PDF文件不能打开!");
        return false;
    }
    // "712.单页显示" and "713.翻页显示" show a page at a time.
    const bool onePage = r.pdfLayout() == 1 || r.pdfLayout() == 3;
    view_->setPageMode(onePage ? QPdfView::PageMode::SinglePage : QPdfView::PageMode::MultiPage);
    // "721.打开时显示目录": the outline, when the file has one.
    outline_->setVisible(r.pdfOutline() == 1 && bookmarks_.rowCount() > 0);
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
    const int from = currentPage();
    // The page shown is searched again only when going on from another.
    for (int step = 1; step <= count; ++step) {
        const int page = ((backward ? from - step : from + step) % count + count) % count;
        if (document_.getAllText(page).text().contains(text, Qt::CaseInsensitive)) {
            view_->pageNavigator()->jump(page, {}, view_->zoomFactor());
            return true;
        }
    }
    return false;
}

bool PdfPageView::zoom(int steps) {
    if (document_.pageCount() == 0) return false;
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    view_->setZoomFactor(std::clamp(view_->zoomFactor() * std::pow(1.25, steps), 0.1, 10.0));
    return true;
}

bool PdfPageView::print(QPrinter& printer) {
    const int count = document_.pageCount();
    if (count == 0) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    for (int page = 0; page < count; ++page) {
        if (page > 0) printer.newPage();
        const QRect area = painter.viewport();
        const QSize size =
            document_.pagePointSize(page).toSize().scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(area.topLeft(), size), document_.render(page, size));
    }
    return painter.end();
}

}  // namespace qz::app
