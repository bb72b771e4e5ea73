#include "app/viewer/picture_page_view.h"

#include <QImageReader>

namespace qz::app {

PicturePageView::PicturePageView(QWidget* parent)
    : area_(new QScrollArea(parent)), label_(new QLabel) {
    label_->setAlignment(Qt::AlignCenter);
    area_->setWidget(label_);
    area_->setWidgetResizable(true);
    area_->setAlignment(Qt::AlignCenter);
}

void PicturePageView::clear() {
    movie_.reset();
    image_ = QImage();
    label_->clear();
}

bool PicturePageView::show(const ShownPage& page, QString& why) {
    clear();
    const QString path = QString::fromStdString(page.file.string());
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (reader.supportsAnimation() && reader.imageCount() > 1) {
        movie_ = std::make_unique<QMovie>(path);
        label_->setMovie(movie_.get());
        movie_->start();
        image_ = movie_->currentImage();
        return true;
    }
    image_ = reader.read();  // the first page of a multi-page TIFF
    if (image_.isNull()) {
        why = QStringLiteral("图片不能显示：") + reader.errorString();
        return false;
    }
    // Larger than the area: scaled down to fit, keeping its proportions.
    QPixmap pixmap = QPixmap::fromImage(image_);
    const QSize room = area_->viewport()->size();
    if (room.isValid() && (pixmap.width() > room.width() || pixmap.height() > room.height()))
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label_->setPixmap(pixmap);
    return true;
}

}  // namespace qz::app
