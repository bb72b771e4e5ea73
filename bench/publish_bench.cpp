// Publishing a Book of 10,000 documentation web pages (web_pages_fixture.h,
// imported as the `import` command does) as a CHM file compiled by chmcmd
// and as a directory-style web site, against `tar czf` of the same pages
// in the same run, in wall and CPU time (the compiler's CPU counted).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "book/open_book.h"
#include "common/prompter.h"
#include "import/import_sources.h"
#include "import/importer.h"
#include "publish/publish_book.h"
#include "tree/tree_editor.h"
#include "web_pages_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace qz;

using bench::scratch;
using bench::secondsOf;

// Builds the 10,000-page folder only on the first call, through a function-local static; later
// calls return the same path without writing the pages again.
const fs::path& pages() {
    static const fs::path top = [] {
        const fs::path t = scratch() / "publish-pages";
        bench::makeWebPages(t, 10000);
        return t;
    }();
    return top;
}

// Answers Yes to any question the Book, the editor or the import asks, so none of them waits for a
// reply.
FixedPrompter prompter(Answer::Yes);

// The Book of the pages, imported once and kept open.
store::OpenBook& book() {
    // Created on the first call and kept for the whole process, so both benchmarks publish the
    // same Book and neither times the import. If createNew fails, the process aborts, because no
    // benchmark can run without a Book.
    static std::unique_ptr<store::OpenBook> b = [] {
        auto book = std::make_unique<store::OpenBook>(store::BookContext{
            .workRoot = scratch() / "work", .prompter = &prompter, .indexBackup = false});
        if (!book->createNew()) std::abort();
        tree::TreeSettings settings;
        tree::TreeEditor editor(book->tree(), settings, prompter, book->state());
        // A limit of 100,000, well above the 10,000 pages being imported.
        editor.setLimit(100000);
        (void)import::runImport(*book, editor,
                                {.folder = pages(), .typeFilter = import::allTypes()});
        return book;
    }();
    return *b;
}

// chmcmd in the project's folder, its output dropped.
publish::CompileOutcome chmcmd(const fs::path& folder, const std::string& project, Progress*) {
    publish::CompileOutcome out;
    // The child changes to the project's folder, sends its stdout to /dev/null and runs chmcmd; if
    // chdir, freopen or exec fails, it ends with code 127.
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execlp("chmcmd", "chmcmd", project.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // exitCode is set only when fork succeeded, waitpid returned this child and the child exited
    // normally. A failed fork or a signal leaves the default value from CompileOutcome.
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        out.exitCode = WEXITSTATUS(status);
    return out;
}

// Returns tar's wall seconds and adds its CPU time to cpu from the children field, since tar runs
// as a child process. With -C, the archive holds the folder under its own name rather than under
// the full scratch path.
double tarOfPages(double& cpu) {
    const qz::bench::Cpu t0 = qz::bench::cpuNow();
    const double s = secondsOf([&] {
        bench::runTool({"tar", "czf", (scratch() / "pages.tgz").string(), "-C",
                        pages().parent_path().string(), pages().filename().string()});
    });
    cpu += qz::bench::cpuNow().children - t0.children;
    return s;
}

// Each counter is a per-iteration average: the total divided by the iteration count. per_tar and
// cpu_per_tar give publishing as a multiple of tar, so 6 s of publishing against 2 s of tar gives
// 3. Both are 0 when tar's time is 0.
void report(benchmark::State& state, const char* what, double wall, double cpu, double tar,
            double tarCpu, std::size_t directories) {
    const double n = static_cast<double>(state.iterations());
    state.counters["directories"] = static_cast<double>(directories);
    state.counters[std::string(what) + "_s"] = wall / n;
    state.counters[std::string(what) + "_cpu_s"] = cpu / n;
    state.counters["tar_s"] = tar / n;
    state.counters["tar_cpu_s"] = tarCpu / n;
    state.counters["per_tar"] = tar > 0 ? wall / tar : 0;
    state.counters["cpu_per_tar"] = tarCpu > 0 ? cpu / tarCpu : 0;
    state.counters["peak_rss_MB"] = static_cast<double>(bench::peakRssKb()) / 1024;
}

void BM_PublishChm10kAgainstTar(benchmark::State& state) {
    auto& b = book();
    double wall = 0, cpu = 0, tar = 0, tarCpu = 0;
    std::size_t made = 0;
    for (auto _ : state) {
        publish::ChmRequest r;
        r.target = scratch() / "pages.chm";
        r.scratch = scratch() / "work";
        const qz::bench::Cpu before = qz::bench::cpuNow();
        wall += secondsOf([&] {
            auto done = publish::publishChm(b, r, chmcmd);
            if (!done)
                state.SkipWithError(done.error().message.c_str());
            else
                made = done->directories;
        });
        const qz::bench::Cpu after = qz::bench::cpuNow();
        // Adds the children's CPU to this process's own, so the CPU chmcmd spends compiling is
        // counted.
        cpu += (after.self - before.self) + (after.children - before.children);
        // tar runs in every iteration but outside the timed part, so the comparison comes from the
        // same run without adding to the publish time.
        state.PauseTiming();
        tar += tarOfPages(tarCpu);
        state.ResumeTiming();
    }
    report(state, "chm", wall, cpu, tar, tarCpu, made);
}
BENCHMARK(BM_PublishChm10kAgainstTar)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PublishSite10kAgainstTar(benchmark::State& state) {
    auto& b = book();
    double wall = 0, cpu = 0, tar = 0, tarCpu = 0;
    std::size_t made = 0;
    for (auto _ : state) {
        publish::SiteRequest r;
        r.folder = scratch() / "site";
        const qz::bench::Cpu before = qz::bench::cpuNow();
        wall += secondsOf([&] {
            auto done = publish::publishSite(b, r);
            if (!done)
                state.SkipWithError(done.error().message.c_str());
            else
                made = done->directories;
        });
        // Counts only this process's own CPU, unlike the CHM benchmark, which also adds the
        // children's.
        cpu += qz::bench::cpuNow().self - before.self;
        state.PauseTiming();
        tar += tarOfPages(tarCpu);
        state.ResumeTiming();
    }
    report(state, "site", wall, cpu, tar, tarCpu, made);
}
BENCHMARK(BM_PublishSite10kAgainstTar)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runBenchmarks(argc, argv);
}
