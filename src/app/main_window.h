// The main window: owns the open Book and hands each feature to its own
// controller.
#pragma once

#include <QMainWindow>

namespace qz::app {

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace qz::app
