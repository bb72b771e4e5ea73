// build-reader: a Reader build of a Book, from the command line.
#include <unistd.h>

#include <filesystem>

#include "book/reader_build.h"
#include "cli/cli_session.h"
#include "cli/commands.h"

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

}  // namespace

int cmdBuildReader(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {"--reader"});
    if (!a || a->positional.size() != 2) return usage("build-reader BOOK OUT [--reader PROGRAM]");
    const fs::path reader =
        a->value("--reader") ? fs::path(*a->value("--reader")) : defaultReader();
    if (reader.empty()) {
        std::fprintf(stderr, "qzdoc-cli: no reader program found; give it with --reader\n");
        return kFailed;
    }
    Session s(*a, true);  // the Book itself is only read
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    const fs::path out = a->positional[1];
    if (s.book->holdsFile(out)) {
        std::fprintf(stderr, "qzdoc-cli: %s is the Book itself\n", out.c_str());
        return kFailed;
    }
    TerminalProgress bar;
    auto built = store::buildReader(*s.book, reader, out, bar.get());
    if (!built) return failWith(built.error());
    writeOut(out.string() + "\n");
    return kOk;
}

}  // namespace qz::cli
