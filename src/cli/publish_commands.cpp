// publish-chm, publish-site: a Book as a compiled CHM file or as a
// directory-style web site, with progress on a terminal. Ctrl-C stops the
// run; the target is then left as it was.
#include <csignal>
#include <filesystem>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "publish/publish_book.h"
#ifdef QZ_CHM_COMPILER
#include "platform/chm_compiler.h"
#endif

namespace qz::cli {

namespace fs = std::filesystem;

namespace {

// The Progress that SIGINT should cancel. The constructor sets it before installing the handler,
// and the destructor restores the old handler before clearing it, so the pointer is set while
// stopOnInterrupt is installed.
Progress* interrupted = nullptr;

// C linkage for use as a signal handler. It does nothing beyond the null check and cancel(), and
// an interrupt with no active Progress is ignored.
extern "C" void stopOnInterrupt(int) {
    if (interrupted) interrupted->cancel();  // an atomic store: safe in a handler
}

// Ctrl-C cancels `p` while the command runs.
class InterruptCancels {
  public:
    // Only one guard may be live at a time, because a second one would overwrite the shared
    // pointer.
    explicit InterruptCancels(Progress* p) {
        interrupted = p;
        previous_ = std::signal(SIGINT, stopOnInterrupt);
    }
    // The previous SIGINT disposition comes back first, so once the pointer is cleared Ctrl-C
    // behaves as it did before the command.
    ~InterruptCancels() {
        std::signal(SIGINT, previous_);
        interrupted = nullptr;
    }

  private:
    // The disposition that was in place when the guard was built, restored in the destructor.
    void (*previous_)(int) = SIG_DFL;
};

// Items the publisher left out go to stderr and the result path to stdout. Output was still
// produced, but any left-out item turns the exit status into kFailed.
int report(const publish::PublishReport& r) {
    for (const auto& line : r.leftOut)
        std::fprintf(stderr, "qzdoc-cli: %s %s\n", publish::msg::kLeftOut,
                     forTerminal(line).c_str());
    writeOut(r.result.string() + "\n");
    return r.leftOut.empty() ? kOk : kFailed;
}

}  // namespace

// In a build without QZ_CHM_COMPILER, usage errors are still reported as usage before the failure
// is printed.
int cmdPublishChm(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {"--directory"});
    if (!a || a->positional.size() != 2) return usage("publish-chm BOOK OUT.chm [--directory N]");
#ifndef QZ_CHM_COMPILER
    std::fprintf(stderr, "qzdoc-cli: this build has no CHM compiler\n");
    return kFailed;
#else
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    publish::ChmRequest request;
    request.target = a->positional[1];
    // The target always ends in .chm: "out" becomes "out.chm", "out.txt" becomes "out.chm", and
    // "Book.CHM" is kept as is. The check against the open Book comes after this, so it sees the
    // final name.
    if (!text::equalsNoCase(request.target.extension().string(), ".chm"))
        request.target.replace_extension(".chm");
    if (isTheBook(s, request.target)) return kFailed;
    if (auto d = a->value("--directory")) {
        auto i = mainDirectory(s, *d);
        if (!i) return kFailed;
        request.directory = *i;
    }
    request.scratch = workRoot();
    TerminalProgress bar;
    // Declared after bar, so it is destroyed first. The handler is detached before the Progress it
    // cancels goes away.
    InterruptCancels stop(bar.get());
    auto built = publish::publishChm(*s.book, request, platform::chmCompiler(), bar.get());
    if (!built) return failWith(built.error());
    return report(*built);
#endif
}

int cmdPublishSite(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 2) return usage("publish-site BOOK FOLDER [--titles]");
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    publish::SiteRequest request;
    request.folder = a->positional[1];
    // The only option this command reads. Without it, publishSite chooses its own names.
    request.titlesAsNames = a->has("--titles");
    TerminalProgress bar;
    InterruptCancels stop(bar.get());
    auto built = publish::publishSite(*s.book, request, bar.get());
    if (!built) return failWith(built.error());
    return report(*built);
}

}  // namespace qz::cli
