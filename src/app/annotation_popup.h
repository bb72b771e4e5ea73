// The Annotation panel: the text of an Annotation link in a small framed
// panel by the pointer, closed by the next click anywhere.
#pragma once

#include <QFrame>

class QLabel;

namespace qz::app {

class AnnotationPopup : public QFrame {
    Q_OBJECT
  public:
    explicit AnnotationPopup(QWidget* window);
    // Shows `text` by `pointer` (screen coordinates) over `window`.
    void showBy(const QString& text, const QPoint& pointer, const QWidget& window);
    QString text() const;

  private:
    QLabel* label_;
};

}  // namespace qz::app
