// Long work of the window (open, save, import, search, index building,
// Reader builds) as an object: it runs while the window's own event loop
// keeps turning, reports through `progress` and ends with `finished`, both
// on the GUI thread. Its Progress is what the cancel button cancels.
//
// Two shapes of work:
//  - onWorker: one callable on a worker thread of its own (a save, say);
//  - inTurns: a callable the GUI thread calls in small turns until it says
//    it is done, for core jobs that run their own threads and hand their
//    results over to be applied here (imports make Directories this way).
#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

#include "common/progress.h"
#include "common/result.h"

namespace qz::app {

class Job : public QObject {
    Q_OBJECT
  public:
    struct Options {
        QString text;              // the progress panel's first words
        bool cancellable = true;   // whether the panel offers "取消"
        bool allowsEdits = false;  // whether the Book may change meanwhile
        // Work nobody waits for (the auto-save) runs at background
        // priority: typing and clicking keep the processor.
        bool background = false;
    };
    using Work = std::function<Status(Progress&)>;
    using Turn = std::function<bool(Progress&)>;  // true: call again

    static std::unique_ptr<Job> onWorker(Options options, Work work);
    static std::unique_ptr<Job> inTurns(Options options, std::function<void(Progress&)> begin,
                                        Turn turn, int intervalMs = 10);
    ~Job() override;

    const Options& options() const { return options_; }
    bool allowsEdits() const { return options_.allowsEdits; }
    Progress& tracker() { return progress_; }
    void cancel() { progress_.cancel(); }
    bool running() const { return running_; }
    bool done() const { return done_; }
    // The outcome once finished (Ok for work in turns).
    const Status& status() const { return status_; }

    // Starts the work; returns at once.
    void start();

  signals:
    // The work's state, about ten times a second while it runs.
    void progress(const Progress::State& state);
    void finished();

  private:
    explicit Job(Options options);
    void finish();

    Options options_;
    Progress progress_;
    Work work_;
    std::function<void(Progress&)> begin_;
    Turn turn_;
    std::thread worker_;
    QTimer ticks_;  // progress reports; the turns of work in turns
    Status status_ = Ok{};
    bool running_ = false;
    bool done_ = false;
};

// What an action that may run as a job comes to: known at once when it was
// refused or needed no job, else once its job (and what follows it) ended.
// The window itself never waits for it; tests do.
using Outcome = QFuture<bool>;

inline Outcome readyOutcome(bool value) {
    QPromise<bool> p;
    p.start();
    p.addResult(value);
    p.finish();
    return p.future();
}

// What a job over many items comes to: how many it changed.
using Count = QFuture<int>;

inline Count readyCount(int value) {
    QPromise<int> p;
    p.start();
    p.addResult(value);
    p.finish();
    return p.future();
}

// The promise behind an Outcome or a Count, kept by the job's continuation.
template <class T>
class FuturePromise {
  public:
    FuturePromise() : p_(std::make_shared<QPromise<T>>()) { p_->start(); }
    QFuture<T> future() const { return p_->future(); }
    void set(T value) const {
        if (p_->future().isFinished()) return;
        p_->addResult(value);
        p_->finish();
    }

  private:
    std::shared_ptr<QPromise<T>> p_;
};
using OutcomePromise = FuturePromise<bool>;
using CountPromise = FuturePromise<int>;

}  // namespace qz::app
