/*
 * A framed popup that shows an Annotation's plain text near the pointer. showBy sets the text,
 * sizes the frame around the label, asks annotationPanelPlace for a position relative to the
 * window, and moves there in screen coordinates; Qt::Popup makes the next click outside close it.
 */
#include "app/annotation_popup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "pages/annotations.h"

namespace qz::app {

AnnotationPopup::AnnotationPopup(QWidget* window)
    : QFrame(window, Qt::Popup), label_(new QLabel(this)) {
    setFrameShape(QFrame::Box);
    label_->setWordWrap(false);
    label_->setTextFormat(Qt::PlainText);  // a Book's text, never markup
    label_->move(6, 5);
}

QString AnnotationPopup::text() const {
    return label_->text();
}

void AnnotationPopup::showBy(const QString& text, const QPoint& pointer, const QWidget& window) {
    label_->setText(text);
    label_->adjustSize();
    // The label sits at (6, 5), so adding 13 and 11 leaves 7 and 6 pixels on the far sides.
    resize(label_->width() + 13, label_->height() + 11);
    // A window not yet on any screen falls back to the primary screen's height.
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect frame = window.frameGeometry();
    const auto place = pages::annotationPanelPlace({.pointerX = pointer.x(),
                                                    .pointerY = pointer.y(),
                                                    .screenHeight = screen->geometry().height(),
                                                    .windowLeft = frame.left(),
                                                    .windowTop = frame.top(),
                                                    .windowWidth = frame.width(),
                                                    .panelWidth = width(),
                                                    .panelHeight = height()});
    // The place is the window's; a popup stands on the screen.
    move(frame.topLeft() + QPoint(place.left, place.top));
    show();
    raise();
}

}  // namespace qz::app
