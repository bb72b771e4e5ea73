/*
 * Runs a Job's work in one of two shapes and ends both through finish. With onWorker, the work
 * runs on its own thread while a 100 ms timer reports progress; its Status comes back to the GUI
 * thread through a queued call that stores it and calls finish. With inTurns, begin is called
 * once, then each tick reports progress and calls the Turn until it returns false. finish takes
 * effect once: it stops the ticks, joins the worker, marks the job done and emits a last progress
 * before finished.
 */
#include "app/session/job.h"

#include <QMetaObject>

#include "platform/thread_priority.h"

namespace qz::app {

Job::Job(Options options) : options_(std::move(options)) {}

Job::~Job() {
    // A worker still running holds references into this object.
    if (worker_.joinable()) worker_.join();
}

std::unique_ptr<Job> Job::onWorker(Options options, Work work) {
    std::unique_ptr<Job> job(new Job(std::move(options)));
    job->work_ = std::move(work);
    job->ticks_.setInterval(100);
    return job;
}

std::unique_ptr<Job> Job::inTurns(Options options, std::function<void(Progress&)> begin, Turn turn,
                                  int intervalMs) {
    std::unique_ptr<Job> job(new Job(std::move(options)));
    job->begin_ = std::move(begin);
    job->turn_ = std::move(turn);
    job->ticks_.setInterval(intervalMs);
    return job;
}

void Job::start() {
    // A second call, while the job runs or after it ended, does nothing.
    if (running_ || done_) return;
    running_ = true;
    if (work_) {
        connect(&ticks_, &QTimer::timeout, this, [this] { emit progress(progress_.state()); });
        ticks_.start();
        worker_ = std::thread([this] {
            if (options_.background) (void)platform::lowerCurrentThreadPriority();
            Status s = work_(progress_);
            // Back on the GUI thread: the outcome is read and announced there.
            QMetaObject::invokeMethod(
                this,
                [this, s = std::move(s)]() mutable {
                    status_ = std::move(s);
                    finish();
                },
                Qt::QueuedConnection);
        });
        return;
    }
    if (begin_) begin_(progress_);
    connect(&ticks_, &QTimer::timeout, this, [this] {
        emit progress(progress_.state());
        if (!turn_(progress_)) finish();
    });
    ticks_.start();
}

void Job::finish() {
    if (done_) return;
    ticks_.stop();
    if (worker_.joinable()) worker_.join();
    running_ = false;
    done_ = true;
    emit progress(progress_.state());
    emit finished();
}

}  // namespace qz::app
