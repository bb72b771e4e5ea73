// The tree on screen with a Book of 100,000 Directories (offscreen): open
// until the tree is shown, then single edits through the window's
// commands, each including the view's update and repaint, and a sort.
// Targets: open <= 1 s; add, rename, delete, move a sub-tree of 1,000,
// restore <= 50 ms each; sort <= 300 ms; RSS of the open program <= 300 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/controllers/file_controller.h"
#include "app/controllers/tree_controller.h"
#include "app/directory_tree_view.h"
#include "app/main_window.h"
#include "app/models/directory_tree_model.h"
#include "bench_support.h"
#include "format/book_writer.h"
#include "format/data_file.h"
#include "widget_bench_main.h"
#include "window_bench.h"

namespace {

using qz::bench::finished;
using qz::bench::rssKb;

namespace fs = std::filesystem;
using namespace qz;

// The Book's size and the number of children under Directory 1. BM_Add, BM_DeleteToBin and
// BM_Restore select indices below kDirectories.
constexpr int kDirectories = 100000;
constexpr int kSubtree = 1000;  // Directory 1 holds this many children

// One temporary directory for the program's lifetime holds both the generated Book and the
// window's home.
QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

// The Book is written once. Entries 0 and 1 sit at depth 0, entries 2 to 1001 at depth 1 under
// Directory 1, and the rest at a random depth 0–2.
const fs::path& bigBook() {
    static const fs::path path = [] {
        store::BookSections s;
        s.header = store::BookHeader::makeNew("qzdoc");
        s.settings.setBookmarkFileName("1.bj");
        std::mt19937 rng(1);
        for (int i = 0; i < kDirectories; ++i) {
            int depth = 0;
            if (i >= 2 && i < 2 + kSubtree)
                depth = 1;  // the sub-tree of Directory 1
            else if (i >= 2 + kSubtree)
                depth = static_cast<int>(rng() % 3);
            // The depth is clamped to one below the previous entry so the lines form a valid tree.
            // For example, a previous depth of 0 and a drawn depth of 2 gives 1.
            if (!s.tree.empty() && depth > s.tree.back().depth + 1) depth = s.tree.back().depth + 1;
            s.tree.push_back({depth, "Directory " + std::to_string(i)});
            store::DirectoryRecord r;
            // 100000000000 + i stays at 12 digits for every i below 100,000, e.g. 100000099999, so
            // the last group of each Id has a fixed width.
            r.setDirectoryId("{00000000-0000-0000-0000-" + std::to_string(100000000000 + i) + "}");
            s.records.push_back(r);
        }
        fs::path p = fs::path(home().path().toStdString()) / "big.qzd";
        auto f = store::DataFile::open(p, store::DataFile::Mode::ReadWrite);
        (void)store::writeBook(*f, s);
        return p;
    }();
    return path;
}

// Pending events are handled and the viewport is repainted synchronously, so each timed step
// includes the view's update and drawing.
void settle(app::MainWindow& w) {
    QCoreApplication::processEvents();
    w.treeView().viewport()->repaint();
}

// A single window is created and shared by every benchmark. Edits therefore carry over from one
// benchmark to the next, in their order of registration.
app::MainWindow& window() {
    static app::MainWindow* w = [] {
        auto* win = qz::bench::openWindow(home().path());
        settle(*win);
        return win;
    }();
    return *w;
}

void BM_OpenAndShow100k(benchmark::State& state) {
    const fs::path& path = bigBook();
    app::MainWindow& w = window();
    for (auto _ : state) {
        // Closing the previous Book through newBook stays outside the timed part.
        state.PauseTiming();
        w.files().newBook();  // the same Book cannot be opened twice
        settle(w);
        state.ResumeTiming();
        // On failure, the messages the prompter showed become the error text, and the loop stops.
        if (!finished(w.files().open(path))) {
            state.SkipWithError(
                w.prompter().shown.join(QStringLiteral(" / ")).toStdString().c_str());
            break;
        }
        settle(w);
    }
    state.counters["rss_MB"] = static_cast<double>(rssKb()) / 1024;
}
BENCHMARK(BM_OpenAndShow100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each edit on the Book opened above, with the view's update.
template <typename Edit>
void timeEdit(benchmark::State& state, Edit edit) {
    app::MainWindow& w = window();
    // The window is reopened on the big Book when its tree is smaller than kDirectories, e.g. when
    // a filter skipped BM_OpenAndShow100k. Each edit is given its round number, counting 0, 1, 2
    // and so on.
    if (w.book().tree().main().size() < kDirectories) {
        (void)finished(w.files().open(bigBook()));
        settle(w);
    }
    int round = 0;
    for (auto _ : state) {
        edit(w, round++);
        settle(w);
    }
    // These counters are read after the last edit, so they show what the adds and removals did to
    // the tree.
    state.counters["directories"] = static_cast<double>(w.book().tree().main().size());
    state.counters["rss_MB"] = static_cast<double>(rssKb()) / 1024;
}

// Both the Book's current Directory and the view's selection are set, so window commands act on
// index i.
void select(app::MainWindow& w, long i) {
    w.book().tree().setCurrent(i);
    w.treeView().selectCore(i);
}

void BM_Add(benchmark::State& state) {
    timeEdit(state, [](app::MainWindow& w, int) {
        select(w, 50000);
        w.treeControl().add(tree::AddMode::After);
        // The add opens an editor on the new line for its name. It is closed here, so the next
        // round starts outside edit mode.
        w.treeView().closePersistentEditor(w.treeView().currentIndex());
    });
}
void BM_Rename(benchmark::State& state) {
    timeEdit(state, [](app::MainWindow& w, int round) {
        auto& m = w.treeControl().mainModel();
        // The round number in the name makes every rename a real change.
        m.setData(m.indexForCore(60000), QStringLiteral("名字%1").arg(round), Qt::EditRole);
    });
}
void BM_DeleteToBin(benchmark::State& state) {
    timeEdit(state, [](app::MainWindow& w, int) {
        select(w, 70000);
        w.treeControl().remove();
    });
}
void BM_Restore(benchmark::State& state) {
    timeEdit(state, [](app::MainWindow& w, int) {
        select(w, 40000);
        (void)tree::TreeEditor(w.book().tree(), w.treeSettings(), w.prompter(), w.book().state())
            .restore(0);
        w.treeControl().mainModel();  // the view followed the notice
    });
}
void BM_MoveSubtree1000(benchmark::State& state) {
    timeEdit(state, [](app::MainWindow& w, int round) {
        // Directory 1 with its 1,000 children, to near the end and back.
        const auto& t = w.book().tree().main();
        // A linear scan, timed with the move, keeps the last line named "Directory 1". Even rounds
        // move it to the last index and odd rounds move it back to 0.
        long from = -1;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i].name == "Directory 1") from = static_cast<long>(i);
        const long to = round % 2 == 0 ? static_cast<long>(t.size()) - 1 : 0;
        w.treeControl().move(from, to, tree::AttachMode::Insert);
    });
}
void BM_SortAll(benchmark::State& state) {
    // The sort's argument alternates, false on even rounds and true on odd ones.
    timeEdit(state, [](app::MainWindow& w, int round) { w.treeControl().sort(round % 2 == 1); });
}
// Iteration counts are fixed, so every run makes the same number of edits to the shared window.
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Rename)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DeleteToBin)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MoveSubtree1000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SortAll)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runWithWidgets(argc, argv);
}
