#include "app/session/input_hold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace qz::app {

namespace {

bool isUserInput(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
    }
}

}  // namespace

InputHold::InputHold() {
    QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold() {
    QCoreApplication::instance()->removeEventFilter(this);
    // Posted, not sent: they arrive after whatever the answer set going.
    for (auto& h : held_)
        if (h.to) QCoreApplication::postEvent(h.to, h.event.release());
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
    // A shortcut waits with its key: the key is taken now so that no
    // shortcut fires, and given back as a plain key.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (!isUserInput(event->type()) || event->spontaneous() == false) return false;
    held_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    return true;
}

}  // namespace qz::app
