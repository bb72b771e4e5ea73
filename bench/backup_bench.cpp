// A backup of a Book of small web pages and texts (about 1 GiB;
// QZ_BENCH_BOOK_MB sets another size) against cp of the same file and a
// flush, in the same run: the backup reads the Book whole first (every
// item decoded, as check does) and then copies it, shared blocks where the
// file system can. And merging a Book of 10,000 such Directories into an
// open Book: read whole, items appended to the session files, tree put.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "book/book_backup.h"
#include "book/book_merge.h"
#include "book/open_book.h"
#include "common/prompter.h"
#include "tree/tree_editor.h"
#include "web_book_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace qz;
using qz::bench::scratch;
using qz::bench::secondsOf;

void BM_BackupAgainstCp(benchmark::State& state) {
    const fs::path& path = qz::bench::sizedWebBook();
    FixedPrompter prompter(Answer::Ok);
    const store::BookContext ctx{scratch() / "work", &prompter, "qzdoc"};
    const store::BackupRequest request{.folder = scratch() / "backups"};
    double backup = 0, verify = 0, cp = 0, cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = qz::bench::cpuSeconds();
        backup += secondsOf([&] {
            if (auto r = store::makeBackup(path, request, ctx); !r)
                state.SkipWithError(r.error().message.c_str());
        });
        cpu += qz::bench::cpuSeconds() - cpuBefore;
        state.PauseTiming();
        verify += secondsOf([&] { (void)store::verifyBookFile(path, ctx); });
        cp += secondsOf([&] { qz::bench::copyAndSync(path, scratch() / "copy.qzd"); });
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["book_MB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    state.counters["backup_s"] = backup / n;
    state.counters["backup_cpu_s"] = cpu / n;
    state.counters["verify_s"] = verify / n;
    state.counters["cp_s"] = cp / n;
    state.counters["backup_per_cp"] = cp > 0 ? backup / cp : 0;
    // The copy alone, once the verification is taken off.
    state.counters["copy_per_cp"] = cp > 0 ? (backup - verify) / cp : 0;
}
BENCHMARK(BM_BackupAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(3);

// The other Book: web pages and texts in chapters, 10,000 Directories.
const fs::path& tenThousand() {
    static const fs::path path = [] {
        fs::path p = scratch() / "other.qzd";
        // About 10,000 Directories: the fixture adds Pages until the size.
        std::uint64_t bytes = 40ull << 20;
        for (int round = 0; round < 4; ++round) {
            const std::size_t n = qz::bench::makeWebBook(p, bytes, 2000);
            if (n == 0) break;
            if (n >= 9900 && n <= 10100) break;
            bytes = bytes * 10000 / n;
        }
        return p;
    }();
    return path;
}

void BM_Merge10kDirectories(benchmark::State& state) {
    const fs::path& other = tenThousand();
    const fs::path base = scratch() / "base.qzd";
    FixedPrompter prompter(Answer::Ok);
    tree::TreeSettings settings;
    {
        store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
        (void)book.createNew();
        tree::TreeEditor editor(book.tree(), settings, prompter, book.state());
        for (int i = 0; i < 20; ++i)
            (void)editor.addtreeml(tree::AddMode::After,
                                   {.name = "Directory " + std::to_string(i)});
        (void)book.save(base, store::SaveMode::Save);
    }
    std::size_t merged = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
        if (!book.open(base)) state.SkipWithError("open failed");
        tree::TreeEditor editor(book.tree(), settings, prompter, book.state());
        state.ResumeTiming();
        const double cpuBefore = qz::bench::cpuSeconds();
        auto r = store::mergeBook(book, editor, other, store::MergeMode::Import);
        cpu += qz::bench::cpuSeconds() - cpuBefore;
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            break;
        }
        merged = r->count;
        state.PauseTiming();
        book.close();
        state.ResumeTiming();
    }
    state.counters["directories"] = static_cast<double>(merged);
    state.counters["other_MB"] = static_cast<double>(fs::file_size(other)) / (1 << 20);
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Merge10kDirectories)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runBenchmarks(argc, argv);
}
