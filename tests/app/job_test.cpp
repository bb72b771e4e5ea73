// Jobs and the session's one busy state, without a window: a job runs
// while the caller's event loop keeps turning, the busy state goes on and
// off once per job, a second start is refused, and work handed to the
// session while a job runs waits for its end.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/session/book_session.h"
#include "app/session/job.h"

using namespace qz;
using app::BookSession;
using app::Job;

namespace {

struct Told : Prompter {
    QStringList shown;
    void message(std::string_view text) override {
        shown << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    Answer ask(std::string_view, Buttons) override { return Answer::Cancel; }
    std::optional<std::string> input(std::string_view, std::string_view) override { return {}; }
    std::optional<std::string> password(std::string_view, bool*) override { return {}; }
    void progress(std::string_view) override {}
};

// A job whose worker runs until `release` is set (or it is cancelled).
std::unique_ptr<Job> heldJob(std::atomic<bool>& release) {
    return Job::onWorker({.text = QStringLiteral("测试")}, [&release](Progress& p) -> Status {
        p.setRange(10);
        while (!release.load() && !p.cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (p.cancelled()) return makeError(ErrorCode::Cancelled, "");
        p.step(10);
        return Ok{};
    });
}

}  // namespace

class JobTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    Told told;

    std::unique_ptr<BookSession> session() {
        return std::make_unique<BookSession>(
            store::BookContext{.workRoot = (home.path() + "/work").toStdString(),
                               .prompter = &told},
            (home.path() + "/opened.lst").toStdString());
    }

  private slots:
    // start() returns at once: events posted before it are delivered by
    // the caller's loop while the worker still runs, never inside start().
    void theCallersLoopTurnsWhileAJobRuns() {
        auto s = session();
        std::atomic<bool> release{false};
        bool timerRan = false;
        bool busyWhenTimerRan = false;
        QTimer::singleShot(0, this, [&] {
            timerRan = true;
            busyWhenTimerRan = s->isBusy();
            release = true;
        });
        QVERIFY(s->start(heldJob(release)));
        QVERIFY(!timerRan);  // no event loop inside start()
        QVERIFY(s->isBusy());
        QTRY_VERIFY(!s->isBusy());
        QVERIFY(timerRan);
        QVERIFY(busyWhenTimerRan);
    }

    // busyChanged: true then false, once per job, also for a job started
    // from the end of the one before; a start while busy is refused with
    // the message and changes nothing.
    void busyChangesOncePerJobAndASecondStartIsRefused() {
        auto s = session();
        QSignalSpy busy(s.get(), &BookSession::busyChanged);
        std::atomic<bool> first{false}, second{true};
        int ended = 0;
        QVERIFY(s->start(heldJob(first), [&](Job& j) {
            QVERIFY(j.status().ok());
            ++ended;
            QVERIFY(s->start(heldJob(second), [&](Job&) { ++ended; }));
        }));
        told.shown.clear();
        std::atomic<bool> never{false};
        QVERIFY(!s->start(heldJob(never)));
        QCOMPARE(told.shown, QStringList{QString::fromUtf8(BookSession::kBusy)});
        QVERIFY(!s->mayEdit());
        first = true;
        QTRY_COMPARE(ended, 2);
        QTRY_VERIFY(!s->isBusy());
        QCOMPARE(busy.count(), 4);
        for (int i = 0; i < 4; ++i) QCOMPARE(busy.at(i).at(0).toBool(), i % 2 == 0);
    }

    // Work handed over while a job runs waits for its end, in order;
    // handed over when idle it runs at once.
    void queuedWorkRunsAfterTheJobInOrder() {
        auto s = session();
        QStringList order;
        s->whenIdle([&] { order << "now"; });
        QCOMPARE(order, QStringList{"now"});
        std::atomic<bool> release{false};
        QVERIFY(s->start(heldJob(release), [&](Job&) { order << "job"; }));
        s->whenIdle([&] { order << "a"; });
        s->whenIdle([&] { order << "b"; });
        QTest::qWait(30);
        QCOMPARE(order, QStringList{"now"});
        release = true;
        QTRY_COMPARE(order, (QStringList{"now", "job", "a", "b"}));
    }

    // While the window waits for an answer (the web editor's page), work
    // that arrives is queued and new jobs are refused; the queued work runs
    // once the wait is over, after the code that waited has returned.
    void aWaitHoldsBackQueuedWorkAndJobs() {
        auto s = session();
        QStringList order;
        told.shown.clear();
        {
            BookSession::Wait wait(*s);
            QVERIFY(s->isBusy());
            s->whenIdle([&] { order << "hand-off"; });
            std::atomic<bool> release{true};
            QVERIFY(!s->start(heldJob(release)));
            QVERIFY(told.shown.contains(QString::fromUtf8(BookSession::kBusy)));
            QTest::qWait(20);
            order << "answer";
        }
        order << "returned";
        QVERIFY(!s->isBusy());
        QTRY_COMPARE(order, (QStringList{"answer", "returned", "hand-off"}));
    }

    // A job allowed to run beside edits lets them through.
    void editsPassOnlyJobsThatAllowThem() {
        auto s = session();
        std::atomic<bool> release{false};
        auto job = Job::onWorker({.text = QStringLiteral("自动保存"), .allowsEdits = true},
                                 [&release](Progress&) -> Status {
                                     while (!release.load())
                                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                     return Ok{};
                                 });
        QVERIFY(s->start(std::move(job)));
        QVERIFY(s->mayEdit());
        QVERIFY(!s->mayStart());
        release = true;
        QTRY_VERIFY(!s->isBusy());
    }

    // Cancelling reaches the work through its Progress; work in turns ends
    // when its turn says so.
    void cancelReachesTheWorkAndTurnsEnd() {
        auto s = session();
        std::atomic<bool> never{false};
        Status outcome = Ok{};
        QVERIFY(s->start(heldJob(never), [&](Job& j) { outcome = j.status(); }));
        s->cancel();
        QTRY_VERIFY(!s->isBusy());
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.error().code, ErrorCode::Cancelled);

        int turns = 0;
        bool begun = false;
        QVERIFY(s->start(Job::inTurns(
            {}, [&](Progress&) { begun = true; }, [&](Progress&) { return ++turns < 3; }, 1)));
        QVERIFY(begun);
        QTRY_VERIFY(!s->isBusy());
        QCOMPARE(turns, 3);
    }
};

QTEST_MAIN(JobTest)
#include "job_test.moc"
