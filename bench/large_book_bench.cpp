// Compaction of a large-file Book against cp of its files, in the same run.
// The fixture: the web-page Book of web_book_fixture.h (documentation pages
// with pictures and prose text Pages) turned into a large-file Book whose
// Page data file holds every Page twice, as after the user replaced them
// all once; compaction copies the live half into new files, flushes them
// and switches. cp copies the Book's files (index and data) and flushes.
// The size: QZ_BENCH_BOOK_MB (default 256) of Pages before doubling; the
// 2 GB run of the note is QZ_BENCH_BOOK_MB=1000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bench_support.h"
#include "book/large_data.h"
#include "book/open_book.h"
#include "common/prompter.h"
#include "format/book_writer.h"
#include "web_book_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace qz;
using qz::bench::scratch;
using qz::bench::secondsOf;

// The large-file Book, kept pristine at "pristine/"; each run compacts a
// copy made outside the timing.
const fs::path& pristine() {
    static const fs::path path = [] {
        const fs::path normal = scratch() / "web.qzd";
        std::uint64_t mb = 256;
        if (const char* env = std::getenv("QZ_BENCH_BOOK_MB")) mb = std::strtoull(env, nullptr, 10);
        if (!qz::bench::makeWebBook(normal, mb << 20)) std::fprintf(stderr, "fixture failed\n");
        FixedPrompter prompter(Answer::Ok);
        store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
        if (!book.open(normal)) std::fprintf(stderr, "fixture did not open\n");
        const fs::path dir = scratch() / "pristine";
        fs::create_directories(dir);
        const fs::path p = dir / "big.qzd";
        (void)store::createLargeBook(p, store::DataMode::LargeFile, "qzdoc", &prompter);
        // The Page area twice: odd Directories point into the second copy.
        const store::Area area = book.layout().pageArea;
        {
            auto in = store::DataFile::open(normal, store::DataFile::Mode::Read);
            auto out = store::DataFile::open(store::largeDataFolder(p) / "qzdatafile.yda",
                                             store::DataFile::Mode::ReadWrite);
            for (int copy = 0; copy < 2; ++copy)
                (void)out->copyFrom(*in, area.start, area.length, out->size());
        }
        store::BookSections s;
        s.header = store::BookHeader::makeNew("qzdoc");
        s.header.setDataMode(store::DataMode::LargeFile);
        s.settings.setBookmarkFileName("1.bj");
        std::size_t i = 0;
        for (const auto& n : book.tree().main().nodes()) {
            store::DirectoryRecord r = n.record;
            if (i++ % 2 == 1 && r.ft() > 0)
                r.setFt(static_cast<std::uint32_t>(r.ft() + area.length));
            r.setPageSelector(1);
            s.records.push_back(r);
            s.tree.push_back({n.depth, n.name});
        }
        fs::remove(p);
        auto index = store::DataFile::open(p, store::DataFile::Mode::ReadWrite);
        (void)store::writeBook(*index, s);
        return p;
    }();
    return path;
}

void BM_CompactAgainstCp(benchmark::State& state) {
    const fs::path& from = pristine();
    const fs::path dir = scratch() / "run";
    const fs::path path = dir / "big.qzd";
    const fs::path data = store::largeDataFolder(path);
    double compact = 0, cp = 0, compactCpu = 0;
    std::uint64_t freed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::copy(from.parent_path(), dir, fs::copy_options::recursive);
        // Neither timed run pays for the write-back of the fixture's copy.
        ::sync();
        cp += secondsOf([&] {
            fs::create_directories(scratch() / "cp" / "bigqz");
            qz::bench::copyAndSync(path, scratch() / "cp" / "big.qzd");
            for (const auto& e : fs::directory_iterator(data))
                if (e.path().extension() == ".yda")
                    qz::bench::copyAndSync(e.path(),
                                           scratch() / "cp" / "bigqz" / e.path().filename());
        });
        ::sync();
        FixedPrompter prompter(Answer::Ok);
        store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
        if (!book.open(path)) {
            state.SkipWithError("open failed");
            return;
        }
        state.ResumeTiming();
        const double cpu0 = qz::bench::cpuSeconds();
        compact += secondsOf([&] {
            auto r = book.compactData();
            if (!r || !r->compacted)
                state.SkipWithError("compaction failed");
            else
                freed = r->freedBytes;
        });
        compactCpu += qz::bench::cpuSeconds() - cpu0;
    }
    const double n = static_cast<double>(state.iterations());
    std::uint64_t before =
        fs::file_size(from) + fs::file_size(store::largeDataFolder(from) / "qzdatafile.yda");
    state.counters["data_MB"] = static_cast<double>(before) / (1 << 20);
    state.counters["freed_MB"] = static_cast<double>(freed) / (1 << 20);
    state.counters["compact_s"] = compact / n;
    state.counters["compact_cpu_s"] = compactCpu / n;
    state.counters["cp_s"] = cp / n;
    state.counters["compact_per_cp"] = cp > 0 ? compact / cp : 0;
}
BENCHMARK(BM_CompactAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runBenchmarks(argc, argv);
}
