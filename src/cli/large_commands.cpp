// Large-file Books from the command line: making one (new --mode) and
// compacting its data files.
#include <cstdio>
#include <string>

#include "book/large_data.h"
#include "cli_session.h"
#include "commands.h"

namespace qz::cli {

namespace fs = std::filesystem;

// Accepts the mode as a word or as its digit. a.positional[0] is the Book path, already checked by
// cmdNew. --yes is handed to the prompter that createLargeBook may ask.
int cmdNewLarge(const Args& a, const std::string& mode) {
    store::DataMode m;
    if (mode == "large" || mode == "1") {
        m = store::DataMode::LargeFile;
    } else if (mode == "very-large" || mode == "2") {
        m = store::DataMode::VeryLargeFile;
    } else {
        std::fprintf(stderr, "qzdoc-cli: unknown mode %s (normal, large, very-large)\n",
                     mode.c_str());
        return kUsage;
    }
    CliPrompter prompter(a.has("--yes"));
    auto made = store::createLargeBook(a.positional[0], m, "qzdoc", &prompter);
    if (!made) return failWith(made.error());
    // Prints the made Book's path and then its data folder, each on its own line.
    std::printf("%s\n%s\n", made->c_str(), store::dataFolderOf(*made, m).c_str());
    return finishOutput(kOk);
}

int cmdCompact(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 1) return usage("compact BOOK [--all]");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    TerminalProgress bar;
    // --all uses CompactThresholds::always(), and otherwise the default thresholds decide which
    // data files are worth compacting.
    auto r = s.book->compactData(
        a->has("--all") ? store::CompactThresholds::always() : store::CompactThresholds{},
        bar.get());
    if (!r) return failWith(r.error());
    // Finding nothing to compact is not an error: the command still returns kOk.
    if (!r->compacted)
        std::printf("nothing to compact: no data file has enough unused space\n");
    else
        std::printf("freed %llu bytes\n", static_cast<unsigned long long>(r->freedBytes));
    return finishOutput(kOk);
}

}  // namespace qz::cli
