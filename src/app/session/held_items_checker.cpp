#include "app/session/held_items_checker.h"

#include <QPointer>

#include "app/session/book_session.h"
#include "book/held_items_check.h"
#include "platform/thread_priority.h"

namespace qz::app {

namespace {
constexpr int kDelayMs = 2000;
}

HeldItemsChecker::HeldItemsChecker(BookSession& session) : QObject(&session), session_(session) {
    delay_.setSingleShot(true);
    delay_.setInterval(kDelayMs);
    connect(&delay_, &QTimer::timeout, this, &HeldItemsChecker::begin);
    connect(&session, &BookSession::opened, this, &HeldItemsChecker::restart);
    connect(&session, &BookSession::closed, this, &HeldItemsChecker::stop);
}

HeldItemsChecker::~HeldItemsChecker() {
    stop();
}

void HeldItemsChecker::restart() {
    stop();
    delay_.start();
}

void HeldItemsChecker::stop() {
    delay_.stop();
    if (stop_) stop_->store(true);
    if (worker_.joinable()) worker_.join();
    stop_.reset();
}

void HeldItemsChecker::begin() {
    stop();
    passed_ = false;
    auto held = std::make_shared<store::HeldItems>(store::heldItems(session_.book()));
    if (!held->reader || !held->reader->file().isOpen()) return;
    stop_ = std::make_shared<std::atomic<bool>>(false);
    QPointer<HeldItemsChecker> self(this);
    worker_ = std::jthread([self, held, stopFlag = stop_] {
        (void)platform::lowerCurrentThreadPriority();
        const bool ok = store::verifyHeldItems(*held, *stopFlag);
        if (stopFlag->load()) return;
        // Back on the window's thread: the Book may hold another file by then,
        // which noteHeldItemsVerified tells by the file itself.
        QMetaObject::invokeMethod(
            self.data(),
            [self, held, ok] {
                if (!self) return;
                if (ok) self->session_.book().noteHeldItemsVerified(*held->reader);
                self->passed_ = ok;
                emit self->finished(ok);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace qz::app
