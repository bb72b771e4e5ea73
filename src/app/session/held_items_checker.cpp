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
    // Only a Book that may be saved gains from it: reading mode (a Reader
    // build) and read-only openings never save.
    const store::OpenBook& book = session_.book();
    if (book.readingMode() || book.context().readOnly) return;
    auto held = std::make_shared<store::HeldItems>(store::heldItems(book));
    if (!held->reader || !held->reader->file().isOpen()) return;
    stop_ = std::make_shared<std::atomic<bool>>(false);
    QPointer<HeldItemsChecker> self(this);
    worker_ = std::jthread([self, held, stopFlag = stop_] {
        (void)platform::lowerCurrentThreadPriority();
        if (!store::verifyHeldItems(*held, *stopFlag)) return;
        // Back on the window's thread: the Book may hold another file by then,
        // which noteHeldItemsVerified tells by the file itself.
        QMetaObject::invokeMethod(
            self.data(),
            [self, held] {
                if (self) self->session_.book().noteHeldItemsVerified(*held->reader);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace qz::app
