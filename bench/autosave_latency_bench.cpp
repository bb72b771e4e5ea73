// Typing while an auto-save of a Book of about 500 MB runs (offscreen): a
// typist thread posts a keystroke to the rich-text editor every 8 ms, as
// the window system would, and each keystroke's latency is the time from
// its posting until the editor has handled it (its key release, posted
// right behind it, arrives). Reported: p50/p99/max latency and keystrokes
// lost, while the auto-save runs and, for comparison, without it.
// Target: p99 <= 16 ms while the auto-save runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "app/controllers/file_controller.h"
#include "app/editor/rich_text_editor.h"
#include "app/main_window.h"
#include "app/viewer/page_display.h"
#include "app/viewer/text_page_view.h"
#include "bench_support.h"
#include "book/open_book.h"
#include "common/prompter.h"
#include "tree/tree_editor.h"
#include "widget_bench_main.h"
#include "window_bench.h"

namespace {

namespace fs = std::filesystem;
using namespace qz;
using qz::bench::finished;
using Clock = std::chrono::steady_clock;

QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

// Some 500 MB: 12,000 chapters stored as plain-text Pages (about 40 KB of
// prose each, some 90 MB as stored) and 400 photographs of 1 MB, under one
// empty first Directory where the typing goes.
const fs::path& bigBook() {
    static const fs::path path = [] {
        const fs::path root = home().path().toStdString();
        const fs::path p = root / "big.qzd";
        FixedPrompter prompter(Answer::Ok);
        store::OpenBook book({root / "work", &prompter, "qzdoc"});
        (void)book.createNew();
        tree::TreeSettings settings;
        settings.directoryLimit = 1000000;
        tree::TreeEditor editor(book.tree(), settings, prompter, book.state());
        (void)editor.addtreeml(tree::AddMode::After, {.name = "typing here"});
        std::mt19937 rng(7);
        const std::vector<std::string> words = {"\xd5\xe2\xca\xc7",
                                                "\xd2\xbb\xb6\xce",
                                                "\xce\xc4\xd7\xd6",
                                                "\xd3\xc3\xc0\xb4",
                                                "\xb2\xe2\xca\xd4",
                                                "\xa1\xa3",
                                                "\xa3\xac",
                                                "chapter",
                                                "the",
                                                "document",
                                                "book",
                                                "\xd6\xd0\xce\xc4"};
        const fs::path chapter = root / "chapter.txt";
        for (int i = 0; i < 12000; ++i) {
            qz::bench::writeFile(chapter, qz::bench::prose(rng, 40000, words, 30));
            auto at = editor.addtreeml(tree::AddMode::After, {.name = "c" + std::to_string(i)});
            (void)book.storePageFile(*at, chapter);
        }
        std::string picture(1 << 20, '\0');
        const fs::path jpg = root / "picture.jpg";
        for (int i = 0; i < 400; ++i) {
            for (auto& b : picture) b = static_cast<char>(rng());
            qz::bench::writeFile(jpg, picture);
            auto at = editor.addtreeml(tree::AddMode::After, {.name = "p" + std::to_string(i)});
            (void)book.storePageFile(*at, jpg);
        }
        (void)book.save(p, store::SaveMode::Save);
        book.close();
        return p;
    }();
    return path;
}

app::MainWindow& window() {
    static app::MainWindow* w = qz::bench::openWindow(home().path());
    return *w;
}

// Times each keystroke from its posting to the arrival of its release.
class KeyClock : public QObject {
  public:
    std::mutex m;
    std::vector<Clock::time_point> posted;
    std::vector<double> latencyMs;

    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyRelease) return false;
        const auto n = static_cast<std::size_t>(static_cast<QKeyEvent*>(e)->nativeScanCode());
        std::lock_guard lock(m);
        if (n < posted.size())
            latencyMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - posted[n]).count());
        return false;
    }
};

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    std::size_t typed = 0, handled = 0;
};

// Types into `target` for as long as `busy` says (at least `least`), one
// keystroke every 8 ms from another thread, while this thread runs the
// event loop.
Figures type(QWidget& target, const std::function<bool()>& busy, std::chrono::milliseconds least) {
    KeyClock clock;
    target.installEventFilter(&clock);
    std::atomic<bool> stop{false};
    std::thread typist([&] {
        auto next = Clock::now();
        for (quint32 n = 0; !stop; ++n) {
            {
                std::lock_guard lock(clock.m);
                clock.posted.push_back(Clock::now());
            }
            QCoreApplication::postEvent(
                &target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, n, 0, 0, "a"));
            QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A,
                                                               Qt::NoModifier, n, 0, 0, "a"));
            next += std::chrono::milliseconds(8);
            std::this_thread::sleep_until(next);
        }
    });
    const auto start = Clock::now();
    while (busy() || Clock::now() - start < least)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    stop = true;
    typist.join();
    // What was posted last arrives now, or counts as lost.
    const auto drain = Clock::now();
    while (Clock::now() - drain < std::chrono::milliseconds(200))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    target.removeEventFilter(&clock);
    Figures f;
    f.typed = clock.posted.size();
    auto l = clock.latencyMs;
    f.handled = l.size();
    if (!l.empty()) {
        std::sort(l.begin(), l.end());
        f.p50 = l[l.size() / 2];
        f.p99 = l[std::min(l.size() - 1, l.size() * 99 / 100)];
        f.max = l.back();
    }
    return f;
}

void report(benchmark::State& state, const Figures& f) {
    state.counters["p50_ms"] = f.p50;
    state.counters["p99_ms"] = f.p99;
    state.counters["max_ms"] = f.max;
    state.counters["keystrokes"] = static_cast<double>(f.typed);
    state.counters["lost"] = static_cast<double>(f.typed - f.handled);
}

QWidget& editorOfFirstDirectory(app::MainWindow& w) {
    if (w.book().path() != bigBook()) (void)finished(w.files().open(bigBook()));
    auto& edit = *w.pageDisplay().text().richEditor().text();
    edit.setFocus();
    return edit;
}

void BM_TypingWithoutSave(benchmark::State& state) {
    app::MainWindow& w = window();
    QWidget& edit = editorOfFirstDirectory(w);
    Figures f;
    for (auto _ : state)
        f = type(
            edit, [] { return false; }, std::chrono::seconds(3));
    report(state, f);
}
BENCHMARK(BM_TypingWithoutSave)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TypingWhileAutoSaving500MB(benchmark::State& state) {
    app::MainWindow& w = window();
    QWidget& edit = editorOfFirstDirectory(w);
    Figures f;
    for (auto _ : state) {
        // The auto-save saves only a changed Book.
        w.book().state() = store::ChangeState::Changed;
        app::Outcome saved = w.files().autoSave();
        f = type(
            edit, [&] { return !saved.isFinished(); }, std::chrono::milliseconds(0));
        if (!saved.isFinished() || !saved.result()) state.SkipWithError("the auto-save failed");
    }
    report(state, f);
    state.counters["book_MB"] = static_cast<double>(fs::file_size(bigBook())) / 1e6;
}
BENCHMARK(BM_TypingWhileAutoSaving500MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runWithWidgets(argc, argv);
}
