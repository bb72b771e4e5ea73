// "--check-start": start as usual, and once the first Page is on screen
// (or 30 seconds passed) print what was opened and end. It shows that an
// installation or a portable copy works: the libraries load, the Book
// inside a Reader build is found and its Page shows.
#pragma once

#include <QObject>

namespace qz::app {

class MainWindow;

class StartCheck : public QObject {
    Q_OBJECT
  public:
    // Listens from before the start-up, which may show the first Page.
    explicit StartCheck(MainWindow& window);
    // After the start-up: reports and ends the program once there is
    // something to say (0 when a Page was shown, 1 otherwise).
    void finishWhenShown();

  private:
    void finish();

    MainWindow& w_;
    long shown_ = -1;
    bool waiting_ = false;
    bool done_ = false;
};

}  // namespace qz::app
