// Draws the frames of the clip playing: a plain widget fed by a video sink,
// so video shows on any window system (the offscreen one included).
#pragma once

#include <QImage>
#include <QWidget>

class QVideoSink;

namespace qz::app {

class VideoSurface : public QWidget {
    Q_OBJECT
  public:
    explicit VideoSurface(QWidget* parent = nullptr);

    QVideoSink* sink() const { return sink_; }
    // Frames drawn since the last clear.
    qint64 framesShown() const { return frames_; }
    void clear();

  signals:
    void frameShown();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVideoSink* sink_;
    QImage frame_;
    qint64 frames_ = 0;
};

}  // namespace qz::app
