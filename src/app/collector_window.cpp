#include "app/collector_window.h"

#include <QApplication>
#include <QCloseEvent>

namespace qz::app {

CollectorWindow::CollectorWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("qzdoc"));
    resize(120, 80);
}

void CollectorWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    QApplication::quit();
}

}  // namespace qz::app
