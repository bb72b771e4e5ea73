// Taking files and folders into a Book: `import` (and `add`, one file).
#include <cstdio>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "import/import_sources.h"
#include "import/importer.h"

namespace qz::cli {

namespace fs = std::filesystem;

namespace {

void tellReport(const import::ImportReport& r) {
    for (const auto& note : r.notes) std::fprintf(stderr, "qzdoc-cli: %s\n", note.c_str());
    for (const auto& f : r.failures)
        std::fprintf(stderr, "qzdoc-cli: not imported: %s: %s\n", f.file.c_str(), f.reason.c_str());
}

}  // namespace

int cmdImport(int argc, char** argv) {
    constexpr const char* kHow =
        "import BOOK PATH... [--parent N] [--child|--before] [--linked [--relative]]\n"
        "       [--filter EXTS] [--no-web-processing]";
    auto a = parseArgs(argc, argv, 2, {"--parent", "--filter"});
    if (!a || a->positional.size() < 2 || (a->has("--child") && a->has("--before")) ||
        (a->has("--relative") && !a->has("--linked")))
        return usage(kHow);
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());

    import::ImportRequest base;
    if (auto parent = a->value("--parent")) {
        auto i = namedDirectory(s, *parent);
        if (!i) return kUsage;
        base.anchor = *i;
    }
    base.placement = a->has("--child")    ? import::Placement::Child
                     : a->has("--before") ? import::Placement::Before
                                          : import::Placement::After;
    base.linked = a->has("--linked");
    base.relative = a->has("--relative");
    base.webProcessing = !a->has("--no-web-processing");
    base.typeFilter = a->value("--filter").value_or(import::allTypes());

    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    for (std::size_t i = 1; i < a->positional.size(); ++i) {
        const fs::path p = a->positional[i];
        std::error_code ec;
        if (fs::is_directory(p, ec))
            folders.push_back(p);
        else if (fs::exists(p, ec))
            files.push_back(p);
        else
            std::fprintf(stderr, "qzdoc-cli: no file or folder %s\n", p.c_str());
    }
    if (files.empty() && folders.empty()) return kFailed;

    TerminalProgress bar;
    auto editor = s.editor();
    std::size_t made = 0, failed = 0;
    auto run = [&](import::ImportRequest request) {
        auto report = import::runImport(*s.book, editor, std::move(request), bar.get());
        tellReport(report);
        made += report.directories;
        failed += report.failures.size();
        return !report.stopped;
    };
    bool going = true;
    if (!files.empty()) {
        auto request = base;
        request.files = import::importOrder(files);
        going = run(std::move(request));
    }
    for (const auto& folder : folders) {
        if (!going) break;
        auto request = base;
        request.folder = folder;
        going = run(std::move(request));
    }
    if (made > 0)
        if (int rc = saveBack(s); rc != kOk) return rc;
    writeOut(std::to_string(made) + " Directories imported" +
             (failed ? ", " + std::to_string(failed) + " files not imported" : std::string()) +
             "\n");
    return failed || !going ? kFailed : kOk;
}

}  // namespace qz::cli
