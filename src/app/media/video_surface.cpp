/*
 * Turns each valid frame the sink delivers into an image kept until the next frame or clear(),
 * counts it, and paints it centred on a black widget, scaled to fit without distortion.
 */
#include "app/media/video_surface.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace qz::app {

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent), sink_(new QVideoSink(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(32, 24);
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        // Invalid frames are skipped, so the last picture stays on screen; the frame is copied to
        // a QImage at once, so painting never touches the video frame.
        if (!frame.isValid()) return;
        frame_ = frame.toImage();
        ++frames_;
        update();
        emit frameShown();
    });
}

void VideoSurface::clear() {
    frame_ = QImage();
    frames_ = 0;
    update();
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (frame_.isNull()) return;
    // Scaled to fit, keeping its shape, in the middle.
    const QSize size = frame_.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect at(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(at, frame_);
}

}  // namespace qz::app
