// Tree operations on a Book of 100,000 Directories: one top-level Directory
// with 10,000 children, then 90 sub-trees of 1,000. Target: each operation
// under 50 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "common/prompter.h"
#include "tree/tree_editor.h"

namespace {

using namespace qz::tree;

// The editor holds references to the tree, settings, prompter and state, so it must stay the last
// member declared and be built after all of them.
struct Fixture {
    BookTree tree;
    TreeSettings settings;
    qz::FixedPrompter prompter{qz::Answer::Ok};
    qz::store::ChangeState state = qz::store::ChangeState::Unchanged;
    TreeEditor editor{tree, settings, prompter, state};

    Fixture() {
        editor.setLimit(10'000'000);
        std::vector<qz::store::TreeLine> lines;
        std::mt19937 rng(3);
        // Node 0 is "wide" with 10,000 children at 1 to 10000; each part then takes 1,000 lines
        // from 10001 on, for 100,001 nodes in all.
        lines.push_back({0, "wide"});
        for (int i = 0; i < 10000; ++i)
            lines.push_back({1, "item " + std::to_string(rng() % 100000)});
        for (int s = 0; s < 90; ++s) {
            lines.push_back({0, "part " + std::to_string(s)});
            // Levels cycle through 1, 2 and 3, so each part nests three deep rather than lying
            // flat.
            for (int i = 0; i < 999; ++i)
                lines.push_back({1 + (i % 3), "page " + std::to_string(i)});
        }
        tree.main() =
            *DirectoryTree::fromLines(lines, std::vector<qz::store::DirectoryRecord>(lines.size()));
        // Node 50000 is the last node of part 39, clear of part 40, which the delete and restore
        // benchmarks use.
        tree.setCurrent(50000);
    }
    // First node of the sub-tree of 1,000 numbered `s`.
    static std::size_t part(int s) { return 10001 + static_cast<std::size_t>(s) * 1000; }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Each iteration adds one node after node 50000 and takes it out untimed, so every add meets the
// same tree.
void BM_Add(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.tree.setCurrent(50000);
        auto at = f.editor.addtreeml(AddMode::After, {.name = "new"});
        state.PauseTiming();
        f.tree.main().take(*at);
        state.ResumeTiming();
    }
}

// The untimed restore puts the tree back, so every iteration deletes the same sub-tree of 1,000.
void BM_DeleteToBin(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.tree.setCurrent(static_cast<long>(Fixture::part(40)));
        (void)f.editor.deleteml(Fixture::part(40));
        state.PauseTiming();
        f.tree.setCurrent(static_cast<long>(Fixture::part(40)));
        (void)f.editor.restore(0);
        state.ResumeTiming();
    }
}

// Only the restore is timed; the delete that sets it up runs with timing paused.
void BM_Restore(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        (void)f.editor.deleteml(Fixture::part(40));
        f.tree.setCurrent(static_cast<long>(Fixture::part(40)));
        state.ResumeTiming();
        (void)f.editor.restore(0);
    }
}

void BM_MoveSubtreeOf1000(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Alternates between the two ends so the tree keeps its shape.
        (void)f.editor.Treemove(Fixture::part(0), f.tree.main().size() - 1, AttachMode::Add);
        state.PauseTiming();
        (void)f.editor.Treemove(f.tree.main().size() - 1000, Fixture::part(0), AttachMode::Insert);
        state.ResumeTiming();
    }
}

void BM_SortWholeTree(benchmark::State& state) {
    Fixture& f = fixture();
    // Flipping the order each time means no iteration sorts a tree already in the order it asks
    // for.
    bool descending = false;
    for (auto _ : state) {
        (void)f.editor.sort(descending);
        descending = !descending;
    }
}

void BM_Getchildnum(benchmark::State& state) {
    Fixture& f = fixture();
    // Counts the direct children of "wide", 10,000 of them.
    for (auto _ : state) benchmark::DoNotOptimize(f.tree.main().getchildnum(0));
}

BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteToBin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSubtreeOf1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortWholeTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Getchildnum)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
