// Keys and clicks held back while the window waits for an answer it cannot
// have at once, and given to their widgets, in order, once it arrived:
// nothing typed meanwhile lands in a page that is being read, and nothing
// typed is lost.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QEvent;

namespace qz::app {

class InputHold : public QObject {
  public:
    // Holds input from now on, for the whole application.
    InputHold();
    // Gives back what was held.
    ~InputHold() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Held {
        QPointer<QObject> to;
        std::unique_ptr<QEvent> event;
    };
    std::vector<Held> held_;
};

}  // namespace qz::app
