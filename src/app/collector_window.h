// The floating collector window. Created first and hidden; the program
// ends when it closes. Its own features come later.
#pragma once

#include <QWidget>

namespace qz::app {

class CollectorWindow : public QWidget {
    Q_OBJECT
  public:
    explicit CollectorWindow(QWidget* parent = nullptr);

  protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace qz::app
