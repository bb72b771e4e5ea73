// Importing a folder into a new Book and saving it, as the `import`
// command does, against `tar czf` of the same folder in the same run, in
// wall and CPU time: 10,000 documentation web pages with pictures (the
// main figure), and 10,000 mixed files (web pages with pictures in their
// side folders, text, PDF). Targets: <= 1.5 x tar, <= 200 MB RSS.
#include <sys/resource.h>

#include <benchmark/benchmark.h>
#include <fstream>
#include <random>
#include <string>

#include "bench_support.h"
#include "book/open_book.h"
#include "common/prompter.h"
#include "import/import_sources.h"
#include "import/importer.h"
#include "tree/tree_editor.h"
#include "web_pages_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace qz;

using bench::scratch;
using bench::secondsOf;
const auto& write = bench::writeFile;

// Words of the pages and texts, a line every dozen words or so.
std::string prose(std::mt19937& rng, std::size_t bytes) {
    static const std::vector<std::string> words = {"书",     "目录", "文档", "page",    "the",
                                                   "导入",   "text", "网页", "picture", "中文",
                                                   "search", "内容", "and",  "数据",    "qzdoc"};
    return bench::prose(rng, bytes, words, 12);
}

// 10,000 files in 100 folders: 40% web pages (each with a picture in its
// side folder), 40% text, 20% PDF.
const fs::path& folder() {
    static const fs::path top = [] {
        const fs::path t = scratch() / "import-docs";
        std::mt19937 rng(7);
        for (int i = 0; i < 10000; ++i) {
            const fs::path dir = t / ("folder" + std::to_string(i / 100));
            const std::string n = "doc" + std::to_string(i);
            switch (i % 5) {
                case 0:
                case 1: {
                    std::string pic(16 << 10, '\0');
                    for (auto& c : pic) c = static_cast<char>(rng());
                    write(dir / (n + "_files") / "pic.jpg", pic);
                    write(dir / (n + ".htm"), "<html><head><title>网页 " + n +
                                                  "</title></head><body><p>" + prose(rng, 6 << 10) +
                                                  "</p><img src=\"" + n +
                                                  "_files/pic.jpg\"></body></html>");
                    break;
                }
                case 2:
                case 3:
                    write(dir / (n + ".txt"), prose(rng, 8 << 10));
                    break;
                default:
                    write(dir / (n + ".pdf"), "%PDF-1.4\n1 0 obj << /Length 24000 >>\nstream\n" +
                                                  prose(rng, 24 << 10) +
                                                  "\nendstream\nendobj\n%%EOF\n");
            }
        }
        return t;
    }();
    return top;
}

// The whole `import` command on `top`: a new Book, the folder imported,
// the Book saved; against `tar czf` of the same folder, wall and CPU.
void importAgainstTar(benchmark::State& state, const fs::path& top) {
    FixedPrompter prompter(Answer::Yes);
    tree::TreeSettings settings;
    double import = 0, tar = 0, importCpu = 0, tarCpu = 0, saving = 0;
    std::size_t made = 0;
    int round = 0;
    for (auto _ : state) {
        const fs::path bookFile = scratch() / ("import" + std::to_string(round++) + ".qzd");
        const qz::bench::Cpu before = qz::bench::cpuNow();
        import += secondsOf([&] {
            store::OpenBook book(
                {.workRoot = scratch() / "work", .prompter = &prompter, .indexBackup = false});
        if (!book.createNew()) state.SkipWithError("new Book failed");
        tree::TreeEditor editor(book.tree(), settings, prompter, book.state());
        editor.setLimit(100000);
        auto report =
            import::runImport(book, editor, {.folder = top, .typeFilter = import::allTypes()});
        made = report.directories;
        if (!report.failures.empty()) state.SkipWithError("files failed");
        saving += secondsOf([&] {
            if (!book.save(bookFile, store::SaveMode::SaveAs)) state.SkipWithError("save failed");
        });
    });
    importCpu += qz::bench::cpuNow().self - before.self;
    state.PauseTiming();
    std::error_code ec;
    fs::remove(bookFile, ec);
    const qz::bench::Cpu t0 = qz::bench::cpuNow();
    tar += secondsOf([&] {
        bench::runTool({"tar", "czf", (scratch() / "docs.tgz").string(), "-C",
                        top.parent_path().string(), top.filename().string()});
    });
    tarCpu += qz::bench::cpuNow().children - t0.children;
    state.ResumeTiming();
}
const double n = static_cast<double>(state.iterations());
state.counters["directories"] = static_cast<double>(made);
state.counters["import_s"] = import / n;
state.counters["of_it_save_s"] = saving / n;
state.counters["tar_s"] = tar / n;
state.counters["import_cpu_s"] = importCpu / n;
state.counters["tar_cpu_s"] = tarCpu / n;
state.counters["import_per_tar"] = tar > 0 ? import / tar : 0;
state.counters["cpu_per_tar"] = tarCpu > 0 ? importCpu / tarCpu : 0;
state.counters["peak_rss_MB"] = static_cast<double>(bench::peakRssKb()) / 1024;
}  // namespace

// What users import most: 10,000 documentation web pages, a picture on
// every other one (web_pages_fixture.h).
void BM_ImportWebPages10kAgainstTar(benchmark::State& state) {
    static const fs::path top = [] {
        const fs::path t = scratch() / "web-pages";
        bench::makeWebPages(t, 10000);
        return t;
    }();
    importAgainstTar(state, top);
}
BENCHMARK(BM_ImportWebPages10kAgainstTar)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportMixedFolder10kAgainstTar(benchmark::State& state) {
    importAgainstTar(state, folder());
}
BENCHMARK(BM_ImportMixedFolder10kAgainstTar)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runBenchmarks(argc, argv);
}
