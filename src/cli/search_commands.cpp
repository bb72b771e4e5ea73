// Finding things from the command line: `search` (names, contents,
// summaries), `index` (full-text indexes of web and Word Pages) and
// `words` (word counts).

#include <cstdio>

#include "cli/cli_session.h"
#include "cli/commands.h"
#ifdef QZ_OFFICE_TEXT
#include "platform/document_converter.h"
#endif
#include "search/full_text_index.h"
#include "search/matching.h"
#include "search/search_job.h"
#include "search/word_count.h"
#include "settings/app_folders.h"

namespace qz::cli {

namespace fs = std::filesystem;

namespace {

// Old Word, Excel and PowerPoint files are read through LibreOffice. Their
// copies go inside the session folder, which goes with it even when the
// command is killed.
search::TextExtractors extractors(const Session& s) {
    // scratch always points under the session's folder. officeText is set only when the build has
    // QZ_OFFICE_TEXT and the converter is available; otherwise it stays as default-constructed.
    search::TextExtractors ex;
    ex.scratch = s.book->session().folder() / "search";
#ifdef QZ_OFFICE_TEXT
    if (!platform::officeConverterAvailable()) return ex;
    ex.officeText = [](const fs::path& file) {
        return platform::documentText(file, workRoot() / "office-profile", 120000);
    };
#endif
    return ex;
}

// The error_code overload is used, so a failed removal is ignored rather than thrown, and an empty
// scratch path is skipped.
void removeScratch(const search::TextExtractors& ex) {
    std::error_code ec;
    if (!ex.scratch.empty()) fs::remove_all(ex.scratch, ec);
}

}  // namespace

int cmdSearch(int argc, char** argv) {
    constexpr const char* kHow =
        "search BOOK QUERY [--name | --summary] [--under N] [--pinyin] [--grammar] [--whole]";
    auto a = parseArgs(argc, argv, 2, {"--under"});
    if (!a || a->positional.size() != 2 || (a->has("--name") && a->has("--summary")))
        return usage(kHow);
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto query = toGbk(a->positional[1]);
    if (!query) return kFailed;
    // A query made only of spaces is refused with the usage status before any job starts.
    if (text::trim(*query).empty()) {
        std::fprintf(stderr, "qzdoc-cli: 查找的关键词不能为空!\n");
        return kUsage;
    }
    search::SearchRequest request;
    request.query = *query;
    request.mode = a->has("--name")      ? search::SearchMode::Name
                   : a->has("--summary") ? search::SearchMode::Summary
                                         : search::SearchMode::Content;
    request.initials = a->has("--pinyin");
    request.grammar = a->has("--grammar");
    request.wholeQuery = a->has("--whole");
    if (auto under = a->value("--under")) {
        auto i = namedDirectory(s, *under);
        if (!i) return kUsage;
        request.under = *i;
    }
    TerminalProgress bar;
    auto ex = extractors(s);
    // The job runs while the loop below collects its results. take appends new hits to the same
    // vector and returns whether more may follow, and shown counts how many have been printed, so
    // each hit is printed once.
    search::SearchJob job(*s.book, request, nullptr, ex, bar.get());
    job.start();
    std::vector<search::SearchHit> hits;
    std::size_t shown = 0;
    bool more = true;
    while (more) {
        more = job.take(hits, true);
        for (; shown < hits.size(); ++shown) {
            const auto& h = hits[shown];
            // Past the main tree: a hidden Directory of a Book open for reading.
            std::string line = std::to_string(h.index) + "\t" +
                               forTerminal(toUtf8(s.book->tree().node(h.index)->name));
            if (!h.snippet.empty()) line += "\t" + forTerminal(toUtf8(h.snippet));
            // A failed write, such as a closed pipe (SIGPIPE is ignored in main), cancels the job
            // and ends the loop instead of printing into nothing.
            if (!writeOut(line + "\n")) {
                job.cancel();
                more = false;
                break;
            }
        }
    }
    // Scratch is removed only after the job has stopped taking results.
    removeScratch(ex);
    if (job.badRule()) std::fprintf(stderr, "qzdoc-cli: %s\n", search::kBadRule);
    // Finding nothing counts as failure, so scripts can test the exit status. Hits found before a
    // failed write still count as found.
    if (hits.empty()) {
        std::fprintf(stderr, "qzdoc-cli: 没有找到记录\n");
        return kFailed;
    }
    return kOk;
}

int cmdIndex(int argc, char** argv) {
    constexpr const char* kHow = "index BOOK [--web | --word [--under N] | --clear]";
    auto a = parseArgs(argc, argv, 2, {"--under"});
    // Counts the mode flags present: --web with --clear gives 2 and is a usage error. --under is
    // accepted only together with --word.
    const int chosen = a ? a->has("--web") + a->has("--word") + a->has("--clear") : 0;
    if (!a || a->positional.size() != 1 || chosen > 1 || (a->value("--under") && !a->has("--word")))
        return usage(kHow);
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    if (a->has("--clear")) {
        auto n = search::clearIndexes(*s.book);
        if (!n) return failWith(n.error());
        writeOut(std::to_string(*n) + " indexes cleared\n");
        // The Book is saved only when at least one index was cleared. With 0 cleared it returns
        // kOk without writing.
        return *n ? saveBack(s) : kOk;
    }
    std::optional<std::size_t> under;
    if (auto u = a->value("--under")) {
        auto i = namedDirectory(s, *u);
        if (!i) return kUsage;
        under = *i;
    }
    TerminalProgress bar;
    auto ex = extractors(s);
    std::size_t indexed = 0;
    std::vector<search::IndexKinds> kinds;
    // No flag gives Web and then Word, --web gives Web only, and --word gives Word only. --clear
    // has already returned above.
    if (!a->has("--word")) kinds.push_back(search::IndexKinds::Web);
    if (!a->has("--web")) kinds.push_back(search::IndexKinds::Word);
    for (auto kind : kinds) {
        auto report = search::buildIndexes(
            *s.book, kind, under, ex, bar.get(),
            settings::AppFolders::standard().errorLog.parent_path() / "webindex.txt");
        if (!report) {
            removeScratch(ex);
            return failWith(report.error());
        }
        indexed += report->indexed;
        for (std::size_t failed : report->failed)
            std::fprintf(stderr, "qzdoc-cli: ser-%zu\n", failed);
        // A Word run that found no candidates reports that the Word Pages are already indexed, not
        // that it indexed zero.
        const char* said = kind == search::IndexKinds::Web ? search::kWebIndexed
                           : report->candidates == 0       ? search::kWordAlreadyIndexed
                                                           : search::kWordIndexed;
        std::fprintf(stderr, "qzdoc-cli: %s (%zu)\n", said, report->indexed);
    }
    removeScratch(ex);
    // Nothing indexed means nothing is saved. If the save fails, its status is returned and the
    // count is not printed.
    if (indexed > 0)
        if (int rc = saveBack(s); rc != kOk) return rc;
    writeOut(std::to_string(indexed) + " Pages indexed\n");
    return kOk;
}

// With N, it counts one Directory, read through tree().main(), and fails if that Directory has no
// countable text. Without N, it counts the whole Book with progress. Unreadable Pages are reported
// on stderr but still give kOk.
int cmdWords(int argc, char** argv) {
    constexpr const char* kHow = "words BOOK [N]";
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.empty() || a->positional.size() > 2) return usage(kHow);
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto ex = extractors(s);
    if (a->positional.size() == 2) {
        auto i = namedDirectory(s, a->positional[1]);
        if (!i) {
            // Once extractors has run, every exit path removes the scratch folder, including this
            // usage exit.
            removeScratch(ex);
            return kUsage;
        }
        const auto& r = s.book->tree().main()[*i].record;
        if (!search::hasCountableText(r)) {
            removeScratch(ex);
            std::fprintf(stderr, "qzdoc-cli: %s\n", search::kNotCountable);
            return kFailed;
        }
        auto n = search::countPageWords(*s.book, r, nullptr, ex);
        removeScratch(ex);
        if (!n) return failWith(n.error());
        writeOut(std::string(search::kPageWords) + std::to_string(*n) + "\n");
        return kOk;
    }
    TerminalProgress bar;
    const auto total = search::countBookWords(*s.book, nullptr, ex, bar.get());
    removeScratch(ex);
    writeOut(std::string(search::kBookWords) + std::to_string(total.characters) + "\n" +
             search::kPagesCounted + std::to_string(total.pages) + "\n");
    if (total.unreadable)
        std::fprintf(stderr, "qzdoc-cli: %zu Pages could not be read\n", total.unreadable);
    return kOk;
}

}  // namespace qz::cli
