// build-reader: a Reader build of a Book, from the command line.
#include <unistd.h>

#include <filesystem>

#include "book/reader_build.h"
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "format/icon_file.h"
#include "text/gbk_codec.h"

namespace qz::cli {

namespace fs = std::filesystem;

namespace {

// The program a Reader build carries: the qzdoc program installed beside
// this one, or the one of the same build tree.
fs::path defaultReader() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    for (const fs::path& p : {self.parent_path() / "qzdoc", self.parent_path() / "../app/qzdoc"})
        if (fs::is_regular_file(p, ec)) return fs::weakly_canonical(p, ec);
    return {};
}

constexpr const char* kBuildUsage =
    "build-reader BOOK OUT [--directory N] [--browse|--editable] [--icon FILE] "
    "[--reader PROGRAM]";

}  // namespace

int cmdBuildReader(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {"--reader", "--directory", "--icon"});
    if (!a || a->positional.size() != 2 || (a->has("--browse") && a->has("--editable")))
        return usage(kBuildUsage);
    const fs::path reader =
        a->value("--reader") ? fs::path(*a->value("--reader")) : defaultReader();
    if (reader.empty()) {
        std::fprintf(stderr, "qzdoc-cli: no reader program found; give it with --reader\n");
        return kFailed;
    }
    Session s(*a, true);  // the Book itself is only read
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    const fs::path out = a->positional[1];
    if (isTheBook(s, out)) return kFailed;
    store::ReaderBuild request;
    request.reader = reader;
    request.target = out;
    request.openMode = a->has("--editable") ? store::OpenMode::Normal : store::OpenMode::Browse;
    if (auto d = a->value("--directory")) {
        auto i = mainDirectory(s, *d);
        if (!i) return kFailed;
        request.directory = *i;
    }
    // A page-turning build needs Directories to turn through.
    if (a->has("--browse") && store::countPageable(s.book->tree()) < store::kFewestPageable) {
        s.prompter.message(store::msg::kTooFewPageable);
        return kFailed;
    }
    // The build opens in the book window (the Book file itself is not written).
    if (a->has("--browse")) s.book->header().setPageTurning(true);
    request.info =
        store::defaultBuildInfo(text::pathToGbk(fs::path(a->positional[0]).stem()).text, out);
    if (auto icon = a->value("--icon")) {
        auto bytes = store::loadBuildIcon(*icon);
        if (!bytes) return failWith(bytes.error());
        if (!store::iconFits(bytes->size()))
            s.prompter.message(store::msg::kIconTooLarge);  // built with the program's own
        else
            request.info.icon = std::move(*bytes);
    }
    TerminalProgress bar;
    auto built = store::buildReader(*s.book, request, bar.get());
    if (!built) return failWith(built.error());
    writeOut(out.string() + "\n");
    return kOk;
}

}  // namespace qz::cli
