/*
 * Shows picture files in a label inside a scroll area, with a bar of four turning buttons for
 * files holding several images. show() clears everything, counts the file's images and turns to
 * the first; turnTo() reads the chosen image afresh from the file, updates the bar and calls
 * place(). place() always scales from the stored image_, either by the zoom factor scale_ or, when
 * scale_ is 0, by the fit mode. zoom() sets scale_ and setFit() resets it to 0, and the resize
 * filter below re-places a fitted picture as the area changes size.
 */
#include "app/viewer/picture_page_view.h"

#include <QEvent>
#include <functional>

#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qz::app {

namespace {
// Calls `resized` after each resize of the widget it watches.
class ResizeFollower : public QObject {
  public:
    ResizeFollower(QObject* parent, std::function<void()> resized)
        : QObject(parent), resized_(std::move(resized)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Returning false lets the viewport still receive and handle its own resize.
        if (e->type() == QEvent::Resize) resized_();
        return false;
    }

  private:
    std::function<void()> resized_;
};
}  // namespace

PicturePageView::PicturePageView(QWidget* parent)
    : box_(new QWidget(parent)),
      bar_(new QWidget(box_)),
      first_(new QToolButton(bar_)),
      previous_(new QToolButton(bar_)),
      next_(new QToolButton(bar_)),
      last_(new QToolButton(bar_)),
      where_(new QLabel(bar_)),
      area_(new QScrollArea(box_)),
      label_(new QLabel) {
    first_->setText(QStringLiteral("首页"));
    previous_->setText(QStringLiteral("上页"));
    next_->setText(QStringLiteral("下页"));
    last_->setText(QStringLiteral("末页"));
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->addWidget(first_);
    barLayout->addWidget(previous_);
    barLayout->addWidget(where_);
    barLayout->addWidget(next_);
    barLayout->addWidget(last_);
    barLayout->addStretch();
    bar_->hide();
    // Out-of-range targets are rejected by turnTo, so a stray click on a disabled edge changes
    // nothing.
    QObject::connect(previous_, &QToolButton::clicked, box_, [this] { turnTo(page_ - 1); });
    QObject::connect(next_, &QToolButton::clicked, box_, [this] { turnTo(page_ + 1); });
    QObject::connect(first_, &QToolButton::clicked, box_, [this] { turnTo(0); });
    QObject::connect(last_, &QToolButton::clicked, box_, [this] { turnTo(pages_ - 1); });

    // A picture fitted to a side follows the area's size.
    area_->viewport()->installEventFilter(new ResizeFollower(box_, [this] {
        // Zoomed pictures and the Normal fit keep their pixmap on resize; only a fit to the whole
        // area or to one side is recomputed.
        if (scale_ == 0 && fit_ != store::PictureFit::Normal && !image_.isNull()) place();
    }));
    label_->setAlignment(Qt::AlignCenter);
    area_->setWidget(label_);
    area_->setWidgetResizable(true);
    area_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(box_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(area_);
}

void PicturePageView::clear() {
    image_ = QImage();
    label_->clear();
    path_.clear();
    // With zero pages, turnTo refuses every page until the next show.
    pages_ = page_ = 0;
    scale_ = 0;
    bar_->hide();
}

bool PicturePageView::show(const ShownPage& page, QString& why) {
    clear();
    path_ = QString::fromStdString(page.file.string());
    QImageReader reader(path_);
    // imageCount() can report 0 or less when the count is unknown, so a file always counts as at
    // least one page.
    pages_ = std::max(1, reader.imageCount());
    if (!turnTo(0)) {
        // The error text comes from a new reader on the same path, since turnTo's reader is gone
        // by now.
        why = QStringLiteral("图片不能显示：") + QImageReader(path_).errorString();
        clear();
        return false;
    }
    bar_->setVisible(pages_ > 1);
    return true;
}

bool PicturePageView::turnTo(int n) {
    if (path_.isEmpty() || n < 0 || n >= pages_) return false;
    QImageReader reader(path_);
    // Applies the file's orientation metadata, so a rotated photo is shown upright.
    reader.setAutoTransform(true);
    // Image 0 is read without a jump, which also covers formats that cannot jump.
    if (n > 0 && !reader.jumpToImage(n)) return false;
    QImage image = reader.read();
    // On a failed read, image_, page_ and the bar keep the previous page.
    if (image.isNull()) return false;
    image_ = std::move(image);
    page_ = n;
    // Pages count from 1 for the user: n = 2 of 5 reads "3/5".
    where_->setText(QStringLiteral("%1/%2").arg(n + 1).arg(pages_));
    first_->setEnabled(n > 0);
    previous_->setEnabled(n > 0);
    next_->setEnabled(n + 1 < pages_);
    last_->setEnabled(n + 1 < pages_);
    place();
    return true;
}

// Each call scales from image_ itself, so repeated resizes or zooms never compound the loss from
// earlier scaling.
void PicturePageView::place() {
    QPixmap pixmap = QPixmap::fromImage(image_);
    const QSize room = area_->viewport()->size();
    using store::PictureFit;
    if (scale_ > 0) {
        pixmap =
            pixmap.scaled(pixmap.size() * scale_, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else if (room.isValid() && !room.isEmpty() && fit_ != PictureFit::Normal) {
        // Whole keeps the picture within both sides; Height and Width fill one side and let the
        // other overflow into scrolling.
        if (fit_ == PictureFit::Whole)
            pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        else if (fit_ == PictureFit::Height)
            pixmap = pixmap.scaledToHeight(room.height(), Qt::SmoothTransformation);
        else
            pixmap = pixmap.scaledToWidth(room.width(), Qt::SmoothTransformation);
    } else if (room.isValid() &&
               (pixmap.width() > room.width() || pixmap.height() > room.height())) {
        // Larger than the area: scaled down to fit, keeping its proportions.
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    label_->setPixmap(pixmap);
}

void PicturePageView::setFit(store::PictureFit fit) {
    if (fit == fit_) return;
    fit_ = fit;
    // Choosing a fit drops any zoom, so the new fit takes effect at once.
    scale_ = 0;
    if (!image_.isNull()) place();
}

bool PicturePageView::zoom(int steps) {
    if (image_.isNull()) return false;
    // From the size shown, a quarter larger or smaller per step.
    const double shown = label_->pixmap().isNull()
                             ? 1.0
                             : static_cast<double>(label_->pixmap().width()) / image_.width();
    // Example: a 1000 px wide image shown 500 px wide gives 0.5; one step makes 0.625, two steps
    // back make 0.32; the result stays between 0.05 and 20.
    scale_ = std::clamp(shown * std::pow(1.25, steps), 0.05, 20.0);
    place();
    return true;
}

bool PicturePageView::print(QPrinter& printer) {
    if (image_.isNull()) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRect page = painter.viewport();
    // The image fills the printable area keeping its proportions, also enlarged: 1000x500 on an
    // 800x1100 viewport prints 800x400 at the top left.
    const QSize size = image_.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(page.topLeft(), size), image_);
    // The result of end() reports whether the printer accepted the page.
    return painter.end();
}

}  // namespace qz::app
