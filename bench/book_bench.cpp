// Opening a Book of 100,000 Directories (time and memory), and saving a
// Book of about 1 GiB of Pages against cp of the same file, and a Reader
// build of it against cp of the Book and the program.
// Targets: open <= 200 ms and <= 150 MB; save and build <= 1.3 x cp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "bench_support.h"
#include "book/book_check.h"
#include "book/held_items_check.h"
#include "book/open_book.h"
#include "book/reader_build.h"
#include "common/prompter.h"
#include "format/book_writer.h"
#include "format/content_record.h"
#include "format/data_file.h"
#include "tree/tree_editor.h"
#include "web_book_fixture.h"

namespace {

using qz::bench::rssKb;

namespace fs = std::filesystem;
using namespace qz;

using qz::bench::scratch;
using qz::bench::secondsOf;

// A new Book's sections, and its file written from them; Directory `i`
// gets a fixed identity.
store::BookSections newSections() {
    store::BookSections s;
    s.header = store::BookHeader::makeNew("qzdoc");
    s.settings.setBookmarkFileName("1.bj");
    return s;
}
store::DirectoryRecord recordNumbered(int i) {
    store::DirectoryRecord r;
    r.setDirectoryId("{00000000-0000-0000-0000-" + std::to_string(100000000000 + i) + "}");
    return r;
}
fs::path writeFixture(const char* name, store::BookSections& s) {
    fs::path p = scratch() / name;
    auto f = store::DataFile::open(p, store::DataFile::Mode::ReadWrite);
    (void)store::writeBook(*f, s);
    return p;
}

const fs::path& wideBook() {
    static const fs::path path = [] {
        store::BookSections s = newSections();
        std::mt19937 rng(1);
        for (int i = 0; i < 100000; ++i) {
            int depth = i == 0 ? 0 : static_cast<int>(rng() % 3);
            if (!s.tree.empty() && depth > s.tree.back().depth + 1) depth = s.tree.back().depth + 1;
            s.tree.push_back({depth, "Directory " + std::to_string(i)});
            s.records.push_back(recordNumbered(i));
        }
        return writeFixture("wide.qzd", s);
    }();
    return path;
}

void BM_Open100k(benchmark::State& state) {
    const fs::path& path = wideBook();
    FixedPrompter prompter(Answer::Ok);
    long extra = 0;
    for (auto _ : state) {
        long before = rssKb();
        store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
        auto r = book.open(path);
        if (!r) state.SkipWithError(r.error().message.c_str());
        extra = std::max(extra, rssKb() - before);
        state.PauseTiming();
        book.close();
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = static_cast<double>(extra) / 1024.0;
}
BENCHMARK(BM_Open100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// A save of about 1 GiB of small Pages (sizedWebBook) against cp + sync.
void BM_Save1GiBAgainstCp(benchmark::State& state) {
    const fs::path& path = qz::bench::sizedWebBook();
    FixedPrompter prompter(Answer::Ok);
    store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
    if (!book.open(path)) {
        state.SkipWithError("open failed");
        return;
    }
    // The first save after opening decodes every item it copies; later ones
    // only what the session added (nothing here).
    double first = 0, save = 0, cp = 0;
    for (auto _ : state) {
        const double s = secondsOf([&] { (void)book.save(path, store::SaveMode::Save); });
        (first == 0 ? first : save) += s;
        state.PauseTiming();
        cp += secondsOf([&] { qz::bench::copyAndSync(path, scratch() / "copy.qzd"); });
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    cp /= n;
    save = n > 1 ? save / (n - 1) : first;
    state.counters["book_MB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    state.counters["first_save_s"] = first;
    state.counters["save_s"] = save;
    state.counters["cp_s"] = cp;
    state.counters["first_save_per_cp"] = cp > 0 ? first / cp : 0;
    state.counters["save_per_cp"] = cp > 0 ? save / cp : 0;
}
BENCHMARK(BM_Save1GiBAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 45 MiB stand-in for the reader program (the size of ours).
const fs::path& standInReader() {
    static const fs::path path = [] {
        const fs::path p = scratch() / "reader";
        std::vector<char> bytes(45 << 20, 'x');
        std::ofstream(p, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    return path;
}

// A Reader build of the same Book against cp of the Book and of the reader
// program (a 45 MiB stand-in, the size of ours). Target: <= 1.3 x.
void BM_ReaderBuild1GiBAgainstCp(benchmark::State& state) {
    const fs::path& path = qz::bench::sizedWebBook();
    const fs::path& reader = standInReader();
    FixedPrompter prompter(Answer::Ok);
    store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
    if (!book.open(path)) {
        state.SkipWithError("open failed");
        return;
    }
    store::ReaderBuild request;
    request.reader = reader;
    request.target = scratch() / "build.exe";
    double build = 0, cp = 0;
    for (auto _ : state) {
        build += secondsOf([&] {
            if (!store::buildReader(book, request)) state.SkipWithError("build failed");
        });
        state.PauseTiming();
        cp += secondsOf([&] {
            qz::bench::copyAndSync(path, scratch() / "copy.qzd");
            qz::bench::copyAndSync(reader, scratch() / "copy-reader");
        });
        state.ResumeTiming();
    }
    state.counters["build_MB"] = static_cast<double>(fs::file_size(request.target)) / (1 << 20);
    state.counters["build_s"] = build / static_cast<double>(state.iterations());
    state.counters["cp_s"] = cp / static_cast<double>(state.iterations());
    state.counters["build_per_cp"] = cp > 0 ? build / cp : 0;
}
BENCHMARK(BM_ReaderBuild1GiBAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window decodes the held file in the background a moment after a Book
// opens (the user does not wait for it, so it is not timed here): the first
// save and the first Reader build after that copy without decoding.
void BM_SaveAndBuildAfterBackgroundCheck(benchmark::State& state) {
    const fs::path& path = qz::bench::sizedWebBook();
    const fs::path& reader = standInReader();
    FixedPrompter prompter(Answer::Ok);
    double save = 0, build = 0, cp = 0, cpBuild = 0, check = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
        if (!book.open(path)) {
            state.SkipWithError("open failed");
            return;
        }
        const std::atomic<bool> go{false};
        check += secondsOf([&] {
            auto held = store::heldItems(book);
            if (store::verifyHeldItems(held, go)) book.noteHeldItemsVerified(*held.reader);
        });
        state.ResumeTiming();
        save += secondsOf([&] { (void)book.save(path, store::SaveMode::Save); });
        state.PauseTiming();
        cp += secondsOf([&] { qz::bench::copyAndSync(path, scratch() / "copy.qzd"); });
        store::ReaderBuild request;
        request.reader = reader;
        request.target = scratch() / "build.exe";
        state.ResumeTiming();
        build += secondsOf([&] {
            if (!store::buildReader(book, request)) state.SkipWithError("build failed");
        });
        state.PauseTiming();
        cpBuild += secondsOf([&] {
            qz::bench::copyAndSync(path, scratch() / "copy.qzd");
            qz::bench::copyAndSync(reader, scratch() / "copy-reader");
        });
        book.close();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["background_check_s"] = check / n;
    state.counters["save_s"] = save / n;
    state.counters["build_s"] = build / n;
    state.counters["save_per_cp"] = cp > 0 ? save / cp : 0;
    state.counters["build_per_cp"] = cpBuild > 0 ? build / cpBuild : 0;
}
BENCHMARK(BM_SaveAndBuildAfterBackgroundCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

// `check` of the same Book on one thread and on a pool of two, against
// cat of the Book (read through, as check reads it). Wall and CPU time:
// the pool must bring the wall time down, not add work. Targets: two
// threads <= 0.6 x one, and <= 5 x cat.
void BM_Check1GiB(benchmark::State& state) {
    const fs::path& path = qz::bench::sizedWebBook();
    const unsigned threads = static_cast<unsigned>(state.range(0));
    FixedPrompter prompter(Answer::Ok);
    store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
    if (!book.open(path)) {
        state.SkipWithError("open failed");
        return;
    }
    double check = 0, cpu = 0, cat = 0;
    std::size_t bad = 0;
    for (auto _ : state) {
        const double cpuBefore = qz::bench::cpuSeconds();
        check += secondsOf([&] {
            bad = store::checkDirectories(book, threads, [](std::size_t, std::string_view) {});
        });
        cpu += qz::bench::cpuSeconds() - cpuBefore;
        state.PauseTiming();
        cat += secondsOf([&] { qz::bench::runTool({"sh", "-c", "cat \"$0\" >/dev/null", path}); });
        state.ResumeTiming();
    }
    if (bad) state.SkipWithError("the fixture reads as damaged");
    const double n = static_cast<double>(state.iterations());
    state.counters["book_MB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    state.counters["check_s"] = check / n;
    state.counters["check_cpu_s"] = cpu / n;
    state.counters["cat_s"] = cat / n;
    state.counters["check_per_cat"] = cat > 0 ? check / cat : 0;
}
BENCHMARK(BM_Check1GiB)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// A one-Directory edit of a Book of 20,000 Directories with small Pages, as
// `qzdoc-cli mkdir` makes it: open, add, save, close. Target <= 20 ms.
const fs::path& pagedBook() {
    static const fs::path path = [] {
        store::BookSections s = newSections();
        store::ByteVector pages;
        for (int i = 0; i < 20000; ++i) {
            s.tree.push_back({i == 0 ? 0 : 1, "Directory " + std::to_string(i)});
            const std::string text = "Page " + std::to_string(i) + " of the benchmark Book.\r\n";
            auto rec = store::encodeRecord(
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            store::DirectoryRecord r = recordNumbered(i);
            r.setFt(static_cast<std::uint32_t>(pages.size() + 1));
            r.setFlen(static_cast<std::uint32_t>(rec.size()));
            r.setIsv(1);
            pages.insert(pages.end(), 4, 0);
            pages.insert(pages.end(), rec.begin(), rec.end());
            s.records.push_back(r);
        }
        s.pageArea = pages;
        return writeFixture("paged.qzd", s);
    }();
    return path;
}

void BM_SmallEdit20k(benchmark::State& state) {
    const fs::path& path = pagedBook();
    FixedPrompter prompter(Answer::Ok);
    tree::TreeSettings settings;
    for (auto _ : state) {
        // As qzdoc-cli makes it: a session that ends with the edit.
        store::OpenBook book(
            {.workRoot = scratch() / "work", .prompter = &prompter, .indexBackup = false});
        if (!book.open(path)) state.SkipWithError("open failed");
        tree::TreeEditor editor(book.tree(), settings, prompter, book.state());
        editor.setLimit(100000);
        (void)editor.add(tree::AddMode::Child, 0, {.name = "new"});
        if (!book.save(path, store::SaveMode::Save)) state.SkipWithError("save failed");
    }
    state.counters["directories"] = 20000;
}
BENCHMARK(BM_SmallEdit20k)->Unit(benchmark::kMillisecond)->Iterations(20);

// A 600 MB Page read as a stream, against a plain inflate of the same
// record in memory. Targets: RSS growth < 64 MB, speed >= 0.9 x inflate.
const fs::path& streamBook() {
    static const fs::path path = [] {
        fs::path src = scratch() / "long.htm";
        {
            std::ofstream out(src, std::ios::binary);
            std::string line;
            for (std::uint64_t n = 0, size = 0; size < 600ull << 20; ++n) {
                line = "<p>Line " + std::to_string(n) + " of a long Page, " +
                       std::to_string(n * 2654435761u % 1000003) + " words.</p>\r\n";
                out << line;
                size += line.size();
            }
        }
        fs::path p = scratch() / "stream.qzd";
        FixedPrompter prompter(Answer::Ok);
        store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
        (void)book.createNew();
        tree::TreeSettings settings;
        tree::TreeEditor editor(book.tree(), settings, prompter, book.state());
        auto at = editor.add(tree::AddMode::After, std::nullopt, {.name = "long"});
        (void)book.storePageFile(*at, src);
        (void)book.save(p, store::SaveMode::Save);
        fs::remove(src);
        return p;
    }();
    return path;
}

void BM_StreamPage600M(benchmark::State& state) {
    const fs::path& path = streamBook();
    FixedPrompter prompter(Answer::Ok);
    store::OpenBook book({scratch() / "work", &prompter, "qzdoc"});
    if (!book.open(path)) {
        state.SkipWithError("open failed");
        return;
    }
    // The stored record, in memory, for the plain inflate.
    const auto& r = book.tree().main()[0].record;
    auto where = book.locator().page(r);
    auto file = store::DataFile::open(*where->file, store::DataFile::Mode::Read);
    store::ByteVector stored(r.flen());
    (void)file->readAt(where->offset + 4, stored);

    double streamed = 0, plain = 0;
    long growth = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const long before = rssKb();
        streamed += secondsOf([&] {
            bytes = 0;
            (void)book.copyPage(0, [&](std::span<const std::uint8_t> piece) {
                bytes += piece.size();
                return true;
            });
        });
        growth = std::max(growth, rssKb() - before);
        state.PauseTiming();
        plain += secondsOf([&] {
            store::RecordSource src(stored);
            (void)store::decodeAnyTo(src, 0, stored.size(),
                                     [](std::span<const std::uint8_t>) { return true; });
        });
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["page_MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["rss_growth_MB"] = static_cast<double>(growth) / 1024.0;
    state.counters["stream_MBps"] = static_cast<double>(bytes) / (1 << 20) / (streamed / n);
    state.counters["inflate_MBps"] = static_cast<double>(bytes) / (1 << 20) / (plain / n);
    state.counters["stream_per_inflate"] = plain / streamed;
}
BENCHMARK(BM_StreamPage600M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return qz::bench::runBenchmarks(argc, argv);
}
