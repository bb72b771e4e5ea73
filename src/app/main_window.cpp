#include "app/main_window.h"

namespace qz::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("qzdoc"));
    resize(1024, 720);
}

}  // namespace qz::app
