// Content search in a Book of 10,000 Pages holding about 200 MB of text
// (web pages and rich text, Chinese and Latin), against inflating every
// Page and `grep -F` on the inflated text, in the same run. Targets: first
// search <= 1.5 x that, the second (from the session's cache) <= 100 ms,
// the first hit listed <= 100 ms (later searches: the median of three).
//
// And the first search as a user starts it: 10,000 imported documentation
// web pages (mostly UTF-8), the Book opened anew with nothing read yet,
// against `gzip -dc | grep -cF` of the pages' folder as a .tgz, in wall and
// CPU time, alternated. Target: <= 1.5 x in both.
//
// And the whole Book's word count of those pages against the first search
// of the same run: each on the Book opened anew, alternated. Target: the
// count <= 1.5 x the search in wall and CPU time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <random>
#include <string>

#include "bench_support.h"
#include "book/open_book.h"
#include "common/prompter.h"
#include "import/import_sources.h"
#include "import/importer.h"
#include "search/search_job.h"
#include "search/word_count.h"
#include "text/gbk_codec.h"
#include "tree/tree_editor.h"
#include "web_pages_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace qz;
using bench::scratch;
using bench::secondsOf;
const auto& write = bench::writeFile;

// GBK words on one line, as stored Pages hold them.
std::string prose(std::mt19937& rng, std::size_t bytes) {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        for (const char* u : {"书", "目录", "文档", "导入", "网页", "中文", "搜索", "内容", "数据",
                              "图片", "章节", "阅读"})
            w.push_back(text::utf8ToGbk(u).text);
        for (const char* a : {"page", "the", "text", "picture", "search", "and", "qzdoc", "book"})
            w.emplace_back(a);
        return w;
    }();
    return bench::prose(rng, bytes, words);
}

struct Fixture {
    FixedPrompter prompter{Answer::Yes};
    tree::TreeSettings settings;
    std::unique_ptr<store::OpenBook> book;
};

// 10,000 Pages of 20 KB: half web pages, half rich text; the word
// "needle" in one Page of a hundred, "rare" in the last one only.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        const fs::path dir = scratch() / "search-docs";
        std::mt19937 rng(11);
        for (int i = 0; i < 10000; ++i) {
            std::string body = prose(rng, 20 << 10);
            if (i % 100 == 50) body += " needle ";
            if (i == 9999) body += " rare ";
            char name[32];
            std::snprintf(name, sizeof name, "p%05d", i);
            if (i % 2)
                write(dir / (std::string(name) + ".htm"),
                      "<html><head><title>" + std::string(name) + "</title></head><body><p>" +
                          body + "</p></body></html>");
            else
                write(dir / (std::string(name) + ".rtf"),
                      "{\\rtf1\\ansi\\ansicpg936 " + body + "\\par}");
        }
        x.book = std::make_unique<store::OpenBook>(store::BookContext{
            .workRoot = scratch() / "work", .prompter = &x.prompter, .indexBackup = false});
        (void)x.book->createNew();
        tree::TreeEditor editor(x.book->tree(), x.settings, x.prompter, x.book->state());
        editor.setLimit(100000);
        import::ImportRequest r;
        r.folder = dir;
        r.typeFilter = ".html.rtf";
        import::runImport(*x.book, editor, r);
        return x;
    }();
    return f;
}

void BM_ContentSearch10kAgainstInflateAndGrep(benchmark::State& state) {
    auto& f = fixture();
    store::OpenBook& book = *f.book;
    double first = 0, second = 0, firstHit = 0, baseline = 0;
    std::size_t hits = 0, textMb = 0;
    for (auto _ : state) {
        search::TextCache cache;
        // The first search, and how soon its first hit came.
        first += secondsOf([&] {
            const auto start = std::chrono::steady_clock::now();
            search::SearchJob job(book, {.query = "needle"}, &cache);
            job.start();
            std::vector<search::SearchHit> got;
            bool seen = false;
            while (job.take(got, true))
                if (!seen && !got.empty()) {
                    seen = true;
                    firstHit +=
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                }
            hits = got.size();
        });
        // Later searches of the session: the median of three.
        std::vector<double> later;
        for (const char* q : {"rare", "qzdoc+needle", "PICTURE+rare"})
            later.push_back(secondsOf([&] { search::runSearch(book, {.query = q}, &cache); }));
        std::sort(later.begin(), later.end());
        second += later[1];
        textMb = cache.bytes() >> 20;
        state.PauseTiming();
        // Inflate every Page into one file, then grep it.
        const fs::path all = scratch() / "inflated.txt";
        baseline += secondsOf([&] {
            std::ofstream out(all, std::ios::binary);
            for (std::size_t i = 0; i < book.tree().main().size(); ++i) {
                const auto& r = book.tree().main()[i].record;
                if (r.istxt() == 10) {
                    auto html = book.readWebMainPage(r);
                    if (html) out.write(html->data(), static_cast<std::streamsize>(html->size()));
                } else {
                    (void)book.copyPage(r, [&](std::span<const std::uint8_t> p) {
                        out.write(reinterpret_cast<const char*>(p.data()),
                                  static_cast<std::streamsize>(p.size()));
                        return true;
                    });
                }
            }
            out.close();
            bench::runTool({"grep", "-F", "-c", "needle", all.string()});
        });
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["text_MB"] = static_cast<double>(textMb);
    state.counters["first_s"] = first / n;
    state.counters["first_hit_ms"] = firstHit / n * 1000;
    state.counters["second_ms"] = second / n * 1000;
    state.counters["inflate_grep_s"] = baseline / n;
    state.counters["first_per_baseline"] = baseline > 0 ? first / baseline : 0;
    state.counters["peak_rss_MB"] = static_cast<double>(bench::peakRssKb()) / 1024;
}
BENCHMARK(BM_ContentSearch10kAgainstInflateAndGrep)->Unit(benchmark::kMillisecond)->Iterations(2);

// The imported web pages saved as a Book, and the same folder as a .tgz.
struct WebBook {
    fs::path book, tgz;
};
const WebBook& webBook() {
    static const WebBook w = [] {
        WebBook x;
        const fs::path dir = scratch() / "wps";
        bench::makeWebPages(dir, 10000);
        x.tgz = scratch() / "corpus.tgz";
        bench::runTool({"tar", "czf", x.tgz.string(), "-C", scratch().string(), "wps"});
        FixedPrompter prompter(Answer::Yes);
        tree::TreeSettings settings;
        store::OpenBook book(
            {.workRoot = scratch() / "work-web", .prompter = &prompter, .indexBackup = false});
        (void)book.createNew();
        tree::TreeEditor editor(book.tree(), settings, prompter, book.state());
        editor.setLimit(100000);
        import::ImportRequest r;
        r.folder = dir;
        r.typeFilter = import::allTypes();
        import::runImport(book, editor, r);
        x.book = scratch() / "web.qzd";
        (void)book.save(x.book, store::SaveMode::Save);
        return x;
    }();
    return w;
}

double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double childrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto sec = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One query (UTF-8) per case: Chinese, English, both, none that matches.
void BM_FirstSearchOfWebPagesAgainstGunzipGrep(benchmark::State& state, const char* query) {
    const WebBook& w = webBook();
    const std::string gbkQuery = text::utf8ToGbk(query).text;
    std::vector<double> wall, cpu, baseWall, baseCpu;
    std::size_t hits = 0;
    for (auto _ : state) {
        // As a new process: the Book opened, nothing read or cached yet.
        const double cpu0 = processCpu();
        wall.push_back(secondsOf([&] {
            FixedPrompter prompter(Answer::Yes);
            store::OpenBook book(
                {.workRoot = scratch() / "work-open", .prompter = &prompter, .indexBackup = false});
            if (!book.open(w.book).ok()) state.SkipWithError("open failed");
            hits = search::runSearch(book, {.query = gbkQuery}).size();
        }));
        cpu.push_back(processCpu() - cpu0);
        const double child0 = childrenCpu();
        const std::string firstKeyword = std::string(query).substr(0, std::string(query).find('+'));
        baseWall.push_back(secondsOf([&] {
            bench::runTool(
                {"sh", "-c",
                 "gzip -dc '" + w.tgz.string() + "' | grep -cF '" + firstKeyword + "' >/dev/null"});
        }));
        baseCpu.push_back(childrenCpu() - child0);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["first_s"] = median(wall);
    state.counters["first_cpu_s"] = median(cpu);
    state.counters["gunzip_grep_s"] = median(baseWall);
    state.counters["gunzip_grep_cpu_s"] = median(baseCpu);
    state.counters["wall_per_baseline"] = median(wall) / median(baseWall);
    state.counters["cpu_per_baseline"] = median(cpu) / median(baseCpu);
}
BENCHMARK_CAPTURE(BM_FirstSearchOfWebPagesAgainstGunzipGrep, chinese, "配置")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstSearchOfWebPagesAgainstGunzipGrep, english, "config")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstSearchOfWebPagesAgainstGunzipGrep, mixed, "配置+server")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstSearchOfWebPagesAgainstGunzipGrep, none, "zzzqqq")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The whole Book's word count against the first content search, each as a
// new process would run it (the Book opened anew, nothing cached), in
// alternation; then the count after a search, from the session's cache.
void BM_BookWordCountAgainstFirstSearch(benchmark::State& state) {
    const WebBook& w = webBook();
    const std::string query = text::utf8ToGbk("配置").text;
    std::vector<double> wall, cpu, searchWall, searchCpu, afterSearch;
    std::uint64_t characters = 0;
    std::size_t pages = 0;
    auto opened = [&](FixedPrompter& prompter) {
        auto book = std::make_unique<store::OpenBook>(store::BookContext{
            .workRoot = scratch() / "work-open", .prompter = &prompter, .indexBackup = false});
        if (!book->open(w.book).ok()) state.SkipWithError("open failed");
        return book;
    };
    for (auto _ : state) {
        double cpu0 = processCpu();
        searchWall.push_back(secondsOf([&] {
            FixedPrompter prompter(Answer::Yes);
            auto book = opened(prompter);
            search::TextCache cache;
            (void)search::runSearch(*book, {.query = query}, &cache);
        }));
        searchCpu.push_back(processCpu() - cpu0);
        cpu0 = processCpu();
        wall.push_back(secondsOf([&] {
            FixedPrompter prompter(Answer::Yes);
            auto book = opened(prompter);
            search::TextCache cache;
            const auto count = search::countBookWords(*book, &cache);
            characters = count.characters;
            pages = count.pages;
        }));
        cpu.push_back(processCpu() - cpu0);
        state.PauseTiming();
        {
            FixedPrompter prompter(Answer::Yes);
            auto book = opened(prompter);
            search::TextCache cache;
            (void)search::runSearch(*book, {.query = query}, &cache);
            afterSearch.push_back(secondsOf([&] { (void)search::countBookWords(*book, &cache); }));
        }
        state.ResumeTiming();
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["characters_M"] = static_cast<double>(characters) / 1e6;
    state.counters["count_s"] = median(wall);
    state.counters["count_cpu_s"] = median(cpu);
    state.counters["search_s"] = median(searchWall);
    state.counters["search_cpu_s"] = median(searchCpu);
    state.counters["count_per_search"] = median(wall) / median(searchWall);
    state.counters["cpu_per_search"] = median(cpu) / median(searchCpu);
    state.counters["count_after_search_ms"] = median(afterSearch) * 1000;
}
BENCHMARK(BM_BookWordCountAgainstFirstSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runBenchmarks(argc, argv);
}
