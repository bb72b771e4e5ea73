#include "app/session/book_session.h"

#include <QPointer>

#include "app/session/held_items_checker.h"
#include "tree/properties.h"

namespace qz::app {

BookSession::BookSession(store::BookContext context, const std::filesystem::path& rememberedFile,
                         AppPaths paths, QObject* parent)
    : QObject(parent), prompter_(context.prompter), paths_(std::move(paths)) {
    remembered_ = std::make_unique<store::RememberedPasswords>(rememberedFile);
    context.remembered = remembered_.get();
    book_ = std::make_unique<store::OpenBook>(std::move(context));
    heldCheck_ = new HeldItemsChecker(*this);
}

BookSession::~BookSession() {
    // A job still running reads the Book: it is stopped before the Book goes.
    shutDown();
    heldCheck_->stop();
}

void BookSession::shutDown() {
    queued_.clear();
    done_ = nullptr;
    if (!job_) return;
    job_->cancel();
    job_.reset();  // joins its worker
    emit busyChanged(false);
}

bool BookSession::start(std::unique_ptr<Job> job, std::function<void(Job&)> done) {
    if (!mayStart()) return false;
    job_ = std::move(job);
    done_ = std::move(done);
    connect(job_.get(), &Job::finished, this, &BookSession::ended, Qt::QueuedConnection);
    emit busyChanged(true);
    job_->start();
    return true;
}

void BookSession::ended() {
    if (!job_ || !job_->done()) return;
    // The job stays alive while its continuation reads its outcome; the
    // session is idle for the continuation, which may start the next job.
    std::unique_ptr<Job> finished = std::move(job_);
    auto done = std::move(done_);
    done_ = nullptr;
    emit busyChanged(false);
    if (done) done(*finished);
    runQueued();
}

void BookSession::runQueued() {
    while (!isBusy() && !queued_.empty()) {
        auto next = std::move(queued_.front());
        queued_.pop_front();
        next();
    }
}

void BookSession::endWait() {
    // Not from inside the caller that waited: once it has returned.
    if (--waits_ == 0 && !queued_.empty())
        QMetaObject::invokeMethod(this, &BookSession::runQueued, Qt::QueuedConnection);
}

void BookSession::whenIdle(std::function<void()> work) {
    if (!isBusy()) {
        work();
        return;
    }
    queued_.push_back(std::move(work));
}

bool BookSession::mayStart() {
    if (!isBusy()) return true;
    if (prompter_) prompter_->message(kBusy);
    return false;
}

bool BookSession::mayEdit() {
    if (!job_ || job_->allowsEdits()) return true;
    if (prompter_) prompter_->message(kBusy);
    return false;
}

bool BookSession::useTemplateEverywhere() {
    if (book_->readingMode() || !mayEdit()) return false;
    if (tree::useTemplateEverywhere(book_->tree(), book_->state()) > 0) announceModified();
    return true;
}

void BookSession::cancel() {
    if (job_) job_->cancel();
}

}  // namespace qz::app
